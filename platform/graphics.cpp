// The platform's image classes: pixel storage, the canvas copy, our own strict BMP reader and
// the JPEG reader on libjpeg-turbo. Qt's image readers are not used: they accept damaged files.
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <jerror.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "graphics.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixels are written as words whose bytes are blue, green, red, fourth");

namespace {

// Qt's image readers refuse images whose pixels take more than this; so do ours.
constexpr uint64_t kMaxPixelBytes = uint64_t{256} << 20;
constexpr uint32_t kOpaque = 0xFFu;

uint32_t Pixel(uint32_t Blue, uint32_t Green, uint32_t Red, uint32_t Fourth) {
    return Blue | Green << 8 | Red << 16 | Fourth << 24;
}

struct FileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Regular files only: a FIFO, socket, device or directory under an image's name is refused
// before anything is read. The name is looked at first, so that no device is opened; the
// open itself does not block (a FIFO without a writer would hold it for good), and what was
// opened is looked at again, in case the name changed in between. Reads then block as usual.
FileHandle OpenForReading(const std::string& FileName) {
    const std::string notRegular = FileName + ": not a regular file";
    struct stat status {};
    if (stat(FileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) throw Exception(notRegular);
    const int fd = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw Exception(FileName + ": the file cannot be opened");
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        throw Exception(notRegular);
    }
    FileHandle file(fdopen(fd, "rb"));
    if (!file) {
        close(fd);
        throw Exception(FileName + ": the file cannot be opened");
    }
    return file;
}

// Pixels from the C heap, zeroed or as they come. Blocks up to 32 MiB reuse what a load before
// freed; larger ones are mapped fresh, already zeroed, in small pages: advised huge pages
// halved a load while the kernel had them ready, and doubled it when it had to make them.
std::shared_ptr<uint32_t> AllocatePixels(size_t Count, bool Cleared) {
    void* pixels = Cleared ? std::calloc(Count, sizeof(uint32_t)) : std::malloc(Count * sizeof(uint32_t));
    if (!pixels) throw std::bad_alloc();
    return std::shared_ptr<uint32_t>(static_cast<uint32_t*>(pixels), std::free);
}

// A large block's pages, faulted in on a thread of their own while a reader fills the block,
// from the end the reader writes first: the reader then finds them ready and waits on the
// decode alone. The work is the same, on another core. Where the kernel cannot populate pages
// (before Linux 5.14) or no thread starts, the reader faults them in itself, as ever.
class PagesAhead {
public:
    PagesAhead(uint32_t* Pixels, size_t Count, bool FromTheEnd) {
        if (Count * sizeof(uint32_t) < kFrom) return;
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(Pixels) + page - 1) / page * page,
                        end = reinterpret_cast<uintptr_t>(Pixels + Count) / page * page;
        try {
            FThread = std::thread([this, begin, end, FromTheEnd] { Populate(begin, end, FromTheEnd); });
        } catch (const std::system_error&) {
        }
    }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() {
        FStop = true;  // a reader that failed early leaves the rest unfaulted
        if (FThread.joinable()) FThread.join();
    }

private:
    static constexpr size_t kFrom = size_t{16} << 20;
    static constexpr uintptr_t kStep = uintptr_t{4} << 20;

    void Populate(uintptr_t Begin, uintptr_t End, bool FromTheEnd) const {
        for (uintptr_t done = 0; done < End - Begin && !FStop; done += kStep) {
            const uintptr_t n = std::min(kStep, End - Begin - done), at = FromTheEnd ? End - done - n : Begin + done;
            if (madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0) return;
        }
    }

    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// --- BMP ---

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
// OS/2 2.x: the 40-byte header's fields (the short one stops after the bit count), then fields
// of its own; 4-byte palette entries; compressions 3 and 4 mean Huffman and RLE24 there.
constexpr uint32_t kOs2ShortHeaderSize = 16;
constexpr uint32_t kOs2HeaderSize = 64;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV2HeaderSize = 52;  // adds the red, green and blue masks
constexpr uint32_t kV3HeaderSize = 56;  // adds the alpha mask
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;  // Windows CE: red, green, blue and alpha masks
constexpr uint32_t kMaskSize = 4;
constexpr int kMaxPaletteBits = 8;

uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Reads a file front to back through a buffer; every read is whole or throws.
class ByteSource {
public:
    ByteSource(std::FILE* File, const std::string& Name) : FFile(File), FName(Name) {}

