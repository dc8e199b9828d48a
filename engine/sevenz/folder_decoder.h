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
  void SetRoot(CByteSource *root) { root_ = root; }
  // Called while building: keeps a source alive as long as the graph.
  CByteSource *Keep(std::unique_ptr<CByteSource> src);

 private:
  std::vector<std::unique_ptr<CByteSource>> sources_;  // inputs before their users
  CByteSource *root_ = nullptr;
};

// A coder whose output comes from elsewhere (decoded in pieces): the
// graph reads `source` in its place and makes no decoder for it.
struct CCoderStandIn {
  uint32_t Coder = UINT32_MAX;
  CByteSource *Source = nullptr;
};

// Memory the decoders of the folder take together (but the stand-in's).
uint64_t FolderMemoryNeed(const CFolder &folder, uint32_t skipCoder = UINT32_MAX);

// The coder whose output the folder's main output is, followed down
// through one-input filters (no decryption): the LZMA2 coder that reads a
// packed stream directly, when the folder holds nothing else. *pack is
// its packed stream (index within the folder). UINT32_MAX otherwise.
uint32_t FindSplittableLzma2(const CFolder &folder, uint32_t *pack);

// Builds the graph of folder folderIndex of db. archiveStart is the offset
// of the archive within the input. password is passed to coders that need
// one (may be null). Results: S_OK; kResultUnsupported for unknown methods
// or shapes this engine cannot run; E_OUTOFMEMORY when a coder's memory
// request cannot be met; other coder failures as they come.
HRESULT BuildFolderGraph(const CDatabase &db, uint32_t folderIndex, CArchiveInput *input,
                         uint64_t archiveStart, const std::vector<uint8_t> *password,
                         CFolderGraph &graph, const CCoderStandIn &standIn = CCoderStandIn());

}  // namespace NSevenZip
}  // namespace NEngine
