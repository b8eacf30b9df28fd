// Generator of the demo's texture Nefryt.bmp: a seamless jade (nephrite) pattern, deep green
// with pale and dark veins, written as a 512 x 512 24-bit BMP. Usage: make_nefryt [output].
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 512;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double Red, Green, Blue;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.Red + (b.Red - a.Red) * t, a.Green + (b.Green - a.Green) * t, a.Blue + (b.Blue - a.Blue) * t};
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// A fixed pseudo-random value in [0, 1) for a lattice point.
double Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Value noise on a lattice of `cells` x `cells` that wraps around, at (u, v) in [0, 1).
double Noise(double u, double v, int cells, uint32_t seed) {
    const double x = u * cells, y = v * cells;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = Smooth(x - x0), fy = Smooth(y - y0);
    auto at = [&](int i, int j) {
        return Hash(static_cast<uint32_t>((i % cells + cells) % cells),
                    static_cast<uint32_t>((j % cells + cells) % cells), seed);
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Fractal sum of octaves, each twice as fine and half as strong; about [0, 1], mean 0.5.
double Fractal(double u, double v, int cells, int octaves, uint32_t seed) {
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o, cells *= 2, weight *= 0.5) {
        sum += weight * Noise(u, v, cells, seed + uint32_t(o));
        total += weight;
    }
    return sum / total;
}

Rgb Jade(double u, double v) {
    const Rgb deep{8, 66, 38}, body{36, 136, 82}, pale{168, 222, 178}, vein{4, 34, 20};
    // Cloudy, translucent body of the stone.
    const double cloud = Fractal(u, v, 4, 7, 11);
    Rgb color = Mix(deep, body, Clamp01((cloud - 0.28) * 2.4));
    // Pale veins: bands across the stone, bent by a warp of noise, with a soft glow around a
    // sharper core; whole numbers of bands across u and v keep the pattern seamless.
    const double warp = Fractal(u, v, 3, 5, 23) - 0.5;
    const double band = 1 - std::fabs(std::sin(kPi * (2 * u + 3 * v + 3.6 * warp)));
    const double presence = Clamp01(Fractal(u, v, 3, 4, 37) * 2.4 - 0.7);
    color = Mix(color, pale, presence * (0.3 * std::pow(band, 4) + 0.5 * std::pow(band, 24)));
    // A few thin dark veins along the ridges of a second noise.
    const double ridge = 1 - std::fabs(2 * Fractal(u, v, 4, 5, 51) - 1);
    color = Mix(color, vein, 0.35 * std::pow(ridge, 48));
    // Fine grain.
    const double grain = (Noise(u, v, 256, 71) - 0.5) * 6;
    return {color.Red + grain, color.Green + grain, color.Blue + grain};
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(Clamp01(v / 255) * 255)); }

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit BMP with a 40-byte info header, rows from the bottom, each padded to 4 bytes.
std::vector<uint8_t> EncodeBmp(int size) {
    const uint32_t side = uint32_t(size);
    const uint32_t stride = (side * 3 + 3) / 4 * 4;
    const uint32_t headers = 14 + 40;
    std::vector<uint8_t> out;
    out.reserve(headers + stride * side);
    out.push_back('B');
    out.push_back('M');
    PutLittleEndian(out, headers + stride * side, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, headers, 4);
    for (uint32_t field : {40u, side, side}) PutLittleEndian(out, field, 4);
    PutLittleEndian(out, 1, 2);                              // planes
    PutLittleEndian(out, 24, 2);                             // bits per pixel
    for (int i = 0; i < 6; ++i) PutLittleEndian(out, 0, 4);  // no compression, default resolution, no palette
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgb c = Jade(double(x) / size, double(y) / size);
            out.insert(out.end(), {Byte(c.Blue), Byte(c.Green), Byte(c.Red)});
        }
        out.resize(out.size() + (stride - side * 3));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "Nefryt.bmp";
    const std::vector<uint8_t> bmp = EncodeBmp(kSize);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "make_nefryt: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
