// TKalvo's projection, lighting and fog set-up and its frame: GL state read back after each
// set-up, the order of the hooks, light placement, what draws, and the frame's pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

using PlatformTesting::Failure;
using Vec4 = std::array<GLfloat, 4>;
using Pixel = std::array<int, 3>;

constexpr float kPi = 3.14159265358979f;
// A positional light that the form gives in every SetupLights.
constexpr Vec4 kLightPosition = {1.0f, 2.0f, 3.0f, 1.0f};

// A probe form that places light 2 in its lights hook, from the first set-up on.
class TPlacedLightForm : public TProbeForm {
public:
    void SetupLights() override {
        glLightfv(GL_LIGHT2, GL_POSITION, kLightPosition.data());
        TProbeForm::SetupLights();
    }
};

// --- column-major matrices, as GL keeps them ---

Matrix Identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

Matrix Product(const Matrix& A, const Matrix& B) {
    Matrix m{};
    for (size_t col = 0; col < 4; ++col)
        for (size_t row = 0; row < 4; ++row)
            for (size_t k = 0; k < 4; ++k) m[col * 4 + row] += A[k * 4 + row] * B[col * 4 + k];
    return m;
}

Matrix Translation(float X, float Y, float Z) {
    Matrix m = Identity();
    m[12] = X;
    m[13] = Y;
    m[14] = Z;
    return m;
}

// A turn about a unit axis, as glRotatef builds it: c I + (1 - c) a a^T + s [a]x.
Matrix Rotation(float Degrees, const std::array<float, 3>& Axis) {
    const float c = std::cos(Degrees * kPi / 180.0f), s = std::sin(Degrees * kPi / 180.0f);
    const float cross[3][3] = {{0, -Axis[2], Axis[1]}, {Axis[2], 0, -Axis[0]}, {-Axis[1], Axis[0], 0}};
    Matrix m = Identity();
    for (size_t row = 0; row < 3; ++row)
        for (size_t col = 0; col < 3; ++col)
            m[col * 4 + row] = (row == col ? c : 0.0f) + (1 - c) * Axis[row] * Axis[col] + s * cross[row][col];
    return m;
}

Vec4 Transform(const Matrix& M, const Vec4& V) {
    Vec4 r{};
    for (size_t row = 0; row < 4; ++row)
        for (size_t k = 0; k < 4; ++k) r[row] += M[k * 4 + row] * V[k];
    return r;
}

template <size_t N>
void ExpectNear(const std::array<GLfloat, N>& Actual, const std::array<GLfloat, N>& Expected, float Tolerance,
                const std::string& What) {
    for (size_t i = 0; i < N; ++i) EXPECT_NEAR(Actual[i], Expected[i], Tolerance) << What << ", element " << i;
}

void ExpectPixelNear(const Pixel& Actual, const Pixel& Expected, const std::string& What) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Actual[i], Expected[i], 2) << What << ", channel " << i;
}

GLint GetInt(GLenum Name) {
    GLint value = 0;
    glGetIntegerv(Name, &value);
    return value;
}

GLfloat GetFloat(GLenum Name) {
    GLfloat value = 0;
    glGetFloatv(Name, &value);
    return value;
}

// --- the projection's frustum ---

struct Frustum {
    double Left, Right, Bottom, Top, Near, Far;
};

// Bounds of a glFrustum matrix: m0 = 2n/(r-l), m5 = 2n/(t-b), m8 = (r+l)/(r-l),
// m9 = (t+b)/(t-b), m10 = -(f+n)/(f-n), m14 = -2fn/(f-n).
Frustum FrustumOf(const Matrix& M) {
    const double n = M[14] / (M[10] - 1.0), f = M[14] / (M[10] + 1.0);
    const double width = 2 * n / M[0], height = 2 * n / M[5];
    const double sumX = M[8] * width, sumY = M[9] * height;
    return {(sumX - width) / 2, (sumX + width) / 2, (sumY - height) / 2, (sumY + height) / 2, n, f};
}

