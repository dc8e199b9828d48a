// Directory creation and removal, moves (also across file systems), the
// auto-rename scheme and full-path resolution on a real file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "extract/file_system.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"

using namespace NWindows::NFile;
using sfxtest::Narrow;
using sfxtest::Wide;

namespace {

TEST(MakeDirPathTest, CreatesEveryMissingLevel) {
  sfxtest::ScratchDir dir;
  // The trailing slash must not keep the last level, z, from being made.
  const std::string target = dir / "x/y/z/";
  ASSERT_TRUE(MakeDirPath(Wide(target)));
  for (const char *level : {"x", "x/y", "x/y/z"}) {
    EXPECT_TRUE(filetest::IsDirectory(dir / level)) << level;
    // New folders are asked for with 0700, so group and others get nothing whatever the umask is.
    EXPECT_EQ(filetest::PermBits(dir / level), 0700 & PermissionMask()) << level;
  }
  // Everything there already: success without change.
  EXPECT_TRUE(MakeDirPath(Wide(dir / "x/y/z")));
}

TEST(MakeDirPathTest, FileInTheWayFails) {
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "x", "not a folder");
  // errno is cleared first, so the check below proves that this failure set it. Which error it is
  // does not matter here.
  errno = 0;
  EXPECT_FALSE(MakeDirPath(Wide(dir / "x/y/z/")));
  EXPECT_NE(errno, 0);
  EXPECT_TRUE(filetest::IsRegular(dir / "x"));
  EXPECT_EQ(sfxtest::ReadFile(dir / "x"), "not a folder");
}

TEST(MakeDirPathTest, RelativeTopLevelThatCannotBeMadeFails) {
  // No '/' left to walk back over.
  EXPECT_FALSE(MakeDirPath(L""));
}

TEST(EntryOperationsTest, EmptyPathFailsWithENOENT) {
  // Each call is wrapped in a function so that the loop can reset errno before it and name it in a
  // failure message.
  const std::vector<std::pair<const char *, std::function<bool()>>> ops = {
      {"MakeDir", [] { return MakeDir(L""); }},
      {"DeleteDir", [] { return DeleteDir(L""); }},
      {"RemoveFileEntry", [] { return RemoveFileEntry(L""); }},
      {"ApplyAttributes", [] { return ApplyAttributes(L"", kAttribArchive, nullptr); }},
  };
  for (const auto &op : ops) {
    // Without this reset, ENOENT left by the first call would satisfy the check for the ones after
    // it.
    errno = 0;
    EXPECT_FALSE(op.second()) << op.first;
    EXPECT_EQ(errno, ENOENT) << op.first;
  }
}

TEST(EntryOperationsTest, MakeDeleteAndRemove) {
  sfxtest::ScratchDir dir;
  ASSERT_TRUE(MakeDir(Wide(dir / "d")));
  EXPECT_EQ(filetest::PermBits(dir / "d"), 0700 & PermissionMask());
  errno = 0;
  // Unlike MakeDirPath, MakeDir treats a folder that already exists as a failure.
  EXPECT_FALSE(MakeDir(Wide(dir / "d")));
  EXPECT_EQ(errno, EEXIST);

  sfxtest::WriteFile(dir / "d/f", "x");
  errno = 0;
  // DeleteDir does not empty a folder, so the file inside has to be removed before the folder can
  // go.
  EXPECT_FALSE(DeleteDir(Wide(dir / "d")));
  EXPECT_EQ(errno, ENOTEMPTY);
  ASSERT_TRUE(RemoveFileEntry(Wide(dir / "d/f")));
  ASSERT_TRUE(DeleteDir(Wide(dir / "d")));
  EXPECT_FALSE(sfxtest::Exists(dir / "d"));
}

TEST(EntryOperationsTest, RemovingALinkKeepsItsTarget) {
  sfxtest::ScratchDir dir;
  sfxtest::ScratchDir outside;
  sfxtest::WriteFile(outside / "precious", "keep me");
  ASSERT_EQ(symlink((outside / "precious").c_str(), (dir / "link").c_str()), 0);
  // The removal must act on the link itself; the target lies in another scratch directory and has
  // to survive.
  ASSERT_TRUE(RemoveFileEntry(Wide(dir / "link")));
  EXPECT_FALSE(sfxtest::Exists(dir / "link"));
  EXPECT_EQ(sfxtest::ReadFile(outside / "precious"), "keep me");
}

