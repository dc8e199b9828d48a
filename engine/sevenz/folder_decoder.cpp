#include "engine/sevenz/folder_decoder.h"

#include "engine/memory_limit.h"
#include "engine/registration.h"

namespace NEngine {
namespace NSevenZip {
namespace {

class CGraphBuilder {
 public:
  CGraphBuilder(const CDatabase &db, uint32_t folderIndex, CArchiveInput *input, uint64_t archiveStart,
                const std::vector<uint8_t> *password, CFolderGraph &graph, const CCoderStandIn &standIn)
      : db_(db), folder_(db.Streams.Folders[folderIndex]), folderIndex_(folderIndex), input_(input),
        archiveStart_(archiveStart), password_(password), graph_(graph), standIn_(standIn) {
    uint32_t in = 0, out = 0;
    for (const CCoderInfo &c : folder_.Coders) {
      // Running sums turn a coder's own stream number into a folder-wide one. If coder 0 has 4
      // inputs and coder 1 has one, the bases are {0, 4}, and in-stream 4 is coder 1's first
      // input.
      inBase_.push_back(in);
      outBase_.push_back(out);
      in += c.NumInStreams;
      out += c.NumOutStreams;
    }
    visited_.assign(folder_.Coders.size(), 0);
  }

  HRESULT BuildOut(uint32_t outIndex, CByteSource *&result) {
    // Every coder of a runnable graph has exactly one output, so the
    // out-stream index names the coder.
    uint32_t coder = 0;
    while (coder + 1 < outBase_.size() && outBase_[coder + 1] <= outIndex)
      coder++;
    const CCoderInfo &info = folder_.Coders[coder];
    // Also catches an index past the end: with outBase_ {0, 1} and outIndex 5 the search stops at
    // coder 1, whose base is not 5.
    if (info.NumOutStreams != 1 || outBase_[coder] != outIndex)
      return kResultUnsupported;
    // An output bound to two inputs is refused here as well, since a pull source hands out its
    // bytes only once.
    if (visited_[coder])
      return kResultUnsupported;  // a cycle: no decoder can run it
    visited_[coder] = 1;
    if (coder == standIn_.Coder) {
      result = standIn_.Source;
      return S_OK;
    }

    const CCodecRegistration *codec = FindCodec(info.MethodId, false);
    if (!codec || codec->NumStreams != info.NumInStreams)
      return kResultUnsupported;

    CDecoderArgs args;
    args.Props = info.Props;
    args.OutSize = folder_.UnpackSizes[outIndex];
    if (info.MethodId == NMethodId::kAes)
      args.Password = password_;
    // Inputs are built and kept before the decoder that reads them; the graph's destructor relies
    // on this order.
    for (uint32_t k = 0; k < info.NumInStreams; k++) {
      CByteSource *src = nullptr;
      RINOK(BuildIn(inBase_[coder] + k, src));
      args.Inputs.push_back(src);
    }
    std::unique_ptr<CByteSource> decoder;
    RINOK(codec->CreateDecoder(args, decoder));
    if (!decoder)
      return kResultUnsupported;
    result = graph_.Keep(std::move(decoder));
    return S_OK;
  }

 private:
  // An input is fed either by another coder's output, through a bind pair, or by a packed stream.
  // One with neither makes the folder unsupported.
  HRESULT BuildIn(uint32_t inIndex, CByteSource *&result) {
    for (const CBindPair &bp : folder_.BindPairs)
      if (bp.InIndex == inIndex)
        return BuildOut(bp.OutIndex, result);
    for (size_t p = 0; p < folder_.PackedStreams.size(); p++) {
      if (folder_.PackedStreams[p] != inIndex)
        continue;
      // Position p in the folder's list gives the archive-wide index: if the folder's first packed
      // stream is 3, p = 1 means stream 4.
      const size_t pack = db_.FolderFirstPackStream[folderIndex_] + p;
      // FillPackTables gives PackStreamOffsets the length of PackSizes, so this one test covers
      // both lookups.
      if (pack >= db_.PackStreamOffsets.size())
        return kResultDataError;
      const uint64_t offset = archiveStart_ + db_.PackStreamOffsets[pack];
      result = graph_.Keep(std::unique_ptr<CByteSource>(
          new CPackSource(input_, offset, db_.Streams.PackSizes[pack])));
      return S_OK;
    }
    return kResultUnsupported;
  }

