// A viewer of one's own on the installed framework: a lit square on black at a place of its own,
// its name in yellow over the scene. C flips the square's colour, Q asks whether to flip it, M
// moves the camera, R resets it, O switches to its own orthographic projection and back, S saves
// the frame to the file named as the first argument. --help says so. The square is the scene's
// sphere, which it turns about; F fits it to the view, a right drag pans with the point under the
// mouse, and the file named as the second argument gets a line for each double click's point
// under the mouse and for each P with the camera as shown.
#include <GL/gl.h>

#include <fstream>

#include "Kalvo.h"

namespace {
constexpr int kLeft = 120;          // where its frame stands, in device pixels
constexpr int kTop = 90;
constexpr double kOrthoHalf = 2.0;  // scene units from the middle to the left and right edges
constexpr float kStep = 1.0f;       // M moves the scene this far to the right
constexpr int kTextMargin = 6;      // the overlay's text from the top-left corner, device pixels
constexpr TColor kYellow = 0x00FFFF;

constexpr TKalvoPoint kCentre = {5, 3, -2};       // the square's middle
constexpr double kRadius = 1.4142135623730951;  // its corners' distance from the middle

// Appends a line to the report file, if one was named.
void Report(const std::string& Line) {
    if (ParamStr(2).empty()) return;
    std::ofstream(ParamStr(2), std::ios::app) << Line << std::endl;
}
}  // namespace

const char* ProgramUsage() {
    return "  FILE       where S saves the frame (PNG)\n"
           "Keys: C colour, Q ask to flip the colour, M move, R reset, O orthographic, S save\n";
}

class TOutsideForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        SetCaption("Outside viewer");
        SetLeft(kLeft);
        SetTop(kTop);
        SetSceneCenter(kCentre);
        SetSceneRadius(kRadius);
        SetPanFollowsMouse(true);
        OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
            if (Button != TMouseButton::mbLeft || !Shift.Contains(TShiftFlag::ssDouble)) return;
            TKalvoPoint p{};
            if (PointUnderPixel(X, Y, p)) Report("picked " + FloatToStr(p.X) + " " + FloatToStr(p.Y) + " " + FloatToStr(p.Z));
            else Report("nothing");
        };
        OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
            switch (Key) {
                case 'C':
                    FGreen = !FGreen;
                    Invalidate();  // nothing else draws this change
                    break;
                case 'M': {
                    TKalvoCamera camera = Camera();
                    camera.X += kStep;
                    SetCamera(camera);
                    break;
                }
                case 'R': ResetCamera(); break;
                case 'O':
                    FOrthographic = !FOrthographic;
                    SetupViewport();
                    Invalidate();
                    break;
                case 'S': SaveFrame(ParamStr(1)); break;
                case 'F': ShowEntireScene(); break;
                case 'P':  // during a drag: the camera as shown, and as committed
                    Report("shown " + FloatToStr(ShownCamera().Phi) + " committed " + FloatToStr(Camera().Phi));
                    break;
                case 'Q':
                    if (MessageBox(Handle(), "Zmienić kolor?", "Pytanie", MB_YESNO | MB_ICONQUESTION) == IDYES) {
                        FGreen = !FGreen;
                        Invalidate();
                    }
                    break;
                default: break;
            }
        };
    }
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawOverlay() override {
        SetOverlayColor(kYellow);
        OverlayTextOut(kTextMargin, kTextMargin, "Outside viewer");
    }
    void SetupProjection() override {
        const int w = ClientWidth(), h = ClientHeight();
        if (!FOrthographic || w == 0) {
            TKalvo::SetupProjection();
            return;
        }
        const double halfHeight = kOrthoHalf * h / w;
        glOrtho(-kOrthoHalf, kOrthoHalf, -halfHeight, halfHeight, 0.3, 100);
    }
    void DrawScene() override {
        if (FGreen) glColor3f(0.1f, 0.9f, 0.1f);
        else glColor3f(0.9f, 0.1f, 0.1f);
        glTranslated(kCentre.X, kCentre.Y, kCentre.Z);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
    }

private:
    bool FGreen = false;
    bool FOrthographic = false;
};

TOutsideForm* OutsideForm = nullptr;

int WinMain() { return RunProgram(OutsideForm); }
