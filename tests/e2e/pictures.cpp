// Pictures: PPM files, pixel measures, and OCR through tesseract.
#include "pictures.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common.h"
#include "processes.h"

namespace e2e {

// Measures screenshots so that tests can compare them with thresholds, and reads their text.
// Pictures come in from binary PPM files and are walked pixel by pixel for mean colours, shares of
// pixels and bounding boxes. MeanColour and GreenishFraction go through Clip and ForEachPixel, so
// their regions may reach past the picture; DenseBox reads its area unclipped, so the caller must
// keep it inside. For OCR a picture goes out again through SavePpm to a temporary file. Unreadable
// PPM files and a failed OCR run end in Fail, while empty regions and files that are no PNG give
// zeros.
std::string Describe(const Rect& R) {
    return std::to_string(R.X) + "," + std::to_string(R.Y) + " " + std::to_string(R.Width) + "x" +
           std::to_string(R.Height);
}

void Image::SavePpm(const std::string& Path) const {
    std::ofstream out(Path, std::ios::binary);
    out << "P6\n" << FWidth << ' ' << FHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(FRgb.data()), std::streamsize(FRgb.size()));
}

namespace {

Rect Clip(const Image& Picture, const Rect& R) {
    const int x0 = std::max(R.X, 0), y0 = std::max(R.Y, 0);
    const int x1 = std::min(R.X + R.Width, Picture.Width());
    const int y1 = std::min(R.Y + R.Height, Picture.Height());
    // A region wholly outside gives a zero or negative size, which Rect::Empty counts as empty: X
    // 120, Width 10 in a picture 100 wide gives 100 - 120 = -20.
    return {x0, y0, x1 - x0, y1 - y0};
}

// Calls f(pixel) for every pixel of the region; returns how many there were.
template <class F>
long ForEachPixel(const Image& Picture, const Rect& Region, F Visit) {
    const Rect r = Clip(Picture, Region);
    if (r.Empty()) return 0;
    for (int y = r.Y; y < r.Y + r.Height; ++y)
        for (int x = r.X; x < r.X + r.Width; ++x) Visit(Picture.Pixel(x, y));
    return r.Area();
}

}  // namespace

Rgb MeanColour(const Image& Picture, const Rect& Region) {
    double sum[3] = {0, 0, 0};
    const double n = double(ForEachPixel(Picture, Region, [&](const uint8_t* P) {
        for (int c = 0; c < 3; ++c) sum[c] += P[c];
    }));
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

double GreenishFraction(const Image& Picture, const Rect& Region) {
    constexpr int kMargin = 16;
    long greenish = 0;
    const long n = ForEachPixel(Picture, Region, [&](const uint8_t* P) {
        // The sums are ints, so they cannot wrap at 255. With red and blue at 84, green 100 does
        // not count and 101 does.
        if (P[1] > P[0] + kMargin && P[1] > P[2] + kMargin) ++greenish;
    });
    return n == 0 ? 0.0 : double(greenish) / double(n);
}

double Difference(const Image& A, const Image& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return 1.0;
    // Two empty pictures are equal; returning here also avoids dividing by zero below.
    if (A.Bounds().Empty()) return 0.0;
    long differing = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const uint8_t *p = A.Pixel(x, y), *q = B.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > 8) {
                    ++differing;
                    // One differing channel is enough; without the break a pixel could count three
                    // times.
                    break;
                }
        }
    return double(differing) / double(A.Bounds().Area());
}

namespace {

bool IsContent(const uint8_t* P) { return std::max({P[0], P[1], P[2]}) > 24; }

}  // namespace

Rect ContentBox(const Image& Picture) {
    // Starting from the opposite extremes lets the first content pixel set all four edges; x1
    // still at -1 afterwards means there was none.
    int x0 = Picture.Width(), y0 = Picture.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) {
            if (!IsContent(Picture.Pixel(x, y))) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rgb ContentColour(const Image& Picture) {
    double sum[3] = {0, 0, 0};
    long n = 0;
    ForEachPixel(Picture, Picture.Bounds(), [&](const uint8_t* P) {
        // Background is left out of both sum and count, so the black around an object does not
        // darken its mean.
        if (!IsContent(P)) return;
        for (int c = 0; c < 3; ++c) sum[c] += P[c];
        ++n;
    });
    if (n == 0) return {};
    const double count = double(n);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

std::string ReadText(const Image& Picture, const std::string& Language) {
    char path[] = "/tmp/kalvo-e2e-ocr-XXXXXX.ppm";
    // The 4 is the length of ".ppm", which mkstemps keeps while it fills in the X's in path
    // itself.
    const int fd = mkstemps(path, 4);
    if (fd < 0) Fail("mkstemps: " + std::string(strerror(errno)));
    close(fd);
    Picture.SavePpm(path);
    // One thread: tesseract's OpenMP would take every core for a picture of a few words, and
    // the parallel tests' OCR runs would then starve each other past their timeouts.
    Child ocr({"tesseract", path, "-", "--dpi", "96", "-l", Language}, {{"OMP_THREAD_LIMIT", "1"}}, "",
              Streams::kCaptureStdout);
    // Read before waiting: a child that fills the pipe blocks until someone reads, and would not
    // exit.
    const std::string text = ocr.Output();
    const auto status = ocr.WaitExit();
    // Removed before the status is checked, so a failed run leaves no file behind.
    unlink(path);
    if (status != 0) Fail("tesseract failed");
    return text;
}

Rect DenseBox(const Image& Picture, const Rect& Area, double RowLeast, double ColumnLeast,
              const std::function<bool(const uint8_t*)>& Member) {
    std::vector<int> rows(size_t(Area.Height), 0), columns(size_t(Area.Width), 0);
    for (int y = 0; y < Area.Height; ++y)
        for (int x = 0; x < Area.Width; ++x)
            if (Member(Picture.Pixel(Area.X + x, Area.Y + y))) ++rows[size_t(y)], ++columns[size_t(x)];
    // Finds the first and last index whose count exceeds Least; weaker ones between stay inside.
    // Counts 0, 50, 3, 60 with Least 40 give 1 to 3.
    const auto span = [](const std::vector<int>& Counts, double Least, int& First, int& Last) {
        First = -1;
        for (int i = 0; i < int(Counts.size()); ++i)
            if (Counts[size_t(i)] > Least) {
                if (First < 0) First = i;
                Last = i;
            }
        return First >= 0;
    };
    int x0, x1, y0, y1;
    if (!span(rows, RowLeast, y0, y1) || !span(columns, ColumnLeast, x0, x1)) return {};
    return {Area.X + x0, Area.Y + y0, x1 - x0 + 1, y1 - y0 + 1};
}


Image ReadPpm(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    // Skips exactly the one whitespace byte that ends the header; skipping more could swallow
    // pixel bytes that happen to equal whitespace.
    in.get();
    if (!in || magic != "P6" || most != 255 || width <= 0 || height <= 0) Fail("not a picture: " + Path);
    Image image(width, height);
    in.read(reinterpret_cast<char*>(image.Pixel(0, 0)), std::streamsize(width) * height * 3);
    if (!in) Fail("picture cut short: " + Path);
    return image;
}

Size PngSize(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {};
    auto word = [&](size_t at) {
        int value = 0;
        // Most significant byte first: 0, 0, 2, 128 gives 2 * 256 + 128 = 640. The cast keeps
        // bytes from 128 up from turning negative where char is signed.
        for (size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(png[i]);
        return value;
    };
    return {word(16), word(20)};
}


}  // namespace e2e
