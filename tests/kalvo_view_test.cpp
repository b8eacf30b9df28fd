// TKalvo's projection hook and its saved frames, judged on pixels under a window manager: an
// orthographic projection of a form's own across resizes and a maximise, SaveFrame against an
// X screenshot of the window, SaveFrame's errors, which leave no file behind, and what it does
// with what stands under the name (devices, FIFOs, links, modes and owners).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QWindow>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XWindowPixels.h"

namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 3>;

GLint GetInt(GLenum Name) {
    GLint value = 0;
    glGetIntegerv(Name, &value);
    return value;
}

bool IsIdentity(const Matrix& M) {
    for (size_t i = 0; i < 16; ++i)
        if (M[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// A form that may project orthographically, one scene unit to the device pixel with the origin
// at the centre, and records what each run of its projection hook found.
class TOrthoForm : public TProbeForm {
public:
    struct Run {
        int Width, Height;
        GLint MatrixMode;
        bool IdentityLoaded;
    };
    void SetupProjection() override {
        Runs.push_back(
            {ClientWidth(), ClientHeight(), GetInt(GL_MATRIX_MODE), IsIdentity(GetMatrix(GL_PROJECTION_MATRIX))});
        if (!Orthographic) return TProbeForm::SetupProjection();
        const double halfWidth = ClientWidth() / 2.0, halfHeight = ClientHeight() / 2.0;
        glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, -100, 100);
    }
    bool Orthographic = true;
    std::vector<Run> Runs;
};

class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&Dialogs);
        Folder = fs::temp_directory_path() / ("kalvo-view-" + std::to_string(getpid()));
        fs::remove_all(Folder);
        fs::create_directory(Folder);
    }
    void TearDown() override {
        fs::remove_all(Folder);
        PlatformTesting::InjectFailure(PlatformTesting::Failure::Activation, false);
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // Shows the form at the given client size and waits until it can be seen.
    static void ShowAt(TForm& Form, int Width, int Height) {
        Form.Show();
        ASSERT_TRUE(WaitFor([&] { return Form.CanBeSeen(); }));
        ASSERT_TRUE(ResizeClient(Form, Width, Height));
    }
    std::set<std::string> FolderEntries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder)) names.insert(entry.path().filename().string());
        return names;
    }

    std::vector<PlatformTesting::DialogRecord> Dialogs;
    fs::path Folder;
};

// --- the projection hook ---

// A 100 x 60 square at the scene's origin, unlit, read back before the swap: under the form's
// orthographic projection it covers 100 x 60 device pixels at the window's centre, whatever the
// window's size; under the default perspective, at distance 10, it covers the whole window.
TEST_F(ViewTest, OrthographicProjectionOfTheFormsOwnIsKeptAcrossResizesAndAMaximise) {
    auto form = MakeForm<TOrthoForm>();
    const Pixel square = {255, 255, 0}, background = {0, 0, 0};
    std::vector<std::pair<std::string, Pixel>> seen;
    form->OnDrawScene = [&] {
        glDisable(GL_LIGHTING);
        glColor3ub(255, 255, 0);
        glRectf(-50, -30, 50, 30);
        glEnable(GL_LIGHTING);
        const int cx = form->ClientWidth() / 2, cy = form->ClientHeight() / 2;
        const struct {
            const char* Where;
            int X, Y;
        } points[] = {
            {"left inside", cx - 48, cy},  {"right inside", cx + 47, cy},  {"bottom inside", cx, cy - 28},
            {"top inside", cx, cy + 27},   {"left outside", cx - 53, cy},  {"right outside", cx + 52, cy},
            {"bottom outside", cx, cy - 33}, {"top outside", cx, cy + 32},
        };
        seen.clear();
        for (const auto& p : points) seen.emplace_back(p.Where, ReadPixel(GL_BACK, p.X, p.Y));
    };
    const auto expectSquareOnly = [&](const std::string& When, bool Orthographic) {
        seen.clear();
        form->RenderFrame();
        ASSERT_EQ(seen.size(), 8u) << When;
        for (const auto& [where, pixel] : seen) {
            const bool inside = where.find("inside") != std::string::npos;
            EXPECT_EQ(pixel, inside || !Orthographic ? square : background) << When << ", " << where;
        }
    };

    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 300, 200));
    expectSquareOnly("300 x 200", true);
    ASSERT_TRUE(ResizeClient(*form, 520, 360));
    expectSquareOnly("520 x 360", true);
    form->ToggleMaximized();
    ASSERT_TRUE(WaitFor([&] {
        return (WindowOf(*form)->windowStates() & Qt::WindowMaximized) && form->ClientWidth() > 520 &&
               form->Runs.back().Width == form->ClientWidth() && form->Runs.back().Height == form->ClientHeight();
    }));
    expectSquareOnly("maximised", true);

    // Switched at run time: the field, then a set-up.
    form->Orthographic = false;
    form->SetupViewport();
    expectSquareOnly("back to the perspective", false);
}

