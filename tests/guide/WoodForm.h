// A form with a texture of its own: made by LoadGLTexture in the construction steps, bound in DrawScene.
#include <GL/gl.h>
#include "Kalvo.h"
#include "Teksturowanie.h"

class TWoodForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);              // the form's context is current from here on
        SetTeksturowanie(true);             // GL_TEXTURE_2D on while DrawScene runs
        FWood = LoadGLTexture("wood.jpg");  // 0 when it did not load: the user has been told
    }
    void SetupLights() override { glEnable(GL_LIGHT0); }
    void DrawScene() override {
        glBindTexture(GL_TEXTURE_2D, FWood);
        glBegin(GL_QUADS);                  // row 0 of the file is its top row: t = 0 at the top
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0); glVertex3f(-1, 1, 0);
        glTexCoord2f(0, 1); glVertex3f(-1, -1, 0);
        glTexCoord2f(1, 1); glVertex3f(1, -1, 0);
        glTexCoord2f(1, 0); glVertex3f(1, 1, 0);
        glEnd();
    }

private:
    GLuint FWood = 0;
};
