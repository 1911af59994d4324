// Writes the game's 23 instanced models into the given folder (the building pieces under
// "btiles/").
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/models.h"

// Returns 2 for wrong usage, 1 when a folder or model fails and 0 when everything is written.
// Files written before a failure stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  // A folder that already exists is no error, so the tool can run again over its own output.
  std::filesystem::create_directories(dir + "/btiles", ec);
  if (ec) {
    std::fprintf(stderr, "model_generator: can't create %s/btiles: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // Reports both kinds of failure, a false return with errno and an exception for invalid mesh
  // data, and turns them into false.
  auto write = [&](const std::string& name, const meshwriter::MeshData& m) {
    const std::string path = dir + "/" + name;
    try {
      if (meshwriter::writeFile(path, m)) return true;
      std::fprintf(stderr, "model_generator: can't write %s: %s\n", path.c_str(), std::strerror(errno));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "model_generator: %s: %s\n", path.c_str(), e.what());
    }
    return false;
  };
  // The && chain stops at the first failure, and later models are then not even built.
  bool ok = write("stone1.r3d", models::stone()) && write("wyvern-h.r3d", models::wyvernHead()) &&
            write("wyvern-t.r3d", models::wyvernTail()) && write("wyvern-b.r3d", models::wyvernBody());
  for (int i = 0; ok && i < models::PIECE_COUNT; ++i)
    ok = write(std::string("btiles/") + models::pieceNames[i] + ".r3d", models::buildingPiece(i));
  return ok ? 0 : 1;
}