// The hook runs in every set-up, the first inside construction, with GL_PROJECTION current and
// the identity loaded, also at a client width of 0, where the default loads nothing.
TEST_F(ViewTest, SetupProjectionRunsOnEverySetUpAlsoAtWidthZero) {
    auto form = MakeForm<TOrthoForm>();
    ASSERT_EQ(form->Runs.size(), 1u) << "construction's set-up";
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "default");
        form->Orthographic = true;
        ASSERT_TRUE(ResizeClient(*form, 400, 300));
        ASSERT_FALSE(IsIdentity(GetMatrix(GL_PROJECTION_MATRIX)));
        form->Orthographic = orthographic;
        // Qt reports the size asked for at once: a set-up right after it sees the zero.
        WindowOf(*form)->resize(0, 300);
        ASSERT_EQ(form->ClientWidth(), 0);
        const size_t runs = form->Runs.size();
        form->SetupViewport();
        ASSERT_EQ(form->Runs.size(), runs + 1);
        const TOrthoForm::Run& run = form->Runs.back();
        EXPECT_EQ(run.Width, 0);
        EXPECT_EQ(run.MatrixMode, GL_PROJECTION);
        EXPECT_TRUE(run.IdentityLoaded);
        EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
        if (!orthographic) {
            EXPECT_TRUE(IsIdentity(GetMatrix(GL_PROJECTION_MATRIX)));
        }
        ASSERT_TRUE(WaitFor([&] { return form->ClientWidth() != 0; }));
    }
    for (const TOrthoForm::Run& run : form->Runs) {
        EXPECT_EQ(run.MatrixMode, GL_PROJECTION);
        EXPECT_TRUE(run.IdentityLoaded);
    }
    EXPECT_TRUE(Dialogs.empty());
}

// --- saved frames ---

// Bit depth and colour type from the file's header chunk.
std::pair<int, int> PngDepthAndColourType(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    char header[26] = {};
    in.read(header, sizeof header);
    return {static_cast<unsigned char>(header[24]), static_cast<unsigned char>(header[25])};
}

// An unlit quad about the origin with a colour of its own at each corner: many colours.
void GradientQuad(float HalfWidth, float HalfHeight) {
    glDisable(GL_LIGHTING);
    glBegin(GL_QUADS);
    glColor3ub(255, 0, 0);
    glVertex2f(-HalfWidth, -HalfHeight);
    glColor3ub(0, 255, 0);
    glVertex2f(HalfWidth, -HalfHeight);
    glColor3ub(0, 0, 255);
    glVertex2f(HalfWidth, HalfHeight);
    glColor3ub(255, 255, 255);
    glVertex2f(-HalfWidth, HalfHeight);
    glEnd();
    glEnable(GL_LIGHTING);
}