  const CDatabase &db_;
  const CFolder &folder_;
  uint32_t folderIndex_;
  CArchiveInput *input_;
  uint64_t archiveStart_;
  const std::vector<uint8_t> *password_;
  CFolderGraph &graph_;
  const CCoderStandIn &standIn_;
  std::vector<uint32_t> inBase_, outBase_;
  std::vector<uint8_t> visited_;
};

}  // namespace

CFolderGraph::~CFolderGraph() {
  // Users before the sources they borrow.
  while (!sources_.empty())
    sources_.pop_back();
}

// The returned pointer stays valid as the vector grows, because only the owning pointers move.
CByteSource *CFolderGraph::Keep(std::unique_ptr<CByteSource> src) {
  sources_.push_back(std::move(src));
  return sources_.back().get();
}

uint64_t FolderMemoryNeed(const CFolder &folder, uint32_t skipCoder) {
  uint64_t need = 0;
  uint32_t out = 0;
  for (uint32_t i = 0; i < folder.Coders.size(); i++) {
    const CCoderInfo &c = folder.Coders[i];
    // An unknown method adds nothing here; BuildOut refuses it later.
    const CCodecRegistration *codec = FindCodec(c.MethodId, false);
    if (i != skipCoder && codec && codec->DecoderMemoryUse && out < folder.UnpackSizes.size()) {
      const uint64_t use = codec->DecoderMemoryUse(c.Props, folder.UnpackSizes[out]);
      // The sum stops at UINT64_MAX instead of wrapping round to a small number that would pass
      // the memory check.
      need = use > UINT64_MAX - need ? UINT64_MAX : need + use;
    }
    // Advances for skipped and unknown coders too, or later coders would be paired with the wrong
    // unpack size.
    out += c.NumOutStreams;
  }
  return need;
}

uint32_t FindSplittableLzma2(const CFolder &folder, uint32_t *pack) {
  // Coder i's first out-stream is i when every coder has one output.
  for (const CCoderInfo &c : folder.Coders)
    if (c.NumOutStreams != 1 || c.NumInStreams != 1)
      return UINT32_MAX;
  uint32_t coder = folder.MainOutStream;
  // The step limit ends the walk when the bind pairs form a loop.
  for (size_t steps = 0; coder < folder.Coders.size() && steps < folder.Coders.size(); steps++) {
    const CCoderInfo &c = folder.Coders[coder];
    if (c.MethodId == NMethodId::kLzma2) {
      // Reaching LZMA2 on the last possible step shows that every coder is on the path. With
      // filter 0 fed by LZMA2 coder 1, the walk arrives at steps = 1, and 1 + 1 equals the two
      // coders.
      if (steps + 1 != folder.Coders.size() || folder.PackedStreams.size() != 1 ||
          folder.PackedStreams[0] != coder)
        return UINT32_MAX;
      *pack = 0;
      return coder;
    }
    const CCodecRegistration *codec = FindCodec(c.MethodId, false);
    if (!codec || !codec->IsFilter || c.MethodId == NMethodId::kAes)
      return UINT32_MAX;
    // The coder feeding this one's input.
    uint32_t next = UINT32_MAX;
    // With no matching pair, next stays UINT32_MAX, which ends the loop and gives "not
    // splittable".
    for (const CBindPair &bp : folder.BindPairs)
      if (bp.InIndex == coder)
        next = bp.OutIndex;
    coder = next;
  }
  return UINT32_MAX;
}

HRESULT BuildFolderGraph(const CDatabase &db, uint32_t folderIndex, CArchiveInput *input,
                         uint64_t archiveStart, const std::vector<uint8_t> *password,
                         CFolderGraph &graph, const CCoderStandIn &standIn) {
  if (folderIndex >= db.Streams.Folders.size())
    return E_INVALIDARG;
  const CFolder &folder = db.Streams.Folders[folderIndex];
  // The decoders' memory together, checked before any of them is made.
  if (!MemoryRequestFits(FolderMemoryNeed(folder, standIn.Coder)))
    return E_OUTOFMEMORY;
  CGraphBuilder builder(db, folderIndex, input, archiveStart, password, graph, standIn);
  CByteSource *root = nullptr;
  // On failure the root is left unset, though the graph may already own some sources.
  RINOK(builder.BuildOut(folder.MainOutStream, root));
  graph.SetRoot(root);
  return S_OK;
}

}  // namespace NSevenZip
}  // namespace NEngine
