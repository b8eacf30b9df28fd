// The platform's object model: components, the exception class and string helpers, dialogs,
// the timer, forms and their window procedure, the application object, the screen, and the
// runtime's start-up (GLUT's too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "win32.h"

// --- objects, components, exceptions, helpers ---

class TObject {
public:
    virtual ~TObject() = default;
};

// A component owns the components inserted into it and destroys them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }

protected:
    // Destroys the owned components, newest first.
    void DestroyComponents();

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
};

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// The platform's error for a failed allocation, with a message of its own.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};
// Throws EOutOfMemory.
[[noreturn]] void OutOfMemoryError();

// General format, up to 15 significant digits, always '.' as the separator.
std::string FloatToStr(double Value);
// The extension with its leading dot, or "" when the name has none.
std::string ExtractFileExt(const std::string& FileName);

// The program's command line, as the process entry got it: ParamStr(0) is the program as it
// was called (argv[0]), 1 to ParamCount() are the arguments, as the bytes given (not always
// UTF-8); any other index gives "". Every argument reaches the program, Qt's own options such
// as -platform included; --help and --version are answered before WinMain runs.
int ParamCount();
std::string ParamStr(int Index);

// --- dialogs ---

// Modal dialog with the text and one OK button. MessageBox (win32.h) asks with other buttons.
void ShowMessage(const std::string& Text);

// --- timer ---

// Ticks through the event loop on the GUI thread; a late tick fires once, never in bursts. A new
// timer is enabled, with an interval of 1000 ms.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    unsigned Interval() const;
    void SetInterval(unsigned Milliseconds);
    std::function<void(TObject* Sender)> OnTimer;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// --- forms ---

enum class TShiftFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

class TShiftState {
public:
    TShiftState() = default;
    TShiftState(std::initializer_list<TShiftFlag> Flags) {
        for (TShiftFlag f : Flags) *this << f;
    }
    TShiftState& operator<<(TShiftFlag f) {
        FBits |= Bit(f);
        return *this;
    }
    bool Contains(TShiftFlag f) const { return (FBits & Bit(f)) != 0; }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TShiftState& o) const { return FBits == o.FBits; }

private:
    static uint8_t Bit(TShiftFlag f) { return static_cast<uint8_t>(1u << static_cast<unsigned>(f)); }
    uint8_t FBits = 0;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// X and Y are client positions in device pixels, negative left of and above the client area.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Handled set to true keeps the form's own use of the wheel (a TKalvo form's zoom) from acting.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, int X, int Y, bool& Handled)>;

// What a form's resource sets; pixels are laid out at PixelsPerInch.
struct TFormResource {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::string Caption;
    int PixelsPerInch = 96;
    bool KeyPreview = true;
};

// A top-level window whose whole client area is an OpenGL surface.
//
// Forms are created in two phases so that virtual calls reach the most-derived class from
// the first step on: the C++ constructor only zeroes fields, then Create(Owner) runs the
// construction steps. A derived form overrides Create, calls the inherited Create first and
// then does its own steps; its C++ constructor stays empty. Create forms through
// TApplication::CreateForm or CreateFormOwned, never with a bare new.
class TForm : public TComponent {
public:
    TForm();
    ~TForm() override;

    // Phase two: registers with the owner and applies the form's resource (LoadResource).
    virtual void Create(TComponent* Owner);

    // Creates the (hidden) window on first request.
    HWND Handle();
    bool HandleAllocated() const;

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // Client area in the GL surface's device pixels. A form without a resource opens with 640
    // x 480 logical pixels, placed by the cascade (Left); setting a size creates the window
    // (hidden).
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    bool Visible() const;
    // True while the window is shown, not minimised, exposed, and on Wayland receiving frame callbacks.
    bool CanBeSeen() const;
    void Show();
    // Runs OnClose; unless the action is caNone, hides the form, and for the main form ends
    // the application.
    void Close();

    // Asks for one redraw: posts a WM_PAINT to the window procedure, which the event loop
    // delivers in its turn. Several calls before the loop next handles events give one paint.
    // Does nothing while the form has no window yet or it is hidden. For keys, the program's
    // own timers and the like; RenderFrame draws at once instead.
    void Invalidate();
    // Device pixels per logical pixel on the form's screen (1 without a window or screen).
    double DevicePixelRatio() const;
    // The position of the window's outer frame, in device pixels of the form's screen (the
    // unit of ClientWidth). Set in the construction steps, it places the window when it is first
    // shown; set later, it moves the window. The getters report where the frame stands once the
    // window is on screen, the position asked for before (0 while the form has no window). A
    // setter changes only its own coordinate. A form's resource sets its position, scaled from
    // its PixelsPerInch. A form with neither a resource nor a position of its own is cascaded
    // when its window is made (a TKalvo form's in TKalvo::Create): the first stands in the
    // middle of its screen's free area, each later one 32 logical pixels right of and below
    // where the last such form still there asks to stand, or in the middle again where its frame
    // would leave that area. On Wayland the compositor places windows: the setters have no
    // effect and the getters report the position asked for.
    int Left() const;
    void SetLeft(int Value);
    int Top() const;
    void SetTop(int Value);

