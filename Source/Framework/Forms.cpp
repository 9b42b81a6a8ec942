/*
 * Turns events from the event source into calls on a tree of controls, with one platform window
 * per form shared by the controls in it. The application's loop polls an event, tries it as a
 * posted message, and otherwise hands it to the form stored in the window's data, which hit-tests
 * its controls and calls their handlers. Windows come and go apart from the objects: controls are
 * set up parents first once the window exists and torn down children first while it still does.
 * The form keeps raw pointers to the hovered and capturing controls, so a control that leaves the
 * tree must be dropped from both. Released forms are freed between events.
 */
#include "Framework/Forms.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "Framework/WindowSystem.h"

namespace vornek {

// Never destroyed: a process that ends through exit() (Xlib does so when the display goes
// away) must not tear windows down on a connection that is gone.
TApplication& Application = *new TApplication();

namespace {

// Fixed allowance between a form's outer size and its client area. A form 408 wide has a client
// width of 400, and SetClientWidth(400) sets 408 again.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 32;

// The installed window system; raises EOSError when there is none.
TWindowSystem& Windows()
{
    TWindowSystem* system = WindowSystem();
    if (!system)
        throw EOSError("No window system");
    return *system;
}

// Modifier keys and mouse buttons held now, as the input queries report them.
TShiftState MouseShiftState()
{
    TShiftState shift = 0;
    const std::pair<int, TShiftState> keys[] = {{VK_SHIFT, ssShift},     {VK_MENU, ssAlt},      {VK_CONTROL, ssCtrl},
                                                {VK_LBUTTON, ssLeft},    {VK_RBUTTON, ssRight}, {VK_MBUTTON, ssMiddle}};
    for (const auto& [vk, flag] : keys)
        if (GetAsyncKeyState(vk) & 0x8000)
            shift |= flag;
    return shift;
}

std::string MessageOf(const std::exception& e)
{
    // The framework's own exceptions give their text through Message(); what() serves the rest.
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return e.what();
}

} // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

TWinControl::~TWinControl()
{
    // Children are detached, not deleted. Their parent_ is cleared directly because
    // SetParent(nullptr) on a child would erase it from controls_ during this loop.
    for (TWinControl* child : controls_) {
        child->DestroyWndTree();
        child->parent_ = nullptr;
    }
    controls_.clear();
    // Keeps the SetParent call below from running DestroyWnd on an object already being destroyed.
    wndCreated_ = false;
    SetParent(nullptr);
}

// Climbs until TForm's override answers with a form; null when the chain ends without one.
TForm* TWinControl::ParentForm() const { return parent_ ? parent_->ParentForm() : nullptr; }

void TWinControl::SetParent(TWinControl* parent)
{
    if (parent == parent_ || parent == this)
        return;
    // Everything that needs the form runs before parent_ is cleared, since ParentForm finds the
    // form through it. The hovered control is forgotten without a MouseLeave call.
    if (parent_) {
        DestroyWndTree();
        if (TForm* form = ParentForm(); form && Contains(form->mouseControl_))
            form->mouseControl_ = nullptr;
        if (TForm* form = ParentForm())
            form->ReleaseMouseFrom(this);
        auto& siblings = parent_->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    }
    if (!parent)
        return;
    parent_ = parent;
    parent->controls_.push_back(this);
    parent->AlignControls();
    // A control that joins a form already on a window is set up at once; otherwise CreateWindow
    // does it later for the whole tree.
    if (HandleAllocated())
        CreateWndTree();
}

// Climbs from control towards the root. A control contains itself, and null is contained in
// nothing.
bool TWinControl::Contains(const TWinControl* control) const
{
    for (const TWinControl* c = control; c; c = c->parent_)
        if (c == this)
            return true;
    return false;
}

// Negative sizes become 0. A pure move stores the position and stops; a change of size also
// realigns the children, whose own SetBounds carries it further down.
void TWinControl::SetBounds(int left, int top, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (!resized)
        return;
    AlignControls();
    if (wndCreated_)
        Resize();
}

TPoint TWinControl::ClientToScreen(TPoint point) const
{
    const TPoint origin = ClientOrigin();
    return TPoint{point.X + origin.X, point.Y + origin.Y};
}

// Adds up the offsets to the root, where a form supplies its window position. A control at (10,
// 20) in a panel at (5, 5) on a form at (100, 100) gives (115, 125).
TPoint TWinControl::ClientOrigin() const
{
    const TPoint origin = parent_ ? parent_->ClientOrigin() : TPoint{0, 0};
    return TPoint{origin.X + left_, origin.Y + top_};
}

void TWinControl::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (parent_)
        parent_->AlignControls();
}

