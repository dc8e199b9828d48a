#include "app/run_outcome.h"

#include <sys/stat.h>

#include "app/messages.h"
#include "common/error_text.h"
#include "extract/file_names.h"

UString ProgramStartFailedText(const UString &runProgram, int err) {
  return L"Can not start the program \"" + runProgram + L"\": " +
         NarrowToWide(ResultCodeTextNarrow(static_cast<HRESULT>(err)));
}

bool ProgramFileExists(const UString &tempDir, const UString &runProgram) {
  // The whole RunProgram value counts, so a program in a subfolder
  // (bin/setup) is found where it will be started.
  const AString path = WideToNarrow(tempDir) + WideToNarrow(runProgram);
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CRunDecision DecideAfterExtraction(const CExtractionReport &report, const UString &runProgram,
                                   const UString &tempDir, bool passwordGiven) {
  CRunDecision d;
  d.ExitCode = kStubFailureCode;
  if (report.Result != S_OK) {
    if (report.Result != E_ABORT && report.MessageShown)
      return d;
    d.Message = NStubMessage::kProcessFailure;
    return d;
  }
  if (report.ErrorsCounted)
    return d;
  if (runProgram.empty()) {
    d.Message = NStubMessage::kNoProgramName;
    return d;
  }
  if (!ProgramFileExists(tempDir, runProgram)) {
    d.Message = NStubMessage::kProgramMissing;
    return d;
  }
  d.ExitCode = 0;
  d.Launch = true;
  d.ProgramPath = WideToNarrow(tempDir) + WideToNarrow(runProgram);
  // Only a password obtained during extraction is handed on.
  d.PassPassword = !report.Password.empty() && !passwordGiven;
  return d;
}
