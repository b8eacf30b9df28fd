// TKalvo: a reusable form whose whole client area is an OpenGL surface, with projection,
// lighting and fog set-up, a fixed frame pipeline, a mouse camera and a damped free rotation.
// It draws no scene of its own: a derived form supplies DrawScene.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform.h"
#include "text.h"

// --- shared helpers ---

struct TGLColor {
    float R, G, B;
};

// Red from bits 0-7, green 8-15, blue 16-23, each / 255; the top byte is ignored.
TGLColor ColorToGL(TColor Color);
// One step, never a modulo: 360 or more loses 360, then below 0 gains 360 (800 gives 440).
float ReduceAngle(float Degrees);
// -1, 0 or +1; 0 for either zero and for NaN.
int8_t Sign(double X);

// The committed camera of a form: the eye's distance R from the origin, the scene's shift X, Y
// and its turns Phi (about Y) and Theta (about X) in degrees, as the frame applies them.
struct TKalvoCamera {
    float R, X, Y, Phi, Theta;
};

// A point of the scene, in the coordinates DrawScene draws in; or one on the screen: client
// device pixels from the client area's top-left corner (pixel (X, Y) covers [X, X+1) x
// [Y, Y+1)), with the depth in [0, 1] as Z.
struct TKalvoPoint {
    double X, Y, Z;
};

// How to derive a form: override the hooks, and write the construction steps in an
// override of Create that calls TKalvo::Create(Owner) first:
//
//   class TMyForm : public TKalvo {
//   public:
//       void Create(TComponent* Owner) override {
//           TKalvo::Create(Owner);         // window, context, set-up; hooks already reach TMyForm
//           SetKolorTla(0x202020);
//       }
//       void DrawScene() override { /* draw in scene coordinates */ }
//   };
//   Application->CreateForm(MyForm);       // or CreateFormOwned<TMyForm>(owner)
//
// The hooks run from inside TKalvo::Create already, before the derived steps: they must not
// depend on anything those steps set.
//
// Several forms may be open at once, each drawing into its own window: every frame, set-up,
// message and timer tick of a form runs with the context its construction made current (none
// when that failed). Only the main form's destruction ends the program.
class TKalvo : public TForm {
public:
    void Create(TComponent* Owner) override;
    ~TKalvo() override;

    // --- properties ---
    bool ObslugaMyszy() const { return FObslugaMyszy; }
    void SetObslugaMyszy(bool Value) { FObslugaMyszy = Value; }
    TColor KolorTla() const { return FKolorTla; }
    void SetKolorTla(TColor Value);
    float NatezenieSwiatlaOtoczenia() const { return FNatezenieSwiatlaOtoczenia; }
    void SetNatezenieSwiatlaOtoczenia(float Value);
    bool NieruchomyPokoj() const { return FNieruchomyPokoj; }
    void SetNieruchomyPokoj(bool Value) { FNieruchomyPokoj = Value; }
    TColor NieruchomyPokoj_Kolor() const { return FNieruchomyPokoj_Kolor; }
    void SetNieruchomyPokoj_Kolor(TColor Value) { FNieruchomyPokoj_Kolor = Value; }
    // Fog has no stored copy: it is the context's own GL_FOG state.
    bool Mgla() const { return GetMgla(); }
    bool GetMgla() const;
    void SetMgla(bool Value);
    bool Teksturowanie() const { return FTeksturowanie; }
    void SetTeksturowanie(bool Value) { FTeksturowanie = Value; }
    bool SwobodneObroty() const { return FSwobodneObroty; }
    void SetSwobodneObroty(bool Value) { FSwobodneObroty = Value; }
    float SwobodneObrotyWygaszanie() const { return FSwobodneObrotyWygaszanie; }
    void SetSwobodneObrotyWygaszanie(float Value) { FSwobodneObrotyWygaszanie = Value; }

    // --- hooks, in their order ---
    virtual void RenderFrame();
    virtual void DrawScene() = 0;
    virtual void ShowAboutBox();
    virtual void SetupLighting();
    virtual void SetupLights();
    // The projection, run by every SetupViewport with GL_PROJECTION current and the identity
    // loaded; GL_MODELVIEW is made current after it. An override may load any projection,
    // reading ClientWidth and ClientHeight (device pixels; the width may be 0). The default
    // loads the perspective frustum, and nothing at a width of 0.
    virtual void SetupProjection();
    // The sixth hook, for text and marks over the scene: RenderFrame calls it after the scene and
    // the axes, before the swap, in every frame that draws. It runs in client device pixels,
    // (0, 0) the top-left corner, the model-view at identity, depth test, lighting, fog and
    // texturing off; what it changes of the matrices and matrix mode, the enables, the colour,
    // the raster position, the texture binding, the pixel store and the viewport is put back
    // after it. The default draws nothing and tells the framework so: from then on its frames
    // make no call for the overlay. An override does not call it.
    virtual void DrawOverlay();

