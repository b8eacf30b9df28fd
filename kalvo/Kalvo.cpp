// TKalvo's construction and destruction, properties, projection and lighting set-up, the
// frame with its room, axes and overlay, text over the scene, window messages with the mouse
// camera, the camera's state and saved frames, and free rotation.
#include "Kalvo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "KalvoVersion.h"

namespace {

// --- fixed values ---

constexpr float kDefaultCameraR = 10.0f;
constexpr float kDefaultDamping = 0.3f;
constexpr float kDefaultAmbient = 0.3f;
constexpr TColor kDefaultRoomColor = 0xFF0000;
constexpr unsigned kTimerInterval = 10;

constexpr double kFrustumHalfWidth = 0.1;
constexpr double kNearPlane = 0.3;
constexpr double kFarPlane = 100.0;
// With a scene radius r the planes stand 1.01 r before and behind the centre, the near one at
// least 0.001 r from the eye.
constexpr double kSphereMargin = 1.01;
constexpr double kNearestShare = 0.001;
constexpr double kFitShare = 0.9;  // ShowEntireScene: the outline's share of the smaller side
constexpr GLfloat kFogColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat kFogStart = 0.0f;
constexpr GLfloat kFogEnd = 100.0f;

constexpr float kRoomHalfSize = 3.0f;
constexpr float kRoomDepth = 24.9f;
constexpr float kAxisLength = 1.0f;
constexpr GLubyte kCameraAxesColor[3] = {255, 255, 255};  // before the scene, fixed to the camera
constexpr GLubyte kSceneAxesColor[3] = {100, 100, 255};   // after it, turned with the scene

constexpr double kPixelsPerDegree = 5.0;
constexpr double kPixelsPerUnit = 75.0;
// A position -n left of or above the window arrives packed in 16 bits as 65536 - n. Taking
// 65535 off, not 65536, is deliberate: -1 becomes 0 and -2 becomes -1, one pixel short.
constexpr int kWrap = 0xFFFF;
// Packed values from here up are wrapped ones: no client area reaches that far.
constexpr int kFirstWrapped = 0x8000;
constexpr double kZoomPerStep = 10.0;  // one wheel step changes the distance by 1/10
// The distance's bounds: far enough for a lost scene to be found again, near enough to stay a
// normal float whose steps still change it.
constexpr float kMinCameraR = 1e-5f;
constexpr float kMaxCameraR = 1e7f;
constexpr double kDegreesPerSpeedMs = 0.01;
constexpr double kStopSpeed = 0.01;
constexpr float kFullTurn = 360.0f;
// Floats below 2^14 lie at most 2^-10 apart: 0.5 % of the 0.1 degree that the slowest drag
// spin (one pixel a step) turns a tick. A quarter below 2^14 a step under 0.25 degree cannot
// reach the coarser floats above; a larger one stays within 0.5 % there.
constexpr float kSpinAngleBound = 16384.0f - 0.25f;

// What the overlay saves and puts back around DrawOverlay, besides the matrices.
constexpr GLbitfield kOverlayAttributes = GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT |
                                          GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT;
constexpr auto kFramesPerSecondSpan = std::chrono::seconds(1);

const char* const kFrameUnseen = "Nie można zapisać klatki: okno jest niewidoczne";
const char* const kFrameNoContext = "Nie można zapisać klatki: brak kontekstu OpenGL";
const char* const kFrameNotWritten = "Nie można zapisać klatki do pliku ";
const char* const kFrameBeingDrawn = "Nie można zapisać klatki: klatka jest właśnie rysowana";

const char* const kAboutTitle = "TKalvo";
const char* const kAboutCredit = "Okno OpenGL wielokrotnego użytku, napisane przez zespół Kalvo";

// Raises a flag for a scope, an exception leaving it included.
class TRaisedFlag {
public:
    explicit TRaisedFlag(bool& Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
    ~TRaisedFlag() { FFlag = FWas; }
    TRaisedFlag(const TRaisedFlag&) = delete;
    TRaisedFlag& operator=(const TRaisedFlag&) = delete;

private:
    bool& FFlag;
    const bool FWas;
};

std::string GLText(const GLubyte* Text) { return Text ? reinterpret_cast<const char*>(Text) : ""; }

// A spinning angle that reached the bound loses whole turns, exactly: the same picture.
float WithinSpinBound(float Degrees) {
    return std::fabs(Degrees) < kSpinAngleBound ? Degrees : std::fmod(Degrees, kFullTurn);
}

// A spin's next angle. Whole turns go first where a float would round the step away, and
// from a sum beyond the float range (a huge speed at a long interval).
float SpunAngle(float Degrees, double Step) {
    const double next = WithinSpinBound(Degrees) + Step;
    return static_cast<float>(std::fabs(next) <= FLT_MAX ? next : std::fmod(next, kFullTurn));
}

// The distance held within its bounds; NaN stays NaN.
float WithinCameraBounds(double R) {
    if (R < kMinCameraR) return kMinCameraR;
    if (R > kMaxCameraR) return kMaxCameraR;
    return static_cast<float>(R);
}

// A finite value replaces the field; NaN and infinities keep it.
void SetFinite(float& Field, float Value) {
    if (std::isfinite(Value)) Field = Value;
}

// --- view geometry: 4 x 4 matrices in double, column by column as GL keeps them ---

using TMatrix = std::array<double, 16>;
using TVector = std::array<double, 4>;

TMatrix Product(const TMatrix& A, const TMatrix& B) {
    TMatrix c{};
    for (size_t col = 0; col < 4; ++col)
        for (size_t row = 0; row < 4; ++row)
            for (size_t k = 0; k < 4; ++k) c[col * 4 + row] += A[k * 4 + row] * B[col * 4 + k];
    return c;
}

TVector Apply(const TMatrix& A, const TVector& V) {
    TVector r{};
    for (size_t row = 0; row < 4; ++row)
        for (size_t k = 0; k < 4; ++k) r[row] += A[k * 4 + row] * V[k];
    return r;
}

TMatrix Translation(double X, double Y, double Z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, X, Y, Z, 1}; }

// A turn by Degrees about the y axis (AboutY) or the x axis, as glRotate makes it.
TMatrix Rotation(double Degrees, bool AboutY) {
    const double a = Degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    if (AboutY) return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

// The inverse by Gauss-Jordan elimination with partial pivoting; a singular matrix gives NaNs.
TMatrix Inverse(const TMatrix& M) {
    double a[4][8];
    for (size_t row = 0; row < 4; ++row)
        for (size_t col = 0; col < 4; ++col) {
            a[row][col] = M[col * 4 + row];
            a[row][col + 4] = row == col ? 1 : 0;
        }
    for (size_t col = 0; col < 4; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        std::swap(a[col], a[pivot]);
        const double p = a[col][col];
        for (double& v : a[col]) v /= p;
        for (size_t row = 0; row < 4; ++row) {
            if (row == col) continue;
            const double f = a[row][col];
            for (size_t k = 0; k < 8; ++k) a[row][k] -= f * a[col][k];
        }
    }
    TMatrix inverse;
    for (size_t row = 0; row < 4; ++row)
        for (size_t col = 0; col < 4; ++col) inverse[col * 4 + row] = a[row][col + 4];
    return inverse;
}

TKalvoPoint Divided(const TVector& V) { return {V[0] / V[3], V[1] / V[3], V[2] / V[3]}; }

// Angles in the caption: reduced by one step, rounded half up.
std::string ShownAngle(float Degrees) { return FloatToStr(std::floor(static_cast<double>(ReduceAngle(Degrees)) + 0.5)); }

}  // namespace

// --- shared helpers ---

TGLColor ColorToGL(TColor Color) {
    return {static_cast<float>(Color & 0xFF) / 255.0f, static_cast<float>((Color >> 8) & 0xFF) / 255.0f,
            static_cast<float>((Color >> 16) & 0xFF) / 255.0f};
}

float ReduceAngle(float Degrees) {
    if (Degrees >= kFullTurn) Degrees -= kFullTurn;
    if (Degrees < 0) Degrees += kFullTurn;
    return Degrees;
}

int8_t Sign(double X) {
    if (X == 0 || std::isnan(X)) return 0;
    return X < 0 ? -1 : 1;
}

// --- construction and destruction ---

void TKalvo::Create(TComponent* Owner) {
    // 1. The base form, which applies a derived form's resource.
    TForm::Create(Owner);

    // 2. Field defaults; the ambient intensity goes to its field, not through its writer. The
    // fields were zero until now (their initializers in Kalvo.h: a new form object's state);
    // the real defaults come here, after the resource, as the framework orders them, so they
    // overwrite what a derived LoadResource set.
    FObslugaMyszy = true;
    FMouseDownX = FMouseDownY = 0;
    FCameraPhi = FCameraTheta = 0;
    FCameraR = kDefaultCameraR;
    FCameraX = FCameraY = 0;
    FLastMouseX = FLastMouseY = 0;
    FSpeedPhi = FSpeedTheta = 0;
    FSwobodneObroty = true;
    FSwobodneObrotyWygaszanie = kDefaultDamping;
    FNatezenieSwiatlaOtoczenia = kDefaultAmbient;
    FMaximized = false;
    FNieruchomyPokoj = false;
    FNieruchomyPokoj_Kolor = kDefaultRoomColor;
    FTeksturowanie = true;
    FShowInfo = false;
    FShowAxes = false;

    // 3. The free-rotation timer, stopped.
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(kTimerInterval);
    FTimer->OnTimer = [this](TObject* Sender) { FreeRotationTick(Sender); };

    // 4-7. Window, device context, pixel format, rendering context made current. A failed
    // step is reported and the next one runs all the same.
    FDC = GetDC(Handle());
    if (!SetupPixelFormat(FDC)) ShowMessage("Nie udało się ustalić formatu pikseli");
    FRC = wglCreateContext(FDC);
    if (!FRC) ShowMessage("Nie udało się pobrać uchwytu kontekstu grafiki");
    if (!wglMakeCurrent(FDC, FRC)) ShowMessage("Inicjacja grafiki OpenGL nie powiodła się");

    // 8-9. Projection and lighting, then the caption.
    SetupViewport();
    SetCaption("Kalvo, OpenGL " + GLText(glGetString(GL_VERSION)));
}

TKalvo::~TKalvo() {
    // Checks nothing: the same calls whatever construction achieved. The release is of this
    // form's own context, not of another form's that happens to be current.
    MakeOwnContextCurrent(FDC);
    FOverlayText.Release();  // its textures are this context's
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(FRC);
    ReleaseDC(Handle(), FDC);
    // The quit message is the main form's shutdown: a second form may go while the program runs.
    const TForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (!mainForm || mainForm == this) PostQuitMessage(0);
}

bool TKalvo::SetupPixelFormat(HDC DC) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(DC, &pfd);
    if (format == 0) return false;
    return SetPixelFormat(DC, format, &pfd) == 1;
}

