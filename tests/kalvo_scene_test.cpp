// TKalvo's scene size and view helpers on a shown window: the point under a pixel against the
// true point of a drawn plane and sphere, the screen's coordinates against where a drawn point
// lands, ShowEntireScene and the following planes judged on pixels, the pan that follows the
// mouse, the camera as shown during a drag, and OnResize after the set-up.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

constexpr double kPlaneHalf = 3.0;      // the plane z = 0 covers [-3, 3] x [-3, 3]
constexpr double kSphereZ = 1.0;        // the unit sphere's centre (0, 0, 1)
constexpr double kSphereRadius = 1.0;

// What the form's frame drew with, read from GL inside DrawScene: the true points are worked out
// from these, not from the framework's own arithmetic.
struct TGLView {
    GLdouble ModelView[16];
    GLdouble Projection[16];
    GLint Viewport[4];
};

TGLView ReadGLView() {
    TGLView v{};
    glGetDoublev(GL_MODELVIEW_MATRIX, v.ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, v.Projection);
    glGetIntegerv(GL_VIEWPORT, v.Viewport);
    return v;
}

struct TRay {
    TKalvoPoint From, Direction;
};

// The ray through a client pixel's centre, in scene coordinates.
TRay RayThrough(const TGLView& V, int X, int Y) {
    const double wx = X + 0.5, wy = V.Viewport[3] - (Y + 0.5);
    TKalvoPoint a{}, b{};
    gluUnProject(wx, wy, 0, V.ModelView, V.Projection, V.Viewport, &a.X, &a.Y, &a.Z);
    gluUnProject(wx, wy, 1, V.ModelView, V.Projection, V.Viewport, &b.X, &b.Y, &b.Z);
    return {a, {b.X - a.X, b.Y - a.Y, b.Z - a.Z}};
}

TKalvoPoint At(const TRay& R, double T) {
    return {R.From.X + T * R.Direction.X, R.From.Y + T * R.Direction.Y, R.From.Z + T * R.Direction.Z};
}

// The nearest point of the plane or the sphere on the ray, if any.
std::optional<TKalvoPoint> TruePoint(const TRay& R) {
    std::optional<double> nearest;
    const auto take = [&](double T) {
        if (T >= 0 && (!nearest || T < *nearest)) nearest = T;
    };
    if (R.Direction.Z != 0) {
        const double t = -R.From.Z / R.Direction.Z;
        const TKalvoPoint p = At(R, t);
        if (std::fabs(p.X) <= kPlaneHalf && std::fabs(p.Y) <= kPlaneHalf) take(t);
    }
    const TKalvoPoint o{R.From.X, R.From.Y, R.From.Z - kSphereZ};
    const TKalvoPoint& d = R.Direction;
    const double a = d.X * d.X + d.Y * d.Y + d.Z * d.Z, b = 2 * (o.X * d.X + o.Y * d.Y + o.Z * d.Z),
                 c = o.X * o.X + o.Y * o.Y + o.Z * o.Z - kSphereRadius * kSphereRadius;
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) take((-b - std::sqrt(disc)) / (2 * a));
    if (!nearest) return std::nullopt;
    return At(R, *nearest);
}

double Distance(const TKalvoPoint& A, const TKalvoPoint& B) {
    return std::sqrt((A.X - B.X) * (A.X - B.X) + (A.Y - B.Y) * (A.Y - B.Y) + (A.Z - B.Z) * (A.Z - B.Z));
}

void DrawPlaneAndSphere() {
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex3d(-kPlaneHalf, -kPlaneHalf, 0);
    glVertex3d(kPlaneHalf, -kPlaneHalf, 0);
    glVertex3d(kPlaneHalf, kPlaneHalf, 0);
    glVertex3d(-kPlaneHalf, kPlaneHalf, 0);
    glEnd();
    glPushMatrix();
    glTranslated(0, 0, kSphereZ);
    GLUquadric* q = gluNewQuadric();
    gluSphere(q, kSphereRadius, 96, 48);
    gluDeleteQuadric(q);
    glPopMatrix();
}

