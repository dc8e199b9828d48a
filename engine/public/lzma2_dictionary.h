// LZMA2's dictionary-size coder property.
#pragma once

#include <cstdint>

namespace NEngine {

// The dictionary size an LZMA2 coder property stands for: (2 | bit 0) <<
// (p / 2 + 11), and 40 for 4 GiB - 1.
uint64_t Lzma2DictionarySize(uint8_t prop);
// The smallest property whose dictionary holds `size` bytes (at most 40).
uint8_t Lzma2DictionaryProp(uint64_t size);

}  // namespace NEngine
