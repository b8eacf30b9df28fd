// The texture loader: a BMP or JPEG file into a block of RGBA pixels for OpenGL (no GL call),
// and the upload of such a block as a mipmapped 2-D texture (UploadTexture, LoadGLTexture).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

// Reads fileName (a JPEG for the extensions ".jpg", ".jpe" and ".jpeg", a BMP under any other
// name) and returns width x height words, rows from the top, bytes red, green, blue, 255: the
// caller releases the block with delete[]. When the file cannot be read, shows
// "Brak pliku tekstury " and the name, returns null and leaves width and height as they were.
// When the block itself cannot be allocated, throws the platform's EOutOfMemory.
uint32_t* LoadTexture(std::string fileName, int32_t& width, int32_t& height);

// Gives the texture bound to GL_TEXTURE_2D the block (LoadTexture's layout) and its mipmaps, as
// gluBuild2DMipmaps with 3 components builds them: level 0 takes the size that GLU picks (sides
// rounded to powers of two and halved until they fit), and a block of another size is scaled
// here with GLU's box filter, since GLU's own scaling can crash. When no size fits or there is
// no memory for it, shows "Brak pliku tekstury " and FileName and returns false.
bool BuildTextureMipmaps(const std::string& FileName, int32_t Width, int32_t Height, const uint32_t* Block);

// Binds Texture to GL_TEXTURE_2D, gives it linear filters for magnification and minification
// and builds its levels from the block with BuildTextureMipmaps, whose result it returns. The
// texture stays bound either way.
bool UploadTexture(GLuint Texture, const std::string& FileName, int32_t Width, int32_t Height, const uint32_t* Block);

// Loads FileName with LoadTexture and makes it a new mipmapped 2-D texture with linear filters
// for both magnification and minification (the levels below 0 are not sampled), left bound to
// GL_TEXTURE_2D. Returns its name, or 0 with no name made when the file did not load or did not
// fit (each shows its message), and 0 without any GL call or message when no GL context is
// current.
GLuint LoadGLTexture(const std::string& FileName);
