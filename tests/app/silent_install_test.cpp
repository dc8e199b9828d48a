// End-to-end runs of real installer files in silent mode: the built stub
// with a configuration block and an archive made by an independent tool.
// Silent mode needs no display: these run the same with or without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "tests/support/fake_displays.h"
#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

std::string RealPath(const std::string &p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class SilentInstall : public InstallerTest {
 protected:
  void StandardPayload(int exitStatus = 0) {
    WriteFile(payload() + "/setup", RecorderScript(exitStatus), 0755);
    MakeDirs(payload() + "/sub");
    WriteFile(payload() + "/sub/data.txt", "payload data\n", 0640);
    ASSERT_EQ(symlink("sub/data.txt", (payload() + "/link").c_str()), 0);
    // Distinct past times, the folder's last (adding entries changes it).
    int64_t when = 1500000000;
    for (const char *name : {"setup", "sub/data.txt", "link", "sub"}) {
      const timespec times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (payload() + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
      when += 86400 * 31;
    }
  }
  // The payload's entries as TreeDetailsCommand lists them.
  std::string PayloadDetails() const {
    const ProcessResult r = sfxtest::Run({"/bin/sh", "-c", TreeDetailsCommand()}, payload());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  }
  std::string Py7zrArchive(const std::string &filters = "lzma2") {
    MakeArchivePy7zr(dir_ / "a.7z", payload(), filters);
    return ReadFile(dir_ / "a.7z");
  }
  ProcessResult RunSilent(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args = {"-s"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunToEnd(args);
  }
};

TEST_F(SilentInstall, ProgramSeesTreeArgumentsDirectoryAndEnvironment) {
  StandardPayload();
  for (const std::string tool : {"py7zr", "bsdtar"}) {
    SCOPED_TRACE(tool);
    std::string archive;
    if (tool == "py7zr") {
      archive = Py7zrArchive();
    } else {
      MakeArchiveBsdtar(dir_ / "b.7z", payload());
      archive = ReadFile(dir_ / "b.7z");
    }
    WriteInstallerFile("RunProgram=\"setup\"", archive);
    const ProcessResult r = RunSilent({"extra arg"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string args = ReadFile(rec() + "/args");
    const std::string cwd = ReadFile(rec() + "/cwd");
    ASSERT_FALSE(cwd.empty());
    const std::string tempDir = cwd.substr(0, cwd.size() - 1);
    EXPECT_EQ(tempDir.rfind(RealPath(tmp()) + "/trv", 0), 0u) << tempDir;
    EXPECT_EQ(args, tmp() + "/" + tempDir.substr(tempDir.rfind('/') + 1) + "/setup\n-s\nextra arg\n/m=" +
                        RealPath(installer()) + "\n");
    EXPECT_EQ(ReadFile(rec() + "/home"), dir_.path() + "/");
    EXPECT_EQ(ReadFile(rec() + "/tree"), "./link\n./setup\n./sub\n./sub/data.txt\n");
    // Modes, link targets and times as the program sees them.
    EXPECT_EQ(ReadFile(rec() + "/details"), PayloadDetails());
    EXPECT_TRUE(TempBaseEmpty());
    ClearRecords();
  }
}

using EnvMap = std::map<std::string, std::string>;

// NUL-separated NAME=value entries; the shell's own PWD and OLDPWD are left out.
EnvMap ParseEnvironment(const std::string &text) {
  EnvMap env;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string entry = text.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    start = end + 1;
  }
  env.erase("PWD");
  env.erase("OLDPWD");
  return env;
}

// The program gets exactly the environment the stub was started with, plus
// Z7IRA_HOME_DIR: what the stub or the toolkit set for the toolkit's own
// start-up must not reach it, and a value the user set must reach it
// unchanged.
TEST_F(SilentInstall, ProgramGetsTheStubsEnvironment) {
  StandardPayload();
  WriteInstallerFile("RunProgram=\"setup\"", Py7zrArchive());
  const std::vector<std::string> toolkitVariables = {"GDK_GL", "G_FILENAME_ENCODING"};
  EnvMap saved;
  for (const std::string &name : toolkitVariables)
    if (const char *v = std::getenv(name.c_str())) {
      saved[name] = v;
      unsetenv(name.c_str());
    }
  for (const std::vector<std::string> &userVars :
       {std::vector<std::string>{}, {"GDK_GL=disable", "G_FILENAME_ENCODING=UTF-8"}}) {
    SCOPED_TRACE(userVars.empty() ? "nothing set by the user" : "set by the user");
    const ProcessResult r = RunToEnd({"-s"}, userVars);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    EnvMap expected;
    const auto add = [&expected](const std::string &entry) {
      const size_t eq = entry.find('=');
      expected[entry.substr(0, eq)] = entry.substr(eq + 1);
    };
    for (char **e = environ; *e; e++)
      add(*e);
    add("TMPDIR=" + tmp());
    add("SFX_RECORD_DIR=" + rec());
    for (const std::string &v : userVars)
      add(v);
    add("Z7IRA_HOME_DIR=" + dir_.path() + "/");
    expected.erase("PWD");
    expected.erase("OLDPWD");
    EXPECT_EQ(ParseEnvironment(ReadFile(rec() + "/env")), expected);
    EXPECT_TRUE(TempBaseEmpty());
  }
  for (const auto &[name, value] : saved)
    setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(SilentInstall, ExitCodesOfTheRun) {
  struct Case {
    const char *name;
    std::string config;
    bool noBlock;
    int programStatus;
    int expected;
    bool started;
  } cases[] = {
      {"program status passed on", "RunProgram=\"setup\"", false, 7, 7, true},
      {"begin prompt is not asked when silent", "BeginPrompt=\"Go?\" RunProgram=\"setup\"", false, 0, 0, true},
      {"no RunProgram", "Title=\"t\"", false, 0, 2, false},
      {"RunProgram not in archive", "RunProgram=\"absent\"", false, 0, 2, false},
      {"stub without block", "", true, 0, 2, false},
      {"config does not parse", "RunProgram=setup", false, 0, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(payload());
    MakeDirs(payload());
    StandardPayload(c.programStatus);
    WriteInstaller(installer(), {c.config, c.noBlock, Py7zrArchive(), ""});
    ClearRecords();
    const ProcessResult r = RunSilent();
    EXPECT_EQ(r.exitCode, c.expected) << r.output;
    EXPECT_EQ(ProgramRan(), c.started);
    EXPECT_EQ(r.output, "") << "silent mode prints nothing";
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// Flips one byte at the position of a marker text inside the archive.
std::string Damage(std::string archive, const std::string &marker) {
  const size_t pos = archive.find(marker);
  EXPECT_NE(pos, std::string::npos);
  if (pos != std::string::npos)
    archive[pos + marker.size() / 2] ^= 0x5A;
  return archive;
}

TEST_F(SilentInstall, DamagedArchivesFailWithoutStartingAnything) {
  WriteFile(payload() + "/setup", RecorderScript(0), 0755);
  WriteFile(payload() + "/big.txt", std::string(5000, 'q') + "UNIQUE-PAYLOAD-MARKER" + std::string(5000, 'z'));
  MakeArchivePy7zr(dir_ / "copy.7z", payload(), "copy");
  const std::string good = ReadFile(dir_ / "copy.7z");
  struct Case {
    const char *name;
    std::string archive;
  } cases[] = {
      {"crc error in data", Damage(good, "UNIQUE-PAYLOAD-MARKER")},
      {"damaged header", [&] {
         std::string a = good;
         a[a.size() - 10] ^= 0xFF;
         return a;
       }()},
      {"truncated archive", good.substr(0, good.size() - 200)},
      {"no archive at all", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteInstallerFile("RunProgram=\"setup\"", c.archive);
    const ProcessResult r = RunSilent();
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
}

TEST_F(SilentInstall, ArchiveInSiblingFile) {
  StandardPayload();
  const std::string archive = Py7zrArchive();
  WriteInstallerFile("RunProgram=\"setup\"", "");
  WriteFile(installer() + ".7z", archive);
  const ProcessResult r = RunSilent();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(SilentInstall, StubStartedThroughTheSearchPathReadsItself) {
  StandardPayload();
  WriteInstallerFile("RunProgram=\"setup\"", Py7zrArchive());
  // Started through the search path: argument 0 is a bare name that does
  // not exist in the working directory; the stub reads the running image.
  ScratchDir cwd;
  const ProcessResult r = sfxtest::Run({"setup-installer", "-s"}, cwd.path(),
                              {"PATH=" + dir_.path() + ":/usr/bin:/bin", "TMPDIR=" + tmp(),
                               "SFX_RECORD_DIR=" + rec()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace

namespace {

// A name that is not valid UTF-8 in the locale: the own file is read
// through the descriptor opened at start, never looked up by its name
// again, so the archive is found and the install goes through.
TEST_F(SilentInstall, OwnFileWithANameOutsideTheLocaleInstalls) {
  StandardPayload();
  const std::string odd = dir_ / "inst\xE9ller";
  WriteInstaller(odd, {"RunProgram=\"setup\"", false, Py7zrArchive(), ""});
  const ProcessResult r = sfxtest::Run({odd, "-s"}, "",
                                       {"LC_ALL=C.UTF-8", "TMPDIR=" + tmp(), "SFX_RECORD_DIR=" + rec()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace

namespace {

TEST_F(SilentInstall, EncryptedArchivesNeedTheRightKey) {
  StandardPayload();
  const std::string password = "p\xC3\xA4ss w\xC3\xB6rd";  // "päss wörd" in UTF-8
  struct Case {
    const char *name;
    bool encryptHeaders;
    std::vector<std::string> args;
    int expected;
  } cases[] = {
      {"data, right key", false, {"-k=" + password}, 0},
      {"data, wrong key", false, {"-k=wrong"}, 2},
      {"data, no key", false, {}, 2},
      {"headers, right key", true, {"-k=" + password}, 0},
      {"headers, no key", true, {}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", password, c.encryptHeaders);
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "enc.7z"));
    ClearRecords();
    std::vector<std::string> args = {"-s"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunToEnd(args, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.exitCode, c.expected) << r.output;
    EXPECT_EQ(ProgramRan(), c.expected == 0);
    if (ProgramRan()) {
      // A key from the command line is not added again as "/k=".
      const std::string args = ReadFile(rec() + "/args");
      EXPECT_EQ(args.find("\n/k="), std::string::npos) << args;
      EXPECT_NE(args.find("\n-k=" + password + "\n"), std::string::npos) << args;
    }
    EXPECT_TRUE(TempBaseEmpty());
  }
}

}  // namespace

namespace {

// An X display number with nothing behind it.
std::string UnusedDisplay() {
  for (int n = 4242;; n++)
    if (!Exists("/tmp/.X11-unix/X" + std::to_string(n)) && !Exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

// With no display variable, with one naming a display that does not exist,
// and with both variables naming display servers that record every client:
// each outcome is the one a real display gives, nothing is printed, and no
// connection to any display is even attempted.
TEST_F(SilentInstall, NeedsNoDisplayAndNeverConnectsToOne) {
  StandardPayload(5);
  const std::string plain = Py7zrArchive();
  MakeArchivePy7zr(dir_ / "copy.7z", payload(), "copy");
  const std::string crcError = Damage(ReadFile(dir_ / "copy.7z"), "payload data");
  MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string("k3y"));
  const std::string encrypted = ReadFile(dir_ / "enc.7z");
  struct Outcome {
    const char *name;
    const std::string &archive;
    std::string runProgram;
    std::vector<std::string> args;
    int expected;
  } outcomes[] = {
      {"success", plain, "setup", {"-s", "extra arg"}, 5},
      {"right key", encrypted, "setup", {"-s", "-k=k3y"}, 5},
      {"crc error", crcError, "setup", {"-s"}, 2},
      {"missing program", plain, "absent", {"-s"}, 2},
      {"wrong key", encrypted, "setup", {"-s", "-k=wrong"}, 2},
  };
  enum class Display { kUnset, kNonexistent, kRecording };
  for (const Display display : {Display::kUnset, Display::kNonexistent, Display::kRecording}) {
    for (const Outcome &o : outcomes) {
      SCOPED_TRACE(std::string(o.name) + ", display " + std::to_string(static_cast<int>(display)));
      ScratchDir sockets;
      FakeDisplays fakes(sockets.path());
      std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY"};
      if (display == Display::kNonexistent)
        env = {"DISPLAY=" + UnusedDisplay(), "WAYLAND_DISPLAY"};
      if (display == Display::kRecording)
        env = fakes.Environment();
      WriteInstallerFile("RunProgram=\"" + o.runProgram + "\"", o.archive);
      ClearRecords();

      const ProcessResult r = RunToEnd(o.args, env);
      EXPECT_EQ(r.exitCode, o.expected) << r.output;
      EXPECT_EQ(r.output, "") << "silent mode prints nothing";
      EXPECT_EQ(ProgramRan(), o.expected == 5);
      if (ProgramRan()) {
        const std::string cwd = ReadFile(rec() + "/cwd");
        const std::string tempDir = cwd.substr(0, cwd.size() - 1);
        std::string expectedArgs = tmp() + "/" + tempDir.substr(tempDir.rfind('/') + 1) + "/setup\n";
        for (const std::string &a : o.args)
          expectedArgs += a + "\n";
        EXPECT_EQ(ReadFile(rec() + "/args"), expectedArgs + "/m=" + RealPath(installer()) + "\n");
        EXPECT_EQ(ReadFile(rec() + "/tree"), "./link\n./setup\n./sub\n./sub/data.txt\n");
        EXPECT_EQ(ReadFile(rec() + "/details"), PayloadDetails());
      }
      EXPECT_TRUE(TempBaseEmpty());
      EXPECT_EQ(fakes.StopAndCount(), 0) << "a silent run connected to a display";
    }
  }
}

// A payload nested 2,000 folders deep (its deepest path near the length
// limit): every folder is made, the program finds the file at the bottom,
// and the whole tree is removed afterwards.
TEST_F(SilentInstall, TwoThousandFoldersDeepAreExtractedAndRemoved) {
  constexpr int kLevels = 2000;
  WriteFile(payload() + "/setup",
            "#!/bin/sh\n"
            "find . -name leaf.txt -exec cat {} + > \"$SFX_RECORD_DIR/leaf\"\n"
            "find . -type d | wc -l > \"$SFX_RECORD_DIR/folders\"\n",
            0755);
  // Made through descriptors, one level at a time.
  int fd = open(payload().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < kLevels; level++) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0) << level;
    fd = next;
  }
  const int leaf = openat(fd, "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  close(fd);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(write(leaf, "at the bottom\n", 14), 14);
  close(leaf);
  MakeArchiveBsdtar(dir_ / "deep.7z", payload());
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "deep.7z"));

  const ProcessResult r = RunSilent();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(rec() + "/leaf"), "at the bottom\n");
  EXPECT_EQ(ReadFile(rec() + "/folders"), std::to_string(kLevels + 1) + "\n");  // "." too
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
