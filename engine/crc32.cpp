#include "engine/crc32.h"

#include <lzma.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace NEngine {
namespace {

#if defined(__x86_64__)

#define SFX_CLMUL __attribute__((target("pclmul,sse4.1")))

SFX_CLMUL inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// One lane times x^n (the two halves of k), plus the next 16 bytes.
SFX_CLMUL inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folding with carry-less multiplication: four 128-bit lanes are carried
// forward 64 bytes at a time by multiplying with x^(512 +- 32) mod P,
// folded into one lane, reduced to 64 and then to 32 bits (Barrett).
// Constants are bit-reflected, as the CRC is; data are whole 16-byte
// blocks, at least four. `state` is the CRC register (not inverted).
SFX_CLMUL uint32_t FoldBlocks(uint32_t state, const uint8_t *p, size_t size) {
  const __m128i foldBy4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i foldBy1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i b = Load(p + 16), c = Load(p + 32), d = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    a = Fold(a, foldBy4, Load(p));
    b = Fold(b, foldBy4, Load(p + 16));
    c = Fold(c, foldBy4, Load(p + 32));
    d = Fold(d, foldBy4, Load(p + 48));
  }
  a = Fold(a, foldBy1, b);
  a = Fold(a, foldBy1, c);
  a = Fold(a, foldBy1, d);
  for (; size >= 16; p += 16, size -= 16)
    a = Fold(a, foldBy1, Load(p));

  // 128 to 64 bits, then 64 to 32.
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, foldBy1, 0x10));
  a = _mm_xor_si128(_mm_srli_si128(a, 4), _mm_clmulepi64_si128(_mm_and_si128(a, low32), fold64, 0x00));
  // Barrett reduction.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool HasCarrylessMultiply() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size) {
#if defined(__x86_64__)
  static const bool fast = HasCarrylessMultiply();
  if (fast && size >= 64) {
    const size_t blocks = size & ~size_t(15);
    crc = ~FoldBlocks(~crc, data, blocks);
    data += blocks;
    size -= blocks;
  }
#endif
  return lzma_crc32(data, size, crc);
}

}  // namespace NEngine
