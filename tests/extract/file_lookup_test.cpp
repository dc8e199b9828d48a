// FindFile / fillin_CFileInfo / MatchWildcard on a real directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "extract/file_system.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"

using namespace NWindows::NFile;
using sfxtest::Wide;

namespace {

// Checks name lookup, wildcard lookup, the joining of folder and name, and the pattern matcher by
// itself. SetUp builds a fresh tree for every fixture test, with two files, a folder, a working
// link and a dangling one; the tests look names up in it and compare size, name, attributes and
// errno. The tests after the fixture ones need no such tree: the length test builds its own deep
// folder and the matcher table touches no disk. Where an error code is compared, errno is cleared
// first, so the value read afterwards comes from that call.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sfxtest::WriteFile(dir_ / "ab", "12345", 0644);
    sfxtest::WriteFile(dir_ / "readonly.txt", "x", 0444);
    sfxtest::MakeDirs(dir_ / "sub");
    // A relative target resolves from the folder that holds the link, so the text "ab" reaches the
    // file beside it wherever the scratch folder lies.
    ASSERT_EQ(symlink("ab", (dir_ / "good-link").c_str()), 0);
    ASSERT_EQ(symlink("missing-target", (dir_ / "dangling").c_str()), 0);
  }
  sfxtest::ScratchDir dir_;
};

TEST_F(FindFileTest, RegularFileReportsSizeModeAndName) {
  CFileInfo info;
  ASSERT_TRUE(FindFile(Wide(dir_ / "ab"), false, info));
  const struct stat st = filetest::Lstat(dir_ / "ab");
  EXPECT_EQ(info.Size, 5u);
  EXPECT_EQ(info.Name, L"ab");
  EXPECT_FALSE(info.IsDir());
  EXPECT_FALSE(info.IsDevice);
  // The flags sit in the low 16 bits and the whole st_mode in the high 16, so mode 0100644
  // survives next to them.
  EXPECT_EQ(info.Attributes,
            kAttribUnixExtension | kAttribArchive | (static_cast<uint32_t>(st.st_mode) << 16));
  EXPECT_EQ(info.ModificationTime.Value(),
            UnixSecondsToFileTime(static_cast<uint32_t>(st.st_mtime)));
}

TEST_F(FindFileTest, ReadOnlyFileAndDirectoryAttributes) {
  CFileInfo info;
  ASSERT_TRUE(FindFile(Wide(dir_ / "readonly.txt"), false, info));
  EXPECT_TRUE(info.Attributes & kAttribReadOnly);
  // 0100444 is the regular-file type 0100000 plus the permissions 0444.
  EXPECT_EQ(info.Attributes >> 16, 0100444u);

  ASSERT_TRUE(FindFile(Wide(dir_ / "sub/"), false, info));  // trailing '/' names the folder
  EXPECT_TRUE(info.IsDir());
  // The same info still holds the one-byte file from the lookup above, so zero also shows that a
  // lookup overwrites old fields.
  EXPECT_EQ(info.Size, 0u);
  EXPECT_EQ(info.Name, L"sub");
  EXPECT_FALSE(info.Attributes & kAttribArchive);
  // The mask 0170000 keeps the file-type bits alone, so the folder's permissions do not matter.
  EXPECT_EQ((info.Attributes >> 16) & 0170000, 0040000u);
}

TEST_F(FindFileTest, WorkingLinkIsReportedAsLinkUnlessFollowed) {
  CFileInfo info;
  ASSERT_TRUE(FindFile(Wide(dir_ / "good-link"), false, info));
  EXPECT_EQ((info.Attributes >> 16) & 0170000, 0120000u);
  EXPECT_EQ(info.Size, 2u);  // length of the target text "ab"
  EXPECT_EQ(info.Name, L"good-link");

  ASSERT_TRUE(FindFile(Wide(dir_ / "good-link"), true, info));
  EXPECT_EQ((info.Attributes >> 16) & 0170000, 0100000u);
  EXPECT_EQ(info.Size, 5u);
}

TEST_F(FindFileTest, MissingThingsFailWithTheirCodes) {
  struct Case {
    std::string path;
    int expectedErrno;
  };
  const Case cases[] = {
      {dir_ / "dangling", ENOENT},  // a dangling link counts as nothing there
      {dir_ / "nothing", ENOENT},
      {"", ENOENT},
      {dir_ / "z*", kErrorNoMoreFiles},
      {dir_ / "a??", kErrorNoMoreFiles},
  };
  for (const Case &c : cases) {
    CFileInfo info;
    errno = 0;
    EXPECT_FALSE(FindFile(Wide(c.path), false, info)) << c.path;
    EXPECT_EQ(errno, c.expectedErrno) << c.path;
  }
  CFileInfo info;
  EXPECT_FALSE(FindFile(Wide(dir_ / "no-such-dir/a*"), false, info));
  EXPECT_FALSE(PathExists(Wide(dir_ / "dangling")));
  EXPECT_TRUE(PathExists(Wide(dir_ / "good-link")));
}