// The projection and viewport that a set-up for a W x H client area leaves.
void ExpectProjectionFor(int W, int H) {
    const std::string size = std::to_string(W) + " x " + std::to_string(H);
    const Matrix m = GetMatrix(GL_PROJECTION_MATRIX);
    EXPECT_EQ(m[11], -1.0f) << size << ": a perspective projection";
    EXPECT_EQ(m[15], 0.0f) << size;
    const Frustum f = FrustumOf(m);
    const double top = 0.1 * H / W;
    EXPECT_NEAR(f.Left, -0.1, 1e-6) << size;
    EXPECT_NEAR(f.Right, 0.1, 1e-6) << size;
    EXPECT_NEAR(f.Bottom, -top, 1e-6) << size;
    EXPECT_NEAR(f.Top, top, 1e-6) << size;
    EXPECT_NEAR(f.Near, 0.3, 1e-5) << size;
    EXPECT_NEAR(f.Far, 100.0, 0.05) << size;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, W, H})) << size;
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW) << size;
}

// Lighting, colour material, ambient, blending and fog parameters as a lighting set-up leaves them.
void ExpectLightingSetUp(float Ambient, const std::string& After) {
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << After;
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL)) << After;
    EXPECT_EQ(GetInt(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK) << After;
    EXPECT_EQ(GetInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE) << After;
    EXPECT_EQ(GetFloat4(GL_LIGHT_MODEL_AMBIENT), (Vec4{Ambient, Ambient, Ambient, 1.0f})) << After;
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << After;
    EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_SRC_ALPHA) << After;
    EXPECT_EQ(GetInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA) << After;
    EXPECT_EQ(GetFloat4(GL_FOG_COLOR), (Vec4{1.0f, 1.0f, 1.0f, 1.0f})) << After;
    EXPECT_EQ(GetFloat(GL_FOG_START), 0.0f) << After;
    EXPECT_EQ(GetFloat(GL_FOG_END), 100.0f) << After;
    EXPECT_EQ(GetInt(GL_FOG_MODE), GL_LINEAR) << After;
}

// The hooks' names from a log, without the frames' entries.
std::vector<std::string> SetUpHooks(const std::vector<std::string>& Log) {
    std::vector<std::string> hooks;
    for (const std::string& entry : Log)
        if (entry == "SetupLighting" || entry == "SetupLights") hooks.push_back(entry);
    return hooks;
}

class SetupFrame : public testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&Dialogs);
        Form = MakeForm<TPlacedLightForm>();
    }
    void TearDown() override {
        Form.reset();
        PlatformTesting::InjectFailure(Failure::Activation, false);
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // Shows the form with the given client area; frames it draws then can be read back.
    void ShowAt(int Width, int Height) {
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return WindowOf(*Form)->isExposed(); }));
        ASSERT_TRUE(ResizeClient(*Form, Width, Height));
    }
    // Puts the camera back where construction left it.
    void ResetCamera() {
        Form->FCameraPhi = Form->FCameraTheta = Form->FCameraX = Form->FCameraY = 0;
        Form->FDragPhi = Form->FDragTheta = Form->FDragX = Form->FDragY = 0;
        Form->FCameraR = 10.0f;
    }

    std::vector<PlatformTesting::DialogRecord> Dialogs;
    FormPtr<TPlacedLightForm> Form;
};

// --- projection ---

TEST_F(SetupFrame, ProjectionKeepsTheHorizontalOpeningAndFollowsTheAspect) {
    const std::pair<int, int> sizes[] = {{800, 400}, {300, 300}, {250, 500}};
    for (const auto& [w, h] : sizes) {
        Form->Log.clear();
        ASSERT_TRUE(ResizeClient(*Form, w, h));
        EXPECT_FALSE(SetUpHooks(Form->Log).empty()) << "the size message ran a set-up";
        ExpectProjectionFor(w, h);
    }
}