// --- properties ---

void TKalvo::SetKolorTla(TColor Value) {
    FKolorTla = Value;
    RenderFrame();
}

void TKalvo::SetNatezenieSwiatlaOtoczenia(float Value) {
    if (!(Value >= 0)) Value = 0;  // negative or NaN
    if (Value > 1) Value = 1;
    FNatezenieSwiatlaOtoczenia = Value;
    if (FShowInfo) {
        // 100 times the stored value is exact in double; truncated toward zero.
        const long percent = static_cast<long>(100.0 * static_cast<double>(FNatezenieSwiatlaOtoczenia));
        SetCaption("Natezenie oswietlenia otoczenia: " + std::to_string(percent) + "%");
    }
    SetupLighting();
    RenderFrame();
}

bool TKalvo::GetMgla() const {
    MakeOwnContextCurrent(FDC);
    return glIsEnabled(GL_FOG) != 0;
}

void TKalvo::SetMgla(bool Value) {
    MakeOwnContextCurrent(FDC);
    if (Value) glEnable(GL_FOG);
    else glDisable(GL_FOG);
    RenderFrame();
}

// --- projection, lighting and fog ---

void TKalvo::SetupViewport() {
    MakeOwnContextCurrent(FDC);
    const int w = ClientWidth();
    const int h = ClientHeight();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetupProjection();
    KeepProjection();
    // The model-view matrix is left as the last frame set it: lights are placed under it.
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    SetupLighting();
}

