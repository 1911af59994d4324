// Fuzz target for the shader cache reader: every input is the cache file of one shader slot,
// read once as the game without the compiler reads it and once with the freshness check.
// Whatever the bytes, the reader must return (true only with both shaders created) and leave
// no shader object behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/d3d_shaders.h"
#include "engine/shader_cache.h"
#include "foundation/paths.h"
#include "tests/engine/fake_shader_device.h"
#include "tests/test_files.h"

extern IDirect3DDevice9* d3d;

namespace {

namespace fs = std::filesystem;

// A program folder with an empty "cache" folder; removed at exit.
struct ProgramFolder {
  fs::path dir;
  fs::path cacheFile;
  FakeShaderDevice device;

  ProgramFolder() {
    setenv("TESSARIL_NO_DIALOGS", "1", 1);
    dir = makeTempDir("tess_cache_fuzz_");
    fs::create_directory(dir / "cache");
    const std::string base = dir.string() + "/";
    if (base.size() >= sizeof baseDir) abort();
    strcpy(baseDir, base.c_str());
    d3d = &device;
    char path[260];
    if (!cache_file_name(kDefines, path, kName)) abort();
    cacheFile = path;
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static constexpr const char* kName = "quad.sh";
  static constexpr const char kDefines[] = "TINT\0 1\0";
};

ProgramFolder& folder() {
  static ProgramFolder f;
  return f;
}

// Stands in for the loaded compiler module: the reader only asks whether there is one, to
// decide on the freshness check. It is never called or unloaded here.
int fakeModule;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProgramFolder& f = folder();
  {
    // A new file each time: rewriting one in place makes ext4 flush it to disk on close.
    std::error_code ec;
    fs::remove(f.cacheFile, ec);
    std::ofstream out(f.cacheFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  for (bool withCompiler : {false, true}) {
    Shader& s = shader_slots[0];
    s.name.set(ProgramFolder::kName);
    memcpy(s.defines, ProgramFolder::kDefines, sizeof ProgramFolder::kDefines);
    shader_compiler = withCompiler ? reinterpret_cast<HMODULE>(&fakeModule) : nullptr;
    const bool loaded = load_shader_cache(&s);
    shader_compiler = nullptr;
    if (loaded != (s.vs != nullptr && s.ps != nullptr)) abort();
    if (!loaded && (s.vs || s.ps)) abort();
    s.release();
  }
  if (FakeShaderObject::live != 0) abort();
  return 0;
}
