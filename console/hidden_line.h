// A line read from the terminal without echo, as a password is typed.
#pragma once

#include "common/strings.h"
#include "common/types.h"

// Turns echo off on the process's terminal, writes the prompt there, and
// reads one line (without its line feed); echo is back on when it
// returns, whatever happened. The end of input ends the line. Without a
// terminal it reads standard input and prompts on standard error. A
// termination signal (common/stop_signal) ends the wait: E_ABORT, and the
// line is empty. The text read is wiped from every buffer but the line.
HRESULT ReadHiddenLine(const char *prompt, AString &line);
