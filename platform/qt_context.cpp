// OpenGL context binding for form windows: device contexts, the pixel-format handshake,
// rendering contexts on QOpenGLContext, making them current (each window its own, on the surface
// its form's binding names), the GL state the platform touches and puts back, swapping buffers
// and capturing the frame a swap shows.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "internal.h"

namespace {

constexpr int kOnlyPixelFormat = 1;
constexpr DWORD kRequiredFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

bool FailureInjected(PlatformTesting::Failure What) { return gPlatform.Failures[static_cast<int>(What)]; }

// --- the GL state the platform touches ---
// How each item of TGLItem is taken and put back, and whether a context has it at all. A set of
// items is taken in its order and put back in the reverse one.

bool HasFramebuffers(QOpenGLContext& Context) {
    return Context.functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
}

bool HasItem(QOpenGLContext& Context, TGLItem Item) {
    switch (Item) {
        case TGLItem::DrawFramebuffer:
        case TGLItem::ReadFramebuffer:
        case TGLItem::Renderbuffer: return HasFramebuffers(Context);
        case TGLItem::PackBuffer: return Context.format().version() >= qMakePair(2, 1);
        default: return true;
    }
}

void TakeItem(QOpenGLFunctions& Gl, TGLItem Item, TGLState::TValue& Value) {
    switch (Item) {
        case TGLItem::DrawFramebuffer: Gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, Value.Int); break;
        case TGLItem::ReadFramebuffer: Gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, Value.Int); break;
        case TGLItem::Renderbuffer: Gl.glGetIntegerv(GL_RENDERBUFFER_BINDING, Value.Int); break;
        case TGLItem::PackBuffer: Gl.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, Value.Int); break;
        case TGLItem::ActiveTexture: Gl.glGetIntegerv(GL_ACTIVE_TEXTURE, Value.Int); break;
        case TGLItem::Texture2D: Gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, Value.Int); break;
        case TGLItem::Viewport: Gl.glGetIntegerv(GL_VIEWPORT, Value.Int); break;
        case TGLItem::ClearColor: Gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, Value.Float); break;
        case TGLItem::ColorMask: Gl.glGetBooleanv(GL_COLOR_WRITEMASK, Value.Bool); break;
        case TGLItem::Scissor: Value.Bool[0] = Gl.glIsEnabled(GL_SCISSOR_TEST); break;
        case TGLItem::PixelTransfer:
            glPushAttrib(GL_PIXEL_MODE_BIT);
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            break;
        case TGLItem::Count: break;
    }
}

void PutItem(QOpenGLFunctions& Gl, TGLItem Item, const TGLState::TValue& Value) {
    const auto name = static_cast<GLuint>(Value.Int[0]);
    switch (Item) {
        case TGLItem::DrawFramebuffer: Gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name); break;
        case TGLItem::ReadFramebuffer: Gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, name); break;
        case TGLItem::Renderbuffer: Gl.glBindRenderbuffer(GL_RENDERBUFFER, name); break;
        case TGLItem::PackBuffer: Gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, name); break;
        case TGLItem::ActiveTexture: Gl.glActiveTexture(static_cast<GLenum>(Value.Int[0])); break;
        case TGLItem::Texture2D: Gl.glBindTexture(GL_TEXTURE_2D, name); break;
        case TGLItem::Viewport: Gl.glViewport(Value.Int[0], Value.Int[1], Value.Int[2], Value.Int[3]); break;
        case TGLItem::ClearColor: Gl.glClearColor(Value.Float[0], Value.Float[1], Value.Float[2], Value.Float[3]); break;
        case TGLItem::ColorMask: Gl.glColorMask(Value.Bool[0], Value.Bool[1], Value.Bool[2], Value.Bool[3]); break;
        case TGLItem::Scissor:
            if (Value.Bool[0])
                Gl.glEnable(GL_SCISSOR_TEST);
            else
                Gl.glDisable(GL_SCISSOR_TEST);
            break;
        case TGLItem::PixelTransfer:
            glPopClientAttrib();
            glPopAttrib();
            break;
        case TGLItem::Count: break;
    }
}

// Takes the items of the context that is current now.
template <class TItems>
void TakeState(QOpenGLContext& Context, const TItems& Items, TGLState& State) {
    for (const TGLItem item : Items) {
        TGLState::TValue& value = State[item];
        value.Taken = HasItem(Context, item);
        if (value.Taken) TakeItem(*Context.functions(), item, value);
    }
}

