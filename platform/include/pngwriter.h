// The PNG writer of saved frames, on Qt's encoder in the window-system library (qt_png.cpp).
// No reading of PNG files; the image readers are in graphics.h.
#pragma once

#include <string>

#include "win32.h"

// Writes the frame as a PNG file, 8-bit RGB without alpha: first to a new file beside the name,
// which is then renamed into place, so that a failed write leaves no file of that name and an
// existing one as it was. Symbolic links are followed to the file they name; what stands there
// must be a regular file ("not a regular file" otherwise, and nothing is touched), whose mode,
// owner and group the new one takes where the process may set them. Returns "" once written, or
// the reason of the failure: the system's error text in the C locale, or the PNG encoder's.
std::string WritePngFile(const std::string& FileName, const TFramePixels& Frame);