void TKalvo::SetupProjection() {
    const int w = ClientWidth();
    const int h = ClientHeight();
    // A zero width (a minimised window) has no aspect ratio: the projection stays the
    // identity until the next set-up with a real client area.
    if (w == 0) return;
    const float k = static_cast<float>(static_cast<double>(h) / w);
    if (FSceneRadius > 0) {
        // The planes round the scene's sphere at the depth of its centre, the opening kept.
        const double d = FCameraR;
        const double nearPlane = std::max(d - kSphereMargin * FSceneRadius, kNearestShare * FSceneRadius);
        const double halfWidth = kFrustumHalfWidth * nearPlane / kNearPlane;
        glFrustum(-halfWidth, halfWidth, -halfWidth * k, halfWidth * k, nearPlane, d + kSphereMargin * FSceneRadius);
        return;
    }
    glFrustum(-kFrustumHalfWidth, kFrustumHalfWidth, -kFrustumHalfWidth * k, kFrustumHalfWidth * k, kNearPlane,
              kFarPlane);
}

void TKalvo::SetupLighting() {
    const GLfloat ambient[4] = {FNatezenieSwiatlaOtoczenia, FNatezenieSwiatlaOtoczenia, FNatezenieSwiatlaOtoczenia,
                                1.0f};
    MakeOwnContextCurrent(FDC);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    SetupLights();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Fog is parameterised only; whether it is on is the Mgla property's business.
    glFogfv(GL_FOG_COLOR, kFogColor);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
    glFogf(GL_FOG_MODE, GL_LINEAR);
}

void TKalvo::SetupLights() {}

// --- frame ---

