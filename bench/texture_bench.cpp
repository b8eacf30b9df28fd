// Texture loading speed: LoadTexture on photograph-like JPEGs and 24-bit BMPs from 512 x 512 to
// 8192 x 8192, beside the least its steps can do (the decode into a fresh RGBA buffer, then
// one copy into a second fresh block) and Qt's readers, the variants taking turns;
// and the resident memory that one load adds at its peak. The memory state is an argument:
//   texture_bench ROUNDS [--no-huge-pages] [--fragmented]
// or, for the start-up with a large texture, writes FOLDER/Nefryt.bmp (8192 x 8192, 24 bits) and
// FOLDER/surface.jpg (the same picture):
//   texture_bench --write FOLDER
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Teksturowanie.h"
#include "image_files.h"

using namespace ImageFiles;

namespace {

const int kJpegSides[] = {512, 1024, 4096, 8192};
constexpr int kLargeSide = 8192;
const int kBmpSides[] = {512, 4096, 8192};
constexpr int kCallsPerRound = 3;
constexpr long kBmpHeaderBytes = 54;  // file header and the 40-byte information header
constexpr size_t kPage = 4096;
constexpr size_t kHugeBlock = size_t{2} << 20;
// The fragmenter takes the free memory held in blocks of 2 MiB and more, plus a margin, but
// never more than this; it keeps one page in kKeepEvery of what it took.
constexpr size_t kFragmentMargin = size_t{256} << 20;
constexpr size_t kFragmentLimit = size_t{3} << 30;
constexpr size_t kKeepEvery = 64;

// A photograph-like image: smooth colour waves with fine grain, so that the JPEG carries
// detail in every block. Rows from the top, red, green, blue.
Bytes Photograph(int Side) {
    Bytes rgb(size_t(Side) * size_t(Side) * 3);
    uint32_t grain = 1;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const int fine = static_cast<int>(grain >> 28) - 8;
            uint8_t* p = &rgb[(size_t(Side) * size_t(y) + size_t(x)) * 3];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.011) + fine);
            p[1] = static_cast<uint8_t>(128 + 90 * std::sin((x + y) * 0.007) + fine);
            p[2] = static_cast<uint8_t>(128 + 80 * std::cos(y * 0.013) + fine);
        }
    return rgb;
}

Bytes JpegFile(int Side) {
    JpegSource image;
    image.Width = image.Height = Side;
    image.Samples = Photograph(Side);
    return EncodeJpeg(image);
}

// The same picture as a bottom-up 24-bit BMP (no row padding at these sides).
Bytes BmpFile(int Side) {
    const Bytes rgb = Photograph(Side);
    ImageFiles::Bmp bmp;
    bmp.Width = bmp.Height = Side;
    bmp.Pixels.resize(rgb.size());
    const size_t row = size_t(Side) * 3;
    for (size_t y = 0; y < size_t(Side); ++y)
        for (size_t x = 0; x < row; x += 3)
            for (size_t c = 0; c < 3; ++c) bmp.Pixels[(size_t(Side) - 1 - y) * row + x + c] = rgb[y * row + x + 2 - c];
    return BuildBmp(bmp);
}

