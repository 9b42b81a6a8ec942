/*
 * Runs forms and their controls on top of SDL: a form has one SDL window, and the controls inside
 * it are plain objects sharing that window. Run shows the main form and takes one event per turn.
 * Dispatch gives it to a posted message's receiver or to the form stored with the event's window,
 * which routes mouse input to the capturing control or the one under the pointer. Painting waits
 * for a posted WM_PAINT. Window creation runs through the control tree from parent to child,
 * destruction from child to parent. Released forms are deleted between turns.
 */
#include "Platform/Forms.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "Platform/Dialogs.h"
#include "Platform/Platform.h"

// Never destroyed: a process that ends through exit() (Xlib does so when the display goes
// away) must not tear windows down on a connection that is gone.
TApplication& Application = *new TApplication();

namespace {

// A form's width and height include this frame allowance, while SDL sizes windows by their client
// area. ClientWidth, SetClientWidth and ClientResized must all use the same figures, or the size
// would drift with every resize event.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 32;
// The name under which a window carries its TForm pointer: CreateWindow stores it, FormOfEvent
// reads it and DestroyWindow clears it.
const char* const kFormKey = "TForm";

// SDL keeps these attributes globally and applies them to the next OpenGL window, so this must run
// before SDL_CreateWindow.
void ApplyPixelFormat(const TPixelFormatRequest& r)
{
    // 24 or 32 colour bits ask for 8 per channel, 15 for 5-5-5 and 16 for 5-6-5, the extra bit
    // going to green. Fewer than 15 ask for no minimum.
    const int channel = r.colorBits >= 24 ? 8 : r.colorBits >= 15 ? 5 : 0;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, r.colorBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencilBits);
    // The request gives the total over four channels: 64 bits become 16 each.
    const int accum = r.accumBits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r.doubleBuffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, r.stereo ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, r.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, r.samples > 0 ? r.samples : 0);
    // -1 accepts either kind of visual.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, r.requireAccelerated ? 1 : -1);
}

// Modifiers come from the key event itself, so they are those held when the key was pressed. Mouse
// buttons are not part of that event and are read from SDL's current state.
TShiftState ShiftOf(uint16_t mod)
{
    TShiftState shift = 0;
    if (mod & KMOD_SHIFT)
        shift |= ssShift;
    if (mod & KMOD_ALT)
        shift |= ssAlt;
    if (mod & KMOD_CTRL)
        shift |= ssCtrl;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK)
        shift |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK)
        shift |= ssRight;
    if (buttons & SDL_BUTTON_MMASK)
        shift |= ssMiddle;
    return shift;
}

// Modifier keys and mouse buttons held now, as the input queries report them.
TShiftState MouseShiftState()
{
    TShiftState shift = 0;
    const std::pair<int, TShiftState> keys[] = {{VK_SHIFT, ssShift},     {VK_MENU, ssAlt},      {VK_CONTROL, ssCtrl},
                                                {VK_LBUTTON, ssLeft},    {VK_RBUTTON, ssRight}, {VK_MBUTTON, ssMiddle}};
    // The high bit of GetAsyncKeyState means the key is down now. SDL's mouse events carry no
    // modifier keys, hence the query.
    for (const auto& [vk, flag] : keys)
        if (GetAsyncKeyState(vk) & 0x8000)
            shift |= flag;
    return shift;
}

std::string MessageOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return e.what();
}

} // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted: they lose their window state and their parent pointer but
// live on.
TWinControl::~TWinControl()
{
    for (TWinControl* child : controls_) {
        child->DestroyWndTree();
        child->parent_ = nullptr;
    }
    controls_.clear();
    // Cleared by hand so that SetParent's call to DestroyWndTree does not reach DestroyWnd this
    // late in destruction.
    wndCreated_ = false;
    SetParent(nullptr);
}

// Null when the topmost parent is not a form, so callers must test the result.
TForm* TWinControl::ParentForm() const
{
    const TWinControl* top = this;
    while (top->parent_)
        top = top->parent_;
    return dynamic_cast<TForm*>(const_cast<TWinControl*>(top));
}

// Moves the control between parents, taking its whole subtree along. While it still hangs under
// the old parent, its window state is destroyed and the old form drops its hover and capture
// pointers into the subtree. ParentForm walks the parent links, so parent_ may be cleared only
// after that.
void TWinControl::SetParent(TWinControl* parent)
{
    if (parent == parent_ || parent == this)
        return;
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
    // Aligned before CreateWndTree, so an alClient control already has its final size when its
    // CreateWnd runs.
    parent->AlignControls();
    if (HandleAllocated())
        CreateWndTree();
}

