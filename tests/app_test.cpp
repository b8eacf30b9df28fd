// The teapot form: its state after construction, its lights, the scene's matrices, the
// feature keys fed to FormKeyDown, the about box and the close handler.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "Unit1.h"

using PlatformTesting::DialogRecord;

// --- GLUT's teapot, watched ---
// The test program's own glutSolidTeapot stands before freeglut's for every caller: it takes
// the material and light-model state that the teapot is drawn with, then draws it with
// freeglut's.
struct TeapotDrawing {
    int Calls = 0;
    // Starts at -1, outside GL's range of 0 to 128 for shininess, so a value that was never read
    // cannot pass for a real one.
    GLfloat Shininess = -1;
    std::array<GLfloat, 4> Specular{};
    GLint ColorControl = 0;
};
// Shared by the whole test program and counted up from its first teapot, so a test that checks it
// assigns {} before drawing its frame.
TeapotDrawing gTeapotDrawing;

void glutSolidTeapot(double Size) {
    ++gTeapotDrawing.Calls;
    // The state is read before freeglut draws, so the record holds what the caller had set for
    // this teapot.
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &gTeapotDrawing.Shininess);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, gTeapotDrawing.Specular.data());
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &gTeapotDrawing.ColorControl);
    using Draw = void (*)(double);
    // RTLD_NEXT looks for the name after this program in the search order; an ordinary lookup
    // could find this very function and recurse without end. The static keeps the pointer, so the
    // lookup is done once.
    static const auto freegluts = reinterpret_cast<Draw>(dlsym(RTLD_NEXT, "glutSolidTeapot"));
    freegluts(Size);
}

// The teapot form with its frames counted and its fields in reach.
class TTestForm1 : public TForm1 {
public:
    // Being an override, this also counts the frames that the form draws by itself, for instance
    // from a property's writer, which is how the tests tell one frame from two.
    void RenderFrame() override {
        ++Frames;
        TForm1::RenderFrame();
    }
    int Frames = 0;
    using TForm1::FTextures;
    using TKalvo::FCameraPhi;
    using TKalvo::FCameraR;
    using TKalvo::FCameraTheta;
    using TKalvo::FCameraX;
    using TKalvo::FCameraY;
    using TKalvo::FShowInfo;
    using TKalvo::FSpeedPhi;
    using TKalvo::FSpeedTheta;
    using TKalvo::FTimer;
};