    // The form's events, run by the inherited window procedure. Shift holds the keys (Alt as
    // the message brought it) and the buttons held; a double click's second press gives
    // OnDblClick (left button only) and then OnMouseDown with ssDouble.
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TCloseEvent OnClose;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    const TFormResource& Resource() const { return FResource; }

    // The window procedure: every message of the window passes through it. The inherited
    // handling runs OnKeyDown for WM_KEYDOWN and WM_SYSKEYDOWN, OnKeyUp for WM_KEYUP and
    // WM_SYSKEYUP, the mouse events for the mouse messages (a wheel handler's Handled becomes
    // the message's Result, 1 or 0), Resize for WM_SIZE and Close for WM_CLOSE.
    virtual void WndProc(TMessage& Message);

protected:
    // Runs OnResize; a form that sets itself up on a size change does so first, then calls this.
    virtual void Resize();
    // A derived form's resource: override to call ApplyResource and bind its handlers.
    virtual void LoadResource() {}
    void ApplyResource(const TFormResource& Resource);

private:
    std::unique_ptr<TWindowObject> FWindow;
    TFormResource FResource;
    std::string FCaption;
};

// --- application and screen ---

// Creates a form in two phases (see TForm); destroyed again when its creation throws.
template <class T>
T* CreateFormOwned(TComponent* Owner) {
    std::unique_ptr<T> form(new T());
    form->Create(Owner);
    return form.release();
}

// Where an escaping exception was caught: the program's entry sequence or an event handler.
enum class TExceptionSource { Entry, Handler };

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    // Creates a form owned by the application; the first becomes the main form. When
    // creation throws, the form is destroyed, Reference is null and the error goes on.
    template <class T>
    void CreateForm(T*& Reference) {
        Reference = CreateFormOwned<T>(this);
        if (!FMainForm) FMainForm = Reference;
    }
    // Shows the main form and runs the event loop until Terminate.
    void Run();
    void Terminate();
    // Standard error box with the exception's message, one at a time: an error raised while a
    // box is open, and every repeat of an error (the same class and message) after the first,
    // go to stderr instead, a repeat collapsed into counts (at 10, 100, ... and at the end).
    void ShowException(const Exception& E);
    // The one report of an exception that escaped the program's code; call it inside a catch
    // block. An Exception shows its message and any other thrown object an empty one. From an
    // event handler a std::exception also shows its what(); the entry sequence keeps to the
    // two-level rule, so there a std::exception that is no Exception shows an empty message.
    void HandleException(TExceptionSource Source);
    TForm* MainForm() const { return FMainForm; }
    // The name of the program's desktop entry, without ".desktop": a Wayland compositor matches
    // the windows to the entry by it. Set it before the first form is created.
    void SetDesktopFileName(const std::string& Name);
    // The icon of every window of the program, from a PNG image in memory; a picture that does
    // not decode leaves the platform's icon.
    void SetIcon(const unsigned char* Png, std::size_t Size);

private:
    TForm* FMainForm = nullptr;
};

class TScreen {
public:
    // Size of the primary screen in device pixels.
    int Width() const;
    int Height() const;
};

extern TApplication* Application;
extern TScreen* Screen;

// The guarded entry sequence of a program, for its WinMain: initialise, create the main form
// of class T and then any other forms, show those, run the loop until the main form closes.
// What escapes a step goes to the error box (an Exception with its message, anything else
// with none) and the steps after it do not run. The result, the exit code, is always 0.
template <class T, class... TOthers>
int RunProgram(T*& MainForm, TOthers*&... OtherForms) {
    try {
        Application->Initialize();
        Application->CreateForm(MainForm);
        (Application->CreateForm(OtherForms), ...);
        (OtherForms->Show(), ...);
        Application->Run();
    } catch (...) {
        Application->HandleException(TExceptionSource::Entry);
    }
    return 0;
}

// Create and end the application object: the process entry does this around WinMain, a test
// program does it itself.
void StartRuntime();
void StopRuntime();

// The program's entry, written by the application and called by the platform once the
// application object exists; its result is the exit code.
int WinMain();

// The program's own usage, optional: its arguments and keys, as lines of text. Defined, --help
// prints the framework's usage line and then this text; not defined, the usage line alone.
__attribute__((weak)) const char* ProgramUsage();

// --- GLUT ---

// Initialises GLUT once, without a command line; throws Exception when no X display opens.
void InitGlut();
