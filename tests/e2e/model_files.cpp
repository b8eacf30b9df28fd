// The model viewer's test files, written here byte for byte, and the measures of its picture.
#include "model_files.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace e2e {
namespace {

using ImageFiles::Bytes;

Bytes FromText(const std::string& Text) { return Bytes(Text.begin(), Text.end()); }

// The number of bytes appended is the size of T, so callers name T outright: Put<float> narrows a
// double to the four bytes the format holds.
template <class T>
void Put(Bytes& Into, T Value) {
    uint8_t bytes[sizeof Value];
    std::memcpy(bytes, &Value, sizeof Value);  // little-endian, as STL and glTF want
    Into.insert(Into.end(), bytes, bytes + sizeof Value);
}

Point3 Minus(const Point3& A, const Point3& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
Point3 Cross(const Point3& A, const Point3& B) {
    return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
double Dot(const Point3& A, const Point3& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

// Each three bytes become four digits of six bits. A short last group is filled with zero bits and
// its unused digits become '='.
std::string Base64(const Bytes& Data) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < Data.size(); i += 3) {
        const size_t n = std::min<size_t>(3, Data.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? Data[i + k] : 0);
        // n bytes need n + 1 digits. The single byte 0x4D makes the group 0x4D0000, whose first
        // two digits are 19 and 16, so the output is "TQ==".
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace

Bytes CubeObj(const Point3& Low, double Side) {
    // The stream keeps its default of six significant digits, so a coordinate of 1234.567 would be
    // written as 1234.57.
    std::ostringstream obj;
    obj << "# a cube\n";
    // Bits 0, 1 and 2 of corner choose the high x, y and z. Taking 3 before 2 walks round the
    // square instead of crossing it.
    for (int corner : {0, 1, 3, 2, 4, 5, 7, 6})  // 1..4 at z = 0 round the face, 5..8 at z = 1
        obj << "v " << Low.X + Side * (corner & 1) << " " << Low.Y + Side * (corner >> 1 & 1) << " "
            << Low.Z + Side * (corner >> 2 & 1) << "\n";
    // OBJ counts vertices from 1. The face 5 6 7 8 runs counter-clockwise seen from high z, while
    // 1 4 3 2 runs the other way because it is seen from low z.
    obj << "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
    return FromText(obj.str());
}

Bytes SphereStl(const Point3& Center, double Radius, int Slices, int Stacks) {
    constexpr double kPi = 3.14159265358979323846;
    // J goes from the pole at high y down to the one at low y. The remainder makes column Slices
    // repeat column 0 exactly, so the seam closes without a rounding gap.
    const auto at = [&](int I, int J) {
        const double theta = kPi * J / Stacks, phi = 2 * kPi * (I % Slices) / Slices;
        return Point3{Center.X + Radius * std::sin(theta) * std::cos(phi), Center.Y + Radius * std::cos(theta),
                      Center.Z + Radius * std::sin(theta) * std::sin(phi)};
    };
    Bytes stl(80, 0);  // the header, unread
    // The count precedes the facets and must match what the loops below emit: 24 slices by 12
    // stacks give 24 * 11 * 2 = 528.
    Put<uint32_t>(stl, uint32_t(SphereTriangles(Slices, Stacks)));
    const auto triangle = [&](Point3 A, Point3 B, Point3 C) {
        Point3 normal = Cross(Minus(B, A), Minus(C, A));
        // A - Center points outward, so a negative product means the winding faces inward.
        // Swapping two corners reverses the normal, which is why it is negated along with them.
        if (Dot(normal, Minus(A, Center)) < 0) {  // turned inward: the other way round
            std::swap(B, C);
            normal = {-normal.X, -normal.Y, -normal.Z};
        }
        const double length = std::sqrt(Dot(normal, normal));
        // The unit normal and three corners are twelve floats, 48 bytes; the two bytes after them
        // complete the 50-byte record.
        for (const Point3& p : {Point3{normal.X / length, normal.Y / length, normal.Z / length}, A, B, C})
            for (double c : {p.X, p.Y, p.Z}) Put<float>(stl, float(c));
        Put<uint16_t>(stl, 0);
    };
    for (int j = 0; j < Stacks; ++j)
        for (int i = 0; i < Slices; ++i) {
            // In the first row both upper corners fall on the pole. Such a triangle has no area,
            // and its normal's zero length would be divided by.
            if (j > 0) triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));  // none at the north pole
            if (j < Stacks - 1) triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));  // nor the south
        }
    return stl;
}

