// A model viewer: the mesh named as the first argument (OBJ, STL, PLY, glTF and whatever else
// assimp reads), fitted to the window, solid, as a wireframe or as points, with flat or smooth
// normals, under two lights fixed to the eye. A double-click marks and prints the point under the
// mouse, the overlay shows the file's name, its triangles and the frames per second, F12 saves the
// frame. The file is read before any window opens: one that cannot be read ends the program with 1.
#include <GL/gl.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Kalvo.h"

namespace fs = std::filesystem;

namespace {

constexpr TColor kGround = 0x302824;                          // TColor is 0x00BBGGRR: a dark slate
constexpr GLfloat kClay[3] = {0.75f, 0.72f, 0.66f};           // the model's colour
constexpr GLfloat kMarkColour[3] = {1.0f, 0.85f, 0.0f};       // the picked point: yellow, unlit
constexpr GLfloat kKeyLight[4] = {-1.0f, 1.0f, 1.5f, 0.0f};   // directions in eye coordinates:
constexpr GLfloat kFillLight[4] = {1.5f, -0.5f, 0.5f, 0.0f};  // upper left and lower right
constexpr GLfloat kKeyColour[4] = {0.75f, 0.75f, 0.75f, 1.0f};
constexpr GLfloat kFillColour[4] = {0.3f, 0.3f, 0.35f, 1.0f};
constexpr double kPointSize = 3;  // logical pixels: the points of the points mode,
constexpr double kLineWidth = 1;  // the wireframe's lines
constexpr double kMarkSize = 11;  // and the picked point's mark
constexpr double kMargin = 8;     // the overlay's distance from the window's corner

// --- the mesh ---

// Every triangle as three vertices of its own, each with a normal of either kind: the
// triangle's own (flat) and the mean of the triangles around the vertex's place (smooth).
struct TMesh {
    std::vector<float> Positions, FlatNormals, SmoothNormals;  // x, y, z of each vertex
    TKalvoPoint Center{};  // the bounding box's centre, and the distance
    double Radius = 0;     // from it to the farthest vertex
    size_t Triangles() const { return Positions.size() / 9; }
};

void Append(std::vector<float>& Into, const aiVector3D& V) { Into.insert(Into.end(), {V.x, V.y, V.z}); }

aiVector3D Unit(const aiVector3D& V) {
    const float length = V.Length();
    return length > 0 ? V / length : aiVector3D(0, 0, 1);
}

// Reads a model file into a mesh, its nodes' placements applied. Throws an Exception with a text
// for the user when the file cannot be opened or read, or holds no triangle.
TMesh LoadMesh(const std::string& FileName) {
    if (std::FILE* file = std::fopen(FileName.c_str(), "rb")) {
        std::fclose(file);
    } else {
        throw Exception("Nie można otworzyć pliku " + FileName + ":\n" + std::strerror(errno));
    }
    Assimp::Importer importer;
    // Only the positions are kept, so that the vertices at one place are joined whatever normals
    // or texture coordinates the file gives them: the normals are the viewer's own.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_COLORS | aiComponent_TEXCOORDS);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    const aiScene* scene = importer.ReadFile(
        FileName, aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_PreTransformVertices |
                      aiProcess_JoinIdenticalVertices | aiProcess_FindDegenerates | aiProcess_SortByPType);
    if (!scene) throw Exception("Nie można odczytać modelu z pliku " + FileName + ":\n" + importer.GetErrorString());

    TMesh mesh;
    constexpr float kHuge = std::numeric_limits<float>::max();
    aiVector3D low(kHuge, kHuge, kHuge), high(-kHuge, -kHuge, -kHuge);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& part = *scene->mMeshes[m];
        // A triangle's cross product is twice its area long: summed at its corners, the larger
        // triangles around a vertex weigh more in its smooth normal.
        std::vector<aiVector3D> faceNormals(part.mNumFaces), around(part.mNumVertices);
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            const aiFace& face = part.mFaces[f];
            if (face.mNumIndices != 3) continue;
            const aiVector3D* v = part.mVertices;
            const unsigned* i = face.mIndices;
            faceNormals[f] = (v[i[1]] - v[i[0]]) ^ (v[i[2]] - v[i[0]]);
            for (int k = 0; k < 3; ++k) around[i[k]] += faceNormals[f];
        }
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            const aiFace& face = part.mFaces[f];
            if (face.mNumIndices != 3) continue;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = part.mVertices[face.mIndices[k]];
                Append(mesh.Positions, p);
                Append(mesh.FlatNormals, Unit(faceNormals[f]));
                Append(mesh.SmoothNormals, Unit(around[face.mIndices[k]]));
                low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
        }
    }
    if (mesh.Positions.empty()) throw Exception("Plik " + FileName + " nie zawiera żadnego trójkąta.");
    const TKalvoPoint c = {(double(low.x) + high.x) / 2, (double(low.y) + high.y) / 2, (double(low.z) + high.z) / 2};
    for (size_t i = 0; i < mesh.Positions.size(); i += 3)
        mesh.Radius = std::max(mesh.Radius, std::hypot(mesh.Positions[i] - c.X, mesh.Positions[i + 1] - c.Y,
                                                       mesh.Positions[i + 2] - c.Z));
    mesh.Center = c;
    return mesh;
}

