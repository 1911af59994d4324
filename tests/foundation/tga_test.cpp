// Uncompressed 32-bit TGA files: layout, row order and the rejection of bad files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/paths.h"
#include "foundation/tga.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

class Tga : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("tga-");
    // loadTGA and saveTGA get bare names in these tests, so baseDir has to lead to the temporary
    // folder, with its closing slash.
    snprintf(baseDir, sizeof baseDir, "%s/", dir.c_str());
  }
  void TearDown() override {
    baseDir[0] = 0;
    fs::remove_all(dir);
  }

  std::string read(const std::string& name) { return readFile(dir / name); }
  void write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
};

// Builds the 18-byte header with the low byte of each size first, so 8193 = 0x2001 becomes 01 20.
// The last byte declares eight alpha bits and leaves the top-origin bit clear, which means rows
// run from the bottom up.
std::string header(int type, int w, int h, int bpp) {
  std::string s(18, '\0');
  s[2] = char(type);
  s[12] = char(w), s[13] = char(w >> 8);
  s[14] = char(h), s[15] = char(h >> 8);
  s[16] = char(bpp);
  s[17] = 8;
  return s;
}

// readTGA's exception for these file bytes.
InputStream::Exception readError(const fs::path& path) {
  FileInputStream s(path.c_str(), "rb");
  int w = -1, h = -1;
  DynArray<uint32_t> px;
  try {
    readTGA(s, &w, &h, px);
  } catch (const InputStream::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "read " << path << " without error";
  return InputStream::Exception("", -2);
}

TEST_F(Tga, WritesHeaderAndBottomUpRowsAndReadsThemBackInFileOrder) {
  // Two rows of two pixels, stride 8 (no gap) and stride 12 (a padding word per row).
  for (int stride : {8, 12}) {
    // Six words are enough for the wider case: two rows of three words, the third being padding.
    uint32_t mem[6] = {};
    const int words = stride / 4;
    mem[0] = 0x11223344, mem[1] = 0x55667788;                  // row 0 (top)
    mem[words] = 0x99AABBCC, mem[words + 1] = 0xDDEEFF00;      // row 1
    ASSERT_TRUE(saveTGA("img.tga", mem, 2, 2, stride));
    std::string bytes = read("img.tga");
    // 16 pixel bytes for both strides: the padding word must not reach the file.
    ASSERT_EQ(bytes.size(), 18u + 16u);
    EXPECT_EQ(bytes.substr(0, 18), header(2, 2, 2, 32));
    // Row 1 first, each pixel as blue, green, red, alpha.
    EXPECT_EQ(bytes.substr(18, 4), std::string("\xCC\xBB\xAA\x99", 4));
    // Offset 30 = 18 + 12 is the last pixel in the file, the second one of the top row.
    EXPECT_EQ(bytes.substr(30, 4), std::string("\x88\x77\x66\x55", 4));

    int w = 0, h = 0;
    DynArray<uint32_t> px;
    ASSERT_TRUE(loadTGA("img.tga", &w, &h, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(px.size(), 4);
    // Loading does not turn the rows round again: the bottom row comes first in px, unlike in mem.
    EXPECT_EQ(px[0], 0x99AABBCCu);
    EXPECT_EQ(px[1], 0xDDEEFF00u);
    EXPECT_EQ(px[2], 0x11223344u);
    EXPECT_EQ(px[3], 0x55667788u);
  }
}

TEST_F(Tga, RejectsWhatItCannotRead) {
  std::string pixels(64, '\x7f');
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
    int position;
  } cases[] = {
      {"run-length encoded", header(10, 2, 2, 32) + pixels, "unsupported TGA format", 18},
      {"24 bits", header(2, 2, 2, 24) + pixels, "unsupported TGA format", 18},
      {"zero width", header(2, 0, 2, 32) + pixels, "zero-sized TGA image", 18},
      {"zero height", header(2, 2, 0, 32) + pixels, "zero-sized TGA image", 18},
      {"ends in the header", header(2, 2, 2, 32).substr(0, 10), "error reading file", 10},
      {"ends in the pixels", header(2, 4, 4, 32) + pixels.substr(0, 40), "error reading file", 58},
      // 65535 x 65535 x 4 bytes do not fit a 32-bit size.
      {"byte count overflows", header(2, 65535, 65535, 32) + pixels, "TGA image too large", 18},
      {"byte count just too large", header(2, 65535, 8193, 32) + pixels, "TGA image too large", 18},
  };
  // Rejections based on header values report 18 because the whole header is read first; a file
  // that ends early reports its own length, such as 18 + 40 = 58. In the last case 65535 x 8193 x
  // 4 = 2147713020, just above the largest signed 32-bit value, 2147483647.
  for (const Case& c : cases) {
    write("bad.tga", c.bytes);
    InputStream::Exception e = readError(dir / "bad.tga");
    EXPECT_STREQ(e.message, c.message) << c.what;
    EXPECT_EQ(e.position, c.position) << c.what;
    int w = 5, h = 5;
    DynArray<uint32_t> px;
    // loadTGA turns the same exceptions into false.
    EXPECT_FALSE(loadTGA("bad.tga", &w, &h, px)) << c.what;
  }
  int w, h;
  DynArray<uint32_t> px;
  EXPECT_FALSE(loadTGA("missing.tga", &w, &h, px));
}

TEST_F(Tga, TruncatedHugeImageFailsWithoutReservingItsPixels) {
  // 32767 x 16384 x 4 = 2 GiB - 128 KiB: a valid size, but the file holds 64 bytes.
  write("huge.tga", header(2, 32767, 16384, 32) + std::string(64, '\0'));
  auto start = std::chrono::steady_clock::now();
  InputStream::Exception e = readError(dir / "huge.tga");
  EXPECT_STREQ(e.message, "error reading file");
  EXPECT_EQ(e.position, 18 + 64);
  // readError keeps its pixel array to itself, so the read is repeated with one whose capacity can
  // be checked.
  FileInputStream s((dir / "huge.tga").c_str(), "rb");
  int w, h;
  DynArray<uint32_t> px;
  EXPECT_THROW(readTGA(s, &w, &h, px), InputStream::Exception);
  EXPECT_EQ(px.capacity, 0);
  // Reserving and clearing 2 GiB for each of the two reads could also show up as lost time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Tga, SaveFailuresGiveFalse) {
  uint32_t px[4] = {};
  // Missing folders are not created on the way.
  EXPECT_FALSE(saveTGA("no/such/folder/x.tga", px, 2, 2, 8));
  // Opens, but the data never reaches a disk.
  EXPECT_FALSE(saveTGA("/dev/full", px, 2, 2, 8));
  FileOutputStream out((dir / "big.tga").c_str(), "wb");
  // 70000 doesn't fit the header's 16-bit width. The check must come before the pixels are
  // touched, since px holds only four of them. Unlike saveTGA, writeTGA throws.
  EXPECT_THROW(writeTGA(out, px, 70000, 1, 280000), OutputStream::Exception);
}

}  // namespace
