// The application object, forms and windowed controls. A form is one platform window; a
// windowed control placed on it has no window of its own: it covers a rectangle of the
// form's client area and shares the form's window.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Classes.h"
#include "Framework/Input.h"
#include "Framework/Messages.h"
#include "Framework/PixelFormat.h"
#include "Framework/WindowTracking.h"

namespace vornek {

using Word = uint16_t;

enum TAlign { alNone, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Modifier keys and mouse buttons held during a key event, as bits.
enum TShiftStateFlag : uint16_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    // The button press of a mouse event is the second of a double click.
    ssDouble = 0x40,
};
using TShiftState = uint16_t;

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TDropFileEvent = std::function<void(TObject* Sender, const std::string& FileName)>;
// Mouse positions are in the client coordinates of the control the event belongs to.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// WheelDelta is 120 per notch, positive when the wheel turns away from the user; MousePos
// is in the form's client coordinates.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TMessageEvent = std::function<void(TMessage& Msg, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// One notch of the mouse wheel in WheelDelta.
constexpr int WHEEL_DELTA = 120;

class TForm;
class TApplication;

// A control with a window part: created when its form's window exists (CreateWnd),
// destroyed before that window goes (DestroyWnd), painted on request, told of size
// changes and of the mouse entering and leaving it. Its position is relative to its
// parent's client area.
class TWinControl : public TComponent, public TMessageTarget {
public:
    explicit TWinControl(TComponent* owner);
    // A control that overrides DestroyWnd calls DestroyHandle in its own destructor: the
    // base destructor can no longer reach the override.
    ~TWinControl() override;

    TWinControl* Parent() const { return parent_; }
    // Places the control on parent (null: takes it off). On a form whose window exists
    // the control's CreateWnd runs at once; taken off, its DestroyWnd runs. A control that
    // needs an OpenGL window is placed before the window exists, or calls RecreateWnd.
    void SetParent(TWinControl* parent);
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TWinControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
    // The form the control sits on (itself for a form), or null.
    virtual TForm* ParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    // A point of the client area in desktop coordinates.
    TPoint ClientToScreen(TPoint point) const;
    // Where the client area starts in desktop coordinates: the parent's origin plus this
    // control's position; a form answers its window's position.
    virtual TPoint ClientOrigin() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);

    // The window the control draws in: its form's, null while there is none.
    TWindowHandle Handle() const;
    bool HandleAllocated() const { return Handle() != nullptr; }
    // Makes the form's window now if it does not exist yet.
    void HandleNeeded();
    // Runs DestroyWnd of the control and its children if their window part exists.
    virtual void DestroyHandle();
    // Destroys the form's window and makes it again (the pixel format is chosen anew).
    void RecreateWnd();
    // Asks for one Paint; requests made before it happens are served by the same Paint.
    void Invalidate();
    // The request the form's OpenGL window was made with; null without one.
    const TPixelFormatRequest* WindowPixelFormat() const;

    // The OpenGL pixel formats the control needs of its form's window, most wanted
    // first; empty when it does not render with OpenGL.
    virtual TPixelFormatChain PixelFormatRequests() { return {}; }

    // A disabled control, and every control it holds, receives no mouse input: their mouse
    // events are not fired.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Help text kept for the control; this framework shows no hint windows.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    // A button pressed over the control; the control then has the mouse (later moves and
    // the release come to it, wherever the pointer is) until a button is released.
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    // The left button pressed and released over the control, or pressed twice in a row
    // (the second press comes as OnDblClick, then OnMouseDown with ssDouble).
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // The wheel turned over the control (MousePos in the form's client coordinates),
    // WheelDelta in WHEEL_DELTA notches, positive away from the user. Without OnMouseWheel
    // setting Handled, OnMouseWheelUp or OnMouseWheelDown is asked; movement no event
    // handles goes on to the parent.
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

    // WM_PAINT (posted by Invalidate) paints, WM_SIZE calls Resize.
    void WndProc(TMessage& message) override;

protected:
    virtual void CreateWnd() {}
    virtual void DestroyWnd() {}
    virtual void EraseBackground() {}
    virtual void Paint() {}
    // Called after the size changed while the window part exists.
    virtual void Resize() {}
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    // True when the wheel turn was handled.
    virtual bool MouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);

private:
    friend class TForm;

    void CreateWndTree();
    void DestroyWndTree();
    void InvalidateTree();
    void AlignControls();
    bool Contains(const TWinControl* control) const;
    // The topmost visible control at point of the client area, and point in its own
    // client coordinates.
    TWinControl* ControlAt(TPoint point, TPoint* local = nullptr);
    // A point of the form's client area in this control's client coordinates.
    TPoint FormToClient(TPoint point) const;

    TWinControl* parent_ = nullptr;
    std::vector<TWinControl*> controls_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool wndCreated_ = false;
    bool invalidated_ = false;
    bool enabled_ = true;
    // The left button went down over the control and has not come up yet.
    bool clicked_ = false;
    std::string hint_;
};

