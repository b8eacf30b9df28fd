// End-to-end: the viewer's first picture, and its start in a folder without the texture.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "viewer.h"

namespace e2e {
namespace {

using StartupTest = ViewerTest;

TEST_F(StartupTest, ShowsAGreenLitTeapotInTheMiddleOfABlackWindowThatSpins) {
    EXPECT_EQ(FSession.Search(kMainTitle + "[^ ]+$"), std::vector<WindowId>{FWindow})
        << "the title is \"Zobacz: \" followed by a web address";

    EXPECT_TRUE(ShowsTheLitJadeTeapot(FFirst));
    EXPECT_TRUE(FSession.KeepsChanging(FWindow)) << "the teapot does not spin";
}

// The texture is looked up in the current folder: an empty one has none.
class EmptyFolder {
public:
    EmptyFolder() {
        if (!mkdtemp(FPath)) throw std::runtime_error("mkdtemp failed");
    }
    ~EmptyFolder() { rmdir(FPath); }
    const char* Path() const { return FPath; }

private:
    char FPath[32] = "/tmp/kalvo-e2e-XXXXXX";
};

TEST(MissingTextureTest, ShowsTheMessageFirstThenAnUntexturedTeapot) {
    XSession x;
    EmptyFolder folder;
    Child app = x.Launch(kProgram, folder.Path());

    const WindowId box = x.FindWindow(kMessageBoxTitle);
    EXPECT_TRUE(x.Search(kMainTitle).empty()) << "the main window shows before the message";
    // The box may show before its text is drawn.
    std::string text;
    EXPECT_TRUE(x.WaitForPicture(box,
                                 [&](const Image& Shot) {
                                     text = ReadText(Shot);
                                     return text.find("Brak pliku tekstury Nefryt.bmp") != std::string::npos;
                                 }))
        << "the box reads: " << text;

    x.Key(box, "Return");
    EXPECT_TRUE(x.WaitWindowGone(kMessageBoxTitle));
    const WindowId window = x.FindWindow(kMainTitle);
    FirstFrame(x, window);
    const Image still = StopSpin(x, window);
    const Rect teapot = ContentBox(still);
    ASSERT_FALSE(teapot.Empty()) << "nothing drawn";
    EXPECT_LT(GreenishFraction(still, teapot), 0.02) << "green without its texture";
    const Rgb colour = ContentColour(still);
    EXPECT_GT(colour.Grey(), 40);
    EXPECT_LT(std::abs(colour.R - colour.G), 12) << "not white or grey";
    EXPECT_LT(std::abs(colour.G - colour.B), 12) << "not white or grey";
    EXPECT_TRUE(app.Running());
}

// A session that forbids the viewer's boxes, as the viewer tests' does, fails its waits at once
// with the box's text, instead of waiting out their timeout for a window the box holds back.
TEST(MissingTextureTest, AForbiddenBoxFailsTheWaitAtOnceWithItsText) {
    XSession x;
    EmptyFolder folder;
    x.ForbidWindows(kMessageBoxTitle);
    Child app = x.Launch(kProgram, folder.Path());
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
        x.FindWindow(kMainTitle);
    } catch (const std::runtime_error& Error) {
        failure = Error.what();
    }
    EXPECT_NE(failure.find("Brak pliku tekstury Nefryt.bmp"), std::string::npos) << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout / 2) << "not at once";
}

}  // namespace
}  // namespace e2e
