// The framework as a user meets it once built: `cmake --install` into a temporary prefix, an
// outside program (examples/cube) built against it through find_package, through pkg-config and
// with the sources as a subdirectory, each run and looked at; the surface and model viewers and a
// viewer of one's own (tests/e2e/outside) on the viewer API, built through find_package and
// driven, its fitting, picking and panning on X11 and on weston too; the demo started the way its
// installed desktop entry says, its AppStream file validated; the guide and the examples' sources
// installed; the two Debian packages' contents, dependencies and lintian's verdict on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "weston_session.h"
#include "harness.h"
#include "model_files.h"
#include "surface_pictures.h"
#include "viewer.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = KALVO_SOURCE_DIR;
const std::string kBuildDir = KALVO_BUILD_DIR;
const std::string kCMake = KALVO_CMAKE;
const std::string kCPack = KALVO_CPACK;
const std::string kCompiler = KALVO_CXX;
// The libraries' folder under the prefix: lib/<multiarch triplet> on Debian.
const std::string kLibDir = KALVO_LIBDIR;
const std::string kExample = kSourceDir + "/examples/cube";
const std::string kCubeTitle = "^Kalvo cube$";
// A build of the framework's sources on a busy two-core machine.
constexpr milliseconds kBuildTimeout{900000};
// No window system at all: what --help and --version must not need.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

struct Ran {
    std::optional<int> Code;
    std::string Out;
};

// Runs a command to its end with its standard output captured.
Ran RunCommand(const std::vector<std::string>& Argv, const std::map<std::string, std::string>& Env = {},
                const std::string& Workdir = "") {
    Child child(Argv, Env, Workdir, Streams::kCaptureStdout);
    std::string out = child.Output(kBuildTimeout);
    return {child.WaitExit(kBuildTimeout), out};
}

::testing::AssertionResult Succeeded(const Ran& Result) {
    if (Result.Code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << (Result.Code ? std::to_string(*Result.Code) : "none (timeout)")
                                         << ", output:\n" << Result.Out;
}

std::string Shell(const std::string& Script) { return RunCommand({"sh", "-c", Script}).Out; }

std::string TemporaryFolder() {
    std::string path = (fs::temp_directory_path() / "kalvo-install-XXXXXX").string();
    if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
    return path;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of a key in a desktop entry's main group; empty when it has none.
std::string EntryValue(const std::string& Entry, const std::string& Key) {
    std::istringstream lines(Entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(Key + "=", 0) == 0) return line.substr(Key.size() + 1);
    return "";
}

// The cube's picture: the dark blue background in the corners, lit red in the middle.
::testing::AssertionResult ShowsTheCube(const Image& Client) {
    for (const Rect& corner : Corners(Client)) {
        const Rgb c = MeanColour(Client, corner);
        if (std::abs(c.R - 0x00) > 8 || std::abs(c.G - 0x20) > 8 || std::abs(c.B - 0x60) > 8)
            return ::testing::AssertionFailure() << "a corner is " << c.R << "," << c.G << "," << c.B
                                                 << ", not the background 0,32,96";
    }
    const Rgb middle = MeanColour(Client, {Client.Width() / 2 - 10, Client.Height() / 2 - 10, 20, 20});
    if (middle.R < 60 || middle.R < 3 * std::max(middle.G, middle.B))
        return ::testing::AssertionFailure() << "the middle is " << middle.R << "," << middle.G << "," << middle.B
                                             << ", not the red cube";
    return ::testing::AssertionSuccess();
}

// Answers --version without a display, then opens its window and draws the cube.
void ExpectTheCubeProgram(const std::string& Program) {
    const Ran version = RunCommand({Program, "--version"}, kNoDisplay);
    EXPECT_TRUE(Succeeded(version));
    EXPECT_EQ(version.Out, "cube (Kalvo) 1.2\n");

    XSession x;
    Child cube = x.Launch(Program, "");
    const WindowId window = x.FindWindow(kCubeTitle);
    const auto shot = x.WaitForPicture(window, [](const Image& image) { return bool(ShowsTheCube(image)); });
    EXPECT_TRUE(shot.has_value()) << ShowsTheCube(x.Screenshot(window)).message();
    cube.Kill();
}

// The installed tree, made once for the tests that use it.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Prefix = TemporaryFolder();
        Installation = RunCommand({kCMake, "--install", kBuildDir, "--prefix", Prefix});
    }
    static void TearDownTestSuite() { fs::remove_all(Prefix); }
    void SetUp() override { ASSERT_TRUE(Succeeded(Installation)); }

    // Configures and builds an outside project against the installed tree with nothing but its
    // prefix; returns the program's path.
    static std::string BuildWithFindPackage(const std::string& Source, const std::string& Program) {
        const std::string build = Prefix + "/" + Program + "-cmake";
        EXPECT_TRUE(Succeeded(RunCommand({kCMake, "-S", Source, "-B", build, "-DCMAKE_PREFIX_PATH=" + Prefix})));
        EXPECT_TRUE(Succeeded(RunCommand({kCMake, "--build", build})));
        return build + "/" + Program;
    }

    static std::string Prefix;
    static Ran Installation;
};
std::string Installed::Prefix;
Ran Installed::Installation;

