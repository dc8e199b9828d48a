// ARM (little-endian): "BL" instructions with the always condition (0xEB),
// a 24-bit word offset relative to the instruction address plus 8.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

namespace NEngine {
namespace NBranch {

size_t ConvertArm(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint8_t *p = buf + i;
    if (p[3] != 0xEB)
      continue;
    const uint32_t src = ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) << 2;
    const uint32_t here = pos + static_cast<uint32_t>(i) + 8;
    const uint32_t dest = (encode ? src + here : src - here) >> 2;
    p[2] = static_cast<uint8_t>(dest >> 16);
    p[1] = static_cast<uint8_t>(dest >> 8);
    p[0] = static_cast<uint8_t>(dest);
  }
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
