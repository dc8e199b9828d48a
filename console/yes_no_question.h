// A yes/no question asked on the terminal, for the installer's opening
// question when no window can be shown.
#pragma once

#include "common/strings.h"

class CConsoleOutStream;

// Prints the caption and, when there is one, the message, each on a line
// of its own, then "(Y)es / (N)o? ", and reads a line from standard input.
// An answer starting with y is yes; an empty answer, one starting with n,
// and the end of input are no; any other answer asks again.
bool AskYesNoQuestion(CConsoleOutStream &out, const UString &caption, const UString &message);
