#pragma once
// Shader cache files "cache/<name><suffix>.cache" beside the executable: the compiled vertex and
// pixel code of a shader with the list of files it was compiled from. Freshness is judged from
// the cache file's own modification time. The "cache" folder is never created here: without it
// nothing is cached.
//
//   offset  size  field (unsigned 32-bit little-endian)
//    0      4     magic 0x20100715
//    4      4     N: bytes of the name block
//    8      4     V: bytes of vertex code
//   12      4     P: bytes of pixel code
//   16      N     every dependency name with its zero byte, then one more zero byte
//   16+N    V     vertex code (a blob as the compiler module returns it)
//   16+N+V  P     pixel code
struct Shader;

constexpr unsigned SHADER_CACHE_MAGIC = 0x20100715;

// The resolved cache path of a shader with this define list and name (out: 260 bytes). False
// (and out empty) when the name or the define suffix would not fit: that shader has no cache.
bool cache_file_name(const char* defines, char* out, const char* name);
// True when both shaders of the slot were created from a valid, fresh cache file.
bool load_shader_cache(Shader* s);
// The last step of a build; a failed write deletes the partial file and is not reported.
void write_shader_cache(Shader* s, const void* vcode, int vsize, const void* pcode, int psize);