// Puts the items taken back into the context that is current now, the last taken first.
template <class TItems>
void PutState(QOpenGLContext& Context, const TItems& Items, const TGLState& State) {
    for (auto item = std::end(Items); item != std::begin(Items);) {
        --item;
        if (State[*item].Taken) PutItem(*Context.functions(), *item, State[*item]);
    }
}

// Takes the items when made and puts them back when it goes.
class TGLStateGuard {
public:
    TGLStateGuard(QOpenGLContext& Context, std::initializer_list<TGLItem> Items) : FContext(Context), FCount(Items.size()) {
        std::copy(Items.begin(), Items.end(), FItems.begin());
        TakeState(FContext, *this, FState);
    }
    ~TGLStateGuard() { PutState(FContext, *this, FState); }
    TGLStateGuard(const TGLStateGuard&) = delete;
    TGLStateGuard& operator=(const TGLStateGuard&) = delete;
    const TGLState::TValue& operator[](TGLItem Item) const { return FState[Item]; }
    const TGLItem* begin() const { return FItems.data(); }
    const TGLItem* end() const { return FItems.data() + FCount; }

private:
    QOpenGLContext& FContext;
    std::array<TGLItem, static_cast<size_t>(TGLItem::Count)> FItems{};
    size_t FCount;
    TGLState FState;
};

// --- the form's state across Qt's binding ---
// Where Qt draws the window's decoration itself (Wayland without server-side decorations), it
// renders the window into a framebuffer object of its own, which it makes inside makeCurrent,
// in the form's context, when it has none yet or the window was resized: that leaves texture 0
// and its own renderbuffer bound, and binds the new framebuffer over whichever the form had.
// A form's GL state must stay as it set it between its frames, so the bindings Qt touches (and
// the viewport) are taken before each binding of a context and put back after it. The texture
// unit is put back before the texture bound on it.

constexpr std::array<TGLItem, 6> kFormBindings = {TGLItem::Viewport,     TGLItem::Texture2D,
                                                 TGLItem::ActiveTexture, TGLItem::Renderbuffer,
                                                 TGLItem::ReadFramebuffer, TGLItem::DrawFramebuffer};

// Takes the state of the context that is current now.
void KeepFormBindings(TRenderContext& Context) {
    TakeState(Context.Context, kFormBindings, Context.Kept);
    Context.HasKept = true;
}

// Puts the kept state back into the context just made current. A form that drew into the
// window keeps drawing into the window, whose framebuffer Qt may just have replaced.
void RestoreFormBindings(TRenderContext& Context) {
    TGLState kept = Context.Kept;
    const GLuint window = Context.Context.defaultFramebufferObject();
    for (const TGLItem item : {TGLItem::DrawFramebuffer, TGLItem::ReadFramebuffer}) {
        GLint& bound = kept[item].Int[0];
        if (static_cast<GLuint>(bound) == Context.WindowFramebuffer) bound = static_cast<GLint>(window);
    }
    PutState(Context.Context, kFormBindings, kept);
}

// --- the window's first buffer ---
// The GL implementation takes a window's buffer when the window is first bound and keeps its
// size until the next swap. On Wayland, Qt adds its decoration to the window's buffer size only
// at the window's first configure, after it was shown: a window bound before that would show
// its first frame in a buffer without room for the decoration, the title bar missing. So there
// a window is bound only once it has been exposed since it was shown; until then its context
// draws into an offscreen surface of its own, where no frame is shown anyway. The window's
// first expose and its hiding are the steps that switch the surface; the next binding of the
// form's context follows the switch.

QSurface* SurfaceFor(HDC DC, TRenderContext& Context) {
    if (!DC->Binding.DrawsOffscreen()) return DC->Window->QtWindow.get();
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
    if (!Context->Context.makeCurrent(SurfaceFor(DC, *Context))) return false;
    DC->Binding.Bound();
    if (Context->HasKept) RestoreFormBindings(*Context);
    Context->WindowFramebuffer = Context->Context.defaultFramebufferObject();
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
    const TGLStateGuard kept(Context.Context, {TGLItem::DrawFramebuffer, TGLItem::ClearColor, TGLItem::ColorMask,
                                               TGLItem::Scissor});
    if (static_cast<GLuint>(kept[TGLItem::DrawFramebuffer].Int[0]) != window)
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window);
    if (kept[TGLItem::Scissor].Bool[0]) gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// --- frame capture ---
// A captured frame is read from the window's framebuffer (Qt's own where it draws the
// decoration) just before the swap, with the pixel transfer and pack state at their defaults,
// so it holds what the swap puts on the screen; every state touched is put back.

