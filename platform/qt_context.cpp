// OpenGL context binding for form windows: device contexts, the pixel-format handshake,
// rendering contexts on QOpenGLContext, making them current and swapping buffers.
#include <QOpenGLContext>

#include "internal.h"

namespace {

bool gFailures[3] = {false, false, false};

// The pair that the last successful wglMakeCurrent bound; it stays current until released.
HDC gBoundDC = nullptr;
HGLRC gBoundContext = nullptr;

constexpr int kOnlyPixelFormat = 1;
constexpr DWORD kRequiredFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

bool FailureInjected(PlatformTesting::Failure What) { return gFailures[static_cast<int>(What)]; }

}  // namespace

void PlatformTesting::InjectFailure(Failure What, bool Fail) { gFailures[static_cast<int>(What)] = Fail; }

QSurfaceFormat FormSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // 2.1 with no profile is a compatibility context: the fixed-function calls work.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::NoProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(16);
    format.setStencilBufferSize(0);
    // The spin is defined per timer tick: the display's refresh must not hold frames back.
    format.setSwapInterval(0);
    return format;
}

HDC GetDC(HWND Window) { return Window ? &Window->DC : nullptr; }

int ReleaseDC(HWND Window, HDC DC) { return Window && DC == &Window->DC ? 1 : 0; }

// The window already has its fixed format; a request that it satisfies gets that format.
int ChoosePixelFormat(HDC DC, const PIXELFORMATDESCRIPTOR* Descriptor) {
    if (!DC || !Descriptor || FailureInjected(PlatformTesting::Failure::PixelFormat)) return 0;
    if ((Descriptor->dwFlags & kRequiredFlags) != kRequiredFlags || Descriptor->iPixelType != PFD_TYPE_RGBA) return 0;
    return kOnlyPixelFormat;
}

BOOL SetPixelFormat(HDC DC, int Format, const PIXELFORMATDESCRIPTOR* Descriptor) {
    if (!DC || !Descriptor || Format != kOnlyPixelFormat || FailureInjected(PlatformTesting::Failure::PixelFormat))
        return 0;
    // A depth size is a minimum: a larger depth buffer satisfies the request.
    const QSurfaceFormat format = DC->Window->Window->requestedFormat();
    const bool doubleBuffered = (Descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0;
    if (doubleBuffered != (format.swapBehavior() == QSurfaceFormat::DoubleBuffer)) return 0;
    if (Descriptor->cDepthBits > format.depthBufferSize()) return 0;
    DC->PixelFormat = Format;
    return 1;
}

HGLRC wglCreateContext(HDC DC) {
    if (!DC || FailureInjected(PlatformTesting::Failure::ContextCreation)) return nullptr;
    auto context = std::make_unique<TRenderContext>();
    context->Context.setFormat(DC->Window->Window->requestedFormat());
    if (!context->Context.create()) return nullptr;
    // A core profile has no fixed-function pipeline: useless to this viewer.
    if (context->Context.format().profile() == QSurfaceFormat::CoreProfile) return nullptr;
    return context.release();
}

BOOL wglMakeCurrent(HDC DC, HGLRC Context) {
    if (!DC && !Context) {
        if (gBoundContext) gBoundContext->Context.doneCurrent();
        gBoundDC = nullptr;
        gBoundContext = nullptr;
        return 1;
    }
    if (!DC || !Context || FailureInjected(PlatformTesting::Failure::Activation)) return 0;
    if (!Context->Context.makeCurrent(DC->Window->Window.get())) return 0;
    gBoundDC = DC;
    gBoundContext = Context;
    return 1;
}

HGLRC wglGetCurrentContext() { return gBoundContext; }

BOOL wglDeleteContext(HGLRC Context) {
    if (!Context) return 0;
    if (Context == gBoundContext) {
        gBoundContext = nullptr;
        gBoundDC = nullptr;
    }
    delete Context;
    return 1;
}

void RebindCurrentContext(TWindowObject* Window) {
    if (gBoundContext && gBoundDC == &Window->DC) gBoundContext->Context.makeCurrent(Window->Window.get());
}

BOOL SwapBuffers(HDC DC) {
    // Only the bound window, and only while it is on screen (a minimised one is not).
    if (!DC || DC != gBoundDC || !DC->Window->Window->isExposed()) return 0;
    gBoundContext->Context.swapBuffers(DC->Window->Window.get());
    return 1;
}
