// End-to-end graphical runs of real installer files (the built stub, a
// configuration block, optionally a logo, and an archive) on a real X
// server, driven from the keyboard as a person would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "gui/logo_png.h"
#include "tests/gui/gui_test_env.h"
#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

constexpr int kGenerousMs = 120000;  // a bound against hangs, not a speed goal

class GuiInstaller : public InstallerTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    MakeDirs(payload() + "/docs");
    WriteFile(payload() + "/setup", RecorderScript(0), 0755);
    WriteFile(payload() + "/docs/readme.txt", TextBytes(5000, 3));
  }
  std::unique_ptr<BackgroundProcess> Start(const std::string &config, const std::string &archive,
                                           const std::string &logo = "") {
    WriteInstallerFile(config, ReadFile(archive), logo);
    return InstallerTest::Start();
  }
  // A payload whose extraction takes several seconds (PPMd-coded text, one
  // folder, so it is never decoded in parallel): long enough that the
  // window's picture and the cancel key always land before it ends, even
  // on a busy machine.
  std::string LongArchive() {
    WriteFile(payload() + "/big.txt", TextBytes(48000000, 11));
    MakeArchiveBsdtar(dir_ / "long.7z", payload(), "7zip:compression=ppmd");
    return dir_ / "long.7z";
  }
  // The colour of one pixel of a PNG file, as "#RRGGBB".
  static std::string PixelAt(const std::string &png, int x, int y) {
    const ProcessResult r = sfxtest::Run({"convert", png, "-crop", "1x1+" + std::to_string(x) + "+" +
                                          std::to_string(y), "-depth", "8", "txt:-"});
    const size_t hash = r.output.find('#', r.output.find('\n'));  // past the header line
    return hash == std::string::npos ? r.output : r.output.substr(hash, 7);
  }
  // Shows the progress window of a long run, keeps its picture, cancels.
  std::string ProgressShotThenCancel(const std::string &name, const std::string &logo) {
    auto proc = Start("RunProgram=\"setup\"", LongArchive(), logo);
    const std::string progress = guitest::FindXWindow("^ Tarvelle Wizard$");
    if (progress.empty())
      return "";
    // A window just mapped may not be painted yet (all black): wait for the
    // light window background before keeping the picture.
    std::string shot;
    for (int tries = 0; tries < 10; tries++) {
      shot = guitest::TakeWindowShot(name, progress);
      if (PixelAt(shot, 5, 5) != "#000000")
        break;
      usleep(200000);
    }
    sfxtest::SendKeys(progress, "Escape");  // the same as Cancel
    const std::string box = guitest::FindXWindow("^Error$");
    EXPECT_FALSE(box.empty()) << Output();
    if (box.empty())
      return shot;
    guitest::TakeWindowShot(name + "_box", box);
    sfxtest::SendKeys(box, "Return");
    EXPECT_EQ(proc->Wait(kGenerousMs), 2);
    return shot;
  }
};

// The logo sits 10 pixels in from the window's top-left corner; its middle
// is at (34, 34).
constexpr int kLogoMiddle = 34;

TEST_F(GuiInstaller, YesToTheQuestionExtractsAndStartsTheProgram) {
  MakeArchivePy7zr(dir_ / "a.7z", payload());
  auto proc = Start("Title=\"Tarvelle example\" BeginPrompt=\"Install the example?\" "
                    "RunProgram=\"setup\"",
                    dir_ / "a.7z");
  const std::string question = guitest::FindXWindow("Install the example\\?");
  ASSERT_FALSE(question.empty()) << Output();
  guitest::TakeWindowShot("e2e_question", question);
  sfxtest::SendKeys(question, "alt+y");
  EXPECT_EQ(proc->Wait(kGenerousMs), 0) << Output();
  const std::string tree = ReadFile(rec() + "/tree");
  EXPECT_NE(tree.find("./docs/readme.txt"), std::string::npos) << tree;
  EXPECT_TRUE(TempBaseEmpty()) << "the temporary directory is removed";
}