TEST_F(Installed, LaysOutProgramDataLibrariesHeadersAndPackageFiles) {
    const std::vector<std::string> files = {
        "bin/teapot", "share/kalvo/Nefryt.bmp", "share/applications/kalvo-teapot.desktop",
        "share/icons/hicolor/256x256/apps/kalvo-teapot.png", "share/icons/hicolor/48x48/apps/kalvo-teapot.png",
        "share/man/man1/teapot.1.gz", "share/metainfo/io.github.kalvo.teapot.metainfo.xml",
        "share/doc/kalvo-teapot/copyright", "share/doc/kalvo-teapot/changelog.gz", "share/doc/libkalvo-dev/copyright",
        "share/doc/libkalvo-dev/changelog.gz", "share/doc/kalvo/framework.md", "share/doc/kalvo/examples/OwnForm.cpp",
        "share/doc/kalvo/examples/cube/cube.cpp", "share/doc/kalvo/examples/cube/CMakeLists.txt",
        "share/doc/kalvo/examples/model/model.cpp", "share/doc/kalvo/examples/model/CMakeLists.txt", "include/kalvo/Kalvo.h", "include/kalvo/KalvoVersion.h",
        "include/kalvo/Teksturowanie.h", "include/kalvo/platform.h", "include/kalvo/win32.h", "include/kalvo/forms.h",
        "include/kalvo/graphics.h", "include/kalvo/pngwriter.h", kLibDir + "/libkalvo.a", kLibDir + "/libkalvo-main.a",
        kLibDir + "/libkalvo-platform.a", kLibDir + "/cmake/Kalvo/KalvoConfig.cmake",
        kLibDir + "/cmake/Kalvo/KalvoConfigVersion.cmake", kLibDir + "/cmake/Kalvo/KalvoTargets.cmake",
        kLibDir + "/pkgconfig/kalvo.pc"};
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(Prefix + "/" + file)) << file;
    // The test seams are this project's own.
    EXPECT_FALSE(fs::exists(Prefix + "/include/kalvo/platform_testing.h"));
    // The guide and the examples once, under the project's name: the package's copy is the package's.
    EXPECT_FALSE(fs::exists(Prefix + "/share/doc/libkalvo-dev/framework.md"));
    EXPECT_FALSE(fs::exists(Prefix + "/share/doc/libkalvo-dev/examples"));
    for (const int side : {256, 48}) {
        const Size size = PngSize(Prefix + "/share/icons/hicolor/" + std::to_string(side) + "x" + std::to_string(side) +
                                  "/apps/kalvo-teapot.png");
        EXPECT_EQ(size.Width, side);
        EXPECT_EQ(size.Height, side);
    }
    const std::string copyright = ReadFile(Prefix + "/share/doc/kalvo-teapot/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
    EXPECT_EQ(Shell("gzip -dc " + Prefix + "/share/doc/libkalvo-dev/changelog.gz").rfind("kalvo (1.2) ", 0), 0u);
    EXPECT_NE(ReadFile(Prefix + "/" + kLibDir + "/cmake/Kalvo/KalvoConfigVersion.cmake").find("\"1.2\""),
              std::string::npos);
    const std::string manual = Shell("gzip -dc " + Prefix + "/share/man/man1/teapot.1.gz");
    EXPECT_EQ(manual.rfind(".TH TEAPOT 1 ", 0), 0u);
    for (const char* option : {"\\-\\-help", "\\-\\-version"}) EXPECT_NE(manual.find(option), std::string::npos) << option;
}

