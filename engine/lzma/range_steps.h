// The LZMA range decoder's steps that run without a branch: taking a byte
// when the range fell below 2^24 (about once in eight bits, too
// irregularly to predict), a bit of adaptive probability, and a bit of even
// odds. On x86-64 they are conditional moves: the chain from one bit's
// range to the next is then a multiplication, a comparison and a move.
// Written with masks (the portable versions, also the reference the tests
// compare against) the chain is about twice as long; written as plain
// conditions the compiler turns them into branches.
#pragma once

#include <cstdint>

namespace NEngine {
namespace NLzmaRange {

// Probabilities of 11 bits, moved by a 32nd of the distance to 0 or to 1
// after each bit; the range is renormalised below 2^24.
constexpr uint32_t kTop = 1u << 24;
constexpr unsigned kModelBits = 11;
constexpr uint32_t kModelTotal = 1u << kModelBits;
constexpr unsigned kMoveBits = 5;

namespace NPortable {

// The input is padded: reading the next byte when none is taken is safe.
inline void Normalize(uint32_t &range, uint32_t &code, const uint8_t *&in) {
  const uint32_t low = range < kTop;
  const unsigned shift = low << 3;
  range <<= shift;
  code = (code << shift) | (*in & (0u - low));
  in += low;
}

// One bit with probability *p of 0; *p moves towards what came.
inline uint32_t DecodeBit(uint32_t &range, uint32_t &code, uint16_t *p) {
  const uint32_t pv = *p;
  const uint32_t bound = (range >> kModelBits) * pv;
  const uint32_t mask = 0u - static_cast<uint32_t>(code >= bound);
  const uint32_t rest = range - bound;
  range = bound ^ ((bound ^ rest) & mask);
  code -= bound & mask;
  const uint32_t afterZero = pv + ((kModelTotal - pv) >> kMoveBits);
  const uint32_t afterOne = pv - (pv >> kMoveBits);
  *p = static_cast<uint16_t>(afterZero ^ ((afterZero ^ afterOne) & mask));
  return mask & 1;
}

// A bit of even odds (the middle bits of a long distance). The code stays
// below the range, so the subtraction's sign tells the bit.
inline uint32_t DecodeDirectBit(uint32_t &range, uint32_t &code) {
  range >>= 1;
  code -= range;
  const uint32_t t = 0u - (code >> 31);
  code += range & t;
  return t + 1;
}

}  // namespace NPortable

#if defined(__x86_64__)
namespace NConditionalMove {

inline void Normalize(uint32_t &range, uint32_t &code, const uint8_t *&in) {
  const uint32_t shiftedRange = range << 8;
  const uint32_t shiftedCode = (code << 8) | *in;
  // The comparison's carry is the byte taken.
  asm("cmpl %[top], %[range]\n\t"
      "cmovbl %[shiftedRange], %[range]\n\t"
      "cmovbl %[shiftedCode], %[code]\n\t"
      "adcq $0, %[in]"
      : [range] "+r"(range), [code] "+r"(code), [in] "+r"(in)
      : [top] "i"(kTop), [shiftedRange] "r"(shiftedRange), [shiftedCode] "r"(shiftedCode)
      : "cc");
}

inline uint32_t DecodeBit(uint32_t &range, uint32_t &code, uint16_t *p) {
  const uint32_t pv = *p;
  uint32_t bound = (range >> kModelBits) * pv;
  const uint32_t rest = range - bound;
  const uint32_t codeRest = code - bound;
  uint32_t prob = pv + ((kModelTotal - pv) >> kMoveBits);
  const uint32_t afterOne = pv - (pv >> kMoveBits);
  uint8_t bit;
  asm("cmpl %[bound], %[code]\n\t"
      "cmovael %[rest], %[bound]\n\t"
      "cmovael %[codeRest], %[code]\n\t"
      "cmovael %[afterOne], %[prob]\n\t"
      "setae %[bit]"
      : [bound] "+r"(bound), [code] "+r"(code), [prob] "+r"(prob), [bit] "=q"(bit)
      : [rest] "r"(rest), [codeRest] "r"(codeRest), [afterOne] "r"(afterOne)
      : "cc");
  range = bound;
  *p = static_cast<uint16_t>(prob);
  return bit;
}

inline uint32_t DecodeDirectBit(uint32_t &range, uint32_t &code) {
  range >>= 1;
  const uint32_t codeRest = code - range;
  uint8_t bit;
  asm("cmpl %[range], %[code]\n\t"
      "cmovael %[codeRest], %[code]\n\t"
      "setae %[bit]"
      : [code] "+r"(code), [bit] "=q"(bit)
      : [range] "r"(range), [codeRest] "r"(codeRest)
      : "cc");
  return bit;
}

}  // namespace NConditionalMove

// What the decoder uses.
using NConditionalMove::DecodeBit;
using NConditionalMove::DecodeDirectBit;
using NConditionalMove::Normalize;
#else
using NPortable::DecodeBit;
using NPortable::DecodeDirectBit;
using NPortable::Normalize;
#endif

}  // namespace NLzmaRange
}  // namespace NEngine
