#pragma once
// The benchmarks run on the game's own data files: the build's bin/ folder, beside the folder
// of the running benchmark program.
#include <cstdio>
#include <filesystem>

#include "foundation/paths.h"

inline std::filesystem::path benchBinDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// baseDir = that folder, ending with '/'.
inline void useBenchBinDir() { std::snprintf(baseDir, sizeof baseDir, "%s/", benchBinDir().c_str()); }
