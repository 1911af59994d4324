#pragma once
// Whole-file writes for the asset writers: all bytes or nothing left behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace assetfile {

// False (with errno set) when the file cannot be written; a partial file is removed.
inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  errno = 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    const int e = errno ? errno : EIO;
    std::remove(path.c_str());
    errno = e;
    return false;
  }
  return true;
}

}  // namespace assetfile