// A form that draws each frame itself, without the framework's pipeline, and swaps unless told not to.
class TOwnFrameForm : public TKalvo {
public:
    bool Swaps = true;
    void RenderFrame() override {
        MakeOwnContextCurrent(FDC);
        glClearColor(0.1f, 0.2f, 0.3f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GradientQuad(0.9f, 0.8f);
        if (Swaps) SwapBuffers(FDC);
    }
    void DrawScene() override {}
};

// The saved file is an 8-bit RGB PNG of the client area's size with the window's very pixels,
// for the framework's frame and for a RenderFrame of the form's own, whatever pixel transfer
// and pack state the form leaves.
TEST_F(ViewTest, SavedFrameIsWhatTheWindowShows) {
    auto probe = MakeForm<TProbeForm>();
    probe->OnDrawScene = [] {
        GradientQuad(3, 2);
        glPixelTransferf(GL_RED_SCALE, 0.5f);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    };
    auto own = MakeForm<TOwnFrameForm>();
    TKalvo* const forms[] = {probe.get(), own.get()};
    for (TKalvo* form : forms) {
        SCOPED_TRACE(form == probe.get() ? "the framework's frame" : "a frame of the form's own");
        ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 322, 241));
        const fs::path file = Folder / "frame.png";
        form->SaveFrame(file.string());
        const QImage screen = XWindowPixels(WindowOf(*form));
        ASSERT_FALSE(screen.isNull());
        QImage saved(QString::fromStdString(file.string()));
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(PngDepthAndColourType(file), std::make_pair(8, 2)) << "8-bit RGB, no alpha";
        EXPECT_EQ(saved.width(), form->ClientWidth());
        EXPECT_EQ(saved.height(), form->ClientHeight());
        ASSERT_EQ(saved.size(), screen.size());
        saved = saved.convertToFormat(QImage::Format_RGB888);
        std::set<QRgb> colours;
        int different = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) {
                colours.insert(saved.pixel(x, y));
                different += saved.pixel(x, y) != screen.pixel(x, y);
            }
        EXPECT_EQ(different, 0);
        EXPECT_GT(colours.size(), 1000u) << "a picture with gradients";
        EXPECT_EQ(FolderEntries(), std::set<std::string>{"frame.png"});
        form->Close();
    }
    EXPECT_TRUE(Dialogs.empty());
}

std::string NotWritten(const std::string& Name, const std::string& Reason) {
    return "Nie można zapisać klatki do pliku " + Name + ": " + Reason;
}

// The message a SaveFrame threw, or "" when it wrote the file.
std::string SaveFrameError(TKalvo& Form, const std::string& FileName) {
    try {
        Form.SaveFrame(FileName);
    } catch (const Exception& E) {
        return E.Message();
    }
    return "";
}

