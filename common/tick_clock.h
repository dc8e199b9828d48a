// The millisecond tick clock of the progress displays: wall-clock
// milliseconds truncated to 32 bits; differences are taken in 32-bit
// unsigned arithmetic, so the wrap does no harm.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

inline uint32_t TickCountMs() {
  timeval tv;
  if (gettimeofday(&tv, nullptr) == 0)
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 +
                                 static_cast<uint64_t>(tv.tv_usec) / 1000);
  return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) * 1000);
}
