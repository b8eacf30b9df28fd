// TForm1, the demo's main form: a lit, textured, stretched teapot that spins from the start,
// two lights of its own, feature keys and a key summary in the about box.
#pragma once

#include <GL/gl.h>

#include "Kalvo.h"

class TForm1 : public TKalvo {
public:
    void Create(TComponent* Owner) override;

    void DrawScene() override;
    void SetupLights() override;
    void ShowAboutBox() override;
    void SetupLight1();
    void SetupLight4();

    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);

protected:
    void LoadResource() override;

    GLuint FTextures[1]{};
};

extern TForm1* Form1;
