// Environment variables the installer takes out of its own environment
// (so that no library it loads acts on them) but still owes the started
// program, which gets the environment the installer was started with.
#pragma once

#include <vector>

#include "common/strings.h"

// Removes NAME from this process's environment, keeping its entry for
// the program. Nothing happens when it is not set.
void WithholdVariable(const char *name);

// The environment for the program: this process's, plus every withheld
// entry ("NAME=value") that has not been set again since.
AStringVector ProgramEnvironment();