// A frame of the form's own: the plane and sphere from (0, 0, R) without the framework's frame.
class TOwnFrameForm : public TProbeForm {
public:
    void RenderFrame() override {
        ++Frames;
        MakeOwnContextCurrent(FDC);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(0, 0, Camera().R, 0, 0, 0, 0, 1, 0);
        DrawPlaneAndSphere();
        Seen = ReadGLView();
        SwapBuffers(FDC);
    }
    TGLView Seen{};
};

class SceneTest : public testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&Dialogs); }
    void TearDown() override {
        EXPECT_TRUE(Dialogs.empty());
        PlatformTesting::CaptureDialogs(nullptr);
    }
    static void ShowAt(TForm& Form, int Width, int Height) {
        Form.Show();
        ASSERT_TRUE(WaitFor([&] { return Form.CanBeSeen(); }));
        ASSERT_TRUE(ResizeClient(Form, Width, Height));
    }
    // A form drawing the plane and the sphere, recording the GL view of each frame.
    FormPtr<TProbeForm> PlaneAndSphere() {
        auto form = MakeForm<TProbeForm>();
        TProbeForm* f = form.get();
        f->OnDrawScene = [this] {
            DrawPlaneAndSphere();
            Seen = ReadGLView();
        };
        return form;
    }
    static TFramePixels Capture(TProbeForm& Form) {
        TFramePixels frame;
        CaptureNextSwap(Form.FDC, &frame);
        Form.RenderFrame();
        CaptureNextSwap(Form.FDC, nullptr);
        return frame;
    }
    static int Send(TKalvo& Form, UINT Number, WPARAM WParam = 0, LPARAM LParam = 0) {
        TMessage message = Msg(Number, WParam, LParam);
        Form.WndProc(message);
        return static_cast<int>(message.Result);
    }

    std::vector<PlatformTesting::DialogRecord> Dialogs;
    TGLView Seen{};
};

// --- the point under a pixel ---

// At pixels on the sphere and on the plane the point is the true one within 1 % of the camera's
// distance; the background and pixels outside the client area give false; so after a pan, a
// zoom and a resize.
TEST_F(SceneTest, PointUnderPixelIsTheNearestSurfaceDrawnThere) {
    auto form = PlaneAndSphere();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 400, 300));
    struct Step {
        const char* Name;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"at the start", [] {}},
        {"after a pan", [&] { TKalvoCamera c = form->Camera(); c.X = 0.7f; c.Y = -0.4f; c.Phi = 20; form->SetCamera(c); }},
        {"after a zoom", [&] { Send(*form, WM_MOUSEWHEEL, static_cast<WPARAM>(MakeLParam(0, -240)), 0); }},
        {"after a resize", [&] { ASSERT_TRUE(ResizeClient(*form, 260, 380)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do();
        const int w = form->ClientWidth(), h = form->ClientHeight();
        // The window's middle, a point on the plane beside the sphere, and a corner beyond both.
        for (const auto& [x, y] : {std::pair{w / 2, h / 2}, std::pair{w / 2 + w * 3 / 10, h / 2 - h / 10},
                                   std::pair{w / 2 - w * 2 / 10, h / 2 + h / 5}, std::pair{1, 1}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            TKalvoPoint picked{};
            const bool found = form->PointUnderPixel(x, y, picked);
            const std::optional<TKalvoPoint> truth = TruePoint(RayThrough(Seen, x, y));
            ASSERT_EQ(found, truth.has_value());
            if (found) {
                EXPECT_LT(Distance(picked, *truth), 0.01 * form->Camera().R);
            }
        }
        TKalvoPoint untouched{7, 7, 7};
        for (const auto& [x, y] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{w, 5}, std::pair{5, h}})
            EXPECT_FALSE(form->PointUnderPixel(x, y, untouched)) << x << "," << y;
        EXPECT_EQ(untouched.X, 7);
    }
}

// The room is a surface too: a pixel beyond the scene gives a point on one of its walls (eye
// coordinates x or y = +-3, or z = -24.9).
TEST_F(SceneTest, PointUnderPixelFindsTheRoomWhereItIsOn) {
    auto form = PlaneAndSphere();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 400, 300));
    TKalvoPoint picked{};
    ASSERT_FALSE(form->PointUnderPixel(1, 1, picked));
    form->SetNieruchomyPokoj(true);
    ASSERT_TRUE(form->PointUnderPixel(1, 1, picked));
    const GLdouble* m = Seen.ModelView;
    const double ex = m[0] * picked.X + m[4] * picked.Y + m[8] * picked.Z + m[12];
    const double ey = m[1] * picked.X + m[5] * picked.Y + m[9] * picked.Z + m[13];
    const double ez = m[2] * picked.X + m[6] * picked.Y + m[10] * picked.Z + m[14];
    const double off = std::min({std::fabs(std::fabs(ex) - 3), std::fabs(std::fabs(ey) - 3), std::fabs(ez + 24.9)});
    EXPECT_LT(off, 0.1) << ex << "," << ey << "," << ez;
}

