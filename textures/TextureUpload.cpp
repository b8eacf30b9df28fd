// Uploading a texture block: the mipmapped 2-D texture that gluBuild2DMipmaps builds, with the
// size GLU picks worked out here and the block scaled to it here, UploadTexture, and LoadGLTexture.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "Teksturowanie.h"
#include "forms.h"
#include "win32.h"

namespace {

constexpr GLint kComponents = 3;  // red, green and blue; the alpha is dropped

// GLU's rounding of a side to a power of two: the nearest one, 3 x 2^k rounding up.
int32_t NearestPower(int32_t Value) {
    int32_t power = 1;
    for (;;) {
        if (Value == 1) return power;
        if (Value == 3) return power * 4;
        Value >>= 1;
        power *= 2;
    }
}

// The size gluBuild2DMipmaps gives level 0: both sides rounded to powers of two, then both
// halved until the proxy takes the level-1 size. A side above the largest texture is halved
// without asking, since no proxy takes it: Mesa's proxy check overruns its stack on some
// (a level-1 side of 2^25). False when not even 1 x 1 fits.
bool MipmapSize(int32_t& Width, int32_t& Height) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    int32_t width = NearestPower(Width), height = NearestPower(Height);
    for (;;) {
        const int32_t levelOneWidth = width > 1 ? width / 2 : 1;
        const int32_t levelOneHeight = height > 1 ? height / 2 : 1;
        GLint fits = 0;
        if (width <= largest && height <= largest) {
            glTexImage2D(GL_PROXY_TEXTURE_2D, 1, kComponents, levelOneWidth, levelOneHeight, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &fits);
        }
        if (fits != 0) {
            Width = width;
            Height = height;
            return true;
        }
        if (width == 1 && height == 1) return false;
        width = levelOneWidth;
        height = levelOneHeight;
    }
}

// The part of the old pixels that one new pixel's box covers along one side: from pixel Low
// (covered from LowPart on) to pixel High (covered up to HighPart).
struct Span {
    int64_t Low = 0;
    float LowPart = 0;
    int64_t High = 0;
    float HighPart = 0;

    float Weight(int64_t Pixel) const {
        if (Low == High) return HighPart - LowPart;
        if (Pixel == Low) return 1 - LowPart;
        return Pixel == High ? HighPart : 1;
    }
};

// The boxes of Out new pixels over In old ones, stepped in floats as GLU steps them. A box
// that reaches the end covers the last pixel whole: GLU moves such an end back onto the last
// pixel with nothing of it covered, which turns the last row black whenever the rows' ratio is
// whole (all of a block one pixel high), and for columns reads past the row.
std::vector<Span> Spans(int32_t In, int32_t Out) {
    const float step = static_cast<float>(In) / static_cast<float>(Out);
    const auto whole = static_cast<int64_t>(std::floor(step));
    const float part = step - static_cast<float>(whole);
    std::vector<Span> spans(static_cast<size_t>(Out));
    Span box{0, 0, whole, part};
    for (Span& span : spans) {
        span = box;
        if (span.High >= In) {
            span.High = In - 1;
            span.HighPart = 1;
        }
        box.Low = box.High;
        box.LowPart = box.HighPart;
        box.High += whole;
        box.HighPart += part;
        if (box.HighPart > 1) {
            box.HighPart -= 1;
            ++box.High;
        }
    }
    return spans;
}

// The box filter that GLU runs on a block whose size it changes, without its faults: each new
// pixel is the mean of the old pixels under its box, each weighted by the part covered,
// truncated. GLU's own reads each row of a box after the second one pixel further on: wrong
// pixels, and past the block's end by up to a box's height in pixels (4 KiB for 1 x 16777216,
// past the end of its pages: the crash).
std::unique_ptr<uint32_t[]> ScaleBlock(const uint32_t* In, int32_t InWidth, int32_t InHeight, int32_t OutWidth,
                                       int32_t OutHeight) {
    const std::vector<Span> columns = Spans(InWidth, OutWidth), rows = Spans(InHeight, OutHeight);
    const float area = static_cast<float>(InWidth) / static_cast<float>(OutWidth) *
                       (static_cast<float>(InHeight) / static_cast<float>(OutHeight));
    std::unique_ptr<uint32_t[]> out(new uint32_t[static_cast<size_t>(OutWidth) * static_cast<size_t>(OutHeight)]);
    uint32_t* pixel = out.get();
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            float totals[4] = {};
            for (int64_t y = row.Low; y <= row.High; ++y) {
                const uint32_t* line = In + y * InWidth;
                const float rowWeight = row.Weight(y);
                for (int64_t x = column.Low; x <= column.High; ++x) {
                    const float weight = rowWeight * column.Weight(x);
                    for (int k = 0; k < 4; ++k) totals[k] += static_cast<float>(line[x] >> (8 * k) & 0xFF) * weight;
                }
            }
            uint32_t value = 0;
            for (int k = 0; k < 4; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(totals[k] / area)) << (8 * k);
            *pixel++ = value;
        }
    }
    return out;
}

}  // namespace

bool BuildTextureMipmaps(const std::string& FileName, int32_t Width, int32_t Height, const uint32_t* Block) {
    int32_t width = Width, height = Height;
    std::unique_ptr<uint32_t[]> scaled;
    bool built = false;
    // The block's rows follow one another without padding, whatever the program set.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    try {
        if (MipmapSize(width, height)) {
            if (width != Width || height != Height) scaled = ScaleBlock(Block, Width, Height, width, height);
            built = gluBuild2DMipmaps(GL_TEXTURE_2D, kComponents, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                      scaled ? scaled.get() : Block) == 0;
        }
    } catch (const std::bad_alloc&) {
        built = false;
    }
    glPopClientAttrib();
    if (!built) ShowMessage("Brak pliku tekstury " + FileName);
    return built;
}

bool UploadTexture(GLuint Texture, const std::string& FileName, int32_t Width, int32_t Height,
                   const uint32_t* Block) {
    glBindTexture(GL_TEXTURE_2D, Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return BuildTextureMipmaps(FileName, Width, Height, Block);
}

GLuint LoadGLTexture(const std::string& FileName) {
    if (!IsGLContextCurrent()) return 0;
    int32_t width = 0, height = 0;
    const std::unique_ptr<uint32_t[]> block(LoadTexture(FileName, width, height));
    if (!block) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (UploadTexture(texture, FileName, width, height, block.get())) return texture;
    glDeleteTextures(1, &texture);
    return 0;
}