TEST_F(GuiInstaller, CancelDuringALongExtractionFailsCleanlyAndTheAppendedLogoShows) {
  // A logo of our own after the block: solid red, twice the shown size.
  sfxtest::Run({"convert", "-size", "96x96", "xc:#e01010", "PNG32:" + (dir_ / "logo.png")});
  const std::string shot = ProgressShotThenCancel("e2e_progress_window", ReadFile(dir_ / "logo.png"));
  ASSERT_FALSE(shot.empty()) << Output();
  EXPECT_EQ(PixelAt(shot, kLogoMiddle, kLogoMiddle), "#E01010") << "the appended logo is shown";
  EXPECT_FALSE(ProgramRan()) << "the program is not started";
  EXPECT_TRUE(TempBaseEmpty()) << "the temporary directory is removed";
}

TEST_F(GuiInstaller, DamagedAppendedLogoGivesWayToTheEmbeddedOne) {
  WriteFile(dir_ / "embedded.png",
            std::string(reinterpret_cast<const char *>(kEmbeddedLogoPng), sizeof(kEmbeddedLogoPng)));
  const std::string damaged = std::string("\x89PNG\r\n\x1a\n", 8) + RandomBytes(300, 5);
  const std::string shot = ProgressShotThenCancel("e2e_progress_damaged_logo", damaged);
  ASSERT_FALSE(shot.empty()) << Output();
  EXPECT_EQ(PixelAt(shot, kLogoMiddle, kLogoMiddle), PixelAt(dir_ / "embedded.png", 24, 24));
  // The middle is white; a strongly coloured pixel tells the logo from the
  // window's own background.
  EXPECT_EQ(PixelAt(shot, kLogoMiddle - 14, kLogoMiddle - 14), PixelAt(dir_ / "embedded.png", 10, 10));
}

TEST_F(GuiInstaller, DamagedArchiveEndsWithOneErrorBox) {
  MakeArchivePy7zr(dir_ / "a.7z", payload(), "copy");
  std::string bytes = ReadFile(dir_ / "a.7z");
  bytes[32 + 100] ^= 0x5A;
  WriteFile(dir_ / "a.7z", bytes);
  auto proc = Start("RunProgram=\"setup\"", dir_ / "a.7z");
  const std::string box = guitest::FindXWindow("^Tarvelle Wizard - Error$");
  ASSERT_FALSE(box.empty()) << Output();
  guitest::TakeWindowShot("e2e_damaged_archive", box);
  sfxtest::SendKeys(box, "Return");
  // No further box: the run ends by itself with 2.
  EXPECT_EQ(proc->Wait(kGenerousMs), 2) << Output();
  EXPECT_NE(Output().find("CRC failed : "), std::string::npos) << Output();
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(GuiInstaller, TypedPasswordExtractsAndReachesTheProgram) {
  MakeArchivePy7zr(dir_ / "e.7z", payload(), "lzma2", "tarvelle");
  auto proc = Start("RunProgram=\"setup\"", dir_ / "e.7z");
  const std::string window = guitest::FindXWindow("^Tarvelle Wizard$");
  ASSERT_FALSE(window.empty()) << Output();
  sfxtest::TypeText(window, "tarvelle");
  guitest::TakeWindowShot("e2e_password", window);
  sfxtest::SendKeys(window, "Return");
  EXPECT_EQ(proc->Wait(kGenerousMs), 0) << Output();
  const std::vector<std::string> args = RecordedArgs();
  EXPECT_NE(std::find(args.begin(), args.end(), "/k=tarvelle"), args.end());
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(GuiInstaller, CancelledPasswordEndsWithTwo) {
  MakeArchivePy7zr(dir_ / "e.7z", payload(), "lzma2", "tarvelle");
  auto proc = Start("RunProgram=\"setup\"", dir_ / "e.7z");
  const std::string window = guitest::FindXWindow("^Tarvelle Wizard$");
  ASSERT_FALSE(window.empty()) << Output();
  sfxtest::SendKeys(window, "Escape");
  const std::string box = guitest::FindXWindow("^Error$");
  ASSERT_FALSE(box.empty()) << Output();
  guitest::TakeWindowShot("e2e_password_cancelled", box);
  sfxtest::SendKeys(box, "Return");
  EXPECT_EQ(proc->Wait(kGenerousMs), 2) << Output();
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