void TKalvo::RenderFrame() {
    const TRaisedFlag drawing(FDrawingFrame);
    MakeOwnContextCurrent(FDC);
    // Once shown, a window that cannot be seen (minimised, unexposed) gets the frame's
    // model-view steps alone, so that the next lighting set-up places the lights as after a
    // drawn frame. The frames of the construction steps, before the first show, are whole.
    const bool seen = !FShownOnce || CanBeSeen();
    if (seen) {
        const TGLColor background = ColorToGL(FKolorTla);
        glClearColor(background.R, background.G, background.B, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glLoadIdentity();
    // The room is drawn in eye coordinates, so no camera motion moves it.
    if (seen && FNieruchomyPokoj) {
        const TGLColor room = ColorToGL(FNieruchomyPokoj_Kolor);
        glColor3f(room.R, room.G, room.B);
        DrawRoom(kRoomHalfSize, kRoomDepth);
    }
    gluLookAt(0.0, 0.0, static_cast<double>(FCameraR), 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    if (seen && FShowAxes) {
        glColor3ubv(kCameraAxesColor);
        DrawAxes(kAxisLength);
    }
    glTranslatef(FCameraX + FDragX, FCameraY + FDragY, 0.0f);
    glRotatef(FCameraPhi + FDragPhi, 0, 1, 0);
    glRotatef(FCameraTheta + FDragTheta, 1, 0, 0);
    if (FSceneCenter.X != 0 || FSceneCenter.Y != 0 || FSceneCenter.Z != 0)
        glTranslated(-FSceneCenter.X, -FSceneCenter.Y, -FSceneCenter.Z);
    FLastView = NextFrameView();
    FFrameDrawn = true;
    if (!seen) {
        if (FShowAxes) glColor3ubv(kSceneAxesColor);  // the colour a drawn frame leaves
        return;
    }
    if (FTeksturowanie) glEnable(GL_TEXTURE_2D);
    DrawScene();
    glDisable(GL_TEXTURE_2D);
    if (FShowAxes) {
        glColor3ubv(kSceneAxesColor);
        DrawAxes(kAxisLength);
    }
    if (!FOverlayUnused) RenderOverlay();
    glFlush();
    if (!SwapBuffers(FDC)) return;
    const auto now = std::chrono::steady_clock::now();
    FSwaps.push_back(now);
    while (now - FSwaps.front() > kFramesPerSecondSpan) FSwaps.pop_front();
}

// The overlay's state is saved and put back, unlike the framework's other state: DrawOverlay
// runs after the scene, and the next set-up and frame must find what the scene left. Stacks
// the override left deeper are popped back as well.
void TKalvo::RenderOverlay() {
    // Zeros stay where no context answers: then nothing is popped.
    GLdouble projection[16] = {}, modelView[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    GLint depths[4] = {};
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depths[0]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depths[1]);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depths[2]);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depths[3]);
    glPushAttrib(kOverlayAttributes);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);

    const int w = ClientWidth(), h = ClientHeight();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);

    const auto restore = [&] {
        FInOverlay = false;
        FOverlayText.Sweep();
        const auto popTo = [](GLenum Depth, GLint Saved, void (*Pop)()) {
            GLint now = 0;
            glGetIntegerv(Depth, &now);
            for (; now > Saved; --now) Pop();
        };
        glMatrixMode(GL_PROJECTION);
        popTo(GL_PROJECTION_STACK_DEPTH, depths[0], glPopMatrix);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        popTo(GL_MODELVIEW_STACK_DEPTH, depths[1], glPopMatrix);
        glLoadMatrixd(modelView);
        popTo(GL_CLIENT_ATTRIB_STACK_DEPTH, depths[3], glPopClientAttrib);
        popTo(GL_ATTRIB_STACK_DEPTH, depths[2], glPopAttrib);  // the matrix mode too
    };
    FInOverlay = true;
    try {
        DrawOverlay();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TKalvo::DrawOverlay() { FOverlayUnused = true; }

// --- text over the scene ---

TTextFont TKalvo::OverlayFont() const { return {FOverlayFontName, FOverlayPoints, DevicePixelRatio()}; }

// The text's visible part is rasterised alone, so that text partly or wholly outside the client
// area costs no more than its visible pixels.
void TKalvo::OverlayTextOut(int X, int Y, const std::string& Text) {
    if (!FInOverlay) return;
    const TTextFont font = OverlayFont();
    const TTextRect box = FOverlayText.Measure(font, Text);
    const int left = std::max(X, 0), top = std::max(Y, 0);
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(X) + box.Width, ClientWidth()));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(Y) + box.Height, ClientHeight()));
    if (left >= right || top >= bottom) return;
    FOverlayText.Draw(font, FOverlayColor, Text, {left - X, top - Y, right - left, bottom - top}, left, top);
}

int TKalvo::OverlayTextWidth(const std::string& Text) { return FOverlayText.Measure(OverlayFont(), Text).Width; }

int TKalvo::OverlayTextHeight(const std::string& Text) { return FOverlayText.Measure(OverlayFont(), Text).Height; }

void TKalvo::SetOverlayFont(const std::string& Name, int Points) {
    FOverlayFontName = Name;
    FOverlayPoints = Points;
}

void TKalvo::SetOverlayColor(TColor Color) { FOverlayColor = Color; }