// Builds a fresh form for each test, with the spin stopped and the frame count at zero. Dialogs
// raised while the form was being made are kept in a list of their own, so a test finds in Dialogs
// just what its own steps raised.
class TeapotForm : public testing::Test {
protected:
    void SetUp() override {
        // Capturing has to start before the form is made, or a dialog raised during construction
        // would not be recorded.
        PlatformTesting::CaptureDialogs(&Dialogs);
        Form = MakeForm<TTestForm1>();
        Form->FTimer->SetEnabled(false);  // keep the spin out of the way of the checks
        Form->Frames = 0;
        // The swap also leaves Dialogs empty, which lets the about box test expect exactly one
        // entry.
        ConstructionDialogs.swap(Dialogs);
    }
    void TearDown() override {
        // The form goes first, while dialogs are still captured; then the capture lets go of
        // Dialogs before the fixture destroys that vector.
        Form.reset();
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // Calls the key handler directly, without a window message, and returns how many frames it
    // drew, as the difference in the form's counter. The handler gets a local copy by reference,
    // so a change it made to the key would show against Key.
    int Press(WORD Key, TShiftState Shift = {}) {
        const int before = Form->Frames;
        WORD key = Key;
        Form->FormKeyDown(Form.get(), key, Shift);
        EXPECT_EQ(key, Key) << "the handler leaves the key as it was";
        return Form->Frames - before;
    }
    std::vector<DialogRecord> Dialogs;
    std::vector<DialogRecord> ConstructionDialogs;
    FormPtr<TTestForm1> Form;
};

// What the keys can change, to see that a key changed nothing.
struct Features {
    std::array<bool, 8> Lights;
    bool Blend, PointSmooth, LineSmooth, PolygonSmooth, Fog, Room, Texturing;
    float Ambient;
    // The ambient value is compared exactly: a key without effect leaves the very same float, so
    // no tolerance is needed.
    bool operator==(const Features& o) const {
        return Lights == o.Lights && Blend == o.Blend && PointSmooth == o.PointSmooth && LineSmooth == o.LineSmooth &&
               PolygonSmooth == o.PolygonSmooth && Fog == o.Fog && Room == o.Room && Texturing == o.Texturing &&
               Ambient == o.Ambient;
    }
};

// Half of the state comes from GL and half from the form. The GL half is read from whichever
// context is current, so the form's own must be current here.
Features Snapshot(TTestForm1& Form) {
    Features f{};
    // GL defines the light names as consecutive values, so GL_LIGHT0 + i names light i.
    for (GLenum i = 0; i < 8; ++i) f.Lights[i] = glIsEnabled(GL_LIGHT0 + i);
    f.Blend = glIsEnabled(GL_BLEND);
    f.PointSmooth = glIsEnabled(GL_POINT_SMOOTH);
    f.LineSmooth = glIsEnabled(GL_LINE_SMOOTH);
    f.PolygonSmooth = glIsEnabled(GL_POLYGON_SMOOTH);
    f.Fog = Form.Mgla();
    f.Room = Form.NieruchomyPokoj();
    f.Texturing = Form.Teksturowanie();
    f.Ambient = Form.NatezenieSwiatlaOtoczenia();
    return f;
}

TEST_F(TeapotForm, StateAfterConstruction) {
    EXPECT_TRUE(ConstructionDialogs.empty()) << "the texture is expected in the working directory";
    EXPECT_EQ(Form->Caption(), "Zobacz: https://en.wikipedia.org/wiki/Utah_teapot");
    EXPECT_EQ(Form->KolorTla(), 0u);
    EXPECT_FALSE(Form->NieruchomyPokoj());
    EXPECT_EQ(Form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    EXPECT_FALSE(Form->Mgla());
    EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), 0.5f);
    EXPECT_FALSE(Form->FShowInfo);
    EXPECT_TRUE(Form->ObslugaMyszy());
    EXPECT_TRUE(Form->SwobodneObroty());
    const Features f = Snapshot(*Form);
    EXPECT_EQ(f.Lights, (std::array<bool, 8>{false, true, false, false, true, false, false, false}));
    EXPECT_TRUE(f.Blend);
    EXPECT_FALSE(f.PointSmooth || f.LineSmooth || f.PolygonSmooth);
    EXPECT_TRUE(Form->Teksturowanie());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(Form->FTextures[0], 0u);
    // The form's texture is expected to be still bound after construction. The filter and format
    // queries below act on the bound texture, so they describe this one.
    EXPECT_EQ(static_cast<GLuint>(bound), Form->FTextures[0]);
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    GLint components = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &components);
    // The old component count 3 and GL_RGB both ask for an RGB texture, and either value is
    // accepted here.
    EXPECT_TRUE(components == 3 || components == GL_RGB) << components;
    // The spin: speeds 10 and 1 without damping (the fixture stopped the timer afterwards).
    EXPECT_EQ(Form->FSpeedPhi, 10.0f);
    EXPECT_EQ(Form->FSpeedTheta, 1.0f);
    EXPECT_EQ(Form->SwobodneObrotyWygaszanie(), 0.0f);
}

TEST(TeapotFormSpin, SpinsFromTheStartWithoutSlowingDown) {
    std::vector<DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    auto form = MakeForm<TTestForm1>();
    EXPECT_TRUE(form->FTimer->Enabled());
    // Ticks are called by hand, so the result does not depend on the clock. A tick turns the
    // camera by a tenth of the speed: 50 ticks at speeds 10 and 1 give 50 and 5 degrees.
    for (int i = 0; i < 50; ++i) form->FreeRotationTick(nullptr);
    EXPECT_FLOAT_EQ(form->FCameraPhi, 50.0f);
    EXPECT_NEAR(form->FCameraTheta, 5.0f, 1e-4);
    EXPECT_TRUE(form->FTimer->Enabled());
    EXPECT_EQ(form->FSpeedPhi, 10.0f);
    form.reset();
    PlatformTesting::CaptureDialogs(nullptr);
}