// A control contains itself; a null argument gives false.
bool TWinControl::Contains(const TWinControl* control) const
{
    for (const TWinControl* c = control; c; c = c->parent_)
        if (c == this)
            return true;
    return false;
}

// Negative sizes become 0. A mere move ends early; a size change first realigns the children, then
// calls Resize, but only once the window state exists.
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

// Adds up the offsets to the form, then the window's position. For a control at (10, 20) in a
// window at (100, 50), the point (1, 2) becomes (111, 72).
TPoint TWinControl::ClientToScreen(TPoint point) const
{
    for (const TWinControl* c = this; c; c = c->parent_) {
        if (const auto* form = dynamic_cast<const TForm*>(c)) {
            int x = form->left_;
            int y = form->top_;
            if (form->window_)
                SDL_GetWindowPosition(form->window_, &x, &y);
            return TPoint{point.X + x, point.Y + y};
        }
        point.X += c->left_;
        point.Y += c->top_;
    }
    return point;
}

void TWinControl::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (parent_)
        parent_->AlignControls();
}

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

// Needed when the pixel format must change, as it is chosen while the window is made. CreateWindow
// leaves the new window hidden, so a visible form is shown again.
void TWinControl::RecreateWnd()
{
    TForm* form = ParentForm();
    if (!form || !form->window_)
        return;
    form->DestroyWindow();
    form->CreateWindow();
    if (form->visible_)
        SDL_ShowWindow(form->window_);
}

void TWinControl::Invalidate()
{
    if (invalidated_ || !HandleAllocated())
        return;
    // While the flag is set, further calls post nothing, so many changes lead to one paint. If
    // posting fails the flag stays false and the next call tries again.
    invalidated_ = PostMessage(this, WM_PAINT, 0, 0);
}

// Points into the form's own record, so the result must not be kept beyond the window's
// destruction.
const TPixelFormatRequest* TWinControl::WindowPixelFormat() const
{
    TForm* form = ParentForm();
    return form && form->pixelFormat_ ? &*form->pixelFormat_ : nullptr;
}

void TWinControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_PAINT:
        // A paint message left over from before the window was remade finds no request.
        if (!invalidated_)
            return;
        // Cleared before painting, so that Paint may call Invalidate and get a further paint.
        invalidated_ = false;
        if (wndCreated_ && visible_) {
            EraseBackground();
            Paint();
        }
        break;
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
    // A press made before the change must not turn into a click afterwards.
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

// OnMouseWheel comes first; only if it leaves the event unhandled does the up or down handler get
// it. The result tells DispatchMouse whether to go on to the parent.
bool TWinControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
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

// Stops short of the topmost control, whose left and top are a screen position for a form. With a
// button at (10, 5) in a panel at (100, 50), the form point (115, 60) becomes (5, 5).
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

void TWinControl::CreateWndTree()
{
    if (!wndCreated_) {
        // Set before the call, so DestroyWnd still runs later if CreateWnd throws. Controls
        // already created are passed over, but their children are still visited, which picks up
        // new ones.
        wndCreated_ = true;
        CreateWnd();
    }
    for (TWinControl* child : controls_)
        child->CreateWndTree();
}

// Children go first, the last one leading, so each DestroyWnd runs while its parent's window state
// still exists. Clearing invalidated_ makes a WM_PAINT still in the queue do nothing.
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

// Takes a point relative to this control and descends to the innermost visible one. Right and
// bottom edges are outside: a control at 5 with width 10 covers 5 to 14. Disabled controls are
// found too, so they block what lies beneath them.
TWinControl* TWinControl::ControlAt(TPoint point)
{
    // Later controls lie above earlier ones.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TWinControl* c = *it;
        if (c->visible_ && point.X >= c->left_ && point.Y >= c->top_ && point.X < c->left_ + c->width_ &&
            point.Y < c->top_ + c->height_)
            return c->ControlAt(TPoint{point.X - c->left_, point.Y - c->top_});
    }
    return this;
}

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    visible_ = false;
}

TForm::~TForm()
{
    DestroyWindow();
    if (application_)
        application_->FormDestroyed(this);
}

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (window_)
        SDL_SetWindowTitle(window_, caption_.c_str());
}

// The bounds include the frame allowance and the SDL window gets the client size: 648 by 512 makes
// a 640 by 480 window. SDL needs sizes above 0, hence the minimum of 1.
void TForm::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    if (!window_)
        return;
    SDL_SetWindowPosition(window_, left_, top_);
    SDL_SetWindowSize(window_, std::max(ClientWidth(), 1), std::max(ClientHeight(), 1));
}

