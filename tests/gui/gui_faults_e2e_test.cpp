// Graphical runs that go wrong, on a real X server: a wrong password typed
// into the password window, an error list longer than the screen, a
// program that cannot start, too little room for the payload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "tests/gui/gui_test_env.h"
#include "tests/support/installer_test.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using namespace sfxtest;

// Builds an installer whose run goes wrong, starts it as a background process and answers its
// windows through the X server. The order matters: payload files are written first, then packed
// into an archive, which Start places in the installer file just before launching it. Each test
// ends by waiting for the exit code, and some also check that the program did not run or that no
// temporary files remain.
constexpr int kGenerousMs = 120000;  // a bound against hangs, not a speed goal

// SetUp leaves one executable script in the payload, and the tests add to it or replace it before
// they make their archive.
class GuiFaults : public InstallerTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    WriteFile(payload() + "/setup", RecorderScript(0), 0755);
  }
  // The configuration is the same for all runs. Giving tmpBase sets TMPDIR for the started
  // process, so it unpacks there instead of in the fixture's usual place.
  std::unique_ptr<BackgroundProcess> Start(const std::string &archive,
                                           const std::vector<std::string> &args = {},
                                           const std::string &tmpBase = "") {
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(archive));
    if (tmpBase.empty())
      return InstallerTest::Start(args);
    return InstallerTest::Start(args, {"TMPDIR=" + tmpBase});
  }
  // Types text into a newly shown password window; returns its id.
  std::string AnswerPasswordWindow(const std::string &text, const std::string &previous = "") {
    // All password windows share one title, and the one just answered may still be open. Finding
    // it again therefore counts as finding nothing, and the search goes on for up to about 60
    // seconds. An empty result means that no new window came.
    std::string window;
    const time_t until = time(nullptr) + 60;
    while ((window.empty() || window == previous) && time(nullptr) < until) {
      window = WaitForWindow("^Tarvelle Wizard$", 200);
      // The old window is found at once, so without this pause the loop would spin until it
      // closes.
      if (window == previous)
        usleep(100000);
    }
    if (window.empty() || window == previous)
      return "";
    sfxtest::TypeText(window, text);
    sfxtest::SendKeys(window, "Return");
    return window;
  }
  // Geometry of an X window: {x, y, width, height}.
  static std::vector<int> Geometry(const std::string &window) {
    const ProcessResult r = sfxtest::Run({"xdotool", "getwindowgeometry", "--shell", window});
    std::vector<int> g(4, -1);
    const char *keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (int i = 0; i < 4; i++) {
      // The line break in front ties the key to the start of a line, and the 1 added below skips
      // it: for "\nX=40" parsing begins at "40". A key that is not found leaves -1.
      const size_t at = r.output.find(std::string("\n") + keys[i]);
      if (at != std::string::npos)
        g[i] = std::atoi(r.output.c_str() + at + 1 + std::strlen(keys[i]));
    }
    return g;
  }
  static int ScreenHeight() {
    const ProcessResult r = sfxtest::Run({"xdotool", "getdisplaygeometry"});
    // The output is width, space, height, so "1280 1024" gives 1024.
    return std::atoi(r.output.c_str() + r.output.find(' ') + 1);
  }
};

