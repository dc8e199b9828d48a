// IA-64: 16-byte bundles of three 41-bit slots after a 5-bit template.
// Branch slots (chosen by the template) holding an IP-relative call
// (opcode 5, btype 0) carry a 21-bit bundle offset.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bundles are loaded as little-endian numbers");

namespace NEngine {
namespace NBranch {
namespace {
// Per template: bit n set when slot n is a branch slot.
const uint8_t kBranchSlots[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
}  // namespace

size_t ConvertIa64(uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const uint32_t mask = kBranchSlots[buf[i] & 0x1F];
    if (mask == 0)
      continue;
    // The bundle as one little-endian 128-bit number.
    unsigned __int128 bundle;
    std::memcpy(&bundle, buf + i, 16);
    bool changed = false;
    for (uint32_t slot = 0; slot < 3; slot++) {
      if (((mask >> slot) & 1) == 0)
        continue;
      const unsigned shift = 5 + 41 * slot;
      uint64_t inst = static_cast<uint64_t>(bundle >> shift) & ((uint64_t(1) << 41) - 1);
      if (((inst >> 37) & 0xF) != 0x5 || ((inst >> 9) & 0x7) != 0)
        continue;
      // imm20b in bits 13..32, its sign in bit 36: a bundle offset.
      uint32_t src = static_cast<uint32_t>((inst >> 13) & 0xFFFFF);
      src |= static_cast<uint32_t>((inst >> 36) & 1) << 20;
      src <<= 4;
      const uint32_t here = pos + static_cast<uint32_t>(i);
      const uint32_t dest = (encode ? src + here : src - here) >> 4;
      inst &= ~(uint64_t(0x8FFFFF) << 13);
      inst |= uint64_t(dest & 0xFFFFF) << 13;
      inst |= uint64_t(dest & 0x100000) << (36 - 20);
      bundle &= ~(static_cast<unsigned __int128>((uint64_t(1) << 41) - 1) << shift);
      bundle |= static_cast<unsigned __int128>(inst) << shift;
      changed = true;
    }
    if (changed)
      std::memcpy(buf + i, &bundle, 16);
  }
  return i;
}

}  // namespace NBranch

HRESULT CreateIa64Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertIa64, false, out);
}
HRESULT CreateIa64Encoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateBranchSource(args, NBranch::ConvertIa64, true, out);
}

}  // namespace NEngine