// The teapot form with its scene drawn unlit in white, or GLUT's teapot as it comes in its
// place; DrawScene reads the silhouette's bounds back from the buffer before the swap.
class TSilhouetteForm : public TTestForm1 {
public:
    // Draws one of the two teapots, then measures it. This has to happen inside DrawScene, because
    // the back buffer's content is undefined once the buffers are swapped.
    void DrawScene() override {
        glDisable(GL_LIGHTING);
        if (GlutsOwn) {
            glColor3ub(255, 255, 255);
            glutSolidTeapot(1.0);
        } else {
            TTestForm1::DrawScene();
        }
        glEnable(GL_LIGHTING);
        // Cleared first, so a frame with no bright pixel reports 0 by 0 and not the size measured
        // in the frame before.
        Width = Height = 0;
        const int w = ClientWidth(), h = ClientHeight();
        std::vector<GLubyte> grey(static_cast<size_t>(w) * static_cast<size_t>(h));
        glReadBuffer(GL_BACK);
        // Rows are packed without padding. With GL's default alignment of 4, a width of 401 would
        // take 404 bytes a row and run past the end of grey.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data());
        // The bounds start inside out, so the first bright pixel sets all four; x1 stays at -1
        // when there is none.
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (grey[static_cast<size_t>(y * w + x)] > 128) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        // Both bounds are inclusive, hence the + 1: columns 100 to 299 make a width of 200.
        if (x1 >= 0) Width = x1 - x0 + 1, Height = y1 - y0 + 1;
    }
    bool GlutsOwn = false;
    int Width = 0, Height = 0;
};

// Seen from the front, the teapot is 1.3 times as tall as GLUT's and as wide.
TEST(TeapotFormScene, TheTeapotIsStretchedBy1_3AlongY) {
    std::vector<DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    auto form = MakeForm<TSilhouetteForm>();
    // A tick of the spin between the two frames would turn the camera, and the silhouettes would
    // no longer be comparable.
    form->FTimer->SetEnabled(false);
    ASSERT_TRUE(ResizeClient(*form, 400, 400));
    form->FCameraPhi = form->FCameraTheta = 0;
    // Without the texture the teapot stays plain white; dark texels could fall below the
    // brightness threshold and shrink the silhouette.
    form->SetTeksturowanie(false);
    form->GlutsOwn = true;
    form->RenderFrame();
    const int plainWidth = form->Width, plainHeight = form->Height;
    form->GlutsOwn = false;
    form->RenderFrame();
    // Stops the test before the divisions below if nothing was drawn. It also keeps the silhouette
    // large enough for the tolerance: at a height of 100, one pixel is worth 0.01 of the ratio.
    ASSERT_GT(plainHeight, 50) << "GLUT's teapot not drawn";
    EXPECT_NEAR(static_cast<double>(form->Height) / plainHeight, 1.3, 0.02);
    EXPECT_NEAR(static_cast<double>(form->Width) / plainWidth, 1.0, 0.02);
    form.reset();
    PlatformTesting::CaptureDialogs(nullptr);
}

