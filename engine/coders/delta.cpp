// Delta decoder: each byte was stored as its difference to the byte
// `distance` positions earlier (distance 1..256, props byte + 1).
#include "engine/coders.h"
#include "engine/coders/filter_source.h"

#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NEngine {
namespace {

#ifdef __SSE2__
inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void Store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Distances below 16: the 16 bytes of a vector depend on each other, so
// each vector is summed in place with strides D, 2D, 4D, 8D, after the
// last D outputs of the previous vector were added to its first D lanes.
// Needs i >= 16.
template <int D>
size_t DecodeShortDistance(uint8_t *buf, size_t i, size_t size) {
  __m128i prev = Load(buf + i - 16);
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_add_epi8(Load(buf + i), _mm_srli_si128(prev, 16 - D));
    v = _mm_add_epi8(v, _mm_slli_si128(v, D));
    if constexpr (2 * D < 16)
      v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * D));
    if constexpr (4 * D < 16)
      v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * D));
    if constexpr (8 * D < 16)
      v = _mm_add_epi8(v, _mm_slli_si128(v, 8 * D));
    Store(buf + i, v);
    prev = v;
  }
  return i;
}

using ShortDecodeFn = size_t (*)(uint8_t *, size_t, size_t);
const ShortDecodeFn kShortDecoders[16] = {
    nullptr,                  DecodeShortDistance<1>,  DecodeShortDistance<2>,  DecodeShortDistance<3>,
    DecodeShortDistance<4>,   DecodeShortDistance<5>,  DecodeShortDistance<6>,  DecodeShortDistance<7>,
    DecodeShortDistance<8>,   DecodeShortDistance<9>,  DecodeShortDistance<10>, DecodeShortDistance<11>,
    DecodeShortDistance<12>,  DecodeShortDistance<13>, DecodeShortDistance<14>, DecodeShortDistance<15>};
#endif

class CDeltaSource : public CFilterSource {
 public:
  CDeltaSource(CByteSource *input, unsigned distance) : CFilterSource(input), distance_(distance) {
    std::memset(history_, 0, sizeof(history_));
  }

 protected:
  size_t Convert(uint8_t *buf, size_t size) override {
    // history_[k] is the output byte `distance_ - k` positions before buf[0].
    const size_t d = distance_;
    const size_t head = size < d ? size : d;
    for (size_t i = 0; i < head; i++)
      buf[i] = static_cast<uint8_t>(buf[i] + history_[i]);
    size_t i = d;
#ifdef __SSE2__
    // Vectors need 16 outputs before them (short distances) or the whole
    // distance (long ones) already decoded.
    for (; i < 16 && i < size; i++)
      buf[i] = static_cast<uint8_t>(buf[i] + buf[i - d]);
    if (d < 16) {
      if (i >= 16 && i + 16 <= size)
        i = kShortDecoders[d](buf, i, size);
    } else {
      for (; i + 16 <= size; i += 16)
        Store(buf + i, _mm_add_epi8(Load(buf + i), Load(buf + i - d)));
    }
#endif
    for (; i < size; i++)
      buf[i] = static_cast<uint8_t>(buf[i] + buf[i - d]);
    if (size >= d) {
      std::memcpy(history_, buf + size - d, d);
    } else {
      std::memmove(history_, history_ + size, d - size);
      std::memcpy(history_ + d - size, buf, size);
    }
    return size;
  }

 private:
  unsigned distance_;
  uint8_t history_[256];
};

}  // namespace

HRESULT CreateDeltaDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 1 || args.Inputs[0] == nullptr)
    return E_INVALIDARG;
  if (args.Props.size() != 1)
    return kResultUnsupported;
  return MakeSource<CDeltaSource>(out, args.Inputs[0], unsigned(args.Props[0]) + 1);
}

}  // namespace NEngine
