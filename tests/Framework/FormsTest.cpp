/*
 * Drives the forms framework through the real SDL event queue and checks what reaches forms and
 * controls. A test makes a form through the fixture's application, pushes hand-built SDL events or
 * posts messages, then lets the application deliver them, either until the queue is drained or by
 * running its loop under a deadline. Probe controls count or log what they receive, and the test
 * compares that record with the expected order. Events are delivered when the loop turns, so
 * whatever a handler reads must be set before that turn. The geometry test at the end needs no
 * window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Framework/Forms.h"
#include "Platform/Platform.h"
#include "Platform/SDLWindow.h"
#include "support/FakeInputBackend.h"

using namespace vornek;

namespace {

using TLog = std::vector<std::string>;

// A control that writes its window hooks into a log.
class TProbeControl : public TCustomControl {
public:
    // A null log gives a silent probe whose counters still work. The name is set before the
    // control can get a parent, because the first "create" line is written while it is being
    // parented.
    TProbeControl(TComponent* owner, TLog* log, const std::string& name) : TCustomControl(owner), log_(log)
    {
        SetName(name);
    }
    // The window part is taken down here and not left to the base class, because once this
    // destructor has finished, virtual calls no longer reach this class and the "destroy" line
    // would be lost.
    ~TProbeControl() override { DestroyHandle(); }

    int paints = 0;
    int erases = 0;
    int resizes = 0;
    // The handle seen by the latest CreateWnd. It is not cleared when the window goes, so it has
    // meaning only in comparison with the form's current handle.
    TWindowHandle createdOn = nullptr;

protected:
    void CreateWnd() override
    {
        createdOn = Handle();
        Write("create ");
    }
    void DestroyWnd() override { Write("destroy "); }
    void EraseBackground() override { ++erases; }
    void Paint() override { ++paints; }
    void Resize() override { ++resizes; }

private:
    void Write(const std::string& what)
    {
        if (log_)
            log_->push_back(what + Name());
    }
    // Borrowed, and null switches logging off. A control that still has its window writes here
    // from its destructor, so the log has to outlive it.
    TLog* log_;
};

// Its OnCreate handler is in place as soon as the constructor ends, so it is already there when
// CreateForm fires the event on the finished object.
class TCreateFailsForm : public TForm {
public:
    explicit TCreateFailsForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [](TObject*) { throw Exception("no data file"); };
    }
};

// Learns that a component is being destroyed after FreeNotification has been called for that
// component.
class TFreeWatcher : public TComponent {
public:
    TFreeWatcher() : TComponent(nullptr) {}
    // Kept for comparing addresses. The object is on its way out when this is set, so the pointer
    // must not be dereferenced.
    TComponent* freed = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        // Other operations also arrive here and would give a false positive without this test. A
        // later removal overwrites an earlier one.
        if (operation == opRemove)
            freed = component;
    }
};

// Starts SDL, empties its queue and collects reported exceptions for each test. The helpers push
// events and do not deliver them, so a test can line up a whole sequence before the application
// sees the first one.
class FormsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable video system the tests are skipped, not failed. The skip leaves just
        // this function, so a derived SetUp has to ask IsSkipped before it goes on.
        if (!StartSDLSubSystems(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS))
            GTEST_SKIP() << SDL_GetError();
        // The SDL queue belongs to the process, so events left over from an earlier test would
        // otherwise be delivered in this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Exceptions that the application catches end up as text in errors_, where a test can
        // compare them in order.
        app_.OnException = [this](TObject*, const std::exception& e) { errors_.push_back(e.what()); };
    }

    // Runs the application's loop, or only its message turns when there is no main
    // form; false when it had to be stopped after two seconds.
    bool RunWithDeadline(bool withRun = true)
    {
        bool timedOut = false;
        // The guard's handler writes to timedOut, which is therefore declared first and destroyed
        // last. Terminate makes a hanging test end as a failed assertion and not as a stuck run.
        TUtilityWindow guard([&](TMessage& m) {
            if (m.Msg == WM_TIMER) {
                timedOut = true;
                app_.Terminate();
            }
        });
        SetTimer(&guard, 1, 2000);
        // Turning the messages by hand has no main form to end it, so a test that passes false
        // must arrange for Terminate itself or run into the deadline.
        if (withRun)
            app_.Run();
        else
            while (!app_.Terminated())
                app_.HandleMessage();
        return !timedOut;
    }

    // Needs a form whose window exists. Tests that close the form fetch the number first, since
    // the handle is gone by the time they check that the window is.
    static Uint32 WindowId(TForm* form) { return SDL_GetWindowID(SDLWindowOf(form->Handle())); }

    // For a size change data1 and data2 carry the new client width and height. The event merely
    // reports a change: pushing it does not resize the SDL window. SDL copies the event, so the
    // local may go out of scope.
    static void PushWindowEvent(Uint32 windowId, Uint8 what, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }

    // Pushing an event does not alter SDL's own keyboard state, so modifiers have to travel inside
    // the event, in mod.
    static void PushKey(Uint32 windowId, SDL_Keycode key, SDL_Scancode scancode, Uint16 mod = 0)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = windowId;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    // Positions count from the top left of the window's client area. The event's button mask stays
    // zero, so held buttons are not announced by it.
    static void PushMotion(Uint32 windowId, int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }

    // clicks is the place of this press in a quick series, as SDL counts it: 1 for a single press,
    // 2 for the second press and so on.
    static void PushButton(Uint32 windowId, Uint8 button, bool down, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    // A press and release of the left button at one place.
    static void PushClick(Uint32 windowId, int x, int y, Uint8 clicks = 1)
    {
        PushButton(windowId, SDL_BUTTON_LEFT, true, x, y, clicks);
        PushButton(windowId, SDL_BUTTON_LEFT, false, x, y, clicks);
    }

    // With flipped set, SDL's sign is reversed: 1 notch flipped has to be read as one notch down,
    // not up.
    static void PushWheel(Uint32 windowId, int notches, int x, int y, bool flipped = false)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = windowId;
        e.wheel.y = notches;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        SDL_PushEvent(&e);
    }

    // A new form of 200 x 100 whose client area is split into the controls "left" and
    // "right", each 100 x 100.
    std::vector<TProbeControl*> SplitForm(TForm*& form)
    {
        app_.CreateForm(form);
        form->SetClientWidth(200);
        form->SetClientHeight(100);
        std::vector<TProbeControl*> halves;
        for (const char* name : {"left", "right"}) {
            // The form is the owner, so the halves are freed with it and the returned pointers are
            // valid for as long as the form lives.
            auto* c = new TProbeControl(form, nullptr, name);
            c->SetParent(form);
            // The first letter picks the place: "left" starts at x 0 and "right" at x 100, so
            // window x 150 is x 50 inside "right".
            c->SetBounds(name[0] == 'l' ? 0 : 100, 0, 100, 100);
            halves.push_back(c);
        }
        return halves;
    }

    static void PushQuit()
    {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }

    // Declared before app_ and so destroyed after it: the OnException handler still has a list to
    // write to while the application is being taken down.
    TLog errors_;
    TApplication app_;
};

TEST_F(FormsTest, OuterSizeLeavesTheClientAreaTheControlsFill)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    // The frame takes 8 pixels of width and 32 of height, so an outer size of 870 x 640 leaves 862
    // x 608 for the client area.
    form->SetBounds(224, 240, 870, 640);
    auto* viewer = new TProbeControl(form, nullptr, "viewer");
    viewer->SetParent(form);
    viewer->SetAlign(alClient);
    EXPECT_EQ(form->ClientWidth(), 862);
    EXPECT_EQ(form->ClientHeight(), 608);
    EXPECT_EQ(viewer->Width(), 862);
    EXPECT_EQ(viewer->Height(), 608);
    int w = 0;
    int h = 0;
    // The SDL window has the size of the client area, not the outer size that SetBounds was given.
    SDL_GetWindowSize(SDLWindowOf(form->Handle()), &w, &h);
    EXPECT_EQ(w, 862);
    EXPECT_EQ(h, 608);

    // Events queued by creating and sizing the window are drained first, so that the count taken
    // next moves for the drag alone.
    app_.ProcessMessages();
    const int resizes = viewer->resizes;
    // The user drags the window to another size.
    PushWindowEvent(WindowId(form), SDL_WINDOWEVENT_SIZE_CHANGED, 500, 400);
    app_.ProcessMessages();
    // The reported 500 x 400 is a client size, and the form adds its frame back: 500 + 8 and 400 +
    // 32.
    EXPECT_EQ(form->Width(), 508);
    EXPECT_EQ(form->Height(), 432);
    EXPECT_EQ(viewer->Width(), 500);
    EXPECT_EQ(viewer->Height(), 400);
    // One drag step means one Resize call, even though both width and height changed.
    EXPECT_EQ(viewer->resizes, resizes + 1);
}

TEST_F(FormsTest, CloseButtonRunsOnCloseOnceWhileTheWindowExistsThenEndsRun)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    const Uint32 id = WindowId(form);
    int closes = 0;
    bool windowDuringClose = false;
    form->OnClose = [&](TObject* sender, TCloseAction& action) {
        ++closes;
        windowDuringClose = SDL_GetWindowFromID(id) != nullptr;
        EXPECT_EQ(sender, form);
        // A form that is closed starts from caHide. A handler that leaves the action alone accepts
        // it, and for the main form that still ends Run.
        EXPECT_EQ(action, caHide);
        // More close requests while the handler runs are the same close.
        PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
        PushQuit();
        // Delivers both extra requests while the close is in progress. If either started a second
        // close, closes would go past 1.
        app_.ProcessMessages();
    };
    bool windowAtNotify = false;
    // The tracker runs as the window goes away. It records that the SDL window can still be looked
    // up then, so owners of window resources can still release them.
    TrackWindow(form->Handle(), [&] { windowAtNotify = SDL_GetWindowFromID(id) != nullptr; });

    PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    ASSERT_TRUE(RunWithDeadline());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(windowDuringClose);
    EXPECT_TRUE(windowAtNotify);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    // Run frees the forms.
    EXPECT_EQ(app_.MainForm(), nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(FormsTest, CloseActionNoneKeepsTheFormOpenUntilTheNextClose)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    const Uint32 id = WindowId(form);
    int closes = 0;
    // The first close comes from the window's button and is declined. The second comes from the
    // quit request, keeps the default action and so lets Run end. The window must have survived
    // the refusal until then.
    form->OnClose = [&](TObject*, TCloseAction& action) {
        if (++closes == 1)
            action = caNone;
        else
            EXPECT_NE(SDL_GetWindowFromID(id), nullptr);
    };
    PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
    // The system's request to end counts as the main form's close button.
    PushQuit();
    ASSERT_TRUE(RunWithDeadline());
    EXPECT_EQ(closes, 2);
}

TEST_F(FormsTest, KeysArriveAsVirtualKeysWithTheShiftState)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    std::vector<Word> keys;
    std::vector<TShiftState> shifts;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        keys.push_back(key);
        shifts.push_back(shift);
        // Escape is pushed last, so both earlier keys have been recorded before the main form
        // closes and Run returns.
        if (key == VK_ESCAPE)
            form->Close();
    };
    PushKey(WindowId(form), SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT);
    // The right bracket maps to VK_OEM_6, a key without a name of its own. The right Ctrl must
    // count as ssCtrl just as the left Shift counts as ssShift.
    PushKey(WindowId(form), SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_RCTRL);
    PushKey(WindowId(form), SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(RunWithDeadline());
    EXPECT_EQ(keys, (std::vector<Word>{VK_F1, VK_OEM_6, VK_ESCAPE}));
    ASSERT_EQ(shifts.size(), 3u);
    EXPECT_TRUE(shifts[0] & ssShift);
    EXPECT_FALSE(shifts[0] & ssCtrl);
    EXPECT_TRUE(shifts[1] & ssCtrl);
    // The third key came without modifiers, so nothing from the two earlier events may stick to
    // it.
    EXPECT_FALSE(shifts[2] & (ssShift | ssCtrl | ssAlt));
}

// A dropped file reaches the form of its window by name; SDL's copy of the name is the
// loop's to free, which the sanitizer build checks.
TEST_F(FormsTest, FilesDroppedOntoTheWindowReachOnDropFile)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    std::vector<std::string> dropped;
    form->OnDropFile = [&](TObject* sender, const std::string& fileName) {
        EXPECT_EQ(sender, form);
        dropped.push_back(fileName);
        // Closing on the second name keeps the loop alive for both files. Each one arrives as an
        // event and a call of its own.
        if (dropped.size() == 2)
            form->Close();
    };
    for (const char* name : {"/models/box one.glb", "relative/engine.3ds"}) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.windowID = WindowId(form);
        // The receiver frees the name, so it has to be memory from SDL's allocator. A string
        // literal could not be released.
        e.drop.file = SDL_strdup(name);
        SDL_PushEvent(&e);
    }
    ASSERT_TRUE(RunWithDeadline());
    EXPECT_EQ(dropped, (std::vector<std::string>{"/models/box one.glb", "relative/engine.3ds"}));
}

TEST_F(FormsTest, ExceptionsFromHandlersAreReportedAndTheLoopGoesOn)
{
    int delivered = 0;
    // The message number decides what is thrown: a framework exception, a standard one and a plain
    // int. Message 3 ends the loop, so it is reached only if the loop survived the other three.
    TUtilityWindow target([&](TMessage& m) {
        ++delivered;
        switch (m.WParam) {
        case 0: throw Exception("boom");
        case 1: throw std::runtime_error("plain");
        // An int carries no text and is no std::exception, so it is reported under the fixed
        // wording "Unknown exception".
        case 2: throw 42;
        default: app_.Terminate();
        }
    });
    for (WPARAM i = 0; i < 4; ++i)
        PostMessage(&target, WM_USER, i, 0);
    // There is no main form in this test, so the loop is turned by hand until message 3 calls
    // Terminate.
    ASSERT_TRUE(RunWithDeadline(false));
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(errors_, (TLog{"boom", "plain", "Unknown exception"}));
}

TEST_F(FormsTest, FailingOnCreateIsReportedAndTheFormIsStillCreated)
{
    TCreateFailsForm* form = nullptr;
    app_.CreateForm(form);
    // CreateForm fills in the variable and keeps the form as main form although OnCreate threw.
    // The handler's failure is reported once and does not undo the construction.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(app_.MainForm(), form);
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_EQ(errors_, (TLog{"no data file"}));
}

TEST_F(FormsTest, IdleComesWhenTheQueueIsEmptyAndWaitsWhenDone)
{
    TLog order;
    TUtilityWindow target([&](TMessage&) { order.push_back("message"); });
    // All three messages are queued before the first turn, so an idle call between them would show
    // up in the order.
    for (int i = 0; i < 3; ++i)
        PostMessage(&target, WM_USER, 0, 0);
    int idles = 0;
    app_.OnIdle = [&](TObject*, bool& done) {
        order.push_back("idle");
        // Clearing done asks for another idle call at once. Nothing is left in the queue, so calls
        // two and three can come only from that, and the third one ends the loop.
        if (++idles == 3)
            app_.Terminate();
        else
            done = false;
    };
    ASSERT_TRUE(RunWithDeadline(false));
    EXPECT_EQ(order, (TLog{"message", "message", "message", "idle", "idle", "idle"}));
}

TEST_F(FormsTest, IdleThatIsDoneWaitsForTheNextMessage)
{
    int idles = 0;
    int ticks = 0;
    TUtilityWindow target([&](TMessage& m) {
        if (m.Msg == WM_TIMER && ++ticks == 2)
            app_.Terminate();
    });
    // Two ticks of 20 ms end the test. Each tick wakes the loop and may be followed by an idle
    // call, so a handful of calls is normal.
    SetTimer(&target, 5, 20);
    // done is left as it came in. The low count expected below shows that it comes in as true,
    // meaning the loop may wait.
    app_.OnIdle = [&](TObject*, bool&) { ++idles; };
    ASSERT_TRUE(RunWithDeadline(false));
    // Spinning instead of waiting would call it thousands of times in 40 ms.
    EXPECT_GE(idles, 1);
    EXPECT_LE(idles, 5);
}

TEST_F(FormsTest, InvalidateRequestsAreServedByOnePaint)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    auto* control = new TProbeControl(form, nullptr, "control");
    control->SetParent(form);
    control->SetBounds(0, 0, 10, 10);
    // Serves the paint that comes with the new window and control, so that the counts below start
    // from a settled state.
    app_.ProcessMessages();
    const int before = control->paints;

    control->Invalidate();
    control->Invalidate();
    control->Invalidate();
    app_.ProcessMessages();
    // Three requests made before the loop turns collapse into one paint.
    EXPECT_EQ(control->paints, before + 1);
    // The totals agree over the control's whole life: each paint so far came with one erase of the
    // background.
    EXPECT_EQ(control->erases, control->paints);

    control->Invalidate();
    app_.ProcessMessages();
    EXPECT_EQ(control->paints, before + 2);

    // A request made before the window was remade is void; the new window asks anew.
    control->Invalidate();
    control->RecreateWnd();
    app_.ProcessMessages();
    EXPECT_EQ(control->paints, before + 2);

    // A control without a parent has no window to paint on, so its request leads to nothing and
    // does no harm.
    TProbeControl loose(nullptr, nullptr, "loose");
    loose.Invalidate();
    app_.ProcessMessages();
    EXPECT_EQ(loose.paints, 0);
}

TEST_F(FormsTest, WindowHooksFollowTheFormsWindow)
{
    TLog log;
    TForm* form = nullptr;
    app_.CreateForm(form);
    // The form already has its window, so parenting a control creates its window part at once.
    // That is why "create outer" is logged before inner exists.
    auto* outer = new TProbeControl(form, &log, "outer");
    outer->SetParent(form);
    auto* inner = new TProbeControl(form, &log, "inner");
    inner->SetParent(outer);
    EXPECT_EQ(log, (TLog{"create outer", "create inner"}));
    // Controls have no window of their own here: the handle they see in CreateWnd is the form's.
    EXPECT_EQ(inner->createdOn, form->Handle());

    log.clear();
    TrackWindow(form->Handle(), [&] { log.push_back("notify"); });
    // Remaking one control remakes the whole form's window. Children let go before their parents,
    // then the window goes, and creation runs the other way round, parents first.
    outer->RecreateWnd();
    EXPECT_EQ(log, (TLog{"destroy inner", "destroy outer", "notify", "create outer", "create inner"}));
    ASSERT_TRUE(form->HandleAllocated());
    // The form's handle is read again, because the value from before belongs to the window that
    // was destroyed.
    EXPECT_EQ(outer->createdOn, form->Handle());

    log.clear();
    // Taking a control off its parent destroys its window part, and putting it back creates a new
    // one. These two steps give the first two log lines below.
    inner->SetParent(nullptr);
    EXPECT_FALSE(inner->HandleAllocated());
    inner->SetParent(outer);
    // inner lives on because the form owns it and outer was merely its parent. Its window part
    // goes before outer's, and its parent pointer is cleared, which leaves the form without
    // controls.
    delete outer;
    EXPECT_EQ(log, (TLog{"destroy inner", "create inner", "destroy inner", "destroy outer"}));
    EXPECT_EQ(inner->Parent(), nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(FormsTest, MouseEnterAndLeaveFollowThePointer)
{
    TForm* form = nullptr;
    TLog log;
    for (TProbeControl* c : SplitForm(form)) {
        // c is captured by value because the loop variable changes. The log is captured by
        // reference, so the events have to be delivered while it exists.
        c->OnMouseEnter = [&log, c](TObject*) { log.push_back("enter " + c->Name()); };
        c->OnMouseLeave = [&log, c](TObject*) { log.push_back("leave " + c->Name()); };
    }
    const Uint32 id = WindowId(form);
    PushMotion(id, 10, 10);
    // Still inside "left", so this motion must log nothing. The next one crosses the border, where
    // the leave is due before the enter.
    PushMotion(id, 20, 20);
    PushMotion(id, 150, 10);
    // The pointer leaves the window without another motion, so this event alone has to tell
    // "right" that the pointer is gone.
    PushWindowEvent(id, SDL_WINDOWEVENT_LEAVE);
    app_.ProcessMessages();
    EXPECT_EQ(log, (TLog{"enter left", "leave left", "enter right", "leave right"}));
}

// Writes every mouse event of the control into the log: what, the control, the button, the
// shift state as letters (s, a, c, L, R, M, 2 for ssDouble) and the position.
void LogMouse(TWinControl* c, TLog& log)
{
    auto shiftText = [](TShiftState shift) {
        std::string text;
        // Letters come out in the order of this table, whatever the order of the flags: Alt, Ctrl
        // and the middle button held together read "acM". An empty state reads "-" so that the
        // entry keeps its number of words.
        const std::pair<TShiftState, char> flags[] = {{ssShift, 's'}, {ssAlt, 'a'},    {ssCtrl, 'c'},  {ssLeft, 'L'},
                                                      {ssRight, 'R'}, {ssMiddle, 'M'}, {ssDouble, '2'}};
        for (const auto& [flag, letter] : flags)
            if (shift & flag)
                text += letter;
        return text.empty() ? std::string("-") : text;
    };
    auto buttonText = [](TMouseButton b) { return b == mbLeft ? "left" : b == mbRight ? "right" : "middle"; };
    auto where = [](int x, int y) { return " " + std::to_string(x) + "," + std::to_string(y); };
    // The handlers outlive this function, so they hold copies of the small formatting lambdas. The
    // log stays a reference and belongs to the caller.
    c->OnMouseDown = [=, &log](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
        // Name belongs to TComponent, and the events pass their sender as a plain TObject, hence
        // the cast. It holds because the senders here are controls.
        log.push_back("down " + static_cast<TComponent*>(sender)->Name() + " " + buttonText(b) + " " +
                      shiftText(shift) + where(x, y));
    };
    c->OnMouseUp = [=, &log](TObject* sender, TMouseButton b, TShiftState shift, int x, int y) {
        log.push_back("up " + static_cast<TComponent*>(sender)->Name() + " " + buttonText(b) + " " +
                      shiftText(shift) + where(x, y));
    };
    c->OnMouseMove = [=, &log](TObject* sender, TShiftState shift, int x, int y) {
        log.push_back("move " + static_cast<TComponent*>(sender)->Name() + " " + shiftText(shift) + where(x, y));
    };
    c->OnClick = [&log](TObject* sender) { log.push_back("click " + static_cast<TComponent*>(sender)->Name()); };
    c->OnDblClick = [&log](TObject* sender) { log.push_back("dblclick " + static_cast<TComponent*>(sender)->Name()); };
}

// A form with a control on each half; the right one holds a smaller one at (20, 20).
class MouseFormsTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // The skip in the base class returned from its own SetUp alone. Without this check a form
        // would be created although SDL is not running.
        if (IsSkipped())
            return;
        app_.CreateForm(form);
        form->SetClientWidth(200);
        form->SetClientHeight(100);
        left = AddControl(form, "left", 0, 0, 100, 100);
        right = AddControl(form, "right", 100, 0, 100, 100);
        // Seen from the window, inner covers x 120 to 159 and y 20 to 59, because its place counts
        // from "right", which starts at x 100.
        inner = AddControl(right, "inner", 20, 20, 40, 40);
        id = WindowId(form);
    }
    TProbeControl* AddControl(TWinControl* parent, const char* name, int x, int y, int w, int h)
    {
        auto* c = new TProbeControl(form, nullptr, name);
        // Parent and owner differ on purpose: the form owns every probe and frees it, while the
        // parent decides where it sits and what it is clipped and disabled with.
        c->SetParent(parent);
        c->SetBounds(x, y, w, h);
        LogMouse(c, log);
        return c;
    }

    // Stands in for the keyboard and button state. Keys and buttons listed in down count as held
    // when a shift state is put together.
    TFakeInputBackend input;
    TForm* form = nullptr;
    TProbeControl *left = nullptr, *right = nullptr, *inner = nullptr;
    Uint32 id = 0;
    TLog log;
};

TEST_F(MouseFormsTest, ButtonsMovesAndClicksReachTheControlUnderThePointer)
{
    input.down = {VK_SHIFT};
    PushMotion(id, 30, 40);
    PushButton(id, SDL_BUTTON_LEFT, true, 30, 40);
    // The pressed control keeps the mouse, out of its bounds too, and a release outside it
    // is no click.
    PushMotion(id, 150, 50);
    // The release at x 150 lies outside "left", so the control gets its "up" but no click. It also
    // ends the capture, and the same point then belongs to inner, where 150 - 120 and 50 - 20 make
    // 30,30.
    PushButton(id, SDL_BUTTON_LEFT, false, 150, 50);
    PushMotion(id, 150, 50);
    PushClick(id, 130, 35);
    PushButton(id, SDL_BUTTON_RIGHT, true, 190, 90);
    PushButton(id, SDL_BUTTON_RIGHT, false, 190, 90);
    app_.ProcessMessages();
    // The pressed button adds its own letter to the "down" entry and is absent from "up". The
    // captured move shows no L, as the input state does not list the button. A click is logged
    // before the "up" that completes it, and the right button produces none.
    EXPECT_EQ(log, (TLog{"move left s 30,40", "down left left sL 30,40", "move left s 150,50",
                         "up left left s 150,50", "move inner s 30,30", "down inner left sL 10,15", "click inner",
                         "up inner left s 10,15", "down right right sR 90,90", "up right right s 90,90"}));

    // Buttons held while moving, and other modifiers, come from the input state.
    log.clear();
    input.down = {VK_CONTROL, VK_MENU, VK_MBUTTON};
    PushMotion(id, 5, 6);
    app_.ProcessMessages();
    EXPECT_EQ(log, (TLog{"move left acM 5,6"}));
}

TEST_F(MouseFormsTest, SecondPressOfASeriesIsADoubleClick)
{
    PushClick(id, 10, 10, 1);
    PushClick(id, 10, 10, 2);
    PushClick(id, 10, 10, 3);
    PushButton(id, SDL_BUTTON_RIGHT, true, 10, 10, 2);
    app_.ProcessMessages();
    // The second press calls OnDblClick before OnMouseDown, carries the 2 in its state and has no
    // click at its release. The third is an ordinary press again. For the right button the state
    // is marked but OnDblClick stays silent.
    EXPECT_EQ(log, (TLog{"down left left L 10,10", "click left", "up left left - 10,10", "dblclick left",
                         "down left left L2 10,10", "up left left - 10,10", "down left left L 10,10", "click left",
                         "up left left - 10,10", "down left right R2 10,10"}));
}

TEST_F(MouseFormsTest, DisabledControlsGetNoMouseInput)
{
    inner->SetEnabled(false);
    EXPECT_FALSE(inner->Enabled());
    // The point lies on the disabled inner control. The click is swallowed there and does not fall
    // through to "right" beneath it.
    PushClick(id, 130, 30);
    PushMotion(id, 130, 30);
    PushClick(id, 150, 90);
    app_.ProcessMessages();
    EXPECT_EQ(log, (TLog{"down right left L 50,90", "click right", "up right left - 50,90"}));

    // Disabled while it has the mouse, a control gives it up.
    log.clear();
    inner->SetEnabled(true);
    PushButton(id, SDL_BUTTON_LEFT, true, 130, 30);
    // The press has to be delivered before inner is disabled. Left in the queue, it would arrive
    // at a disabled control and there would be no capture to give up.
    app_.ProcessMessages();
    inner->SetEnabled(false);
    // With the capture gone, the release goes to whatever lies under 10,10. "left" logs an "up"
    // but no click, since the press was not its own.
    PushButton(id, SDL_BUTTON_LEFT, false, 10, 10);
    app_.ProcessMessages();
    EXPECT_EQ(log, (TLog{"down inner left L 10,10", "up left left - 10,10"}));

    // What a disabled control holds is disabled with it.
    log.clear();
    inner->SetEnabled(true);
    right->SetEnabled(false);
    // This handler would log a wheel turn that climbed from inner to its parent, so the empty log
    // also covers that route.
    right->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool&) { log.push_back("wheel right"); };
    PushClick(id, 130, 30);
    PushWheel(id, 1, 130, 30);
    app_.ProcessMessages();
    EXPECT_TRUE(log.empty());
}

TEST_F(MouseFormsTest, WheelGoesUpToTheFirstControlThatHandlesIt)
{
    input.down = {VK_SHIFT};
    TLog wheel;
    // Builds a handler that notes its direction, sender, shift state and position, and then
    // reports the turn as handled or not. The not-handled variant is what makes the turn climb to
    // the parent.
    auto upDown = [&wheel](const char* what, bool handles) {
        return [&wheel, what, handles](TObject* sender, TShiftState shift, TPoint at, bool& handled) {
            wheel.push_back(std::string(what) + " " + static_cast<TComponent*>(sender)->Name() + " " +
                            std::to_string(shift) + " " + std::to_string(at.X) + "," + std::to_string(at.Y));
            handled = handles;
        };
    };
    inner->OnMouseWheelUp = upDown("up", false);
    right->OnMouseWheelUp = upDown("up", true);
    right->OnMouseWheelDown = upDown("down", true);
    PushWheel(id, 1, 130, 30);
    // Two flipped notches are a turn downwards. They come as one event, so the handler is called
    // once and not once per notch.
    PushWheel(id, 2, 130, 30, true);
    app_.ProcessMessages();
    const TPoint at{130, 30};
    const std::string tail = " " + std::to_string(ssShift) + " " + std::to_string(at.X) + "," + std::to_string(at.Y);
    // inner declines the upward turn, so "right" is asked next. inner has no handler for downward
    // turns and is passed over. Both controls are given the same position, 130,30, which is not
    // converted to their own coordinates.
    EXPECT_EQ(wheel, (TLog{"up inner" + tail, "up right" + tail, "down right" + tail}));

    // OnMouseWheel sees the delta first; when it handles the movement no one else is asked.
    wheel.clear();
    std::vector<int> deltas;
    inner->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        deltas.push_back(delta);
        // Handles the upward turn of three notches, so no up handler runs for it. The downward
        // turn is left open and ends at the OnMouseWheelDown of "right".
        handled = delta > 0;
    };
    PushWheel(id, 3, 130, 30);
    PushWheel(id, -1, 130, 30);
    app_.ProcessMessages();
    EXPECT_EQ(deltas, (std::vector<int>{3 * WHEEL_DELTA, -WHEEL_DELTA}));
    EXPECT_EQ(wheel, (TLog{"down right" + tail}));
}

TEST_F(FormsTest, MouseButtonsAndMotionReachTheControlUnderThePointerInItsCoordinates)
{
    TForm* form = nullptr;
    TLog log;
    for (TProbeControl* c : SplitForm(form)) {
        c->OnMouseDown = [&log, c](TObject*, TMouseButton b, TShiftState, int x, int y) {
            // b is printed as its number: 0 is the left button, 1 the right and 2 the middle.
            log.push_back(Format("down %s %d %d,%d", c->Name().c_str(), b, x, y));
        };
        c->OnMouseUp = [&log, c](TObject*, TMouseButton b, TShiftState, int x, int y) {
            log.push_back(Format("up %s %d %d,%d", c->Name().c_str(), b, x, y));
        };
        c->OnMouseMove = [&log, c](TObject*, TShiftState, int x, int y) {
            log.push_back(Format("move %s %d,%d", c->Name().c_str(), x, y));
        };
    }
    const Uint32 id = WindowId(form);
    PushButton(id, SDL_BUTTON_LEFT, true, 150, 20);
    PushMotion(id, 30, 40);
    // The right button comes up although the left one went down. The event still goes to "right",
    // as x 10 - 100 = -90 shows, and it ends the capture.
    PushButton(id, SDL_BUTTON_RIGHT, false, 10, 5);
    PushButton(id, SDL_BUTTON_MIDDLE, true, 199, 99);
    // Buttons beyond the three are not passed on.
    PushButton(id, SDL_BUTTON_X1, true, 150, 20);
    app_.ProcessMessages();
    // The control a button went down on keeps the mouse until a button comes up.
    EXPECT_EQ(log, (TLog{"down right 0 50,20", "move right -70,40", "up right 1 -90,5", "down right 2 99,99"}));
}

TEST_F(FormsTest, WheelTurnsGoUpToTheFirstControlThatHandlesThem)
{
    TForm* form = nullptr;
    app_.CreateForm(form);
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    auto* control = new TProbeControl(form, nullptr, "control");
    control->SetParent(form);
    // The control fills the client area, so the wheel position 0,0 lies on it and the form hears
    // of a turn only when the control passes it on.
    control->SetAlign(alClient);
    bool controlHandles = false;
    std::vector<int> controlDeltas, formDeltas;
    control->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        controlDeltas.push_back(delta);
        handled = controlHandles;
    };
    form->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        formDeltas.push_back(delta);
        handled = true;
    };
    const Uint32 id = WindowId(form);
    PushWheel(id, 2, 0, 0);
    PushWheel(id, 1, 0, 0, true);
    // The first two turns must be delivered before controlHandles changes, because the handler
    // reads the flag at delivery.
    app_.ProcessMessages();
    controlHandles = true;
    PushWheel(id, -1, 0, 0);
    app_.ProcessMessages();
    // A notch is worth 120: two make 240, and one flipped notch makes -120. The form misses the
    // last delta because the control handled it.
    EXPECT_EQ(controlDeltas, (std::vector<int>{240, -120, -120}));
    EXPECT_EQ(formDeltas, (std::vector<int>{240, -120}));
}

TEST_F(FormsTest, ClosingAnotherFormHidesOrFreesIt)
{
    TForm* mainForm = nullptr;
    TForm* hidden = nullptr;
    TForm* freed = nullptr;
    // The first form created becomes the main form. The other two can then be closed without
    // ending the application.
    app_.CreateForm(mainForm);
    app_.CreateForm(hidden);
    app_.CreateForm(freed);
    freed->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    TFreeWatcher watcher;
    watcher.FreeNotification(freed);
    hidden->Show();
    freed->Show();
    hidden->Close();
    freed->Close();
    // One turn of the loop frees what was released.
    PostMessage(nullptr, WM_USER, 0, 0);
    // The posted message gives this turn something to handle, so it does not wait for input.
    app_.HandleMessage();
    ASSERT_NE(hidden, nullptr);
    // Hiding keeps the window and its handle and merely makes it invisible, so the form can be
    // shown again.
    EXPECT_TRUE(hidden->HandleAllocated());
    EXPECT_FALSE(hidden->Visible());
    EXPECT_TRUE(SDL_GetWindowFlags(SDLWindowOf(hidden->Handle())) & SDL_WINDOW_HIDDEN);
    // An address comparison: the form no longer exists, and neither pointer may be followed.
    EXPECT_EQ(watcher.freed, freed);
    EXPECT_EQ(app_.MainForm(), mainForm);
    EXPECT_FALSE(app_.Terminated());
}

} // namespace

// Each kind of control answers for itself: plain controls add their place to their parent's
// origin, a form stops the walk with its own place (its window's once it has one), and the
// form a control sits on is the topmost of its parents when that is a form.
TEST(FormsGeometry, ClientOriginAndParentFormWithoutWindows)
{
    TForm form(nullptr);
    form.SetBounds(10, 20, 300, 200);
    auto* panel = new TWinControl(&form);
    panel->SetParent(&form);
    panel->SetBounds(5, 7, 100, 100);
    auto* button = new TWinControl(&form);
    button->SetParent(panel);
    button->SetBounds(1, 2, 10, 10);
    // The orphan sits on no form, so the walk upwards ends at the orphan itself and its own place
    // 3,4 is the origin. Its child at 1,1 therefore lies at 4,5.
    TWinControl orphan(nullptr);
    orphan.SetBounds(3, 4, 10, 10);
    auto* orphanChild = new TWinControl(&orphan);
    orphanChild->SetParent(&orphan);
    orphanChild->SetBounds(1, 1, 5, 5);

    struct Case {
        const char* name;
        const TWinControl* control;
        TPoint screen;
        const TForm* parentForm;
    };
    // Places add up along the parents. The panel is at 10 + 5, 20 + 7 and the button at 15 + 1, 27
    // + 2. No frame size is added while the form has no window.
    const Case cases[] = {
        {"the form", &form, {10, 20}, &form},
        {"a control on the form", panel, {15, 27}, &form},
        {"a control on a control", button, {16, 29}, &form},
        {"no form above", orphanChild, {4, 5}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->ClientToScreen(TPoint{0, 0}), c.screen) << c.name;
        EXPECT_EQ(c.control->ParentForm(), c.parentForm) << c.name;
    }
    // A point other than the origin is added on top of the control's own place: 16 + 2 and 29 + 3.
    EXPECT_EQ(button->ClientToScreen(TPoint{2, 3}), (TPoint{18, 32}));
}
