// Graphical extraction of real archives (made by py7zr) on a real X
// server: the worker runs the extraction driver with the graphical
// callback while the GUI thread runs the progress dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "common/unknown.h"
#include "extract/extract_settings.h"
#include "extract/registry.h"
#include "extract/selection.h"
#include "gui/extract_callback_gui.h"
#include "gui/extract_thread.h"
#include "tests/gui/gui_test_env.h"
#include "tests/support/test_support.h"

namespace {

using guitest::WindowInfo;
using sfxtest::ReadFile;

using guitest::IsPasswordWindow;

// Extracts archives made from a small payload through the whole graphical path and compares the
// files on disk with the originals. The extraction call blocks the test's own thread, which serves
// as the GUI thread, so a second thread plays the person who waits for a window and answers it.
// The fixture owns the codecs, rules, settings and callback that a run borrows. What a run leaves
// in the callback and settings stays there, so a test that runs twice has to renew them.
class GuiExtraction : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped())
      return;
    sfxtest::MakeDirs(dir_ / "payload/docs");
    sfxtest::WriteFile(dir_ / "payload/setup", "#!/bin/sh\necho installed\n", 0755);
    sfxtest::WriteFile(dir_ / "payload/docs/readme.txt", sfxtest::TextBytes(20000, 7));
    sfxtest::WriteFile(dir_ / "payload/data.bin", sfxtest::RandomBytes(300000, 9));
    codecs_ = new CCodecs;
    ASSERT_EQ(codecs_->LoadRegistry(), S_OK);
    // The rule that selects everything is only pending until the commit, which provides the
    // Prefixes entry whose Head the runs pass on.
    rules_.AddPendingRule(true, L"*", true, true);
    rules_.CommitPendingRules(NPathMode::kFullPaths);
    settings_ = InstallerExtractSettings(sfxtest::Wide(dir_ / "out"));
    callback_ = new CExtractCallbackImp;
  }


  // Runs the extraction on the GUI thread while `person` acts.
  HRESULT Extract(const std::string &archive, const std::function<void()> &person = {}) {
    const UStringVector paths = {sfxtest::Wide(archive)};
    // The thread starts first because the extraction call does not return while a window waits for
    // an answer. Calling an empty std::function would throw on that thread and end the process, so
    // a run without a person gets a lambda that does nothing.
    std::thread personThread(person ? person : [] {});
    const HRESULT result = RunGuiExtraction(codecs_, paths, rules_.Prefixes.front().Head, settings_,
                                            messageShown_, callback_, nullptr);
    // Joining makes sure the person's checks are finished before the caller looks at the results,
    // and a thread that is still joinable must not be destroyed.
    personThread.join();
    return result;
  }

  void ExpectPayloadExtracted() {
    for (const char *name : {"setup", "docs/readme.txt", "data.bin"})
      EXPECT_EQ(ReadFile(dir_ / "out/" + name), ReadFile(dir_ / "payload/" + name)) << name;
  }

  sfxtest::ScratchDir dir_;
  CMyComPtr<CCodecs> codecs_;
  CSelectionRules rules_;
  CExtractSettings settings_;
  CMyComPtr<CExtractCallbackImp> callback_;
  bool messageShown_ = false;
};

TEST_F(GuiExtraction, CleanArchiveExtractsWithoutAnyBox) {
  sfxtest::MakeArchivePy7zr(dir_ / "a.7z", dir_ / "payload", "lzma2");
  EXPECT_EQ(Extract(dir_ / "a.7z"), S_OK);
  EXPECT_TRUE(messageShown_) << "the outcome was presented (no box needed)";
  // The run works on the fixture's own settings, so the folder it used, ending in a slash, can be
  // read back here.
  EXPECT_EQ(settings_.OutputDir, sfxtest::Wide(dir_ / "out/"));
  ExpectPayloadExtracted();
  EXPECT_EQ(callback_->ArchiveErrors, 0u);
  EXPECT_FALSE(callback_->MessagesReported);
  EXPECT_EQ(callback_->Progress, nullptr) << "the dialog is gone with the run";
}

