// Finds the stretches of a piece that LZMA2 cannot shrink (random bytes,
// data that is compressed already), so that they can be stored in LZMA2's
// uncompressed chunks instead of paying for a full match search that
// finds nothing. The checks are cheap next to compression: the byte
// histogram of each 64 KiB segment, repeats of 64-byte strings seen
// earlier in the piece, and a fast trial of a sample of each stretch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CByteRun {
  size_t Offset = 0;
  size_t Size = 0;
  bool Store = false;  // incompressible: stored as it is
};

// Splits data into runs that cover it in order, alternating between
// compressed and stored ones. The same bytes always give the same runs.
std::vector<CByteRun> FindIncompressibleRuns(const uint8_t *data, size_t size);

// Bytes of one segment judged on its own; stored runs are at least
// kMinStoredRun long (a shorter one is not worth the dictionary restart
// that follows it).
constexpr size_t kScanSegment = size_t(64) << 10;
constexpr size_t kMinStoredRun = size_t(256) << 10;
