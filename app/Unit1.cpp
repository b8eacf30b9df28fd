// The teapot form: construction, scene, lights, key commands, about box and close handler.
#include "Unit1.h"

#include <GL/freeglut.h>

#include "Teksturowanie.h"

TForm1* Form1 = nullptr;

namespace {

// The form's resource, laid out at 120 pixels per inch.
const TFormResource kResource = {193, 169, 870, 500, "Form1", 120, true};

const char* const kCaption = "Zobacz: https://en.wikipedia.org/wiki/Utah_teapot";
const char* const kTextureFiles[] = {"Nefryt.bmp"};

const char* const kHelpText =
    "\n\n+/- - Jasność światła otoczenia\nstrzałki - ruch obiektu\n\nQ - Animacja\nB - Alpha blending\n"
    "A - Antyaliasing\nM - Mgła\nN - Nieruchomy pokój\nT - Teksturowanie";

constexpr GLdouble kTeapotSize = 1.0;
constexpr GLfloat kTeapotStretch = 1.3f;
constexpr GLfloat kTeapotSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLint kTeapotShininess = 100;
constexpr GLfloat kInitialSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr GLint kInitialShininess = 0;

constexpr GLfloat kLight1Diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr GLfloat kLight4Position[4] = {0.0f, -10.0f, 10.0f, 1.0f};
constexpr GLfloat kLight4Diffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat kLight4Specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat kLight4Cutoff = 60.0f;

constexpr double kAmbientStep = 0.01;
constexpr float kSpinPhi = 10.0f;
constexpr float kSpinTheta = 1.0f;
constexpr float kSpinDamping = 0.0f;

void Toggle(GLenum Capability) {
    if (glIsEnabled(Capability)) glDisable(Capability);
    else glEnable(Capability);
}

}  // namespace

void TForm1::LoadResource() {
    ApplyResource(kResource);
    OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TForm1::Create(TComponent* Owner) {
    // GLUT's teapot needs GLUT started, and the first frame may come with the window.
    InitGlut();

    TKalvo::Create(Owner);               // window, context, set-up and the framework's defaults
    SetObslugaMyszy(true);               // the mouse turns, moves and zooms the teapot
    SetKolorTla(0);                      // a black background; draws
    FShowInfo = false;                   // no ambient percentage in the caption
    SetMgla(false);                      // no fog until M; draws
    SetNieruchomyPokoj(false);           // no room round the viewer until N
    SetNieruchomyPokoj_Kolor(0xFF0000);  // a blue room when it is on
    SetNatezenieSwiatlaOtoczenia(0.5f);  // half the ambient light; sets up the lights again and draws
    SetSwobodneObroty(true);             // a drag released while moving keeps the teapot turning
    SetSwobodneObrotyWygaszanie(0.0f);   // and that spin never slows down
    StartFreeRotation(kSpinPhi, kSpinTheta, kSpinDamping);  // the teapot spins from the start
    SetTeksturowanie(true);              // textured while drawn

    // One texture per file; a file that does not load leaves its name without an image.
    glGenTextures(1, FTextures);
    for (size_t i = 0; i < std::size(kTextureFiles); ++i) {
        int32_t w = 0;
        int32_t h = 0;
        uint32_t* block = LoadTexture(kTextureFiles[i], w, h);
        if (!block) continue;
        // Without a current context the mipmap builder crashes: skip the upload then.
        if (FRC && wglGetCurrentContext() == FRC) {
            // A block that no texture size takes has shown its message: its name is kept and
            // left unbound, as a file that did not load.
            if (!UploadTexture(FTextures[i], kTextureFiles[i], w, h, block)) glBindTexture(GL_TEXTURE_2D, 0);
        }
        delete[] block;
    }

    SetCaption(kCaption);                // the teapot's caption in place of the GL version
}

void TForm1::DrawScene() {
    glMaterialfv(GL_FRONT, GL_SPECULAR, kTeapotSpecular);
    glMateriali(GL_FRONT, GL_SHININESS, kTeapotShininess);
    // The highlight is added after texturing, so it stays white on the texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glPushMatrix();
    glColor4ub(255, 255, 255, 255);
    glScalef(1.0f, kTeapotStretch, 1.0f);
    glutSolidTeapot(kTeapotSize);
    glPopMatrix();
    // GL's initial values again: the room and the axes get no highlights.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glMaterialfv(GL_FRONT, GL_SPECULAR, kInitialSpecular);
    glMateriali(GL_FRONT, GL_SHININESS, kInitialShininess);
}

void TForm1::SetupLights() {
    SetupLight1();
    SetupLight4();
}

void TForm1::SetupLight1() {
    glLightfv(GL_LIGHT1, GL_DIFFUSE, kLight1Diffuse);
    glEnable(GL_LIGHT1);
}

// A spot light below the scene, placed under the model-view matrix of the moment.
void TForm1::SetupLight4() {
    glLightfv(GL_LIGHT4, GL_POSITION, kLight4Position);
    glLightfv(GL_LIGHT4, GL_DIFFUSE, kLight4Diffuse);
    glLightfv(GL_LIGHT4, GL_SPECULAR, kLight4Specular);
    glLightf(GL_LIGHT4, GL_SPOT_CUTOFF, kLight4Cutoff);
    glEnable(GL_LIGHT4);
}

void TForm1::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    // Commands only without modifiers or mouse buttons; the frame at the end always.
    if (Shift.Empty()) {
        if (Key >= '0' && Key <= '7') Toggle(GL_LIGHT0 + static_cast<GLenum>(Key - '0'));
        switch (Key) {
            case VK_OEM_PLUS:
                SetNatezenieSwiatlaOtoczenia(static_cast<float>(NatezenieSwiatlaOtoczenia() + kAmbientStep));
                break;
            case VK_OEM_MINUS:
                SetNatezenieSwiatlaOtoczenia(static_cast<float>(NatezenieSwiatlaOtoczenia() - kAmbientStep));
                break;
            case 'A':
                // Point smoothing alone decides which way all three go.
                if (glIsEnabled(GL_POINT_SMOOTH)) {
                    glDisable(GL_POINT_SMOOTH);
                    glDisable(GL_LINE_SMOOTH);
                    glDisable(GL_POLYGON_SMOOTH);
                } else {
                    glEnable(GL_POINT_SMOOTH);
                    glEnable(GL_LINE_SMOOTH);
                    glEnable(GL_POLYGON_SMOOTH);
                }
                break;
            case 'B': Toggle(GL_BLEND); break;
            case 'M': SetMgla(!GetMgla()); break;
            case 'N': SetNieruchomyPokoj(!NieruchomyPokoj()); break;
            case 'T': SetTeksturowanie(!Teksturowanie()); break;
            default: break;
        }
    }
    RenderFrame();
}

void TForm1::ShowAboutBox() { ShowAboutText(AboutText() + kHelpText); }

void TForm1::FormClose(TObject*, TCloseAction&) { glDeleteTextures(1, FTextures); }