// A RenderFrame of the form's own is read as it swaps, and an unseen window gives false.
TEST_F(SceneTest, PointUnderPixelReadsAFrameOfTheFormsOwnAndNothingUnseen) {
    auto form = MakeForm<TOwnFrameForm>();
    TKalvoPoint picked{};
    EXPECT_FALSE(form->PointUnderPixel(10, 10, picked)) << "never shown";
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 300, 300));
    for (const auto& [x, y] : {std::pair{150, 150}, std::pair{250, 160}}) {
        const std::optional<TKalvoPoint> truth = TruePoint(RayThrough(form->Seen, x, y));
        ASSERT_TRUE(truth);
        ASSERT_TRUE(form->PointUnderPixel(x, y, picked));
        EXPECT_LT(Distance(picked, *truth), 0.1) << x << "," << y;
    }
    form->Close();
    ASSERT_TRUE(WaitFor([&] { return !form->CanBeSeen(); }));
    EXPECT_FALSE(form->PointUnderPixel(150, 150, picked));
}

// A DrawScene that asks for the point under a pixel during the pick's own frame gets false, and
// the pick still answers: no frame inside the frame without end.
TEST_F(SceneTest, PointUnderPixelFromWithinItsFrameGivesFalse) {
    auto form = PlaneAndSphere();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 300, 300));
    std::vector<bool> inner;
    const auto draw = form->OnDrawScene;
    form->OnDrawScene = [&] {
        draw();
        TKalvoPoint p{};
        if (inner.size() < 10) inner.push_back(form->PointUnderPixel(150, 150, p));
    };
    TKalvoPoint picked{};
    inner.clear();
    EXPECT_TRUE(form->PointUnderPixel(150, 150, picked));
    EXPECT_EQ(inner, std::vector<bool>{false});
}

// --- the screen's coordinates ---

// Projection and unprojection undo each other, and a point drawn lands on the pixel that
// ProjectedCoordinatesOf names, whatever the camera and centre.
TEST_F(SceneTest, ScreenCoordinatesRoundTripAndNameThePixelADrawnPointLandsOn) {
    TKalvoPoint dot{0.37, -0.81, 0.52};
    auto form = MakeForm<TProbeForm>();
    form->OnDrawScene = [&] {
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        glBegin(GL_POINTS);
        glVertex3d(dot.X, dot.Y, dot.Z);
        glEnd();
    };
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 333, 257));
    const TKalvoCamera cameras[] = {{10, 0, 0, 0, 0}, {6, 0.5f, -0.25f, 30, -20}, {5, -0.2f, 0.1f, 200, 75}};
    const TKalvoPoint centres[] = {{0, 0, 0}, {0.3, -0.5, 0.2}};
    for (const TKalvoPoint& centre : centres)
        for (const TKalvoCamera& camera : cameras) {
            SCOPED_TRACE("R " + std::to_string(camera.R) + ", centre x " + std::to_string(centre.X));
            form->SetSceneCenter(centre);
            form->SetCamera(camera);
            const TFramePixels frame = Capture(*form);
            ASSERT_EQ(frame.Width, 333);
            std::vector<std::pair<int, int>> lit;
            for (int y = 0; y < frame.Height; ++y)
                for (int x = 0; x < frame.Width; ++x)
                    if (frame.Rgb[static_cast<size_t>((y * frame.Width + x) * 3)] > 128) lit.emplace_back(x, y);
            ASSERT_EQ(lit.size(), 1u);
            const TKalvoPoint screen = form->ProjectedCoordinatesOf(dot);
            EXPECT_EQ(static_cast<int>(std::floor(screen.X)), lit[0].first);
            EXPECT_EQ(static_cast<int>(std::floor(screen.Y)), lit[0].second);
            EXPECT_GT(screen.Z, 0);
            EXPECT_LT(screen.Z, 1);
            for (const TKalvoPoint& p : {dot, TKalvoPoint{-2, 1.5, 3}, TKalvoPoint{1e-3, 4, -5}}) {
                const TKalvoPoint back = form->UnprojectedCoordinatesOf(form->ProjectedCoordinatesOf(p));
                EXPECT_LT(Distance(back, p), 1e-9 * (1 + Distance(p, {0, 0, 0})));
            }
            const TKalvoPoint pixel{12.5, 200.25, 0.7};
            EXPECT_LT(Distance(form->ProjectedCoordinatesOf(form->UnprojectedCoordinatesOf(pixel)), pixel), 1e-6);
        }
}

