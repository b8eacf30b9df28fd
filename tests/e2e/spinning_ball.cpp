// A test program: a form of the default size that draws a frame on every tick of its spin, as
// the demo does, of a picture that the spin leaves unchanged: an unlit white ball on black,
// turning about its vertical axis.
#include <GL/gl.h>
#include <GL/glu.h>

#include "Kalvo.h"

class TSpinningBall : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        StartFreeRotation(10, 0, 0);  // undamped: it spins on
    }
    ~TSpinningBall() override {
        if (FQuadric) gluDeleteQuadric(FQuadric);
    }
    void DrawScene() override {
        if (!FQuadric) FQuadric = gluNewQuadric();
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        gluSphere(FQuadric, 1, 48, 24);
        glEnable(GL_LIGHTING);
    }

private:
    GLUquadric* FQuadric = nullptr;
};

TSpinningBall* SpinningBall = nullptr;

int WinMain() { return RunProgram(SpinningBall); }
