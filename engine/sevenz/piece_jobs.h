// The decode jobs of one LZMA2 stream cut into pieces at its dictionary
// resets, made one at a time as the pipeline's look-ahead reaches them: a
// stream of many tiny pieces holds nothing for the pieces not reached yet.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/lzma/lzma2_split.h"
#include "engine/sevenz/decode_queue.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {

class CPieceJobs {
 public:
  // The jobs of the packed stream at packOffset (in the archive input),
  // or null when the stream does not cut into at least two pieces or its
  // headers cannot be read.
  static std::unique_ptr<CPieceJobs> Open(CArchiveInput *input, uint64_t packOffset, uint64_t packSize,
                                          uint64_t unpackSize, uint8_t dictProp, uint64_t minPiece);

  uint64_t Count() const { return splitter_.NumPieces(); }
  bool Done() const { return made_ == Count(); }
  // The next piece's job (while not Done). A piece whose headers cannot
  // be read any more becomes a job that fails with that.
  CDecodeJobPlan Next();

 private:
  CPieceJobs(CArchiveInput *input, uint64_t packOffset, uint64_t packSize, uint64_t unpackSize,
             uint8_t dictProp, uint64_t minPiece);

  CArchiveInput *input_;
  uint64_t packOffset_;
  uint8_t dictProp_;
  CLzma2Splitter splitter_;
  uint64_t made_ = 0;
};

}  // namespace NSevenZip
}  // namespace NEngine
