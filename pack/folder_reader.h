// Reads one folder's stream in order: the entries' bytes (file content or
// link target) one after another, CRC-32 of each entry, and the folder's
// branch filter applied across the whole stream.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/public/branch_converters.h"
#include "pack/folder_plan.h"
#include "pack/source_tree.h"

class CFolderReader {
 public:
  CFolderReader(const std::vector<CSourceEntry> &entries, const CPlannedFolder &folder);
  ~CFolderReader();
  CFolderReader(const CFolderReader &) = delete;
  CFolderReader &operator=(const CFolderReader &) = delete;

  // Fills dst with the next `size` bytes of the filtered stream; fewer only
  // at its end. Throws CPackError when a file cannot be read, is no longer
  // a regular file, or changed (its length or modification time) since
  // the tree was scanned or while it was read.
  size_t Read(uint8_t *dst, size_t size);
  // CRC-32 of each entry's bytes, in the folder's order (after the end).
  const std::vector<uint32_t> &Crcs() const { return crcs_; }

 private:
  size_t ReadRaw(uint8_t *dst, size_t size);
  size_t Convert(uint8_t *buf, size_t size);
  void OpenItem();
  void CloseItem();

  const std::vector<CSourceEntry> &entries_;
  const CPlannedFolder &folder_;
  std::vector<uint32_t> crcs_;
  size_t item_ = 0;           // index into folder_.Items
  uint64_t itemDone_ = 0;     // bytes of the current item read
  int fd_ = -1;
  struct stat opened_ = {};   // the open file's status before reading
  bool itemOpen_ = false;

  std::vector<uint8_t> buf_;  // [ready_, converted_) final; [converted_, filled_) waiting
  size_t ready_ = 0;
  size_t converted_ = 0;
  size_t filled_ = 0;
  uint32_t filterPos_ = 0;    // stream position of buf_[converted_]
  NEngine::NBranch::CX86State x86_;
};
