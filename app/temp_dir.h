// The fresh directory the archive is extracted into, and its removal.
#pragma once

#include "common/strings.h"

// Base directory: the first of TMPDIR, TMP, TEMP naming an existing
// directory, else /tmp if it exists, else "."; made absolute (the program
// is started from inside the directory), no trailing slash.
AString TempBaseDir();

// Whether programs may be started from dir (its file system is not
// mounted noexec).
bool AllowsPrograms(const AString &dir);

// The base the directory is made in: TempBaseDir, or when that does not
// allow running programs the first of fallbacks that exists and does.
// False when none does; problem then says so and how to choose another.
bool ChooseTempBase(AString &base, UString &problem,
                    const AStringVector &fallbacks = {"/tmp", "/var/tmp"});

// Creates base + "/trv" + 6 unique characters, mode 0700 (only the owner
// may enter: the payload may be confidential). The path ends with "/".
// problem (when given) receives a text for the user when the base is
// unusable; it stays empty for the other failures.
bool CreateTempDir(UString &path, UString *problem = nullptr);

// Removes everything inside the directory, which stays (private, empty).
void EmptyTempDir(const UString &path);

// Removes the directory and everything in it; links are removed as links,
// never followed. Failures of single entries are ignored.
void RemoveTempDir(const UString &path);