int TForm::ClientWidth() const { return std::max(width_ - kFrameWidth, 0); }

int TForm::ClientHeight() const { return std::max(height_ - kFrameHeight, 0); }

void TForm::SetClientWidth(int width) { SetWidth(width + kFrameWidth); }

void TForm::SetClientHeight(int height) { SetHeight(height + kFrameHeight); }

void TForm::SetVisible(bool visible)
{
    visible_ = visible;
    if (visible) {
        HandleNeeded();
        SDL_ShowWindow(window_);
    } else if (window_) {
        SDL_HideWindow(window_);
    }
}

// Asks DoClose what to do, with hiding as the default. For the main form every answer except
// caNone destroys the window and ends the application's loop.
void TForm::Close()
{
    if (closing_ || !window_)
        return;
    TCloseAction action = caHide;
    // Makes a Close called from within OnClose return at once. It is reset on an exception too, or
    // the form could never be closed again.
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
    if (application_ && application_->MainForm() == this) {
        DestroyWindow();
        application_->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SDL_MinimizeWindow(window_);
    } else {
        Release();
    }
}

// The window goes now, but the object is only queued for deletion, since one of its own methods
// may still be running.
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
        // With an application the error is reported and the form stays in use; without one the
        // caller gets the exception.
        if (!application_)
            throw;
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

void TForm::WndProc(TMessage& message)
{
    if (message.Msg == WM_CLOSE)
        Close();
    else
        TWinControl::WndProc(message);
}

TForm* TForm::FormOfEvent(const SDL_Event& event)
{
    Uint32 windowId = 0;
    switch (event.type) {
    case SDL_WINDOWEVENT: windowId = event.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: windowId = event.key.windowID; break;
    case SDL_MOUSEMOTION: windowId = event.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: windowId = event.button.windowID; break;
    case SDL_MOUSEWHEEL: windowId = event.wheel.windowID; break;
    default: return nullptr;
    }
    // An event that arrives after its window was destroyed finds no window here and is dropped.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    return window ? static_cast<TForm*>(SDL_GetWindowData(window, kFormKey)) : nullptr;
}

