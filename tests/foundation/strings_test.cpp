/*
 * Checks a string record of fixed size that keeps its text and terminating zero in BS bytes, so it
 * holds at most BS - 1 characters. Setting a longer text fails an ASSERT and ends the process with
 * exit code 100, while formatting cuts the text to fit. Copies are plain byte copies without
 * shared storage.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <type_traits>

#include "misc/FixedString.h"

using ::testing::ExitedWithCode;

namespace {

TEST(FixedString, Set) {
  struct Case {
    const char* str;
    int len;
    const char* expect;
  } cases[] = {
      {"abc", 2, "ab"}, {"abc", -1, "abc"}, {"abc", 0, ""}, {nullptr, -1, ""},
      {nullptr, 5, ""}, {"", -1, ""},       {"abc", 3, "abc"},
  };
  for (const Case& c : cases) {
    // The old text shows that null, empty and zero-length input really clear the string.
    FixedString<8> s("stale");
    s.set(c.str, c.len);
    EXPECT_STREQ(s, c.expect) << (c.str ? c.str : "null") << " " << c.len;
    FixedString<8> built(c.str, c.len);
    EXPECT_STREQ(built, c.expect);
  }
}

TEST(FixedString, LengthLimit) {
  std::string fits(259, 'x');
  FixedString<260> s(fits.c_str());
  EXPECT_EQ(std::string(s), fits);
  // An explicit length takes exactly that many characters of a longer string.
  std::string longer(400, 'y');
  s.set(longer.c_str(), 259);
  EXPECT_EQ(std::string(s), std::string(259, 'y'));

  std::string tooLong(260, 'x');
  // The pattern includes where in the header the ASSERT stands, so moving it there means changing
  // this text.
  EXPECT_EXIT(FixedString<260> t(tooLong.c_str()), ExitedWithCode(100),
              "FixedString\\.h\\(49\\): failed ASSERT\\(l<BS\\)");
  EXPECT_EXIT(s.set(longer.c_str(), 260), ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
  EXPECT_EXIT(s = longer.c_str(), ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

TEST(FixedString, SetFromItsOwnBuffer) {
  FixedString<32> s("textures/rock.dds");
  // Source and destination overlap: "textures/" is 9 characters, and the rest moves to the front
  // of the same buffer.
  s.set(s.buf + 9);
  EXPECT_STREQ(s, "rock.dds");
  s.set(s.buf, 4);
  EXPECT_STREQ(s, "rock");
}

const char* viaList(FixedString<16>& s, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const char* r = s.vformat(fmt, args);
  va_end(args);
  return r;
}

TEST(FixedString, Format) {
  FixedString<16> s("old text");
  EXPECT_EQ(s.format("%s-%d", "frame", 42), s.buf);
  EXPECT_STREQ(s, "frame-42");
  // 2.25 is exact in binary, so "%.1f" meets a true tie and rounds to the even digit, 2.2.
  EXPECT_STREQ(viaList(s, "%03d|%.1f", 7, 2.25), "007|2.2");
  // Text that does not fit is cut at BS - 1 characters.
  EXPECT_STREQ(s.format("%s", "0123456789abcdefXYZ"), "0123456789abcde");
  EXPECT_STREQ(s.format("%s", ""), "");
}

TEST(FixedString, ValueRecord) {
  // No room for a separate length: the text ends at its zero.
  static_assert(sizeof(FixedString<64>) == 64);
  static_assert(std::is_trivially_copyable_v<FixedString<260>>);
  static_assert(FixedString<260>::capacity() == 260);
  FixedString<64> a("first");
  FixedString<64> b = a;
  b.buf[0] = 'F';
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "First");
  const FixedString<64>& c = a;
  const char* p = c;
  // The conversion gives the buffer itself, so the pointer is valid only as long as a lives.
  EXPECT_EQ(p, a.buf);
  FixedString<256> wide;
  wide = a;  // between sizes through the C string
  EXPECT_STREQ(wide, "first");
}

}  // namespace
