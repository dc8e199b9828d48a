// Helpers of the PPMd decoder tests: raw 7z-flavour PPMd streams made by
// the independent `ppmd` Python module, in-memory sources and a decode
// driver that pulls the output in pieces of a chosen size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/coder.h"
#include "tests/engine/memory_source.h"

namespace ppmdtest {

using enginetest::CMemorySource;

// Packs `data` with ppmd.Ppmd7Encoder (order, memory in bytes).
std::string EncodePpmd(const std::string &data, unsigned order, uint32_t memSize);

// The 7z coder properties: order, then the memory size little-endian.
std::vector<uint8_t> PpmdProps(unsigned order, uint32_t memSize);

struct CDecodeResult {
  HRESULT create = S_OK;  // the factory's answer
  HRESULT read = S_OK;    // the first failing read, or S_OK
  std::string output;
};

// Decodes `packed` to `outSize` bytes, reading the output `piece` bytes
// at a time from a source that gives `inChunk` bytes per read.
CDecodeResult DecodePpmd(const std::string &packed, const std::vector<uint8_t> &props, uint64_t outSize,
                         size_t piece = size_t(1) << 16, size_t inChunk = SIZE_MAX);

// Real text: the system's C headers, concatenated up to `size` bytes.
std::string SystemHeaders(size_t size);

}  // namespace ppmdtest