TEST_F(TeapotForm, Light4StandsBelowTheEyeAfterConstruction) {
    // Its last placement went through the camera of the frames before it: 10 units away.
    const auto pos = GetLight4(GL_LIGHT4, GL_POSITION);
    // GL transforms a light's position by the modelview matrix at the time it is set and returns
    // it in eye coordinates, so the origin here is the eye itself.
    EXPECT_NEAR(pos[0], 0.0f, 1e-5);
    EXPECT_NEAR(pos[1], -10.0f, 1e-5);
    EXPECT_NEAR(pos[2], 0.0f, 1e-5);
    // A w of 1 makes it a positional light; light 1 below has w 0 and is directional.
    EXPECT_EQ(pos[3], 1.0f);
    EXPECT_EQ(GetLight4(GL_LIGHT4, GL_DIFFUSE), (std::array<GLfloat, 4>{0.3f, 0.3f, 0.3f, 1.0f}));
    EXPECT_EQ(GetLight4(GL_LIGHT4, GL_SPECULAR), (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    GLfloat cutoff = 0;
    glGetLightfv(GL_LIGHT4, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 60.0f);
    EXPECT_EQ(GetLight4(GL_LIGHT1, GL_DIFFUSE), (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    // Light 1 keeps GL's initial directional position and no specular part.
    EXPECT_EQ(GetLight4(GL_LIGHT1, GL_POSITION), (std::array<GLfloat, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(GetLight4(GL_LIGHT1, GL_SPECULAR), (std::array<GLfloat, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(TeapotForm, BetweenFramesTheMatrixIsTheScenesWithTheScalingUndone) {
    // The five camera values are non-zero and differ in size, so a swapped axis, a lost sign or a
    // missing step would show in the matrix.
    Form->FCameraPhi = 30.0f;
    Form->FCameraTheta = -20.0f;
    Form->FCameraX = 0.5f;
    Form->FCameraY = -0.25f;
    Form->FCameraR = 12.0f;
    Form->RenderFrame();
    // Taken before glLoadIdentity below, which replaces the form's matrix with the one built for
    // comparison.
    const Matrix after = GetMatrix(GL_MODELVIEW_MATRIX);
    // The same placement built with GL's own matrix operations.
    glLoadIdentity();
    gluLookAt(0, 0, 12.0, 0, 0, 0, 0, 1, 0);
    glTranslatef(0.5f, -0.25f, 0.0f);
    glRotatef(30.0f, 0, 1, 0);
    // The order counts, because rotations do not commute: the last call applies to a vertex first,
    // so the scene is tilted about x, then turned about y, then moved.
    glRotatef(-20.0f, 1, 0, 0);
    const Matrix expected = GetMatrix(GL_MODELVIEW_MATRIX);
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(after[i], expected[i], 1e-5) << i;
    // The teapot's material is back to GL's initial one.
    std::array<GLfloat, 4> specular{};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular.data());
    EXPECT_EQ(specular, (std::array<GLfloat, 4>{0, 0, 0, 1}));
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SINGLE_COLOR);
}

// The teapot is drawn with a white highlight of shininess 100, added after the texture.
TEST_F(TeapotForm, TheTeapotIsDrawnShinyWithItsHighlightAfterTheTexture) {
    gTeapotDrawing = {};
    Form->RenderFrame();
    // Asserted, since without a call the fields below would still hold their defaults and say
    // nothing about the drawing.
    ASSERT_EQ(gTeapotDrawing.Calls, 1);
    EXPECT_EQ(gTeapotDrawing.Shininess, 100.0f);
    EXPECT_EQ(gTeapotDrawing.Specular, (std::array<GLfloat, 4>{1, 1, 1, 1}));
    EXPECT_EQ(gTeapotDrawing.ColorControl, GL_SEPARATE_SPECULAR_COLOR);
}

// --- keys ---

struct PlainKeyCase {
    WORD Key;
    TShiftState Shift;
};

// Checks that unassigned keys, and command keys pressed with a modifier or mouse button, draw one
// frame and leave the features alone. Features does not include the camera, so for the arrow keys
// this says nothing about movement.
TEST_F(TeapotForm, KeysWithoutACommandOnlyDraw) {
    const PlainKeyCase cases[] = {
        {VK_NUMPAD0 + 1, {}},
        {VK_SUBTRACT, {}},
        {VK_ADD, {}},
        {VK_DECIMAL, {}},
        {VK_F5, {}},
        {'Q', {}},
        {VK_LEFT, {}},
        {VK_UP, {}},
        {VK_RIGHT, {}},
        {VK_DOWN, {}},
        {'8', {}},
        {'A', {TShiftFlag::ssShift}},
        {'T', {TShiftFlag::ssCtrl}},
        {'1', {TShiftFlag::ssAlt}},
        {VK_OEM_PLUS, {TShiftFlag::ssShift}},  // a typed '+' is shifted: no command
        {'B', {TShiftFlag::ssLeft}},           // a mouse button held
        {'M', {TShiftFlag::ssRight}},
        {'N', {TShiftFlag::ssMiddle}},
        {'4', {TShiftFlag::ssDouble}},
    };
    for (const PlainKeyCase& c : cases) {
        const Features before = Snapshot(*Form);
        EXPECT_EQ(Press(c.Key, c.Shift), 1) << c.Key;
        EXPECT_TRUE(Snapshot(*Form) == before) << c.Key;
    }
}

TEST_F(TeapotForm, FeatureKeysToggleTheirFeature) {
    // State reads the feature afresh at each call, from GL or from the form, so the same case can
    // be checked before and after a press.
    struct ToggleCase {
        WORD Key;
        int Frames;  // the fog's writer draws a frame of its own
        std::function<bool()> State;
    };
    const ToggleCase cases[] = {
        {'B', 1, [] { return glIsEnabled(GL_BLEND) != 0; }},
        {'M', 2, [&] { return Form->Mgla(); }},
        {'N', 1, [&] { return Form->NieruchomyPokoj(); }},
        {'T', 1, [&] { return Form->Teksturowanie(); }},
        {'2', 1, [] { return glIsEnabled(GL_LIGHT2) != 0; }},
        {'7', 1, [] { return glIsEnabled(GL_LIGHT7) != 0; }},
    };
    for (const ToggleCase& c : cases) {
        const bool initial = c.State();
        EXPECT_EQ(Press(c.Key), c.Frames) << c.Key;
        EXPECT_NE(c.State(), initial) << c.Key;
        // The second press restores the initial state, so each case starts from the form as it was
        // constructed.
        EXPECT_EQ(Press(c.Key), c.Frames) << c.Key;
        EXPECT_EQ(c.State(), initial) << c.Key;
    }
}

TEST_F(TeapotForm, PointSmoothingAloneDecidesTheAntiAliasingKey) {
    // The flags are deliberately mixed: if A flipped each flag separately, line smoothing would go
    // off here while the other two came on.
    glEnable(GL_LINE_SMOOTH);  // point smoothing is off: A switches all three on
    EXPECT_EQ(Press('A'), 1);
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH) && glIsEnabled(GL_LINE_SMOOTH) && glIsEnabled(GL_POLYGON_SMOOTH));
    glDisable(GL_POLYGON_SMOOTH);  // point smoothing is on: A switches all three off
    EXPECT_EQ(Press('A'), 1);
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH) || glIsEnabled(GL_LINE_SMOOTH) || glIsEnabled(GL_POLYGON_SMOOTH));
}

// Pressing 1, 4 and B switches off what construction had switched on. A resize, a change of the
// maximized state and a new ambient intensity must each bring all three back, which also readies
// them for the next round.
TEST_F(TeapotForm, LightKeysLastUntilTheNextLightingSetUp) {
    const std::function<void()> setUps[] = {
        [&] { ASSERT_TRUE(ResizeClient(*Form, 640, 360)); },
        [&] { Form->ToggleMaximized(); },
        [&] { Form->SetNatezenieSwiatlaOtoczenia(0.4f); },
    };
    for (const auto& setUp : setUps) {
        EXPECT_EQ(Press('1'), 1);
        EXPECT_EQ(Press('4'), 1);
        EXPECT_EQ(Press('B'), 1);
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1) || glIsEnabled(GL_LIGHT4) || glIsEnabled(GL_BLEND));
        setUp();
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1) && glIsEnabled(GL_LIGHT4) && glIsEnabled(GL_BLEND));
    }
}

