/*
 * Feeds DecideAfterExtraction hand-filled extraction reports and a scratch directory of real
 * files, so no installer has to run. One test takes a table of results through to exit code,
 * message and launch. The other varies the password and the last argument to pin down when the
 * password goes on to the program.
 */
#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/run_outcome.h"
#include "extract/file_names.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::ScratchDir;

TEST(DecideAfterExtraction, OutcomeTable) {
  ScratchDir dir;
  sfxtest::WriteFile(dir / "setup", "#!/bin/sh\n", 0755);
  sfxtest::MakeDirs(dir / "bin");
  sfxtest::WriteFile(dir / "bin/run", "#!/bin/sh\n", 0755);
  sfxtest::MakeDirs(dir / "folder");
  // Passed with its trailing slash: the launch rows expect exactly one between directory and
  // RunProgram, also for "bin/run".
  const UString temp = NarrowToWide(dir.path() + "/");
  struct Case {
    const char *name;
    HRESULT result;
    // Either flag leaves the message empty on a failed run, so nothing is reported twice. An abort
    // differs: with shown set, E_FAIL gives no text but E_ABORT still gives "Process failure!".
    bool shown, counted;
    const wchar_t *runProgram;
    int code;
    const wchar_t *message;
    bool launch;
  } cases[] = {
      {"abort", E_ABORT, true, false, L"setup", 2, L"Process failure!", false},
      {"failure, nothing shown", E_FAIL, false, false, L"setup", 2, L"Process failure!", false},
      {"failure after a message", E_FAIL, true, false, L"setup", 2, L"", false},
      {"errors counted", S_OK, false, true, L"setup", 2, L"", false},
      {"no RunProgram", S_OK, false, false, L"", 2, L"Can not resolve the executable file name!", false},
      {"program missing", S_OK, false, false, L"absent", 2, L"Can not find excutable file!", false},
      {"program is a folder", S_OK, false, false, L"folder", 2, L"Can not find excutable file!", false},
      {"program found", S_OK, false, false, L"setup", 0, L"", true},
      {"program in a subfolder", S_OK, false, false, L"bin/run", 0, L"", true},
  };
  for (const Case &c : cases) {
    CExtractionReport r;
    r.Result = c.result;
    r.MessageShown = c.shown;
    r.ErrorsCounted = c.counted;
    const CRunDecision d = DecideAfterExtraction(r, c.runProgram, temp, false);
    EXPECT_EQ(d.ExitCode, c.code) << c.name;
    EXPECT_EQ(d.Message, c.message) << c.name;
    EXPECT_EQ(d.Launch, c.launch) << c.name;
    // Rows that launch nothing leave ProgramPath unchecked.
    if (c.launch) {
      EXPECT_EQ(d.ProgramPath, dir.path() + "/" + WideToNarrow(c.runProgram));
    }
  }
}

TEST(DecideAfterExtraction, OnlyATypedPasswordIsPassedOn) {
  ScratchDir dir;
  sfxtest::WriteFile(dir / "setup", "", 0755);
  const UString temp = NarrowToWide(dir.path() + "/");
  CExtractionReport r;
  r.Result = S_OK;
  r.Password = L"secret";
  EXPECT_TRUE(DecideAfterExtraction(r, L"setup", temp, false).PassPassword);
  // Same report, only the last argument differs: true withholds the password.
  EXPECT_FALSE(DecideAfterExtraction(r, L"setup", temp, true).PassPassword);
  r.Password.clear();
  EXPECT_FALSE(DecideAfterExtraction(r, L"setup", temp, false).PassPassword);
}

}  // namespace
