// x86 BCJ: the 32-bit relative operand of E8 (call) and E9 (jmp) opcodes,
// converted only when its top byte is 00 or FF (a near target). A small
// mask of recent E8/E9 candidates skips bytes that are more likely
// operands of an earlier candidate than opcodes.
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"
#include "engine/coders/branch_source.h"

#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NEngine {
namespace NBranch {
namespace {
inline bool IsNearTopByte(uint8_t b) { return b == 0 || b == 0xFF; }
const bool kMaskAllowed[8] = {true, true, true, false, true, false, false, false};
const uint32_t kMaskToBitNumber[8] = {0, 1, 2, 2, 3, 3, 3, 3};

// Position of the first E8 or E9 byte in buf[i, end), or end. Code has
// one every few dozen bytes, so the scan is worth doing 16 bytes at once.
inline size_t FindCallOrJump(const uint8_t *buf, size_t i, size_t end) {
#ifdef __SSE2__
  const __m128i mask = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i opcode = _mm_set1_epi8(static_cast<char>(0xE8));
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + i));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), opcode));
    if (hits != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (i < end && (buf[i] & 0xFE) != 0xE8)
    i++;
  return i;
}
}  // namespace

size_t ConvertX86(CX86State &state, uint8_t *buf, size_t size, uint32_t pos, bool encode) {
  if (size < 5)
    return 0;
  uint32_t prevMask = state.PrevMask;
  uint32_t prevPos = state.PrevPos;
  if (pos - prevPos > 5)
    prevPos = pos - 5;
  const size_t limit = size - 5;
  size_t i = 0;
  while (i <= limit) {
    i = FindCallOrJump(buf, i, limit + 1);
    if (i > limit)
      break;
    const uint32_t here = pos + static_cast<uint32_t>(i);
    const uint32_t distance = here - prevPos;
    prevPos = here;
    if (distance > 5) {
      prevMask = 0;
    } else {
      for (uint32_t k = 0; k < distance; k++)
        prevMask = (prevMask & 0x77) << 1;
    }
    uint8_t *p = buf + i;
    uint8_t top = p[4];
    if (IsNearTopByte(top) && kMaskAllowed[(prevMask >> 1) & 7] && (prevMask >> 1) < 0x10) {
      uint32_t src = (uint32_t(top) << 24) | (uint32_t(p[3]) << 16) | (uint32_t(p[2]) << 8) | p[1];
      uint32_t dest;
      for (;;) {
        dest = encode ? src + (here + 5) : src - (here + 5);
        if (prevMask == 0)
          break;
        const uint32_t index = kMaskToBitNumber[prevMask >> 1] * 8;
        top = static_cast<uint8_t>(dest >> (24 - index));
        if (!IsNearTopByte(top))
          break;
        src = dest ^ ((1u << (32 - index)) - 1);
      }
      p[4] = static_cast<uint8_t>(~(((dest >> 24) & 1) - 1));
      p[3] = static_cast<uint8_t>(dest >> 16);
      p[2] = static_cast<uint8_t>(dest >> 8);
      p[1] = static_cast<uint8_t>(dest);
      i += 5;
      prevMask = 0;
    } else {
      i++;
      prevMask |= 1;
      if (IsNearTopByte(top))
        prevMask |= 0x10;
    }
  }
  state.PrevMask = prevMask;
  state.PrevPos = prevPos;
  return i;
}

}  // namespace NBranch

namespace {

class CX86Source : public CFilterSource {
 public:
  CX86Source(CByteSource *input, uint32_t startPos, bool encode)
      : CFilterSource(input), pos_(startPos), encode_(encode) {
    state_.PrevPos = startPos - 5;
  }

 protected:
  size_t Convert(uint8_t *buf, size_t size) override {
    const size_t n = NBranch::ConvertX86(state_, buf, size, pos_, encode_);
    pos_ += static_cast<uint32_t>(n);
    return n;
  }

 private:
  NBranch::CX86State state_;
  uint32_t pos_;
  bool encode_;
};

HRESULT CreateX86Source(const CDecoderArgs &args, bool encode, std::unique_ptr<CByteSource> &out) {
  uint32_t startOffset = 0;
  RINOK(CheckFilterArgs(args, &startOffset));
  return MakeSource<CX86Source>(out, args.Inputs[0], startOffset, encode);
}
}  // namespace

HRESULT CreateBcjDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateX86Source(args, false, out);
}
HRESULT CreateBcjEncoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  return CreateX86Source(args, true, out);
}

}  // namespace NEngine
