// The fresh directory the archive is extracted into, and its removal.
#pragma once

#include "common/strings.h"

// Base directory: the first of TMPDIR, TMP, TEMP naming an existing
// directory, else /tmp if it exists, else "."; no trailing slash.
AString TempBaseDir();

// Creates base + "/trv" + 6 unique characters, mode 0700 (only the owner
// may enter: the payload may be confidential). The path ends with "/".
bool CreateTempDir(UString &path);

// Removes the directory and everything in it; links are removed as links,
// never followed. Failures of single entries are ignored.
void RemoveTempDir(const UString &path);
