// End-to-end: the model viewer (examples/model) as a user runs it, on models the test writes (a
// cube as OBJ, a sphere as binary STL, a pyramid as glTF): fitted to the window, drawn solid, as
// a wireframe and as points, with flat and smooth normals, a point picked by a double-click,
// marked and printed, its overlay read, its frame saved; on X11 and on a Wayland compositor;
// its --help; and the error box, with exit code 1, for what it cannot read.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>

#include "harness.h"
#include "model_files.h"
#include "weston_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char* const kModel = KALVO_MODEL;
// No window system at all: what --help must not need.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

// What the viewer printed: the points it picked and the pictures it saved.
struct Printed {
    std::vector<Point3> Points;
    std::vector<std::string> Saved;
};

Printed Parse(const std::string& Output) {
    Printed printed;
    std::istringstream lines(Output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "point") {
            Point3 p;
            if (words >> p.X >> p.Y >> p.Z) printed.Points.push_back(p);
        } else if (what == "saved") {
            printed.Saved.push_back(line.substr(what.size() + 1));
        }
    }
    return printed;
}

double Distance(const Point3& A, const Point3& B) { return std::hypot(A.X - B.X, A.Y - B.Y, A.Z - B.Z); }

// Two presses of the left button at a place in the window, as quick as a user's double-click.
void DoubleClick(XSession& X, WindowId Window, int Left, int Top) {
    X.MouseMove(Window, Left, Top);
    Child click({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"}, X.Environment(), "", Streams::kDiscard);
    ASSERT_EQ(click.WaitExit(), 0);
}

long CountPixels(const Image& Picture, bool (*Pass)(const uint8_t*)) {
    long n = 0;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) n += Pass(Picture.Pixel(x, y));
    return n;
}

// The picked point's mark: yellow, which the lit clay of the model never is.
bool MarkYellow(const uint8_t* P) { return P[0] > 200 && P[1] > 170 && P[2] < 80; }
bool Marked(const Image& Picture) {
    constexpr long kLeast = 40;  // of the mark's 121
    return CountPixels(Picture, MarkYellow) >= kLeast;
}

// The overlay's text in the window's top-left corner, read by OCR from the box of its white
// letters enlarged twice, without the spaces, which OCR puts in or leaves out at random.
std::string Overlay(const Image& Picture) {
    constexpr int kMargin = 6, kScale = 2;
    const Image corner = Crop(Picture, {0, 0, 320, 100});
    const Rect text = BoxOf(corner, [&](int X, int Y) {
        const uint8_t* p = corner.Pixel(X, Y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    });
    if (text.Empty()) return "";
    const int left = std::max(0, text.X - kMargin), top = std::max(0, text.Y - kMargin);
    const Image letters = Crop(corner, {left, top, std::min(text.X + text.Width + kMargin, corner.Width()) - left,
                                        std::min(text.Y + text.Height + kMargin, corner.Height()) - top});
    Image enlarged(letters.Width() * kScale, letters.Height() * kScale);
    for (int y = 0; y < enlarged.Height(); ++y)
        for (int x = 0; x < enlarged.Width(); ++x) std::copy_n(letters.Pixel(x / kScale, y / kScale), 3, enlarged.Pixel(x, y));
    std::string read = ReadText(enlarged, "pol");
    read.erase(std::remove(read.begin(), read.end(), ' '), read.end());
    return read;
}
::testing::AssertionResult OverlayReads(const Image& Picture, const std::vector<std::string>& Lines) {
    const std::string text = Overlay(Picture);
    for (const std::string& line : Lines)
        if (!std::regex_search(text, std::regex("(^|\\n)" + line + "\\n")))
            return ::testing::AssertionFailure() << "no line \"" << line << "\" in the overlay, which reads:\n" << text;
    return ::testing::AssertionSuccess();
}

// How faceted the model looks: the share of neighbouring pixels inside the model whose grey
// steps by several levels at once, as it does at the edge between two flat facets and never
// within a smooth gradient.
double Steps(const Image& Picture) {
    constexpr int kStep = 4;
    long pairs = 0, steps = 0;
    const auto grey = [&](int X, int Y) {
        const uint8_t* p = Picture.Pixel(X, Y);
        return p[0] + p[1] + p[2];
    };
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 2; x + 3 < Picture.Width(); ++x) {
            bool inside = true;
            for (int k = -2; k <= 3; ++k) inside = inside && OnModel(Picture.Pixel(x + k, y));
            if (!inside) continue;
            ++pairs;
            steps += std::abs(grey(x + 1, y) - grey(x, y)) >= 3 * kStep;
        }
    return pairs ? double(steps) / double(pairs) : 0;
}

// The viewer started on one model file in a folder of the test's, its output captured.
struct ModelRun {
    ImageFiles::TempDir Folder;
    XSession X;
    std::string File;
    std::optional<Child> App;
    WindowId Window = 0;
    std::optional<Image> First;  // its first fitted picture

    ModelRun(const std::string& Name, const ImageFiles::Bytes& Contents, double Least, double Most, int OffCentre) {
        File = Folder.Write(Name, Contents);
        App.emplace(X.Launch({kModel, File}, Folder.Path(), {}, Streams::kCaptureStdout));
        std::string title = "^Model: " + Name + "$";
        for (size_t dot = title.find('.'); dot != std::string::npos; dot = title.find('.', dot + 2))
            title.insert(dot, "\\");
        Window = X.FindWindow(title);
        First = X.WaitForPicture(Window, [&](const Image& Shot) { return bool(Fitted(Shot, Least, Most, OffCentre)); });
    }
    Printed CloseAndRead() {
        X.Close(Window);
        const std::string output = App->Output();
        EXPECT_EQ(App->WaitExit(), 0);
        return Parse(output);
    }
};

// ---- a cube, as OBJ ------------------------------------------------------------------------

// Seen face on, the cube of side 2 about (11, 21, 31) fills 58 % of the window's height when its
// sphere spans 90 %.
TEST(ModelTest, CubeIsFittedPickedDrawnThreeWaysAndSaved) {
    const Point3 low{10, 20, 30}, front{11, 21, 32};
    ModelRun run("cube.obj", CubeObj(low, 2), 0.54, 0.62, 3);
    XSession& x = run.X;
    ASSERT_TRUE(run.First) << Fitted(x.Screenshot(run.Window), 0.54, 0.62, 3).message();
    const Image first = Scene(*run.First);  // the overlay's frames per second change
    EXPECT_TRUE(OverlayReads(*run.First, {"cube\\.obj", "Trójkąty:12", "Klatkinasekundę:[0-9]+"}));

    // A double-click in the middle picks the middle of the front face and marks it; one on the
    // ground takes the mark away and prints nothing.
    const Rect client = x.ClientGeometry(run.Window);
    DoubleClick(x, run.Window, client.Width / 2, client.Height / 2);
    EXPECT_TRUE(x.WaitForPicture(run.Window, Marked)) << "no mark";
    DoubleClick(x, run.Window, 20, client.Height - 20);
    EXPECT_TRUE(x.WaitForPicture(run.Window, [](const Image& Shot) { return !Marked(Shot); })) << "the mark stayed";

    // W: the wireframe, then the points, then the solid cube again.
    const long solid = CountPixels(first, OnModel);
    long wires = 0;
    x.Key(run.Window, "w");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) {
        wires = CountPixels(Scene(Shot), OnModel);
        return wires > 0 && wires < solid / 5;
    })) << wires << " pixels of wires, " << solid << " of the solid cube";
    x.Key(run.Window, "w");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) {
        const long points = CountPixels(Scene(Shot), OnModel);
        return points > 0 && points < wires / 4;
    })) << "no points";
    x.Key(run.Window, "w");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) { return Difference(Scene(Shot), first) == 0; }));

    // Two steps of the wheel away, then F: the fitted picture again.
    x.MouseMove(run.Window, client.Width / 2, client.Height / 2);
    x.Click(5);
    x.Click(5);
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) { return Difference(Scene(Shot), first) > 0.05; }));
    x.Key(run.Window, "f");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) { return Difference(Scene(Shot), first) == 0; }))
        << "F did not fit the cube again";

    // F12 twice: cube-1.png and cube-2.png in the current folder, of the window's size.
    x.Key(run.Window, "F12", 2);

    // The lights stay with the eye: turned a quarter by a left drag (5 pixels to the degree),
    // the cube shows its side as it showed its front. The last step is a pixel, so that the
    // spin after the release is too slow to show.
    constexpr int kStart = 100, kQuarter = 450;
    x.MouseMove(run.Window, kStart, client.Height / 2);
    x.MouseDown(1);
    x.MouseMove(run.Window, kStart + kQuarter / 2, client.Height / 2);
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) { return Difference(Scene(Shot), first) > 0.05; }))
        << "the drag did not turn the cube";
    x.MouseMove(run.Window, kStart + kQuarter - 1, client.Height / 2);
    x.MouseMove(run.Window, kStart + kQuarter, client.Height / 2);
    x.MouseUp(1);
    const auto turned = x.WaitUntilSteady(run.Window);
    ASSERT_TRUE(turned);
    EXPECT_LT(Difference(Scene(*turned), first), 0.01) << "the side is lit otherwise than the front was";
    const Printed printed = run.CloseAndRead();
    ASSERT_EQ(printed.Points.size(), 1u);
    EXPECT_LT(Distance(printed.Points[0], front), 0.01 * std::sqrt(3.0))
        << printed.Points[0].X << " " << printed.Points[0].Y << " " << printed.Points[0].Z;
    const fs::path folder = fs::canonical(run.Folder.Path());
    ASSERT_EQ(printed.Saved, (std::vector<std::string>{folder / "cube-1.png", folder / "cube-2.png"}));
    for (const std::string& path : printed.Saved) {
        const Size size = PngSize(path);
        EXPECT_EQ(size.Width, client.Width) << path;
        EXPECT_EQ(size.Height, client.Height) << path;
    }
}