// The software centres' entry: valid for appstreamcli, naming the desktop entry installed beside it.
TEST_F(Installed, AppStreamFileValidatesAndLaunchesTheDesktopEntry) {
    const std::string path = Prefix + "/share/metainfo/io.github.kalvo.teapot.metainfo.xml";
    EXPECT_TRUE(Succeeded(RunCommand({"appstreamcli", "validate", "--no-net", "--pedantic", path})));
    const std::string metainfo = ReadFile(path);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">kalvo-teapot.desktop</launchable>"), std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"1.2\""), std::string::npos);
}

TEST_F(Installed, HelpAndVersionAnswerWithoutADisplay) {
    struct Case {
        const char* Option;
        const char* Out;
    };
    for (const Case& c : {Case{"--help", "Usage: teapot [--help | --version]\n"},
                          Case{"--version", "teapot (Kalvo) 1.2\n"}}) {
        const Ran ran = RunCommand({Prefix + "/bin/teapot", "--ignored", c.Option}, kNoDisplay);
        EXPECT_TRUE(Succeeded(ran)) << c.Option;
        EXPECT_EQ(ran.Out, c.Out) << c.Option;
    }
}

// Started as a desktop would start it, the program finds its texture and shows its own icon.
TEST_F(Installed, DesktopEntryIsValidAndStartsTheProgramBesideItsTexture) {
    const std::string path = Prefix + "/share/applications/kalvo-teapot.desktop";
    EXPECT_TRUE(Succeeded(RunCommand({"desktop-file-validate", path})));
    const std::string entry = ReadFile(path);
    EXPECT_EQ(EntryValue(entry, "Exec"), Prefix + "/bin/teapot");
    EXPECT_EQ(EntryValue(entry, "Path"), Prefix + "/share/kalvo");
    EXPECT_EQ(EntryValue(entry, "Icon"), "kalvo-teapot");
    EXPECT_EQ(EntryValue(entry, "Categories"), "Graphics;3DGraphics;");

    XSession x;
    Child teapot = x.Launch(EntryValue(entry, "Exec"), EntryValue(entry, "Path"));
    const WindowId window = x.FindWindow(kMainTitle);
    EXPECT_TRUE(ShowsTheLitJadeTeapot(FirstFrame(x, window)));
    const std::string id = std::to_string(window);
    // The icon's first two words are its width and height.
    const Ran icon = RunCommand({"xprop", "-id", id, "-f", "_NET_WM_ICON", "32c", " = $0, $1", "_NET_WM_ICON"},
                                x.Environment());
    EXPECT_NE(icon.Out.find("= 256, 256"), std::string::npos) << icon.Out;
    EXPECT_NE(RunCommand({"xprop", "-id", id, "WM_CLASS"}, x.Environment()).Out.find("\"" + EntryValue(entry, "StartupWMClass") + "\""),
              std::string::npos);
    teapot.Kill();
}

TEST_F(Installed, OutsideProjectBuildsWithFindPackageAndDraws) {
    ExpectTheCubeProgram(BuildWithFindPackage(kExample, "cube"));
}

TEST_F(Installed, SurfaceExampleBuildsWithFindPackageAndShowsItsJpeg) {
    const std::string program = BuildWithFindPackage(kSourceDir + "/examples/surface", "surface");
    const ImageFiles::TempDir folder;
    const std::string jpeg = folder.Write("red-blue.jpg", RedBlueJpeg());
    XSession x;
    Child surface = x.Launch({program, jpeg}, folder.Path(), {}, Streams::kInherit);
    const WindowId window = x.FindWindow("^Powierzchnia$");
    EXPECT_TRUE(x.WaitForPicture(window, [](const Image& Shot) { return bool(ShowsRedAndBlue(Shot)); }))
        << ShowsRedAndBlue(x.Screenshot(window)).message();
    surface.Kill();
}

// The model viewer as a user builds it: its installed sources against the installed framework
// and Debian's assimp, with nothing but the prefix; it shows a cube fitted to its window.
TEST_F(Installed, ModelExampleBuildsFromItsInstalledSourcesAndShowsItsModel) {
    if (!KALVO_WITH_ASSIMP) GTEST_SKIP() << "assimp was not found: the model viewer is not built";
    const std::string program = BuildWithFindPackage(Prefix + "/share/doc/kalvo/examples/model", "model");
    const ImageFiles::TempDir folder;
    const std::string cube = folder.Write("cube.obj", CubeObj({-1, -1, -1}, 2));
    XSession x;
    Child model = x.Launch({program, cube}, folder.Path(), {}, Streams::kInherit);
    const WindowId window = x.FindWindow("^Model: cube\\.obj$");
    EXPECT_TRUE(x.WaitForPicture(window, [](const Image& Shot) { return bool(Fitted(Shot, 0.54, 0.62, 3)); }))
        << Fitted(x.Screenshot(window), 0.54, 0.62, 3).message();
    model.Kill();
}

