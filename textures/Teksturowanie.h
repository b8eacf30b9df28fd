// The texture loader: a BMP or JPEG file into a block of RGBA pixels for OpenGL.
// Decoding is the platform's; nothing here touches OpenGL.
#pragma once

#include <cstdint>
#include <string>

// Reads fileName (a JPEG for the extensions ".jpg", ".jpe" and ".jpeg", a BMP under any other
// name) and returns width x height words, rows from the top, bytes red, green, blue, 255: the
// caller releases the block with delete[]. When the file cannot be read, shows
// "Brak pliku tekstury " and the name, returns null and leaves width and height as they were.
// When the block itself cannot be allocated, throws the platform's EOutOfMemory.
uint32_t* LoadTexture(std::string fileName, int32_t& width, int32_t& height);