double TKalvo::FramesPerSecond() const {
    const auto since = std::chrono::steady_clock::now() - kFramesPerSecondSpan;
    return static_cast<double>(std::count_if(FSwaps.begin(), FSwaps.end(), [&](const auto& T) { return T > since; }));
}

// An open box around the viewer: back wall, left, right, ceiling, floor, normals inward.
void TKalvo::DrawRoom(float S, float D) {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-S, -S, -D);
    glVertex3f(-S, S, -D);
    glVertex3f(S, S, -D);
    glVertex3f(S, -S, -D);

    glNormal3f(1, 0, 0);
    glVertex3f(-S, -S, -D);
    glVertex3f(-S, S, -D);
    glVertex3f(-S, S, 0);
    glVertex3f(-S, -S, 0);

    glNormal3f(-1, 0, 0);
    glVertex3f(S, -S, -D);
    glVertex3f(S, S, -D);
    glVertex3f(S, S, 0);
    glVertex3f(S, -S, 0);

    glNormal3f(0, -1, 0);
    glVertex3f(-S, S, -D);
    glVertex3f(S, S, -D);
    glVertex3f(S, S, 0);
    glVertex3f(-S, S, 0);

    glNormal3f(0, 1, 0);
    glVertex3f(-S, -S, -D);
    glVertex3f(S, -S, -D);
    glVertex3f(S, -S, 0);
    glVertex3f(-S, -S, 0);
    glEnd();
}

void TKalvo::DrawAxes(float L) {
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f(L, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, L, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, L);
    glEnd();
}

// --- window messages ---

void TKalvo::WndProc(TMessage& Message) {
    // The form's own handling first: for a key this runs OnKeyDown. Should it throw (a key
    // handler's frame whose scene fails), Esc and the rest still run, so that a failing scene
    // never keeps the form from closing; its exception goes on after them.
    std::exception_ptr inherited;
    try {
        TForm::WndProc(Message);
    } catch (...) {
        inherited = std::current_exception();
    }
    HandleMessage(Message);
    if (inherited) std::rethrow_exception(inherited);
}

void TKalvo::HandleMessage(const TMessage& Message) {
    switch (Message.Msg) {
        case WM_SIZE: RenderFrame(); break;  // after Resize's set-up
        case WM_SIZING:
            SetupViewport();
            RenderFrame();
            break;
        case WM_PAINT: RenderFrame(); break;
        case WM_SHOWWINDOW:
            // The first showing fixes the camera that ResetCamera goes back to.
            if (Message.WParam && !FShownOnce) {
                FStartCamera = Camera();
                FShownOnce = true;
            }
            break;
        case WM_KEYDOWN:
            if (Message.WParam == VK_RETURN) ToggleMaximized();
            else if (Message.WParam == VK_ESCAPE) Close();
            else if (Message.WParam == VK_F1) ShowAboutBox();
            break;
        case WM_SYSCOMMAND:
            // The whole wParam: a command with its low bits set is not the plain one.
            if (Message.WParam == SC_MAXIMIZE) FMaximized = true;
            else if (Message.WParam == SC_RESTORE) FMaximized = false;
            break;
        default: break;
    }

    if (!FObslugaMyszy) return;
    switch (Message.Msg) {
        case WM_MOUSEMOVE: DragStep(Message.WParam, Message.LParam); break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: MousePress(Message.LParam); break;
        case WM_LBUTTONUP: EndLeftDrag(); break;
        case WM_RBUTTONUP: EndRightDrag(); break;
        case WM_MOUSEWHEEL:
            if (Message.Result == 0) ZoomStep(Message.WParam);  // not taken by OnMouseWheel
            break;
        default: break;  // double clicks and the middle button do nothing
    }
}

// --- mouse camera ---

void TKalvo::MousePress(LPARAM Position) {
    FMouseDownX = LoWord(static_cast<uint32_t>(Position));
    FMouseDownY = HiWord(static_cast<uint32_t>(Position));
    FLastMouseX = FMouseX = FMouseDownX;
    FLastMouseY = FMouseY = FMouseDownY;
    FSpeedPhi = 0;
    FSpeedTheta = 0;
    FTimer->SetEnabled(false);
}

void TKalvo::DragStep(WPARAM Keys, LPARAM Position) {
    int x = LoWord(static_cast<uint32_t>(Position));
    int y = HiWord(static_cast<uint32_t>(Position));
    // Unwrap positions left of or above the window (see kWrap).
    if (x >= kFirstWrapped) x -= kWrap;
    if (y >= kFirstWrapped) y -= kWrap;
    FMouseX = x;
    FMouseY = y;
    const int dx = x - FMouseDownX;
    const int dy = y - FMouseDownY;

    if (Keys == MK_LBUTTON) {
        FDragPhi = static_cast<float>(dx / kPixelsPerDegree);
        FDragTheta = static_cast<float>(dy / kPixelsPerDegree);
        FSpeedPhi = static_cast<float>(x - FLastMouseX);
        FSpeedTheta = static_cast<float>(y - FLastMouseY);
        FLastMouseX = x;
        FLastMouseY = y;
        if (FShowInfo) ShowCameraInCaption();
        RenderFrame();
    } else if (Keys == MK_RBUTTON) {
        if (FPanFollowsMouse) {
            const TKalvoPoint pan = PanAtCentreDepth(FMouseDownX, FMouseDownY, x, y);
            FDragX = static_cast<float>(pan.X);
            FDragY = static_cast<float>(pan.Y);
        } else {
            // Up on the screen is up in the scene.
            FDragX = static_cast<float>(dx / kPixelsPerUnit);
            FDragY = static_cast<float>(-dy / kPixelsPerUnit);
        }
        if (FShowInfo) ShowCameraInCaption();
        RenderFrame();
    }
    // Anything else (no button, both, a modifier, the middle one) leaves the drag standing.
}

