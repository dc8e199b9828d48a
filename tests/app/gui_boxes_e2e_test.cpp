// The question box and the final error box of a graphical run, on a real
// X server, answered through the keyboard as a person would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

// Each test supplies its own config and looks for the resulting window by its title. The expected
// title is a regular expression, so a question mark in it is escaped.
class GuiBoxes : public InstallerTest {
 protected:
  // The archive is built once per test, before any config is known. Start can then join it to
  // whatever config the test needs.
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    WriteFile(payload() + "/setup", RecorderScript(0), 0755);
    MakeArchivePy7zr(dir_ / "a.7z", payload());
  }
  // This hides the base class's Start, hence the qualified call at its end. The installer file
  // must be complete before that call launches it.
  std::unique_ptr<BackgroundProcess> Start(const std::string &config) {
    WriteInstallerFile(config, ReadFile(dir_ / "a.7z"));
    return InstallerTest::Start();
  }
};

TEST_F(GuiBoxes, DeclinedQuestionEndsWithZeroAndExtractsNothing) {
  auto proc = Start("Title=\"Tarvelle example\" BeginPrompt=\"Install the example?\" RunProgram=\"setup\"");
  const std::string win = WaitForWindow("Install the example\\?", 20000);
  ASSERT_FALSE(win.empty()) << "question box did not appear; output: " << Output();
  Screenshot("question_box");
  EXPECT_TRUE(TempBaseEmpty()) << "nothing is created before the answer";
  SendKeys(win, "alt+n");
  EXPECT_EQ(proc->Wait(20000), 0);
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(GuiBoxes, ClosingTheQuestionCountsAsNo) {
  auto proc = Start("BeginPrompt=\"Continue?\" RunProgram=\"setup\"");
  const std::string win = WaitForWindow("Continue\\?", 20000);
  ASSERT_FALSE(win.empty());
  // Here the window itself is closed and no button is pressed, yet the exit code must still be 0,
  // as for a declined question.
  sfxtest::Run({"xdotool", "windowclose", win});
  EXPECT_EQ(proc->Wait(20000), 0);
  EXPECT_FALSE(ProgramRan());
}

TEST_F(GuiBoxes, ConfigErrorShowsOneErrorBoxThenExitsWithTwo) {
  // The value lacks the quotes used in the other configs, which makes this config fail.
  auto proc = Start("RunProgram=setup");
  const std::string win = WaitForWindow("^Error$", 20000);
  ASSERT_FALSE(win.empty()) << "error box did not appear; output: " << Output();
  Screenshot("error_box_config_failed");
  // Wait gives -1 while the process still runs after 300 ms, so the exit code 2 can only follow
  // the key press.
  EXPECT_EQ(proc->Wait(300), -1) << "the stub waits until the box is closed";
  SendKeys(win, "Return");
  EXPECT_EQ(proc->Wait(20000), 2);
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