TEST(MoveFileEntryTest, SameFileSystemRenames) {
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "a", "data", 0640);
  // A rename keeps the inode number, while a copy would get a new one. Comparing it after the move
  // shows which way was taken.
  const ino_t inode = filetest::Lstat(dir / "a").st_ino;
  ASSERT_TRUE(MoveFileEntry(Wide(dir / "a"), Wide(dir / "b")));
  EXPECT_FALSE(sfxtest::Exists(dir / "a"));
  EXPECT_EQ(filetest::Lstat(dir / "b").st_ino, inode);

  errno = 0;
  // "a" went away with the first move, so this is a move from a missing source.
  EXPECT_FALSE(MoveFileEntry(Wide(dir / "a"), Wide(dir / "c")));
  EXPECT_EQ(errno, ENOENT);
}

// Two scratch directories on different file systems, when the machine has them.
class CrossDeviceMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!filetest::IsDirectory("/dev/shm") || access("/dev/shm", W_OK) != 0)
      GTEST_SKIP() << "no writable /dev/shm for a second file system";
    // The process id keeps test programs that run at the same time apart. A directory left by an
    // earlier process with the same id is removed first, or mkdir would fail with EEXIST.
    shm_ = "/dev/shm/sfxtest-move-" + std::to_string(getpid());
    sfxtest::RemoveTree(shm_);
    ASSERT_EQ(mkdir(shm_.c_str(), 0700), 0);
    // On one file system a plain rename would do, and the copying these tests are about would
    // never run. A skip here keeps the test body from running.
    if (filetest::Lstat(shm_).st_dev == filetest::Lstat(dir_.path()).st_dev)
      GTEST_SKIP() << "/dev/shm and " << dir_.path() << " are on the same file system";
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp as well. shm_ is empty if /dev/shm was unusable; after
    // the second skip it names a directory that still has to be removed.
    if (!shm_.empty())
      sfxtest::RemoveTree(shm_);
  }
  sfxtest::ScratchDir dir_;
  std::string shm_;
};

TEST_F(CrossDeviceMoveTest, CopiesContentsAndMaskedModeThenRemovesSource) {
  const std::string src = dir_ / "big";
  // That makes 49152 + 123 = 49275 bytes, so the copy has to loop and then handle a short last
  // read.
  const std::string data = sfxtest::RandomBytes(16384 * 3 + 123, 7);  // several chunks and a tail
  sfxtest::WriteFile(src, data, 0777);
  // The source is dated to 2001, so a destination written now has a later time unless the copy
  // carried the old one over.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), old, 0), 0);

  const std::string dst = shm_ + "/moved";
  ASSERT_TRUE(MoveFileEntry(Wide(src), Wide(dst)));
  EXPECT_FALSE(sfxtest::Exists(src));
  EXPECT_EQ(sfxtest::ReadFile(dst), data);
  EXPECT_EQ(filetest::PermBits(dst), 0777 & PermissionMask());
  EXPECT_GT(filetest::Lstat(dst).st_mtime, old[1].tv_sec);  // times are not carried over
}

TEST_F(CrossDeviceMoveTest, ExistingDestinationFailsAndKeepsBoth) {
  const std::string src = dir_ / "a";
  sfxtest::WriteFile(src, "source");
  const std::string dst = shm_ + "/a";
  sfxtest::WriteFile(dst, "already there");
  errno = 0;
  EXPECT_FALSE(MoveFileEntry(Wide(src), Wide(dst)));
  // The copy must not overwrite: it refuses an existing destination, and the source is removed
  // only after a successful copy.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(sfxtest::ReadFile(src), "source");
  EXPECT_EQ(sfxtest::ReadFile(dst), "already there");
}

TEST_F(CrossDeviceMoveTest, FailedCopyLeavesNoPartialDestination) {
  // A folder cannot be copied as a file: the read fails after the
  // destination was created.
  const std::string src = dir_ / "folder";
  ASSERT_EQ(mkdir(src.c_str(), 0700), 0);
  const std::string dst = shm_ + "/folder";
  errno = 0;
  EXPECT_FALSE(MoveFileEntry(Wide(src), Wide(dst)));
  // errno must still hold the read error after the cleanup that removed the new destination.
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(sfxtest::Exists(dst));
  EXPECT_TRUE(filetest::IsDirectory(src));
}

