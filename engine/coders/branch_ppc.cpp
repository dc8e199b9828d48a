// PowerPC (big-endian): "bl" instructions, opcode 18 with AA=0 and LK=1.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

namespace NEngine {
namespace NBranch {

size_t ConvertPpc(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint8_t *p = buf + i;
    if ((p[0] >> 2) != 0x12 || (p[3] & 3) != 1)
      continue;
    const uint32_t src = (uint32_t(p[0] & 3) << 24) | (uint32_t(p[1]) << 16) |
                         (uint32_t(p[2]) << 8) | uint32_t(p[3] & ~3u);
    const uint32_t here = pos + static_cast<uint32_t>(i);
    const uint32_t dest = encode ? src + here : src - here;
    p[0] = static_cast<uint8_t>(0x48 | ((dest >> 24) & 3));
    p[1] = static_cast<uint8_t>(dest >> 16);
    p[2] = static_cast<uint8_t>(dest >> 8);
    p[3] = static_cast<uint8_t>((p[3] & 3) | (dest & 0xFF));
  }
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
