// Writes the 7z archive of a payload tree into an open file: packed
// folders compressed on worker threads (the output does not depend on
// their number), then the packed header, then the start header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_method.h"
#include "pack/source_tree.h"

class CFolderEncryption;
class CProgressMeter;

struct CArchiveSettings {
  CCompressionSettings Compression;
  std::optional<int64_t> MTime;             // Unix seconds for every entry
  CFolderEncryption *Encryption = nullptr;  // none: plain
  bool EncryptHeaders = false;
  // Zero bytes between the start header and the packed streams (so that
  // a logo finds the 1024 bytes the stub wants after the block).
  uint64_t Padding = 0;
};

struct CArchiveSummary {
  uint64_t Size = 0;       // bytes written from archiveStart
  uint64_t DataSize = 0;   // bytes of all streams
  size_t Folders = 0;
  size_t Pieces = 0;
};

// Writes at archiveStart (the file's end so far) onward; `name` is the
// file's name for messages. Throws CPackError.
CArchiveSummary WriteArchive(int fd, const std::string &name, uint64_t archiveStart,
                             const std::vector<CSourceEntry> &entries,
                             const CArchiveSettings &settings, CProgressMeter &progress);
