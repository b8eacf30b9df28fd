// What the platform layer offers the viewer: application object, forms with an OpenGL
// surface, timer, dialogs, window messages, GL context binding and image readers.
// Implemented on Qt 6 in platform/*.cpp; no other folder includes Qt or talks to X.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// --- basic types ---

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int;
using WPARAM = uint32_t;
using LPARAM = int32_t;
using LRESULT = int32_t;

// 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;

struct TWindowObject;
struct TDeviceContext;
struct TRenderContext;
using HWND = TWindowObject*;
using HDC = TDeviceContext*;
using HGLRC = TRenderContext*;

// One window message as the form's window procedure sees it.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

constexpr WORD LoWord(uint32_t value) { return static_cast<WORD>(value & 0xFFFFu); }
constexpr WORD HiWord(uint32_t value) { return static_cast<WORD>(value >> 16); }
// Packs two 16-bit words the way mouse positions travel in lParam: -1 becomes 65535.
constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<WORD>(high)) << 16) |
                               static_cast<WORD>(low));
}

// --- message numbers and flags ---

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_SIZING = 0x0214;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_RESTORE = 9;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// Virtual-key codes the viewer uses; letters are 'A'..'Z', main-row digits '0'..'9'.
constexpr WORD VK_BACK = 8;
constexpr WORD VK_TAB = 9;
constexpr WORD VK_RETURN = 13;
constexpr WORD VK_SHIFT = 16;
constexpr WORD VK_CONTROL = 17;
constexpr WORD VK_MENU = 18;
constexpr WORD VK_ESCAPE = 27;
constexpr WORD VK_SPACE = 32;
constexpr WORD VK_LEFT = 37;
constexpr WORD VK_UP = 38;
constexpr WORD VK_RIGHT = 39;
constexpr WORD VK_DOWN = 40;
constexpr WORD VK_NUMPAD0 = 96;
constexpr WORD VK_MULTIPLY = 106;
constexpr WORD VK_ADD = 107;
constexpr WORD VK_SUBTRACT = 109;
constexpr WORD VK_DECIMAL = 110;
constexpr WORD VK_DIVIDE = 111;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_OEM_PLUS = 187;
constexpr WORD VK_OEM_MINUS = 189;

// --- pixel format descriptor (40 bytes, field for field) ---

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR must be 40 bytes");

constexpr DWORD PFD_DOUBLEBUFFER = 0x01;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x04;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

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

// General format, up to 15 significant digits, always '.' as the separator.
std::string FloatToStr(double Value);
// The extension with its leading dot, or "" when the name has none.
std::string ExtractFileExt(const std::string& FileName);

// --- dialogs ---

// Modal dialog with the text and one OK button.
void ShowMessage(const std::string& Text);
// Modal message box owned by the window; here: information icon and OK. Returns IDOK.
int MessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags);

// --- timer ---

// Ticks through the event loop on the GUI thread; a late tick fires once, never in bursts.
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

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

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
    // Client area in the GL surface's device pixels.
    int ClientWidth() const;
    int ClientHeight() const;
    bool Visible() const;
    void Show();
    // Runs OnClose; unless the action is caNone, hides the form, and for the main form ends
    // the application.
    void Close();

    TKeyEvent OnKeyDown;
    TCloseEvent OnClose;
    const TFormResource& Resource() const { return FResource; }

    // The window procedure: every message of the window passes through it. The inherited
    // handling runs OnKeyDown for WM_KEYDOWN and Close for WM_CLOSE.
    virtual void WndProc(TMessage& Message);

protected:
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
    // Standard error box with the exception's message.
    void ShowException(const Exception& E);
    // Handles pending events once, without waiting.
    void ProcessMessages();
    TForm* MainForm() const { return FMainForm; }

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

// Create and end the application object: the process entry does this around WinMain, a test
// program does it itself.
void StartRuntime();
void StopRuntime();

// The program's entry, written by the application and called by the platform once the
// application object exists; its result is the exit code.
int WinMain();

