// Building BMP and JPEG files in memory for the texture tests and benchmark (see image_files.h).
#include "image_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ImageFiles {

namespace {

// Assembles BMP and JPEG files in byte vectors, and TempDir puts such bytes on disk under a path.
// BuildBmp appends its fields through Put and completes header, masks and palette before the file
// header, whose offset and file size depend on their length; it stores the pixel bytes as given,
// so rows need PadRows first. EncodeJpeg and DecodeJpeg each take one libjpeg object from create
// to destroy under the library's standard error handler, which exits the process on a fatal error,
// so neither has a failure result to return.
void Put(Bytes& out, uint32_t value, int size) {
    // Low byte first, whatever the host's byte order: 2835 (0x0B13) in 4 bytes gives 13 0B 00 00.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;

}  // namespace

Bytes BuildBmp(const Bmp& File) {
    const bool core = File.HeaderSize == kCoreHeaderSize;
    Bytes info;
    Put(info, File.HeaderSize, 4);
    if (core) {
        // The sides take 16 bits here, so higher bits are dropped; the fields add up to 4 + 4 * 2
        // = 12 bytes.
        Put(info, static_cast<uint32_t>(File.Width), 2);
        Put(info, static_cast<uint32_t>(File.Height), 2);
        Put(info, File.Planes, 2);
        Put(info, File.BitCount, 2);
    } else {
        Put(info, static_cast<uint32_t>(File.Width), 4);
        Put(info, static_cast<uint32_t>(File.Height), 4);
        Put(info, File.Planes, 2);
        Put(info, File.BitCount, 2);
        Put(info, File.Compression, 4);
        Put(info, static_cast<uint32_t>(File.Pixels.size()), 4);
        Put(info, 2835, 4);  // 72 dpi
        Put(info, 2835, 4);
        Put(info, static_cast<uint32_t>(File.Palette.size()), 4);
        Put(info, 0, 4);  // colours important: all
        // Cut before the masks and palette are appended, or they would be lost too. A size of 16
        // keeps the fields up to BitCount: 4 + 4 + 4 + 2 + 2.
        info.resize(std::min<size_t>(info.size(), File.HeaderSize));  // OS/2 2.x's short header
        // The masks from byte 40 on: inside a longer header, what does not fit after it.
        if (File.HeaderSize >= kInfoHeaderSize)
            for (uint32_t mask : File.Masks) Put(info, mask, 4);
        // Four masks in a 124-byte header make 56 bytes, grown to 124; three masks after a 40-byte
        // header make 52, which stay as they are.
        if (info.size() < File.HeaderSize) info.resize(File.HeaderSize);  // colour space fields stay zero
    }
    // Low byte first turns 0x00RRGGBB into blue, green, red, with a zero fourth byte outside the
    // core header.
    for (uint32_t color : File.Palette) Put(info, color, core ? 3 : 4);

    Bytes out{'B', 'M'};
    // info holds the palette by now: 14 + 40 + 256 * 4 = 1078 for a full 8-bit palette.
    const size_t offset = kFileHeaderSize + info.size();
    Put(out, static_cast<uint32_t>(offset + File.Pixels.size()), 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(offset), 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), File.Pixels.begin(), File.Pixels.end());
    return out;
}

Bytes PadRows(const std::vector<Bytes>& Rows) {
    Bytes out;
    for (const Bytes& row : Rows) {
        out.insert(out.end(), row.begin(), row.end());
        // The outer % 4 keeps full rows unpadded: 5 bytes get 3 zeros, 8 get none rather than 4.
        out.resize(out.size() + (4 - row.size() % 4) % 4);
    }
    return out;
}

Bytes EncodeJpeg(const JpegSource& Source) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and enlarges the memory itself; the caller frees it
    // with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(Source.Width);
    info.image_height = static_cast<JDIMENSION>(Source.Height);
    info.input_components = Source.Components;
    info.in_color_space = Source.Components == 1   ? JCS_GRAYSCALE
                          : Source.Components == 4 ? JCS_CMYK
                                                   : JCS_RGB;
    // Needs the input colour space set, and resets quality and scan settings, so those follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, Source.Quality, TRUE);
    if (Source.Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(Source.Width) * static_cast<size_t>(Source.Components);
    // For 64 x 64 RGB the stride is 192: 192 samples repeat row 0, 12288 give each line its own
    // row.
    const bool oneRow = Source.Samples.size() == stride;
    while (info.next_scanline < info.image_height) {
        const size_t y = oneRow ? 0 : info.next_scanline;
        JSAMPROW row = const_cast<JSAMPROW>(Source.Samples.data() + y * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

DecodedJpeg DecodeJpeg(const Bytes& File, J_COLOR_SPACE Layout) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, File.data(), static_cast<unsigned long>(File.size()));
    jpeg_read_header(&info, TRUE);
    // Between the header, which sets a default here, and the start of decompression, which fixes
    // the output format.
    info.out_color_space = Layout;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    DecodedJpeg out;
    out.Width = static_cast<int>(info.output_width);
    out.Height = static_cast<int>(info.output_height);
    // Left uninitialised, as the loop fills each row. Layout must have 4 bytes a pixel, or rows
    // would not match this buffer.
    out.Pixels.reset(new uint32_t[static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height)]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(out.Pixels.get() + size_t{info.output_scanline} * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "textures-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    FPath = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::string TempDir::Write(const std::string& Name, const Bytes& Data) const {
    const std::string path = FPath + "/" + Name;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    // A failed open or write also shows here; without the flush, an error on the last buffered
    // bytes would pass unnoticed in the destructor.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace ImageFiles