    // --- operations ---
    bool SetupPixelFormat(HDC DC);
    void SetupViewport();
    void DrawRoom(float S, float D);
    void DrawAxes(float L);
    void ToggleMaximized();
    void ShowCameraInCaption();
    void StartFreeRotation(float SpeedPhi, float SpeedTheta, float Damping);
    void FreeRotationTick(TObject* Sender);

    // --- text over the scene ---
    // Draws UTF-8 text with the top-left corner of its line box at (X, Y), client device pixels,
    // in the overlay's font and colour, antialiased; a "\n" starts a new line. Only inside
    // DrawOverlay (elsewhere it draws nothing), under the matrices and viewport there: those the
    // hook starts with unless it changed them. It leaves texturing and blending on, depth test
    // and fog off, and the text's texture bound.
    void OverlayTextOut(int X, int Y, const std::string& Text);
    // The text's size in device pixels, in the overlay's font, anywhere: the widest line, and
    // the font's line height times the lines.
    int OverlayTextWidth(const std::string& Text);
    int OverlayTextHeight(const std::string& Text);
    // The font until set again: the family (one the system has not falls back to its
    // sans-serif) and points, at 96 dots per inch times DevicePixelRatio. At first the system's
    // sans-serif at 10 points.
    void SetOverlayFont(const std::string& Name, int Points);
    // The text's colour until set again, white at first.
    void SetOverlayColor(TColor Color);
    // The frames RenderFrame swapped in the second before the call; 0 when none.
    double FramesPerSecond() const;

    // --- camera and saved frames ---
    // The committed camera, without a drag in progress.
    TKalvoCamera Camera() const;
    // Stores the camera and redraws. A NaN or infinite field keeps the field as it was; R is
    // held within the wheel's bounds [1e-5, 1e7]. A drag in progress goes on from the new
    // camera (its offsets become 0, its start the last mouse position seen); a running spin
    // goes on from the new angles.
    void SetCamera(const TKalvoCamera& Camera);
    // Back to the camera the form had when it was first shown, then a redraw; a spin goes
    // on. Before the first show there is nothing to go back to: only the redraw.
    void ResetCamera();
    // Draws a frame (RenderFrame) and writes what its swap shows to FileName as a PNG image:
    // 8-bit RGB, the client area's device size, pixel for pixel as on the screen. The file is
    // written beside its name (beside the file a link names) and renamed into place, so a failed
    // write leaves none; only a regular file is replaced, keeping its mode and owner. Throws
    // Exception when the window cannot be seen, when the form has no context, when the file
    // cannot be written, and when called while the form's frame is being drawn (from DrawScene).
    void SaveFrame(const std::string& FileName);

    // --- the scene's size, picking and the view ---
    // The scene's bounding sphere. With a radius (0, the default, is none) the default
    // projection's near and far planes follow the depth of the centre, so that nothing of the
    // sphere is clipped; with a centre, the scene turns about it. Both store and reload the
    // projection; the next frame shows them. A radius that is not finite and positive is none;
    // a centre's field that is not finite stays as it was.
    void SetSceneRadius(double Radius);
    double SceneRadius() const { return FSceneRadius; }
    void SetSceneCenter(const TKalvoPoint& Center);
    TKalvoPoint SceneCenter() const { return FSceneCenter; }
    // Sets the distance so that the sphere's outline spans 90 % of the smaller side of the view,
    // the moves X and Y to 0, keeps the angles and redraws; with no radius it only redraws.
    void ShowEntireScene();
    // Draws a frame and reads the depth at client pixel (X, Y) just before its swap: Point is
    // the scene point of the nearest surface drawn there. False where nothing was drawn, outside
    // the client area, while the window cannot be seen and without a context.
    bool PointUnderPixel(int X, int Y, TKalvoPoint& Point);
    // A scene point's screen coordinates and back, with the camera, projection and viewport of
    // the last frame drawn (before any frame, those of the first); they make no GL call.
    TKalvoPoint ProjectedCoordinatesOf(const TKalvoPoint& Point) const;
    TKalvoPoint UnprojectedCoordinatesOf(const TKalvoPoint& Pixel) const;
    // On: a right drag moves the scene so that the point at the depth of its centre stays under
    // the mouse. Off (the default): 75 pixels to the unit.
    void SetPanFollowsMouse(bool Value) { FPanFollowsMouse = Value; }
    bool PanFollowsMouse() const { return FPanFollowsMouse; }
    // The camera as the last frame showed it: the committed one plus the drag in progress then.
    TKalvoCamera ShownCamera() const;

