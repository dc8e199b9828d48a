// Reading one answer line from the process's standard input.
#pragma once

#include "common/strings.h"

// Reads characters up to '\n' (not kept). Reads byte by byte straight
// from descriptor 0, so nothing beyond the line is consumed (the started
// program inherits the same input).
// Text errors: "Unexpected end of input stream" at end of input,
// "Illegal character in input stream" for a NUL byte,
// "Error reading input stream" when reading fails.
AString ReadConsoleLine();
