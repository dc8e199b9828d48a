// Every way a run can end leaves nothing behind. The process the user
// started watches the working process: a working process killed with
// SIGKILL or crashing, during extraction or while the program runs, and a
// watcher killed with SIGKILL, each leave the temporary base empty once
// the program (if it was started) has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/messages.h"
#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;

// The processes whose parent is pid.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  for (const std::string &name : ListDir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (parent == pid && state != 'Z')
      children.push_back(std::stoi(name));
  }
  return children;
}

class WatchedRun : public InstallerTest {
 protected:
  void SetUp() override {
    // A program that takes its time, and says when it began and ended.
    WriteFile(payload() + "/setup",
              "#!/bin/sh\n"
              "echo started > \"$SFX_RECORD_DIR/started\"\n"
              "sleep 2\n"
              "echo ended > \"$SFX_RECORD_DIR/ended\"\n"
              "exit 7\n",
              0755);
    MakeArchivePy7zr(dir_ / "quick.7z", payload());
    // An archive that takes seconds to extract but little to store.
    WriteFile(payload() + "/zeros.bin", "");
    EXPECT_EQ(truncate((payload() + "/zeros.bin").c_str(), 300 << 20), 0);
    MakeArchiveBsdtar(dir_ / "slow.7z", payload(), "7zip:compression=lzma2,7zip:compression-level=1");
  }
  bool ExtractionStarted() const {
    for (const std::string &name : ListDir(tmp()))
      if (!ListDir(tmp() + "/" + name).empty())
        return true;
    return false;
  }
};

TEST_F(WatchedRun, NothingIsLeftWhicheverProcessIsKilled) {
  enum Phase { kExtracting, kProgramRunning };
  enum Victim { kWorker, kWatcher };
  struct Case {
    const char *name;
    Phase phase;
    Victim victim;
    int signal;
    bool silent;
  } cases[] = {
      {"working process killed while extracting", kExtracting, kWorker, SIGKILL, false},
      {"working process killed while extracting, silent", kExtracting, kWorker, SIGKILL, true},
      {"working process crashes while extracting", kExtracting, kWorker, SIGSEGV, false},
      {"working process killed while the program runs", kProgramRunning, kWorker, SIGKILL, false},
      {"watcher killed while extracting", kExtracting, kWatcher, SIGKILL, true},
      {"watcher killed while the program runs", kProgramRunning, kWatcher, SIGKILL, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / (c.phase == kExtracting ? "slow.7z" : "quick.7z")));
    // Without a display and a terminal only silent runs go on; the
    // others tell about the end on standard error, in the graphical mode.
    auto watcher = Start(c.silent ? std::vector<std::string>{"-s"} : std::vector<std::string>{},
                         {"WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"});
    const bool ready = c.phase == kExtracting ? WaitUntil([this] { return ExtractionStarted(); }, kTimeoutMs)
                                              : WaitUntil([this] { return Exists(rec() + "/started"); }, kTimeoutMs);
    ASSERT_TRUE(ready) << Output();
    const std::vector<int> workers = ChildrenOf(watcher->Pid());
    ASSERT_EQ(workers.size(), 1u) << "the watcher has one working process";
    kill(c.victim == kWorker ? workers[0] : watcher->Pid(), c.signal);

    const int code = watcher->Wait(kTimeoutMs);
    if (c.victim == kWorker) {
      EXPECT_EQ(code, 2) << Output();
      const std::string told = std::string(kWorkEndedUnexpectedly) + " (signal " + std::to_string(c.signal) + ")\n";
      if (c.silent) {
        EXPECT_EQ(Output(), "");
      } else {
        EXPECT_NE(Output().find(told), std::string::npos) << Output();
      }
    } else {
      EXPECT_EQ(code, 128 + c.signal);
    }
    // The working process (or the watcher) removes the directory once
    // the program has ended.
    EXPECT_TRUE(WaitUntil([this] { return ListDir(tmp()).empty(); }, kTimeoutMs)) << TempBaseEmpty();
    if (c.phase == kProgramRunning && c.victim == kWorker) {
      EXPECT_TRUE(Exists(rec() + "/ended")) << "the directory went before the program ended";
    }
    if (c.phase == kExtracting) {
      EXPECT_FALSE(Exists(rec() + "/started")) << "the program was started";
    }
  }
}

// The usual ends pass through the watcher unchanged: the program's status.
TEST_F(WatchedRun, TheProgramsStatusComesBack) {
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "quick.7z"));
  const ProcessResult r = RunToEnd({"-s"});
  EXPECT_EQ(r.exitCode, 7) << r.output;
  EXPECT_TRUE(Exists(rec() + "/ended"));
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
