// Real installers started the ways people start them: by name through
// PATH from a directory holding a file of the same name, by a relative
// path, and with temporary-directory variables of unusual forms or on file
// systems that refuse programs or room.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/installer_test.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using namespace sfxtest;

// A path that cannot be resolved, such as a missing one, comes back unchanged. Expected paths are
// resolved because the stub reports its own path with links followed.
std::string RealPath(const std::string &p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Installers are built at whatever path a test needs, then started directly with an environment
// the test chooses. What the program saw is read back from the record directory after the run.
class StartForms : public InstallerTest {
 protected:
  // An installer at path whose program records what it sees; a file named
  // <marker>-marker tells installers apart.
  void MakeInstaller(const std::string &path, const std::string &marker,
                     const std::string &bigFile = "") {
    const std::string payload = path + ".payload";
    MakeDirs(payload);
    WriteFile(payload + "/setup", RecorderScript(0), 0755);
    WriteFile(payload + "/" + marker + "-marker", marker);
    // Only the length of bigFile counts, not its text. Random bytes hardly compress, so the
    // archive stays about as large as its contents.
    if (!bigFile.empty())
      WriteFile(payload + "/big", RandomBytes(bigFile.size(), 5));
    MakeArchivePy7zr(path + ".7zpart", payload);
    WriteInstaller(path, {"RunProgram=\"setup\"", false, ReadFile(path + ".7zpart"), ""});
    // The working files go away again, so the installer stands alone in its directory and listings
    // taken later show only what a run adds.
    RemoveTree(payload);
    unlink((path + ".7zpart").c_str());
  }
  std::string Arg(const std::string &prefix) {
    const std::string args = ReadFile(rec() + "/args");
    // The leading line feed ties the prefix to the start of a line and leaves out the first line,
    // the program's own path. With "/t/setup\n-s\n/m=/x/inst\n" and "/m=", at is 11 and start is
    // 15, and the 7 characters up to the next line feed give "/x/inst".
    const size_t at = args.find("\n" + prefix);
    if (at == std::string::npos)
      return "";
    const size_t start = at + 1 + prefix.size();
    return args.substr(start, args.find('\n', start) - start);
  }
  // The path was written by a shell command that ends it with a line feed, which must go before
  // the path can be compared or looked up.
  std::string Cwd() {
    std::string cwd = ReadFile(rec() + "/cwd");
    while (!cwd.empty() && cwd.back() == '\n')
      cwd.pop_back();
    return cwd;
  }
};

TEST_F(StartForms, ByNameThroughPathIgnoresAFileOfTheSameNameHere) {
  MakeDirs(dir_ / "bin");
  MakeDirs(dir_ / "here");
  MakeInstaller(dir_ / "bin/inst", "real");
  MakeInstaller(dir_ / "here/inst", "decoy");
  // The working directory holds the decoy while PATH leads to the real one. Resolving the bare
  // name against the working directory would pick the wrong file.
  const ProcessResult r =
      sfxtest::Run({"inst", "-s"}, dir_ / "here",
          {"PATH=" + (dir_ / "bin") + ":/usr/bin:/bin", "TMPDIR=" + (dir_ / "tmp"), "SFX_RECORD_DIR=" + rec()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(ReadFile(rec() + "/tree").find("real-marker"), std::string::npos);
  EXPECT_EQ(ReadFile(rec() + "/tree").find("decoy-marker"), std::string::npos);
  EXPECT_FALSE(Exists(Cwd())) << "the program's directory is gone afterwards";
  EXPECT_EQ(Arg("/m="), RealPath(dir_ / "bin/inst"));
  // The recorded home is the installer's directory with a closing slash, not the directory it was
  // started from.
  EXPECT_EQ(ReadFile(rec() + "/home"), RealPath(dir_ / "bin") + "/");
}

TEST_F(StartForms, RelativeStartGivesAbsoluteHomeAndOwnPath) {
  MakeInstaller(dir_ / "inst", "real");
  const ProcessResult r =
      sfxtest::Run({"./inst", "-s"}, dir_.path(), {"TMPDIR=" + (dir_ / "tmp"), "SFX_RECORD_DIR=" + rec()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(rec() + "/home"), RealPath(dir_.path()) + "/");
  EXPECT_EQ(Arg("/m="), RealPath(dir_ / "inst"));
}

TEST_F(StartForms, TmpdirRelativeOrWithStarIsUsedAsAnAbsoluteLiteralDirectory) {
  MakeInstaller(dir_ / "inst", "real");
  struct Case {
    const char *tmpdir;  // relative to the working directory dir_
  } cases[] = {{"tmp"}, {"tmp/"}, {"t*mp"}, {"./sub/../t*"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tmpdir);
    // Leftovers of the previous case are removed so that each starts from the same layout. The
    // stars are plain characters in these names, not patterns.
    RemoveTree(dir_ / "tmp");
    RemoveTree(dir_ / "t*mp");
    RemoveTree(dir_ / "t*");
    RemoveTree(dir_ / "sub");
    // The last form passes through sub/.., which resolves only if sub exists.
    MakeDirs(dir_ / "sub");
    MakeDirs(dir_ / c.tmpdir);
    // Taken after the base is made and before the run. A directory created under a misread name,
    // say with the star replaced, would make the later listing differ.
    const std::vector<std::string> before = ListDir(dir_.path());
    // Without this, a run that records nothing would be judged by the directory of the previous
    // case.
    unlink((rec() + "/cwd").c_str());
    const ProcessResult r =
        sfxtest::Run({dir_ / "inst", "-s"}, dir_.path(), {std::string("TMPDIR=") + c.tmpdir, "SFX_RECORD_DIR=" + rec()});
    ASSERT_EQ(r.exitCode, 0) << "the program must start: " << r.output;
    const std::string base = RealPath(dir_ / c.tmpdir);
    // rfind with position 0 can match only at the very start, so this tests for a prefix: the
    // private directory must lie inside the base and its name begin with trv.
    EXPECT_EQ(Cwd().rfind(base + "/trv", 0), 0u) << Cwd();
    EXPECT_TRUE(IsEmptyDir(base));
    EXPECT_EQ(ListDir(dir_.path()), before) << "nothing made beside it";
  }
}

TEST_F(StartForms, NoexecTmpdirFallsBackToAnotherBase) {
  // There is ample room for the small payload, so the refusal to run programs is the one reason to
  // leave this base.
  TmpfsMount noexec(dir_ / "noexec", "size=8m", MS_NOEXEC);
  if (!noexec.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << noexec.error() << ")";
  MakeInstaller(dir_ / "inst", "real");
  const ProcessResult r =
      sfxtest::Run({dir_ / "inst", "-s"}, "", {"TMPDIR=" + (dir_ / "noexec"), "SFX_RECORD_DIR=" + rec()});
  ASSERT_EQ(r.exitCode, 0) << "the program must start: " << r.output;
  EXPECT_EQ(Cwd().rfind("/tmp/trv", 0), 0u) << Cwd();
  EXPECT_TRUE(IsEmptyDir(dir_ / "noexec"));
  EXPECT_FALSE(Exists(Cwd()));
}

// A base that someone other than root and the installer's user could
// change (rename our directory away and put theirs in its place before
// the program starts) is passed over like a noexec one.
TEST_F(StartForms, TmpdirOthersCouldChangeIsPassedOver) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another user";
  MakeInstaller(dir_ / "inst", "real");
  struct Case {
    const char *name;
    const char *base;   // below dir_
    const char *chmods; // "path mode" pairs made below dir_, in order
    bool otherOwner;    // base owned by another user
  } cases[] = {
      {"writable by everyone without the sticky bit", "open", "open 0777", false},
      {"writable by its group without the sticky bit", "group", "group 0770", false},
      {"owned by another user", "theirs", "theirs 0755", true},
      {"inside a folder everyone may write", "shared/mine", "shared 0777 shared/mine 0700", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The string is read as pairs in order: "shared 0777 shared/mine 0700" makes the outer folder
    // first and then the inner one. Modes are octal, and chmod sets them exactly, whatever the
    // umask.
    std::istringstream steps(c.chmods);
    std::string path, mode;
    while (steps >> path >> mode) {
      MakeDirs(dir_ / path);
      ASSERT_EQ(chmod((dir_ / path).c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))), 0);
    }
    // In the last case the base itself is private with 0700; it is its parent, writable by
    // everyone without the sticky bit, that rules it out.
    const std::string base = dir_ / c.base;
    if (c.otherOwner) {
      ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
    }
    unlink((rec() + "/cwd").c_str());
    const ProcessResult r = sfxtest::Run({dir_ / "inst", "-s"}, "", {"TMPDIR=" + base, "SFX_RECORD_DIR=" + rec()});
    ASSERT_EQ(r.exitCode, 0) << "the program must start: " << r.output;
    EXPECT_EQ(Cwd().rfind("/tmp/trv", 0), 0u) << Cwd();
    // Nothing may remain in the refused base, and the program must have run below /tmp.
    EXPECT_TRUE(IsEmptyDir(base));
    EXPECT_FALSE(Exists(Cwd()));
  }
}

TEST_F(StartForms, TooLittleFreeSpaceFailsBeforeWritingAnything) {
  TmpfsMount tiny(dir_ / "tiny", "size=1m");
  if (!tiny.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << tiny.error() << ")";
  // 3 MiB of incompressible data against a 1 MiB file system: the payload cannot fit, whatever the
  // overhead.
  MakeInstaller(dir_ / "inst", "real", std::string(3 << 20, 'x'));
  const ProcessResult r =
      sfxtest::Run({dir_ / "inst", "-s"}, "", {"TMPDIR=" + (dir_ / "tiny"), "SFX_RECORD_DIR=" + rec()});
  // Unlike an unusable base, one that is too small is not swapped for another: the run ends with
  // 2.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.output, "") << "silent mode says nothing";
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(IsEmptyDir(dir_ / "tiny"));
}

TEST_F(StartForms, ProgramThatCannotStartEndsWith255QuietlyInSilentMode) {
  // The archive carries the mode along, so the extracted file cannot be executed either. The
  // failure comes at the start of the program, after extraction, and the directory must still be
  // removed.
  WriteFile(payload() + "/setup", RecorderScript(0), 0644);  // no execute bit
  MakeArchivePy7zr(dir_ / "a.7z", payload());
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "a.7z"));
  const ProcessResult r = RunToEnd({"-s"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