TEST_F(TeapotForm, KeyZeroLightsLightZeroWithGLsInitialWhite) {
    EXPECT_EQ(Press('0'), 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(GetLight4(GL_LIGHT0, GL_DIFFUSE), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    // The set-up that switches lights 1 and 4 on again must leave light 0 burning, so the next
    // press of 0 switches it off.
    Form->SetNatezenieSwiatlaOtoczenia(0.6f);  // a set-up does not touch light 0
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(Press('0'), 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

// Presses until the ambient intensity stops changing, as the writer's clamp decides.
int PressesToReach(float Start, double Step, float Limit) {
    // The loop ends only if Step leads towards Limit and Limit is one of the clamp's ends, 0 or 1;
    // a Start of 0.5 with a Step of -0.01 would never reach 1.
    int presses = 0;
    for (float v = Start; v != Limit; ++presses) {
        // The sum is made in double and narrowed to float at each step. Rounding errors add up, so
        // the count is found by running the steps and not by dividing the distance by Step.
        v = static_cast<float>(static_cast<double>(v) + Step);
        v = std::min(1.0f, std::max(0.0f, v));
    }
    return presses;
}

TEST_F(TeapotForm, PlusAndMinusStepTheAmbientLightBetweenZeroAndOne) {
    const struct {
        WORD Key;
        double Step;
        float Limit;
    } cases[] = {{VK_OEM_PLUS, 0.01, 1.0f}, {VK_OEM_MINUS, -0.01, 0.0f}};
    for (const auto& c : cases) {
        // Counted from the current value, because the cases share one form: plus starts at the 0.5
        // of construction, and minus starts at the 1.0 where plus ended.
        const int needed = PressesToReach(Form->NatezenieSwiatlaOtoczenia(), c.Step, c.Limit);
        ASSERT_GT(needed, 40);
        for (int i = 0; i < needed; ++i) {
            EXPECT_NE(Form->NatezenieSwiatlaOtoczenia(), c.Limit) << "reached the limit early, press " << i;
            EXPECT_EQ(Press(c.Key), 2) << "the writer's frame and the handler's";
        }
        EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), c.Limit);
        // One press beyond the limit still draws both frames, but the clamp holds the value.
        EXPECT_EQ(Press(c.Key), 2);
        EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), c.Limit);
        EXPECT_EQ(GetFloat4(GL_LIGHT_MODEL_AMBIENT)[0], c.Limit);
    }
}

