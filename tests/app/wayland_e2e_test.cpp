// Graphical installs on a real Wayland compositor (Weston) and no X
// display: nested in the test run's X server (a seat with keyboard and
// pointer) the progress window shows and the program's status comes
// back; a compositor that goes away ends the run as a lost X display
// does; a compositor without a seat never crashes the installer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages.h"
#include "tests/support/installer_test.h"
#include "tests/support/weston_compositor.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;

class Wayland : public InstallerTest {
 protected:
  void SetUp() override {
    WriteFile(payload() + "/setup", RecorderScript(5), 0755);
    MakeArchivePy7zr(dir_ / "quick.7z", payload());
  }
  // An archive that takes seconds to extract but little to store.
  std::string SlowArchive() {
    MakeDirs(dir_ / "large");
    WriteFile(dir_ / "large/setup", RecorderScript(5), 0755);
    WriteFile(dir_ / "large/zeros.bin", "");
    EXPECT_EQ(truncate((dir_ / "large/zeros.bin").c_str(), 300 << 20), 0);
    MakeArchiveBsdtar(dir_ / "slow.7z", dir_ / "large", "7zip:compression=lzma2,7zip:compression-level=1");
    return ReadFile(dir_ / "slow.7z");
  }
  bool ExtractionStarted() const {
    for (const std::string &name : ListDir(tmp()))
      if (!ListDir(tmp() + "/" + name).empty())
        return true;
    return false;
  }
  std::unique_ptr<BackgroundProcess> StartOn(const WestonCompositor &compositor) const {
    std::vector<std::string> env = compositor.ClientEnvironment();
    env.push_back("NO_AT_BRIDGE=1");
    return Start({}, env);
  }
};

TEST_F(Wayland, NestedCompositorShowsTheProgressWindowAndGivesTheProgramsStatus) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the compositor is nested in the tests' X server";
  WestonCompositor compositor("x11-backend.so");
  ASSERT_TRUE(compositor.Running()) << compositor.Log();
  WriteInstallerFile("RunProgram=\"setup\"", SlowArchive());
  auto stub = StartOn(compositor);
  ASSERT_TRUE(WaitUntil([this] { return ExtractionStarted(); }, kTimeoutMs)) << Output();
  usleep(300000);  // the window is drawn by now
  Screenshot("wayland_progress_window");
  EXPECT_EQ(stub->Wait(kTimeoutMs), 5) << Output();
  EXPECT_TRUE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

// The compositor goes while the password window waits in the middle of
// the extraction (the temporary directory is there, and stays there
// until the window is answered, so the moment is certain).
TEST_F(Wayland, CompositorThatGoesAwayEndsTheRunWithTwoAndLeavesNothing) {
  WestonCompositor compositor("x11-backend.so");
  ASSERT_TRUE(compositor.Running()) << compositor.Log();
  MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string("pw"));
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "enc.7z"));
  auto stub = StartOn(compositor);
  ASSERT_TRUE(WaitUntil([this] { return !ListDir(tmp()).empty(); }, kTimeoutMs)) << Output();
  usleep(500000);  // the password window is up by now
  compositor.Kill();
  EXPECT_EQ(stub->Wait(kTimeoutMs), 2) << Output();
  const std::string out = Output();
  const std::string line = std::string(kDisplayLost) + "\n";
  EXPECT_TRUE(out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0)
      << "the last line is not the reason: " << out;
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(WaitUntil([this] { return ListDir(tmp()).empty(); }, kTimeoutMs)) << TempBaseEmpty();
}

// No seat, so no keyboard: such a display counts as none. Without a
// terminal the run then fails with its one line, and nothing is left.
TEST_F(Wayland, CompositorWithoutASeatNeverCrashesTheInstaller) {
  WestonCompositor compositor("headless-backend.so");
  ASSERT_TRUE(compositor.Running()) << compositor.Log();
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "quick.7z"));
  auto stub = StartOn(compositor);
  EXPECT_EQ(stub->Wait(kTimeoutMs), 2) << Output();
  EXPECT_NE(Output().find(kNoDisplayNoTerminal), std::string::npos) << Output();
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
