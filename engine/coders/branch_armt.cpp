// ARM Thumb: the two-halfword "BL" pair (0xF000 prefix, 0xF800 suffix),
// a 22-bit halfword offset relative to the instruction address plus 4.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

namespace NEngine {
namespace NBranch {

size_t ConvertArmt(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
  for (; i + 4 <= size; i += 2) {
    uint8_t *p = buf + i;
    if ((p[1] & 0xF8) != 0xF0 || (p[3] & 0xF8) != 0xF8)
      continue;
    const uint32_t src = ((uint32_t(p[1] & 7) << 19) | (uint32_t(p[0]) << 11) |
                          (uint32_t(p[3] & 7) << 8) | p[2])
                         << 1;
    const uint32_t here = pos + static_cast<uint32_t>(i) + 4;
    const uint32_t dest = (encode ? src + here : src - here) >> 1;
    p[1] = static_cast<uint8_t>(0xF0 | ((dest >> 19) & 7));
    p[0] = static_cast<uint8_t>(dest >> 11);
    p[3] = static_cast<uint8_t>(0xF8 | ((dest >> 8) & 7));
    p[2] = static_cast<uint8_t>(dest);
    i += 2;  // the pair is consumed whole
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
