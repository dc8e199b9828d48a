// SPARC (big-endian): "call" instructions whose 30-bit word displacement
// fits in 23 signed bits (first byte 0x40 or 0x7F with matching sign bits).
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"
#include "engine/coders/word_match.h"

namespace NEngine {
namespace NBranch {
namespace {

inline bool IsNearCall(const uint8_t *p) {
  return (p[0] == 0x40 && (p[1] & 0xC0) == 0x00) || (p[0] == 0x7F && (p[1] & 0xC0) == 0xC0);
}

inline void ConvertCall(uint8_t *p, uint32_t here, bool encode) {
  const uint32_t src = ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]) << 2;
  uint32_t dest = (encode ? src + here : src - here) >> 2;
  // Sign-extend bit 22 over the displacement and restore the opcode.
  dest = (((0u - ((dest >> 22) & 1)) << 22) & 0x3FFFFFFF) | (dest & 0x3FFFFF) | 0x40000000;
  p[0] = static_cast<uint8_t>(dest >> 24);
  p[1] = static_cast<uint8_t>(dest >> 16);
  p[2] = static_cast<uint8_t>(dest >> 8);
  p[3] = static_cast<uint8_t>(dest);
}

}  // namespace

size_t ConvertSparc(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= size; i += 16) {
    // Bytes 0 and 1 are the low two bytes of the little-endian word.
    unsigned hits = MatchWords(buf + i, 0xC0FF, 0x0040) | MatchWords(buf + i, 0xC0FF, 0xC07F);
    for (; hits != 0; hits &= hits - 1) {
      const size_t at = i + 4 * static_cast<size_t>(__builtin_ctz(hits));
      ConvertCall(buf + at, pos + static_cast<uint32_t>(at), encode);
    }
  }
#endif
  for (; i + 4 <= size; i += 4)
    if (IsNearCall(buf + i))
      ConvertCall(buf + i, pos + static_cast<uint32_t>(i), encode);
  return i;
}

}  // namespace NBranch

HRESULT CreateSparcDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertSparc, false, out);
}
HRESULT CreateSparcEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertSparc, true, out);
}

}  // namespace NEngine
