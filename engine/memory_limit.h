// How much memory a request sized by archive data (a dictionary, a model,
// a header buffer, a folder's decoders together) may ask for: never more
// than the machine and the process limits can give, so that a hostile
// size fails cleanly with "out of memory" instead of getting the process
// killed later when the pages are touched.
#pragma once

#include <cstdint>

namespace NEngine {

// Bytes one more request may take: memory the system reports available
// (swap included), capped by the room the process's address-space and
// data limits leave beside what is mapped already.
uint64_t MemoryRequestLimit();
// Requests up to 16 MiB pass without asking the system: any process that
// got this far can map that.
inline bool MemoryRequestFits(uint64_t bytes) {
  return bytes <= (uint64_t(16) << 20) || bytes <= MemoryRequestLimit();
}

}  // namespace NEngine