TEST_F(GuiFaults, WrongPasswordIsAskedForAgain) {
  MakeArchivePy7zr(dir_ / "e.7z", payload(), "lzma2", std::string("tarvelle"));
  auto proc = Start(dir_ / "e.7z");
  const std::string first = AnswerPasswordWindow("wrong");
  ASSERT_FALSE(first.empty()) << Output();
  // Passing the first window's id keeps the right password from being typed into the window that
  // was already answered.
  const std::string second = AnswerPasswordWindow("tarvelle", first);
  ASSERT_FALSE(second.empty()) << "no second password window: " << Output();
  EXPECT_EQ(proc->Wait(kGenerousMs), 0) << Output();
  const std::vector<std::string> args = RecordedArgs();
  EXPECT_NE(std::find(args.begin(), args.end(), "/k=tarvelle"), args.end());
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(GuiFaults, ThreeWrongPasswordsEndTheRun) {
  for (const bool encryptHeaders : {false, true}) {
    SCOPED_TRACE(encryptHeaders ? "encrypted header" : "encrypted content");
    MakeArchivePy7zr(dir_ / "e.7z", payload(), "lzma2", std::string("tarvelle"), encryptHeaders);
    auto proc = Start(dir_ / "e.7z");
    std::string previous;
    for (int attempt = 1; attempt <= 3; attempt++) {
      SCOPED_TRACE(attempt);
      previous = AnswerPasswordWindow("wrong" + std::to_string(attempt), previous);
      ASSERT_FALSE(previous.empty()) << Output();
    }
    // The last try's errors are shown; no fourth window.
    const std::string box = guitest::FindXWindow("Error");
    ASSERT_FALSE(box.empty()) << Output();
    // The anchored title does not match the error box that is still open, so an empty answer means
    // that no further password window came up.
    EXPECT_EQ(WaitForWindow("^Tarvelle Wizard$", 500), "");
    sfxtest::SendKeys(box, "Return");
    EXPECT_EQ(proc->Wait(kGenerousMs), 2) << Output();
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
}

TEST_F(GuiFaults, LongErrorListFitsOnTheScreen) {
  // With the script from SetUp this makes 221 files, each of which adds its own line to the errors
  // under a wrong password.
  for (int i = 0; i < 220; i++)
    WriteFile(payload() + "/f" + std::to_string(i), "content " + std::to_string(i));
  MakeArchivePy7zr(dir_ / "e.7z", payload(), "copy", std::string("tarvelle"));
  // The password comes from the command line, so no window asks for it and the run goes straight
  // to the error list.
  auto proc = Start(dir_ / "e.7z", {"-k=wrong"});
  const std::string box = guitest::FindXWindow("^Tarvelle Wizard - Error$");
  ASSERT_FALSE(box.empty()) << Output();
  usleep(500000);  // let the window reach its final size
  guitest::TakeScreenshot("e2e_long_error_list");
  const std::vector<int> g = Geometry(box);
  const int screen = ScreenHeight();
  ASSERT_GT(screen, 0);
  EXPECT_GT(g[3], 0);
  // Top edge plus height is the bottom edge. The checks around it also catch the -1 left by a
  // failed geometry query.
  EXPECT_LE(g[1] + g[3], screen) << "the box runs off the screen: y " << g[1] << " height " << g[3];
  EXPECT_GE(g[1], 0);
  sfxtest::SendKeys(box, "Return");
  EXPECT_EQ(proc->Wait(kGenerousMs), 2) << Output();
  // Standard output keeps every line.
  const std::string out = Output();
  EXPECT_GE(std::count(out.begin(), out.end(), '\n'), 200) << out.substr(0, 2000);
}

TEST_F(GuiFaults, ProgramThatCannotStartShowsOneErrorBox) {
  // This replaces the script from SetUp. Extraction succeeds and only the launch fails, which
  // gives exit code 255 instead of the 2 seen after failed extractions.
  WriteFile(payload() + "/setup", RecorderScript(0), 0644);  // no execute bit
  MakeArchivePy7zr(dir_ / "a.7z", payload());
  auto proc = Start(dir_ / "a.7z");
  const std::string box = guitest::FindXWindow("^Error$");
  ASSERT_FALSE(box.empty()) << "no error box: " << Output();
  guitest::TakeWindowShot("e2e_program_cannot_start", box);
  EXPECT_EQ(proc->Wait(300), -1) << "the stub waits until the box is closed";
  sfxtest::SendKeys(box, "Return");
  EXPECT_EQ(proc->Wait(kGenerousMs), 255) << Output();
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(GuiFaults, TooLittleRoomShowsTheSizesInABox) {
  const std::string tiny = dir_ / "tiny";
  // The file system holds 1 MiB while the payload below has a file of 3 << 20 bytes, 3 MiB. The
  // mount object has to live until the end of the test.
  TmpfsMount mount(tiny, "size=1m");
  if (!mount.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount.error() << ")";
  WriteFile(payload() + "/big", RandomBytes(3 << 20, 9));
  MakeArchivePy7zr(dir_ / "a.7z", payload());
  auto proc = Start(dir_ / "a.7z", {}, tiny);
  const std::string box = guitest::FindXWindow("^Tarvelle Wizard$");
  ASSERT_FALSE(box.empty()) << "no error box: " << Output();
  guitest::TakeWindowShot("e2e_not_enough_space", box);
  sfxtest::SendKeys(box, "Return");
  EXPECT_EQ(proc->Wait(kGenerousMs), 2) << Output();
  EXPECT_FALSE(ProgramRan());
  // TMPDIR pointed at the small file system in this run, so leftovers are looked for there and not
  // with TempBaseEmpty.
  EXPECT_TRUE(IsEmptyDir(tiny));
}

}  // namespace