// ---- a sphere, as STL ----------------------------------------------------------------------

// The sphere's outline spans 90 % of the window's height, less a little for its facets.
TEST(ModelTest, SphereIsFittedToItsOutlineAndShowsItsFacetsOnlyWithFlatNormals) {
    constexpr int kSlices = 24, kStacks = 12;
    ModelRun run("sphere.stl", SphereStl({-3, 7, 100}, 40, kSlices, kStacks), 0.87, 0.91, 3);
    XSession& x = run.X;
    ASSERT_TRUE(run.First) << Fitted(x.Screenshot(run.Window), 0.87, 0.91, 3).message();
    EXPECT_TRUE(OverlayReads(*run.First, {"sphere\\.stl", "Trójkąty:" + std::to_string(SphereTriangles(kSlices, kStacks))}));

    // About 2 % of the neighbours step at the facets' edges with flat normals, 0.04 % with smooth.
    const Image first = Scene(*run.First);  // the overlay's frames per second change
    const double flat = Steps(first);
    EXPECT_GT(flat, 0.005) << "no facets with flat normals";
    double smooth = 0;
    x.Key(run.Window, "n");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) {
        smooth = Steps(Scene(Shot));
        return Difference(Scene(Shot), first) > 0.05 && smooth < flat / 4;
    })) << "steps between neighbours: " << flat << " with flat normals, " << smooth << " with smooth ones";
    x.Key(run.Window, "n");
    EXPECT_TRUE(x.WaitForPicture(run.Window, [&](const Image& Shot) { return Difference(Scene(Shot), first) == 0; }));
    EXPECT_TRUE(run.CloseAndRead().Points.empty());
}

