// The folders of the output tree that this run made or found to be real
// folders, remembered so that each item does not ask the disk about every
// part of its path again (a system call per part and item: cubic in a
// deep tree, most of the cost of many small files).
#pragma once

#include <unordered_set>

#include "common/strings.h"

namespace NExtract {

// Holds whole paths, each added only once every folder above it (below
// the output folder) is held too, so knowing a path means knowing its
// whole chain. Only this run changes its output tree while it extracts;
// it forgets everything whenever it removes or renames an entry or turns
// one into a link.
class CKnownFolders {
 public:
  bool Knows(const UString &path) const { return paths_.count(path) != 0; }
  void Add(const UString &path) { paths_.insert(path); }
  void Forget() { paths_.clear(); }

 private:
  std::unordered_set<UString> paths_;
};

}  // namespace NExtract
