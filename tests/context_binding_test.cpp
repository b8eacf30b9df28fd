// The GL state a form sets stays as it set it between its frames, whatever Qt does with the
// context when the platform binds it again after a resize (on Wayland, with Qt's own window
// decoration, Qt then makes a new framebuffer for the window in the form's context), and the
// first frame on screen has room for Qt's decoration. Runs on X11 and under a headless weston.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <vector>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include "TestSupport.h"

namespace {

GLint Get(GLenum Name) {
    GLint value = -1;
    glGetIntegerv(Name, &value);
    return value;
}

// Objects of the form's own, bound where Qt's window framebuffer binds its own.
struct FormObjects {
    GLuint Texture = 0, Renderbuffer = 0, Framebuffer = 0;
};

TEST(ContextBinding, TheFormsBindingsOutlastResizes) {
    auto form = MakeForm<TProbeForm>();
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*form)->isExposed(); }));
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    ASSERT_TRUE(gl->hasOpenGLFeature(QOpenGLFunctions::Framebuffers));

    FormObjects own;
    gl->glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &own.Texture);
    glBindTexture(GL_TEXTURE_2D, own.Texture);
    gl->glGenRenderbuffers(1, &own.Renderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, own.Renderbuffer);
    gl->glGenFramebuffers(1, &own.Framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, own.Framebuffer);

    const struct {
        int W, H;
    } sizes[] = {{500, 300}, {640, 480}, {320, 200}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(ResizeClient(*form, size.W, size.H)) << size.W << "x" << size.H;
        // The frames of the size message ran with the same bindings, and so does what follows.
        EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE1) << size.W << "x" << size.H;
        EXPECT_EQ(Get(GL_TEXTURE_BINDING_2D), GLint(own.Texture)) << size.W << "x" << size.H;
        EXPECT_EQ(Get(GL_RENDERBUFFER_BINDING), GLint(own.Renderbuffer)) << size.W << "x" << size.H;
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), GLint(own.Framebuffer)) << size.W << "x" << size.H;
        EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), GLint(own.Framebuffer)) << size.W << "x" << size.H;
    }

    gl->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &own.Framebuffer);
    gl->glDeleteRenderbuffers(1, &own.Renderbuffer);
    glDeleteTextures(1, &own.Texture);
    gl->glActiveTexture(GL_TEXTURE0);
}

// A form that draws into the window keeps drawing into it, into the framebuffer that Qt has for
// the window after each resize, with the viewport its size message set.
TEST(ContextBinding, AFormDrawingIntoTheWindowKeepsTheWindowsFramebuffer) {
    auto form = MakeForm<TProbeForm>();
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*form)->isExposed(); }));
    QOpenGLContext* context = QOpenGLContext::currentContext();
    for (const int width : {500, 640, 320}) {
        ASSERT_TRUE(ResizeClient(*form, width, 300)) << width;
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), GLint(context->defaultFramebufferObject())) << width;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], width);
        EXPECT_EQ(viewport[3], 300);
    }
}

// Qt's Wayland window draws its decoration into the window's buffer, whose size it makes the
// window's with the decoration at the window's first configure. The GL implementation keeps the
// size of a buffer it took until that buffer is swapped: a window bound before the configure
// would show its first frame clipped to the client area's size, the title bar cut off.
TEST(ContextBinding, TheFirstFrameOnScreenGoesIntoABufferWithRoomForQtsDecoration) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "only Qt's Wayland window draws its decoration into the window's buffer";
    auto form = MakeForm<TProbeForm>();
    QWindow* window = WindowOf(*form);
    EGLint width = 0, height = 0;
    form->OnDrawScene = [&] {
        if (width != 0 || !form->CanBeSeen()) return;
        const EGLDisplay display = eglGetCurrentDisplay();
        const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        ASSERT_TRUE(eglQuerySurface(display, surface, EGL_WIDTH, &width));
        ASSERT_TRUE(eglQuerySurface(display, surface, EGL_HEIGHT, &height));
    };
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return width != 0; })) << "no frame on screen";
    const QMargins margins = window->frameMargins();
    ASSERT_GT(margins.top(), 0) << "Qt drew no decoration";
    const qreal ratio = window->devicePixelRatio();
    EXPECT_EQ(width, qRound((window->width() + margins.left() + margins.right()) * ratio));
    EXPECT_EQ(height, qRound((window->height() + margins.top() + margins.bottom()) * ratio));
}

