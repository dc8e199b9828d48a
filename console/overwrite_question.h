// The console's overwrite question: the description of both files and the
// answer read from standard input.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/types.h"

class CConsoleOutStream;

enum class EUserAnswer { kYes, kNo, kAlways, kSkipAll, kAutoRename, kQuit };

// "N bytes", and for a non-zero N " (" + N in KiB, MiB or GiB rounded up
// + ")": KiB below 10 MiB, GiB above 0x27FFFFFFF bytes, MiB between.
AString SizeText(uint64_t size);

// "  Path:     " name, then "  Size:     " and "  Modified: " lines for
// the values given (the time in local time, when it converts).
void PrintFileBlock(CConsoleOutStream &s, const wchar_t *name, const FILETIME *time,
                    const uint64_t *size);

// Prints "? " and asks until a line starts with one of y n a s u q (any
// case, after trimming). When no line can be read, prints what went wrong
// (ConsoleInputErrorText) and returns ReadConsoleLine's failure.
HRESULT ScanUserAnswer(CConsoleOutStream *out, EUserAnswer &answer);
