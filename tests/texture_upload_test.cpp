// Texture uploads in a real context, the demo's: BuildTextureMipmaps against GLU's own scaling,
// the blocks that crashed GLU or Mesa, a refusal when memory runs out (in LoadGLTexture and in
// the demo), LoadGLTexture's results and the guide's sample, both uploads under a program's own
// pixel-unpack state, and every fuzz input from file to texture. A program of its own, since it
// replaces the array allocation of the whole program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

#include "TestSupport.h"
#include "Teksturowanie.h"
#include "Unit1.h"
#include "image_files.h"
#include "guide/WoodForm.h"

using namespace ImageFiles;
using PlatformTesting::DialogRecord;

namespace {
// While it is not 0, array allocations of exactly this many bytes fail.
size_t gFailSize = 0;
// Texture names made by anyone in the program: a GL implementation may hand out a deleted name
// again, so the names themselves cannot tell whether one was made.
long gNamesMade = 0;
}  // namespace

// Takes the place of libGL's, counts and passes the call on.
void GLAPIENTRY glGenTextures(GLsizei Count, GLuint* Names) {
    using GenTextures = void(GLAPIENTRY*)(GLsizei, GLuint*);
    static const auto real = reinterpret_cast<GenTextures>(dlsym(RTLD_NEXT, "glGenTextures"));
    gNamesMade += Count;
    real(Count, Names);
}

void* operator new[](size_t Size) {
    if (gFailSize != 0 && Size == gFailSize) throw std::bad_alloc();
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete[](void* P, size_t) noexcept { std::free(P); }

namespace {

// An RLE8 file of any size that ends its bitmap at once: 1,080 bytes, every pixel black.
Bytes BlackRle(int32_t Width, int32_t Height) {
    Bmp bmp;
    bmp.Width = Width;
    bmp.Height = Height;
    bmp.BitCount = 8;
    bmp.Compression = 1;
    bmp.Palette.assign(256, 0x808080);
    bmp.Pixels = {0, 1};
    return BuildBmp(bmp);
}

struct Level0 {
    GLint Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;
};

// Level 0 of the bound texture, read back as RGBA.
Level0 ReadLevel0() {
    Level0 level;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.Height);
    level.Rgba.resize(size_t(level.Width) * size_t(level.Height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.Rgba.data());
    return level;
}

GLuint BoundTexture() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return static_cast<GLuint>(bound);
}

// The next texture name the context hands out, given back at once: a name made and deleted in
// between shows as a gap (Mesa does not hand out a deleted name again at once).
GLuint NextName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
}

// The demo's form with its context in reach.
class TDemoForm : public TForm1 {
public:
    using TKalvo::FDC;
    using TKalvo::FRC;
    using TKalvo::FTimer;
};

// The demo's form, for its context and GL state.
class TextureUpload : public testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&Dialogs);
        Form = MakeForm<TDemoForm>();
        Form->FTimer->SetEnabled(false);
        Dialogs.clear();
    }
    void TearDown() override {
        Form.reset();
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // A demo form made in Folder, where it finds its Nefryt.bmp.
    FormPtr<TDemoForm> DemoIn(const std::string& Folder) {
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(Folder);
        FormPtr<TDemoForm> demo = MakeForm<TDemoForm>();
        std::filesystem::current_path(before);
        demo->FTimer->SetEnabled(false);
        return demo;
    }
    TempDir Dir;
    std::vector<DialogRecord> Dialogs;
    FormPtr<TDemoForm> Form;
};

// The box filter in doubles: each new pixel the mean of the old ones under its box, each
// weighted by the part covered, truncated; bytes red, green, blue, alpha.
std::vector<uint8_t> BoxFilter(const std::vector<uint32_t>& In, int InWidth, int InHeight, int OutWidth, int OutHeight) {
    std::vector<uint8_t> out;
    const double stepX = double(InWidth) / OutWidth, stepY = double(InHeight) / OutHeight;
    auto overlap = [](double Low, double High, int Pixel) {
        return std::max(0.0, std::min(High, Pixel + 1.0) - std::max(Low, double(Pixel)));
    };
    for (int i = 0; i < OutHeight; ++i) {
        for (int j = 0; j < OutWidth; ++j) {
            double totals[4] = {};
            for (int y = int(i * stepY); y < std::min(InHeight, int((i + 1) * stepY) + 1); ++y)
                for (int x = int(j * stepX); x < std::min(InWidth, int((j + 1) * stepX) + 1); ++x) {
                    const double weight = overlap(i * stepY, (i + 1) * stepY, y) * overlap(j * stepX, (j + 1) * stepX, x);
                    for (int k = 0; k < 4; ++k) totals[k] += (In[size_t(y) * size_t(InWidth) + size_t(x)] >> (8 * k) & 0xFF) * weight;
                }
            for (int k = 0; k < 3; ++k) out.push_back(uint8_t(totals[k] / (stepX * stepY) + 1e-9));
            out.push_back(0xFF);  // 3 components: level 0 has no alpha
        }
    }
    return out;
}