// Each failure has its text, with the system's reason in English under a Polish locale too,
// and leaves no file: not the one named, not a temporary one.
TEST_F(ViewTest, SaveFrameErrorsSayWhyAndLeaveNoFile) {
    auto form = MakeForm<TProbeForm>();
    EXPECT_EQ(SaveFrameError(*form, (Folder / "hidden.png").string()),
              "Nie można zapisać klatki: okno jest niewidoczne");
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 200, 150));

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "pl_PL.UTF-8");
    std::ofstream(Folder / "plain") << "a file";
    fs::create_directory(Folder / "folder");
    const struct {
        std::string Name, Reason;
    } files[] = {
        {"/sys/kalvo-frame.png", "Permission denied"},
        {(Folder / "missing" / "frame.png").string(), "No such file or directory"},
        {(Folder / "plain" / "frame.png").string(), "Not a directory"},
        {(Folder / "folder").string(), "not a regular file"},
    };
    for (const auto& f : files) EXPECT_EQ(SaveFrameError(*form, f.Name), NotWritten(f.Name, f.Reason));
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"plain", "folder"}));
    EXPECT_TRUE(fs::is_empty(Folder / "folder"));

    // Minimised: the window manager unmaps it.
    WindowOf(*form)->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return !WindowOf(*form)->isExposed(); }));
    EXPECT_EQ(SaveFrameError(*form, (Folder / "minimised.png").string()),
              "Nie można zapisać klatki: okno jest niewidoczne");

    // A form whose context never became current.
    PlatformTesting::InjectFailure(PlatformTesting::Failure::Activation, true);
    auto withoutContext = MakeForm<TProbeForm>();
    PlatformTesting::InjectFailure(PlatformTesting::Failure::Activation, false);
    ASSERT_NO_FATAL_FAILURE(ShowAt(*withoutContext, 200, 150));
    EXPECT_EQ(SaveFrameError(*withoutContext, (Folder / "no-context.png").string()),
              "Nie można zapisać klatki: brak kontekstu OpenGL");

    // A frame of the form's own that never reaches the screen.
    auto unswapped = MakeForm<TOwnFrameForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*unswapped, 200, 150));
    unswapped->Swaps = false;
    EXPECT_EQ(SaveFrameError(*unswapped, (Folder / "unswapped.png").string()),
              "Nie można zapisać klatki: okno jest niewidoczne");
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"plain", "folder"}));
}

// A save asked for while the frame is drawn is refused, whoever draws the frame; the frame, a
// save from outside it and the frames after it go on.
TEST_F(ViewTest, SaveFrameFromTheFramesOwnSceneIsRefused) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 200, 150));
    std::vector<std::string> refusals;
    form->OnDrawScene = [&] { refusals.push_back(SaveFrameError(*form, (Folder / "inner.png").string())); };
    const std::string refused = "Nie można zapisać klatki: klatka jest właśnie rysowana";

    form->RenderFrame();
    EXPECT_EQ(SaveFrameError(*form, (Folder / "outer.png").string()), "");
    form->StartFreeRotation(50, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return refusals.size() >= 5; })) << "the spin stopped";
    form->StartFreeRotation(0, 0, 0);
    ASSERT_GE(refusals.size(), 5u);
    for (const std::string& refusal : refusals) EXPECT_EQ(refusal, refused);
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"outer.png"});
    EXPECT_FALSE(QImage(QString::fromStdString((Folder / "outer.png").string())).isNull());

    // Without its save the scene draws on, and a save from outside is written.
    form->OnDrawScene = nullptr;
    const int frames = form->Frames;
    form->RenderFrame();
    EXPECT_EQ(form->Frames, frames + 1);
    EXPECT_EQ(SaveFrameError(*form, (Folder / "after.png").string()), "");
    EXPECT_TRUE(Dialogs.empty());
}

// --- what stands under the name ---

// A folder's entries, links not followed: each with its kind, permission bits, owner, group and
// where a link points.
struct TEntry {
    fs::file_type Kind;
    mode_t Mode;
    uid_t Owner;
    gid_t Group;
    std::string LinksTo;
    bool operator==(const TEntry& O) const {
        return Kind == O.Kind && Mode == O.Mode && Owner == O.Owner && Group == O.Group && LinksTo == O.LinksTo;
    }
};
std::map<std::string, TEntry> Entries(const fs::path& Folder) {
    std::map<std::string, TEntry> entries;
    for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        const bool link = entry.is_symlink();
        entries[entry.path().lexically_relative(Folder).string()] = {
            entry.symlink_status().type(), status.st_mode & 07777, status.st_uid, status.st_gid,
            link ? fs::read_symlink(entry.path()).string() : ""};
    }
    return entries;
}

void WriteText(const fs::path& File, mode_t Mode) {
    std::ofstream(File) << "old";
    chmod(File.c_str(), Mode);
}

// A socket's file, as a server leaves it.
void MakeSocket(const fs::path& File) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", File.c_str());
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
}

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

