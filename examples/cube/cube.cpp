// A form of its own: a lit red cube, turned to show three faces, on a dark blue background.
// The window opens at the framework's default size; drag it with the mouse to turn the cube.
#include <GL/gl.h>

#include "Kalvo.h"

namespace {

constexpr float kHalf = 0.6f;  // half the cube's edge, in scene units
constexpr float kCorners[8][3] = {{-kHalf, -kHalf, -kHalf}, {kHalf, -kHalf, -kHalf}, {kHalf, kHalf, -kHalf},
                                  {-kHalf, kHalf, -kHalf},  {-kHalf, -kHalf, kHalf}, {kHalf, -kHalf, kHalf},
                                  {kHalf, kHalf, kHalf},    {-kHalf, kHalf, kHalf}};
struct TFace {
    float Normal[3];
    int Corners[4];  // counter-clockwise seen from outside
};
constexpr TFace kFaces[6] = {{{0, 0, 1}, {4, 5, 6, 7}},  {{0, 0, -1}, {1, 0, 3, 2}}, {{1, 0, 0}, {5, 1, 2, 6}},
                             {{-1, 0, 0}, {0, 4, 7, 3}}, {{0, 1, 0}, {7, 6, 2, 3}},  {{0, -1, 0}, {0, 1, 5, 4}}};

}  // namespace

class TCubeForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);  // window, context, projection, lighting; SetupLights already ran
        SetObslugaMyszy(true);
        SetKolorTla(0x602000);  // TColor is 0x00BBGGRR: dark blue
        SetCaption("Kalvo cube");
    }
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawScene() override {
        glRotatef(25.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(35.0f, 0.0f, 1.0f, 0.0f);
        glColor3f(0.9f, 0.1f, 0.1f);  // colour material: the lit faces stay red
        glBegin(GL_QUADS);
        for (const TFace& face : kFaces) {
            glNormal3fv(face.Normal);
            for (const int corner : face.Corners) glVertex3fv(kCorners[corner]);
        }
        glEnd();
    }
};

TCubeForm* CubeForm = nullptr;

int WinMain() { return RunProgram(CubeForm); }