void TForm::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Close(); break;
        case SDL_WINDOWEVENT_EXPOSED: InvalidateTree(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: ClientResized(event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_MOVED:
            // Written directly, because SetBounds would move the window again in answer to its own
            // move event.
            left_ = event.window.data1;
            top_ = event.window.data2;
            break;
        case SDL_WINDOWEVENT_LEAVE: SetMouseControl(nullptr); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: {
        Word key = static_cast<Word>(VirtualKeyFromSDL(event.key.keysym.sym, event.key.keysym.scancode));
        // Keys without a virtual key code give 0 and are not reported.
        if (key)
            KeyDown(key, ShiftOf(event.key.keysym.mod));
        break;
    }
    case SDL_MOUSEMOTION:
        // Done before the dispatch, so a control gets MouseEnter before its first MouseMove. It
        // follows the pointer even while another control holds the capture.
        SetMouseControl(ControlAt(TPoint{event.motion.x, event.motion.y}));
        DispatchMouse(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: DispatchMouse(event); break;
    default: break;
    }
}

// Must run while the control is still linked into the form, so that DispatchMouse never uses a
// captured control that has left. With no capture, Contains gets null and nothing happens.
void TForm::ReleaseMouseFrom(const TWinControl* control)
{
    if (control->Contains(captureControl_))
        captureControl_ = nullptr;
}

void TForm::DispatchMouse(const SDL_Event& event)
{
    TPoint at;
    switch (event.type) {
    case SDL_MOUSEMOTION: at = {event.motion.x, event.motion.y}; break;
    case SDL_MOUSEWHEEL: at = {event.wheel.mouseX, event.wheel.mouseY}; break;
    default: at = {event.button.x, event.button.y}; break;
    }
    // From press to release the pressed control gets the mouse events even outside its bounds, so
    // local coordinates may be negative or beyond its size.
    TWinControl* target = captureControl_ ? captureControl_ : ControlAt(at);
    if (!target->Enabled())
        return;
    const TPoint local = target->FormToClient(at);
    TShiftState shift = MouseShiftState();

    if (event.type == SDL_MOUSEMOTION) {
        target->MouseMove(shift, local.X, local.Y);
        return;
    }
    if (event.type == SDL_MOUSEWHEEL) {
        // A flipped direction reports the opposite sign, which is undone here: y of -2 counts as 2
        // notches up.
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0)
            return;
        const TPoint screen = ClientToScreen(at);
        // The wheel event climbs from the target to the form until a control handles it; disabled
        // parents are skipped.
        for (TWinControl* c = target; c; c = c->parent_)
            if (c->Enabled() && c->DoMouseWheel(shift, notches * WHEEL_DELTA, screen))
                break;
        return;
    }
    TMouseButton button;
    switch (event.button.button) {
    case SDL_BUTTON_LEFT: button = mbLeft; break;
    case SDL_BUTTON_RIGHT: button = mbRight; break;
    case SDL_BUTTON_MIDDLE: button = mbMiddle; break;
    default: return;
    }
    // Other buttons have returned above, before the capture is touched.
    const TShiftState buttonFlag = button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // The button is down during its own press and up during its release, whenever the
        // held-button state is read.
        shift |= buttonFlag;
        // Set before the handlers run, so one that disables or removes the control can still drop
        // the capture through ReleaseMouseFrom.
        captureControl_ = target;
        // Every second press of a series is a double click, as the desktop counts them.
        const bool second = event.button.clicks >= 2 && event.button.clicks % 2 == 0;
        if (second)
            shift |= ssDouble;
        if (button == mbLeft) {
            // The first press arms Click and the second gives DblClick instead, so a double click
            // produces one of each. Arming before MouseDown lets a handler that disables the
            // control cancel the click.
            target->clicked_ = !second;
            if (second)
                target->DblClick();
        }
        target->MouseDown(button, shift, local.X, local.Y);
        return;
    }
    shift &= static_cast<TShiftState>(~buttonFlag);
    // Given up before Click and MouseUp, so their handlers start with no control held, for example
    // when they open another window.
    captureControl_ = nullptr;
    if (button == mbLeft && target->clicked_) {
        target->clicked_ = false;
        // Dragging off the control before letting go cancels the click, while MouseUp is still
        // sent. Click comes before MouseUp, so its handler must leave the control alive.
        if (local.X >= 0 && local.Y >= 0 && local.X < target->Width() && local.Y < target->Height())
            target->Click();
    }
    target->MouseUp(button, shift, local.X, local.Y);
}

// Tries the requested pixel formats in order and keeps the first one that SDL can make a window
// for. Without a request the window is made without OpenGL. If none works it throws with window_
// still null. The window starts hidden, and SetVisible or RecreateWnd shows it.
void TForm::CreateWindow()
{
    EnsureSDLSubSystems(SDL_INIT_VIDEO);
    const int w = std::max(ClientWidth(), 1);
    const int h = std::max(ClientHeight(), 1);
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    const TPixelFormatChain chain = CollectPixelFormatRequests();
    SDL_Window* window = nullptr;
    if (chain.empty())
        window = SDL_CreateWindow(caption_.c_str(), left_, top_, w, h, flags);
    for (size_t i = 0; i < chain.size() && !window; ++i) {
        // The attributes stay set afterwards: the context made on the window must match it.
        ApplyPixelFormat(chain[i]);
        window = SDL_CreateWindow(caption_.c_str(), left_, top_, w, h, flags | SDL_WINDOW_OPENGL);
        if (window) {
            pixelFormat_ = chain[i];
            pixelFormatIndex_ = static_cast<int>(i);
        }
    }
    if (!window)
        throw EOSError(SDL_GetError());
    // Set before CreateWndTree, because a control's CreateWnd may ask for Handle or
    // WindowPixelFormat.
    window_ = window;
    SDL_SetWindowData(window_, kFormKey, this);
    CreateWndTree();
}

void TForm::DestroyWindow()
{
    if (!window_)
        return;
    // Cleared directly, not through SetMouseControl, so no MouseLeave handler runs during the
    // teardown.
    mouseControl_ = nullptr;
    captureControl_ = nullptr;
    // The controls and then the registered listeners let go while the SDL window still exists; it
    // is destroyed only after both.
    DestroyWndTree();
    NotifyWindowDestroying(window_);
    // SDL may hand the same address to a later window: nothing registered for this one may
    // fire for that.
    UntrackWindow(window_);
    SDL_SetWindowData(window_, kFormKey, nullptr);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    pixelFormat_.reset();
    pixelFormatIndex_ = -1;
}

// Searches level by level, starting with the form itself. The first control with a non-empty chain
// decides for the whole window, and later ones are not asked.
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