template <class TRead>
void ReadFromWindow(TRenderContext& Context, TRead Read) {
    QOpenGLFunctions* gl = Context.Context.functions();
    const GLuint window = Context.Context.defaultFramebufferObject();
    const TGLStateGuard bindings(Context.Context, {TGLItem::ReadFramebuffer, TGLItem::PackBuffer});
    if (bindings[TGLItem::ReadFramebuffer].Taken) gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, window);
    if (bindings[TGLItem::PackBuffer].Int[0]) gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // The read buffer belongs to the framebuffer bound for reading: it is taken, and put back,
    // while the window's is.
    const TGLStateGuard modes(Context.Context, {TGLItem::PixelTransfer});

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
    if (!DC->Binding.Context) {
        Unbind();
    } else if (Again || gPlatform.BoundDC != DC || gPlatform.BoundContext != DC->Binding.Context ||
               DC->Binding.SurfaceSwitched()) {
        BindContext(DC, DC->Binding.Context);
    }
}

}  // namespace

// --- a form's side of the binding ---
// A step that changes the surface marks the binding switched when the context, bound to the
// form before, draws elsewhere now; the next use of the form's context binds it again.

void TFormBinding::WindowExposed() {
    if (!FExposed) Switch(true);
}

void TFormBinding::WindowHidden() {
    if (FExposed) Switch(false);
}

void TFormBinding::Switch(bool Exposed) {
    FExposed = Exposed;
    FSwitched = DrawsOffscreen() != FBoundOffscreen;
}

bool TFormBinding::DrawsOffscreen() const { return gQt.System.BindsAfterFirstExpose && !FExposed; }

void TFormBinding::Bound() {
    FBoundOffscreen = DrawsOffscreen();
    FSwitched = false;
}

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
        if (gPlatform.BoundDC) gPlatform.BoundDC->Binding.Context = nullptr;
        Unbind();
        return 1;
    }
    if (!DC || !Context || FailureInjected(PlatformTesting::Failure::Activation)) return 0;
    if (!BindContext(DC, Context)) return 0;
    DC->Binding.Context = Context;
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
        if (auto* form = dynamic_cast<FormWindow*>(window); form && form->Owner()->DC.Binding.Context == Context)
            form->Owner()->DC.Binding.Context = nullptr;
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

QSize MaxViewportSize() {
    int (&limit)[2] = gPlatform.MaxViewport;
    if (limit[0] <= 0 || limit[1] <= 0) {
        if (gPlatform.BoundContext) {
            gPlatform.BoundContext->Context.functions()->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limit);
        } else {
            // Left unbound again, as it was.
            QOpenGLContext context;
            context.setFormat(FormSurfaceFormat());
            QOffscreenSurface surface;
            surface.setFormat(FormSurfaceFormat());
            surface.create();
            if (context.create() && context.makeCurrent(&surface)) {
                context.functions()->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limit);
                context.doneCurrent();
            }
        }
    }
    if (limit[0] <= 0 || limit[1] <= 0) return QSize(kMaxXCoordinate, kMaxXCoordinate);
    return QSize(limit[0], limit[1]);
}

BOOL SwapBuffers(HDC DC) {
    // Only the bound window, and only while it is on screen (a minimised one is not).
    if (!DC || DC != gPlatform.BoundDC || DC->Binding.BoundOffscreen() || !DC->Window->QtWindow->isExposed())
        return 0;
    const FormWindow& window = *DC->Window->QtWindow;
    if (DC->Binding.Capture) {
        ReadWindowFrame(*gPlatform.BoundContext, window.ClientWidth(), window.ClientHeight(), *DC->Binding.Capture);
        DC->Binding.Capture = nullptr;
    }
    if (DC->Binding.DepthCapture) {
        ReadWindowDepth(*gPlatform.BoundContext, window.ClientWidth(), window.ClientHeight(), *DC->Binding.DepthCapture);
        DC->Binding.DepthCapture = nullptr;
    }
    MakeWindowOpaque(*gPlatform.BoundContext);
    gPlatform.BoundContext->Context.swapBuffers(DC->Window->QtWindow.get());
    return 1;
}

void CaptureNextSwap(HDC DC, TFramePixels* Pixels) {
    if (DC) DC->Binding.Capture = Pixels;
}

void CaptureDepthAtNextSwap(HDC DC, TDepthSample* Sample) {
    if (DC) DC->Binding.DepthCapture = Sample;
}
