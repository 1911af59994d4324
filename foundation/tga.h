#pragma once
// Uncompressed 32-bit TGA images (image type 2, 32 bits per pixel). Pixels are 0xAARRGGBB words.
#include <cstdint>

#include "cont/DynArray.h"
#include "foundation/stream.h"

// Reads the header and the pixels in the file's row order (bottom row first for the usual
// bottom-left origin; the origin bit is not looked at). The data is taken to start right after
// the 18-byte header. Throws InputStream::Exception: "unsupported TGA format",
// "zero-sized TGA image", "TGA image too large", or the stream's "error reading file" for a
// file shorter than its header says.
void readTGA(InputStream& s, int* width, int* height, DynArray<uint32_t>& pixels);

// Resolves the name against the program's folder, reads it; false when it does not open or is
// not a valid image. Logs nothing; the file is closed in every case.
bool loadTGA(const char* name, int* width, int* height, DynArray<uint32_t>& pixels);

// Writes the header, then the rows bottom-up: memory rows are top-down, row r starting at
// (const char*)pixels + r * stride. Throws OutputStream::Exception (also "TGA image too large"
// for a size the 16-bit header cannot hold).
void writeTGA(OutputStream& s, const void* pixels, int width, int height, int stride);

// Resolves the name, writes it; false when it does not open or any write (the final flush
// included) failed.
bool saveTGA(const char* name, const void* pixels, int width, int height, int stride);
