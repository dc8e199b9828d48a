// Cutting LZMA2 streams at their dictionary resets. A chunk that resets
// the dictionary (control byte 0x01, or a compressed chunk with control
// 0xE0 or above) starts data that refers to nothing before it, so the
// stream splits there into pieces that decode independently, each with a
// fresh decoder, giving together exactly the bytes of the whole stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/coder.h"

namespace NEngine {

struct CLzma2Piece {
  uint64_t PackOffset = 0;  // from the start of the packed stream
  uint64_t PackSize = 0;    // its chunks, without an end byte
  uint64_t UnpackSize = 0;
};

// Reads up to size bytes at offset of the packed stream; *got < size only
// at its end.
using PackedReader = std::function<HRESULT(uint64_t offset, uint8_t *data, size_t size, size_t *got)>;

// The pieces of a packed LZMA2 stream of packSize bytes that must give
// unpackSize bytes, cut at dictionary resets into pieces of at least
// minPiece bytes (the last one may be shorter). Where the headers stop
// making sense the rest stays one piece, decoded as it is; a stream whose
// sizes disagree with the folder's, or that does not start with a reset,
// stays whole (one piece).
//
// Init walks every chunk header once, keeping only counts; Next walks
// them again, only as far as the next piece, so that a stream of many
// tiny chunks costs no memory per piece.
class CLzma2Splitter {
 public:
  CLzma2Splitter(PackedReader read, uint64_t packSize, uint64_t unpackSize, uint64_t minPiece);
  ~CLzma2Splitter();
  CLzma2Splitter(const CLzma2Splitter &) = delete;
  CLzma2Splitter &operator=(const CLzma2Splitter &) = delete;

  HRESULT Init();
  uint64_t NumPieces() const { return numPieces_; }
  // The next piece, in order, NumPieces() times. Headers that read
  // differently now than during Init give kResultDataError.
  HRESULT Next(CLzma2Piece &piece);

 private:
  class CWalk;

  PackedReader read_;
  uint64_t packSize_;
  uint64_t unpackSize_;
  uint64_t minPiece_;
  uint64_t numPieces_ = 0;
  uint64_t given_ = 0;
  std::unique_ptr<CWalk> walk_;
};

// All pieces at once (Init, then every Next).
HRESULT SplitLzma2Stream(const PackedReader &read, uint64_t packSize, uint64_t unpackSize,
                         uint64_t minPiece, std::vector<CLzma2Piece> &pieces);

}  // namespace NEngine