// What the platform changes for its own work (the opaque alpha before a swap, a captured frame
// and depth value, another form's binding) comes back as the form set it, without a GL error.
TEST(ContextBinding, TheStateAFormSetOutlastsThePlatformsOwnWork) {
    auto form = MakeForm<TProbeForm>();
    auto other = MakeForm<TProbeForm>();
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*form)->isExposed() && form->Frames > 0; }));
    const HDC dc = GetDC(form->Handle());
    ASSERT_TRUE(MakeOwnContextCurrent(dc));
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    while (glGetError() != GL_NO_ERROR) {
    }
    FormObjects own;
    gl->glGenFramebuffers(1, &own.Framebuffer);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, own.Framebuffer);
    GLuint packBuffer = 0;
    gl->glGenBuffers(1, &packBuffer);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glClearColor(0.25f, 0.5f, 0.75f, 0.125f);
    glViewport(3, 4, 50, 60);

    TFramePixels frame;
    TDepthSample depth;
    CaptureNextSwap(dc, &frame);
    CaptureDepthAtNextSwap(dc, &depth);
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(frame.Width, form->ClientWidth());
    EXPECT_TRUE(depth.Read);
    ASSERT_TRUE(MakeOwnContextCurrent(GetDC(other->Handle())));
    ASSERT_TRUE(MakeOwnContextCurrent(dc));

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const struct {
        const char* Name;
        GLenum What;
        GLint Set;
    } ints[] = {{"read framebuffer", GL_READ_FRAMEBUFFER_BINDING, GLint(own.Framebuffer)},
                {"its read buffer", GL_READ_BUFFER, GL_COLOR_ATTACHMENT0},
                {"pack buffer", GL_PIXEL_PACK_BUFFER_BINDING, GLint(packBuffer)},
                {"pack alignment", GL_PACK_ALIGNMENT, 8},
                {"pack row length", GL_PACK_ROW_LENGTH, 7},
                {"scissor test", GL_SCISSOR_TEST, 1}};
    for (const auto& item : ints) EXPECT_EQ(Get(item.What), item.Set) << item.Name;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 50, 60}));
    GLfloat clear[4], redScale = 0;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_RED_SCALE, &redScale);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 0.125f}));
    EXPECT_EQ(redScale, 0.5f);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));

    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl->glDeleteBuffers(1, &packBuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &own.Framebuffer);
}

// Hiding the window is a step of its own: on Wayland the form's context leaves the window for
// its offscreen surface at the next binding, so that a form shown again draws its first frame
// on screen only after the window's first expose; elsewhere it stays on the window.
TEST(ContextBinding, AHiddenFormsContextDrawsOffscreenOnWaylandOnly) {
    auto form = MakeForm<TProbeForm>();
    QWindow* window = WindowOf(*form);
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return window->isExposed() && form->Frames > 0; }));
    ASSERT_EQ(QOpenGLContext::currentContext()->surface(), window);

    window->hide();
    ASSERT_TRUE(MakeOwnContextCurrent(GetDC(form->Handle())));
    const bool onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    EXPECT_EQ(QOpenGLContext::currentContext()->surface() == window, !onWayland);

    form->Show();
    EXPECT_TRUE(WaitFor([&] {
        return MakeOwnContextCurrent(GetDC(form->Handle())) && QOpenGLContext::currentContext()->surface() == window;
    })) << "the context never went back to the window shown again";
}

}  // namespace
