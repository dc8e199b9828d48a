// End-to-end runs of installers whose archives attack the run itself:
// folder items naming the private directory, a folder below a file, and
// header bombs. Archives come from tests/support/raw7z.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

constexpr uint32_t kUnixAttrib = 0x8000;
uint32_t DirAttrib(unsigned mode) { return kUnixAttrib | 0x10 | ((040000 | mode) << 16); }
uint32_t FileAttrib(unsigned mode) { return kUnixAttrib | 0x20 | ((0100000 | mode) << 16); }

// Programs for the payload: one records the mode of the directory it runs
// in, the other that it ran.
const char kModeRecorder[] = "#!/bin/sh\nstat -c %a . > \"$SFX_RECORD_DIR/mode\"\n";
const char kRanRecorder[] = "#!/bin/sh\ntouch \"$SFX_RECORD_DIR/ran\"\n";

class HostileInstall : public InstallerTest {
 protected:
  // raw7z.py with a JSON item list, or with "--bomb KIND COUNT".
  std::string Raw7z(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {SystemPython(), SourceDir() + "/tests/support/raw7z.py", dir_ / "a.7z"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult made = sfxtest::Run(argv);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return ReadFile(dir_ / "a.7z");
  }
  std::string RawArchive(const std::string &itemsJson) {
    WriteFile(dir_ / "items.json", itemsJson);
    return Raw7z({dir_ / "items.json"});
  }
  ProcessResult Install(const std::string &archive) {
    WriteInstallerFile("RunProgram=\"setup\"", archive);
    return RunToEnd({"-s"});
  }
};

std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

std::string JsonItem(const std::string &name, bool dir, bool anti, uint32_t attrib, const std::string &data = "") {
  return "{\"name\":" + JsonString(name) + ",\"dir\":" + (dir ? "true" : "false") +
         ",\"anti\":" + (anti ? "true" : "false") + ",\"attrib\":" + std::to_string(attrib) +
         ",\"data\":" + JsonString(data) + "}";
}

// Folder items whose names come to nothing, with mode 0777 and as
// anti-items, never touch the private directory: the program finds it
// 0700 even under umask 000, and the run ends normally.
TEST_F(HostileInstall, DotFolderItemsKeepTheDirectoryPrivate) {
  std::string items = "[";
  for (const char *name : {".", "", "/", "..", "./."}) {
    items += JsonItem(name, true, true, DirAttrib(0777)) + ",";  // an anti-item first, on the empty directory
    items += JsonItem(name, true, false, DirAttrib(0777)) + ",";
  }
  items += JsonItem("setup", false, false, FileAttrib(0755), kModeRecorder);
  items += "]";
  const std::string archive = RawArchive(items);
  const mode_t oldMask = umask(0);
  const ProcessResult r = Install(archive);
  umask(oldMask);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(rec() + "/mode"), "700\n");
  EXPECT_TRUE(TempBaseEmpty());
}

// A folder item that cannot be made fails the run like any item error.
TEST_F(HostileInstall, FolderBelowAFileFailsTheRun) {
  const std::string archive = RawArchive("[" + JsonItem("f", false, false, FileAttrib(0644), "plain") + "," +
                                         JsonItem("f/d", true, false, DirAttrib(0755)) + "," +
                                         JsonItem("setup", false, false, FileAttrib(0755), kRanRecorder) +
                                         "]");
  const ProcessResult r = Install(archive);
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_FALSE(Exists(rec() + "/ran"));
  EXPECT_TRUE(TempBaseEmpty());
}

// A few KiB declaring millions of records: a clean failure, and the stub's
// peak memory stays within 64 MiB of a run with a one-file archive.
TEST_F(HostileInstall, HeaderBombsFailWithinMemory) {
  const ProcessResult idle = Install(RawArchive(
      "[" + JsonItem("setup", false, false, FileAttrib(0755), kRanRecorder) + "]"));
  ASSERT_EQ(idle.exitCode, 0) << idle.output;
  ASSERT_TRUE(Exists(rec() + "/ran"));
  ASSERT_EQ(unlink((rec() + "/ran").c_str()), 0);
  struct Bomb {
    const char *kind;
    const char *count;
  } bombs[] = {{"items", "60000000"}, {"pack-streams", "16000000"}};
  for (const Bomb &b : bombs) {
    SCOPED_TRACE(b.kind);
    const std::string archive = Raw7z({"--bomb", b.kind, b.count});
    ASSERT_LT(archive.size(), 64u << 10);
    const ProcessResult r = Install(archive);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_FALSE(Exists(rec() + "/ran"));
    EXPECT_TRUE(TempBaseEmpty());
    EXPECT_LT(r.peakRssKiB - idle.peakRssKiB, 64 << 10)
        << "peak " << r.peakRssKiB / 1024 << " MiB against " << idle.peakRssKiB / 1024 << " MiB idle";
  }
}

}  // namespace
