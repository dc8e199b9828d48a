// Files opened once, when the process starts, and from then on read only
// as those open files: looking up or opening one of these paths later
// gives the file that was opened then, whatever the path names by now (a
// file moved over it, or nothing at all). Files are pinned before any
// other thread starts and stay open until the process ends.
#pragma once

#include <sys/stat.h>

#include <vector>

#include "common/strings.h"

struct CPinnedFile {
  UString Path;
  int Descriptor;
};

// Takes the descriptor (a regular file open for reading) for path.
void PinFile(const UString &path, int descriptor);

// The pinned file's descriptor, or -1 when path is not pinned.
int PinnedDescriptor(const UString &path);

// A new descriptor for the pinned file, with its own file position where
// the system allows (through /proc), else sharing the pinned one's; -1,
// with errno, when path is not pinned or no descriptor is to be had.
int ReopenPinned(const UString &path);

// Fills st from the pinned file; false when path is not pinned.
bool StatPinned(const UString &path, struct stat &st);

const std::vector<CPinnedFile> &PinnedFiles();
