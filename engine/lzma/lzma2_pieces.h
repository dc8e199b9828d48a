// LZMA2 streams cut at their dictionary resets. A chunk that resets the
// dictionary (control byte 0x01, or a compressed chunk with control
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

// Walks the chunk headers of a packed LZMA2 stream of packSize bytes that
// must give unpackSize bytes, and cuts it at dictionary resets into pieces
// of at least minPiece bytes (the last one may be shorter). Where the
// headers stop making sense the rest stays one piece, decoded as it is;
// a stream whose sizes disagree with the folder's, or that does not start
// with a reset, stays whole (one piece).
HRESULT SplitLzma2Stream(const PackedReader &read, uint64_t packSize, uint64_t unpackSize,
                         uint64_t minPiece, std::vector<CLzma2Piece> &pieces);

// Memory a piece's decoder takes.
uint64_t Lzma2PieceMemoryUse(uint8_t dictProp, uint64_t unpackSize);

// A decoder of one piece over its packed bytes. Every piece but the last
// is given its own end byte and must end cleanly there, as the whole
// stream would have to continue cleanly after it.
HRESULT CreateLzma2PieceDecoder(CByteSource *packed, uint8_t dictProp, uint64_t unpackSize, bool last,
                                std::unique_ptr<CByteSource> &out);

}  // namespace NEngine
