// Test helpers for the GL tests: a probe form that counts frames and records its hooks,
// event pumping and waiting, window sizing, and GL state readers.
#pragma once

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kalvo.h"
#include "platform_testing.h"

using Matrix = std::array<GLfloat, 16>;

// A TKalvo form that counts frames and records what its hooks saw. Fields are public here.
class TProbeForm : public TKalvo {
public:
    void RenderFrame() override;
    void DrawScene() override;
    void SetupLighting() override;
    void SetupLights() override;
    void ShowAboutBox() override;

    int Frames = 0;
    std::vector<std::string> Log;  // "SetupLighting", "SetupLights", "DrawScene", "ShowAboutBox"
    std::function<void()> OnSetupLights;
    std::function<void()> OnDrawScene;
    Matrix SceneMatrix{};           // model-view matrix as DrawScene saw it
    bool SceneTextured = false;     // GL_TEXTURE_2D during DrawScene

    using TKalvo::AboutText;
    using TKalvo::FCameraPhi;
    using TKalvo::FCameraR;
    using TKalvo::FCameraTheta;
    using TKalvo::FCameraX;
    using TKalvo::FCameraY;
    using TKalvo::FDC;
    using TKalvo::FDragPhi;
    using TKalvo::FDragTheta;
    using TKalvo::FDragX;
    using TKalvo::FDragY;
    using TKalvo::FLastMouseX;
    using TKalvo::FLastMouseY;
    using TKalvo::FMaximized;
    using TKalvo::FMouseDownX;
    using TKalvo::FMouseDownY;
    using TKalvo::FRC;
    using TKalvo::FShowAxes;
    using TKalvo::FShowInfo;
    using TKalvo::FSpeedPhi;
    using TKalvo::FSpeedTheta;
    using TKalvo::FTimer;
};

// A form that records every message its window procedure gets: a bare one by default.
template <class Base>
class TRecording : public Base {
public:
    void WndProc(TMessage& Message) override {
        Messages.push_back(Message);
        Base::WndProc(Message);
    }
    std::vector<TMessage> Messages;
    // The wParams of the recorded messages with this number.
    std::vector<UINT> Only(UINT Number) const {
        std::vector<UINT> found;
        for (const TMessage& m : Messages)
            if (m.Msg == Number) found.push_back(m.WParam);
        return found;
    }
};
using TRecordingForm = TRecording<TForm>;

template <class T>
struct FormDeleter {
    void operator()(T* Form) const { delete Form; }
};
template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter<T>>;

template <class T>
FormPtr<T> MakeForm() {
    return FormPtr<T>(CreateFormOwned<T>(nullptr));
}

// Handles events for about Milliseconds.
void PumpEvents(int Milliseconds);
// Handles events until Condition holds or the timeout passes; returns Condition's last value.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 5000);
// Resizes the form's client area (device pixels) and waits until the size message came.
bool ResizeClient(TForm& Form, int Width, int Height);
// The Qt window behind a form, for tests that send it real events.
class QWindow;
QWindow* WindowOf(TForm& Form);

Matrix GetMatrix(GLenum Which);
std::array<GLfloat, 4> GetFloat4(GLenum Name);
std::array<GLfloat, 4> GetLight4(GLenum Light, GLenum Name);
// RGB of one pixel of the back or front buffer, (x, y) from the bottom left.
std::array<int, 3> ReadPixel(GLenum Buffer, int X, int Y);
// A message record as the window system would deliver it.
TMessage Msg(UINT Number, WPARAM WParam = 0, LPARAM LParam = 0);