// Rows of a picture, from Top on, Count of them.
Image Rows(const Image& Shot, int Top, int Count) {
    Image part(Shot.Width(), std::clamp(Count, 0, std::max(Shot.Height() - Top, 0)));
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x) std::copy_n(Shot.Pixel(x, y + Top), 3, part.Pixel(x, y));
    return part;
}

// The picture below its top rows.
Image Below(const Image& Shot, int Top) { return Rows(Shot, Top, Shot.Height() - Top); }

constexpr int kTextBand = 40;  // the rows of the outside viewer's overlay text

// A viewer of one's own on the viewer API: its usage for --help and exit code 1 without a display;
// placed by its construction steps, its name in yellow over the scene, its square's colour
// flipped by Invalidate alone and by the answer Yes to its question (No leaves it), the camera
// moved and reset, its own orthographic projection switched on, and its frame saved to the file
// its first argument names.
TEST_F(Installed, OwnViewerOnTheViewerApiBuildsWithFindPackageAndWorks) {
    constexpr int kLeft = 120, kTop = 90;  // as the program places itself
    const std::string program = BuildWithFindPackage(kSourceDir + "/tests/e2e/outside", "outside_viewer");
    const Ran help = RunCommand({program, "--help"}, kNoDisplay);
    EXPECT_TRUE(Succeeded(help));
    EXPECT_EQ(help.Out.rfind("Usage: outside_viewer [OPTION | ARGUMENT]...\n", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("Keys: C colour, Q ask to flip the colour"), std::string::npos) << help.Out;
    EXPECT_EQ(RunCommand({program}, kNoDisplay).Code, 1) << "no display opens";
    const ImageFiles::TempDir folder;
    const std::string frame = folder.Path() + "/frame.png";
    XSession x;
    Child viewer = x.Launch({program, frame}, "", {}, Streams::kInherit);
    const WindowId window = x.FindWindow("^Outside viewer$");

    Margins margins;
    Rect client;
    EXPECT_TRUE(WaitUntil([&] {
        margins = x.FrameExtents(window);
        client = x.ClientGeometry(window);
        return !margins.Zero() && client.X - margins.Left == kLeft && client.Y - margins.Top == kTop;
    })) << "the frame stands at " << client.X - margins.Left << "," << client.Y - margins.Top;

    const auto square = [&](bool (*Colour)(const Rgb&)) {
        return x.WaitForPicture(window, [&](const Image& Shot) {
            const Image scene = Below(Shot, kTextBand);
            return !ContentBox(scene).Empty() && Colour(ContentColour(scene));
        });
    };
    const auto yellow = [](const Rgb& C) { return C.R > 2 * C.B && C.G > 2 * C.B && C.R > 80; };
    const auto red = [](const Rgb& C) { return C.R > 2 * C.G && C.R > 2 * C.B; };
    const auto green = [](const Rgb& C) { return C.G > 2 * C.R && C.G > 2 * C.B; };
    const auto first = square(red);
    ASSERT_TRUE(first) << "no red square";
    const Image band = Rows(*first, 0, kTextBand);
    EXPECT_TRUE(!ContentBox(band).Empty() && yellow(ContentColour(band))) << "no yellow text over the scene";
    EXPECT_LT(ContentBox(band).X, 20);
    x.Key(window, "c");
    const auto flipped = square(green);
    ASSERT_TRUE(flipped) << "C did not turn the square green";
    EXPECT_EQ(ContentBox(Below(*flipped, kTextBand)).X, ContentBox(Below(*first, kTextBand)).X);

    // Q asks in a box: Esc answers No and leaves the colour, Enter answers Yes and flips it.
    const std::string question = "^Pytanie$";
    x.Key(window, "q");
    x.Key(x.FindWindow(question), "Escape");
    ASSERT_TRUE(x.WaitWindowGone(question));
    EXPECT_FALSE(WaitUntil([&] { return red(ContentColour(Below(x.Screenshot(window), kTextBand))); },
                           milliseconds(1000)))
        << "No flipped the colour";
    x.Key(window, "q");
    x.Key(x.FindWindow(question), "Return");
    ASSERT_TRUE(x.WaitWindowGone(question));
    ASSERT_TRUE(square(red)) << "Yes did not flip the colour";
    x.Key(window, "c");
    ASSERT_TRUE(square(green));

    // M moves the scene one unit to the right; R brings the first camera back.
    x.Key(window, "m");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) {
        return ContentBox(Below(Shot, kTextBand)).X > ContentBox(Below(*flipped, kTextBand)).X + 20;
    })) << "M did not move the camera";
    x.Key(window, "r");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) { return Difference(Shot, *flipped) == 0; }))
        << "R did not reset the camera";

    // The orthographic projection shows the square of side 2 across half the width; the
    // perspective one, at the distance of 10, across less than a third.
    const int wide = ContentBox(Below(*flipped, kTextBand)).Width;
    EXPECT_LT(wide, client.Width / 3);
    x.Key(window, "o");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) {
        return std::abs(ContentBox(Below(Shot, kTextBand)).Width - client.Width / 2) <= 2;
    })) << "O did not switch to the orthographic projection: the square is "
        << ContentBox(Below(x.Screenshot(window), kTextBand)).Width << " wide";

    x.Key(window, "s");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(frame); })) << "no saved frame";
    const Size saved = PngSize(frame);
    EXPECT_EQ(saved.Width, client.Width);
    EXPECT_EQ(saved.Height, client.Height);
    EXPECT_TRUE(viewer.Running());
    viewer.Kill();
}

