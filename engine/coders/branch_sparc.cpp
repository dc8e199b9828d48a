// SPARC (big-endian): "call" instructions whose 30-bit word displacement
// fits in 23 signed bits (first byte 0x40 or 0x7F with matching sign bits).
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

namespace NEngine {
namespace NBranch {

size_t ConvertSparc(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint8_t *p = buf + i;
    if (!((p[0] == 0x40 && (p[1] & 0xC0) == 0x00) || (p[0] == 0x7F && (p[1] & 0xC0) == 0xC0)))
      continue;
    const uint32_t src = ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                          (uint32_t(p[2]) << 8) | p[3])
                         << 2;
    const uint32_t here = pos + static_cast<uint32_t>(i);
    uint32_t dest = (encode ? src + here : src - here) >> 2;
    // Sign-extend bit 22 over the displacement and restore the opcode.
    dest = (((0u - ((dest >> 22) & 1)) << 22) & 0x3FFFFFFF) | (dest & 0x3FFFFF) | 0x40000000;
    p[0] = static_cast<uint8_t>(dest >> 24);
    p[1] = static_cast<uint8_t>(dest >> 16);
    p[2] = static_cast<uint8_t>(dest >> 8);
    p[3] = static_cast<uint8_t>(dest);
  }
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
