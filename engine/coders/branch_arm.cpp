// ARM (little-endian): "BL" instructions with the always condition (0xEB),
// a 24-bit word offset relative to the instruction address plus 8.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"
#include "engine/coders/word_match.h"

namespace NEngine {
namespace NBranch {
namespace {

// Encoding makes the offset absolute, decoding reverses it. With here = 0x1000, a field of 0x10 is
// byte offset 0x40; encoding gives 0x40 + 0x1008 = 0x1048, stored as 0x412, and decoding returns
// 0x10. Bits above the 24-bit field are dropped, so both directions wrap alike. p[3] stays 0xEB,
// which lets the decoder find the same instructions.
inline void ConvertBl(uint8_t *p, uint32_t here, bool encode) {
  const uint32_t src = ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) << 2;
  const uint32_t dest = (encode ? src + here + 8 : src - (here + 8)) >> 2;
  p[2] = static_cast<uint8_t>(dest >> 16);
  p[1] = static_cast<uint8_t>(dest >> 8);
  p[0] = static_cast<uint8_t>(dest);
}

}  // namespace

size_t ConvertArm(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= size; i += 16) {
    // Each set bit of hits marks a matching 4-byte word; hits &= hits - 1 clears the lowest one.
    for (unsigned hits = MatchWords(buf + i, 0xFF000000, 0xEB000000); hits != 0; hits &= hits - 1) {
      const size_t at = i + 4 * static_cast<size_t>(__builtin_ctz(hits));
      ConvertBl(buf + at, pos + static_cast<uint32_t>(at), encode);
    }
  }
#endif
  for (; i + 4 <= size; i += 4)
    if (buf[i + 3] == 0xEB)
      ConvertBl(buf + i, pos + static_cast<uint32_t>(i), encode);
  // Up to 3 trailing bytes are not counted; CBranchSource advances its position by this count.
  return i;
}

}  // namespace NBranch

HRESULT CreateArmDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertArm, false, out);
}
HRESULT CreateArmEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertArm, true, out);
}

}  // namespace NEngine
