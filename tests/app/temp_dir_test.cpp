/*
 * Exercises how the temporary directory is picked, checked, created and removed, using real
 * folders, modes, links and a mount rather than mocks. The tests that depend on the environment
 * clear TMPDIR, TMP and TEMP first and then set what they need, because the code under test reads
 * them from the process. The choice of a base comes first, then the rules that refuse one, then
 * creation inside it, and finally removal of trees that are locked, linked, large or very deep.
 * Environment, working directory and descriptor limit belong to the whole process, so each is put
 * back or changed only in a child.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/temp_dir.h"
#include "extract/file_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using sfxtest::ScratchDir;

// Sets or clears the temporary-directory variables for one test.
class TempEnv {
 public:
  // Copies each value before unsetting it, since the pointer from getenv need not stay valid once
  // the environment changes. A test then starts with none of the three set, whatever the caller's
  // shell exported.
  TempEnv() {
    for (const char *v : {"TMPDIR", "TMP", "TEMP"}) {
      const char *old = std::getenv(v);
      saved_.push_back({v, old ? std::string(old) : std::string(), old != nullptr});
      unsetenv(v);
    }
  }
  // Runs on an early return from a failed ASSERT too, so one test's values don't leak into the
  // next. A variable that was absent is unset again rather than left empty.
  ~TempEnv() {
    for (auto &s : saved_) {
      if (s.had)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }

 private:
  // The flag tells a variable that was unset from one set to an empty string; both have an empty
  // value here. The name points at a string literal, so it outlives the object.
  struct Saved {
    const char *name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

TEST(TempBaseDir, FirstExistingVariableWins) {
  ScratchDir a, b;
  TempEnv env;
  setenv("TMPDIR", (a.path() + "/missing").c_str(), 1);
  setenv("TMP", (b.path() + "//").c_str(), 1);
  setenv("TEMP", a.path().c_str(), 1);
  EXPECT_EQ(TempBaseDir(), b.path()) << "missing TMPDIR skipped, trailing slashes removed";
  unsetenv("TMP");
  EXPECT_EQ(TempBaseDir(), a.path());
  unsetenv("TEMP");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempBaseDir(), "/tmp");
}

TEST(TempBaseDir, RelativeValueBecomesAbsoluteAndStarStaysLiteral) {
  ScratchDir work;
  sfxtest::MakeDirs(work / "rel");
  sfxtest::MakeDirs(work / "t*mp");
  // The working directory is shared by the whole process, so it is kept here and restored at the
  // end.
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(".", real), nullptr);
  TempEnv env;
  for (const char *value : {"rel", "rel/", "./rel", "t*mp"}) {
    setenv("TMPDIR", value, 1);
    // Builds the expected path by hand: "rel/" loses its last slash, and for "./rel" erasing two
    // characters at "/./" turns "<real>/./rel" into "<real>/rel". "t*mp" passes through unchanged.
    std::string expected = std::string(real) + "/" + value;
    if (expected.back() == '/')
      expected.pop_back();
    if (expected.find("/./") != std::string::npos)
      expected.erase(expected.find("/./"), 2);
    EXPECT_EQ(TempBaseDir(), expected) << value;
  }
  ASSERT_EQ(chdir(old), 0);
}

TEST(ChooseTempBase, NoexecBaseFallsBackOrFailsWithAHint) {
  ScratchDir work;
  const std::string noexec = work / "noexec";
  sfxtest::TmpfsMount mount(noexec, "size=1m", MS_NOEXEC);
  if (!mount.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount.error() << ")";
  TempEnv env;
  setenv("TMPDIR", noexec.c_str(), 1);
  EXPECT_FALSE(AllowsPrograms(noexec));
  EXPECT_TRUE(AllowsPrograms(work.path()));
  AString base;
  // TMPDIR names the noexec mount, so the choice moves to the list: the first entry does not
  // exist, the second is the same mount, and the third is taken. Success through a fallback leaves
  // the message empty.
  const CStepResult chosen = ChooseTempBase(base, {work / "missing", noexec, work.path()});
  EXPECT_TRUE(chosen.Ok());
  EXPECT_EQ(base, work.path()) << "the first fallback that exists and allows programs";
  EXPECT_TRUE(chosen.Message().empty());
  const CStepResult refused = ChooseTempBase(base, {noexec});
  EXPECT_FALSE(refused.Ok());
  const std::string text = sfxtest::Narrow(refused.Message());
  EXPECT_NE(text.find(noexec), std::string::npos) << text;
  EXPECT_NE(text.find("noexec"), std::string::npos) << text;
  EXPECT_NE(text.find("Set TMPDIR"), std::string::npos) << text;
  UString path;
  // TMPDIR still names the noexec mount, yet creation succeeds under /tmp. The rfind call with
  // position 0 is a prefix test.
  const CStepResult made = CreateTempDir(path);
  ASSERT_TRUE(made.Ok()) << sfxtest::Narrow(made.Message());
  EXPECT_EQ(sfxtest::Narrow(path).rfind("/tmp/trv", 0), 0u) << sfxtest::Narrow(path);
  EXPECT_TRUE(sfxtest::ListDir(noexec).empty());
  RemoveTempDir(path);
}

// Whose a base is and who may write it decide; a link is followed to the
// folder it names.
TEST(TempBaseRefusal, OnlyFoldersNoOtherUserCanChange) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another user";
  ScratchDir work;
  // Folders above a base count as well, as the open/inner case below shows, so the parent must not
  // be writable by others or every case would be refused for it.
  chmod(work.path().c_str(), 0755);
  // The test runs as root, so owner 0 is "own" and 65534 is somebody else. An empty reason means
  // the folder is accepted. The sticky bit excuses a folder open to everyone, but not a foreign
  // owner.
  struct Case {
    const char *name;
    mode_t mode;
    uid_t owner;
    const char *reason;
  } cases[] = {
      {"own, private", 0700, 0, ""},
      {"own, everyone may write, sticky", 01777, 0, ""},
      {"own, everyone may write", 0777, 0, "writable by others without the sticky bit"},
      {"own, its group may write", 0775, 0, "writable by others without the sticky bit"},
      {"another user's", 0755, 65534, "owned by another user"},
      {"another user's, sticky", 01777, 65534, "owned by another user"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = work / c.name;
    sfxtest::MakeDirs(dir);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    ASSERT_EQ(chown(dir.c_str(), c.owner, c.owner), 0);
    AString canonical;
    EXPECT_EQ(TempBaseRefusal(dir, canonical), c.reason);
    const std::string link = work / "link";
    // Removes the link of the previous round; in the first round there is none and the failure
    // doesn't matter.
    unlink(link.c_str());
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    // Cleared so that the path from the direct call can't satisfy the check below. Through the
    // link the result must be the folder itself, not the link's name.
    canonical.clear();
    EXPECT_EQ(TempBaseRefusal(link, canonical), c.reason) << "through a link";
    if (*c.reason == '\0') {
      EXPECT_EQ(canonical, dir);
    }
  }
  // The inner folder isn't the problem here: whoever may write its parent could rename it and put
  // another in its place, so the reason names the parent.
  sfxtest::MakeDirs(work / "open/inner");
  chmod((work / "open").c_str(), 0777);
  AString canonical;
  EXPECT_EQ(TempBaseRefusal(work / "open/inner", canonical),
            "its folder " + work / "open" + " is writable by others without the sticky bit");
  EXPECT_EQ(TempBaseRefusal(work / "missing", canonical), "missing");
}

TEST(ChooseTempBase, NoUsableBaseFailsNamingTheFirstAndWhy) {
  ScratchDir work;
  const std::string open = work / "open";
  sfxtest::MakeDirs(open);
  chmod(open.c_str(), 0777);
  TempEnv env;
  setenv("TMPDIR", open.c_str(), 1);
  AString base;
  // The refused folder is both TMPDIR and the first fallback, yet the message names it once, with
  // its reason; the other candidate is only listed after "nor can".
  const CStepResult refused = ChooseTempBase(base, {open, work / "missing"});
  EXPECT_FALSE(refused.Ok());
  EXPECT_EQ(sfxtest::Narrow(refused.Message()),
            "The temporary directory " + open + " cannot be used (writable by others without the sticky bit), nor can " +
                work / "missing" + ". Set TMPDIR to a directory that only you or root can change.");
  // Never the current directory, even with nothing else left.
  unsetenv("TMPDIR");
  EXPECT_TRUE(ChooseTempBase(base, {}).Ok());
  EXPECT_EQ(base, "/tmp");
}

TEST(IsPrivateDirectory, OnlyOurOwnDirectoryWithMode0700) {
  ScratchDir work;
  sfxtest::MakeDirs(work / "private");
  chmod((work / "private").c_str(), 0700);
  sfxtest::MakeDirs(work / "open");
  chmod((work / "open").c_str(), 0755);
  // Has the same 0700 bits as the accepted folder, so only its type can rule it out.
  sfxtest::WriteFile(work / "file", "", 0700);
  ASSERT_EQ(symlink((work / "private").c_str(), (work / "link").c_str()), 0);
  EXPECT_TRUE(IsPrivateDirectory(work / "private"));
  EXPECT_FALSE(IsPrivateDirectory(work / "open"));
  EXPECT_FALSE(IsPrivateDirectory(work / "file"));
  EXPECT_FALSE(IsPrivateDirectory(work / "link")) << "a link is not the directory";
  EXPECT_FALSE(IsPrivateDirectory(work / "missing"));
}

TEST(CreateTempDir, PrivateFreshDirectoryWithPrefix) {
  ScratchDir base;
  TempEnv env;
  setenv("TMPDIR", base.path().c_str(), 1);
  UString first, second;
  ASSERT_TRUE(CreateTempDir(first).Ok());
  ASSERT_TRUE(CreateTempDir(second).Ok());
  EXPECT_NE(first, second);
  const AString narrow = WideToNarrow(first);
  EXPECT_EQ(narrow.rfind(base.path() + "/trv", 0), 0u) << narrow;
  // One slash, "trv", six further characters and the closing slash: a 10-character base gives 21.
  EXPECT_EQ(narrow.size(), base.path().size() + 1 + 3 + 6 + 1);
  EXPECT_EQ(narrow.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(narrow.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "only the owner may enter, whatever the umask";
}

TEST(CreateTempDir, FailsWhenBaseIsNotWritable) {
  ScratchDir base;
  chmod(base.path().c_str(), 0555);  // others may look in, nobody may write
  TempEnv env;
  setenv("TMPDIR", base.path().c_str(), 1);
  // Root ignores the mode bits and would succeed in a 0555 folder, so creation is tried without
  // privileges and its outcome comes back as text to compare.
  const std::string got = sfxtest::Unprivileged([] {
    UString path;
    const CStepResult made = CreateTempDir(path);
    return made.Ok() ? "made " + WideToNarrow(path)
                     : "failed: " + WideToNarrow(made.Message()) + " (" + std::to_string(made.SystemError()) + ")";
  });
  chmod(base.path().c_str(), 0700);
  EXPECT_EQ(got, "failed: Failed to create temp directory! (" + std::to_string(EACCES) + ")");
  EXPECT_TRUE(sfxtest::ListDir(base.path()).empty());
}

// With large files (sparse, so nothing is written) a directory's files
// are unlinked on two threads; the result must be the same.
class RemoveTempDirTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RemoveTempDirTest, RemovesEverythingButNeverFollowsLinks) {
  ScratchDir base, outside;
  const std::string dir = base / "trvTEST";
  sfxtest::MakeDirs(dir + "/a/b/c");
  sfxtest::WriteFile(dir + "/a/b/c/deep", "x");
  sfxtest::WriteFile(dir + "/readonly", "r", 0444);
  sfxtest::WriteFile(dir + "/.hidden", "h");
  sfxtest::MakeDirs(dir + "/locked/inner");
  sfxtest::WriteFile(dir + "/locked/inner/f", "f");
  for (const std::string &big : {dir + "/big1", dir + "/big2", dir + "/big3", dir + "/a/big4", dir + "/a/big5"}) {
    sfxtest::WriteFile(big, "");
    // Extends the empty file to the size under test without writing data; with 48 MiB the five
    // files add up to 240 MiB of apparent size.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(GetParam())), 0);
  }
  // Unlinking needs write permission on the containing folder, not on the file. Without root,
  // these two can be emptied only once their owner has regained write access, whereas the 0444
  // file above is no obstacle.
  chmod((dir + "/locked/inner").c_str(), 0500);
  chmod((dir + "/locked").c_str(), 0500);
  sfxtest::WriteFile(outside / "keep", "precious");
  ASSERT_EQ(symlink(outside.path().c_str(), (dir + "/linkdir").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep").c_str(), (dir + "/linkfile").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep").c_str(), (dir + "/a/linkfile").c_str()), 0);
  RemoveTempDir(NarrowToWide(dir + "/"));
  EXPECT_FALSE(sfxtest::Exists(dir));
  EXPECT_EQ(sfxtest::ReadFile(outside / "keep"), "precious");
  // The links themselves must go while their targets stay, so the outside folder has to hold
  // exactly what it held before.
  EXPECT_EQ(sfxtest::ListDir(outside.path()), std::vector<std::string>{"keep"});
  RemoveTempDir(L"");                                 // nothing to do
  RemoveTempDir(NarrowToWide(base / "not-there/"));  // nothing to do
}

// A tree deeper than the process may hold descriptors open (a payload
// may nest 2,000 folders): removed all the same.
TEST(RemoveTempDir, RemovesATreeDeeperThanTheDescriptorLimit) {
  ScratchDir base;
  const std::string dir = base / "trvDEEP";
  sfxtest::MakeDirs(dir);
  // Made through descriptors: the deepest path is longer than a path may be.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Each level adds "/level", six bytes, so 2,000 levels make about 12,000, well past the 4,096 of
  // PATH_MAX. Only the current folder's descriptor is kept: the next one is opened relative to it
  // before it is closed.
  for (int level = 0; level < 2000; level++) {
    ASSERT_EQ(mkdirat(fd, "level", 0755), 0) << level;
    const int file = openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    const int next = openat(fd, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0) << level;
    fd = next;
  }
  close(fd);
  // The lowered limit would otherwise stay with the test process, and an unprivileged process
  // can't raise a hard limit again. With 256 descriptors, holding one open for each of 2,000
  // levels is impossible.
  const std::string result = sfxtest::InChildProcess([&] {
    const struct rlimit limit = {256, 256};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
      return std::string("no limit");
    RemoveTempDir(NarrowToWide(dir + "/"));
    return std::string(sfxtest::Exists(dir) ? "left behind" : "gone");
  });
  EXPECT_EQ(result, "gone");
}

INSTANTIATE_TEST_SUITE_P(FileSizes, RemoveTempDirTest, ::testing::Values(uint64_t(0), uint64_t(48) << 20),
                         [](const ::testing::TestParamInfo<uint64_t> &info) {
                           // Test names may hold only letters, digits and underscores; shifting
                           // right by 20 turns 50331648 bytes into "48MiB".
                           return info.param == 0 ? std::string("EmptyFiles") : std::to_string(info.param >> 20) + "MiB";
                         });

}  // namespace