// --- the outside viewer's scene, picking and pan ---

// How a test drives the outside viewer's client area, in its device pixels.
struct TViewerInput {
    std::function<void(int X, int Y)> PointerTo;
    std::function<void()> ParkPointer;  // where no picture shows it
    std::function<void(int Button, bool Down)> Button;
    std::function<void(const std::string& Keysym)> Key;
    std::function<std::optional<Image>(const std::function<bool(const Image&)>&)> WaitForClient;
};

// The report's lines once it has at least Count of them.
std::vector<std::string> ReportLines(const std::string& File, size_t Count) {
    std::vector<std::string> lines;
    WaitUntil([&] {
        lines.clear();
        std::ifstream in(File);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines.size() >= Count;
    });
    return lines;
}

struct TPicked {
    double X = 0, Y = 0, Z = 0;
};
std::optional<TPicked> Picked(const std::string& Line) {
    std::istringstream in(Line);
    std::string word;
    TPicked p;
    if (!(in >> word >> p.X >> p.Y >> p.Z) || word != "picked") return std::nullopt;
    return p;
}

// F fits the square's sphere (radius sqrt 2 round (5, 3, -2)) to 90 % of the smaller side; a
// double click picks the point of the square under the mouse; after a right drag the same point
// is under the mouse at the drag's end; a left drag's camera as shown holds the drag, the
// committed one not yet.
void ExpectTheViewerFitsPicksAndPans(const TViewerInput& In, const std::string& ReportFile, int Width, int Height) {
    // The square, fitted or not, stays below the overlay's text.
    const auto square = [](const Image& Client) { return ContentBox(Below(Client, kTextBand)); };
    ASSERT_TRUE(In.WaitForClient([&](const Image& Client) { return !square(Client).Empty(); })) << "no square";
    In.PointerTo(Width / 4, Height / 4);  // a click for the keyboard's focus: no drag
    In.Button(1, true);
    In.Button(1, false);
    In.ParkPointer();
    In.Key("f");
    const double halfOpening = std::min(1.0, double(Height) / Width) / 3;  // tangent, smaller side
    const double distance = std::sqrt(2.0) / std::sin(std::atan(0.9 * halfOpening));
    const double pixelsPerUnit = Width / (2 * distance / 3);  // at the square's depth
    const int side = int(std::lround(2 * pixelsPerUnit));
    EXPECT_TRUE(In.WaitForClient([&](const Image& Client) { return std::abs(square(Client).Width - side) <= 2; }))
        << "F did not fit the square to " << side << " pixels";

    const auto doubleClick = [&](int X, int Y) {
        In.PointerTo(X, Y);
        for (int i = 0; i < 2; ++i) {
            In.Button(1, true);
            In.Button(1, false);
        }
    };
    const int ax = Width / 2 + 40, ay = Height / 2 - 25, bx = Width / 2 - 30, by = Height / 2 + 35;
    doubleClick(ax, ay);
    const std::string firstLine = ReportLines(ReportFile, 1).at(0);
    const std::optional<TPicked> first = Picked(firstLine);
    ASSERT_TRUE(first) << firstLine;
    const double tolerance = 0.01 * distance;
    EXPECT_NEAR(first->X, 5 + (ax + 0.5 - Width / 2.0) / pixelsPerUnit, tolerance);
    EXPECT_NEAR(first->Y, 3 - (ay + 0.5 - Height / 2.0) / pixelsPerUnit, tolerance);
    EXPECT_NEAR(first->Z, -2, tolerance);

    In.PointerTo(ax, ay);
    In.Button(3, true);
    for (int i = 1; i <= 10; ++i) In.PointerTo(ax + (bx - ax) * i / 10, ay + (by - ay) * i / 10);
    In.Button(3, false);
    doubleClick(bx, by);
    const std::optional<TPicked> second = Picked(ReportLines(ReportFile, 2).at(1));
    ASSERT_TRUE(second) << "no point picked after the pan";
    EXPECT_NEAR(second->X, first->X, tolerance);
    EXPECT_NEAR(second->Y, first->Y, tolerance);
    EXPECT_NEAR(second->Z, first->Z, tolerance);

    In.PointerTo(Width / 2, Height / 2);
    In.Button(1, true);
    for (int i = 1; i <= 10; ++i) In.PointerTo(Width / 2 + 5 * i, Height / 2);  // 50 pixels: 10 degrees
    In.Key("p");
    In.Button(1, false);
    EXPECT_EQ(ReportLines(ReportFile, 3).at(2), "shown 10 committed 0");
}