// ---- a pyramid, as glTF --------------------------------------------------------------------

// The node moves the pyramid by 5 along x: the point picked in the middle of the picture lies on
// its front face there. Its base is nearer the eye than its apex, so its picture stands a little
// low.
TEST(ModelTest, GltfPyramidIsPlacedByItsNodeAndFitted) {
    ModelRun run("pyramid.gltf", PyramidGltf({5, 0, 0}), 0.45, 0.7, 12);
    XSession& x = run.X;
    ASSERT_TRUE(run.First) << Fitted(x.Screenshot(run.Window), 0.45, 0.7, 12).message();
    EXPECT_TRUE(OverlayReads(*run.First, {"pyramid\\.gltf", "Trójkąty:6"}));
    const Rect client = x.ClientGeometry(run.Window);
    DoubleClick(x, run.Window, client.Width / 2, client.Height / 2);
    EXPECT_TRUE(x.WaitForPicture(run.Window, Marked)) << "no mark";
    const Printed printed = run.CloseAndRead();
    ASSERT_EQ(printed.Points.size(), 1u);
    const Point3 p = printed.Points[0];
    // The front face holds the points with z = 1 - y / 2 between y = 0 and 2.
    EXPECT_NEAR(p.X, 5, 0.02);
    EXPECT_NEAR(p.Z, 1 - p.Y / 2, 0.02) << p.X << " " << p.Y << " " << p.Z;
}