TEST(FreeNumberedPathTest, Table) {
  struct Case {
    std::vector<std::string> existing;  // relative to the scratch dir
    std::string input;
    std::string expected;
  };
  // The number goes before the last dot of the final name, and the first free one is taken. A dot
  // in a folder name does not count, so "a.b/c" becomes "a.b/c_1", and a name whose only dot comes
  // first, such as ".profile", gets the number at its end.
  const Case cases[] = {
      {{"dir/file.tar.gz"}, "dir/file.tar.gz", "dir/file.tar_1.gz"},
      {{"report.txt", "report_1.txt"}, "report.txt", "report_2.txt"},
      {{"r.txt", "r_1.txt", "r_2.txt", "r_3.txt", "r_4.txt", "r_5.txt"}, "r.txt", "r_6.txt"},
      {{"a.b/c"}, "a.b/c", "a.b/c_1"},
      {{".profile"}, ".profile", ".profile_1"},
      {{"dir/.hidden"}, "dir/.hidden", "dir/.hidden_1"},
      {{"dir/x.y"}, "dir/x.y", "dir/x_1.y"},
  };
  for (const Case &c : cases) {
    sfxtest::ScratchDir dir;
    for (const std::string &e : c.existing) {
      const size_t slash = e.rfind('/');
      // For "dir/file.tar.gz" this makes "dir". Names without a slash go straight into the scratch
      // directory, which already exists.
      if (slash != std::string::npos)
        sfxtest::MakeDirs(dir / e.substr(0, slash));
      sfxtest::WriteFile(dir / e, "x");
    }
    // The path is both input and output: FreeNumberedPath replaces it with the free name.
    UString path = Wide(dir / c.input);
    EXPECT_TRUE(FreeNumberedPath(path)) << c.input;
    EXPECT_EQ(Narrow(path), dir / c.expected) << c.input;
  }
}

TEST(NormalizeDotsTest, Table) {
  struct Case {
    const wchar_t *input;
    bool ok;
    const wchar_t *expected;
  };
  // Each ".." removes the level before it: "a/b/../../c" loses b, then a, and leaves "c". In
  // "a/../../x" the second ".." has nothing left to remove, so the call fails. Only the exact
  // names "." and ".." are special; "..." and "..b" are ordinary.
  const Case cases[] = {
      {L"a/./b", true, L"a/b"},
      {L"./a", true, L"a"},
      {L"a/.", true, L"a"},
      {L".", true, L""},
      {L"a/..", true, L""},
      {L"x/a/../b", true, L"x/b"},
      {L"a/b/../../c", true, L"c"},
      {L"a/./../b/.", true, L"b"},
      {L"a/.../b", true, L"a/.../b"},
      {L"a/..b/.c", true, L"a/..b/.c"},
      {L"..", false, nullptr},
      {L"../x", false, nullptr},
      {L"a/../../x", false, nullptr},
  };
  for (const Case &c : cases) {
    UString path = c.input;
    EXPECT_EQ(NormalizeDots(path), c.ok) << Narrow(c.input);
    // After a failure the contents of path are left unchecked, and expected is null in those
    // cases, so it must not be turned into a string.
    if (c.ok) {
      EXPECT_EQ(path, UString(c.expected)) << Narrow(c.input);
    }
  }
}

TEST(FullPathOfTest, AbsolutePaths) {
  struct Case {
    const wchar_t *input;
    const wchar_t *expected;
  };
  // A "c:" prefix is kept in the result, and the dots after it are resolved as in any other path.
  const Case cases[] = {
      {L"/usr/lib", L"/usr/lib"},
      {L"/usr/./lib/../bin", L"/usr/bin"},
      {L"c:/a/../b", L"c:/b"},
      {L"/../x", L"/../x"},  // cannot be normalised: returned unchanged, still success
  };
  for (const Case &c : cases) {
    UString full;
    ASSERT_TRUE(FullPathOf(c.input, full)) << Narrow(c.input);
    EXPECT_EQ(full, UString(c.expected)) << Narrow(c.input);
  }
}

TEST(FullPathOfTest, RelativePathsUseTheCurrentDirectory) {
  sfxtest::ScratchDir dir;
  char saved[4096];
  // The current directory belongs to the whole process, so it is saved here and must be restored
  // for the tests that follow.
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);

  UString cwd;
  // Results are only stored until chdir(saved) has run. A failed ASSERT in between would return at
  // once and leave the process inside a scratch directory that is about to go away.
  const bool haveCwd = CurrentDirPath(cwd);
  UString full, climbing;
  const bool resolved = FullPathOf(L"x/../y/./z", full);
  std::string up;
  // One "../" per character plus one is more than the path can have levels: "/tmp/a" has 2 levels
  // and gets 7.
  for (size_t i = 0; i <= dir.path().size(); i++)
    up += "../";
  const bool climbed = FullPathOf(Wide(up), climbing);
  ASSERT_EQ(chdir(saved), 0);

  ASSERT_TRUE(haveCwd);
  EXPECT_EQ(cwd, Wide("c:" + dir.path()));
  ASSERT_TRUE(resolved);
  // Relative input is joined to the current directory, "c:" prefix included, and then its dots are
  // resolved: "x/../y/./z" adds "/y/z".
  EXPECT_EQ(full, Wide("c:" + dir.path() + "/y/z"));
  EXPECT_FALSE(climbed);  // more ".." than levels
}

}  // namespace