// The window system never reports an empty client area, but Qt reports the size it was asked for
// at once: a set-up run right after the request sees the zero.
TEST_F(SetupFrame, EmptyClientAreaDoesNoHarmAndTheNextSetUpRestoresTheProjection) {
    struct EmptyCase {
        int W, H;
        bool KeepsIdentity;  // GL rejects a frustum whose bottom equals its top
    };
    const EmptyCase cases[] = {{0, 400, false}, {800, 0, true}};
    for (const EmptyCase& c : cases) {
        const std::string size = std::to_string(c.W) + " x " + std::to_string(c.H);
        ASSERT_TRUE(ResizeClient(*Form, 640, 480));
        WindowOf(*Form)->resize(c.W, c.H);
        ASSERT_EQ(Form->ClientWidth(), c.W) << size;
        ASSERT_EQ(Form->ClientHeight(), c.H) << size;
        Form->Log.clear();
        Form->SetupViewport();
        EXPECT_EQ(Form->Log, (std::vector<std::string>{"SetupLighting", "SetupLights"})) << size;
        if (c.KeepsIdentity) {
            EXPECT_EQ(GetMatrix(GL_PROJECTION_MATRIX), Identity()) << size;
        }
        EXPECT_TRUE(Dialogs.empty()) << size;
        // The window system answers with at least one pixel; that answer must not overtake the next size.
        ASSERT_TRUE(WaitFor([&] { return Form->ClientWidth() != c.W || Form->ClientHeight() != c.H; })) << size;
        ASSERT_TRUE(ResizeClient(*Form, 400, 300)) << size;
        ExpectProjectionFor(400, 300);
    }
}

// --- lighting and fog set-up ---

TEST_F(SetupFrame, ConstructionSetsUpOnceWithTheDefaultAmbientAndNoLightOrFog) {
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"SetupLighting", "SetupLights"}));
    ExpectLightingSetUp(0.3f, "construction");
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    for (GLenum light = GL_LIGHT0; light < GL_LIGHT0 + 8; ++light)
        EXPECT_FALSE(glIsEnabled(light)) << "light " << light - GL_LIGHT0;
}

// Each occasion of a set-up switches off and spoils what the set-up owns first: the set-up
// gives all of it back, runs SetupLights once after the ambient and before blending and fog,
// and leaves the fog switch alone.
TEST_F(SetupFrame, EachSetUpReappliesItsStateAroundOneSetupLights) {
    struct Occasion {
        const char* Name;
        std::function<void()> Run;
        bool Viewport;  // the whole SetupViewport runs, not SetupLighting alone
        float Ambient;
        bool Fog;
    };
    const Occasion occasions[] = {
        {"resize", [&] { ASSERT_TRUE(ResizeClient(*Form, 640, 360)); }, true, 0.3f, true},
        {"maximise toggle", [&] { Form->ToggleMaximized(); }, true, 0.3f, false},
        {"ambient change", [&] { Form->SetNatezenieSwiatlaOtoczenia(0.6f); }, false, 0.6f, true},
    };
    for (const Occasion& o : occasions) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT, GL_SPECULAR);
        const Vec4 spoiltAmbient = {0.9f, 0.8f, 0.7f, 0.5f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, spoiltAmbient.data());
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        const Vec4 spoiltFog = {0.1f, 0.2f, 0.3f, 0.4f};
        glFogfv(GL_FOG_COLOR, spoiltFog.data());
        glFogf(GL_FOG_START, 5.0f);
        glFogf(GL_FOG_END, 50.0f);
        glFogf(GL_FOG_MODE, GL_EXP);
        if (o.Fog) glEnable(GL_FOG);
        else glDisable(GL_FOG);
        if (o.Viewport) {
            glDisable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
        }

        Vec4 ambientInside{};
        bool blendInside = true;
        GLfloat fogEndInside = 0;
        GLint modeInside = 0;
        Form->OnSetupLights = [&] {
            ambientInside = GetFloat4(GL_LIGHT_MODEL_AMBIENT);
            blendInside = glIsEnabled(GL_BLEND);
            fogEndInside = GetFloat(GL_FOG_END);
            modeInside = GetInt(GL_MATRIX_MODE);
        };
        Form->Log.clear();
        o.Run();
        Form->OnSetupLights = nullptr;

        const std::vector<std::string> hooks = SetUpHooks(Form->Log);
        ASSERT_FALSE(hooks.empty()) << o.Name;
        for (size_t i = 0; i < hooks.size(); ++i)
            EXPECT_EQ(hooks[i], i % 2 ? "SetupLights" : "SetupLighting") << o.Name << ", hook " << i;
        EXPECT_EQ(hooks.size() % 2, 0u) << o.Name;
        EXPECT_EQ(ambientInside, (Vec4{o.Ambient, o.Ambient, o.Ambient, 1.0f})) << o.Name;
        EXPECT_FALSE(blendInside) << o.Name;
        EXPECT_EQ(fogEndInside, 50.0f) << o.Name;
        EXPECT_EQ(modeInside, GL_MODELVIEW) << o.Name;

        ExpectLightingSetUp(o.Ambient, o.Name);
        EXPECT_EQ(glIsEnabled(GL_FOG) != 0, o.Fog) << o.Name;
        if (o.Viewport) {
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << o.Name;
            EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW) << o.Name;
        }
    }
}

