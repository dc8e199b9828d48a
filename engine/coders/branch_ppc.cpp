// PowerPC (big-endian): "bl" instructions, opcode 18 with AA=0 and LK=1.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"
#include "engine/coders/word_match.h"

namespace NEngine {
namespace NBranch {
namespace {

inline bool IsBl(const uint8_t *p) { return (p[0] >> 2) == 0x12 && (p[3] & 3) == 1; }

// With here = 0x1000, encoding 48 00 01 01 takes offset 0x100 to 0x1100 and stores 48 00 11 01;
// decoding subtracts here again. The opcode and the low two bits are kept, so IsBl matches the
// result too. This relies on here being a multiple of 4, because the low bits of dest are ORed
// into p[3].
inline void ConvertBl(uint8_t *p, uint32_t here, bool encode) {
  const uint32_t src = (uint32_t(p[0] & 3) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                       uint32_t(p[3] & ~3u);
  const uint32_t dest = encode ? src + here : src - here;
  p[0] = static_cast<uint8_t>(0x48 | ((dest >> 24) & 3));
  p[1] = static_cast<uint8_t>(dest >> 16);
  p[2] = static_cast<uint8_t>(dest >> 8);
  p[3] = static_cast<uint8_t>((p[3] & 3) | (dest & 0xFF));
}

}  // namespace

size_t ConvertPpc(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= size; i += 16) {
    // Byte 0 in the low bits of the little-endian word, byte 3 in the high.
    for (unsigned hits = MatchWords(buf + i, 0x030000FC, 0x01000048); hits != 0; hits &= hits - 1) {
      // Bit n of hits stands for word n, so bit 2 means byte 8 of this block.
      const size_t at = i + 4 * static_cast<size_t>(__builtin_ctz(hits));
      ConvertBl(buf + at, pos + static_cast<uint32_t>(at), encode);
    }
  }
#endif
  // Handles the last words after the 16-byte blocks, or the whole buffer without SSE2, using the
  // same test as the mask above.
  for (; i + 4 <= size; i += 4)
    if (IsBl(buf + i))
      ConvertBl(buf + i, pos + static_cast<uint32_t>(i), encode);
  return i;
}

}  // namespace NBranch

HRESULT CreatePpcDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertPpc, false, out);
}
HRESULT CreatePpcEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertPpc, true, out);
}

}  // namespace NEngine