TEST_F(Installed, OwnViewerFitsPicksAndPansOnX11) {
    const std::string program = BuildWithFindPackage(kSourceDir + "/tests/e2e/outside", "outside_viewer");
    const ImageFiles::TempDir folder;
    const std::string report = folder.Path() + "/report.txt";
    XSession x;
    Child viewer = x.Launch({program, folder.Path() + "/frame.png", report}, "", {}, Streams::kInherit);
    const WindowId window = x.FindWindow("^Outside viewer$");
    const Rect client = x.ClientGeometry(window);
    const TViewerInput input{
        [&](int X, int Y) { x.MouseMove(window, X, Y); }, [] {},
        [&](int Button, bool Down) { Down ? x.MouseDown(Button) : x.MouseUp(Button); },
        [&](const std::string& Keysym) { x.Key(window, Keysym); },
        [&](const std::function<bool(const Image&)>& Pred) { return x.WaitForPicture(window, Pred); }};
    ExpectTheViewerFitsPicksAndPans(input, report, client.Width, client.Height);
    EXPECT_TRUE(viewer.Running());
    viewer.Kill();
}

// On weston as a window of the test's X server, which takes that server's real input.
TEST_F(Installed, OwnViewerFitsPicksAndPansOnWayland) {
    const std::string program = BuildWithFindPackage(kSourceDir + "/tests/e2e/outside", "outside_viewer");
    const ImageFiles::TempDir folder;
    const std::string report = folder.Path() + "/report.txt";
    XSession x;
    WestonSession wayland(x);
    Child viewer({program, folder.Path() + "/frame.png", report}, wayland.Environment(x.Environment()), "",
                 Streams::kInherit);
    std::optional<OutputWindow> window;
    ASSERT_TRUE(wayland.WaitForPicture([&](const Image& Output) {
        window = FindOutputWindow(Output);
        return window && !ContentBox(Crop(Output, window->Client)).Empty();
    })) << "no window with the square";
    const Rect client = window->Client;
    const TViewerInput input{
        [&](int X, int Y) { x.MouseMove(wayland.Window(), client.X + X, client.Y + Y); },
        [&] { x.MouseMove(wayland.Window(), 1, 1); },
        [&](int Button, bool Down) { Down ? x.MouseDown(Button) : x.MouseUp(Button); },
        [&](const std::string& Keysym) { x.Key(wayland.Window(), Keysym); },
        [&](const std::function<bool(const Image&)>& Pred) {
            return wayland.WaitForPicture([&](const Image& Output) { return Pred(Crop(Output, client)); });
        }};
    ExpectTheViewerFitsPicksAndPans(input, report, client.Width, client.Height);
    EXPECT_TRUE(viewer.Running());
    viewer.Kill();
}

