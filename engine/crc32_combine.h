// CRC-32 (the 7z and zip polynomial) of two byte strings joined, from the
// CRC of each and the second one's length: a folder's CRC follows from its
// files' CRCs without a second pass over the data.
#pragma once

#include <cstdint>

namespace NEngine {

uint32_t Crc32Combine(uint32_t crcFirst, uint32_t crcSecond, uint64_t secondLength);

}  // namespace NEngine