// Each target against its outcome: anything but a regular file, links followed, is refused and
// stays as it was; otherwise the file the links end at is replaced, the links stay, and the
// file keeps its permission bits, owner and group, or a new one gets 0666 less the umask.
TEST_F(ViewTest, SaveFrameReplacesOnlyRegularFilesThroughLinksKeepingModeAndOwner) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 200, 150));
    const bool root = geteuid() == 0;
    const uid_t me = geteuid();
    const gid_t myGroup = getegid();
    const struct {
        const char* What;
        std::function<void(const fs::path&)> Make;  // what stands in the folder before the save
        mode_t Umask;
        const char* Saved;  // the file that holds the frame, or nullptr: refused
        mode_t Mode;
        bool OtherOwner;
    } rows[] = {
        {"a FIFO", [](const fs::path& D) { mkfifo((D / "frame.png").c_str(), 0644); }, 022, nullptr, 0, false},
        {"a device node", [](const fs::path& D) { mknod((D / "frame.png").c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         022, nullptr, 0, false},
        {"a socket", [](const fs::path& D) { MakeSocket(D / "frame.png"); }, 022, nullptr, 0, false},
        {"a link to a FIFO",
         [](const fs::path& D) {
             mkfifo((D / "fifo").c_str(), 0644);
             fs::create_symlink("fifo", D / "frame.png");
         },
         022, nullptr, 0, false},
        {"a link to a folder",
         [](const fs::path& D) {
             fs::create_directory(D / "folder");
             fs::create_symlink("folder", D / "frame.png");
         },
         022, nullptr, 0, false},
        {"a link to a file",
         [](const fs::path& D) {
             fs::create_directory(D / "pictures");
             WriteText(D / "pictures" / "linked.png", 0640);
             fs::create_symlink("pictures/linked.png", D / "frame.png");
         },
         022, "pictures/linked.png", 0640, false},
        {"a link to a link in another folder, each relative to its own",
         [](const fs::path& D) {
             fs::create_directory(D / "a");
             fs::create_directory(D / "b");
             WriteText(D / "b" / "end.png", 0604);
             fs::create_symlink("../b/end.png", D / "a" / "link");
             fs::create_symlink("a/link", D / "frame.png");
         },
         077, "b/end.png", 0604, false},
        {"a dangling link", [](const fs::path& D) { fs::create_symlink("made.png", D / "frame.png"); }, 022,
         "made.png", 0644, false},
        {"an existing 0600 file", [](const fs::path& D) { WriteText(D / "frame.png", 0600); }, 022, "frame.png",
         0600, false},
        {"an existing 0664 file under umask 077", [](const fs::path& D) { WriteText(D / "frame.png", 0664); }, 077,
         "frame.png", 0664, false},
        {"a new file under umask 022", [](const fs::path&) {}, 022, "frame.png", 0644, false},
        {"a new file under umask 077", [](const fs::path&) {}, 077, "frame.png", 0600, false},
        {"a 0600 file of another user",
         [](const fs::path& D) {
             WriteText(D / "frame.png", 0600);
             chown((D / "frame.png").c_str(), kOtherUser, kOtherGroup);
         },
         022, "frame.png", 0600, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        const bool needsRoot = std::string(row.What) == "a device node" || row.OtherOwner;
        if (needsRoot && !root) continue;
        const fs::path folder = Folder / ("row-" + std::to_string(++n));
        fs::create_directory(folder);
        row.Make(folder);
        const auto before = Entries(folder);
        const std::string name = (folder / "frame.png").string();

        const mode_t oldMask = umask(row.Umask);
        const std::string error = SaveFrameError(*form, name);
        umask(oldMask);

        auto after = Entries(folder);
        if (!row.Saved) {
            EXPECT_EQ(error, NotWritten(name, "not a regular file"));
            EXPECT_TRUE(after == before) << "what stood under the name changed";
            continue;
        }
        ASSERT_EQ(error, "");
        const fs::path saved = folder / row.Saved;
        EXPECT_FALSE(QImage(QString::fromStdString(saved.string())).isNull()) << "no picture in " << row.Saved;
        const auto file = after.find(row.Saved);
        ASSERT_NE(file, after.end());
        const TEntry expected = {fs::file_type::regular, row.Mode, row.OtherOwner ? kOtherUser : me,
                                 row.OtherOwner ? kOtherGroup : myGroup, ""};
        EXPECT_TRUE(file->second == expected) << "mode " << std::oct << file->second.Mode << std::dec << ", owner "
                                              << file->second.Owner << ":" << file->second.Group;
        // Everything else, the links included, as it was; no temporary file left.
        after.erase(file);
        auto others = before;
        others.erase(row.Saved);
        EXPECT_TRUE(after == others) << "another entry changed, or a temporary one stayed";
    }
}

// A folder the process may not write: a writable file in it stays as it was, and the save says
// why; a link in it to a file in a writable folder is followed, the temporary file made beside
// that file. As root the saves run as another user, since root may write any folder.
TEST_F(ViewTest, SaveFrameIntoAFolderNotWritableLeavesTheFileAndFollowsLinksOut) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 200, 150));
    const bool root = geteuid() == 0;
    const fs::path locked = Folder / "locked", open = Folder / "open";
    fs::create_directory(locked);
    fs::create_directory(open);
    WriteText(locked / "frame.png", 0666);
    WriteText(open / "frame.png", 0666);
    fs::create_symlink("../open/frame.png", locked / "link.png");
    chmod(Folder.c_str(), 0755);
    chmod(open.c_str(), 0777);
    chmod(locked.c_str(), 0555);
    // Names relative to the test's folder, so that the other user needs no search right on the
    // folders above it (a chroot's top folder may be root's alone).
    const fs::path cwd = fs::current_path();
    fs::current_path(Folder);
    const std::string file = "locked/frame.png", link = "locked/link.png";

    const bool asOther = root && seteuid(kOtherUser) == 0;
    const std::string fileError = SaveFrameError(*form, file), linkError = SaveFrameError(*form, link);
    const bool back = !asOther || seteuid(0) == 0;
    fs::current_path(cwd);
    chmod(locked.c_str(), 0755);
    ASSERT_EQ(asOther, root);
    ASSERT_TRUE(back);

    EXPECT_EQ(fileError, NotWritten(file, "Permission denied"));
    std::ifstream in(Folder / file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(fs::status(Folder / file).permissions(), static_cast<fs::perms>(0666));
    EXPECT_EQ(linkError, "");
    EXPECT_FALSE(QImage(QString::fromStdString((open / "frame.png").string())).isNull());
    EXPECT_EQ(fs::read_symlink(Folder / link), "../open/frame.png");
    EXPECT_EQ(Entries(locked).size(), 2u);
    EXPECT_EQ(Entries(open).size(), 1u);
}

// A write that fails part way (the file-size limit) leaves the old file as it was, or no file,
// and no temporary one.
TEST_F(ViewTest, FailedWriteLeavesNoPartialFile) {
    auto form = MakeForm<TProbeForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAt(*form, 200, 150));
    std::ofstream(Folder / "old.png") << "old";
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small = {100, limit.rlim_max};
    std::vector<std::string> errors;
    setrlimit(RLIMIT_FSIZE, &small);
    for (const char* name : {"old.png", "new.png"}) errors.push_back(SaveFrameError(*form, (Folder / name).string()));
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(errors, (std::vector<std::string>{NotWritten((Folder / "old.png").string(), "File too large"),
                                                NotWritten((Folder / "new.png").string(), "File too large")}));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"old.png"});
    std::ifstream in(Folder / "old.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // Unlimited again, the same frame is written.
    EXPECT_EQ(SaveFrameError(*form, (Folder / "new.png").string()), "");
    EXPECT_GT(fs::file_size(Folder / "new.png"), 100u);
}

}  // namespace
