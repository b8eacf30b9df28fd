// The benchmark's reference: a bare Qt program that draws the demo's scene and nothing else
// (GLUT started, one window with one context, the 512 x 512 texture through
// gluBuild2DMipmaps, the same two lights and teapot, one frame per 10 ms tick; a click stops
// the spin). No framework, no dialogs, no widgets. `--hidden-frames N` makes it draw N frames
// into its hidden window before the upload, as the demo's construction steps do; `--texture FILE`
// makes it load FILE instead of the demo's texture.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>

namespace {

// Where and how large the demo's form resource puts its window (in logical pixels).
const QRect kGeometry(154, 135, 696, 400);
const char* const kHiddenFramesOption = "--hidden-frames";
const char* const kTextureOption = "--texture";

class SceneWindow : public QWindow {
public:
    SceneWindow(int HiddenFrames, const QString& Texture) : FTextureFile(Texture) {
        setSurfaceType(OpenGLSurface);
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setDepthBufferSize(16);
        format.setAlphaBufferSize(0);
        format.setSwapInterval(0);
        setFormat(format);
        setGeometry(kGeometry);
        create();
        FContext.setFormat(format);
        FContext.create();
        FContext.makeCurrent(this);
        SetUpLighting();
        // Untextured: the texture unit is on, its texture not uploaded yet. Not shown.
        for (int i = 0; i < HiddenFrames; ++i) DrawScene();
        UploadTexture();
        FTick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTick, &QTimer::timeout, [this] {
            FPhi += 1.0f;
            FTheta += 0.1f;
            Draw();
        });
        FTick.start(10);
    }

protected:
    void exposeEvent(QExposeEvent*) override { Draw(); }
    void resizeEvent(QResizeEvent*) override { SetUpProjection(); }
    void mousePressEvent(QMouseEvent*) override { FTick.stop(); }

private:
    void SetUpProjection() {
        const int w = qRound(width() * devicePixelRatio()), h = qRound(height() * devicePixelRatio());
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double k = w ? static_cast<double>(h) / w : 1.0;
        glFrustum(-0.1, 0.1, -0.1 * k, 0.1 * k, 0.3, 100.0);
        glMatrixMode(GL_MODELVIEW);
    }

    void SetUpLighting() {
        SetUpProjection();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f}, dim[] = {0.5f, 0.5f, 0.5f, 1.0f};
        const GLfloat spotAt[] = {0, -10, 10, 1}, spot[] = {0.3f, 0.3f, 0.3f, 1}, white[] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, dim);
        // The demo places its spot light under the camera of its first frames.
        glTranslatef(0, 0, -10);
        glLightfv(GL_LIGHT4, GL_POSITION, spotAt);
        glLoadIdentity();
        glLightfv(GL_LIGHT4, GL_DIFFUSE, spot);
        glLightfv(GL_LIGHT4, GL_SPECULAR, white);
        glLightf(GL_LIGHT4, GL_SPOT_CUTOFF, 60);
        for (GLenum on : {GLenum{GL_LIGHT1}, GLenum{GL_LIGHT4}, GLenum{GL_BLEND}}) glEnable(on);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    void UploadTexture() {
        glGenTextures(1, &FTexture);
        const QImage image = QImage(FTextureFile).convertToFormat(QImage::Format_RGBA8888);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                          image.constBits());
    }

    void Draw() {
        if (!isExposed()) return;
        DrawScene();
        FContext.swapBuffers(this);
    }

    void DrawScene() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
        glRotatef(FPhi, 0, 1, 0);
        glRotatef(FTheta, 1, 0, 0);
        glEnable(GL_TEXTURE_2D);
        const GLfloat shiny[] = {1, 1, 1, 1}, dull[] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT, GL_SPECULAR, shiny);
        glMateriali(GL_FRONT, GL_SHININESS, 100);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glColor4ub(255, 255, 255, 255);
        glScalef(1.0f, 1.3f, 1.0f);
        glutSolidTeapot(1.0);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
        glMaterialfv(GL_FRONT, GL_SPECULAR, dull);
        glMateriali(GL_FRONT, GL_SHININESS, 0);
        glDisable(GL_TEXTURE_2D);
        glFlush();
    }

    QString FTextureFile;
    QOpenGLContext FContext;
    QTimer FTick;
    GLuint FTexture = 0;
    float FPhi = 0, FTheta = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    glutInit(&argc, argv);
    int hiddenFrames = 0;
    QString texture = "Nefryt.bmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], kHiddenFramesOption) == 0) hiddenFrames = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], kTextureOption) == 0) texture = argv[i + 1];
    }
    SceneWindow window(hiddenFrames, texture);
    window.show();
    return app.exec();
}
