// CRC-32 (the 7z and zip polynomial) of a byte run, continuing from `crc`
// (0 to begin), as lzma_crc32 computes it: with the processor's
// carry-less multiplication where it has it (several times faster on the
// extraction's hot path), else liblzma's table-driven one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {

uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size);

}  // namespace NEngine