    void WndProc(TMessage& Message) override;

protected:
    // A size change sets the viewport up, then runs OnResize.
    void Resize() override;

    // The default about box's text: name and version, credit, GL and GLU versions.
    std::string AboutText() const;
    // The about box itself: modal, owned by the window, titled "TKalvo", information icon.
    void ShowAboutText(const std::string& Text);

    // Zero, as a new form object's fields are, until Create's defaults step sets the real
    // defaults (Kalvo.cpp): that step comes after the form's resource is applied, the order the
    // framework keeps, so these zeros are what a derived LoadResource sees.
    HDC FDC{};
    HGLRC FRC{};
    TColor FKolorTla{};
    bool FObslugaMyszy{};
    int32_t FMouseDownX{};
    int32_t FMouseDownY{};
    float FCameraPhi{};
    float FCameraTheta{};
    float FCameraR{};
    float FDragPhi{};
    float FDragTheta{};
    float FCameraX{};
    float FCameraY{};
    float FDragX{};
    float FDragY{};
    int32_t FLastMouseX{};
    int32_t FLastMouseY{};
    float FSpeedPhi{};
    float FSpeedTheta{};
    bool FSwobodneObroty{};
    TTimer* FTimer{};
    float FSwobodneObrotyWygaszanie{};
    float FNatezenieSwiatlaOtoczenia{};
    bool FMaximized{};
    bool FNieruchomyPokoj{};
    TColor FNieruchomyPokoj_Kolor{};
    bool FTeksturowanie{};
    bool FShowInfo{};
    bool FShowAxes{};

private:
    // WndProc's own steps after the inherited ones: window messages, then the mouse camera.
    void HandleMessage(const TMessage& Message);
    void MousePress(LPARAM Position);
    void DragStep(WPARAM Keys, LPARAM Position);
    void EndLeftDrag();
    void EndRightDrag();
    // One frame drawn for a save or a pick: Capture(true) before it, Capture(false) after it,
    // whatever it throws; no save or pick from inside it.
    void DrawFrameCapturing(const std::function<void(bool On)>& Capture);
    void ZoomStep(WPARAM Keys);

    // What a frame is drawn with: the projection loaded, the viewport, the camera with the
    // drag, the scene's centre.
    struct TFrameView {
        double Projection[16];
        int Width, Height;
        TKalvoCamera Camera;
        TKalvoPoint Center;
    };
    // The projection times the model-view matrix of a view, column by column.
    static void ViewMatrix(const TFrameView& View, double Matrix[16]);
    // The view the next frame will use.
    TFrameView NextFrameView() const;
    // The view of the last frame, or of the next before any frame.
    const TFrameView& LastFrameView() const;
    // Keeps the projection SetupProjection loaded and the viewport, for the view.
    void KeepProjection();
    // GL_PROJECTION alone loaded again: the identity, then SetupProjection.
    void ReloadProjection();
    // Reloads it where a scene radius makes the planes follow the camera's distance.
    void FollowSceneDepth();
    // The eye-space shift of the point at the depth of the scene's centre from one client
    // position to another.
    TKalvoPoint PanAtCentreDepth(int FromX, int FromY, int ToX, int ToY) const;

    // The overlay of a frame: the state saved, the pixel projection, DrawOverlay, the state back.
    void RenderOverlay();
    TTextFont OverlayFont() const;

    bool FOverlayUnused = false;  // the default DrawOverlay ran: the form draws none
    bool FInOverlay = false;      // DrawOverlay is running
    std::string FOverlayFontName;
    int FOverlayPoints = 10;
    TColor FOverlayColor = 0xFFFFFF;
    TTextCache FOverlayText;
    std::deque<std::chrono::steady_clock::time_point> FSwaps;  // of the last second

    // Shown once: from then on frames nobody sees are not drawn, and ResetCamera goes back to
    // the camera of that first showing.
    bool FShownOnce = false;
    TKalvoCamera FStartCamera{};
    bool FDrawingFrame = false;      // in a frame (RenderFrame's, a save's, a pick's): no save or pick
    int32_t FMouseX = 0;             // the last mouse position a press or move brought
    int32_t FMouseY = 0;

    double FSceneRadius = 0;
    TKalvoPoint FSceneCenter{0, 0, 0};
    bool FPanFollowsMouse = false;
    TFrameView FSetUpView{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, 0, {}, {}};  // projection, viewport
    mutable bool FFrameDrawn = false;  // FLastView holds the last frame's view
    mutable TFrameView FLastView{};
};
