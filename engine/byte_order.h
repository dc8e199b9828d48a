// Little-endian numbers as the archive format stores them.
#pragma once

#include <cstdint>

namespace NEngine {

inline uint32_t GetUi32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t GetUi64(const uint8_t *p) {
  return GetUi32(p) | (static_cast<uint64_t>(GetUi32(p + 4)) << 32);
}

}  // namespace NEngine