// Children with another alignment keep their bounds.
void TWinControl::AlignControls()
{
    for (TWinControl* child : controls_)
        if (child->align_ == alClient)
            child->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

void TWinControl::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    if (visible)
        Invalidate();
}

// Controls have no window of their own: each answers with that of its form, or null before it is
// created.
TWindowHandle TWinControl::Handle() const
{
    TForm* form = ParentForm();
    return form ? form->window_ : nullptr;
}

void TWinControl::HandleNeeded()
{
    TForm* form = ParentForm();
    if (form && !form->window_)
        form->CreateWindow();
}

void TWinControl::DestroyHandle() { DestroyWndTree(); }

// Remakes the whole form's window, so every control on it goes through DestroyWnd and CreateWnd,
// not just this one. Does nothing when there is no window yet.
void TWinControl::RecreateWnd()
{
    TForm* form = ParentForm();
    if (!form || !form->window_)
        return;
    form->DestroyWindow();
    form->CreateWindow();
    if (form->visible_)
        Windows().ShowWindow(form->window_, true);
}

void TWinControl::Invalidate()
{
    // At most one paint request is outstanding per control; repeated calls merge into it.
    if (invalidated_ || !HandleAllocated())
        return;
    // When posting fails the flag stays false, so a later call tries again.
    invalidated_ = PostMessage(this, WM_PAINT, 0, 0);
}

const TPixelFormatRequest* TWinControl::WindowPixelFormat() const
{
    TForm* form = ParentForm();
    return form && form->pixelFormat_ ? &*form->pixelFormat_ : nullptr;
}

void TWinControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_PAINT: {
        // A paint message left over from before the window was remade finds no request.
        if (!invalidated_)
            return;
        // Cleared before painting, so that an Invalidate made inside Paint posts a new request
        // instead of being swallowed.
        invalidated_ = false;
        // Nobody sees a frame of a window that is not on screen: none is made.
        const TForm* form = ParentForm();
        if (wndCreated_ && visible_ && !(form && form->OutOfSight())) {
            EraseBackground();
            Paint();
        }
        break;
    }
    case WM_SIZE:
        if (wndCreated_)
            Resize();
        break;
    default:
        break;
    }
}

void TWinControl::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    // Disabling between press and release must not leave a pending click, and the capture is taken
    // from this control and from those inside it.
    clicked_ = false;
    if (TForm* form = ParentForm(); form && !value)
        form->ReleaseMouseFrom(this);
    Invalidate();
}

void TWinControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TWinControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TWinControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TWinControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TWinControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// The general handler goes first; the up or down handler runs if it did not claim the turn. A
// false result makes DispatchMouse try the parent.
bool TWinControl::MouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled)
        return true;
    const TMouseWheelUpDownEvent& upDown = wheelDelta < 0 ? OnMouseWheelDown : OnMouseWheelUp;
    if (upDown)
        upDown(this, shift, mousePos, handled);
    return handled;
}

// Takes a point from form client coordinates to this control's. The root's own offset is left out,
// as the point is already relative to it. With a panel at (10, 20) holding a control at (5, 5),
// (40, 50) becomes (25, 25).
TPoint TWinControl::FormToClient(TPoint point) const
{
    for (const TWinControl* c = this; c && c->parent_; c = c->parent_) {
        point.X -= c->left_;
        point.Y -= c->top_;
    }
    return point;
}