// How many bytes differ by more than one level.
size_t FarApart(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    size_t far = 0;
    for (size_t i = 0; i < A.size(); ++i) far += std::abs(int(A[i]) - int(B[i])) > 1;
    return far;
}

// Scaled or not, level 0 has the size that gluBuild2DMipmaps gives it and the pixels of a box
// filter to within one level. Where GLU scales soundly, its pixels are the same. It does not
// where its boxes span more than two rows (it reads each further row one pixel further on,
// and so past the block's end: the crash) or where the rows' ratio is whole (its last row
// comes out black, and all of a block one pixel high).
TEST_F(TextureUpload, ScalesAsGluWouldWithoutItsFaults) {
    const struct {
        int32_t Width, Height;
        bool GluSound;
    } sizes[] = {{3, 5, true},      {5, 3, true},      {300, 200, true},  {641, 479, true},
                 {33, 4095, true},  {256, 256, true},  {16384, 2, true},  {1, 1, true},
                 {7, 1, false},     {20000, 8, false}, {24577, 2, false}, {1, 100000, false},
                 {5, 70000, false}, {40, 40000, false}};
    std::mt19937 random(11);
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.Width << " x " << s.Height);
        const size_t count = size_t(s.Width) * size_t(s.Height);
        // Smooth with some noise, so that the weights of the box show; room after it for GLU.
        std::vector<uint32_t> block(count + 4096 + size_t(s.Height), 0);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t x = uint32_t(i % size_t(s.Width)), y = uint32_t(i / size_t(s.Width));
            block[i] = (x * 7 + random() % 16) % 256 | ((y * 5 + random() % 16) % 256) << 8 |
                       uint32_t(random() % 256) << 16 | 0xFFu << 24;
        }
        GLuint textures[2];
        glGenTextures(2, textures);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, s.Width, s.Height, GL_RGBA, GL_UNSIGNED_BYTE, block.data()), 0);
        const Level0 glu = ReadLevel0();
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        ASSERT_TRUE(BuildTextureMipmaps("block", s.Width, s.Height, block.data()));
        const Level0 ours = ReadLevel0();
        glDeleteTextures(2, textures);

        EXPECT_EQ(ours.Width, glu.Width);
        ASSERT_EQ(ours.Height, glu.Height);
        block.resize(count);
        EXPECT_EQ(FarApart(ours.Rgba, BoxFilter(block, s.Width, s.Height, ours.Width, ours.Height)), 0u);
        if (s.GluSound) {
            EXPECT_EQ(FarApart(ours.Rgba, glu.Rgba), 0u);
        } else {
            EXPECT_GT(FarApart(ours.Rgba, glu.Rgba), 0u) << "GLU's fault shows";
        }
        EXPECT_TRUE(Dialogs.empty());
    }
}

// Each of these small files crashed GLU (reads past the block) or Mesa (a proxy overran its
// stack) inside gluBuild2DMipmaps. Now each is a texture at the size GLU picks.
TEST_F(TextureUpload, BlocksThatCrashedGluBecomeTexturesOfItsSize) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const struct {
        int32_t Width, Height;
        GLint LevelWidth, LevelHeight;
    } cases[] = {{1, 16777216, 1, largest}, {1, 33554432, 1, largest}, {1, 50331648, 1, largest},
                 {2, 25165824, 1, largest}, {67108864, 1, largest, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        const std::string path = Dir.Write("tiny.bmp", BlackRle(c.Width, c.Height));
        const GLuint texture = LoadGLTexture(path);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(BoundTexture(), texture);
        const Level0 level = ReadLevel0();
        EXPECT_EQ(level.Width, c.LevelWidth);
        EXPECT_EQ(level.Height, c.LevelHeight);
        for (size_t i = 0; i < level.Rgba.size(); i += 4) ASSERT_EQ(level.Rgba[i] | level.Rgba[i + 1] | level.Rgba[i + 2], 0);
        glDeleteTextures(1, &texture);
    }
    EXPECT_TRUE(Dialogs.empty());
}

// The demo with such a file: its texture is bound at GLU's size, and no message.
TEST_F(TextureUpload, TheDemoTakesATinyFileOfAHugeBlock) {
    Dir.Write("Nefryt.bmp", BlackRle(1, 16777216));
    FormPtr<TDemoForm> demo = DemoIn(Dir.Path());
    EXPECT_TRUE(Dialogs.empty());
    ASSERT_NE(BoundTexture(), 0u);
    const Level0 level = ReadLevel0();
    EXPECT_EQ(level.Width, 1);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_EQ(level.Height, largest);
}

