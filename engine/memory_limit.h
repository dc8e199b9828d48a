// How much memory one request from archive data (a dictionary, a model,
// a header buffer) may ask for: never more than the machine and the
// process limits can give, so a hostile size fails cleanly instead of
// getting the process killed.
#pragma once

#include <cstdint>

namespace NEngine {

// Upper bound for a single allocation sized by archive data.
uint64_t MemoryRequestLimit();
inline bool MemoryRequestFits(uint64_t bytes) { return bytes <= MemoryRequestLimit(); }

}  // namespace NEngine