// --- the scene's size and fitting ---

// A sphere fitted by ShowEntireScene is whole on screen, its outline 90 % of the smaller side,
// in the middle; nothing of it is clipped by the near plane (its front drawn alone) or the far
// plane (its back alone), however small, large or far from the origin it is, in windows of
// several shapes, and after zooming in and out with the wheel.
TEST_F(SceneTest, ShowEntireSceneFitsTheWholeSphereAndThePlanesNeverClipIt) {
    double radius = 1;
    TKalvoPoint centre{};
    GLenum culled = GL_BACK;
    auto form = MakeForm<TProbeForm>();
    form->OnDrawScene = [&] {
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        glEnable(GL_CULL_FACE);
        glCullFace(culled);
        glPushMatrix();
        glTranslated(centre.X, centre.Y, centre.Z);
        GLUquadric* q = gluNewQuadric();
        gluSphere(q, radius, 128, 64);
        gluDeleteQuadric(q);
        glPopMatrix();
        glDisable(GL_CULL_FACE);
    };
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return form->CanBeSeen(); }));
    struct Disc {
        int Count = 0, Left = 1 << 30, Right = -1, Top = 1 << 30, Bottom = -1;
    };
    const auto disc = [&] {
        const TFramePixels frame = Capture(*form);
        Disc d;
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x)
                if (frame.Rgb[static_cast<size_t>((y * frame.Width + x) * 3)] > 128) {
                    ++d.Count;
                    d.Left = std::min(d.Left, x), d.Right = std::max(d.Right, x);
                    d.Top = std::min(d.Top, y), d.Bottom = std::max(d.Bottom, y);
                }
        return d;
    };
    // The front half alone and the back half alone cover the same outline: a plane that cut
    // either would leave a hole in its half. Fitted, that outline is a whole disc.
    const auto expectWhole = [&](const char* When, bool Fitted) {
        SCOPED_TRACE(When);
        culled = GL_FRONT;
        const Disc back = disc();
        culled = GL_BACK;
        const Disc front = disc();
        ASSERT_GT(front.Count, 0);
        EXPECT_NEAR(back.Count, front.Count, 0.01 * front.Count);
        const double across = (front.Right - front.Left + 1 + front.Bottom - front.Top + 1) / 2.0;
        if (Fitted) {
            EXPECT_NEAR(front.Count, M_PI * across * across / 4, 0.02 * front.Count);
        }
    };
    const std::pair<int, int> windows[] = {{400, 300}, {240, 420}, {320, 320}};
    const TKalvoPoint directions[] = {{0, 0, 0}, {20, 0, 0}, {-7, 12, -14.5}};  // in radii
    for (const auto& [w, h] : windows) {
        ASSERT_TRUE(ResizeClient(*form, w, h));
        for (const double r : {0.002, 1.0, 5000.0})
            for (const TKalvoPoint& at : directions) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", radius " + std::to_string(r) +
                             ", centre at " + std::to_string(at.X) + "," + std::to_string(at.Y) + "," +
                             std::to_string(at.Z) + " radii");
                radius = r;
                centre = {at.X * r, at.Y * r, at.Z * r};
                form->SetSceneCenter(centre);
                form->SetSceneRadius(r);
                form->SetCamera({1, 3, -2, 35, -50});
                form->ShowEntireScene();
                EXPECT_EQ(form->Camera().X, 0);
                EXPECT_EQ(form->Camera().Phi, 35);
                const Disc d = disc();
                const double expected = 0.9 * std::min(w, h);
                EXPECT_NEAR(d.Right - d.Left + 1, expected, 2.5);
                EXPECT_NEAR(d.Bottom - d.Top + 1, expected, 2.5);
                EXPECT_NEAR((d.Left + d.Right + 1) / 2.0, w / 2.0, 1.5);
                EXPECT_NEAR((d.Top + d.Bottom + 1) / 2.0, h / 2.0, 1.5);
                expectWhole("fitted", true);
                for (int i = 0; i < 2; ++i) Send(*form, WM_MOUSEWHEEL, static_cast<WPARAM>(MakeLParam(0, -120)), 0);
                expectWhole("zoomed in", false);
                for (int i = 0; i < 4; ++i) Send(*form, WM_MOUSEWHEEL, static_cast<WPARAM>(MakeLParam(0, 120)), 0);
                expectWhole("zoomed out", true);
            }
    }
}

