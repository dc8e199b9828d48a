// Start-up conditions of the process (argument list, locale, the home
// directory variable) and the stub's own options.
#pragma once

#include "common/strings.h"

// Builds the wide argument list from the 8-bit arguments (modified in
// place: arguments starting with -p/-P get their value masked), adopts
// the user's locale, takes "-utf16"/"-no-utf16" among the first three
// arguments as LocaleConversion on/off, and puts Z7IRA_HOME_DIR (the absolute
// directory of the stub's own file, ending in '/') into the environment.
void SplitCommandLine(int argc, char **argv, UStringVector &list);

struct CStubOptions {
  UString OwnPath;        // first entry of the list, empty when none
  bool Silent = false;    // -s / /S / -silent ...
  UString Password;       // from the last -k entry
  bool PasswordGiven() const { return !Password.empty(); }
};

// Reads the options from the argument list (first entry = own path).
// Unknown entries are ignored, never reported. onSilent runs the moment
// the silent option is seen.
CStubOptions ParseStubOptions(const UStringVector &list, void (*onSilent)() = nullptr);
