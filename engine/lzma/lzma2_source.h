// LZMA2 decoded by our own LZMA decoder (engine/lzma/lzma_core.h): the
// chunks are parsed here, a compressed chunk is decoded from memory
// whole, and the bytes are copied out of the dictionary.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/coder.h"

namespace NEngine {

// A decoder of outSize bytes over an LZMA2 stream with a dictionary of
// dictSize bytes (already cut to what the data needs). With requireEnd
// the stream must end cleanly right after the last byte.
HRESULT CreateLzma2Source(CByteSource *in, uint64_t outSize, uint32_t dictSize, bool requireEnd,
                          std::unique_ptr<CByteSource> &out);

// Memory such a decoder takes.
uint64_t Lzma2SourceMemoryUse(uint32_t dictSize);

}  // namespace NEngine