// GL keeps a light's position in eye coordinates, transformed by the model-view matrix current
// when it was given.
TEST_F(SetupFrame, LightsArePlacedUnderTheMatrixTheLastFrameLeft) {
    ExpectNear(GetLight4(GL_LIGHT2, GL_POSITION), kLightPosition, 1e-6f, "at construction");

    Form->FCameraPhi = 30.0f;
    Form->FCameraTheta = 40.0f;
    Form->FCameraX = 0.5f;
    Form->RenderFrame();
    const Vec4 expected = Transform(Form->SceneMatrix, kLightPosition);
    ASSERT_TRUE(ResizeClient(*Form, 320, 240));
    ExpectNear(GetLight4(GL_LIGHT2, GL_POSITION), expected, 1e-5f, "after a turned frame and a resize");
}

// --- what draws ---

TEST_F(SetupFrame, DrawingWritersDrawOneFrameAndStoreOnlyWritersNone) {
    struct Write {
        const char* Name;
        std::function<void(TPlacedLightForm&)> Run;
        int Frames;
    };
    const Write writes[] = {
        {"KolorTla, same value", [](TPlacedLightForm& f) { f.SetKolorTla(f.KolorTla()); }, 1},
        {"Mgla, fog off as it is", [](TPlacedLightForm& f) { f.SetMgla(false); }, 1},
        {"Mgla, fog on as it is",
         [](TPlacedLightForm& f) {
             glEnable(GL_FOG);
             f.SetMgla(true);
         },
         1},
        {"NatezenieSwiatlaOtoczenia", [](TPlacedLightForm& f) { f.SetNatezenieSwiatlaOtoczenia(0.45f); }, 1},
        {"ObslugaMyszy", [](TPlacedLightForm& f) { f.SetObslugaMyszy(!f.ObslugaMyszy()); }, 0},
        {"NieruchomyPokoj", [](TPlacedLightForm& f) { f.SetNieruchomyPokoj(!f.NieruchomyPokoj()); }, 0},
        {"NieruchomyPokoj_Kolor", [](TPlacedLightForm& f) { f.SetNieruchomyPokoj_Kolor(0x00FF00); }, 0},
        {"Teksturowanie", [](TPlacedLightForm& f) { f.SetTeksturowanie(!f.Teksturowanie()); }, 0},
        {"SwobodneObroty", [](TPlacedLightForm& f) { f.SetSwobodneObroty(!f.SwobodneObroty()); }, 0},
        {"SwobodneObrotyWygaszanie", [](TPlacedLightForm& f) { f.SetSwobodneObrotyWygaszanie(0.7f); }, 0},
    };
    for (const Write& w : writes) {
        const int before = Form->Frames;
        w.Run(*Form);
        EXPECT_EQ(Form->Frames - before, w.Frames) << w.Name;
    }
}

// --- the frame ---

