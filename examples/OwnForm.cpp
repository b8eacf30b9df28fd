// A form of one's own: a triangle spinning down to rest on a dark blue ground, 800 x 600.
#include "Kalvo.h"
#include <GL/gl.h>

class TTriangleForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);        // window, context, projection, lighting; SetupLights already ran
        SetCaption("Trójkąt");
        SetClientWidth(800);          // device pixels; without this 640 x 480, centred on the screen
        SetClientHeight(600);
        SetKolorTla(0x302010);        // TColor is 0x00BBGGRR
        StartFreeRotation(5, 0, 0.3f);
    }
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawScene() override {       // scene coordinates: camera, translation and rotation applied
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, 0); glVertex3f(1, -1, 0); glVertex3f(0, 1, 0);
        glEnd();
    }
};

TTriangleForm* TriangleForm = nullptr;

int WinMain() {                       // the platform calls it once the application object exists
    return RunProgram(TriangleForm);  // initialise, create the main form, run; errors to a box
}