// A block too large for the memory left is refused with the loader's text, by LoadGLTexture
// (0, no name left) and by the demo (texture unbound: the teapot is drawn untextured).
TEST_F(TextureUpload, NoMemoryForTheScaledBlockGivesTheLoadersMessage) {
    // 6 x 6000 goes up as 8 x 4096: the scaled block is 131,072 bytes.
    const Bytes file = BlackRle(6, 6000);
    const std::string path = Dir.Write("scaled.bmp", file);
    const GLuint next = NextName();
    gFailSize = size_t(8) * 4096 * 4;
    const GLuint texture = LoadGLTexture(path);
    gFailSize = 0;
    EXPECT_EQ(texture, 0u);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].What, DialogRecord::Kind::Message);
    EXPECT_EQ(Dialogs[0].Text, "Brak pliku tekstury " + path);
    EXPECT_EQ(BoundTexture(), 0u);
    EXPECT_FALSE(glIsTexture(next));

    Dialogs.clear();
    Dir.Write("Nefryt.bmp", file);
    gFailSize = size_t(8) * 4096 * 4;
    FormPtr<TDemoForm> demo = DemoIn(Dir.Path());
    gFailSize = 0;
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Text, "Brak pliku tekstury Nefryt.bmp");
    EXPECT_EQ(BoundTexture(), 0u);
    EXPECT_TRUE(demo->Teksturowanie());
}

// A 2 x 2 picture: a new name, bound, with the demo's filters and 3 components, the picture
// itself at level 0. A file that does not load: 0, its one message, no name made. No context:
// 0 and nothing else, not even the message for a missing file.
TEST_F(TextureUpload, LoadGLTextureGivesABoundTextureOrZero) {
    Bmp bmp;
    bmp.Width = 2;
    bmp.Height = -2;
    bmp.Pixels = PadRows({{0, 0, 0xFF, 0, 0xFF, 0}, {0xFF, 0, 0, 0x30, 0x20, 0x10}});
    const std::string path = Dir.Write("four.bmp", BuildBmp(bmp));
    const GLuint texture = LoadGLTexture(path);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(BoundTexture(), texture);
    GLint minFilter = 0, magFilter = 0, format = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_TRUE(format == 3 || format == GL_RGB) << format;
    const Level0 level = ReadLevel0();
    EXPECT_EQ(level.Width, 2);
    EXPECT_EQ(level.Height, 2);
    EXPECT_EQ(level.Rgba, (std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF,  //
                                                0, 0, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0xFF}));
    GLint levels = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levels);
    EXPECT_EQ(levels, 1) << "the mipmaps are built";
    EXPECT_TRUE(Dialogs.empty());

    long made = gNamesMade;
    EXPECT_EQ(LoadGLTexture(Dir.Path() + "/missing.bmp"), 0u);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Text, "Brak pliku tekstury " + Dir.Path() + "/missing.bmp");
    EXPECT_EQ(gNamesMade, made) << "no name was made";
    EXPECT_EQ(BoundTexture(), texture);

    Dialogs.clear();
    made = gNamesMade;
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_FALSE(IsGLContextCurrent());
    EXPECT_EQ(LoadGLTexture(path), 0u);
    EXPECT_EQ(LoadGLTexture(Dir.Path() + "/missing.bmp"), 0u);
    EXPECT_TRUE(Dialogs.empty());
    ASSERT_TRUE(MakeOwnContextCurrent(Form->FDC) || wglMakeCurrent(Form->FDC, Form->FRC));
    EXPECT_TRUE(IsGLContextCurrent());
    EXPECT_EQ(gNamesMade, made) << "no name was made";
    EXPECT_EQ(BoundTexture(), texture);
    glDeleteTextures(1, &texture);
}

// The pixel-unpack state a program may leave, unlike the defaults in each of its three values.
struct UnpackState {
    GLint RowLength, SkipRows, Alignment;
    bool operator==(const UnpackState& O) const {
        return RowLength == O.RowLength && SkipRows == O.SkipRows && Alignment == O.Alignment;
    }
};
constexpr UnpackState kProgramsUnpack = {7, 1, 8};

void SetUnpack(const UnpackState& State) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, State.RowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, State.SkipRows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, State.Alignment);
}

UnpackState Unpack() {
    UnpackState state{};
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &state.RowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &state.SkipRows);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &state.Alignment);
    return state;
}

// The demo with the program's unpack state set once its context is made, before its upload.
class TUnpackDemoForm : public TDemoForm {
public:
    void SetupLights() override {
        TDemoForm::SetupLights();
        SetUnpack(kProgramsUnpack);
    }
};