TEST_F(SetupFrame, BackgroundAndRoomColoursTakeTheThreeLowBytes) {
    struct ColourCase {
        TColor Colour;
        std::array<GLfloat, 3> Rgb;
    };
    const ColourCase cases[] = {
        {0x00FF0000, {0.0f, 0.0f, 1.0f}},                         // blue, the room's default
        {0x80336699, {153 / 255.0f, 102 / 255.0f, 51 / 255.0f}},  // the top byte is ignored
    };
    Vec4 roomColour{};
    Form->OnDrawScene = [&] { roomColour = GetFloat4(GL_CURRENT_COLOR); };
    Form->SetNieruchomyPokoj(true);
    for (const ColourCase& c : cases) {
        const auto [r, g, b] = c.Rgb;
        Form->SetNieruchomyPokoj_Kolor(c.Colour);
        Form->SetKolorTla(c.Colour);
        const std::string colour = std::to_string(c.Colour);
        ExpectNear(GetFloat4(GL_COLOR_CLEAR_VALUE), Vec4{r, g, b, 0.0f}, 1e-6f, "clear colour " + colour);
        ExpectNear(roomColour, Vec4{r, g, b, 1.0f}, 1e-6f, "room colour " + colour);
    }
}

TEST_F(SetupFrame, RoomFillsTheWindowWhereverTheCameraGoes) {
    const int w = 160, h = 120;
    ASSERT_NO_FATAL_FAILURE(ShowAt(w, h));
    Form->SetKolorTla(0x00FF00);
    Form->SetNieruchomyPokoj(true);
    // The viewer stands in the open face of the box: every pixel shows a wall, lit by the
    // ambient light alone, 0.3 of the room's blue.
    const Pixel wall = {0, 0, static_cast<int>(std::lround(0.3 * 255))};
    // Corners, edge middles and the centre.
    const std::pair<int, int> points[] = {
        {1, 1},     {w / 2, 1},     {w - 2, 1},      //
        {1, h / 2}, {w / 2, h / 2}, {w - 2, h / 2},  //
        {1, h - 2}, {w / 2, h - 2}, {w - 2, h - 2},
    };
    std::vector<Pixel> seen;
    // The room is drawn before the scene: the back buffer holds it when DrawScene runs.
    Form->OnDrawScene = [&] {
        for (const auto& [x, y] : points) seen.push_back(ReadPixel(GL_BACK, x, y));
    };
    struct CameraCase {
        const char* Name;
        std::function<void()> Move;
    };
    const CameraCase cameras[] = {
        {"unmoved", [] {}},
        {"turned", [&] { Form->FCameraPhi = 90.0f; }},
        {"tilted", [&] { Form->FCameraTheta = 45.0f; }},
        {"moved",
         [&] {
             Form->FCameraX = 2.0f;
             Form->FCameraY = -1.0f;
         }},
        {"zoomed out", [&] { Form->FCameraR = 20.0f; }},
        {"dragged",
         [&] {
             Form->FDragPhi = 30.0f;
             Form->FDragX = 1.0f;
         }},
    };
    for (const CameraCase& c : cameras) {
        ResetCamera();
        c.Move();
        seen.clear();
        Form->RenderFrame();
        ASSERT_EQ(seen.size(), std::size(points)) << c.Name;
        for (size_t i = 0; i < seen.size(); ++i)
            ExpectPixelNear(seen[i], wall,
                            std::string(c.Name) + " at " + std::to_string(points[i].first) + ", " +
                                std::to_string(points[i].second));
    }
}

