/*
 * Turns one LZMA2 stream into decode jobs, one for each piece. Open refuses a stream that gives
 * fewer than two, and Next takes one piece from the splitter and returns a plan whose Build sets
 * up the decoder later. made_ counts the jobs handed out and marks the last one.
 */
#include "engine/sevenz/piece_jobs.h"

#include "engine/lzma/lzma2_pieces.h"
#include "engine/memory_limit.h"

namespace NEngine {
namespace NSevenZip {

CPieceJobs::CPieceJobs(CArchiveInput *input, uint64_t packOffset, uint64_t packSize, uint64_t unpackSize,
                       uint8_t dictProp, uint64_t minPiece)
    : input_(input),
      packOffset_(packOffset),
      dictProp_(dictProp),
      splitter_(
          [input, packOffset](uint64_t offset, uint8_t *data, size_t size, size_t *got) {
            // The splitter counts from the start of the packed stream: with packOffset 1000, its
            // offset 50 is read at 1050.
            return input->ReadAt(packOffset + offset, data, size, got);
          },
          packSize, unpackSize, minPiece) {}

std::unique_ptr<CPieceJobs> CPieceJobs::Open(CArchiveInput *input, uint64_t packOffset, uint64_t packSize,
                                             uint64_t unpackSize, uint8_t dictProp, uint64_t minPiece) {
  std::unique_ptr<CPieceJobs> jobs(new CPieceJobs(input, packOffset, packSize, unpackSize, dictProp, minPiece));
  if (jobs->splitter_.Init() != S_OK || jobs->Count() < 2)
    return nullptr;
  return jobs;
}

CDecodeJobPlan CPieceJobs::Next() {
  CDecodeJobPlan plan;
  CLzma2Piece piece;
  const HRESULT found = splitter_.Next(piece);
  const bool last = ++made_ == Count();
  if (found != S_OK) {
    made_ = Count();  // the jobs after it would never be read
    plan.Build = [found](CFolderGraph &) { return found; };
    return plan;
  }
  const uint64_t memory = Lzma2PieceMemoryUse(dictProp_, piece.UnpackSize);
  CArchiveInput *input = input_;
  const uint64_t packOffset = packOffset_;
  const uint8_t dictProp = dictProp_;
  // Captures values and not this, so a plan can be built after this object is gone; the archive
  // input must still exist.
  plan.Build = [input, packOffset, piece, dictProp, last, memory](CFolderGraph &graph) -> HRESULT {
    // Checked when the job is built, as the memory to be had may have changed since it was
    // planned.
    if (!MemoryRequestFits(memory))
      return E_OUTOFMEMORY;
    // The decoder reads from this source, so the graph keeps both.
    CByteSource *packed = graph.Keep(std::unique_ptr<CByteSource>(
        new CPackSource(input, packOffset + piece.PackOffset, piece.PackSize)));
    std::unique_ptr<CByteSource> decoder;
    RINOK(CreateLzma2PieceDecoder(packed, dictProp, piece.UnpackSize, last, decoder));
    graph.SetRoot(graph.Keep(std::move(decoder)));
    return S_OK;
  };
  plan.OutSize = piece.UnpackSize;
  plan.Memory = memory;
  plan.HeldFailureAtEnd = !last;
  return plan;
}

}  // namespace NSevenZip
}  // namespace NEngine