void WriteFile(const std::string& Path, const Bytes& Data) {
    std::ofstream out(Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    if (!out) throw std::runtime_error("cannot write " + Path);
}

// Processor time of the whole process: a core shared with other processes stretches the
// wall-clock time, not this; and it counts the threads of Qt's pool, which QImage's conversion
// of a large image runs on (the calling thread does a small share of it).
double ProcessMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using Block = std::unique_ptr<uint32_t[]>;

Block LoadTextureOnce(const std::string& Path) {
    int32_t width = 0, height = 0;
    Block block(LoadTexture(Path, width, height));
    if (!block) throw std::runtime_error("LoadTexture failed on " + Path);
    return block;
}

// The least the loader's steps can do: the file decoded into a fresh buffer in the layout of
// the block (the settings LoadTexture's reader uses), then one copy into a second fresh block.
Block FloorOnce(const std::string& Path) {
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + Path);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width, count = width * info.output_height;
    Block decoded(new uint32_t[count]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(decoded.get() + size_t{info.output_scanline} * width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    Block block(new uint32_t[count]);
    std::memcpy(block.get(), decoded.get(), count * sizeof(uint32_t));
    return block;
}

// The same for this benchmark's BMPs (bottom-up, 24 bits, rows without padding): the file read
// row by row through one small buffer into a fresh block of 32-bit pixels, then one copy.
Block BmpFloorOnce(const std::string& Path, int Side) {
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + Path);
    const size_t width = size_t(Side), count = width * width;
    std::vector<uint8_t> row(width * 3);
    Block decoded(new uint32_t[count]);
    bool whole = std::fseek(file, kBmpHeaderBytes, SEEK_SET) == 0;
    for (size_t y = 0; whole && y < width; ++y) {
        whole = std::fread(row.data(), 1, row.size(), file) == row.size();
        uint32_t* out = decoded.get() + (width - 1 - y) * width;
        for (size_t x = 0; x < width; ++x)
            out[x] = row[3 * x + 2] | uint32_t{row[3 * x + 1]} << 8 | uint32_t{row[3 * x]} << 16 | 0xFF000000u;
    }
    std::fclose(file);
    if (!whole) throw std::runtime_error("cannot read " + Path);
    Block block(new uint32_t[count]);
    std::memcpy(block.get(), decoded.get(), count * sizeof(uint32_t));
    return block;
}

// A floor counts only if it makes the loader's very pixels.
void SamePixelsOrThrow(const std::string& Path, int Side, const Block& Floor) {
    const Block loaded = LoadTextureOnce(Path);
    if (std::memcmp(loaded.get(), Floor.get(), size_t(Side) * size_t(Side) * sizeof(uint32_t)) != 0)
        throw std::runtime_error("the floor's pixels differ from LoadTexture's on " + Path);
}

void QImageOnce(const std::string& Path, bool ToRgba) {
    QImage image(QString::fromStdString(Path));
    if (image.isNull()) throw std::runtime_error("QImage could not read " + Path);
    // Converted as the reference program does, from an image used for nothing else: Qt then
    // converts in place, with no second block.
    if (ToRgba) image = std::move(image).convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) throw std::runtime_error("QImage could not convert " + Path);
}

// The process's resident high-water mark in bytes, and a way to start it again from now.
uint64_t StatusBytes(const char* Field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(Field, 0) == 0) return std::stoull(line.substr(std::strlen(Field))) * 1024;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Free memory in blocks of 2 MiB and more, over all zones, from /proc/buddyinfo.
size_t FreeHugeBytes() {
    std::ifstream in("/proc/buddyinfo");
    size_t bytes = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(line.find("zone") + 4));
        std::string zone;
        fields >> zone;
        size_t count = 0;
        for (size_t order = 0; fields >> count; ++order)
            if ((kPage << order) >= kHugeBlock) bytes += count * (kPage << order);
    }
    return bytes;
}

// Fragmented memory, made by this process: it takes the free memory that lies in blocks of
// 2 MiB and more (plus a margin, within the limit) in small pages, then gives back all but one
// page in kKeepEvery, so that the free memory lies in small holes. A huge page then needs
// compaction. Made again before each group of calls, since compaction undoes it.
class Fragmenter {
public:
    ~Fragmenter() { Release(); }

    void Fragment() {
        Release();
        FBefore = FreeHugeBytes();
        FBytes = std::min(FBefore + kFragmentMargin, kFragmentLimit);
        void* region = mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) throw std::runtime_error("the fragmenter could not map its memory");
        FRegion = static_cast<uint8_t*>(region);
        madvise(FRegion, FBytes, MADV_NOHUGEPAGE);
        for (size_t at = 0; at < FBytes; at += kPage) FRegion[at] = 1;
        for (size_t at = 0; at < FBytes; at += kPage * kKeepEvery)
            madvise(FRegion + at + kPage, std::min(kPage * (kKeepEvery - 1), FBytes - at - kPage), MADV_DONTNEED);
        FAfter = FreeHugeBytes();
    }

    size_t Before() const { return FBefore; }
    size_t After() const { return FAfter; }
    size_t Taken() const { return FBytes; }

private:
    void Release() {
        if (FRegion) munmap(FRegion, FBytes);
        FRegion = nullptr;
    }
    uint8_t* FRegion = nullptr;
    size_t FBytes = 0, FBefore = 0, FAfter = 0;
};

struct Variant {
    std::string Name;
    std::function<void()> Run;
    std::vector<double> Rounds;  // each round's fastest call, ms
};

// Calls each variant of a group kCallsPerRound times, taking turns, forwards or backwards; adds
// each one's fastest call to its rounds.
void RunRound(std::vector<Variant>& Group, bool Backwards) {
    std::vector<double> fastest(Group.size(), 1e300);
    for (int call = 0; call < kCallsPerRound; ++call)
        for (size_t i = 0; i < Group.size(); ++i) {
            const size_t v = Backwards ? Group.size() - 1 - i : i;
            const double start = ProcessMs();
            Group[v].Run();
            fastest[v] = std::min(fastest[v], ProcessMs() - start);
        }
    for (size_t v = 0; v < Group.size(); ++v) Group[v].Rounds.push_back(fastest[v]);
}

}  // namespace