// ---- on Wayland ----------------------------------------------------------------------------

// The client area on a weston output: the box of the ground within the window, Qt's decoration
// round it. A pixel counts among runs of the ground's colour only, which no title's letters have,
// so the box is that many pixels short at each side.
Rect ClientOnOutput(const Image& Output) {
    constexpr int kRun = 3;  // pixels of the ground on either side
    const Rect frame = WindowFrame(Output);
    const Rect inner = BoxOf(Output, [&](int X, int Y) {
        if (X < frame.X + kRun || X >= frame.X + frame.Width - kRun || Y < frame.Y || Y >= frame.Y + frame.Height)
            return false;
        for (int k = -kRun; k <= kRun; ++k)
            if (OnModel(Output.Pixel(X + k, Y))) return false;
        return true;
    });
    return inner.Empty() ? inner : Rect{inner.X - kRun, inner.Y, inner.Width + 2 * kRun, inner.Height};
}

TEST(ModelTest, ShowsTheFittedCubeOnAHeadlessWeston) {
    const ImageFiles::TempDir folder;
    const std::string cube = folder.Write("cube.obj", CubeObj({0, 0, 0}, 1));
    WestonSession wayland;
    Child app({kModel, cube}, wayland.Environment({}), folder.Path());
    std::string seen;
    EXPECT_TRUE(wayland.WaitForPicture([&](const Image& Output) {
        const Rect client = ClientOnOutput(Output);
        if (client.Empty()) return false;
        const ::testing::AssertionResult fitted = Fitted(Crop(Output, client), 0.54, 0.62, 3);
        seen = fitted.message();
        return bool(fitted);
    })) << seen;
    EXPECT_TRUE(app.Running());
}