// Without a radius or a centre the projection is the fixed frustum; with a radius it follows
// the camera's distance, only GL_PROJECTION reloaded (no lighting set-up); back to none, fixed.
TEST_F(SceneTest, PlanesFollowTheDistanceOnlyWithARadius) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 400, 300));
    // Near and far from a frustum matrix: m10 = -(f + n) / (f - n), m14 = -2 f n / (f - n).
    const auto planes = [] {
        const Matrix m = GetMatrix(GL_PROJECTION_MATRIX);
        const double a = m[10], b = m[14];
        return std::pair{b / (a - 1), b / (a + 1)};
    };
    const auto expectPlanes = [&](double Near, double Far) {
        const auto [n, f] = planes();
        EXPECT_NEAR(n, Near, 1e-4 * Near);
        EXPECT_NEAR(f, Far, 1e-4 * Far);
    };
    expectPlanes(0.3, 100);
    form->Log.clear();
    form->SetSceneRadius(2);
    expectPlanes(10 - 2.02, 10 + 2.02);
    Send(*form, WM_MOUSEWHEEL, static_cast<WPARAM>(MakeLParam(0, 120)), 0);  // R 11
    expectPlanes(11 - 2.02, 11 + 2.02);
    form->SetCamera({1.5f, 0, 0, 0, 0});  // inside the sphere
    expectPlanes(0.002, 1.5 + 2.02);
    EXPECT_EQ(std::count(form->Log.begin(), form->Log.end(), "SetupLighting"), 0);
    form->SetSceneRadius(0);
    expectPlanes(0.3, 100);
    EXPECT_EQ(GetMatrix(GL_MATRIX_MODE)[0], GL_MODELVIEW);
}

// --- the pan that follows the mouse ---

// The point picked under the mouse where a right drag starts is under the mouse where it ends,
// at two distances; without PanFollowsMouse the drag keeps its 75 pixels to the unit.
TEST_F(SceneTest, PanFollowsMouseKeepsThePickedPointUnderTheMouse) {
    auto form = PlaneAndSphere();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 400, 300));
    form->SetPanFollowsMouse(true);
    struct Case {
        float Distance;
        int FromX, FromY, ToX, ToY;  // on the plane, off the sphere
    };
    for (const Case& c : {Case{10, 110, 90, 290, 200}, Case{25, 150, 110, 240, 180}}) {
        const float distance = c.Distance;
        const int fromX = c.FromX, fromY = c.FromY, toX = c.ToX, toY = c.ToY;
        SCOPED_TRACE("distance " + std::to_string(distance));
        form->SetCamera({distance, 0, 0, 0, 0});
        TKalvoPoint start{}, end{};
        ASSERT_TRUE(form->PointUnderPixel(fromX, fromY, start));
        Send(*form, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(fromX, fromY));
        Send(*form, WM_MOUSEMOVE, MK_RBUTTON, MakeLParam((fromX + toX) / 2, fromY));
        Send(*form, WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(toX, toY));
        ASSERT_TRUE(form->PointUnderPixel(toX, toY, end));
        EXPECT_LT(Distance(start, end), 0.01 * distance);
        Send(*form, WM_RBUTTONUP, 0, MakeLParam(toX, toY));
    }
    form->SetPanFollowsMouse(false);
    form->SetCamera({4, 0, 0, 0, 0});
    Send(*form, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(100, 100));
    Send(*form, WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(250, 25));
    EXPECT_FLOAT_EQ(form->FDragX, 2.0f);
    EXPECT_FLOAT_EQ(form->FDragY, 1.0f);
}

