// Pictures: PPM files, pixel measures, and OCR through tesseract.
#include "pictures.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common.h"
#include "processes.h"

namespace e2e {

void Image::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << FWidth << ' ' << FHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(FRgb.data()), std::streamsize(FRgb.size()));
}

namespace {

Rect Clip(const Image& image, const Rect& r) {
    const int x0 = std::max(r.X, 0), y0 = std::max(r.Y, 0);
    const int x1 = std::min(r.X + r.Width, image.Width());
    const int y1 = std::min(r.Y + r.Height, image.Height());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Calls f(pixel) for every pixel of the region; returns how many there were.
template <class F>
long ForEachPixel(const Image& image, const Rect& region, F f) {
    const Rect r = Clip(image, region);
    if (r.Empty()) return 0;
    for (int y = r.Y; y < r.Y + r.Height; ++y)
        for (int x = r.X; x < r.X + r.Width; ++x) f(image.Pixel(x, y));
    return r.Area();
}

}  // namespace

Rgb MeanColour(const Image& image, const Rect& region) {
    double sum[3] = {0, 0, 0};
    const long n = ForEachPixel(image, region, [&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
    });
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

double GreenishFraction(const Image& image, const Rect& region) {
    constexpr int kMargin = 16;
    long greenish = 0;
    const long n = ForEachPixel(image, region, [&](const uint8_t* p) {
        if (p[1] > p[0] + kMargin && p[1] > p[2] + kMargin) ++greenish;
    });
    return n == 0 ? 0.0 : double(greenish) / n;
}

double Difference(const Image& a, const Image& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1.0;
    if (a.Bounds().Empty()) return 0.0;
    long differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > 8) {
                    ++differing;
                    break;
                }
        }
    return double(differing) / a.Bounds().Area();
}

namespace {

bool IsContent(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 24; }

}  // namespace

Rect ContentBox(const Image& image) {
    int x0 = image.Width(), y0 = image.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if (!IsContent(image.Pixel(x, y))) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rgb ContentColour(const Image& image) {
    double sum[3] = {0, 0, 0};
    long n = 0;
    ForEachPixel(image, image.Bounds(), [&](const uint8_t* p) {
        if (!IsContent(p)) return;
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
        ++n;
    });
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

std::string ReadText(const Image& image, const std::string& language) {
    char path[] = "/tmp/kalvo-e2e-ocr-XXXXXX.ppm";
    const int fd = mkstemps(path, 4);
    if (fd < 0) Fail("mkstemps: " + std::string(strerror(errno)));
    close(fd);
    image.SavePpm(path);
    Child ocr({"tesseract", path, "-", "--dpi", "96", "-l", language}, {}, "", Streams::kCaptureStdout);
    const std::string text = ocr.Output();
    const auto status = ocr.WaitExit();
    unlink(path);
    if (status != 0) Fail("tesseract failed");
    return text;
}


}  // namespace e2e
