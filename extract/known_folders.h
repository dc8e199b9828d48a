// The folders of the output tree that this run made or found to be real
// folders, remembered so that each item does not ask the disk about every
// part of its path again (a system call per part and item: cubic in a
// deep tree, most of the cost of many small files).
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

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
  // How many leading parts of a path are known, ends[i] being the length
  // of its first i + 1 parts: asked from the deepest, which in a run is
  // usually known already (one lookup).
  size_t KnownParts(const UString &path, const std::vector<size_t> &ends) const {
    size_t n = ends.size();
    while (n > 0 && !Knows(path.substr(0, ends[n - 1])))
      n--;
    return n;
  }
  void Add(const UString &path) { paths_.insert(path); }
  void Forget() { paths_.clear(); }

 private:
  std::unordered_set<UString> paths_;
};

}  // namespace NExtract
