// A test program: a form of one's own without a resource or a size of its own, which draws a
// white triangle on black only when its window asks for a frame (no spin, no timer).
#include <GL/gl.h>

#include "Kalvo.h"

class TStillForm : public TKalvo {
public:
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawScene() override {
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(0, 1, 0);
        glEnd();
    }
};

TStillForm* StillForm = nullptr;

int WinMain() { return RunProgram(StillForm); }
