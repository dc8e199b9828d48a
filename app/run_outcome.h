// How a run ends once extraction has returned: the exit code, the final
// message and whether the configured program is started.
#pragma once

#include "common/strings.h"
#include "common/types.h"

struct CExtractionReport {
  HRESULT Result = E_FAIL;
  bool MessageShown = false;   // the GUI already showed the errors
  bool ErrorsCounted = false;  // the front end counted archive or item errors
  UString Password;            // the password the front end holds afterwards
};

struct CRunDecision {
  int ExitCode = 0;
  UString Message;       // empty: no error box
  bool Launch = false;   // start ProgramPath
  AString ProgramPath;
  bool PassPassword = false;
};

// tempDir ends with '/'. passwordGiven: a non-empty password came from the
// command line.
CRunDecision DecideAfterExtraction(const CExtractionReport &report, const UString &runProgram,
                                   const UString &tempDir, bool passwordGiven);

// The error box text when the program could not be started: its name and
// the system's reason.
UString ProgramStartFailedText(const UString &runProgram, int err);

// Whether tempDir + runProgram names an existing regular file (links followed).
bool ProgramFileExists(const UString &tempDir, const UString &runProgram);
