// The range decoder of 7z's PPMd streams: a 32-bit range coder that takes
// one byte whenever the range drops below 2^24. The stream starts with a
// zero byte and four bytes of code. Input is pulled from the source in
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/coder.h"

namespace NEngine {
namespace NPpmd {

class CRangeDecoder {
 public:
  explicit CRangeDecoder(CByteSource *source);

  // Reads the five start bytes; kResultDataError when they cannot start a
  // stream.
  HRESULT Init();

  // Scales the range to a frequency total. Which symbol the code falls on
  // is then asked with Below: count < cumulative, where count would be
  // code / range; comparing with a product saves a division per symbol.
  void SetTotal(uint32_t total) { range_ /= total; }
  bool Below(uint32_t cumulative) const { return code_ < uint64_t(cumulative) * range_; }
  void Decode(uint32_t start, uint32_t size) {
    code_ -= start * range_;
    range_ *= size;
    Normalize();
  }
  // Binary decision with probability size0 / 2^14 of 0.
  unsigned DecodeBit(uint32_t size0) {
    const uint32_t bound = (range_ >> 14) * size0;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      bit = 0;
    } else {
      code_ -= bound;
      range_ -= bound;
      bit = 1;
    }
    Normalize();
    return bit;
  }

  // S_OK, the source's error, or kResultUnexpectedEnd when the decoder
  // needed bytes after the end of the input.
  HRESULT Status() const { return status_; }

 private:
  static constexpr uint32_t kTop = uint32_t(1) << 24;
  static constexpr size_t kBufferSize = size_t(1) << 16;

  void Normalize() {
    while (range_ < kTop) {
      code_ = (code_ << 8) | NextByte();
      range_ <<= 8;
    }
  }
  uint8_t NextByte() { return pos_ != end_ ? *pos_++ : Refill(); }
  uint8_t Refill();

  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
  const uint8_t *pos_ = nullptr;
  const uint8_t *end_ = nullptr;
  CByteSource *source_;
  std::unique_ptr<uint8_t[]> buffer_;
  HRESULT status_ = S_OK;
};

}  // namespace NPpmd
}  // namespace NEngine
