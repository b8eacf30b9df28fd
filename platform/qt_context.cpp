// OpenGL context binding for form windows: device contexts, the pixel-format handshake,
// rendering contexts on QOpenGLContext, making them current (each window its own), swapping
// buffers and capturing the frame a swap shows.
#include <algorithm>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "internal.h"

namespace {

constexpr int kOnlyPixelFormat = 1;
constexpr DWORD kRequiredFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

bool FailureInjected(PlatformTesting::Failure What) { return gPlatform.Failures[static_cast<int>(What)]; }

// --- the form's state across Qt's binding ---
// Where Qt draws the window's decoration itself (Wayland without server-side decorations), it
// renders the window into a framebuffer object of its own, which it makes inside makeCurrent,
// in the form's context, when it has none yet or the window was resized: that leaves texture 0
// and its own renderbuffer bound, and binds the new framebuffer over whichever the form had.
// A form's GL state must stay as it set it between its frames, so the bindings Qt touches (and
// the viewport) are taken before each binding of a context and put back after it.

bool HasFramebuffers(QOpenGLContext& Context) {
    return Context.functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
}

// Takes the state of the context that is current now.
void KeepFormBindings(TRenderContext& Context) {
    QOpenGLFunctions* gl = Context.Context.functions();
    TFormBindings& kept = Context.Kept;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &kept.ActiveTexture);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &kept.Texture2D);
    gl->glGetIntegerv(GL_VIEWPORT, kept.Viewport);
    if (HasFramebuffers(Context.Context)) {
        gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &kept.Renderbuffer);
        gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &kept.DrawFramebuffer);
        gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &kept.ReadFramebuffer);
    }
    Context.HasKept = true;
}

// Puts the kept state back into the context just made current. A form that drew into the
// window keeps drawing into the window, whose framebuffer Qt may just have replaced.
void RestoreFormBindings(TRenderContext& Context) {
    QOpenGLFunctions* gl = Context.Context.functions();
    const TFormBindings& kept = Context.Kept;
    const GLuint window = Context.Context.defaultFramebufferObject();
    if (HasFramebuffers(Context.Context)) {
        const auto framebuffer = [&](GLint Bound) {
            return static_cast<GLuint>(Bound) == kept.WindowFramebuffer ? window : static_cast<GLuint>(Bound);
        };
        const GLuint draw = framebuffer(kept.DrawFramebuffer);
        const GLuint read = framebuffer(kept.ReadFramebuffer);
        if (draw == read) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, draw);
        } else {
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
            gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        }
        gl->glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(kept.Renderbuffer));
    }
    gl->glActiveTexture(static_cast<GLenum>(kept.ActiveTexture));
    gl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(kept.Texture2D));
    gl->glViewport(kept.Viewport[0], kept.Viewport[1], kept.Viewport[2], kept.Viewport[3]);
}

// --- the window's first buffer ---
// The GL implementation takes a window's buffer when the window is first bound and keeps its
// size until the next swap. On Wayland, Qt adds its decoration to the window's buffer size only
// at the window's first configure, after it was shown: a window bound before that would show
// its first frame in a buffer without room for the decoration, the title bar missing. So there
// a window is bound only once it has been exposed since it was shown; until then its context
// draws into an offscreen surface of its own, where no frame is shown anyway.

bool BindsOffscreen(const FormWindow& Window) { return OnWayland() && !Window.ExposedSinceShown(); }

QSurface* SurfaceFor(HDC DC, TRenderContext& Context) {
    FormWindow* window = DC->Window->QtWindow.get();
    if (!BindsOffscreen(*window)) return window;
    if (!Context.Offscreen) {
        Context.Offscreen = std::make_unique<QOffscreenSurface>();
        Context.Offscreen->setFormat(Context.Context.format());
        Context.Offscreen->create();
    }
    return Context.Offscreen.get();
}

// Makes the context current on the window; the context keeps the state its form set, and the
// context that was current keeps its own for the next time it is bound.
bool BindContext(HDC DC, HGLRC Context) {
    if (gPlatform.BoundContext) KeepFormBindings(*gPlatform.BoundContext);
    QSurface* surface = SurfaceFor(DC, *Context);
    if (!Context->Context.makeCurrent(surface)) return false;
    Context->OnOffscreen = surface != DC->Window->QtWindow.get();
    if (Context->HasKept) RestoreFormBindings(*Context);
    Context->Kept.WindowFramebuffer = Context->Context.defaultFramebufferObject();
    gPlatform.BoundDC = DC;
    gPlatform.BoundContext = Context;
    return true;
}