void TKalvo::EndLeftDrag() {
    FCameraPhi = FCameraPhi + FDragPhi;
    FCameraTheta = FCameraTheta + FDragTheta;
    FDragPhi = 0;
    FDragTheta = 0;
    FCameraPhi = ReduceAngle(FCameraPhi);
    FCameraTheta = ReduceAngle(FCameraTheta);
    // The speeds of the last move, however long ago it came.
    if (FSwobodneObroty && (FSpeedPhi != 0 || FSpeedTheta != 0)) FTimer->SetEnabled(true);
}

void TKalvo::EndRightDrag() {
    FCameraX = FCameraX + FDragX;
    FCameraY = FCameraY + FDragY;
    FDragX = 0;
    FDragY = 0;
}

void TKalvo::ZoomStep(WPARAM Keys) {
    const int delta = static_cast<int16_t>(HiWord(Keys));
    if (delta == 0) return;  // no direction: nothing to do
    // Only the sign counts: a fine step zooms as much as a notch.
    const int step = delta / std::abs(delta);
    FCameraR = WithinCameraBounds((step / kZoomPerStep + 1.0) * static_cast<double>(FCameraR));
    FollowSceneDepth();
    if (FShowInfo) ShowCameraInCaption();
    RenderFrame();
}

void TKalvo::ToggleMaximized() {
    FMaximized = !FMaximized;
    ShowWindow(Handle(), FMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    SetupViewport();
}

void TKalvo::ShowCameraInCaption() {
    SetCaption("Kamera: R=" + FloatToStr(FCameraR) + ", Phi=" + ShownAngle(FCameraPhi + FDragPhi) +
               ", Theta=" + ShownAngle(FCameraTheta + FDragTheta) + ", X=" + FloatToStr(FCameraX + FDragX) +
               ", Y=" + FloatToStr(FCameraY + FDragY));
}

// --- camera and saved frames ---

TKalvoCamera TKalvo::Camera() const { return {FCameraR, FCameraX, FCameraY, FCameraPhi, FCameraTheta}; }

void TKalvo::SetCamera(const TKalvoCamera& Camera) {
    if (std::isfinite(Camera.R)) FCameraR = WithinCameraBounds(Camera.R);
    SetFinite(FCameraX, Camera.X);
    SetFinite(FCameraY, Camera.Y);
    // Far angles lose whole turns, as a spin's do: the same picture, and drags still turn it.
    SetFinite(FCameraPhi, WithinSpinBound(Camera.Phi));
    SetFinite(FCameraTheta, WithinSpinBound(Camera.Theta));
    // A drag in progress goes on from here: the next move counts from where the mouse is.
    FDragPhi = FDragTheta = FDragX = FDragY = 0;
    FMouseDownX = FMouseX;
    FMouseDownY = FMouseY;
    FollowSceneDepth();
    RenderFrame();
}

void TKalvo::ResetCamera() {
    if (FShownOnce) SetCamera(FStartCamera);
    else RenderFrame();
}

void TKalvo::DrawFrameCapturing(const std::function<void(bool On)>& Capture) {
    Capture(true);
    try {
        const TRaisedFlag drawing(FDrawingFrame);
        RenderFrame();
    } catch (...) {
        Capture(false);
        throw;
    }
    Capture(false);
}

void TKalvo::SaveFrame(const std::string& FileName) {
    // A save from within the frame would draw a frame inside the frame, and so on without end.
    if (FDrawingFrame) throw Exception(kFrameBeingDrawn);
    if (!CanBeSeen()) throw Exception(kFrameUnseen);
    if (!MakeOwnContextCurrent(FDC)) throw Exception(kFrameNoContext);
    TFramePixels frame;
    DrawFrameCapturing([&](bool On) { CaptureNextSwap(FDC, On ? &frame : nullptr); });
    // No swap came: the window went out of sight during the frame (or a RenderFrame of the
    // form's own does not swap).
    if (frame.Rgb.empty()) throw Exception(kFrameUnseen);
    const std::string reason = WritePngFile(FileName, frame);
    if (!reason.empty()) throw Exception(kFrameNotWritten + FileName + ": " + reason);
}

// --- the scene's size, picking and the view ---

void TKalvo::Resize() {
    SetupViewport();
    TForm::Resize();
}

void TKalvo::KeepProjection() {
    glGetDoublev(GL_PROJECTION_MATRIX, FSetUpView.Projection);
    FSetUpView.Width = ClientWidth();
    FSetUpView.Height = ClientHeight();
}

void TKalvo::ReloadProjection() {
    MakeOwnContextCurrent(FDC);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetupProjection();
    KeepProjection();
    glMatrixMode(GL_MODELVIEW);
}

void TKalvo::FollowSceneDepth() {
    if (FSceneRadius > 0) ReloadProjection();
}

void TKalvo::SetSceneRadius(double Radius) {
    FSceneRadius = std::isfinite(Radius) && Radius > 0 ? Radius : 0;
    ReloadProjection();
}

void TKalvo::SetSceneCenter(const TKalvoPoint& Center) {
    for (auto field : {&TKalvoPoint::X, &TKalvoPoint::Y, &TKalvoPoint::Z})
        if (std::isfinite(Center.*field)) FSceneCenter.*field = Center.*field;
    FollowSceneDepth();
}

void TKalvo::ShowEntireScene() {
    const int w = ClientWidth();
    const int h = ClientHeight();
    if (!(FSceneRadius > 0) || w <= 0 || h <= 0) {
        RenderFrame();
        return;
    }
    // The sphere seen from distance R fills a cone of half-angle asin(r / R); its outline's
    // radius on the image is that angle's tangent, the smaller side's half the opening's.
    const double halfOpening = kFrustumHalfWidth / kNearPlane * std::min(1.0, static_cast<double>(h) / w);
    TKalvoCamera camera = Camera();
    camera.R = static_cast<float>(FSceneRadius / std::sin(std::atan(kFitShare * halfOpening)));
    camera.X = camera.Y = 0;
    SetCamera(camera);
}

TKalvoCamera TKalvo::ShownCamera() const { return LastFrameView().Camera; }

TKalvo::TFrameView TKalvo::NextFrameView() const {
    TFrameView view = FSetUpView;
    view.Camera = {FCameraR, FCameraX + FDragX, FCameraY + FDragY, FCameraPhi + FDragPhi, FCameraTheta + FDragTheta};
    view.Center = FSceneCenter;
    return view;
}

const TKalvo::TFrameView& TKalvo::LastFrameView() const {
    if (!FFrameDrawn) FLastView = NextFrameView();
    return FLastView;
}

void TKalvo::ViewMatrix(const TFrameView& View, double Matrix[16]) {
    const TKalvoCamera& c = View.Camera;
    // The frame's steps: the camera on the z axis, the move, the turns, the centre.
    TMatrix modelView = Translation(0, 0, -static_cast<double>(c.R));
    modelView = Product(modelView, Translation(c.X, c.Y, 0));
    modelView = Product(modelView, Rotation(c.Phi, true));
    modelView = Product(modelView, Rotation(c.Theta, false));
    modelView = Product(modelView, Translation(-View.Center.X, -View.Center.Y, -View.Center.Z));
    TMatrix projection;
    std::copy_n(View.Projection, 16, projection.begin());
    const TMatrix whole = Product(projection, modelView);
    std::copy_n(whole.begin(), 16, Matrix);
}

TKalvoPoint TKalvo::ProjectedCoordinatesOf(const TKalvoPoint& Point) const {
    const TFrameView& view = LastFrameView();
    TMatrix m;
    ViewMatrix(view, m.data());
    const TKalvoPoint ndc = Divided(Apply(m, {Point.X, Point.Y, Point.Z, 1}));
    // Rows count from the top on the screen, from the bottom in GL.
    return {(ndc.X + 1) / 2 * view.Width, (1 - ndc.Y) / 2 * view.Height, (ndc.Z + 1) / 2};
}

TKalvoPoint TKalvo::UnprojectedCoordinatesOf(const TKalvoPoint& Pixel) const {
    const TFrameView& view = LastFrameView();
    TMatrix m;
    ViewMatrix(view, m.data());
    const TVector ndc = {2 * Pixel.X / view.Width - 1, 1 - 2 * Pixel.Y / view.Height, 2 * Pixel.Z - 1, 1};
    return Divided(Apply(Inverse(m), ndc));
}

TKalvoPoint TKalvo::PanAtCentreDepth(int FromX, int FromY, int ToX, int ToY) const {
    TMatrix projection;
    std::copy_n(FSetUpView.Projection, 16, projection.begin());
    const TMatrix inverse = Inverse(projection);
    const double w = FSetUpView.Width, h = FSetUpView.Height;
    const double depth = -static_cast<double>(FCameraR);  // the centre's eye z
    // Where the ray through a pixel's centre meets the plane of the centre's depth, in eye space.
    const auto atDepth = [&](int X, int Y) {
        const double nx = 2 * (X + 0.5) / w - 1, ny = 1 - 2 * (Y + 0.5) / h;
        const TKalvoPoint a = Divided(Apply(inverse, {nx, ny, -1, 1}));
        const TKalvoPoint b = Divided(Apply(inverse, {nx, ny, 1, 1}));
        const double t = (depth - a.Z) / (b.Z - a.Z);
        return TKalvoPoint{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y), depth};
    };
    const TKalvoPoint from = atDepth(FromX, FromY), to = atDepth(ToX, ToY);
    const TKalvoPoint pan{to.X - from.X, to.Y - from.Y, 0};
    // No client area, or a projection of the form's own that maps no ray to that depth.
    if (!std::isfinite(pan.X) || !std::isfinite(pan.Y)) return {0, 0, 0};
    return pan;
}

