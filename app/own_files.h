// The installer's own file and the sibling archives that may stand in for
// its archive ("<own file>.7z.001", "<own file>.7z"), opened once when the
// process starts. From then on they are read only as those open files
// (extract/pinned_files.h): a file moved over one of them while the
// question is shown is never read.
#pragma once

#include "common/strings.h"

// Opens and pins them; the own image is then known to common/own_image.h.
// Call once, before any other thread starts and after the locale
// conversion is chosen (paths are pinned as wide strings).
void OpenOwnFiles(const AString &arg0);
