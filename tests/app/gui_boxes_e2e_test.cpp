// The question box and the final error box of a graphical run, on a real
// X server, answered through the keyboard as a person would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/installer_builder.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

class GuiBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    MakeDirs(dir_ / "tmp");
    MakeDirs(dir_ / "rec");
    MakeDirs(dir_ / "payload");
    WriteFile(dir_ / "payload/setup", RecorderScript(0), 0755);
    MakeArchivePy7zr(dir_ / "a.7z", dir_ / "payload");
  }
  std::unique_ptr<BackgroundProcess> Start(const std::string &config) {
    WriteInstaller(dir_ / "inst", {config, false, ReadFile(dir_ / "a.7z"), ""});
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{dir_ / "inst"},
        std::vector<std::string>{"TMPDIR=" + (dir_ / "tmp"), "SFX_RECORD_DIR=" + (dir_ / "rec")},
        dir_ / "out");
  }
  ScratchDir dir_;
};

TEST_F(GuiBoxes, DeclinedQuestionEndsWithZeroAndExtractsNothing) {
  auto proc = Start("Title=\"Tarvelle example\" BeginPrompt=\"Install the example?\" RunProgram=\"setup\"");
  const std::string win = WaitForWindow("Install the example\\?", 20000);
  ASSERT_FALSE(win.empty()) << "question box did not appear; output: " << ReadFile(dir_ / "out");
  Screenshot("question_box");
  EXPECT_EQ(ListDir(dir_ / "tmp").size(), 0u) << "nothing is created before the answer";
  SendKeys(win, "alt+n");
  EXPECT_EQ(proc->Wait(20000), 0);
  EXPECT_FALSE(Exists(dir_ / "rec/args"));
  EXPECT_TRUE(ListDir(dir_ / "tmp").empty());
}

TEST_F(GuiBoxes, ClosingTheQuestionCountsAsNo) {
  auto proc = Start("BeginPrompt=\"Continue?\" RunProgram=\"setup\"");
  const std::string win = WaitForWindow("Continue\\?", 20000);
  ASSERT_FALSE(win.empty());
  sfxtest::Run({"xdotool", "windowclose", win});
  EXPECT_EQ(proc->Wait(20000), 0);
  EXPECT_FALSE(Exists(dir_ / "rec/args"));
}

TEST_F(GuiBoxes, ConfigErrorShowsOneErrorBoxThenExitsWithTwo) {
  auto proc = Start("RunProgram=setup");
  const std::string win = WaitForWindow("^Error$", 20000);
  ASSERT_FALSE(win.empty()) << "error box did not appear; output: " << ReadFile(dir_ / "out");
  Screenshot("error_box_config_failed");
  EXPECT_EQ(proc->Wait(300), -1) << "the stub waits until the box is closed";
  SendKeys(win, "Return");
  EXPECT_EQ(proc->Wait(20000), 2);
  EXPECT_TRUE(ListDir(dir_ / "tmp").empty());
}

}  // namespace
