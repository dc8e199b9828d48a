// Decoding the pieces of an LZMA2 stream cut at its dictionary resets
// (lzma2_split.h): each piece with a decoder of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/coder.h"
#include "engine/lzma/lzma2_split.h"

namespace NEngine {

// Memory a piece's decoder takes.
uint64_t Lzma2PieceMemoryUse(uint8_t dictProp, uint64_t unpackSize);

// A decoder of one piece over its packed bytes. Every piece but the last
// is given its own end byte and must end cleanly there, as the whole
// stream would have to continue cleanly after it.
HRESULT CreateLzma2PieceDecoder(CByteSource *packed, uint8_t dictProp, uint64_t unpackSize, bool last,
                                std::unique_ptr<CByteSource> &out);

}  // namespace NEngine
