// Starting the configured program inside the temporary directory.
#pragma once

#include "common/strings.h"

// Starts programPath with the stub's arguments 1..argc-1, then
// "/m=<canonical path of the stub>" and, when passPassword, "/k=<password>",
// with the temporary directory as working directory, and waits for it.
// Returns its exit status, 128 + the signal number when a signal ended
// it, and -1 when it could not be started or waited for.
int LaunchProgram(int argc, char **argv, const UString &tempDir, const AString &programPath,
                  const UString &password, bool passPassword, bool silent);

// The argument array handed to the program (without the final null).
AStringVector BuildProgramCommandLine(int argc, char **argv, const AString &programPath,
                                      const UString &password, bool passPassword);
