// Text over the scene: a form without DrawOverlay makes the frame's GL calls it made before the
// overlay existed; text drawn where asked, as tall as the device pixel ratio makes it and crisp,
// Polish letters read back by OCR from SaveFrame's picture; the scene, the GL state and the next
// lighting set-up as without an overlay, whatever the override changed; nothing for unseen
// frames; FramesPerSecond against the frames counted.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

// --- the GL calls of a frame, recorded ---
// The test program's own definitions of these GL functions take the place of libGL's for the
// framework linked into it; each records its name while recording is on, then calls libGL's.

namespace {
bool gRecording = false;
std::vector<std::string> gCalls;

void Record(const char* Name, long long Argument = -1) {
    if (!gRecording) return;
    gCalls.push_back(Argument < 0 ? std::string(Name) : std::string(Name) + " " + std::to_string(Argument));
}

template <class F>
F Real(const char* Name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, Name));
}
}  // namespace

#define KALVO_RECORDED(Name, Params, Args, Argument)                              \
    extern "C" void Name Params {                                                 \
        Record(#Name, Argument);                                                  \
        static const auto real = Real<void(*) Params>(#Name);                     \
        real Args;                                                                \
    }
KALVO_RECORDED(glEnable, (GLenum Cap), (Cap), Cap)
KALVO_RECORDED(glDisable, (GLenum Cap), (Cap), Cap)
KALVO_RECORDED(glClear, (GLbitfield Mask), (Mask), -1)
KALVO_RECORDED(glClearColor, (GLclampf R, GLclampf G, GLclampf B, GLclampf A), (R, G, B, A), -1)
KALVO_RECORDED(glLoadIdentity, (), (), -1)
KALVO_RECORDED(glTranslatef, (GLfloat X, GLfloat Y, GLfloat Z), (X, Y, Z), -1)
KALVO_RECORDED(glRotatef, (GLfloat A, GLfloat X, GLfloat Y, GLfloat Z), (A, X, Y, Z), -1)
KALVO_RECORDED(glFlush, (), (), -1)
KALVO_RECORDED(glMatrixMode, (GLenum Mode), (Mode), Mode)
KALVO_RECORDED(glPushAttrib, (GLbitfield Mask), (Mask), -1)
KALVO_RECORDED(glPopAttrib, (), (), -1)
KALVO_RECORDED(glPushClientAttrib, (GLbitfield Mask), (Mask), -1)
KALVO_RECORDED(glPopClientAttrib, (), (), -1)
KALVO_RECORDED(glOrtho, (GLdouble L, GLdouble R, GLdouble B, GLdouble T, GLdouble N, GLdouble F), (L, R, B, T, N, F), -1)
KALVO_RECORDED(glLoadMatrixd, (const GLdouble* M), (M), -1)
KALVO_RECORDED(glPixelStorei, (GLenum Name, GLint Value), (Name, Value), Name)
KALVO_RECORDED(glDrawPixels, (GLsizei W, GLsizei H, GLenum F, GLenum T, const void* P), (W, H, F, T, P), -1)
#undef KALVO_RECORDED

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320, kHeight = 200;  // device pixels
constexpr TColor kBlack = 0x000000;

// A lit grey square in the middle, on black; no overlay of its own.
class TSceneForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        SetClientWidth(kWidth);
        SetClientHeight(kHeight);
        SetKolorTla(kBlack);
    }
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawScene() override {
        ++Scenes;
        SceneTimes.push_back(Clock::now());
        // Outside DrawOverlay: draws nothing.
        if (!Outside.empty()) OverlayTextOut(kWidth / 2, 4, Outside);
        if (!Square) return;
        glColor3f(0.6f, 0.6f, 0.6f);
        glNormal3f(0, 0, 1);
        glRectf(-1, -1, 1, 1);
    }
    using TKalvo::FDC;
    using TKalvo::FTimer;
    int Scenes = 0;
    std::vector<Clock::time_point> SceneTimes;
    std::string Outside;
    bool Square = true;
};

struct Placed {
    int X, Y;
    std::string Text;
};

