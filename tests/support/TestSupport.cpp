// Test helpers: probe form, event pumping, sizing, GL readers, and the main of GL tests.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <QCoreApplication>
#include <cstring>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QWindow>

void TProbeForm::RenderFrame() {
    ++Frames;
    TKalvo::RenderFrame();
}

void TProbeForm::DrawScene() {
    Log.push_back("DrawScene");
    SceneMatrix = GetMatrix(GL_MODELVIEW_MATRIX);
    SceneTextured = glIsEnabled(GL_TEXTURE_2D) != 0;
    if (OnDrawScene) OnDrawScene();
}

void TProbeForm::SetupLighting() {
    Log.push_back("SetupLighting");
    TKalvo::SetupLighting();
}

void TProbeForm::SetupLights() {
    Log.push_back("SetupLights");
    if (OnSetupLights) OnSetupLights();
}

void TProbeForm::ShowAboutBox() {
    Log.push_back("ShowAboutBox");
    TKalvo::ShowAboutBox();
}

void PumpEvents(int Milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!Condition()) {
        if (clock.elapsed() > TimeoutMs) return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QWindow* WindowOf(TForm& Form) { return PlatformTesting::QtWindowOf(Form.Handle()); }

namespace {
// Notes when the window has received the resize event of a given size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWindow* Window, QSize Size) : FSize(Size) { Window->installEventFilter(this); }
    bool Seen = false;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && static_cast<QResizeEvent*>(Event)->size() == FSize) Seen = true;
        return false;
    }

private:
    QSize FSize;
};
}  // namespace

bool ResizeClient(TForm& Form, int Width, int Height) {
    // At that size already: no size message would come.
    if (Form.ClientWidth() == Width && Form.ClientHeight() == Height) return true;
    QWindow* window = WindowOf(Form);
    const qreal ratio = window->devicePixelRatio();
    const QSize logical(qRound(Width / ratio), qRound(Height / ratio));
    ResizeWatcher watcher(window, logical);
    window->resize(logical);
    // The size message travels with Qt's resize event, which may come later than the new size.
    return WaitFor([&] { return watcher.Seen; }) && Form.ClientWidth() == Width && Form.ClientHeight() == Height;
}

Matrix GetMatrix(GLenum Which) {
    Matrix m{};
    glGetFloatv(Which, m.data());
    return m;
}

std::array<GLfloat, 4> GetFloat4(GLenum Name) {
    std::array<GLfloat, 4> v{};
    glGetFloatv(Name, v.data());
    return v;
}

std::array<GLfloat, 4> GetLight4(GLenum Light, GLenum Name) {
    std::array<GLfloat, 4> v{};
    glGetLightfv(Light, Name, v.data());
    return v;
}

std::array<int, 3> ReadPixel(GLenum Buffer, int X, int Y) {
    GLubyte rgb[3] = {};
    glReadBuffer(Buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(X, Y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TMessage Msg(UINT Number, WPARAM WParam, LPARAM LParam) { return TMessage{Number, WParam, LParam, 0}; }

namespace {
// Mesa unloads its driver when the last display closes; the leak checker then cannot name
// the driver's own allocations at exit, so keep the loaded drivers in memory.
void KeepGraphicsDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void*) {
            if (Info->dlpi_name && std::strstr(Info->dlpi_name, "/dri/"))
                dlopen(Info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    StartRuntime();
    // A box that no test expects would wait for a user: fail with its text instead.
    PlatformTesting::OnRealDialog([](const PlatformTesting::DialogRecord& Box) {
        ADD_FAILURE() << "a real message box opened (capture dialogs to expect one): \"" << Box.Text << "\"";
    });
    const int result = RUN_ALL_TESTS();
    KeepGraphicsDriversLoaded();
    StopRuntime();
    return result;
}