// The room is a box 6 units wide and high round the eye, its back wall 24.9 units in front of
// it. Read from the depth buffer, before the scene draws, along the window's centre row and
// column: the back wall in the middle, the side walls (floor and ceiling) beyond its edges,
// nearer the further out they are seen.
TEST_F(SetupFrame, RoomsWallsStandAtTheirPlaces) {
    constexpr double kHalfSize = 3, kDepth = 24.9;
    constexpr double kNear = 0.3, kFar = 100, kHalfWidth = 0.1;  // the frustum at the near plane
    const int w = 160, h = 120;
    ASSERT_NO_FATAL_FAILURE(ShowAt(w, h));
    Form->SetNieruchomyPokoj(true);
    std::vector<GLfloat> row(w), column(h);
    Form->OnDrawScene = [&] {
        glReadPixels(0, h / 2, w, 1, GL_DEPTH_COMPONENT, GL_FLOAT, row.data());
        glReadPixels(w / 2, 0, 1, h, GL_DEPTH_COMPONENT, GL_FLOAT, column.data());
    };
    Form->RenderFrame();
    // Window depth back to the distance in front of the eye.
    const auto distance = [&](GLfloat Depth) {
        const double ndc = 2.0 * Depth - 1.0;
        return 2 * kFar * kNear / ((kFar + kNear) - ndc * (kFar - kNear));
    };
    // A wall at kHalfSize seen at Ndc (-1 .. 1 across the window) stands Scale * kHalfSize / |Ndc|
    // away, Scale being the near plane's distance over its half-extent along that axis.
    const auto check = [&](const std::vector<GLfloat>& Line, double HalfExtent, const char* Along) {
        const double scale = kNear / HalfExtent;
        const double edge = scale * kHalfSize / kDepth;  // the back wall's edge, in Ndc
        const int n = static_cast<int>(Line.size());
        for (int i = 0; i < n; ++i) {
            const double ndc = (2.0 * i + 1.0) / n - 1.0;
            // The pixels that the edge crosses hold either wall.
            if (std::fabs(std::fabs(ndc) - edge) < 2.0 / n) continue;
            const double expected = std::min(kDepth, scale * kHalfSize / std::fabs(ndc));
            EXPECT_NEAR(distance(Line[static_cast<size_t>(i)]), expected, 0.01 * expected) << Along << " " << i;
        }
    };
    check(row, kHalfWidth, "column");
    check(column, kHalfWidth * h / w, "row");
}

// With the axes on, they are drawn white under the camera and again in (100, 100, 255) under
// the scene's matrix after the scene. The camera is tilted 90 degrees about X, so the scene's
// Z axis points down the window while the camera's Y axis points up; full ambient light shows
// each in its own colour. The form stays hidden: no swap, so the back buffer keeps the frame.
TEST_F(SetupFrame, AxesAreDrawnUnderTheCameraAndAgainAfterTheScene) {
    const int w = 200, h = 200;
    ASSERT_TRUE(ResizeClient(*Form, w, h));
    Form->SetNatezenieSwiatlaOtoczenia(1.0f);
    Form->FShowAxes = true;
    Form->FCameraTheta = 90.0f;
    bool drawnAfterScene = false;
    Form->OnDrawScene = [&] { drawnAfterScene = true; };
    Form->RenderFrame();
    ASSERT_TRUE(drawnAfterScene);
    // An axis of length 1 at distance 10 spans 0.3 of the half window: 30 pixels here. The
    // vertical lines through the centre light the column left of it.
    const int column = w / 2 - 1;
    ExpectPixelNear(ReadPixel(GL_BACK, column, h / 2 + 15), Pixel{255, 255, 255}, "the camera's Y axis, up");
    ExpectPixelNear(ReadPixel(GL_BACK, column, h / 2 - 15), Pixel{100, 100, 255}, "the scene's Z axis, down");
    ExpectPixelNear(ReadPixel(GL_BACK, w / 2 + 40, h / 2), Pixel{0, 0, 0}, "beyond the X axes' end");
}

TEST_F(SetupFrame, TexturingIsOnExactlyWhileTheSceneIsDrawn) {
    // The scene switches texturing on itself: the frame switches it off after the scene anyway.
    Form->OnDrawScene = [] { glEnable(GL_TEXTURE_2D); };
    for (const bool textured : {true, false}) {
        Form->SetTeksturowanie(textured);
        Form->RenderFrame();
        EXPECT_EQ(Form->SceneTextured, textured) << textured;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << textured;
    }
}

