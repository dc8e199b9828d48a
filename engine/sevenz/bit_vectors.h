// Bit vectors and digest lists of the 7z headers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sevenz/header_parser.h"

namespace NEngine {
namespace NSevenZip {

// numItems bits, most significant bit first.
void ReadBitVector(CInByte &r, uint32_t numItems, std::vector<uint8_t> &bits);
// An "all defined" byte, else a bit vector.
void ReadOptionalBitVector(CInByte &r, uint32_t numItems, std::vector<uint8_t> &bits);
// Defined flags, then a 32-bit CRC for each defined item.
void ReadDigests(CInByte &r, uint32_t numItems, std::vector<uint8_t> &defined,
                 std::vector<uint32_t> &crcs);

}  // namespace NSevenZip
}  // namespace NEngine
