// IA-64: 16-byte bundles of three 41-bit slots after a 5-bit template.
// Branch slots (chosen by the template) holding an IP-relative call
// (opcode 5, btype 0) carry a 21-bit bundle offset.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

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
    for (uint32_t slot = 0, bitPos = 5; slot < 3; slot++, bitPos += 41) {
      if (((mask >> slot) & 1) == 0)
        continue;
      uint8_t *p = buf + i + (bitPos >> 3);
      const uint32_t shift = bitPos & 7;
      uint64_t raw = 0;
      for (unsigned j = 0; j < 6; j++)
        raw |= uint64_t(p[j]) << (8 * j);
      uint64_t inst = raw >> shift;
      if (((inst >> 37) & 0xF) != 0x5 || ((inst >> 9) & 0x7) != 0)
        continue;
      uint32_t src = static_cast<uint32_t>((inst >> 13) & 0xFFFFF);
      src |= static_cast<uint32_t>((inst >> 36) & 1) << 20;
      src <<= 4;
      const uint32_t here = pos + static_cast<uint32_t>(i);
      const uint32_t dest = (encode ? src + here : src - here) >> 4;
      inst &= ~(uint64_t(0x8FFFFF) << 13);
      inst |= uint64_t(dest & 0xFFFFF) << 13;
      inst |= uint64_t(dest & 0x100000) << (36 - 20);
      raw = (raw & ((uint64_t(1) << shift) - 1)) | (inst << shift);
      for (unsigned j = 0; j < 6; j++)
        p[j] = static_cast<uint8_t>(raw >> (8 * j));
    }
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
