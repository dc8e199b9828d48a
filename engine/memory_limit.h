// How much memory one request from archive data (a dictionary, a model,
// a header buffer) may ask for: never more than the machine and the
// process limits can give, so a hostile size fails cleanly instead of
// getting the process killed.
#pragma once

#include <cstdint>

namespace NEngine {

// Upper bound for a single allocation sized by archive data.
uint64_t MemoryRequestLimit();
// Requests up to 16 MiB pass without asking the system (three calls, made
// once per folder otherwise): any process that got this far can map that.
inline bool MemoryRequestFits(uint64_t bytes) {
  return bytes <= (uint64_t(16) << 20) || bytes <= MemoryRequestLimit();
}

}  // namespace NEngine