TEST_F(Installed, OutsideProgramBuildsWithPkgConfigAndDraws) {
    const std::string flags =
        Shell("PKG_CONFIG_PATH=" + Prefix + "/" + kLibDir + "/pkgconfig pkg-config --cflags --libs kalvo");
    ASSERT_NE(flags.find("-lkalvo"), std::string::npos) << flags;
    fs::create_directory(Prefix + "/cube-pkg-config");
    const std::string program = Prefix + "/cube-pkg-config/cube";
    ASSERT_TRUE(Succeeded(RunCommand({"sh", "-c", kCompiler + " -std=c++17 " + kExample + "/cube.cpp -o " + program + " " + flags})));
    ExpectTheCubeProgram(program);
}

// With the sources as a subdirectory only what the program needs is built, and no test.
TEST(Subdirectory, OutsideProjectBuildsTheFrameworkAlongAndDraws) {
    const std::string build = TemporaryFolder();
    ASSERT_TRUE(Succeeded(RunCommand({kCMake, "-S", kExample, "-B", build, "-DKALVO_SOURCE_DIR=" + kSourceDir})));
    ASSERT_TRUE(Succeeded(RunCommand({kCMake, "--build", build, "--parallel", "4"})));
    EXPECT_NE(RunCommand({"ctest", "-N", "--test-dir", build}).Out.find("Total Tests: 0"), std::string::npos);
    EXPECT_FALSE(fs::exists(build + "/kalvo/tests"));
    EXPECT_FALSE(fs::exists(build + "/kalvo/bench"));
    ExpectTheCubeProgram(build + "/cube");
    fs::remove_all(build);
}

// Warnings as errors without the tests: the framework configures, builds and installs, and its
// warning flags stay in its own build, out of the CMake package and kalvo.pc.
TEST(StrictWarnings, BuildWithoutTestsAndStayOutOfTheInstalledPackage) {
    const std::string build = TemporaryFolder(), prefix = TemporaryFolder();
    ASSERT_TRUE(Succeeded(RunCommand({kCMake, "-S", kSourceDir, "-B", build, "-DKALVO_WERROR=ON",
                                      "-DBUILD_TESTING=OFF", "-DKALVO_BENCH=OFF"})));
    ASSERT_TRUE(Succeeded(RunCommand({kCMake, "--build", build, "--parallel", "4"})));
    EXPECT_FALSE(fs::exists(build + "/tests"));
    ASSERT_TRUE(Succeeded(RunCommand({kCMake, "--install", build, "--prefix", prefix})));
    const std::string package = prefix + "/" + kLibDir;
    for (const std::string file : {"/cmake/Kalvo/KalvoTargets.cmake", "/cmake/Kalvo/KalvoTargets-relwithdebinfo.cmake",
                                   "/pkgconfig/kalvo.pc"}) {
        ASSERT_TRUE(fs::is_regular_file(package + file)) << file;
        const std::string text = ReadFile(package + file);
        for (const char* trace : {"warnings", "-W", "COMPILE_OPTIONS"})
            EXPECT_EQ(text.find(trace), std::string::npos) << trace << " in " << file;
    }
    fs::remove_all(build);
    fs::remove_all(prefix);
}