    [[noreturn]] void Fail(const std::string& What) const { throw Exception(FName + ": " + What); }
    uint64_t Offset() const { return FBufferStart + FPos; }

    void Read(void* Out, size_t Count) {
        auto* out = static_cast<uint8_t*>(Out);
        while (Count > 0) {
            if (FPos == FEnd) Refill();
            const size_t n = std::min(Count, FEnd - FPos);
            std::memcpy(out, FBuffer.data() + FPos, n);
            FPos += n;
            out += n;
            Count -= n;
        }
    }

    uint8_t Byte() {
        if (FPos == FEnd) Refill();
        return FBuffer[FPos++];
    }

    // Moves forward to Target; a target past the end fails at the next read.
    void SkipTo(uint64_t Target) {
        if (Target < Offset()) Fail("the pixel data starts inside the headers");
        if (Target <= FBufferStart + FEnd) {
            FPos = static_cast<size_t>(Target - FBufferStart);
            return;
        }
        if (std::fseek(FFile, static_cast<long>(Target), SEEK_SET) != 0) Fail("the file cannot be read");
        FBufferStart = Target;
        FPos = FEnd = 0;
    }

private:
    void Refill() {
        FBufferStart += FEnd;
        FPos = 0;
        FEnd = std::fread(FBuffer.data(), 1, FBuffer.size(), FFile);
        if (FEnd == 0) Fail("the file ends before its data does");
    }

    static constexpr size_t kBufferSize = size_t{1} << 16;
    std::FILE* FFile;
    std::string FName;
    std::vector<uint8_t> FBuffer = std::vector<uint8_t>(kBufferSize);
    uint64_t FBufferStart = 0;  // file offset of FBuffer[0]
    size_t FPos = 0;
    size_t FEnd = 0;
};

// One colour channel of a 16- or 32-bit pixel, given by its bit mask (1 to 32 bits wide),
// scaled to 8 bits. A zero mask is a channel that is always 0.
struct Channel {
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    uint32_t Value(uint32_t Word) const {
        if (Bits == 0) return 0;
        const uint32_t v = (Word & Mask) >> Shift;
        if (Bits >= 8) return v >> (Bits - 8);
        const uint32_t top = (1u << Bits) - 1;
        return (v * 255 + top / 2) / top;
    }
};

class BmpReader {
public:
    BmpReader(std::FILE* File, const std::string& Name) : FIn(File, Name) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // File header, info header, masks and palette; leaves the source at the pixel data.
    void ReadHeaders() {
        uint8_t file[kFileHeaderSize];
        FIn.Read(file, sizeof file);
        if (U16(file) != kBmpSignature) FIn.Fail("not a BMP file");
        const uint32_t dataOffset = U32(file + 10);

        uint8_t info[kV5HeaderSize] = {};
        FIn.Read(info, 4);
        const uint32_t headerSize = U32(info);
        if (headerSize != kCoreHeaderSize && headerSize != kOs2ShortHeaderSize && headerSize != kOs2HeaderSize &&
            headerSize != kInfoHeaderSize && headerSize != kV2HeaderSize && headerSize != kV3HeaderSize &&
            headerSize != kV4HeaderSize && headerSize != kV5HeaderSize)
            FIn.Fail("unsupported BMP header of " + std::to_string(headerSize) + " bytes");
        FIn.Read(info + 4, headerSize - 4);

        const bool core = headerSize == kCoreHeaderSize;
        int64_t width, height;
        uint32_t planes, colorsUsed = 0;
        if (core) {
            width = U16(info + 4);
            height = U16(info + 6);
            planes = U16(info + 8);
            FBitCount = static_cast<int>(U16(info + 10));
        } else {
            width = S32(info + 4);
            height = S32(info + 8);
            planes = U16(info + 12);
            FBitCount = static_cast<int>(U16(info + 14));
            FCompression = U32(info + 16);
            colorsUsed = U32(info + 32);
        }
        FOs2 = headerSize == kOs2ShortHeaderSize || headerSize == kOs2HeaderSize;
        if (planes != 1) FIn.Fail("a BMP file has one plane");
        // A negative height marks rows stored from the top.
        FTopDown = height < 0;
        height = FTopDown ? -height : height;
        if (width <= 0 || height == 0 || height > INT32_MAX) FIn.Fail("the image size is invalid");
        FWidth = static_cast<int>(width);
        FHeight = static_cast<int>(height);
        CheckEncoding();
        ReadMasks(headerSize, info, dataOffset);
        ReadPalette(core, colorsUsed);

        FIn.SkipTo(dataOffset);
        FStride = (static_cast<uint64_t>(FWidth) * static_cast<uint64_t>(FBitCount) + 31) / 32 * 4;
    }