TEST_F(SetupFrame, SceneMatrixIsCameraThenTranslationThenRotationsAboutYAndX) {
    Form->FCameraR = 15.0f;
    Form->FCameraX = 1.5f;
    Form->FDragX = 0.25f;
    Form->FCameraY = -0.5f;
    Form->FDragY = 0.75f;
    Form->FCameraPhi = 30.0f;
    Form->FDragPhi = 10.0f;
    Form->FCameraTheta = 20.0f;
    Form->FDragTheta = -5.0f;
    Form->RenderFrame();
    // gluLookAt from (0, 0, R) towards the origin with Y up is a shift by -R along Z.
    const Matrix expected = Product(Product(Product(Translation(0, 0, -15.0f), Translation(1.75f, 0.25f, 0)),
                                            Rotation(40.0f, {0, 1, 0})),
                                    Rotation(15.0f, {1, 0, 0}));
    ExpectNear(Form->SceneMatrix, expected, 1e-5f, "scene matrix");
}

// A small unlit square at the scene's origin, read back from the back buffer before the swap.
// At eye distance 10 linear fog from 0 to 100 leaves 0.9 of the colour and adds 0.1 of white.
TEST_F(SetupFrame, SceneOriginIsAtTheWindowCentreAndFogWhitensItByATenth) {
    const int w = 200, h = 100;
    ASSERT_NO_FATAL_FAILURE(ShowAt(w, h));
    Form->SetTeksturowanie(false);
    const float colour[3] = {0.2f, 0.6f, 1.0f};
    // The square's half-size 0.1 at distance 10 spans 3 pixels each way in this window.
    const int cx = w / 2, cy = h / 2;
    const std::pair<int, int> inside[] = {{cx - 1, cy - 1}, {cx, cy - 1}, {cx - 1, cy}, {cx, cy}};
    const std::pair<int, int> outside[] = {{cx - 7, cy}, {cx + 6, cy}, {cx, cy - 7}, {cx, cy + 6}};
    std::vector<Pixel> in, out;
    Form->OnDrawScene = [&] {
        glDisable(GL_LIGHTING);
        glColor3fv(colour);
        glBegin(GL_QUADS);
        glVertex3f(-0.1f, -0.1f, 0);
        glVertex3f(0.1f, -0.1f, 0);
        glVertex3f(0.1f, 0.1f, 0);
        glVertex3f(-0.1f, 0.1f, 0);
        glEnd();
        glEnable(GL_LIGHTING);
        for (const auto& [x, y] : inside) in.push_back(ReadPixel(GL_BACK, x, y));
        for (const auto& [x, y] : outside) out.push_back(ReadPixel(GL_BACK, x, y));
    };
    for (const bool fog : {false, true}) {
        const float kept = fog ? 0.9f : 1.0f;
        Pixel expected{};
        for (size_t i = 0; i < 3; ++i) expected[i] = static_cast<int>(std::lround(255 * (kept * colour[i] + 1 - kept)));
        in.clear();
        out.clear();
        Form->SetMgla(fog);
        ASSERT_EQ(in.size(), std::size(inside));
        for (const Pixel& p : in) ExpectPixelNear(p, expected, fog ? "fogged centre" : "centre");
        for (const Pixel& p : out) ExpectPixelNear(p, Pixel{0, 0, 0}, "around the centre");
    }
}

TEST_F(SetupFrame, FramesAndSetUpsDoNoHarmWithoutACurrentContext) {
    Form.reset();  // its destruction leaves no context current
    PlatformTesting::InjectFailure(Failure::Activation, true);
    auto form = MakeForm<TProbeForm>();
    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    form->SetNieruchomyPokoj(true);
    form->FShowAxes = true;
    form->FCameraPhi = 30.0f;
    form->RenderFrame();
    form->SetupViewport();
    form->SetKolorTla(0x336699);
    form->SetMgla(true);
    form->SetNatezenieSwiatlaOtoczenia(0.5f);
    EXPECT_EQ(form->Frames, 4);
    const auto scenes = [&] { return std::count(form->Log.begin(), form->Log.end(), "DrawScene"); };
    // Every frame of the window not yet shown went all the way through to the scene.
    EXPECT_EQ(scenes(), 4);
    // Through the window messages as well: size and paint, once the shown window is exposed.
    form->ToggleMaximized();
    ASSERT_TRUE(ResizeClient(*form, 320, 240));
    EXPECT_GT(form->Frames, 4);
    EXPECT_TRUE(WaitFor([&] { return form->CanBeSeen() && scenes() > 4; }));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}