// The same scene with texts over it, and whatever Mess does to the GL state after them.
class TTextForm : public TSceneForm {
public:
    void DrawOverlay() override {
        ++Overlays;
        for (const Placed& p : Texts) OverlayTextOut(p.X, p.Y, p.Text);
        if (Mess) Mess();
    }
    int Overlays = 0;
    std::vector<Placed> Texts;
    std::function<void()> Mess;
};

template <class T>
FormPtr<T> ShownForm() {
    FormPtr<T> form = MakeForm<T>();
    form->Show();
    EXPECT_TRUE(WaitFor([&] { return form->CanBeSeen(); })) << "the form never became visible";
    return form;
}

TFramePixels Frame(TSceneForm& Form) {
    TFramePixels pixels;
    CaptureNextSwap(Form.FDC, &pixels);
    Form.RenderFrame();
    CaptureNextSwap(Form.FDC, nullptr);
    return pixels;
}

// --- pixels ---

struct Box {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // Right and Bottom inclusive
    bool Empty() const { return Right < Left; }
    int Height() const { return Empty() ? 0 : Bottom - Top + 1; }
};

// The box of the pixels whose brightness (0-255) passes the threshold, in the region given.
Box Ink(const std::function<int(int, int)>& Brightness, int Width, int Height, int Threshold = 96) {
    Box box;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (Brightness(x, y) >= Threshold) {
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

std::function<int(int, int)> FrameBrightness(const TFramePixels& F, int Top = 0) {
    return [&F, Top](int X, int Y) {
        const size_t at = static_cast<size_t>((Y + Top) * F.Width + X) * 3;
        return std::max({F.Rgb[at], F.Rgb[at + 1], F.Rgb[at + 2]});
    };
}

std::function<int(int, int)> TextAlpha(const TTextPixels& P) {
    return [&P](int X, int Y) { return P.Rgba[static_cast<size_t>(Y * P.Width + X) * 4 + 3]; };
}

// Of the pixels the text touches, the share drawn at nearly full strength: a blurred text has
// few of them.
double SolidShare(const TTextPixels& P) {
    int touched = 0, solid = 0;
    for (size_t i = 3; i < P.Rgba.size(); i += 4) {
        touched += P.Rgba[i] > 24;
        solid += P.Rgba[i] > 230;
    }
    return touched ? static_cast<double>(solid) / touched : 0;
}

// --- the tests ---

TEST(OverlayTest, AFormWithoutTheHookMakesTheFramesGLCallsOfBefore) {
    FormPtr<TSceneForm> form = ShownForm<TSceneForm>();
    form->RenderFrame();  // the first frame, where the default hook says it draws nothing
    gCalls.clear();
    gRecording = true;
    form->RenderFrame();
    gRecording = false;
    const std::vector<std::string> expected = {
        "glClearColor", "glClear", "glLoadIdentity", "glTranslatef", "glRotatef", "glRotatef",
        "glEnable 3553",  // GL_TEXTURE_2D
        "glDisable 3553", "glFlush"};
    EXPECT_EQ(gCalls, expected);
}

// Text at a known place: its ink within its line box, as tall as the ratio makes it; text asked
// for outside DrawOverlay draws nothing.
TEST(OverlayTest, TextStandsInItsLineBoxAtTheScreensScale) {
    FormPtr<TTextForm> form = ShownForm<TTextForm>();
    const double ratio = form->DevicePixelRatio();
    SCOPED_TRACE(testing::Message() << "device pixel ratio " << ratio);
    const std::string text = "Ag";
    constexpr int kX = 10, kY = 12;
    form->Texts = {{kX, kY, text}};
    form->Outside = text;
    const int width = form->OverlayTextWidth(text), height = form->OverlayTextHeight(text);
    EXPECT_EQ(form->OverlayTextHeight(text + "\n" + text), 2 * height);

    const TFramePixels frame = Frame(*form);
    ASSERT_EQ(frame.Width, form->ClientWidth());
    // The band above the scene: the text at the left, nothing where DrawScene asked for it.
    const int band = kY + height + 4;
    const Box ink = Ink(FrameBrightness(frame), frame.Width, band);
    ASSERT_FALSE(ink.Empty()) << "no text";
    EXPECT_GE(ink.Left, kX);
    EXPECT_LE(ink.Left, kX + 2 * ratio);
    EXPECT_GE(ink.Top, kY);
    EXPECT_LE(ink.Right, kX + width);
    EXPECT_LE(ink.Bottom, kY + height);
    EXPECT_LT(ink.Right, frame.Width / 2) << "text drawn outside DrawOverlay";

    // The same text rasterised at ratio 1: the frame's is the ratio times as tall.
    TTextCache cache;
    const TTextFont one{"", 10, 1};
    const TTextRect oneBox = cache.Measure(one, text);
    const TTextPixels& onePixels = cache.Pixels(one, 0xFFFFFF, text, oneBox);
    const Box oneInk = Ink(TextAlpha(onePixels), onePixels.Width, onePixels.Height);
    EXPECT_NEAR(ink.Height(), ratio * oneInk.Height(), 1.5);
    EXPECT_NEAR(height, ratio * oneBox.Height, 1.5);
}

// At ratio 2 the text is twice as tall and drawn for that size, not blown up: as large a share of
// its pixels is solid as at ratio 1.
TEST(OverlayTest, TextAtRatio2IsTwiceAsTallAndCrisp) {
    TTextCache cache;
    const std::string text = "Kalvo 123";
    const TTextFont one{"", 10, 1}, two{"", 10, 2};
    const TTextRect oneBox = cache.Measure(one, text), twoBox = cache.Measure(two, text);
    EXPECT_NEAR(twoBox.Height, 2 * oneBox.Height, 1);
    EXPECT_NEAR(twoBox.Width, 2 * oneBox.Width, 0.04 * twoBox.Width);  // hinted advances round apart
    const TTextPixels onePixels = cache.Pixels(one, 0xFFFFFF, text, oneBox);
    const TTextPixels twoPixels = cache.Pixels(two, 0xFFFFFF, text, twoBox);
    const Box oneInk = Ink(TextAlpha(onePixels), onePixels.Width, onePixels.Height);
    const Box twoInk = Ink(TextAlpha(twoPixels), twoPixels.Width, twoPixels.Height);
    EXPECT_NEAR(twoInk.Height(), 2 * oneInk.Height(), 1.5);
    EXPECT_GE(SolidShare(twoPixels), SolidShare(onePixels));
    EXPECT_GT(SolidShare(twoPixels), 0.3);
}

// The font set holds for the sizes too, and a family the system has not falls back to its
// sans-serif, the default.
TEST(OverlayTest, TheFontSetSizesTheTextAndAnUnknownFamilyFallsBackToSansSerif) {
    FormPtr<TSceneForm> form = MakeForm<TSceneForm>();
    const std::string text = "Kalvo";
    const int width = form->OverlayTextWidth(text), height = form->OverlayTextHeight(text);
    EXPECT_GT(width, 0);
    form->SetOverlayFont("Kalvo No Such Family", 10);
    EXPECT_EQ(form->OverlayTextWidth(text), width);
    EXPECT_EQ(form->OverlayTextHeight(text), height);
    form->SetOverlayFont("", 20);
    EXPECT_NEAR(form->OverlayTextHeight(text), 2 * height, 2);
    EXPECT_NEAR(form->OverlayTextWidth(text), 2 * width, 0.05 * width * 2);
}

// Polish letters on two lines, in SaveFrame's picture, read back by OCR (dark on light, as it
// reads best).
TEST(OverlayTest, PolishLettersAppearInTheSavedFrame) {
    FormPtr<TTextForm> form = ShownForm<TTextForm>();
    const std::string text = "Zażółć gęślą\njaźń";  // two lines: room enough at ratio 2
    // The same size in device pixels at every ratio: tesseract misreads this text when larger.
    form->SetOverlayFont("DejaVu Sans", static_cast<int>(std::lround(14 / form->DevicePixelRatio())));
    form->Square = false;  // the text alone, for OCR
    form->Texts = {{8, 8, text}};
    const int width = form->OverlayTextWidth(text), height = form->OverlayTextHeight(text);
    QTemporaryDir folder;
    const std::string file = folder.filePath("frame.png").toStdString();
    form->SaveFrame(file);
    QImage picture(QString::fromStdString(file));
    ASSERT_FALSE(picture.isNull());
    QImage line = picture.copy(0, 0, std::min(picture.width(), width + 16), height + 16);
    line.invertPixels();
    const QString lineFile = folder.filePath("line.png");
    ASSERT_TRUE(line.save(lineFile));
    QProcess ocr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OMP_THREAD_LIMIT", "1");
    ocr.setProcessEnvironment(env);
    ocr.start("tesseract", {lineFile, "-", "-l", "pol", "--psm", "6"});
    ASSERT_TRUE(ocr.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(ocr.readAllStandardOutput()).trimmed().toStdString(), text);
}

// A snapshot of the GL state that the overlay must put back, by name.
std::vector<std::pair<std::string, std::vector<double>>> State() {
    std::vector<std::pair<std::string, std::vector<double>>> state;
    const auto doubles = [&](const char* Name, GLenum What, size_t Count) {
        std::vector<double> v(16);
        glGetDoublev(What, v.data());
        v.resize(Count);
        state.emplace_back(Name, v);
    };
    doubles("matrix mode", GL_MATRIX_MODE, 1);
    doubles("projection", GL_PROJECTION_MATRIX, 16);
    doubles("model-view", GL_MODELVIEW_MATRIX, 16);
    doubles("projection depth", GL_PROJECTION_STACK_DEPTH, 1);
    doubles("model-view depth", GL_MODELVIEW_STACK_DEPTH, 1);
    doubles("attribute depth", GL_ATTRIB_STACK_DEPTH, 1);
    doubles("client attribute depth", GL_CLIENT_ATTRIB_STACK_DEPTH, 1);
    doubles("colour", GL_CURRENT_COLOR, 4);
    doubles("raster position", GL_CURRENT_RASTER_POSITION, 4);
    doubles("texture binding", GL_TEXTURE_BINDING_2D, 1);
    doubles("unpack alignment", GL_UNPACK_ALIGNMENT, 1);
    doubles("unpack row length", GL_UNPACK_ROW_LENGTH, 1);
    doubles("viewport", GL_VIEWPORT, 4);
    doubles("blend source", GL_BLEND_SRC, 1);
    doubles("blend destination", GL_BLEND_DST, 1);
    doubles("zoom", GL_ZOOM_Y, 1);
    for (const auto& [name, cap] : {std::pair<const char*, GLenum>{"depth test", GL_DEPTH_TEST}, {"lighting", GL_LIGHTING},
                                    {"fog", GL_FOG}, {"texturing", GL_TEXTURE_2D}, {"blending", GL_BLEND},
                                    {"colour material", GL_COLOR_MATERIAL}, {"light 0", GL_LIGHT0}})
        state.emplace_back(name, std::vector<double>{static_cast<double>(glIsEnabled(cap))});
    const std::array<GLfloat, 4> light = GetLight4(GL_LIGHT0, GL_POSITION);
    state.emplace_back("light 0 position", std::vector<double>(light.begin(), light.end()));
    return state;
}

// The scene's pixels outside the text, the GL state after the frame and after the next
// lighting set-up: all as for the same form without an overlay, though the override leaves
// matrices, enables, colour, texture, pixel store, viewport and stacks changed.
TEST(OverlayTest, TheSceneTheStateAndTheNextSetUpAreAsWithoutTheOverlay) {
    FormPtr<TSceneForm> plain = ShownForm<TSceneForm>();
    FormPtr<TTextForm> text = ShownForm<TTextForm>();
    text->Texts = {{4, 4, "FPS 60"}};
    GLuint texture = 0;
    MakeOwnContextCurrent(text->FDC);
    glGenTextures(1, &texture);
    text->Mess = [texture] {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glTranslatef(1, 2, 3);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glRotatef(30, 0, 0, 1);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor3f(1, 0, 0);
        glRasterPos2i(3, 3);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        glViewport(0, 0, 10, 10);
        glMatrixMode(GL_PROJECTION);
    };
    for (int round = 0; round < 2; ++round) {  // the first frames, and those after
        SCOPED_TRACE(round == 0 ? "first frame" : "later frame");
        const TFramePixels plainFrame = Frame(*plain), textFrame = Frame(*text);
        ASSERT_EQ(plainFrame.Rgb.size(), textFrame.Rgb.size());
        const int below = 4 + text->OverlayTextHeight("FPS 60");
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(below) * plainFrame.Width * 3;
        EXPECT_TRUE(std::equal(plainFrame.Rgb.begin() + from, plainFrame.Rgb.end(), textFrame.Rgb.begin() + from))
            << "the scene changed below the text";
        EXPECT_FALSE(Ink(FrameBrightness(textFrame), textFrame.Width, below).Empty()) << "no text";

        MakeOwnContextCurrent(plain->FDC);
        const auto plainState = State();
        MakeOwnContextCurrent(text->FDC);
        EXPECT_EQ(State(), plainState) << "after the frame";
        plain->SetupViewport();
        text->SetupViewport();
        MakeOwnContextCurrent(plain->FDC);
        const auto plainSetUp = State();
        MakeOwnContextCurrent(text->FDC);
        EXPECT_EQ(State(), plainSetUp) << "after the next set-up";
    }
    EXPECT_EQ(text->Overlays, text->Scenes);
    MakeOwnContextCurrent(text->FDC);
    glDeleteTextures(1, &texture);
}

TEST(OverlayTest, UnseenFramesDrawNoOverlay) {
    FormPtr<TTextForm> form = ShownForm<TTextForm>();
    form->RenderFrame();
    const int overlays = form->Overlays;
    EXPECT_GT(overlays, 0);
    form->Close();  // hidden: not the main form
    ASSERT_TRUE(WaitFor([&] { return !form->CanBeSeen(); }));
    form->RenderFrame();
    form->RenderFrame();
    EXPECT_EQ(form->Overlays, overlays);
}

// A form whose context could not be made current draws its overlay's frames without effect: no
// GL call answers, and none of its steps waits on an answer.
TEST(OverlayTest, AFormWithoutAContextDrawsItsOverlayWithoutEffect) {
    std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    PlatformTesting::InjectFailure(PlatformTesting::Failure::Activation, true);
    FormPtr<TTextForm> form = MakeForm<TTextForm>();
    PlatformTesting::InjectFailure(PlatformTesting::Failure::Activation, false);
    form->Texts = {{4, 4, "bez kontekstu"}};
    const int before = form->Overlays;  // SetKolorTla drew one in Create
    form->RenderFrame();
    form->RenderFrame();
    EXPECT_EQ(form->Overlays, before + 2);
    EXPECT_FALSE(IsGLContextCurrent());
    PlatformTesting::CaptureDialogs(nullptr);
    EXPECT_EQ(dialogs.size(), 1u) << "the failed activation's message";
}

// While the form spins, FramesPerSecond counts the frames swapped in the last second, each of
// them one DrawScene of a frame that is seen; none before the first, none a second after the last.
TEST(FramesPerSecondTest, CountsTheFramesOfTheLastSecond) {
    FormPtr<TSceneForm> form = MakeForm<TSceneForm>();
    EXPECT_EQ(form->FramesPerSecond(), 0);
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return form->CanBeSeen(); }));
    form->StartFreeRotation(1, 0, 0);
    PumpEvents(1500);
    const double counted = static_cast<double>(
        std::count_if(form->SceneTimes.begin(), form->SceneTimes.end(),
                      [since = Clock::now() - std::chrono::seconds(1)](Clock::time_point T) { return T > since; }));
    const double fps = form->FramesPerSecond();
    EXPECT_GT(counted, 20) << "the spin drew too few frames to judge";
    EXPECT_NEAR(fps, counted, 1);
    form->FTimer->SetEnabled(false);
    PumpEvents(1100);
    EXPECT_EQ(form->FramesPerSecond(), 0);
}

}  // namespace