    // Pixels: Width x Height words, rows from the top.
    void ReadPixels(uint32_t* Pixels) {
        if (Compressed()) return ReadRle(Pixels);
        std::vector<uint8_t> row(static_cast<size_t>(FStride));
        for (int i = 0; i < FHeight; ++i) {
            FIn.Read(row.data(), row.size());
            DecodeRow(row.data(), RowAt(Pixels, FTopDown ? i : FHeight - 1 - i));
        }
    }

    bool Compressed() const { return FCompression == kBiRle8 || FCompression == kBiRle4; }
    bool TopDown() const { return FTopDown; }

private:
    uint32_t* RowAt(uint32_t* Pixels, int y) const {
        return Pixels + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
    }

    // Refused: JPEG or PNG inside (compression 4 and 5), 64-bit pixels, OS/2's Huffman and RLE24.
    void CheckEncoding() const {
        const int b = FBitCount;
        bool valid = false;
        if (FOs2 && FCompression > kBiRle4)
            FIn.Fail("unsupported OS/2 BMP compression " + std::to_string(FCompression));
        switch (FCompression) {
            case kBiRgb:
                valid = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
                break;
            case kBiRle8:
                valid = b == 8;
                break;
            case kBiRle4:
                valid = b == 4;
                break;
            case kBiBitfields:
            case kBiAlphaBitfields:
                valid = b == 16 || b == 32;
                break;
            default:
                FIn.Fail("unsupported BMP compression " + std::to_string(FCompression));
        }
        if (!valid)
            FIn.Fail(std::to_string(b) + " bits per pixel do not go with compression " +
                     std::to_string(FCompression));
        if (FTopDown && Compressed()) FIn.Fail("an RLE-compressed BMP cannot be stored from the top");
    }

    // Bit fields: red, green and blue masks (and alpha for compression 6) from byte 40 of the
    // info header on, inside a longer header, else right after it.
    void ReadMasks(uint32_t HeaderSize, const uint8_t* Info, uint32_t DataOffset) {
        uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0xFF000000;
        if (FBitCount == 16) red = 0x7C00, green = 0x03E0, blue = 0x001F, alpha = 0;  // 5-5-5
        if (FCompression == kBiBitfields || FCompression == kBiAlphaBitfields) {
            const uint32_t count = FCompression == kBiAlphaBitfields ? 4 : 3;
            const uint32_t end = kInfoHeaderSize + count * kMaskSize;
            uint8_t masks[4 * kMaskSize] = {};
            std::memcpy(masks, Info + kInfoHeaderSize, std::min(HeaderSize, end) - kInfoHeaderSize);
            if (HeaderSize < end) {
                // Pixels right after a 40-byte header leave no room for the masks. Writers
                // do this for both 5-5-5 and 5-6-5 at 16 bits, so no guess is safe: refuse.
                if (DataOffset < kFileHeaderSize + end)
                    FIn.Fail("the BMP's bit fields have no masks, so its colour layout is unknown");
                FIn.Read(masks + (HeaderSize - kInfoHeaderSize), end - HeaderSize);
            }
            red = U32(masks), green = U32(masks + 4), blue = U32(masks + 8);
            alpha = count == 4 || HeaderSize >= kV3HeaderSize ? U32(masks + 12) : 0;
        }
        FRed = MakeChannel(red);
        FGreen = MakeChannel(green);
        FBlue = MakeChannel(blue);
        FAlpha = MakeChannel(alpha);
        // The platform's own layout: rows can be copied as they are.
        FPlainWords = FBitCount == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF &&
                      alpha == 0xFF000000;
    }