// A projection of the form's own that maps nothing back (all zero here) leaves the following
// pan without a step, never a camera of NaNs.
TEST_F(SceneTest, PanFollowsMouseUnderASingularProjectionDoesNotMove) {
    class TFlatForm : public TProbeForm {
    public:
        void SetupProjection() override {
            const GLdouble zero[16] = {};
            glLoadMatrixd(zero);
        }
    };
    auto form = MakeForm<TFlatForm>();
    form->SetPanFollowsMouse(true);
    Send(*form, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(100, 100));
    Send(*form, WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(150, 120));
    Send(*form, WM_RBUTTONUP, 0, MakeLParam(150, 120));
    EXPECT_EQ(form->Camera().X, 0);
    EXPECT_EQ(form->Camera().Y, 0);
}

// --- the camera as shown ---

// During a drag ShownCamera is the committed camera plus the drag of the last frame, its angles
// not reduced; Camera leaves the drag out; after the release both agree.
TEST_F(SceneTest, ShownCameraIsTheCommittedCameraPlusTheDrag) {
    auto form = MakeForm<TProbeForm>();
    form->SetCamera({8, 0.5f, 0.25f, 350, 10});
    EXPECT_EQ(form->ShownCamera().Phi, 350);
    Send(*form, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Send(*form, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(200, 80));  // 20 and -4 degrees
    TKalvoCamera shown = form->ShownCamera();
    EXPECT_FLOAT_EQ(shown.Phi, 370);
    EXPECT_FLOAT_EQ(shown.Theta, 6);
    EXPECT_EQ(form->Camera().Phi, 350);
    Send(*form, WM_LBUTTONUP, 0, MakeLParam(200, 80));  // commits, reduced, and draws nothing
    EXPECT_EQ(form->Camera().Phi, 10);
    EXPECT_FLOAT_EQ(form->ShownCamera().Phi, 370) << "the last frame's";
    Send(*form, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(100, 100));
    Send(*form, WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(175, 25));  // one unit right and up
    shown = form->ShownCamera();
    EXPECT_FLOAT_EQ(shown.X, 1.5f);
    EXPECT_FLOAT_EQ(shown.Y, 1.25f);
    EXPECT_FLOAT_EQ(shown.Phi, form->Camera().Phi);
    EXPECT_EQ(form->Camera().X, 0.5f);
    EXPECT_EQ(shown.R, 8);
}

// --- OnResize ---

// A size message runs OnResize once the viewport and projection are set up for the new size,
// before the frame; a handler's exception still lets the frame be drawn.
TEST_F(SceneTest, OnResizeRunsAfterTheSetUpAndBeforeTheFrame) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 300, 200));
    std::vector<std::string> seen;
    form->OnResize = [&](TObject* Sender) {
        EXPECT_EQ(Sender, form.get());
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        seen.push_back(std::to_string(viewport[2]) + "x" + std::to_string(viewport[3]) + " frames " +
                       std::to_string(form->Frames) + " " + form->Log.back());
    };
    const int frames = form->Frames;
    ASSERT_TRUE(ResizeClient(*form, 260, 180));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "260x180 frames " + std::to_string(frames) + " SetupLights");
    EXPECT_GT(form->Frames, frames);
    form->OnResize = [](TObject*) { throw Exception("Zmiana rozmiaru zawiodła"); };
    const int before = form->Frames;
    EXPECT_THROW(Send(*form, WM_SIZE), Exception);
    EXPECT_EQ(form->Frames, before + 1);
}

}  // namespace