bool TKalvo::PointUnderPixel(int X, int Y, TKalvoPoint& Point) {
    // From within its own frame (DrawScene asking) it would draw frames without end.
    if (FDrawingFrame) return false;
    if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return false;
    if (!CanBeSeen() || !MakeOwnContextCurrent(FDC)) return false;
    TDepthSample sample;
    sample.X = X;
    sample.Y = Y;
    FFrameDrawn = false;  // a RenderFrame of the form's own may leave the view unrecorded
    DrawFrameCapturing([&](bool On) { CaptureDepthAtNextSwap(FDC, On ? &sample : nullptr); });
    // The cleared depth: nothing was drawn there (or no swap came).
    if (!sample.Read || !(sample.Depth < 1.0)) return false;
    Point = UnprojectedCoordinatesOf({X + 0.5, Y + 0.5, sample.Depth});
    return true;
}

std::string TKalvo::AboutText() const {
    return std::string("Kalvo ") + kKalvoVersion + "\n" + kAboutCredit + "\n\nOpenGL, wersja " +
           GLText(glGetString(GL_VERSION)) + "\nGLU, wersja " + GLText(gluGetString(GLU_VERSION));
}

void TKalvo::ShowAboutText(const std::string& Text) {
    MessageBox(Handle(), Text, kAboutTitle, MB_ICONINFORMATION | MB_OK);
}

