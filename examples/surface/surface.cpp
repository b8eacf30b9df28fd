// A small viewer: the JPEG named as the first argument on a lit, rolling height field. W switches
// the wireframe, R resets the camera, F12 saves the frame as surface-YYYYMMDD-HHMMSS.png (local
// time) in the current folder, never over an existing picture, and prints the file's full path.
#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "Kalvo.h"
#include "Teksturowanie.h"

namespace {

constexpr int kCells = 64;           // grid cells along each side
constexpr float kHalfSide = 2.5f;    // the field spans -kHalfSide..kHalfSide in x and z
constexpr float kAmplitude = 0.35f;  // the hills' height
constexpr float kWaves = 2.0f;       // hills along each side
constexpr float kPi = 3.14159265f;

constexpr TColor kGround = 0x302018;  // TColor is 0x00BBGGRR: a dark blue
constexpr GLfloat kWhite[3] = {1.0f, 1.0f, 1.0f};  // shows the texture's own colours
constexpr GLfloat kSand[3] = {0.8f, 0.7f, 0.4f};   // the field without a texture
constexpr GLfloat kLampDirection[4] = {-1.0f, 2.0f, 2.0f, 0.0f};  // over the viewer's left shoulder

const char* const kHelp = "W - siatka\nR - widok od nowa\nF12 - zapis klatki do bieżącego folderu\n\n";

// The field's height and its slopes at a point.
struct TSample {
    float Height, SlopeX, SlopeZ;
};
TSample FieldAt(float X, float Z) {
    const float k = kWaves * kPi / kHalfSide;
    const float sx = std::sin(k * X), cx = std::cos(k * X), sz = std::sin(k * Z), cz = std::cos(k * Z);
    return {kAmplitude * sx * cz, kAmplitude * k * cx * cz, -kAmplitude * k * sx * sz};
}

// One vertex of the grid at column I, row J: the texture's top row lies at the far edge.
void FieldVertex(int I, int J) {
    const float u = static_cast<float>(I) / kCells, v = static_cast<float>(J) / kCells;
    const float x = (2 * u - 1) * kHalfSide, z = (2 * v - 1) * kHalfSide;
    const TSample s = FieldAt(x, z);
    glNormal3f(-s.SlopeX, 1.0f, -s.SlopeZ);  // the surface y = h(x, z); GL_NORMALIZE makes it unit
    glTexCoord2f(u, v);
    glVertex3f(x, s.Height, z);
}

// A name for the next saved frame, made in the current folder exclusively, so that nothing is
// overwritten: surface-YYYYMMDD-HHMMSS.png, then -2, -3, ... for a name that is taken.
std::string ReserveFrameName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "surface-%Y%m%d-%H%M%S", &local);
    for (int n = 1;; ++n) {
        const std::string name = std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) throw Exception("Nie można zapisać klatki do pliku " + name + ": " + std::strerror(errno));
    }
}

}  // namespace

class TSurfaceForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        SetCaption("Powierzchnia");
        SetKolorTla(kGround);
        TKalvoCamera start = Camera();
        start.R = 9;
        start.Theta = 35;  // tipped towards the viewer, so the hills show
        SetCamera(start);
        if (ParamCount() >= 1) FTexture = LoadGLTexture(ParamStr(1));  // 0 when it did not load
        SetTeksturowanie(FTexture != 0);
        OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
            if (!Shift.Empty()) return;
            if (Key == 'W') {
                FWireframe = !FWireframe;
                Invalidate();
            } else if (Key == 'R') {
                ResetCamera();
            } else if (Key == VK_F12) {
                SaveFrameAside();
            }
        };
    }

    void SetupLights() override {
        // Fixed to the eye: the lamp stays over the viewer's shoulder however the field turns.
        glPushMatrix();
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, kLampDirection);
        glPopMatrix();
        glEnable(GL_LIGHT0);
    }

    void DrawScene() override {
        glEnable(GL_NORMALIZE);
        if (FWireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glColor3fv(FTexture ? kWhite : kSand);
        for (int j = 0; j < kCells; ++j) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = 0; i <= kCells; ++i) {
                FieldVertex(i, j + 1);
                FieldVertex(i, j);
            }
            glEnd();
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    void ShowAboutBox() override { ShowAboutText(kHelp + AboutText()); }

private:
    // Saves the frame under a new name; the reserved name goes again when saving fails.
    void SaveFrameAside() {
        const std::string name = ReserveFrameName();
        try {
            SaveFrame(name);
        } catch (...) {
            std::remove(name.c_str());
            throw;
        }
        std::printf("%s\n", (std::filesystem::current_path() / name).c_str());
        std::fflush(stdout);
    }

    GLuint FTexture = 0;
    bool FWireframe = false;
};

TSurfaceForm* SurfaceForm = nullptr;

int WinMain() { return RunProgram(SurfaceForm); }
