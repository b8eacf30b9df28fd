// Two forms at once, each drawing into its own window with its own context: a triangle on dark
// red, the main form, whose closing ends the program; a square on dark green, which closing
// only hides. Both spin until clicked.
#include "Kalvo.h"
#include <GL/gl.h>

// A form that spins one flat shape of its own colour on a ground of its own.
class TShapeForm : public TKalvo {
public:
    void SetupLights() override { glEnable(GL_LIGHT0); }

protected:
    void Open(const char* Caption, TColor Ground, float SpeedPhi, float SpeedTheta) {
        SetCaption(Caption);
        SetKolorTla(Ground);
        StartFreeRotation(SpeedPhi, SpeedTheta, 0);  // no damping: it spins on
    }
};

class TTriangleForm : public TShapeForm {
public:
    void Create(TComponent* Owner) override {
        TShapeForm::Create(Owner);
        Open("Dwie formy: trójkąt", 0x000060, 10, 0);
    }
    void DrawScene() override {
        glColor3f(1, 1, 1);
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, 0); glVertex3f(1, -1, 0); glVertex3f(0, 1, 0);
        glEnd();
    }
};

class TSquareForm : public TShapeForm {
public:
    void Create(TComponent* Owner) override {
        TShapeForm::Create(Owner);
        SetClientWidth(480);
        SetClientHeight(360);
        Open("Dwie formy: kwadrat", 0x004000, 0, 10);
    }
    void DrawScene() override {
        glColor3f(1, 0.8f, 0);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, 0); glVertex3f(1, -1, 0); glVertex3f(1, 1, 0); glVertex3f(-1, 1, 0);
        glEnd();
    }
};

TTriangleForm* TriangleForm = nullptr;
TSquareForm* SquareForm = nullptr;

int WinMain() { return RunProgram(TriangleForm, SquareForm); }  // the first is the main form