void TKalvo::ShowAboutBox() { ShowAboutText(AboutText()); }

// --- free rotation ---

void TKalvo::StartFreeRotation(float SpeedPhi, float SpeedTheta, float Damping) {
    // A NaN or infinite speed could only break the camera: the old speed stays.
    SetFinite(FSpeedPhi, SpeedPhi);
    SetFinite(FSpeedTheta, SpeedTheta);
    if (Damping >= 0) FSwobodneObrotyWygaszanie = Damping;  // negative or NaN keeps the old one
    FTimer->SetEnabled(true);
}

void TKalvo::FreeRotationTick(TObject*) {
    // Steps scale with the nominal interval, never with the time really passed.
    const double interval = FTimer->Interval();
    FCameraPhi = SpunAngle(FCameraPhi, interval * FSpeedPhi * kDegreesPerSpeedMs);
    FCameraTheta = SpunAngle(FCameraTheta, interval * FSpeedTheta * kDegreesPerSpeedMs);
    RenderFrame();

    const double damping = FSwobodneObrotyWygaszanie;
    if (!(damping > 0)) return;  // undamped: spins on, silently

    // A zero speed gets a zero decrement, whatever the damping: an infinite one too, which
    // stops every other speed at once below.
    const double step = damping * interval * kDegreesPerSpeedMs;
    const auto decrement = [step](float Speed) {
        return Sign(Speed) == 0 ? 0.0f : static_cast<float>(Sign(Speed) * step);
    };
    float decPhi = decrement(FSpeedPhi);
    float decTheta = decrement(FSpeedTheta);
    // A speed smaller than its decrement stops at exactly 0 instead of changing sign.
    if (std::fabs(static_cast<double>(FSpeedPhi)) < std::fabs(static_cast<double>(decPhi))) decPhi = FSpeedPhi;
    if (std::fabs(static_cast<double>(FSpeedTheta)) < std::fabs(static_cast<double>(decTheta))) decTheta = FSpeedTheta;
    FSpeedPhi = static_cast<float>(static_cast<double>(FSpeedPhi) - decPhi);
    FSpeedTheta = static_cast<float>(static_cast<double>(FSpeedTheta) - decTheta);

    if (std::fabs(static_cast<double>(FSpeedPhi)) < kStopSpeed && std::fabs(static_cast<double>(FSpeedTheta)) < kStopSpeed) {
        FSpeedPhi = 0;
        FSpeedTheta = 0;
        FTimer->SetEnabled(false);
    }
    if (FShowInfo)
        SetCaption("Szybkosc obrotow: Phi=" + FloatToStr(FSpeedPhi) + ", Theta=" + FloatToStr(FSpeedTheta));
}