void TWinControl::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TWinControl::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// Parents are set up before their children. The flag is set before CreateWnd, so a nested call
// does not repeat it, and calling again reaches just the controls still without set-up.
void TWinControl::CreateWndTree()
{
    if (!wndCreated_) {
        wndCreated_ = true;
        CreateWnd();
    }
    for (TWinControl* child : controls_)
        child->CreateWndTree();
}

// The reverse of CreateWndTree: children first, last one first. Clearing invalidated_ makes a
// paint message still queued harmless and lets the next window request its own.
void TWinControl::DestroyWndTree()
{
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        (*it)->DestroyWndTree();
    if (!wndCreated_)
        return;
    wndCreated_ = false;
    invalidated_ = false;
    DestroyWnd();
}

void TWinControl::InvalidateTree()
{
    Invalidate();
    for (TWinControl* child : controls_)
        child->InvalidateTree();
}

// Finds the topmost visible control under a point given in this control's coordinates, and this
// control itself when no child is hit, so the result is never null. Right and bottom edges are
// outside: a child at 10 with width 20 covers 10 to 29.
TWinControl* TWinControl::ControlAt(TPoint point, TPoint* local)
{
    // Later controls lie above earlier ones.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TWinControl* c = *it;
        if (c->visible_ && point.X >= c->left_ && point.Y >= c->top_ && point.X < c->left_ + c->width_ &&
            point.Y < c->top_ + c->height_)
            return c->ControlAt(TPoint{point.X - c->left_, point.Y - c->top_}, local);
    }
    if (local)
        *local = point;
    return this;
}

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    // Controls start visible or not by their own default, but a form stays hidden until it is
    // shown.
    visible_ = false;
}

TForm::~TForm()
{
    // Done here, while the TForm part still exists; the base destructor then finds no window
    // set-up left to undo.
    DestroyWindow();
    if (application_)
        application_->FormDestroyed(this);
}

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (window_)
        Windows().SetWindowTitle(window_, caption_);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    if (!window_)
        return;
    // The window system is given the client size, at least 1 x 1, not the outer size. A form of
    // 208 x 132 asks for 200 x 100.
    Windows().SetWindowBounds(window_, left_, top_, std::max(ClientWidth(), 1), std::max(ClientHeight(), 1));
}

int TForm::ClientWidth() const { return std::max(width_ - kFrameWidth, 0); }

int TForm::ClientHeight() const { return std::max(height_ - kFrameHeight, 0); }

void TForm::SetClientWidth(int width) { SetWidth(width + kFrameWidth); }

void TForm::SetClientHeight(int height) { SetHeight(height + kFrameHeight); }

// Showing a form creates its window if needed; hiding one keeps the window.
void TForm::SetVisible(bool visible)
{
    visible_ = visible;
    if (visible) {
        HandleNeeded();
        Windows().ShowWindow(window_, true);
    } else if (window_) {
        Windows().ShowWindow(window_, false);
    }
}

bool TForm::OutOfSight() const
{
    if (!window_)
        return false;
    // Applies to a form that is meant to be visible. A hidden form answers false, so this test
    // does not stop its controls from painting.
    return visible_ && !Windows().WindowOnScreen(window_);
}

void TForm::Close()
{
    // closing_ stops a Close called from within OnClose from starting over; it is reset on an
    // exception too, or the form could never be closed again.
    if (closing_ || !window_)
        return;
    TCloseAction action = caHide;
    closing_ = true;
    try {
        DoClose(action);
    } catch (...) {
        closing_ = false;
        throw;
    }
    closing_ = false;
    if (action == caNone)
        return;
    // Closing the main form ends the program whatever action OnClose chose, except caNone, which
    // refuses the close.
    if (application_ && application_->MainForm() == this) {
        DestroyWindow();
        application_->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        Windows().MinimizeWindow(window_);
    } else {
        Release();
    }
}

// The window goes now but the object later, in FreeReleasedForms, because one of the form's own
// handlers may still be running.
void TForm::Release()
{
    DestroyWindow();
    if (application_)
        application_->ReleaseForm(this);
}

void TForm::DestroyHandle() { DestroyWindow(); }

