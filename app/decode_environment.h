// The decoding limits an installer's user may set in its environment:
// TRSFX_DECODE_THREADS, TRSFX_DECODE_MEMORY_MIB and TRSFX_DECODE_PIECE_KIB
// (benchmarks and tests force one thread, a small budget or small pieces;
// a machine short of memory can ask for less). Read here, by the front
// end, and handed down with the extraction settings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "extract/extract_settings.h"

// A positive whole number from the environment, or 0.
inline uint64_t DecodeEnvironmentNumber(const char *name) {
  const char *text = std::getenv(name);
  if (!text || *text < '0' || *text > '9')
    return 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  return *end == '\0' ? v : 0;
}

inline CDecodeLimits DecodeLimitsFromEnvironment() {
  CDecodeLimits limits;
  limits.Threads = static_cast<uint32_t>(std::min<uint64_t>(DecodeEnvironmentNumber("TRSFX_DECODE_THREADS"), 64));
  limits.MemoryBytes = std::min<uint64_t>(DecodeEnvironmentNumber("TRSFX_DECODE_MEMORY_MIB"), uint64_t(1) << 40) << 20;
  limits.MinPieceBytes = std::min<uint64_t>(DecodeEnvironmentNumber("TRSFX_DECODE_PIECE_KIB"), uint64_t(1) << 30) << 10;
  return limits;
}
