// The stub's own executable file: its path (set at start-up), where its
// ELF image ends, and the optional PNG logo appended after the
// configuration block.
#pragma once

#include <cstdint>

#include "common/strings.h"

// The stub's own file as the kernel names the running image
// (/proc/self/exe), never a file that merely matches argument 0 in the
// current directory. Where /proc is not mounted: argument 0, or for a bare
// name the first executable of that name on PATH.
AString OwnFilePath(const AString &arg0);
// The same with the kernel's link given (for tests of the fallback).
AString OwnFilePathFrom(const char *procExeLink, const AString &arg0);

// Opens the running image once (/proc/self/exe; where /proc is missing
// the file OwnFilePath names) and keeps it open: everything read from the
// own file is read through this descriptor, so a file put in its place
// after the start is never read. False when it cannot be opened.
bool OpenOwnImage(const AString &arg0);

// The own image: an open descriptor (-1: none) and its path in the system
// multibyte encoding (empty when unknown). The path is for telling, not
// for reading.
void SetOwnImage(int descriptor, const AString &path);
int OwnImageDescriptor();
const AString &OwnImagePath();

// End of the ELF image: e_shoff + e_shnum * e_shentsize (32- or 64-bit).
// Writes a message to standard error and returns false on failure.
bool GetImageEnd(int fd, uint64_t &end);
bool GetImageEnd(const AString &path, uint64_t &end);

// File offset of the PNG logo that follows the configuration block in the
// own image, if there is one.
bool FindAppendedLogo(uint32_t &offset);
