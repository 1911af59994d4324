// File streams: whole operations or an exception with the message and the file position.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/stream.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

class Streams : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("streams-");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Binary mode keeps the bytes as given. The temporary stream closes at the end of its statement,
  // so the file is complete before its path is returned.
  std::string file(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

// Runs f and returns the exception it threw as E (the test fails when it does not throw).
template <class E>
E thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    // Returned by value, so message and position can still be checked after the handler has ended.
    return e;
  }
  // ADD_FAILURE doesn't stop the test, so something must still be returned; -2 is a position that
  // no test here expects.
  ADD_FAILURE() << "no exception";
  return E("", -2);
}

TEST_F(Streams, ReadIsAllOrAnErrorAtTheEndPosition) {
  FileInputStream s(file("ten", "0123456789").c_str(), "rb");
  ASSERT_TRUE(s.isOpen());
  char buf[16] = {};
  s.read(buf, 0);
  EXPECT_EQ(s.tell(), 0);
  s.seek(6);
  // Only four of the ten bytes are left after position 6. The exception reports 10, where the file
  // ended, not 6, where the read began.
  auto e = thrown<InputStream::Exception>([&] { s.read(buf, 10); });
  EXPECT_STREQ(e.message, "error reading file");
  EXPECT_EQ(e.position, 10);

  s.seek(2);
  EXPECT_EQ(s.readSome(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  s.skip(2);
  EXPECT_EQ(s.tell(), 7);
  // Offsets from the end are added to the file size, so -1 stands on the last of the ten bytes.
  s.seekFromEnd(-1);
  s.read(buf, 1);
  EXPECT_EQ(buf[0], '9');
  // At the end of the file, or for a negative size, readSome returns 0 where read throws.
  EXPECT_EQ(s.readSome(buf, 5), 0);
  EXPECT_EQ(s.readSome(buf, -1), 0);

  e = thrown<InputStream::Exception>([&] { s.read(buf, -1); });
  EXPECT_STREQ(e.message, "negative size in read()");
  EXPECT_EQ(e.position, -1);
  // Three ways to land before the start: directly, 100 back from the current position, and 10 - 11
  // = -1 from the end. The exception then carries a real position instead of -1.
  for (auto op : std::initializer_list<std::function<void()>>{[&] { s.seek(-1); }, [&] { s.skip(-100); },
                                                               [&] { s.seekFromEnd(-11); }}) {
    e = thrown<InputStream::Exception>(op);
    EXPECT_STREQ(e.message, "file seek error");
    EXPECT_GE(e.position, 0);
  }
}

TEST_F(Streams, EveryOperationOfAStreamWithoutFileThrowsFileNotOpened) {
  FileInputStream in((dir / "missing").c_str(), "rb");
  // The parent folders don't exist, so the file can't be created.
  FileOutputStream out((dir / "no" / "such" / "folder").c_str(), "wb");
  ASSERT_FALSE(in.isOpen());
  ASSERT_FALSE(out.isOpen());
  char buf[4];
  // The one call here that doesn't throw without a file: it reports 0 bytes read.
  EXPECT_EQ(in.readSome(buf, 4), 0);
  std::function<void()> inOps[] = {[&] { in.read(buf, 4); }, [&] { in.tell(); }, [&] { in.seek(0); },
                                   [&] { in.skip(1); }, [&] { in.seekFromEnd(0); }};
  for (auto& op : inOps) {
    auto e = thrown<InputStream::Exception>(op);
    EXPECT_STREQ(e.message, "file not opened");
    EXPECT_EQ(e.position, -1);
  }
  std::function<void()> outOps[] = {[&] { out.write(buf, 4); }, [&] { out.tell(); }, [&] { out.seek(0); },
                                    [&] { out.seekFromEnd(0); }};
  for (auto& op : outOps) {
    auto e = thrown<OutputStream::Exception>(op);
    EXPECT_STREQ(e.message, "file not opened");
    EXPECT_EQ(e.position, -1);
  }
  in.close();
  in.close();  // again does nothing
  // Closing a stream that has no file counts as success.
  EXPECT_TRUE(out.close());
}

TEST_F(Streams, ValuesAndArraysRoundTrip) {
  std::string path = (dir / "values").string();
  {
    FileOutputStream out(path.c_str(), "wb");
    writeValue(out, uint32_t(0x12040900));
    writeValue(out, uint8_t(7));
    // Values are written without padding: 4 + 1 = 5.
    EXPECT_EQ(out.tell(), 5);
    // This count followed by three bytes is the layout readArray expects; a count of 0 with no
    // bytes is an empty array.
    writeValue(out, int32_t(3));
    out.write("abc", 3);
    writeValue(out, int32_t(0));
    // The negative size is refused before anything is written, so the file size checked below
    // stays at 16.
    auto e = thrown<OutputStream::Exception>([&] { out.write("x", -1); });
    EXPECT_STREQ(e.message, "negative size in write()");
    EXPECT_TRUE(out.close());
  }
  EXPECT_EQ(fs::file_size(path), 4u + 1 + 4 + 3 + 4);
  FileInputStream in(path.c_str(), "rb");
  EXPECT_EQ(readValue(in), 0x12040900u);
  EXPECT_EQ(readValue<uint8_t>(in), 7);
  DynArray<uint8_t> a;
  readArray(in, a);
  ASSERT_EQ(a.size(), 3);
  EXPECT_EQ(memcmp(a.ptr(), "abc", 3), 0);
  readArray(in, a);
  EXPECT_EQ(a.size(), 0);

  // Offset 9 = 4 + 1 + 4 lies just behind the count. readArrayData reads no count of its own and
  // fills the two elements a already has.
  in.seek(9);
  a.resize(2);
  readArrayData(in, a);
  EXPECT_EQ(memcmp(a.ptr(), "ab", 2), 0);
}

TEST_F(Streams, ArrayCountBeyondTheFileFailsLikeAShortReadWithoutAllocating) {
  std::string bytes(4, '\0');
  int32_t huge = 0x7FFFFFFF;
  memcpy(&bytes[0], &huge, 4);
  FileInputStream in(file("huge", bytes + "abc").c_str(), "rb");
  DynArray<uint8_t> a;
  auto e = thrown<InputStream::Exception>([&] { readArray(in, a); });
  EXPECT_STREQ(e.message, "error reading file");
  // Four count bytes and three data bytes: the position is the end of the file, as after a read
  // that ran out.
  EXPECT_EQ(e.position, 7);
  // The count has to be compared with what the file still holds before memory is reserved, or a
  // damaged file could ask for 2 GiB.
  EXPECT_EQ(a.capacity, 0);
}

TEST(StreamDeath, NegativeArrayCountIsFatal) {
  std::string path = (fs::temp_directory_path() / "streams-negative-count").string();
  {
    // The inner block destroys the stream, so the count is in the file before the child process
    // reads it.
    FileOutputStream out(path.c_str(), "wb");
    writeValue(out, int32_t(-1));
  }
  EXPECT_EXIT(
      {
        FileInputStream in(path.c_str(), "rb");
        DynArray<uint8_t> a;
        readArray(in, a);
      },
      ::testing::ExitedWithCode(100), "n>=0");
  fs::remove(path);
}

TEST_F(Streams, WriteThatCannotReachTheDiskFailsAtClose) {
  // /dev/full takes buffered writes and fails when they are flushed.
  FileOutputStream out("/dev/full", "wb");
  ASSERT_TRUE(out.isOpen());
  // Four bytes stay in the buffer, so no error can show yet; only the result of close tells
  // whether the data was taken.
  out.write("data", 4);
  EXPECT_FALSE(out.close());
  EXPECT_FALSE(out.isOpen());
  // The failed close has already let go of the file, so a second one has nothing left to report.
  EXPECT_TRUE(out.close());
}

TEST_F(Streams, ReopenAndTakeOverFiles) {
  FileInputStream in(file("a", "A").c_str(), "rb");
  ASSERT_TRUE(in.open(file("b", "B").c_str(), "rb"));
  char c;
  in.read(&c, 1);
  EXPECT_EQ(c, 'B');
  // A failed open doesn't fall back to the file that was open before.
  EXPECT_FALSE(in.open((dir / "missing").c_str(), "rb"));
  EXPECT_FALSE(in.isOpen());

  FILE* f = fopen(file("c", "C").c_str(), "rb");
  // Nothing here closes f after it is handed to the stream.
  FileInputStream taken(f);
  taken.read(&c, 1);
  EXPECT_EQ(c, 'C');
}

TEST(StreamException, MessageIsCutTo511CharactersAndBothKindsAreStreamErrors) {
  std::string text(600, 'm');
  InputStream::Exception e(text.c_str(), 42);
  // 511 characters and the terminating zero make 512 bytes.
  EXPECT_EQ(strlen(e.message), 511u);
  EXPECT_EQ(e.position, 42);
  bool caught = false;
  try {
    // Without a position argument the exception carries -1.
    throw OutputStream::Exception("can't open file");
  } catch (const StreamIOException& x) {
    caught = true;
    EXPECT_STREQ(x.message, "can't open file");
    EXPECT_EQ(x.position, -1);
  }
  EXPECT_TRUE(caught);
}

}  // namespace