    Channel MakeChannel(uint32_t Mask) const {
        Channel c;
        c.Mask = Mask;
        if (Mask == 0) return c;
        while (!(Mask >> c.Shift & 1)) ++c.Shift;
        const uint64_t bits = Mask >> c.Shift;
        if ((bits & (bits + 1)) != 0) FIn.Fail("a colour mask of the BMP has gaps");
        while (bits >> c.Bits) ++c.Bits;
        return c;
    }

    // A palette longer than the pixels can index is read as far as they can: the pixel data's
    // offset skips the rest.
    void ReadPalette(bool Core, uint32_t ColorsUsed) {
        if (FBitCount > kMaxPaletteBits) return;
        const uint32_t capacity = 1u << FBitCount;
        FPaletteSize = ColorsUsed == 0 ? capacity : std::min(ColorsUsed, capacity);
        const size_t entry = Core ? 3 : 4;  // blue, green, red (, unused)
        std::vector<uint8_t> bytes(FPaletteSize * entry);
        FIn.Read(bytes.data(), bytes.size());
        for (uint32_t i = 0; i < FPaletteSize; ++i) {
            const uint8_t* e = bytes.data() + i * entry;
            FPalette[i] = Pixel(e[0], e[1], e[2], kOpaque);
        }
    }

    uint32_t PaletteColor(uint32_t Index) const {
        if (Index >= FPaletteSize) FIn.Fail("a pixel's colour index lies beyond the palette");
        return FPalette[Index];
    }

    uint32_t MaskedColor(uint32_t Word) const {
        const uint32_t fourth = FAlpha.Mask ? FAlpha.Value(Word) : kOpaque;
        return Pixel(FBlue.Value(Word), FGreen.Value(Word), FRed.Value(Word), fourth);
    }

    void DecodeRow(const uint8_t* In, uint32_t* Out) const {
        const size_t width = static_cast<size_t>(FWidth);
        switch (FBitCount) {
            case 24:
                for (size_t x = 0; x < width; ++x, In += 3) Out[x] = Pixel(In[0], In[1], In[2], kOpaque);
                return;
            case 32:
                if (FPlainWords) {
                    std::memcpy(Out, In, width * 4);
                    return;
                }
                for (size_t x = 0; x < width; ++x) Out[x] = MaskedColor(U32(In + 4 * x));
                return;
            case 16:
                for (size_t x = 0; x < width; ++x) Out[x] = MaskedColor(U16(In + 2 * x));
                return;
            default: {  // 1, 2, 4 or 8 bits of palette index, the leftmost pixel in the highest bits
                const size_t bits = static_cast<size_t>(FBitCount);
                const uint32_t mask = (1u << bits) - 1;
                for (size_t x = 0; x < width; ++x) {
                    const size_t bit = x * bits;
                    Out[x] = PaletteColor(In[bit / 8] >> (8 - bits - bit % 8) & mask);
                }
            }
        }
    }

    // RLE8 and RLE4. Pixels that the codes skip keep the 0 that Resize gave them.
    void ReadRle(uint32_t* Pixels) {
        const bool four = FCompression == kBiRle4;
        int64_t x = 0, y = 0;  // y counts rows from the bottom, as the codes do
        auto nibble = [](uint8_t Byte, unsigned Second) -> uint32_t {
            return Second ? Byte & 0x0F : Byte >> 4;
        };
        // A run that reaches past the row's end is clipped there: some writers run on into
        // the row's padding at odd widths. A run below the last row is damage.
        auto run = [&](unsigned Count, auto IndexOf) {
            if (y >= FHeight) FIn.Fail("an RLE run lies past the image's last row");
            const int64_t end = std::min<int64_t>(x + Count, FWidth);
            uint32_t* row = RowAt(Pixels, FHeight - 1 - static_cast<int>(y));
            for (unsigned i = 0; x < end; ++i, ++x) row[x] = PaletteColor(IndexOf(i));
        };
        for (;;) {
            const uint8_t count = FIn.Byte();
            const uint8_t code = FIn.Byte();
            if (count > 0) {  // `count` pixels of one index, or for RLE4 of two alternating ones
                run(count, [&](unsigned i) { return four ? nibble(code, i % 2) : code; });
            } else if (code == 0) {  // end of line
                x = 0;
                ++y;
            } else if (code == 1) {  // end of bitmap
                return;
            } else if (code == 2) {  // move right and up
                x += FIn.Byte();
                y += FIn.Byte();
                if (x > FWidth || y > FHeight) FIn.Fail("an RLE move leaves the image");
            } else {  // `code` literal indices, padded to a whole number of 16-bit words
                uint8_t bytes[256];
                const size_t size = four ? (code + 1u) / 2 : code;
                FIn.Read(bytes, size + size % 2);
                run(code, [&](unsigned i) { return four ? nibble(bytes[i / 2], i % 2) : bytes[i]; });
            }
        }
    }

