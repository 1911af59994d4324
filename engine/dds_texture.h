#pragma once
// DDS textures: the whole file is read, its header checked by a small parser of our own, and
// every mip level copied into a new managed texture; the texture cache shares one texture
// between all users of a file. Every loading failure ends the program.
#include <cstdint>

#include "cont/DynArray.h"
#include "engine/d3d_vbuf.h"
#include "misc/FixedString.h"

// Reads a file completely into `buffer` (resized to the file, new bytes zeroed); false on any
// failure (missing, unreadable, too large, short read).
bool read_whole_file(const char* path, DynArray<uint8_t>& buffer);

// At least 4 bytes with the magic "DDS ".
bool dds_is_dds(const uint8_t* data, uint32_t length);
// False when the data is not an accepted DDS: a header failing the checks, a format other than
// DXT1/3/5, A8R8G8B8 or X8R8G8B8, a stored pitch or linear size that disagrees with the size
// of the first level, more levels than the largest side allows, or a file shorter than all of
// its levels. A mip map count of 0 counts as 1.
bool dds_get_info(const uint8_t* data, uint32_t length, const uint8_t** pixel_data, uint32_t* first_level_size,
                  D3DFORMAT* format, uint32_t* width, uint32_t* height, uint32_t* levels);
// Bytes of mip level `level` of a width x height texture of the format (one of the accepted).
uint32_t dds_level_size(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t level);

// Loads a DDS file (name resolved against the executable's folder) into a new managed texture.
// Failures are fatal.
Texture* load_dds_texture(const char* name);

struct TextureEntry {
  Texture* texture;
  int refCount;  // 1 after loading
  FixedString<260> path;  // resolved, the cache key
  void clear();  // frees the texture, empties count and path
};
extern DynArray<TextureEntry> textureCache;

// The cached texture of a file or a newly loaded one; adds one reference. A texture that cannot
// be loaded is fatal "Can't load texture from '%s'" when `fatal` is set, else null.
Texture* getTexture(const char* name, bool fatal);
// Drops one reference; at zero frees the texture and moves the last entry into its place.
// A handle that is not cached is ignored.
void releaseTexture(Texture* handle);
// Frees every cached texture, then empties and frees the cache.
void releaseAllTextures();
