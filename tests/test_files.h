#pragma once
// File helpers the test programs share: a fresh temporary folder, a whole file read back.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// An empty folder under the temporary directory: the prefix and a random suffix.
inline std::filesystem::path makeTempDir(const std::string& prefix) {
  std::random_device rd;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The build's bin/ folder, beside the folder of the running test program.
inline std::filesystem::path buildBinDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// A game folder of its own for a test: links to everything in the build's bin/ (programs, the
// shader compiler module, shaders, scripts, textures, meshes and their folders).
inline void linkGameFiles(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(buildBinDir()))
    if (e.is_directory())
      std::filesystem::create_directory_symlink(e.path(), dir / e.path().filename());
    else
      std::filesystem::create_symlink(e.path(), dir / e.path().filename());
}

// The whole file; empty when it cannot be opened.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A fresh program folder for tests that run the game's modules: every file of the build's bin/
// (data files, shaders, the compiler module) linked into a temporary folder with its own empty
// "cache" and "shots", so parallel tests never share caches or screenshots. Ends with '/'.
inline std::string makeProgramFolder(const std::string& prefix) {
  const std::filesystem::path dir = makeTempDir(prefix);
  for (const auto& e : std::filesystem::recursive_directory_iterator(buildBinDir())) {
    const std::filesystem::path rel = std::filesystem::relative(e.path(), buildBinDir());
    if (e.is_directory()) {
      if (rel != "cache" && rel != "shots") std::filesystem::create_directories(dir / rel);
    } else if (rel.begin()->string() != "cache" && rel.begin()->string() != "shots") {
      std::filesystem::create_symlink(e.path(), dir / rel);
    }
  }
  std::filesystem::create_directory(dir / "cache");
  std::filesystem::create_directory(dir / "shots");
  return dir.string() + "/";
}