    ByteSource FIn;
    int FWidth = 0;
    int FHeight = 0;
    bool FTopDown = false;
    bool FOs2 = false;  // an OS/2 2.x header
    int FBitCount = 0;
    uint32_t FCompression = kBiRgb;
    uint64_t FStride = 0;
    Channel FRed, FGreen, FBlue, FAlpha;
    bool FPlainWords = false;
    uint32_t FPalette[1u << kMaxPaletteBits] = {};
    uint32_t FPaletteSize = 0;
};

// --- JPEG ---

// libjpeg reports through this manager; errors come back by longjmp into the member of
// JpegDecoder that called the library, which then throws. Those members hold no object with
// a destructor, so the jump skips none.
struct JpegErrors {
    jpeg_error_mgr Manager;  // first member: libjpeg hands back a pointer to it
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
    auto* errors = reinterpret_cast<JpegErrors*>(Info->err);
    errors->Manager.format_message(Info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// A warning (level -1) fails the load as an error does, unless it touches no pixel: bytes
// skipped before a marker (common in camera files), an unknown JFIF revision, an ICC profile
// we do not read. Missing or corrupt entropy data fail.
void JpegEmitMessage(j_common_ptr Info, int Level) {
    if (Level >= 0) return;
    const int code = Info->err->msg_code;
    if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC) return;
    JpegErrorExit(Info);
}

class JpegDecoder {
public:
    JpegDecoder(std::FILE* File, const std::string& Name) : FName(Name) {
        FInfo.err = jpeg_std_error(&FErrors.Manager);
        FErrors.Manager.error_exit = JpegErrorExit;
        FErrors.Manager.emit_message = JpegEmitMessage;
        if (setjmp(FErrors.Jump)) {
            jpeg_destroy_decompress(&FInfo);
            Fail();
        }
        jpeg_create_decompress(&FInfo);
        jpeg_stdio_src(&FInfo, File);
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&FInfo); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the headers and fixes the output: full size, blue-green-red-fourth words (the
    // library also turns grey-scale into these), accurate integer DCT, fancy upsampling.
    void ReadHeader() {
        if (setjmp(FErrors.Jump)) Fail();
        jpeg_read_header(&FInfo, TRUE);
        FInfo.out_color_space = JCS_EXT_BGRX;
        FInfo.scale_num = FInfo.scale_denom = 1;
        FInfo.dct_method = JDCT_ISLOW;
        FInfo.do_fancy_upsampling = TRUE;
        jpeg_calc_output_dimensions(&FInfo);
    }
    int Width() const { return static_cast<int>(FInfo.output_width); }
    int Height() const { return static_cast<int>(FInfo.output_height); }

    // Decodes straight into Pixels, Width x Height words, rows from the top.
    void ReadPixels(uint32_t* Pixels) {
        if (setjmp(FErrors.Jump)) Fail();
        jpeg_start_decompress(&FInfo);
        while (FInfo.output_scanline < FInfo.output_height) {
            JSAMPROW row =
                reinterpret_cast<JSAMPROW>(Pixels + size_t{FInfo.output_scanline} * FInfo.output_width);
            jpeg_read_scanlines(&FInfo, &row, 1);
        }
        jpeg_finish_decompress(&FInfo);
    }

private:
    [[noreturn]] void Fail() const { throw Exception(FName + ": " + FErrors.Message); }

    jpeg_decompress_struct FInfo{};  // zeroed: destroying it before creation is harmless
    JpegErrors FErrors{};
    std::string FName;
};

}  // namespace

// --- graphics ---

void TGraphic::Resize(int Width, int Height) {
    if (Width < 0 || Height < 0) throw Exception("an image size cannot be negative");
    const uint64_t count = static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height);
    if (count * sizeof(uint32_t) > kMaxPixelBytes)
        throw Exception("an image of " + std::to_string(Width) + " x " + std::to_string(Height) +
                        " pixels is larger than 256 MiB");
    FPixels = nullptr;
    FWidth = Width;
    FHeight = Height;
}

uint32_t* TGraphic::Pixels(bool Cleared) {
    if (!FPixels && FWidth > 0 && FHeight > 0)
        FPixels = AllocatePixels(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), Cleared);
    else if (FPixels.use_count() > 1)
        Unshare();
    return FPixels.get();
}