// A windowed control that draws itself.
class TCustomControl : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// A top-level window. Width and Height are the outer size; the client area is smaller by
// a fixed frame (8 x 32 pixels), so 870 x 640 gives the 862 x 608 the controls fill.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetVisible(bool visible) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Whether the form is shown but its window is not on screen (minimised, or hidden by
    // the desktop). Its controls do not paint then; the window is painted again when it
    // comes back. A window that was never shown paints, for off-screen use.
    bool OutOfSight() const;

    // Calls OnClose (once per close, while the window is still on screen), then acts on
    // the action: the main form's window is destroyed and the application's loop ends;
    // another form is hidden, minimised or released; caNone keeps it open.
    void Close();
    // Destroys the window now and frees the form at its application's next loop turn.
    void Release();
    void DestroyHandle() override;

    // Index in the requested chain of the pixel format the window was made with; -1 for a
    // window without OpenGL or no window.
    int WindowPixelFormatIndex() const { return pixelFormatIndex_; }

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    // A file was dropped onto the form's window.
    TDropFileEvent OnDropFile;

    // Runs OnCreate; an exception from it is reported by the application and the form goes on.
    void DoCreate();
    // For the message loop: the form an event belongs to, or null.
    static TForm* FormOfEvent(const TEvent& event);
    void HandleEvent(const TEvent& event);

    void WndProc(TMessage& message) override;
    // Itself when it sits on no other control, else the form of its parents.
    TForm* ParentForm() const override;
    // The window's position, or the form's own while it has no window; its parents do
    // not move it.
    TPoint ClientOrigin() const override;

protected:
    virtual void DoClose(TCloseAction& action);
    virtual void KeyDown(Word& key, TShiftState shift);

private:
    friend class TWinControl;
    friend class TApplication;

    void CreateWindow();
    void DestroyWindow();
    TPixelFormatChain CollectPixelFormatRequests();
    void ClientResized(int width, int height);
    void SetMouseControl(TWinControl* control);
    // Mouse buttons, moves and the wheel, to the control that has the mouse or else the
    // one under the pointer.
    void DispatchMouse(const TEvent& event);
    // Forgets the control (and its children) as the one that has the mouse.
    void ReleaseMouseFrom(const TWinControl* control);

    TApplication* application_ = nullptr;
    TWindowHandle window_ = nullptr;
    std::string caption_;
    std::optional<TPixelFormatRequest> pixelFormat_;
    int pixelFormatIndex_ = -1;
    TWinControl* mouseControl_ = nullptr;
    // The control a button press went to, until a button is released.
    TWinControl* captureControl_ = nullptr;
    bool closing_ = false;
};

// The program's message loop and forms. The first form created is the main form; closing
// it ends Run. Exceptions that escape a handler run by the loop are reported (OnException,
// or a message box with the exception's message) and the loop goes on.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system's video and event services; raises EOSError when it cannot.
    void Initialize();
    // The title given, or the program's name.
    std::string Title() const;
    void SetTitle(const std::string& title) { title_ = title; }

    // Creates a form owned by the application, stores it in reference and runs its
    // OnCreate. The first becomes the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        T* form = new T(this);
        reference = form;
        AddForm(form);
    }
    TForm* MainForm() const { return mainForm_; }
    // The window boxes of the application belong to: the main form's, or null.
    TWindowHandle Handle() const;

    // Shows the main form and dispatches messages until Terminate; then frees the forms,
    // so that their windows and contexts go while the program is still running.
    void Run();
    // Dispatches one message, or runs the idle step when there is none.
    void HandleMessage();
    // Dispatches every message queued now.
    void ProcessMessages();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Inside a catch block: reports the exception being handled.
    void HandleException(TObject* sender);
    void ShowException(const std::exception& e);

    // Called when the queue is empty; Done (true on entry) false asks to be called again
    // without waiting for the next message.
    TIdleEvent OnIdle;
    TExceptionEvent OnException;
    // Messages posted without a target.
    TMessageEvent OnMessage;

private:
    friend class TForm;

    void AddForm(TForm* form);
    void FormDestroyed(TForm* form);
    void ReleaseForm(TForm* form);
    bool ProcessMessage();
    void Idle();
    void Dispatch(const TEvent& event);
    void FreeReleasedForms();
    void DestroyForms();

    std::vector<TForm*> forms_;
    std::vector<TForm*> released_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
};

extern TApplication& Application;

} // namespace vornek