// LoadGLTexture and the demo read their block as it is, whatever unpack state the program
// left (row length, skipped rows, alignment), and leave that state as they found it.
TEST_F(TextureUpload, UploadsReadTheBlockWhateverUnpackStateAndKeepIt) {
    // 4 x 2, top row first: red, green, blue, white; black, grey, yellow, cyan.
    Bmp bmp;
    bmp.Width = 4;
    bmp.Height = -2;
    bmp.Pixels = PadRows({{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF},
                          {0, 0, 0, 0x80, 0x80, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}});
    const std::vector<uint8_t> picture = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0, 0, 0, 0xFF, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF};
    const std::string path = Dir.Write("Nefryt.bmp", BuildBmp(bmp));

    SetUnpack(kProgramsUnpack);
    const GLuint texture = LoadGLTexture(path);
    EXPECT_TRUE(Unpack() == kProgramsUnpack) << "LoadGLTexture changed the program's unpack state";
    ASSERT_NE(texture, 0u);
    Level0 level = ReadLevel0();
    EXPECT_EQ(level.Width, 4);
    EXPECT_EQ(level.Height, 2);
    EXPECT_EQ(level.Rgba, picture) << "LoadGLTexture";
    glDeleteTextures(1, &texture);

    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path());
    FormPtr<TUnpackDemoForm> demo = MakeForm<TUnpackDemoForm>();
    std::filesystem::current_path(before);
    demo->FTimer->SetEnabled(false);
    EXPECT_TRUE(Unpack() == kProgramsUnpack) << "the demo's upload changed the program's unpack state";
    ASSERT_NE(BoundTexture(), 0u);
    level = ReadLevel0();
    EXPECT_EQ(level.Rgba, picture) << "the demo";
    EXPECT_TRUE(Dialogs.empty());
}

// The guide's form: its texture, from wood.jpg in the current directory, is bound and drawn.
TEST_F(TextureUpload, TheGuidesWoodFormDrawsItsTexture) {
    JpegSource red;
    red.Width = 16;
    red.Height = 8;
    for (int i = 0; i < 16 * 8; ++i) red.Samples.insert(red.Samples.end(), {250, 0, 0});
    Dir.Write("wood.jpg", EncodeJpeg(red));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path());
    FormPtr<TWoodForm> wood = MakeForm<TWoodForm>();
    std::filesystem::current_path(before);
    EXPECT_TRUE(Dialogs.empty());
    wood->RenderFrame();
    const GLuint texture = BoundTexture();
    ASSERT_NE(texture, 0u);
    const Level0 level = ReadLevel0();
    EXPECT_EQ(level.Width, 16);
    EXPECT_EQ(level.Height, 8);
    // The middle of the window shows the quad: lit, textured red (JPEG keeps it within a level
    // or two), no more green or blue than that.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto pixel = ReadPixel(GL_BACK, viewport[2] / 2, viewport[3] / 2);
    EXPECT_GT(pixel[0], 40);
    EXPECT_LE(pixel[1], 2);
    EXPECT_LE(pixel[2], 2);
}

// The fuzzers' inputs from file to texture: what the loader accepts becomes a texture whose
// level 0 is a power of two on each side, what it refuses gives its one message and 0.
TEST_F(TextureUpload, EveryFuzzInputFromFileToTexture) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    size_t uploaded = 0, refused = 0;
    for (const char* reader : {"bmp", "jpeg"}) {
        for (const char* set : {"seeds", "corpus"}) {
            const std::filesystem::path folder = std::filesystem::path(KALVO_FUZZ_INPUTS) / set / reader;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                SCOPED_TRACE(entry.path().string());
                const std::string path = Dir.Path() + (reader == std::string("bmp") ? "/input.bmp" : "/input.jpg");
                std::filesystem::copy_file(entry.path(), path, std::filesystem::copy_options::overwrite_existing);
                int32_t width = 0, height = 0;
                const std::unique_ptr<uint32_t[]> block(LoadTexture(path, width, height));
                Dialogs.clear();
                const GLuint texture = LoadGLTexture(path);
                if (!block) {
                    EXPECT_EQ(texture, 0u);
                    EXPECT_EQ(Dialogs.size(), 1u);
                    ++refused;
                    continue;
                }
                ASSERT_NE(texture, 0u) << (Dialogs.empty() ? "" : Dialogs[0].Text);
                const Level0 level = ReadLevel0();
                EXPECT_GT(level.Width, 0);
                EXPECT_LE(level.Width, largest);
                EXPECT_LE(level.Height, largest);
                EXPECT_EQ(level.Width & (level.Width - 1), 0);
                EXPECT_EQ(level.Height & (level.Height - 1), 0);
                glDeleteTextures(1, &texture);
                ++uploaded;
            }
        }
    }
    EXPECT_GT(uploaded, 100u);
    EXPECT_GT(refused, 100u);
}

}  // namespace