// --- window system and GL context binding ---

HDC GetDC(HWND Window);
int ReleaseDC(HWND Window, HDC DC);
BOOL ShowWindow(HWND Window, int Command);
void PostQuitMessage(int ExitCode);
int ChoosePixelFormat(HDC DC, const PIXELFORMATDESCRIPTOR* Descriptor);
BOOL SetPixelFormat(HDC DC, int Format, const PIXELFORMATDESCRIPTOR* Descriptor);
HGLRC wglCreateContext(HDC DC);
BOOL wglMakeCurrent(HDC DC, HGLRC Context);
// The context the last successful wglMakeCurrent bound, or null.
HGLRC wglGetCurrentContext();
BOOL wglDeleteContext(HGLRC Context);
BOOL SwapBuffers(HDC DC);

// Initialises GLUT once, without a command line; throws Exception when no X display opens.
void InitGlut();

// --- images ---

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TCanvas;

// A decoded image held as 32-bit pixels, bytes blue, green, red, fourth byte, rows from the top.
// Images whose pixels would take more than 256 MiB are refused, as Qt's image readers do.
// The readers put the file's alpha in the fourth byte, or 255 where the file has none.
// A Draw that covers a whole graphic shares the source's pixels; a write copies them first.
class TGraphic : public TObject {
public:
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Reads the file; any failure throws Exception and leaves the graphic empty (0 x 0).
    void LoadFromFile(const std::string& FileName);

protected:
    friend class TCanvas;
    // The file's reader: sizes the graphic with Resize and writes every pixel, or throws.
    virtual void ReadFile(const std::string& FileName) = 0;
    // New size with every pixel 0 (black, fourth byte 0); the old pixels are dropped.
    // Throws Exception for a negative size or one above the limit, before allocating.
    void Resize(int Width, int Height);
    // Row y for writing: pixels shared with another graphic are copied first.
    uint32_t* Row(int y) {
        if (FPixels.use_count() > 1) Unshare();
        return FPixels.get() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
    }
    const uint32_t* Row(int y) const {
        return FPixels.get() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
    }
    int FWidth = 0;
    int FHeight = 0;

private:
    void Unshare();
    std::shared_ptr<uint32_t> FPixels;
};

class TCanvas {
public:
    explicit TCanvas(TGraphic& Target) : FTarget(Target) {}
    // Copies Source 1:1 with its top-left corner at (X, Y), clipped to the target: a copy of
    // all four bytes, not a blend.
    void Draw(int X, int Y, const TGraphic& Source);

private:
    TGraphic& FTarget;
};

// BMP files only: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE, bottom-up and top-down.
// Pixels are stored with 32 bits whatever PixelFormat says; it is kept for the caller.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;  // the canvas refers to this object
    TBitmap& operator=(const TBitmap&) = delete;
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }
    // Each resizes the bitmap (see Resize: the pixels become black).
    void SetWidth(int Value);
    void SetHeight(int Value);
    TCanvas* Canvas() { return &FCanvas; }
    // Row y, counted from the top; throws Exception when y is outside the bitmap.
    void* ScanLine(int y);

protected:
    void ReadFile(const std::string& FileName) override;

private:
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    TCanvas FCanvas;
};

// JPEG files through libjpeg: full size, full colour, best quality; grey-scale becomes grey RGB.
// Warnings of the library (damaged or truncated data) fail the load like errors.
class TJPEGImage : public TGraphic {
protected:
    void ReadFile(const std::string& FileName) override;
};

// --- test seams (for tests only) ---

namespace PlatformTesting {

struct DialogRecord {
    enum class Kind { Message, Box, Error };
    Kind What;
    std::string Text;
    std::string Caption;
    UINT Flags;
};

// While a sink is set, dialogs are recorded there instead of shown. Null shows them again.
void CaptureDialogs(std::vector<DialogRecord>* Sink);

enum class Failure { PixelFormat, ContextCreation, Activation };
void InjectFailure(Failure What, bool Fail);

}  // namespace PlatformTesting
