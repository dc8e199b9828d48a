// The payload directory as the archive will hold it: every entry below
// the root, siblings in byte order of their names, each directory before
// what it holds. Symbolic links are recorded, never followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/file_id.h"

enum class EEntryKind { kDir, kFile, kLink };

struct CSourceEntry {
  std::string RelPath;   // '/'-separated, relative to the root
  std::string FullPath;  // as given to the system
  EEntryKind Kind = EEntryKind::kFile;
  uint32_t Mode = 0;     // st_mode: type and permission bits
  uint64_t Size = 0;     // file length; a link's target length
  int64_t MTimeSec = 0;
  uint32_t MTimeNsec = 0;
  std::string LinkTarget;

  // Bytes the archive stores for it: file content or link target.
  uint64_t StreamSize() const { return Kind == EEntryKind::kDir ? 0 : Size; }
};

// Throws CPackError for an unreadable directory, a name that is not
// UTF-8 or an entry that is neither a file, a directory nor a link.
// Entries that are one of the files in leaveOut (the installer being
// written) are skipped; their paths are added to leftOut.
std::vector<CSourceEntry> ScanSourceTree(const std::string &root, const std::vector<CFileId> &leaveOut = {},
                                         std::vector<std::string> *leftOut = nullptr);
