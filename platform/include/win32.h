// The Win32-style part of the platform's API: integer types, window messages and their flags,
// virtual-key codes, the pixel format descriptor, and the window, message-box and GL context
// calls (GetDC, wgl*, MakeOwnContextCurrent, SwapBuffers with its frame capture, ShowWindow,
// MessageBox, PostQuitMessage).
#pragma once

#include <cstdint>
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
constexpr UINT WM_SHOWWINDOW = 0x0018;  // wParam 1: the window is about to be shown
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// A key pressed or let go with Alt held and Ctrl not: the window system's own keys.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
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

// MessageBox's flags: one set of buttons (other values give OK) and one icon (or none).
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// The button a box returns.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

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

// --- window system and GL context binding ---

HDC GetDC(HWND Window);
int ReleaseDC(HWND Window, HDC DC);
BOOL ShowWindow(HWND Window, int Command);
// Ends the event loops that are running, with that exit code; with none running it does
// nothing, so a loop started later (a modal box's) is not ended by it.
void PostQuitMessage(int ExitCode);
int ChoosePixelFormat(HDC DC, const PIXELFORMATDESCRIPTOR* Descriptor);
BOOL SetPixelFormat(HDC DC, int Format, const PIXELFORMATDESCRIPTOR* Descriptor);
HGLRC wglCreateContext(HDC DC);
BOOL wglMakeCurrent(HDC DC, HGLRC Context);
// The context the last successful wglMakeCurrent bound, or null.
HGLRC wglGetCurrentContext();
// Whether a GL context is current: wglGetCurrentContext() is not null. Makes no GL call and
// needs no window system, so that code without Qt (the texture module) can ask.
bool IsGLContextCurrent();
// Makes current the window's own context: the one that the last successful wglMakeCurrent
// bound to this device context, or no context when it has none (its activation failed, or it
// was released or deleted). Nothing happens when that pair is current already. Each message
// and timer tick of a form runs after this, so that several forms each draw with their own
// context. Returns whether a context is current.
BOOL MakeOwnContextCurrent(HDC DC);
BOOL wglDeleteContext(HGLRC Context);
BOOL SwapBuffers(HDC DC);

// The pixels of one frame: 8-bit RGB, rows from the top, no padding between rows.
struct TFramePixels {
    int Width = 0;
    int Height = 0;
    std::vector<BYTE> Rgb;
};
// Arms a capture on the device context: its next SwapBuffers that swaps reads the window's
// back buffer, the whole client area in device pixels, into Pixels just before the swap, and
// disarms. The window's pixels reach Pixels as they reach the screen, whatever the form's pixel
// transfer and pack state. Null disarms.
void CaptureNextSwap(HDC DC, TFramePixels* Pixels);
// One value of a frame's depth buffer: at client pixel (X, Y), rows from the top, in [0, 1].
struct TDepthSample {
    int X = 0;
    int Y = 0;
    bool Read = false;  // set when a swap read it
    double Depth = 1.0;
};
// Arms a depth read on the device context, as CaptureNextSwap arms a picture's: its next
// SwapBuffers that swaps reads the depth at the sample's pixel just before the swap (a pixel
// outside the client area is not read), and disarms. Null disarms.
void CaptureDepthAtNextSwap(HDC DC, TDepthSample* Sample);

// Modal message box owned by the window, with the buttons and icon the flags ask for, their
// texts in the user's language. Returns the button pressed: Enter presses the first (OK or Yes,
// which has the focus); Esc and the close box give IDCANCEL where there is a Cancel button,
// IDNO for MB_YESNO, IDOK for MB_OK.
int MessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags);