// Prints one line a variant: its name and its processor times in milliseconds, round by round;
// then the BMP files' sizes, the memory state and the loader's own peak.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        WriteFile(std::string(argv[2]) + "/Nefryt.bmp", BmpFile(kLargeSide));
        WriteFile(std::string(argv[2]) + "/surface.jpg", JpegFile(kLargeSide));
        return 0;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    bool noHugePages = false, fragmented = false;
    for (int i = 2; i < argc; ++i) {
        noHugePages |= std::strcmp(argv[i], "--no-huge-pages") == 0;
        fragmented |= std::strcmp(argv[i], "--fragmented") == 0;
    }
    // Before anything is allocated: no transparent huge pages for this process at all.
    if (noHugePages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        std::perror("PR_SET_THP_DISABLE");
        return 1;
    }
    // Qt finds its image plugins through the application object; 8192 x 8192 needs no limit.
    QCoreApplication app(argc, argv);
    QImageReader::setAllocationLimit(0);

    TempDir dir;
    // Groups of variants compared with each other, LoadTexture between the two it is compared
    // with, so that each comparison is made between neighbours in time.
    std::vector<std::vector<Variant>> groups;
    for (int side : kJpegSides) {
        const std::string s = std::to_string(side), jpeg = dir.Write("texture-" + s + ".jpg", JpegFile(side));
        SamePixelsOrThrow(jpeg, side, FloorOnce(jpeg));
        groups.push_back({{"jpeg_floor_" + s, [=] { FloorOnce(jpeg); }, {}},
                          {"jpeg_load_" + s, [=] { LoadTextureOnce(jpeg); }, {}},
                          {"jpeg_qimage_" + s, [=] { QImageOnce(jpeg, true); }, {}}});
    }
    std::vector<size_t> bmpBytes;
    if (!fragmented)
        for (int side : kBmpSides) {
            const Bytes file = BmpFile(side);
            const std::string s = std::to_string(side), bmp = dir.Write("texture-" + s + ".bmp", file);
            bmpBytes.push_back(file.size());
            SamePixelsOrThrow(bmp, side, BmpFloorOnce(bmp, side));
            groups.push_back({{"bmp_floor_" + s, [=] { BmpFloorOnce(bmp, side); }, {}},
                              {"bmp_load_" + s, [=] { LoadTextureOnce(bmp); }, {}},
                              {"bmp_qimage_" + s, [=] { QImageOnce(bmp, false); }, {}}});
        }
    for (auto& group : groups)
        for (Variant& v : group) v.Run();  // files into the page cache, code paged in

    Fragmenter fragmenter;
    std::vector<double> freeBefore, freeAfter;
    for (int round = 0; round < rounds; ++round)
        for (auto& group : groups) {
            if (fragmented) {
                fragmenter.Fragment();
                freeBefore.push_back(static_cast<double>(fragmenter.Before()) / 1048576);
                freeAfter.push_back(static_cast<double>(fragmenter.After()) / 1048576);
            }
            RunRound(group, round % 2 == 1);
        }
    for (const auto& group : groups)
        for (const Variant& v : group) {
            std::printf("%s", v.Name.c_str());
            for (double t : v.Rounds) std::printf(" %.2f", t);
            std::printf("\n");
        }
    for (size_t i = 0; i < bmpBytes.size(); ++i) std::printf("bmp_bytes_%d %zu\n", kBmpSides[i], bmpBytes[i]);
    if (fragmented) {
        std::sort(freeBefore.begin(), freeBefore.end());
        std::sort(freeAfter.begin(), freeAfter.end());
        std::printf("fragmenter_taken_mib %.0f\n", static_cast<double>(fragmenter.Taken()) / 1048576);
        std::printf("free_huge_mib_before %.0f %.0f\n", freeBefore.front(), freeBefore.back());
        std::printf("free_huge_mib_after %.0f %.0f\n", freeAfter.front(), freeAfter.back());
    }

    // The loader's own peak: what one 4096 x 4096 JPEG load adds to what was resident before.
    const uint64_t before = StatusBytes("VmRSS:");
    ResetPeak();
    groups[2][1].Run();
    std::printf("loader_peak_bytes %llu\n", static_cast<unsigned long long>(StatusBytes("VmHWM:") - before));
    return 0;
}