void TGraphic::Unshare() {
    const size_t count = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
    std::shared_ptr<uint32_t> own = AllocatePixels(count, false);
    std::memcpy(own.get(), FPixels.get(), count * sizeof(uint32_t));
    FPixels = std::move(own);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    try {
        ReadFile(FileName);
    } catch (...) {
        Resize(0, 0);
        throw;
    }
}

void TCanvas::Draw(int X, int Y, const TGraphic& Source) {
    // Covering the whole target replaces every pixel: share the source's instead of copying
    // (black pixels not yet allocated stay so).
    if (X == 0 && Y == 0 && Source.FWidth == FTarget.FWidth && Source.FHeight == FTarget.FHeight) {
        FTarget.FPixels = Source.FPixels;
        return;
    }
    // The part of the target that the source covers.
    const int64_t left = std::max<int64_t>(X, 0);
    const int64_t top = std::max<int64_t>(Y, 0);
    const int64_t right = std::min<int64_t>(int64_t{X} + Source.FWidth, FTarget.FWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{Y} + Source.FHeight, FTarget.FHeight);
    if (left >= right || top >= bottom) return;
    const size_t bytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
    // A graphic drawn onto itself lower down is copied from the bottom, so that no row is
    // overwritten before it has been read.
    const bool upward = &Source == &FTarget && Y > 0;
    for (int64_t i = 0; i < bottom - top; ++i) {
        const int y = static_cast<int>(upward ? bottom - 1 - i : top + i);
        uint32_t* to = FTarget.Row(y) + left;
        // A source whose black pixels were never allocated draws black.
        if (Source.FPixels) std::memmove(to, Source.Row(y - Y) + (left - X), bytes);
        else std::memset(to, 0, bytes);
    }
}

TBitmap::TBitmap() : FCanvas(*this) {}

void TBitmap::SetWidth(int Value) { Resize(Value, FHeight); }
void TBitmap::SetHeight(int Value) { Resize(FWidth, Value); }

void* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight)
        throw Exception("row " + std::to_string(y) + " lies outside a bitmap of " + std::to_string(FHeight) +
                        " rows");
    return Row(y);
}

void TBitmap::ReadFile(const std::string& FileName) {
    FileHandle file = OpenForReading(FileName);
    BmpReader reader(file.get(), FileName);
    reader.ReadHeaders();
    Resize(reader.Width(), reader.Height());
    // Only RLE codes skip pixels, which stay black and unwritten; every other encoding writes
    // them all, bottom-up files from the last row.
    uint32_t* pixels = Pixels(reader.Compressed());
    const size_t written = reader.Compressed() ? 0 : static_cast<size_t>(Width()) * static_cast<size_t>(Height());
    const PagesAhead ahead(pixels, written, !reader.TopDown());
    reader.ReadPixels(pixels);
}

void TJPEGImage::ReadFile(const std::string& FileName) {
    FileHandle file = OpenForReading(FileName);
    JpegDecoder decoder(file.get(), FileName);
    decoder.ReadHeader();
    // Refuses sizes above the limit before the library or we allocate anything large.
    Resize(decoder.Width(), decoder.Height());
    uint32_t* pixels = Pixels(false);  // every row is decoded, or the load fails
    const PagesAhead ahead(pixels, static_cast<size_t>(Width()) * static_cast<size_t>(Height()), false);
    decoder.ReadPixels(pixels);
}