TEST_F(GuiExtraction, DamagedArchiveEndsWithOneErrorBoxListingTheMessages) {
  // The copy method stores the bytes unchanged, so the damage below alters file content and
  // nothing else: the archive still opens and only a checksum fails. A 7z file begins with a
  // 32-byte header, hence the 32 in the offset.
  sfxtest::MakeArchivePy7zr(dir_ / "a.7z", dir_ / "payload", "copy");
  std::string bytes = ReadFile(dir_ / "a.7z");
  bytes[32 + 1000] ^= 0x55;  // inside the stored data of the first file
  sfxtest::WriteFile(dir_ / "a.7z", bytes);
  testing::internal::CaptureStdout();
  const HRESULT result = Extract(dir_ / "a.7z", [] {
    const std::string box = guitest::XWindowOf(L"Tarvelle Wizard - Error");
    ASSERT_FALSE(box.empty());
    guitest::TakeWindowShot("extraction_damaged_box", box);
    guitest::TakeScreenshot("extraction_damaged_screen");
    sfxtest::SendKeys(box, "Return");
  });
  const std::string printed = testing::internal::GetCapturedStdout();
  // A damaged item does not make the run itself fail. Only MessagesReported tells the caller, so a
  // caller has to look at both.
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(messageShown_);
  EXPECT_TRUE(callback_->MessagesReported);
  EXPECT_NE(printed.find(dir_ / "a.7z\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("CRC failed : "), std::string::npos) << printed;
}

TEST_F(GuiExtraction, EncryptedArchiveAsksForThePasswordOnce) {
  // Encrypted headers need the password just to open the archive, encrypted data only when the
  // files are unpacked, so the two rounds ask at different stages.
  for (bool encryptHeaders : {false, true}) {
    SCOPED_TRACE(encryptHeaders ? "encrypted headers" : "encrypted data");
    sfxtest::RemoveTree(dir_ / "out");
    // The old callback still holds the password from the first round. With it no window would
    // appear and the person would wait in vain.
    callback_ = new CExtractCallbackImp;
    settings_.OutputDir = sfxtest::Wide(dir_ / "out");
    sfxtest::MakeArchivePy7zr(dir_ / "e.7z", dir_ / "payload", "lzma2", "tarvelle", encryptHeaders);
    const HRESULT result = Extract(dir_ / "e.7z", [] {
      WindowInfo w;
      ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
      const std::string xWindow = guitest::XWindowOf(L"Tarvelle Wizard");
      sfxtest::TypeText(xWindow, "tarvelle");
      guitest::TakeWindowShot("extraction_password", xWindow);
      sfxtest::SendKeys(xWindow, "Return");
    });
    EXPECT_EQ(result, S_OK);
    ExpectPayloadExtracted();
    EXPECT_TRUE(callback_->HasPassword);
    EXPECT_EQ(callback_->Password, L"tarvelle");
    EXPECT_FALSE(callback_->MessagesReported);
  }
}

TEST_F(GuiExtraction, CancelledPasswordFailsTheRun) {
  sfxtest::MakeArchivePy7zr(dir_ / "e.7z", dir_ / "payload", "lzma2", "tarvelle");
  const HRESULT result = Extract(dir_ / "e.7z", [] {
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
    guitest::ClickItem(*w.Item(wxID_CANCEL));
  });
  // Declining the password cancels the run.
  EXPECT_EQ(result, E_ABORT) << "a run without the password must not count as a success";
  EXPECT_FALSE(callback_->HasPassword);
  EXPECT_NE(ReadFile(dir_ / "out/data.bin"), ReadFile(dir_ / "payload/data.bin"));
}

// A missing archive or a folder in its place: the run fails with one box
// captioned "Tarvelle Wizard" that says just that.
TEST_F(GuiExtraction, MissingArchiveOrFolderEndsWithItsTextInOneBox) {
  sfxtest::MakeDirs(dir_ / "folder.7z");
  const std::pair<std::string, const wchar_t *> cases[] = {
      {dir_ / "missing.7z", L"there is no such archive"},
      {dir_ / "folder.7z", L"can't decompress folder"}};
  for (const auto &[path, text] : cases) {
    SCOPED_TRACE(path);
    const UStringVector paths = {sfxtest::Wide(path)};
    // Wiring the worker by hand gives access to its Result, FinishedNormally and Progress after
    // the run. It takes plain pointers to the paths, selection and settings, so these have to
    // outlive StartWithDialog.
    CThreadExtracting worker;
    worker.Codecs = codecs_;
    worker.ArchivePaths = &paths;
    worker.Selection = &rules_.Prefixes.front().Head;
    worker.Settings = &settings_;
    callback_->Progress = &worker.Progress;
    worker.SetCallback(callback_);
    callback_->ResetForRun();
    std::thread person([] {
      const std::string box = guitest::XWindowOf(L"Tarvelle Wizard");
      ASSERT_FALSE(box.empty());
      sfxtest::SendKeys(box, "Return");
    });
    // Zero comes back although the run fails: the failure is found in worker.Result, not in this
    // return value.
    EXPECT_EQ(worker.StartWithDialog(L"Tarvelle Wizard", nullptr), 0);
    person.join();
    // The dialog is a member of the worker and dies at the end of this round, while the callback
    // goes on to the next one.
    callback_->Progress = nullptr;
    EXPECT_EQ(worker.Result, E_FAIL);
    EXPECT_TRUE(worker.FinishedNormally);
    EXPECT_TRUE(worker.Progress.ResultsShown);
    EXPECT_EQ(worker.Progress.State.FinalError(), text);
  }
}

TEST_F(GuiExtraction, UnusableOutputFolderIsReportedWithoutStartingTheWorker) {
  sfxtest::MakeArchivePy7zr(dir_ / "a.7z", dir_ / "payload", "lzma2");
  // With a null buffer getcwd allocates the string, which is freed below. The working directory
  // belongs to the whole process, so it has to be put back for the tests that follow.
  char *previous = getcwd(nullptr, 0);
  sfxtest::MakeDirs(dir_ / "gone");
  // Removing the folder while it is the current one leaves the process without a path for it, so
  // an empty output folder cannot be turned into a full path.
  ASSERT_EQ(chdir((dir_ / "gone").c_str()), 0);
  sfxtest::RemoveTree(dir_ / "gone");
  settings_.OutputDir.clear();  // the current folder, which no longer exists
  const HRESULT result = Extract(dir_ / "a.7z", [] {
    const std::string box = guitest::XWindowOf(L"7-Rod");
    ASSERT_FALSE(box.empty());
    guitest::TakeWindowShot("extraction_bad_output_dir", box);
    sfxtest::SendKeys(box, "Return");
  });
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_TRUE(messageShown_);
  EXPECT_EQ(callback_->Progress, nullptr) << "no worker was wired";
}

}  // namespace