// Leaves no context current; the one that was keeps its state for the next time.
void Unbind() {
    if (gPlatform.BoundContext) {
        KeepFormBindings(*gPlatform.BoundContext);
        gPlatform.BoundContext->Context.doneCurrent();
    }
    gPlatform.BoundDC = nullptr;
    gPlatform.BoundContext = nullptr;
}

// --- an opaque window ---
// A form clears with an alpha of 0. Where the window's framebuffer has an alpha channel (Qt's
// own one, which it blits with the decoration, or an EGL surface with alpha) the compositor
// would take that as transparent, so before each swap the window's alpha is cleared to opaque;
// the colour, and every state the form set, stay as they were.

void MakeWindowOpaque(TRenderContext& Context) {
    const GLuint window = Context.Context.defaultFramebufferObject();
    if (window == 0 && Context.Context.format().alphaBufferSize() <= 0) return;
    QOpenGLFunctions* gl = Context.Context.functions();
    GLint draw = 0;
    GLfloat clear[4];
    GLboolean mask[4];
    if (HasFramebuffers(Context.Context)) gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    const bool rebind = static_cast<GLuint>(draw) != window;
    gl->glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    gl->glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = gl->glIsEnabled(GL_SCISSOR_TEST);

    if (rebind) gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window);
    if (scissor) gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    gl->glClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl->glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) gl->glEnable(GL_SCISSOR_TEST);
    if (rebind) gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
}

// --- frame capture ---
// A captured frame is read from the window's framebuffer (Qt's own where it draws the
// decoration) just before the swap, with the pixel transfer and pack state at their defaults,
// so it holds what the swap puts on the screen; every state touched is put back.

template <class TRead>
void ReadFromWindow(TRenderContext& Context, TRead Read) {
    QOpenGLFunctions* gl = Context.Context.functions();
    const GLuint window = Context.Context.defaultFramebufferObject();
    const bool framebuffers = HasFramebuffers(Context.Context);
    const bool packBuffers = Context.Context.format().version() >= qMakePair(2, 1);
    GLint read = 0, packBuffer = 0;
    if (framebuffers) gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (packBuffers) gl->glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    if (framebuffers) gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, window);
    if (packBuffer) gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);

    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (const GLenum scale : {GLenum{GL_RED_SCALE}, GLenum{GL_GREEN_SCALE}, GLenum{GL_BLUE_SCALE}, GLenum{GL_DEPTH_SCALE}})
        glPixelTransferf(scale, 1.0f);
    for (const GLenum bias : {GLenum{GL_RED_BIAS}, GLenum{GL_GREEN_BIAS}, GLenum{GL_BLUE_BIAS}, GLenum{GL_DEPTH_BIAS}})
        glPixelTransferf(bias, 0.0f);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(window == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    Read();

    glPopClientAttrib();
    glPopAttrib();
    if (packBuffer) gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    if (framebuffers) gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

void ReadWindowFrame(TRenderContext& Context, int Width, int Height, TFramePixels& Frame) {
    const size_t row = static_cast<size_t>(Width) * 3;
    std::vector<BYTE> bottomUp(row * static_cast<size_t>(Height));
    ReadFromWindow(Context, [&] { glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data()); });
    // GL counts rows from the bottom, the picture from the top.
    Frame.Width = Width;
    Frame.Height = Height;
    Frame.Rgb.resize(bottomUp.size());
    for (int y = 0; y < Height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(Height - 1 - y)), row,
                    Frame.Rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)));
}

void ReadWindowDepth(TRenderContext& Context, int Width, int Height, TDepthSample& Sample) {
    if (Sample.X < 0 || Sample.Y < 0 || Sample.X >= Width || Sample.Y >= Height) return;
    GLfloat depth = 1.0f;
    ReadFromWindow(Context, [&] { glReadPixels(Sample.X, Height - 1 - Sample.Y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth); });
    Sample.Depth = depth;
    Sample.Read = true;
}

