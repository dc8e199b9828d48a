// The small helpers every layer shares: UTF-8 conversion, FILETIME and
// Unix times, '/'-separated relative paths.
#include <gtest/gtest.h>

#include <string>

#include "common/file_time.h"
#include "common/relative_path.h"
#include "common/utf8.h"

namespace {

TEST(Utf8, WellFormedTextConvertsBothWaysWithSurrogatePairsForAstralCharacters) {
  const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xA6";  // a é 日 📦
  UString wide;
  ASSERT_TRUE(Utf8ToWide(text, wide));
  // Ten bytes become five units. The last character, U+1F4E6, is split although wchar_t could hold
  // it: less 0x10000 it is 0xF4E6, whose upper bits 0x3D give 0xD83D and lower ten bits 0xE6 give
  // 0xDCE6.
  EXPECT_EQ(wide, UString({L'a', 0xE9, 0x65E5, 0xD83D, 0xDCE6}));
  EXPECT_EQ(WideToUtf8(wide), text);
  EXPECT_TRUE(IsValidUtf8(text));
}

TEST(Utf8, MalformedTextIsRefusedOrKeptByteForByte) {
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"stray continuation byte", "a\x80"},
      {"sequence cut at the end", "\xE6\x97"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"invalid lead byte", "\xFF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UString wide;
    EXPECT_FALSE(Utf8ToWide(c.bytes, wide));
    EXPECT_FALSE(IsValidUtf8(c.bytes));
    const UString kept = Utf8ToWideOrBytes(c.bytes);
    // The fallback gives one wide character for each byte, so nothing of a malformed name is lost.
    ASSERT_EQ(kept.size(), c.bytes.size());
    // Without the step through unsigned char, a byte such as 0x80 would be sign-extended where
    // char is signed.
    EXPECT_EQ(kept.back(), static_cast<wchar_t>(static_cast<unsigned char>(c.bytes.back())));
  }
  // Strict validation also refuses what the lenient decoder lets through.
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
}

TEST(FileTime, UnixTimesConvertBothWaysAtTheEpochsAndBeyond2038) {
  EXPECT_EQ(FileTimeOfUnix(0), 116444736000000000ull);
  EXPECT_EQ(UnixSecondsOfFileTime(116444736000000000ull), 0);
  // One second is 10000000 ticks of 100 ns, and 999999999 ns add 9999999 whole ticks; the
  // remaining 99 ns are dropped.
  EXPECT_EQ(FileTimeOfUnix(1, 999999999), 116444736000000000ull + 19999999);
  const int64_t after2038 = int64_t(1) << 33;
  EXPECT_EQ(UnixSecondsOfFileTime(FileTimeOfUnix(after2038, 123)), after2038);
  EXPECT_EQ(UnixSecondsOfFileTime(FileTimeOfUnix(-1)), -1);
  // The earliest time that fits is tick 0. One second before it the result stays 0 instead of
  // wrapping round to a huge unsigned value.
  EXPECT_EQ(FileTimeOfUnix(-kFileTimeUnixEpochSeconds), 0u);
  EXPECT_EQ(FileTimeOfUnix(-kFileTimeUnixEpochSeconds - 1), 0u);  // before 1601
}

TEST(RelativePath, EmptyAndDotPartsGoParentPartsAreFound) {
  // Only empty and "." parts are dropped; ".." is kept, not resolved, so HasParentPart can still
  // find it. It must be a whole part: "..b" is an ordinary name.
  const struct {
    const char *path;
    const char *collapsed;
    bool parent;
  } cases[] = {
      {"a/b", "a/b", false},          {"./a//b/.", "a/b", false}, {"a/../b", "a/../b", true},
      {"..", "..", true},             {"a/..b", "a/..b", false},  {"", "", false},
      {"./", "", false},              {"a/b/..", "a/b/..", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CollapsedPath(c.path), c.collapsed);
    EXPECT_EQ(HasParentPart(c.path), c.parent);
  }
}

}  // namespace
