// Starting the configured program inside the temporary directory.
#pragma once

#include "app/step_result.h"
#include "common/strings.h"

// What the configured program is started with.
struct CLaunchRequest {
  int Argc = 0;  // the stub's arguments; 1..Argc-1 are passed on
  char **Argv = nullptr;
  UString TempDir;      // the working directory
  AString ProgramPath;  // the file started
  UString ShownName;    // the program as the configuration names it, for messages
  bool PassPassword = false;
  bool Silent = false;
};

// Starts ProgramPath with the stub's arguments 1..argc-1, then
// "/m=<canonical path of the stub>" and, when PassPassword, "/k=<password>",
// with the temporary directory as working directory, and waits for it.
// exitCode receives its exit status, 128 + the signal number when a
// signal ended it, and -1 when it could not be started or waited for.
// A failure when the program could not be started: the message names it
// and the system's reason (ProgramStartFailedText), with that error number.
// A termination signal sent to the stub alone while it waits is passed
// on to the program (a terminal's signal reached it already). The
// password is wiped as soon as the command line is built, so no copy of
// it stays in the stub while it waits.
CStepResult LaunchProgram(const CLaunchRequest &request, UString password, int &exitCode);

// The argument array handed to the program (without the final null); the
// "/m=" argument is the canonical path of the stub's own file.
AStringVector BuildProgramCommandLine(int argc, char **argv, const AString &programPath,
                                      const UString &password, bool passPassword);
