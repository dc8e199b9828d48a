// Helpers for the filter and BCJ2 coder tests: awkward input piece sizes,
// draining a coder in awkward read sizes, liblzma's raw filters as the
// independent reference, and payloads on which the branch converters
// really have something to convert.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/coder.h"
#include "tests/engine/memory_source.h"

namespace coderstest {

using enginetest::CMemorySource;

// Input piece sizes that cut the data at odd places.
const std::vector<size_t> kAwkwardPieces = {3, 1, 4097, 13, 65539, 2};

struct CDrainResult {
  HRESULT result = S_OK;
  std::string data;
};
// Read sizes that cross every block boundary at odd places.
const std::vector<size_t> kAwkwardReads = {1, 7, 4093, 2, 65536 + 3, 5};

// Reads the source to its end (or first error) with reads of cycling sizes;
// stops with E_FAIL after `limit` bytes so a runaway coder cannot hang a test.
CDrainResult Drain(NEngine::CByteSource &source, const std::vector<size_t> &chunks = kAwkwardReads,
                   size_t limit = size_t(1) << 30);

// Runs one coder factory over `input` (one input stream) and drains it.
CDrainResult RunFilter(NEngine::DecoderFactory factory, const std::string &input,
                       const std::vector<uint8_t> &props = {},
                       const std::vector<size_t> &reads = kAwkwardReads);

// liblzma as the reference: applies a filter (an lzma_vli filter id with
// its options) to `plain` by encoding with [filter, LZMA2] and decoding the
// result with LZMA2 alone, which leaves the filter's output.
struct CLzmaFilter {
  uint64_t id;
  uint32_t startOffset = 0;  // branch converters
  uint32_t distance = 0;     // Delta
};
std::string LzmaFilterEncode(const CLzmaFilter &filter, const std::string &plain);
// The raw LZMA stream of data (no container, with an end marker), preset
// 1, and its 5-byte 7z coder properties.
std::string LzmaRawLzma1(const std::string &data, std::vector<uint8_t> *props);

enum class EArch { kPpc, kIa64, kArm, kArmt, kSparc, kX86 };
// Random bytes with many branch instructions of the architecture at their
// natural alignment, so most instruction slots get converted.
std::string InstructionLike(EArch arch, size_t size, uint32_t seed);
// Real x86-64 machine code: this test program's image, then system binaries.
std::string RealX86Code(size_t maxSize);

}  // namespace coderstest
