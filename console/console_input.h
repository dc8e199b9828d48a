// Reading one answer line from the process's standard input.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// Reads characters up to '\n' (not kept). Reads byte by byte straight
// from descriptor 0, so nothing beyond the line is consumed (the started
// program inherits the same input). Fails with E_ABORT at the end of the
// input (no answer can come), E_INVALIDARG for a NUL byte and the system
// error when reading fails.
HRESULT ReadConsoleLine(AString &line);

// What a failure of ReadConsoleLine tells the user: "Unexpected end of
// input stream", "Illegal character in input stream" or "Error reading
// input stream".
const char *ConsoleInputErrorText(HRESULT result);
