// Starting the configured program inside the temporary directory.
#pragma once

#include "common/strings.h"

// Starts programPath with the stub's arguments 1..argc-1, then
// "/m=<canonical path of the stub>" and, when passPassword, "/k=<password>",
// with the temporary directory as working directory, and waits for it.
// Returns its exit status, 128 + the signal number when a signal ended
// it, and -1 when it could not be started or waited for; startError (when
// given) receives the system's error number when the program could not be
// started, else 0. A termination signal sent to the stub alone while it
// waits is passed on to the program (a terminal's signal reached it already).
// The password is wiped as soon as the command line is built, so no copy
// of it stays in the stub while it waits.
int LaunchProgram(int argc, char **argv, const UString &tempDir, const AString &programPath,
                  UString password, bool passPassword, bool silent,
                  int *startError = nullptr);

// The argument array handed to the program (without the final null); the
// "/m=" argument is the canonical path of the stub's own file.
AStringVector BuildProgramCommandLine(int argc, char **argv, const AString &programPath,
                                      const UString &password, bool passPassword);
