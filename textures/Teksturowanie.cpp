// The texture loader: the image through the platform's readers, drawn on a 32-bit working
// bitmap, then copied row by row into the RGBA block with red and blue swapped.
#include "Teksturowanie.h"

#include <memory>
#include <new>

#include "forms.h"
#include "graphics.h"

uint32_t* LoadTexture(std::string fileName, int32_t& width, int32_t& height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);

    // The JPEG reader only for these exact, lower-case extensions; the BMP reader for the rest.
    const std::string extension = ExtractFileExt(fileName);
    std::unique_ptr<TGraphic> source;
    if (extension == ".jpg" || extension == ".jpe" || extension == ".jpeg")
        source = std::make_unique<TJPEGImage>();
    else
        source = std::make_unique<TBitmap>();

    // Whatever fails in here, from a missing file to a bitmap too large, gets the one message.
    try {
        source->LoadFromFile(fileName);
        bitmap->SetWidth(source->Width());
        bitmap->SetHeight(source->Height());
        bitmap->Canvas()->Draw(0, 0, *source);
    } catch (...) {
        ShowMessage("Brak pliku tekstury " + fileName);
        return nullptr;
    }
    source.reset();

    width = bitmap->Width();
    height = bitmap->Height();
    // Outside the guarded block: running out of memory here reaches the caller as the
    // platform's out-of-memory error, which says what happened.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t* block = nullptr;
    try {
        block = new uint32_t[count];
    } catch (const std::bad_alloc&) {
        OutOfMemoryError();
    }

    // Blue, green, red, fourth byte become red, green, blue, 255.
    for (int32_t y = 0; y < height; ++y) {
        const auto* in = static_cast<const uint32_t*>(bitmap->ScanLine(y));
        uint32_t* out = block + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const uint32_t blue = p & 0xFF, green = p >> 8 & 0xFF, red = p >> 16 & 0xFF;
            out[x] = red | green << 8 | blue << 16 | 0xFFu << 24;
        }
    }
    return block;
}
