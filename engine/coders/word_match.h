// 16-byte-at-a-time searches for the branch converters: most words of a
// program are not branches, so finding the few that are with SSE2 keeps
// the converters far faster than the decompressor feeding them.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NEngine {
namespace NBranch {

#ifdef __SSE2__
// Bit k set when the k-th little-endian 32-bit word at p satisfies
// (word & mask) == value (p holds four words).
inline unsigned MatchWords(const uint8_t *p, uint32_t mask, uint32_t value) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(mask))),
                                      _mm_set1_epi32(static_cast<int>(value)));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(hit)));
}

// Same for the eight 16-bit words at p, but bit 2k (the byte offset) is
// set for the k-th halfword.
inline unsigned MatchHalfWords(const uint8_t *p, uint16_t mask, uint16_t value) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i hit = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(mask))),
                                      _mm_set1_epi16(static_cast<short>(value)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit)) & 0x5555u;
}
#endif

}  // namespace NBranch
}  // namespace NEngine