Bytes PyramidGltf(const Point3& Offset) {
    Bytes buffer;
    for (float c : {-1.f, 0.f, -1.f, 1.f, 0.f, -1.f, 1.f, 0.f, 1.f, -1.f, 0.f, 1.f, 0.f, 2.f, 0.f}) Put<float>(buffer, c);
    // Taken between the two loops, this is both the length of the positions and the offset of the
    // indices: 5 * 12 = 60 bytes, then 18 * 2 = 36.
    const size_t positions = buffer.size();
    // Two triangles make the base and four join its edges to vertex 4, the apex, all wound to face
    // outward.
    for (int i : {0, 1, 2, 0, 2, 3, 0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0}) Put<uint16_t>(buffer, uint16_t(i));
    std::ostringstream gltf;
    // Offset goes into the node alone, so the vertices and their min and max stay the same
    // wherever the pyramid stands. The counts and bounds are literals and must follow any change
    // to the vertices.
    gltf << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],)"
         << R"("nodes": [{"mesh": 0, "translation": [)" << Offset.X << ", " << Offset.Y << ", " << Offset.Z << "]}],"
         << R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],)"
         << R"("buffers": [{"byteLength": )" << buffer.size()
         << R"(, "uri": "data:application/octet-stream;base64,)" << Base64(buffer) << R"("}],)"
         << R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" << positions << "},"
         << R"({"buffer": 0, "byteOffset": )" << positions << R"(, "byteLength": )" << buffer.size() - positions << "}],"
         << R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 5, "type": "VEC3",)"
         << R"("min": [-1, 0, -1], "max": [1, 2, 1]},)"
         << R"({"bufferView": 1, "componentType": 5123, "count": 18, "type": "SCALAR"}]})";
    return FromText(gltf.str());
}

bool OnModel(const uint8_t* Pixel) {
    constexpr int kGround[3] = {0x24, 0x28, 0x30}, kTolerance = 12;  // TColor 0x302824
    // One channel off by more than the tolerance is enough: red 48 still passes for ground, red 49
    // does not.
    for (int c = 0; c < 3; ++c)
        if (std::abs(Pixel[c] - kGround[c]) > kTolerance) return true;
    return false;
}

Rect BoxOf(const Image& Picture, const std::function<bool(int X, int Y)>& Pass) {
    // The box starts inside out, so the first passing pixel sets all four sides, and right stays
    // -1 if none passes.
    int left = Picture.Width(), top = Picture.Height(), right = -1, bottom = -1;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) {
            if (!Pass(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

Image Scene(const Image& Picture) {
    constexpr int kOverlayWidth = 240, kOverlayHeight = 80;  // the overlay's three lines, with room
    // This must stay the colour OnModel compares with, or the painted corner would count as model.
    constexpr uint8_t kGround[3] = {0x24, 0x28, 0x30};
    Image scene = Picture;
    for (int y = 0; y < std::min(kOverlayHeight, scene.Height()); ++y)
        for (int x = 0; x < std::min(kOverlayWidth, scene.Width()); ++x) std::copy(kGround, kGround + 3, scene.Pixel(x, y));
    return scene;
}

Rect ModelBox(const Image& Picture) {
    const Image scene = Scene(Picture);
    return BoxOf(scene, [&](int X, int Y) { return OnModel(scene.Pixel(X, Y)); });
}

::testing::AssertionResult Fitted(const Image& Picture, double Least, double Most, int OffCentre) {
    const Rect box = ModelBox(Picture);
    const int smaller = std::min(Picture.Width(), Picture.Height());
    const double span = double(std::max(box.Width, box.Height)) / smaller;
    // Both sides are doubled to keep half pixels in whole numbers: a box at 101 of width 440 in a
    // picture 640 wide gives 202 + 440 - 640 = 2, one pixel off centre.
    if (std::abs(2 * box.X + box.Width - Picture.Width()) > 2 * OffCentre ||
        std::abs(2 * box.Y + box.Height - Picture.Height()) > 2 * OffCentre || span < Least || span > Most)
        return ::testing::AssertionFailure() << "the model stands at " << Describe(box) << " in "
                                             << Picture.Width() << "x" << Picture.Height() << ", spanning " << span
                                             << " of the smaller side";
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
