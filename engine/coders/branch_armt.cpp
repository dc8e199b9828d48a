// ARM Thumb: the two-halfword "BL" pair (0xF000 prefix, 0xF800 suffix),
// a 22-bit halfword offset relative to the instruction address plus 4.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"
#include "engine/coders/word_match.h"

namespace NEngine {
namespace NBranch {
namespace {

inline bool IsBlPair(const uint8_t *p) { return (p[1] & 0xF8) == 0xF0 && (p[3] & 0xF8) == 0xF8; }

inline void ConvertBlPair(uint8_t *p, uint32_t here, bool encode) {
  const uint32_t src =
      ((uint32_t(p[1] & 7) << 19) | (uint32_t(p[0]) << 11) | (uint32_t(p[3] & 7) << 8) | p[2]) << 1;
  const uint32_t dest = (encode ? src + here + 4 : src - (here + 4)) >> 1;
  p[1] = static_cast<uint8_t>(0xF0 | ((dest >> 19) & 7));
  p[0] = static_cast<uint8_t>(dest >> 11);
  p[3] = static_cast<uint8_t>(0xF8 | ((dest >> 8) & 7));
  p[2] = static_cast<uint8_t>(dest);
}

}  // namespace

size_t ConvertArmt(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  // A converted pair is consumed whole. A prefix halfword is never a
  // suffix, so pairs cannot overlap and can be found all at once.
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 18 <= size;) {
    const unsigned hits = MatchHalfWords(buf + i, 0xF800, 0xF000) & MatchHalfWords(buf + i + 2, 0xF800, 0xF800);
    for (unsigned h = hits; h != 0; h &= h - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(h));
      ConvertBlPair(buf + at, pos + static_cast<uint32_t>(at), encode);
    }
    // A pair starting in the last halfword also covers the next one.
    i += (hits & 0x4000u) ? 18 : 16;
  }
#endif
  for (; i + 4 <= size; i += 2) {
    if (IsBlPair(buf + i)) {
      ConvertBlPair(buf + i, pos + static_cast<uint32_t>(i), encode);
      i += 2;
    }
  }
  return i;
}

}  // namespace NBranch

HRESULT CreateArmtDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertArmt, false, out);
}
HRESULT CreateArmtEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertArmt, true, out);
}

}  // namespace NEngine