// --- each window its own context ---
// A device context remembers the rendering context that the last successful wglMakeCurrent
// bound to it (its own, until released or deleted). Every message and timer tick of a form,
// and every frame and set-up of TKalvo, first makes the form's own pair current, or none when
// its activation failed: with several forms, each draws only with its own context.

void MakeWindowContextCurrent(HDC DC, bool Again) {
    if (!DC->Context) {
        Unbind();
    } else if (Again || gPlatform.BoundDC != DC || gPlatform.BoundContext != DC->Context ||
               DC->Context->OnOffscreen != BindsOffscreen(*DC->Window->QtWindow)) {
        BindContext(DC, DC->Context);
    }
}

}  // namespace

void PlatformTesting::InjectFailure(Failure What, bool Fail) { gPlatform.Failures[static_cast<int>(What)] = Fail; }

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
    const QSurfaceFormat format = DC->Window->QtWindow->requestedFormat();
    const bool doubleBuffered = (Descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0;
    if (doubleBuffered != (format.swapBehavior() == QSurfaceFormat::DoubleBuffer)) return 0;
    if (Descriptor->cDepthBits > format.depthBufferSize()) return 0;
    DC->PixelFormat = Format;
    return 1;
}

HGLRC wglCreateContext(HDC DC) {
    if (!DC || FailureInjected(PlatformTesting::Failure::ContextCreation)) return nullptr;
    auto context = std::make_unique<TRenderContext>();
    context->Context.setFormat(DC->Window->QtWindow->requestedFormat());
    if (!context->Context.create()) return nullptr;
    // A core profile has no fixed-function pipeline: useless to this viewer.
    if (context->Context.format().profile() == QSurfaceFormat::CoreProfile) return nullptr;
    return context.release();
}

BOOL wglMakeCurrent(HDC DC, HGLRC Context) {
    if (!DC && !Context) {
        // The released pair is no window's own any more.
        if (gPlatform.BoundDC) gPlatform.BoundDC->Context = nullptr;
        Unbind();
        return 1;
    }
    if (!DC || !Context || FailureInjected(PlatformTesting::Failure::Activation)) return 0;
    if (!BindContext(DC, Context)) return 0;
    DC->Context = Context;
    return 1;
}

HGLRC wglGetCurrentContext() { return gPlatform.BoundContext; }

BOOL wglDeleteContext(HGLRC Context) {
    if (!Context) return 0;
    if (Context == gPlatform.BoundContext) {
        gPlatform.BoundContext = nullptr;
        gPlatform.BoundDC = nullptr;
    }
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* form = dynamic_cast<FormWindow*>(window); form && form->Owner()->DC.Context == Context)
            form->Owner()->DC.Context = nullptr;
    delete Context;
    return 1;
}

BOOL MakeOwnContextCurrent(HDC DC) {
    if (!DC) return 0;
    MakeWindowContextCurrent(DC, false);
    return gPlatform.BoundContext ? 1 : 0;
}

void UseWindowContext(TWindowObject* Window, bool Again) { MakeWindowContextCurrent(&Window->DC, Again); }

void ReleaseWindowContext(TWindowObject* Window) {
    if (gPlatform.BoundDC == &Window->DC) Unbind();
}

BOOL SwapBuffers(HDC DC) {
    // Only the bound window, and only while it is on screen (a minimised one is not).
    if (!DC || DC != gPlatform.BoundDC || gPlatform.BoundContext->OnOffscreen || !DC->Window->QtWindow->isExposed())
        return 0;
    const FormWindow& window = *DC->Window->QtWindow;
    if (DC->Capture) {
        ReadWindowFrame(*gPlatform.BoundContext, window.ClientWidth(), window.ClientHeight(), *DC->Capture);
        DC->Capture = nullptr;
    }
    if (DC->DepthCapture) {
        ReadWindowDepth(*gPlatform.BoundContext, window.ClientWidth(), window.ClientHeight(), *DC->DepthCapture);
        DC->DepthCapture = nullptr;
    }
    MakeWindowOpaque(*gPlatform.BoundContext);
    gPlatform.BoundContext->Context.swapBuffers(DC->Window->QtWindow.get());
    return 1;
}

void CaptureNextSwap(HDC DC, TFramePixels* Pixels) {
    if (DC) DC->Capture = Pixels;
}

void CaptureDepthAtNextSwap(HDC DC, TDepthSample* Sample) {
    if (DC) DC->DepthCapture = Sample;
}