// One cpack makes both packages: the demo with nothing for developers, the framework with its
// development dependencies; lintian finds nothing to say against either.
TEST(DebianPackages, SplitTheDemoFromTheFrameworkAndPassLintian) {
    const std::string out = TemporaryFolder();
    ASSERT_TRUE(Succeeded(RunCommand({kCPack, "-G", "DEB", "--config", kBuildDir + "/CPackConfig.cmake", "-B", out})));
    const std::string app = out + "/kalvo-teapot_1.2_amd64.deb";
    const std::string dev = out + "/libkalvo-dev_1.2_amd64.deb";
    ASSERT_TRUE(fs::is_regular_file(app) && fs::is_regular_file(dev)) << Shell("ls " + out);

    struct Package {
        std::string Deb;
        std::vector<std::string> Files;
    };
    const std::string lib = "./usr/" + kLibDir;
    for (const Package& package :
         {Package{app,
                  {"./usr/bin/teapot", "./usr/share/kalvo/Nefryt.bmp", "./usr/share/applications/kalvo-teapot.desktop",
                   "./usr/share/icons/hicolor/256x256/apps/kalvo-teapot.png",
                   "./usr/share/icons/hicolor/48x48/apps/kalvo-teapot.png", "./usr/share/man/man1/teapot.1.gz",
                   "./usr/share/metainfo/io.github.kalvo.teapot.metainfo.xml", "./usr/share/doc/kalvo-teapot/copyright",
                   "./usr/share/doc/kalvo-teapot/changelog.gz"}},
          Package{dev,
                  {"./usr/include/kalvo/Kalvo.h", "./usr/include/kalvo/platform.h", lib + "/libkalvo.a",
                   lib + "/libkalvo-main.a", lib + "/cmake/Kalvo/KalvoConfig.cmake",
                   lib + "/cmake/Kalvo/KalvoConfigVersion.cmake", lib + "/pkgconfig/kalvo.pc",
                   "./usr/share/doc/libkalvo-dev/copyright", "./usr/share/doc/libkalvo-dev/changelog.gz",
                   "./usr/share/doc/libkalvo-dev/framework.md", "./usr/share/doc/libkalvo-dev/examples/OwnForm.cpp",
                   "./usr/share/doc/libkalvo-dev/examples/cube/cube.cpp",
                   "./usr/share/doc/libkalvo-dev/examples/surface/surface.cpp",
                   "./usr/share/doc/libkalvo-dev/examples/model/model.cpp",
                   "./usr/share/doc/libkalvo-dev/examples/model/CMakeLists.txt"}}}) {
        const std::string listing = RunCommand({"dpkg-deb", "-c", package.Deb}).Out;
        for (const std::string& file : package.Files)
            EXPECT_NE(listing.find(" " + file + "\n"), std::string::npos) << file << " not in\n" << listing;
    }
    const std::string appListing = RunCommand({"dpkg-deb", "-c", app}).Out;
    for (const char* developerFile : {"/usr/include/", "/usr/lib/", ".a\n", ".pc\n", ".cmake\n"})
        EXPECT_EQ(appListing.find(developerFile), std::string::npos) << developerFile << " in\n" << appListing;
    const std::string devListing = RunCommand({"dpkg-deb", "-c", dev}).Out;
    EXPECT_EQ(devListing.find("platform_testing.h"), std::string::npos);
    EXPECT_EQ(devListing.find("/usr/share/doc/kalvo/"), std::string::npos) << "the install's own copy in\n" << devListing;

    // The packaged entry starts the program where the package puts its texture.
    const std::string entry = Shell("dpkg-deb --fsys-tarfile " + app + " | tar -xO ./usr/share/applications/kalvo-teapot.desktop");
    const std::string folder = EntryValue(entry, "Path");
    EXPECT_EQ(folder, "/usr/share/kalvo");
    EXPECT_NE(appListing.find(" ." + folder + "/Nefryt.bmp\n"), std::string::npos);
    EXPECT_EQ(EntryValue(entry, "Exec"), "/usr/bin/teapot");

    // The demo's dependencies come from the shared libraries it links, the framework's are the
    // development packages that a program built on it needs.
    const std::string appDepends = RunCommand({"dpkg-deb", "-f", app, "Depends"}).Out;
    for (const char* library : {"libqt6gui6", "libqt6widgets6", "libglut3", "libjpeg62-turbo", "libgl1", "qt6-translations-l10n"})
        EXPECT_NE(appDepends.find(library), std::string::npos) << library << " not in " << appDepends;
    const std::string devDepends = RunCommand({"dpkg-deb", "-f", dev, "Depends"}).Out;
    for (const char* package : {"qt6-base-dev", "libgl-dev", "libglu1-mesa-dev", "libglut-dev", "libjpeg-dev",
                                "libx11-dev", "libxkbcommon-dev", "qt6-translations-l10n"})
        EXPECT_NE(devDepends.find(package), std::string::npos) << package << " not in " << devDepends;
    // The model viewer among the installed examples builds on assimp.
    const std::string devSuggests = RunCommand({"dpkg-deb", "-f", dev, "Suggests"}).Out;
    EXPECT_NE(devSuggests.find("libassimp-dev"), std::string::npos) << devSuggests;

    const Ran lintian = RunCommand({"lintian", "--fail-on", "error,warning", app, dev});
    EXPECT_TRUE(Succeeded(lintian));
    EXPECT_EQ(lintian.Out, "");
    fs::remove_all(out);
}

}  // namespace
}  // namespace e2e
