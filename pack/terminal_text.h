// Text from an archive made safe to print on a terminal: every control
// character is written as an escape, so a name cannot split a line or
// send commands to the terminal.
#pragma once

#include <string>

// "\n", "\t", "\r", "\\", "\xHH" for other C0 controls, DEL and bytes
// that are not UTF-8, "\u0080"-"\u009f" for the C1 controls. Other UTF-8
// stays as it is.
std::string EscapeControls(const std::string &text);