TEST_F(TeapotForm, AboutBoxAddsTheKeyHelp) {
    // Sent as a window message and not through Press, so the path from WndProc to the box is
    // covered as well.
    TMessage f1 = Msg(WM_KEYDOWN, VK_F1);
    Form->WndProc(f1);
    ASSERT_EQ(Dialogs.size(), 1u);
    const DialogRecord& box = Dialogs[0];
    EXPECT_EQ(box.What, DialogRecord::Kind::Box);
    EXPECT_EQ(box.Caption, "TKalvo");
    EXPECT_NE(box.Flags & MB_ICONINFORMATION, 0u);
    // The version strings depend on the installed driver and libraries, so the expected text is
    // put together from what they report at run time.
    const std::string gl = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string glu = reinterpret_cast<const char*>(gluGetString(GLU_VERSION));
    const std::string help =
        "\n\n+/- - Jasność światła otoczenia\nstrzałki - ruch obiektu\n\nQ - Animacja\nB - Alpha blending\n"
        "A - Antyaliasing\nM - Mgła\nN - Nieruchomy pokój\nT - Teksturowanie";
    const std::string head = "Kalvo 1.2\n";
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    ASSERT_EQ(box.Text.rfind(head, 0), 0u);
    // The credit line's wording is left open: the search starts after the head, and the text from
    // the line's end onwards is compared in full.
    const size_t creditEnd = box.Text.find('\n', head.size());
    ASSERT_NE(creditEnd, std::string::npos);
    EXPECT_GT(creditEnd, head.size()) << "a credit line";
    EXPECT_EQ(box.Text.substr(creditEnd), "\n\nOpenGL, wersja " + gl + "\nGLU, wersja " + glu + help);
    EXPECT_NE(box.Text.back(), '\n');
    EXPECT_EQ(Form->Frames, 1) << "the key handler's frame before the box";
}

TEST_F(TeapotForm, EscapeDrawsThenClosesAndDeletesTheTexture) {
    // The name is copied before the close, as the form's field need not keep it afterwards.
    const GLuint texture = Form->FTextures[0];
    ASSERT_TRUE(glIsTexture(texture));
    // Shown first, so that the final check of Visible sees a change made by closing.
    Form->Show();
    TMessage esc = Msg(WM_KEYDOWN, VK_ESCAPE);
    Form->WndProc(esc);
    EXPECT_EQ(Form->Frames, 1);
    // The form object lives until TearDown, so the texture must have been deleted by the closing
    // itself and not by the destructor.
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(Form->Visible());
}