TEST_F(FindFileTest, WildcardNamesAreMatchedInTheirDirectory) {
  struct Case {
    std::string pattern;
    UString expectedName;
  };
  // Each pattern fits exactly one entry of the tree, so the expected name does not depend on the
  // order in which the folder is listed.
  const Case cases[] = {
      {"a?", L"ab"},
      {"*.txt", L"readonly.txt"},
      {"s*b", L"sub"},
      {"*-link", L"good-link"},
  };
  for (const Case &c : cases) {
    CFileInfo info;
    ASSERT_TRUE(FindFile(Wide(dir_ / c.pattern), false, info)) << c.pattern;
    EXPECT_EQ(info.Name, c.expectedName) << c.pattern;
  }
  // The drive prefix is dropped before the system sees the name.
  CFileInfo info;
  ASSERT_TRUE(FindFile(Wide("c:" + (dir_ / "ab")), false, info));
  EXPECT_EQ(info.Size, 5u);
}

TEST(FillinFileInfoTest, MissingEntryFailsWithStatsError) {
  sfxtest::ScratchDir dir;
  CFileInfo info;
  errno = 0;
  // The folder ends in '/' here and has no '/' in the length test below, so both forms go through
  // the join.
  EXPECT_FALSE(fillin_CFileInfo(dir.path() + "/", "gone", false, info));
  EXPECT_EQ(errno, ENOENT);
}

// A directory of exactly `length` bytes below `base`, made of real levels.
std::string MakeDirOfLength(const std::string &base, size_t length) {
  std::string path = base;
  // A base that already has the wanted length or more comes back as it is, so the caller has to
  // check the size.
  while (path.size() < length) {
    const size_t room = length - path.size() - 1;  // minus the '/'
    // Leave no remainder that would need a zero-length level.
    size_t part = room > 200 ? 200 : room;
    // With room 201, a level of 200 would leave one byte, which the next '/' uses up; taking 150
    // leaves 51, a '/' and a 50-byte name.
    if (room > 200 && room - 200 < 2)
      part = 150;
    path += "/" + std::string(part, 'd');
    mkdir(path.c_str(), 0700);
  }
  return path;
}

TEST(FillinFileInfoTest, JoinedPathMustFitTheBuffer) {
  sfxtest::ScratchDir scratch;
  const std::string dir = MakeDirOfLength(scratch.path(), 900);
  ASSERT_EQ(dir.size(), 900u);
  ASSERT_TRUE(filetest::IsDirectory(dir));

  // After the 900-byte folder this name has 121 bytes, so the joined path is 900 + 1 + 121 = 1022,
  // the longest accepted; tooLong makes it 1023.
  const std::string fits(1021 - dir.size(), 'n');
  sfxtest::WriteFile(dir + "/" + fits, "ok");
  CFileInfo info;
  ASSERT_TRUE(fillin_CFileInfo(dir, fits, false, info));
  EXPECT_EQ(info.Size, 2u);
  EXPECT_TRUE(FindFile(Wide(dir + "/" + fits), false, info));

  const std::string tooLong(1022 - dir.size(), 'n');
  // The file really exists, so the refusal comes from the length of the path and not from a
  // missing entry.
  sfxtest::WriteFile(dir + "/" + tooLong, "no");
  errno = 0;
  EXPECT_FALSE(fillin_CFileInfo(dir, tooLong, false, info));
  EXPECT_EQ(errno, ENAMETOOLONG);
  errno = 0;
  EXPECT_FALSE(FindFile(Wide(dir + "/" + tooLong), false, info));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(MatchWildcardTest, Table) {
  struct Case {
    const char *name;
    const char *pattern;
    bool ignoreCase;
    bool expected;
  };
  // The pattern has to cover the whole name: '?' takes exactly one character and '*' takes none or
  // more, so "*.tar" fails on "file.tar.gz".
  const Case cases[] = {
      {"ab", "a?", false, true},
      {"a", "a?", false, false},
      {"abc", "a?", false, false},
      {"", "*", false, true},
      {"", "?", false, false},
      {"abc", "a**", false, true},
      {"abcbd", "a*bd", false, true},   // needs backtracking past the first 'b'
      {"abcbe", "a*bd", false, false},
      {"file.tar.gz", "*.gz", false, true},
      {"file.tar.gz", "*.tar", false, false},
      {"README", "readme", false, false},
      {"README", "read*", true, true},
      {"x*y", "x*y", false, true},
      {"..", "*", false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.pattern, c.ignoreCase), c.expected)
        << c.name << " ~ " << c.pattern;
}

}  // namespace
