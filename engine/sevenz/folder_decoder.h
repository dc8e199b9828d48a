// Builds the decoder graph of one folder: every coder becomes a pull
// source over its inputs (packed streams or other coders' outputs); the
// root yields the folder's unpacked bytes.
#pragma once

#include <memory>
#include <vector>

#include "engine/coder.h"
#include "engine/sevenz/database.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {

class CFolderGraph {
 public:
  CFolderGraph() = default;
  CFolderGraph(const CFolderGraph &) = delete;
  CFolderGraph &operator=(const CFolderGraph &) = delete;
  ~CFolderGraph();

  CByteSource *Root() const { return root_; }
  // Called while building: keeps a source alive as long as the graph.
  CByteSource *Keep(std::unique_ptr<CByteSource> src);

 private:
  std::vector<std::unique_ptr<CByteSource>> sources_;  // inputs before their users
  CByteSource *root_ = nullptr;
  friend HRESULT BuildFolderGraph(const CDatabase &, uint32_t, CArchiveInput *, uint64_t,
                                  const std::vector<uint8_t> *, CFolderGraph &);
};

// Memory the decoders of the folder take together.
uint64_t FolderMemoryNeed(const CFolder &folder);

// Builds the graph of folder folderIndex of db. archiveStart is the offset
// of the archive within the input. password is passed to coders that need
// one (may be null). Results: S_OK; kResultUnsupported for unknown methods
// or shapes this engine cannot run; E_OUTOFMEMORY when a coder's memory
// request cannot be met; other coder failures as they come.
HRESULT BuildFolderGraph(const CDatabase &db, uint32_t folderIndex, CArchiveInput *input,
                         uint64_t archiveStart, const std::vector<uint8_t> *password,
                         CFolderGraph &graph);

}  // namespace NSevenZip
}  // namespace NEngine