// Read by WinMain before the form is made: every hook of the form may draw it from the start.
TMesh Mesh;
std::string MeshName;  // the file's name, without its folders

}  // namespace

// --- the form ---

class TModelForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        SetCaption("Model: " + MeshName);
        SetKolorTla(kGround);
        SetTeksturowanie(false);
        SetSceneCenter(Mesh.Center);
        SetSceneRadius(Mesh.Radius);
        ShowEntireScene();
        OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
            if (Shift.Empty()) Command(Key);
        };
        // The second press of a double-click, where it was.
        OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
            if (Button == TMouseButton::mbLeft && Shift.Contains(TShiftFlag::ssDouble)) Pick(X, Y);
        };
    }

    void SetupLights() override {
        glPushMatrix();
        glLoadIdentity();  // placed in eye coordinates: the lights stay with the viewer
        glLightfv(GL_LIGHT0, GL_POSITION, kKeyLight);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, kKeyColour);
        glLightfv(GL_LIGHT1, GL_POSITION, kFillLight);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, kFillColour);
        glPopMatrix();
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);  // the inside of an open mesh is lit too
    }

    void DrawScene() override {
        constexpr GLenum kPolygonModes[] = {GL_FILL, GL_LINE, GL_POINT};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, Mesh.Positions.data());
        glNormalPointer(GL_FLOAT, 0, (FSmooth ? Mesh.SmoothNormals : Mesh.FlatNormals).data());
        glColor3fv(kClay);
        glPointSize(DevicePixels(kPointSize));
        glLineWidth(DevicePixels(kLineWidth));
        glPolygonMode(GL_FRONT_AND_BACK, kPolygonModes[FRendering]);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Mesh.Positions.size() / 3));
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (FPicked) DrawMark();
    }

    void DrawOverlay() override {
        const int margin = static_cast<int>(DevicePixels(kMargin));
        OverlayTextOut(margin, margin,
                       MeshName + "\nTrójkąty: " + std::to_string(Mesh.Triangles()) +
                           "\nKlatki na sekundę: " + std::to_string(std::lround(FramesPerSecond())));
    }

private:
    enum { kSolid, kWireframe, kPoints, kRenderings };

    void Command(WORD Key) {
        if (Key == 'W') {
            FRendering = (FRendering + 1) % kRenderings;
            Invalidate();
        } else if (Key == 'N') {
            FSmooth = !FSmooth;
            Invalidate();
        } else if (Key == 'F') {
            ShowEntireScene();
        } else if (Key == VK_F12) {
            SaveFrameAside();
        }
    }

    // Marks and prints the point of the model under the pixel; on the background the mark goes.
    void Pick(int X, int Y) {
        FPicked = PointUnderPixel(X, Y, FPoint);
        if (FPicked) {
            std::printf("point %.10g %.10g %.10g\n", FPoint.X, FPoint.Y, FPoint.Z);
            std::fflush(stdout);
        }
        Invalidate();
    }

    // Over the model, unlit and never hidden by it; it writes no depth, so picks go through it.
    void DrawMark() {
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glPointSize(DevicePixels(kMarkSize));
        glColor3fv(kMarkColour);
        glBegin(GL_POINTS);
        glVertex3d(FPoint.X, FPoint.Y, FPoint.Z);
        glEnd();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
    }

    // The frame as NAME-1.png, NAME-2.png, ... in the current folder, the first name not taken
    // (NAME is the model file's without its extension); prints the picture's full path.
    void SaveFrameAside() {
        const std::string stem = fs::path(MeshName).stem().string();
        std::string name;
        for (int n = 1; fs::exists(name = stem + "-" + std::to_string(n) + ".png"); ++n) {
        }
        SaveFrame(name);
        std::printf("saved %s\n", fs::absolute(name).c_str());
        std::fflush(stdout);
    }

    float DevicePixels(double Logical) const { return static_cast<float>(Logical * DevicePixelRatio()); }

    int FRendering = kSolid;
    bool FSmooth = false;
    bool FPicked = false;
    TKalvoPoint FPoint{};
};

TModelForm* ModelForm = nullptr;

const char* ProgramUsage() {
    return "  FILE       the model to show: OBJ, STL, PLY, glTF or another format that assimp reads\n"
           "\n"
           "Keys and mouse:\n"
           "  W             solid, wireframe, points, in turn\n"
           "  N             flat or smooth normals\n"
           "  F             the whole model in view again\n"
           "  F12           save the frame as NAME-1.png, NAME-2.png, ... in the current folder (NAME\n"
           "                is FILE's name without its extension) and print the picture's path\n"
           "  double-click  mark the point of the model under the mouse and print it\n"
           "  left drag     turn; right drag: move; wheel: nearer or farther\n"
           "\n"
           "The overlay shows the file's name, its triangles and the frames per second. A file that\n"
           "cannot be read is reported in an error box, and the program ends with 1.\n";
}

int WinMain() {
    try {
        if (ParamCount() < 1) throw Exception("Nie podano pliku modelu.\nUżycie: model PLIK (model --help mówi więcej)");
        Mesh = LoadMesh(ParamStr(1));
    } catch (const std::exception& E) {  // an Exception's text, or that of a failed allocation
        MessageBox(nullptr, E.what(), "Model", MB_OK | MB_ICONERROR);
        return 1;
    }
    MeshName = fs::path(ParamStr(1)).filename().string();
    return RunProgram(ModelForm);
}
