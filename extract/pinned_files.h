// Files opened once, when the process starts, and from then on read only
// as those open files: looking up or opening one of these paths later
// gives the file that was opened then, whatever the path names by now (a
// file moved over it, or nothing at all). Files are pinned before any
// other thread starts and stay open until the process ends.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "common/strings.h"

constexpr uint64_t kWholeFile = UINT64_MAX;

struct CPinnedFile {
  UString Path;
  int Descriptor;
  uint64_t VisibleSize = kWholeFile;  // see LimitPinnedFile
};

// Takes the descriptor (a regular file open for reading) for path.
void PinFile(const UString &path, int descriptor);

// Shows only the first size bytes of the file pinned under descriptor
// (under every path): reads end there, and its size is size. An
// installer's signature trailer is so kept from the archive reader.
void LimitPinnedFile(int descriptor, uint64_t size);
// The size LimitPinnedFile gave the file pinned for path; kWholeFile
// when none was given or path is not pinned.
uint64_t PinnedVisibleSize(const UString &path);

// The pinned file's descriptor, or -1 when path is not pinned.
int PinnedDescriptor(const UString &path);

// A new descriptor for the pinned file, with its own file position where
// the system allows (through /proc), else sharing the pinned one's; -1,
// with errno, when path is not pinned or no descriptor is to be had.
int ReopenPinned(const UString &path);

// Fills st from the pinned file (st_size the visible size); false when
// path is not pinned.
bool StatPinned(const UString &path, struct stat &st);

const std::vector<CPinnedFile> &PinnedFiles();
