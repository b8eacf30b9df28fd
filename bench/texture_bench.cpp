// Texture loading speed: LoadTexture on a 4096 x 4096 JPEG and on the same image as a 24-bit
// BMP, beside libjpeg-turbo's decode alone and Qt's own readers on the same files.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "Teksturowanie.h"
#include "image_files.h"
#include "graphics.h"
#include "platform_testing.h"

using namespace ImageFiles;

namespace {

constexpr int kSide = 4096;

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

const Files& TheFiles() {
    static const Files files;
    return files;
}

void LoadTextureOnce(benchmark::State& State, const std::string& Path) {
    std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    for (auto _ : State) {
        int32_t width = 0, height = 0;
        std::unique_ptr<uint32_t[]> block(LoadTexture(Path, width, height));
        if (!block) State.SkipWithError(dialogs.empty() ? "no block" : dialogs.back().Text.c_str());
        benchmark::DoNotOptimize(block.get());
    }
    PlatformTesting::CaptureDialogs(nullptr);
}

void QImageOnce(benchmark::State& State, const std::string& Path) {
    for (auto _ : State) {
        QImage image(QString::fromStdString(Path));
        if (image.isNull()) State.SkipWithError("QImage could not read the file");
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_LoadTextureJpeg(benchmark::State& State) { LoadTextureOnce(State, TheFiles().Jpeg); }

// The decode that the JPEG path cannot avoid: same settings, into a fresh 32-bit buffer.
void BM_LibjpegDecodeAlone(benchmark::State& State) {
    const Bytes& data = TheFiles().JpegData;
    for (auto _ : State) {
        DecodedJpeg image = DecodeJpeg(data, JCS_EXT_BGRX);
        benchmark::DoNotOptimize(image.Pixels.get());
    }
}

void BM_QImageJpeg(benchmark::State& State) { QImageOnce(State, TheFiles().Jpeg); }

void BM_LoadTextureBmp(benchmark::State& State) {
    LoadTextureOnce(State, TheFiles().Bmp);
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(TheFiles().BmpSize));
}

void BM_QImageBmp(benchmark::State& State) {
    QImageOnce(State, TheFiles().Bmp);
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(TheFiles().BmpSize));
}

BENCHMARK(BM_LoadTextureJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTextureBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt finds its JPEG plugin through the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