// Calls the base version on purpose: the form's own SetBounds would resize the window again in
// answer to its resize event. A 640 by 480 client area is recorded as 648 by 512.
void TForm::ClientResized(int width, int height)
{
    TWinControl::SetBounds(left_, top_, width + kFrameWidth, height + kFrameHeight);
}

void TForm::SetMouseControl(TWinControl* control)
{
    if (control == mouseControl_)
        return;
    TWinControl* old = mouseControl_;
    // Updated before the handlers run, so a nested change of the hover control starts from the new
    // state. The old control hears MouseLeave before the new one hears MouseEnter.
    mouseControl_ = control;
    if (old)
        old->MouseLeave();
    if (control)
        control->MouseEnter();
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() { EnsureSDLSubSystems(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS); }

std::string TApplication::Title() const { return title_.empty() ? std::string(program_invocation_short_name) : title_; }

TWindowHandle TApplication::Handle() const { return mainForm_ ? mainForm_->Handle() : nullptr; }

void TApplication::AddForm(TForm* form)
{
    // Set before DoCreate, so an exception from OnCreate is reported through this application.
    form->application_ = this;
    forms_.push_back(form);
    form->DoCreate();
    // Tested after DoCreate, so if OnCreate of the very first form adds another form, that inner
    // one becomes the main form.
    if (!mainForm_) {
        mainForm_ = form;
        form->HandleNeeded();
    }
}

// Called by the form's destructor. Removing the form from released_ keeps one deleted by other
// means from being deleted a second time.
void TApplication::FormDestroyed(TForm* form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
    released_.erase(std::remove(released_.begin(), released_.end(), form), released_.end());
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

void TApplication::ReleaseForm(TForm* form)
{
    if (std::find(released_.begin(), released_.end(), form) == released_.end())
        released_.push_back(form);
}

// Without a main form the loop is skipped. Either way all forms are deleted before this returns.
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
    // Done here and not in ProcessMessages, which a handler may call while a method of a released
    // form is still running.
    FreeReleasedForms();
}

void TApplication::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

bool TApplication::ProcessMessage()
{
    SDL_Event event;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !SDL_PollEvent(&event))
        return false;
    Dispatch(event);
    return true;
}

void TApplication::Idle()
{
    // The default lets the program sleep until the next event. An OnIdle handler that sets it to
    // false is called again as soon as the queue is empty, which suits continuous drawing.
    bool done = true;
    if (OnIdle) {
        try {
            OnIdle(this, done);
        } catch (...) {
            HandleException(this);
        }
    }
    // Waits without taking the message, which the next turn dispatches.
    if (done && !terminated_ && SDL_WasInit(SDL_INIT_EVENTS))
        SDL_WaitEvent(nullptr);
}

// Posted messages are tried first, then the quit request, then window events. Exceptions from the
// handlers are reported here, so one failing handler does not end the loop.
void TApplication::Dispatch(const SDL_Event& event)
{
    SetMessageTime(event.common.timestamp);
    try {
        const auto threadMessage = [this](TMessage& message) {
            bool handled = false;
            if (OnMessage)
                OnMessage(message, handled);
        };
        if (DispatchPostedMessage(event, threadMessage))
            return;
        if (event.type == SDL_QUIT) {
            // The system asks the program to end: as the main form's close button.
            if (mainForm_)
                mainForm_->Close();
            return;
        }
        if (TForm* form = TForm::FormOfEvent(event))
            form->HandleEvent(event);
    } catch (...) {
        HandleException(this);
    }
}

void TApplication::HandleException(TObject* sender)
{
    // Works only inside a catch block; elsewhere there is no current exception and nothing
    // happens. Rethrowing sorts it by type, and one not derived from std::exception is replaced by
    // a general message. An exception thrown by OnException itself passes on to the caller.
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
    MessageBox(Handle(), MessageOf(e), Title(), MB_OK | MB_ICONERROR);
}

void TApplication::FreeReleasedForms()
{
    while (!released_.empty()) {
        TForm* form = released_.back();
        // Taken off before the delete, because the destructor edits this same list through
        // FormDestroyed.
        released_.pop_back();
        delete form;
    }
}

void TApplication::DestroyForms()
{
    // Windows first, while every form is whole, then the forms, last created first.
    for (TForm* form : forms_)
        form->DestroyWindow();
    // Each delete removes the form from forms_ through FormDestroyed, which is what ends this
    // loop. Reading the last item afresh also copes with a destructor that deletes further forms.
    while (!forms_.empty())
        delete forms_.back();
    released_.clear();
}
