// Texture loading speed: LoadTexture on a 4096 x 4096 JPEG and on the same image as a 24-bit
// BMP, beside libjpeg-turbo's decode alone and Qt's own readers on the same files, in
// alternating rounds; and the resident memory that one load adds at its peak.
#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Teksturowanie.h"
#include "image_files.h"
#include "graphics.h"

using namespace ImageFiles;

namespace {

constexpr int kSide = 4096;
constexpr int kCallsPerRound = 5;

// A photograph-like image: smooth colour waves with fine texture, so that the JPEG carries
// detail in every block.
struct Files {
    TempDir Dir;
    Bytes JpegData;
    std::string Jpeg, Bmp;
    size_t BmpSize = 0;

    Files() {
        JpegSource image;
        image.Width = image.Height = kSide;
        image.Samples.resize(size_t{kSide} * kSide * 3);
        ImageFiles::Bmp bmp;
        bmp.Width = bmp.Height = kSide;
        bmp.Pixels.resize(size_t{kSide} * kSide * 3);  // 4096 * 3 needs no row padding
        uint32_t grain = 1;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                grain = grain * 1664525u + 1013904223u;
                const int fine = static_cast<int>(grain >> 28) - 8;
                const uint8_t rgb[3] = {static_cast<uint8_t>(128 + 100 * std::sin(x * 0.011) + fine),
                                        static_cast<uint8_t>(128 + 90 * std::sin((x + y) * 0.007) + fine),
                                        static_cast<uint8_t>(128 + 80 * std::cos(y * 0.013) + fine)};
                uint8_t* jpegPixel = &image.Samples[(size_t{kSide} * size_t(y) + size_t(x)) * 3];
                uint8_t* bmpPixel = &bmp.Pixels[(size_t{kSide} * size_t(kSide - 1 - y) + size_t(x)) * 3];
                for (int c = 0; c < 3; ++c) {
                    jpegPixel[c] = rgb[c];
                    bmpPixel[c] = rgb[2 - c];
                }
            }
        }
        JpegData = EncodeJpeg(image);
        Jpeg = Dir.Write("texture.jpg", JpegData);
        const Bytes bmpData = BuildBmp(bmp);
        BmpSize = bmpData.size();
        Bmp = Dir.Write("texture.bmp", bmpData);
    }
};

// Processor time of this thread, where every variant does all its work: a core shared with
// other processes stretches the wall-clock time, not this.
double ThreadMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double TimeOnce(const std::function<void()>& C) {
    const double start = ThreadMs();
    C();
    return ThreadMs() - start;
}

void LoadTextureOnce(const std::string& Path) {
    int32_t width = 0, height = 0;
    std::unique_ptr<uint32_t[]> block(LoadTexture(Path, width, height));
    if (!block) throw std::runtime_error("LoadTexture failed on " + Path);
}

void QImageOnce(const std::string& Path) {
    const QImage image(QString::fromStdString(Path));
    if (image.isNull()) throw std::runtime_error("QImage could not read " + Path);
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

struct Variant {
    const char* Name;
    std::function<void()> Run;
};

}  // namespace

// Each round calls every variant five times, the variants taking turns, forwards in one round
// and backwards in the next. Prints one line a variant: its name and its processor times in
// milliseconds, round by round.
int main(int argc, char** argv) {
    // Qt finds its JPEG plugin through the application object.
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const Files files;
    // LoadTexture stands between the two it is compared with on the JPEG, and each BMP pair
    // side by side, so that each comparison is made between neighbours in time.
    const std::vector<Variant> variants = {
        {"jpeg_decode", [&] { DecodeJpeg(files.JpegData, JCS_EXT_BGRX); }},
        {"jpeg_load", [&] { LoadTextureOnce(files.Jpeg); }},
        {"jpeg_qimage", [&] { QImageOnce(files.Jpeg); }},
        {"bmp_load", [&] { LoadTextureOnce(files.Bmp); }},
        {"bmp_qimage", [&] { QImageOnce(files.Bmp); }},
    };
    for (const Variant& v : variants) v.Run();  // files into the page cache, code paged in

    std::vector<std::vector<double>> times(variants.size());
    for (int round = 0; round < rounds; ++round) {
        // A round's figure for a variant: the fastest of its calls. Other work on the machine
        // only ever adds time (a busy SMT sibling stretches even processor time), and the
        // variants' calls alternate, so a busy second falls on all of them.
        std::vector<double> fastest(variants.size(), 0);
        for (int call = 0; call < kCallsPerRound; ++call)
            for (size_t i = 0; i < variants.size(); ++i) {
                const size_t v = round % 2 ? variants.size() - 1 - i : i;
                const double t = TimeOnce(variants[v].Run);
                if (call == 0 || t < fastest[v]) fastest[v] = t;
            }
        for (size_t v = 0; v < variants.size(); ++v) times[v].push_back(fastest[v]);
    }
    for (size_t v = 0; v < variants.size(); ++v) {
        std::printf("%s", variants[v].Name);
        for (double t : times[v]) std::printf(" %.2f", t);
        std::printf("\n");
    }
    std::printf("bmp_bytes %zu\n", files.BmpSize);

    // The loader's own peak: what one JPEG load adds to what was resident before it.
    const uint64_t before = StatusBytes("VmRSS:");
    ResetPeak();
    LoadTextureOnce(files.Jpeg);
    std::printf("loader_peak_bytes %llu\n", static_cast<unsigned long long>(StatusBytes("VmHWM:") - before));
    return 0;
}