void TForm::DoCreate()
{
    if (!OnCreate)
        return;
    try {
        OnCreate(this);
    } catch (...) {
        if (!application_)
            throw;
        // Must be called inside the catch block, as HandleException fetches the exception in
        // flight. Reporting it here lets AddForm carry on with the form.
        application_->HandleException(this);
    }
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TForm::KeyDown(Word& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

// A form without a parent is the root of its tree; one placed inside another control answers with
// the outer form.
TForm* TForm::ParentForm() const { return Parent() ? TWinControl::ParentForm() : const_cast<TForm*>(this); }

TPoint TForm::ClientOrigin() const { return window_ ? Windows().WindowPosition(window_) : TPoint{Left(), Top()}; }

void TForm::WndProc(TMessage& message)
{
    if (message.Msg == WM_CLOSE)
        Close();
    else
        TWinControl::WndProc(message);
}

TForm* TForm::FormOfEvent(const TEvent& event)
{
    TWindowSystem* system = WindowSystem();
    if (!event.Window || !system)
        return nullptr;
    // CreateWindow stores the form here and DestroyWindow clears it, so an event arriving late for
    // a closed window finds no form.
    return static_cast<TForm*>(system->WindowData(event.Window));
}

void TForm::HandleEvent(const TEvent& event)
{
    switch (event.Kind) {
    case ekWindowClose: Close(); break;
    case ekWindowExposed: InvalidateTree(); break;
    case ekWindowSized: ClientResized(event.X, event.Y); break;
    case ekWindowMoved:
        // Written directly, since SetBounds would send the position back to the window system that
        // has just reported it.
        left_ = event.X;
        top_ = event.Y;
        break;
    case ekMouseLeave: SetMouseControl(nullptr); break;
    case ekKeyDown: {
        Word key = event.Key;
        if (key)
            KeyDown(key, event.Shift);
        break;
    }
    case ekMouseMotion:
        // Hover changes before the move is delivered, so MouseEnter precedes the first MouseMove.
        // It follows the pointer even while another control holds the capture.
        SetMouseControl(ControlAt(TPoint{event.X, event.Y}));
        DispatchMouse(event);
        break;
    case ekMouseDown:
    case ekMouseUp:
    case ekMouseWheel: DispatchMouse(event); break;
    case ekDropFile:
        if (OnDropFile)
            OnDropFile(this, event.Text);
        break;
    default: break;
    }
}

void TForm::ReleaseMouseFrom(const TWinControl* control)
{
    if (control->Contains(captureControl_))
        captureControl_ = nullptr;
}

void TForm::DispatchMouse(const TEvent& event)
{
    const TPoint at{event.X, event.Y};
    // From press to release the pressed control gets the mouse, even outside its bounds, where
    // local coordinates may be negative or beyond its size.
    TWinControl* target = captureControl_ ? captureControl_ : ControlAt(at);
    // A disabled control disables what it holds.
    for (const TWinControl* c = target; c; c = c->parent_)
        if (!c->enabled_)
            return;
    const TPoint local = target->FormToClient(at);
    // The event's own shift state, and what the input queries report held.
    TShiftState shift = event.Shift | MouseShiftState();

    if (event.Kind == ekMouseMotion) {
        target->MouseMove(shift, local.X, local.Y);
        return;
    }
    if (event.Kind == ekMouseWheel) {
        if (event.Delta == 0)
            return;
        // The wheel turn climbs from the target to the root until a control handles it. The
        // position passed stays in form client coordinates.
        for (TWinControl* c = target; c; c = c->parent_)
            if (c->MouseWheel(shift, event.Delta, at))
                break;
        return;
    }
    const auto button = static_cast<TMouseButton>(event.Key);
    const TShiftState buttonFlag = button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle;
    if (event.Kind == ekMouseDown) {
        // The button is down during its own press and up during its release, whenever the
        // held-button state is read.
        shift |= buttonFlag;
        captureControl_ = target;
        // Every second press of a series is a double click, as the desktop counts them.
        const bool second = event.Clicks >= 2 && event.Clicks % 2 == 0;
        if (second)
            shift |= ssDouble;
        if (button == mbLeft) {
            // A first press arms Click for the release; a second runs DblClick at once and disarms
            // it. Four quick presses thus give Click, DblClick, Click, DblClick.
            target->clicked_ = !second;
            if (second)
                target->DblClick();
        }
        target->MouseDown(button, shift, local.X, local.Y);
        return;
    }
    shift &= static_cast<TShiftState>(~buttonFlag);
    // Capture ends before the handlers run, so they find the form no longer bound to this control.
    captureControl_ = nullptr;
    if (button == mbLeft && target->clicked_) {
        target->clicked_ = false;
        // A press dragged off the control and released there is no click. On a control 100 wide, X
        // from 0 to 99 counts and 100 does not.
        if (local.X >= 0 && local.Y >= 0 && local.X < target->Width() && local.Y < target->Height())
            target->Click();
    }
    target->MouseUp(button, shift, local.X, local.Y);
}

void TForm::CreateWindow()
{
    TWindowSystem& windows = Windows();
    windows.Start();
    const int w = std::max(ClientWidth(), 1);
    const int h = std::max(ClientHeight(), 1);
    // The requests are tried in order and the first that yields a window is kept, with its index.
    // Without any requests a window with no particular format is made.
    const TPixelFormatChain chain = CollectPixelFormatRequests();
    TWindowHandle window = nullptr;
    if (chain.empty())
        window = windows.CreateWindow(caption_, left_, top_, w, h, nullptr);
    for (size_t i = 0; i < chain.size() && !window; ++i) {
        window = windows.CreateWindow(caption_, left_, top_, w, h, &chain[i]);
        if (window) {
            pixelFormat_ = chain[i];
            pixelFormatIndex_ = static_cast<int>(i);
        }
    }
    if (!window)
        throw EOSError(windows.LastError());
    // Set before CreateWndTree, because controls reach the window through Handle() while they set
    // themselves up. On failure above, window_ is still null and a later call can try again.
    window_ = window;
    windows.SetWindowData(window_, this);
    CreateWndTree();
}

void TForm::DestroyWindow()
{
    if (!window_)
        return;
    mouseControl_ = nullptr;
    captureControl_ = nullptr;
    // Controls let go of what they hold on the window while it still exists; the window itself is
    // destroyed last.
    DestroyWndTree();
    NotifyWindowDestroying(window_);
    // The platform may hand the same address to a later window: nothing registered for
    // this one may fire for that.
    UntrackWindow(window_);
    Windows().SetWindowData(window_, nullptr);
    Windows().DestroyWindow(window_);
    window_ = nullptr;
    pixelFormat_.reset();
    pixelFormatIndex_ = -1;
}

// Searches breadth first, starting with the form, and takes the first control that has requests;
// others are not merged in. With children A and B, and A1 inside A, the order is form, A, B, A1.
TPixelFormatChain TForm::CollectPixelFormatRequests()
{
    std::vector<TWinControl*> pending{this};
    while (!pending.empty()) {
        TWinControl* c = pending.front();
        pending.erase(pending.begin());
        TPixelFormatChain chain = c->PixelFormatRequests();
        if (!chain.empty())
            return chain;
        pending.insert(pending.end(), c->controls_.begin(), c->controls_.end());
    }
    return {};
}

void TForm::ClientResized(int width, int height)
{
    // Calls the base version on purpose: TForm's would send the size back to the window system. A
    // client area of 640 x 480 is stored as 648 x 512.
    TWinControl::SetBounds(left_, top_, width + kFrameWidth, height + kFrameHeight);
}

void TForm::SetMouseControl(TWinControl* control)
{
    if (control == mouseControl_)
        return;
    TWinControl* old = mouseControl_;
    // Updated before the handlers run, so a nested call compares with the new control and does not
    // repeat the leave.
    mouseControl_ = control;
    if (old)
        old->MouseLeave();
    if (control)
        control->MouseEnter();
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() { Windows().Start(); }

// Falls back to the C library's name for the running program, without its directory.
std::string TApplication::Title() const { return title_.empty() ? std::string(program_invocation_short_name) : title_; }

TWindowHandle TApplication::Handle() const { return mainForm_ ? mainForm_->Handle() : nullptr; }

void TApplication::AddForm(TForm* form)
{
    // Set before DoCreate, so that an exception in OnCreate is reported by the application.
    form->application_ = this;
    forms_.push_back(form);
    form->DoCreate();
    // The first form to get past its OnCreate becomes the main form: one added from within
    // another's OnCreate comes before it. Its window is made right away.
    if (!mainForm_) {
        mainForm_ = form;
        form->HandleNeeded();
    }
}

// Called from the form's destructor. Dropping it from both lists prevents a second delete and is
// what lets the loop in DestroyForms end.
void TApplication::FormDestroyed(TForm* form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
    released_.erase(std::remove(released_.begin(), released_.end(), form), released_.end());
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

void TApplication::ReleaseForm(TForm* form)
{
    // Listed once however often it is released, as each entry is deleted.
    if (std::find(released_.begin(), released_.end(), form) == released_.end())
        released_.push_back(form);
}

void TApplication::Run()
{
    if (mainForm_) {
        mainForm_->Show();
        while (!terminated_)
            HandleMessage();
    }
    DestroyForms();
}

void TApplication::HandleMessage()
{
    if (!ProcessMessage())
        Idle();
    // By now the handlers of this turn have returned. ProcessMessages does not free forms, since a
    // handler of a released form may be calling it.
    FreeReleasedForms();
}

void TApplication::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

bool TApplication::ProcessMessage()
{
    TEvent event;
    if (!EventSource() || !EventSource()->Poll(event))
        return false;
    Dispatch(event);
    return true;
}

void TApplication::Idle()
{
    // Without an OnIdle handler the loop sleeps until the next event; a handler that clears done
    // is called again on the next turn with an empty queue.
    bool done = true;
    if (OnIdle) {
        try {
            OnIdle(this, done);
        } catch (...) {
            HandleException(this);
        }
    }
    // Waits without taking the message, which the next turn dispatches.
    if (done && !terminated_ && EventSource())
        EventSource()->Wait();
}

void TApplication::Dispatch(const TEvent& event)
{
    // Set first, so that handlers asking for the message time get the moment this event was
    // queued.
    SetMessageTime(event.Time);
    try {
        const auto threadMessage = [this](TMessage& message) {
            bool handled = false;
            if (OnMessage)
                OnMessage(message, handled);
        };
        if (DispatchPostedMessage(event, threadMessage))
            return;
        if (event.Kind == ekQuit) {
            // The system asks the program to end: as the main form's close button.
            if (mainForm_)
                mainForm_->Close();
            return;
        }
        if (TForm* form = TForm::FormOfEvent(event))
            form->HandleEvent(event);
    } catch (...) {
        // Exceptions from handlers are reported here, so one failing handler does not end the
        // message loop.
        HandleException(this);
    }
}

void TApplication::HandleException(TObject* sender)
{
    // Works only while a catch block is active; otherwise there is nothing to report. Rethrowing
    // lets the clauses below tell standard exceptions from other thrown types.
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        const Exception unknown("Unknown exception");
        if (OnException)
            OnException(sender, unknown);
        else
            ShowException(unknown);
    }
}

void TApplication::ShowException(const std::exception& e)
{
    // Windows() is avoided here: without a window system it would raise a new exception during the
    // report.
    if (TWindowSystem* system = WindowSystem())
        system->ShowErrorBox(Handle(), MessageOf(e), Title());
}

void TApplication::FreeReleasedForms()
{
    while (!released_.empty()) {
        TForm* form = released_.back();
        // Removed before the delete, whose FormDestroyed call also edits this list. The loop
        // rereads it, so forms released meanwhile are freed too.
        released_.pop_back();
        delete form;
    }
}

void TApplication::DestroyForms()
{
    // Windows first, while every form is whole, then the forms, last created first.
    for (TForm* form : forms_)
        form->DestroyWindow();
    // Each delete shortens forms_ through FormDestroyed. Released forms are still in this list, so
    // they are deleted here once.
    while (!forms_.empty())
        delete forms_.back();
    released_.clear();
}

} // namespace vornek
