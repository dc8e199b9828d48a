/*
 * Splits x86 code into the four BCJ2 streams in one pass. Bytes go to the main stream until a call
 * or jump opcode appears; a yes/no decision is then range-coded, and on yes the four operand bytes
 * move to the call or jump stream as an absolute address. The previous byte picks the context for
 * E8, so it is tracked as it stands in the input, operands included.
 */
#include "tests/engine/coders_bcj2_encoder.h"

#include <cstdint>

namespace coderstest {
namespace {

class CRangeEncoder {
 public:
  explicit CRangeEncoder(std::string &out) : out_(out) {}

  void EncodeBit(uint16_t &prob, unsigned bit) {
    const uint32_t bound = (range_ >> 11) * prob;
    if (bit == 0) {
      range_ = bound;
      // Moves the probability of a 0 bit by 1/32 of the remaining distance: from 1024, a 0 gives
      // 1056 and a 1 gives 992.
      prob = static_cast<uint16_t>(prob + ((2048 - prob) >> 5));
    } else {
      low_ += bound;
      range_ -= bound;
      prob = static_cast<uint16_t>(prob - (prob >> 5));
    }
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      ShiftLow();
    }
  }

  void Flush() {
    for (int i = 0; i < 5; i++)
      ShiftLow();
  }

 private:
  // Emits the top byte of low, resolving a pending carry into the bytes
  // held back (the cache and a run of 0xFF).
  void ShiftLow() {
    // A top byte of FF without a carry may still become 00 through a later carry, so it is only
    // counted for now.
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
      uint8_t temp = cache_;
      do {
        out_.push_back(static_cast<char>(static_cast<uint8_t>(temp + carry)));
        temp = 0xFF;
      } while (--cacheSize_ != 0);
      cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    cacheSize_++;
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  std::string &out_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  // Starts at 1 so that the zero cache byte goes out first, the leading byte an LZMA range decoder
  // expects.
  uint64_t cacheSize_ = 1;
};

bool IsJump(uint8_t prev, uint8_t b) {
  return (b & 0xFE) == 0xE8 || (prev == 0x0F && (b & 0xF0) == 0x80);
}

void PutBigEndian(std::string &s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    s.push_back(static_cast<char>(static_cast<uint8_t>(v >> shift)));
}

}  // namespace

CBcj2Streams Bcj2Encode(const std::string &code) {
  CBcj2Streams s;
  CRangeEncoder rc(s.rc);
  uint16_t probs[258];
  for (uint16_t &p : probs)
    p = 1024;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(code.data());
  const size_t size = code.size();
  uint8_t prev = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t b = p[i];
    s.main.push_back(static_cast<char>(b));
    if (!IsJump(prev, b)) {
      prev = b;
      continue;
    }
    uint16_t &prob = b == 0xE8 ? probs[prev] : probs[b == 0xE9 ? 256 : 257];
    // A candidate is decided even at the very end (as 0): decoders that
    // read a decision there find one.
    const bool convert = i + 4 < size && (p[i + 4] == 0x00 || p[i + 4] == 0xFF);
    rc.EncodeBit(prob, convert ? 1 : 0);
    if (!convert) {
      prev = b;
      continue;
    }
    const uint32_t rel = uint32_t(p[i + 1]) | uint32_t(p[i + 2]) << 8 | uint32_t(p[i + 3]) << 16 |
                         uint32_t(p[i + 4]) << 24;
    // Targets count from the next instruction: a call at offset 0 with operand 10 00 00 00 becomes
    // 0x15, stored as 00 00 00 15.
    const uint32_t absolute = rel + static_cast<uint32_t>(i + 5);
    PutBigEndian(b == 0xE8 ? s.call : s.jump, absolute);
    prev = p[i + 4];
    i += 4;
  }
  rc.Flush();
  return s;
}

}  // namespace coderstest