// On weston as a window of the test's X server, which takes that server's real input: a
// double-click picks, marks and prints the middle of the cube's front face.
TEST(ModelTest, PicksAndMarksOnAWaylandWindow) {
    const ImageFiles::TempDir folder;
    const std::string cube = folder.Write("cube.obj", CubeObj({0, 0, 0}, 1));
    XSession x;
    WestonSession wayland(x);
    Child app({kModel, cube}, wayland.Environment(x.Environment()), folder.Path(), Streams::kCaptureStdout);
    Rect client;
    std::string seen;
    ASSERT_TRUE(wayland.WaitForPicture([&](const Image& Output) {
        client = ClientOnOutput(Output);
        if (client.Empty()) return false;
        const ::testing::AssertionResult fitted = Fitted(Crop(Output, client), 0.54, 0.62, 3);
        seen = Describe(client) + ": " + fitted.message();
        return bool(fitted);
    })) << seen;
    DoubleClick(x, wayland.Window(), client.X + client.Width / 2, client.Y + client.Height / 2);
    EXPECT_TRUE(wayland.WaitForPicture([&](const Image& Output) { return Marked(Crop(Output, client)); })) << "no mark";
    app.Kill();
    const Printed printed = Parse(app.Output());
    ASSERT_EQ(printed.Points.size(), 1u);
    EXPECT_LT(Distance(printed.Points[0], {0.5, 0.5, 1}), 0.01 * std::sqrt(0.75));
}

// ---- the command line and the files it cannot read -----------------------------------------

TEST(ModelTest, HelpNamesTheFileTheKeysAndTheMouseWithoutADisplay) {
    Child help({kModel, "--help"}, kNoDisplay, "", Streams::kCaptureStdout);
    const std::string out = help.Output();
    EXPECT_EQ(help.WaitExit(), 0);
    EXPECT_EQ(out.rfind("Usage: model [OPTION | ARGUMENT]...\n", 0), 0u) << out;
    for (const char* line : {"\n  FILE ", "OBJ, STL, PLY, glTF", "\n  W ", "\n  N ", "\n  F ", "\n  F12 ",
                             "\n  double-click ", "error box"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
}

struct Unreadable {
    const char* Name;
    const char* File;                  // the argument, inside the test's folder; none for ""
    std::vector<uint8_t> Contents;     // written there unless the file is to be missing
    bool Missing;
    const char* Reads;                 // what OCR reads in the box, in part
};

void PrintTo(const Unreadable& Case, std::ostream* Out) { *Out << Case.Name; }

class UnreadableModelTest : public ::testing::TestWithParam<Unreadable> {};

// The error icon is the red one.
bool IconRed(const uint8_t* P) { return P[0] > 150 && P[1] < 90 && P[2] < 90; }

TEST_P(UnreadableModelTest, ShowsAnErrorBoxAndEndsWithOne) {
    const Unreadable& c = GetParam();
    const ImageFiles::TempDir folder;
    std::vector<std::string> argv = {kModel};
    if (*c.File) argv.push_back(c.Missing ? folder.Path() + "/" + c.File : folder.Write(c.File, c.Contents));
    XSession x;
    x.ForbidWindows("^Model: ");
    Child app = x.Launch(argv, folder.Path(), {}, Streams::kInherit);
    const WindowId box = x.FindWindow("^Model$");
    std::string text;
    EXPECT_TRUE(x.WaitForPicture(box, [&](const Image& Shot) {
        text = ReadText(Shot, "pol");
        return text.find(c.Reads) != std::string::npos && CountPixels(Shot, IconRed) > 100;
    })) << "the box reads:\n" << text;
    x.Key(box, "Return");
    EXPECT_EQ(app.WaitExit(), 1);
}

std::vector<uint8_t> Text(const std::string& Contents) { return {Contents.begin(), Contents.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableModelTest,
    ::testing::Values(Unreadable{"NoFileNamed", "", {}, false, "Nie podano pliku modelu"},
                      Unreadable{"Missing", "missing.obj", {}, true, "Nie można otworzyć pliku"},
                      Unreadable{"NotAModel", "notes.stl", Text("not a model at all, nor anything else\n"), false,
                                 "Nie można odczytać modelu"},
                      Unreadable{"NoTriangle", "lines.obj", Text("v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n# only a line\n"),
                                 false, "Nie można odczytać modelu"},
                      Unreadable{"OnlyDegenerateTriangles", "flat.obj",
                                 Text("v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n# three points on a line\n"), false,
                                 "nie zawiera żadnego trójkąta"}),
    [](const ::testing::TestParamInfo<Unreadable>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace e2e
