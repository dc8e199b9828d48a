// BCJ2 decoder: x86 code split by the encoder into four streams. The main
// stream holds the code with the 4-byte operands of converted E8 (call),
// E9 (jmp) and 0F 8x (jcc) instructions removed; those operands, as
// absolute big-endian addresses, sit in the call stream (E8) and the jump
// stream (E9, jcc). A range-coded bit per candidate opcode tells whether
// its operand was converted, with one probability per byte preceding an
// E8, one for E9 and one for jcc.
#include "engine/coders.h"
#include "engine/coders/input_buffer.h"

#include <cstring>
#include <new>

namespace NEngine {
namespace {

constexpr unsigned kNumProbBits = 11;
constexpr uint32_t kProbInit = (1u << kNumProbBits) / 2;
constexpr unsigned kNumMoveBits = 5;
constexpr uint32_t kTopValue = 1u << 24;
constexpr unsigned kProbE9 = 256;
constexpr unsigned kProbJcc = 257;

inline bool IsJump(uint8_t prev, uint8_t b) {
  return (b & 0xFE) == 0xE8 || (prev == 0x0F && (b & 0xF0) == 0x80);
}

class CBcj2Source : public CByteSource {
 public:
  CBcj2Source(const CDecoderArgs &args)
      : main_(args.Inputs[0], size_t(1) << 18),
        call_(args.Inputs[1]),
        jump_(args.Inputs[2]),
        rc_(args.Inputs[3]),
        outSize_(args.OutSize) {
    for (uint16_t &p : probs_)
      p = kProbInit;
  }

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (error_ != S_OK)
      return error_;
    const HRESULT res = Decode(data, size, processed);
    if (res != S_OK) {
      error_ = res;
      *processed = 0;
    }
    return res;
  }

 private:
  // The next byte of a stream; a stream that ends here is damaged.
  static HRESULT NextByte(CInputBuffer &stream, uint8_t *b) {
    bool ok;
    RINOK(stream.ReadByte(b, &ok));
    return ok ? S_OK : kResultDataError;
  }

  HRESULT InitRangeDecoder() {
    code_ = 0;
    range_ = 0xFFFFFFFF;
    for (int i = 0; i < 5; i++) {
      uint8_t b;
      RINOK(NextByte(rc_, &b));
      code_ = (code_ << 8) | b;
    }
    rcReady_ = true;
    return S_OK;
  }

  HRESULT DecodeBit(uint16_t &prob, unsigned *bit) {
    const uint32_t bound = (range_ >> kNumProbBits) * prob;
    if (code_ < bound) {
      range_ = bound;
      prob = static_cast<uint16_t>(prob + (((1u << kNumProbBits) - prob) >> kNumMoveBits));
      *bit = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      prob = static_cast<uint16_t>(prob - (prob >> kNumMoveBits));
      *bit = 1;
    }
    if (range_ < kTopValue) {
      uint8_t b;
      RINOK(NextByte(rc_, &b));
      range_ <<= 8;
      code_ = (code_ << 8) | b;
    }
    return S_OK;
  }

  // Reads the absolute address of a converted operand and turns it back
  // into the relative one, to be output next.
  HRESULT RestoreOperand(CInputBuffer &stream) {
    uint32_t src = 0;
    for (int i = 0; i < 4; i++) {
      uint8_t b;
      RINOK(NextByte(stream, &b));
      src = (src << 8) | b;
    }
    if (outSize_ - outPos_ < 4)
      return kResultDataError;
    const uint32_t dest = src - static_cast<uint32_t>(outPos_ + 4);
    for (int i = 0; i < 4; i++)
      operand_[i] = static_cast<uint8_t>(dest >> (8 * i));
    operandPos_ = 0;
    prevByte_ = operand_[3];
    return S_OK;
  }

  HRESULT Decode(uint8_t *data, size_t size, size_t *processed) {
    if (!rcReady_ && outPos_ < outSize_)
      RINOK(InitRangeDecoder());
    size_t done = 0;
    while (done < size && outPos_ < outSize_) {
      if (operandPos_ < 4) {
        data[done++] = operand_[operandPos_++];
        outPos_++;
        continue;
      }
      RINOK(main_.Fill());
      size_t limit = main_.Available();
      if (limit == 0)
        return kResultUnexpectedEnd;
      if (limit > size - done)
        limit = size - done;
      if (limit > outSize_ - outPos_)
        limit = static_cast<size_t>(outSize_ - outPos_);

      // Copy plain code up to and including the next candidate opcode.
      const uint8_t *src = main_.Data();
      uint8_t prev = prevByte_;
      size_t n = 0;
      bool candidate = false;
      for (; n < limit; n++) {
        const uint8_t b = src[n];
        if (IsJump(prev, b)) {
          candidate = true;
          n++;
          break;
        }
        prev = b;
      }
      const uint8_t last = src[n - 1];
      std::memcpy(data + done, src, n);
      main_.Skip(n);
      done += n;
      outPos_ += n;
      if (!candidate || outPos_ == outSize_) {
        prevByte_ = last;
        continue;
      }

      uint16_t &prob = last == 0xE8 ? probs_[prev] : probs_[last == 0xE9 ? kProbE9 : kProbJcc];
      unsigned bit;
      RINOK(DecodeBit(prob, &bit));
      if (bit)
        RINOK(RestoreOperand(last == 0xE8 ? call_ : jump_));
      else
        prevByte_ = last;
    }
    *processed = done;
    return S_OK;
  }

  CInputBuffer main_, call_, jump_, rc_;
  uint64_t outSize_;
  uint64_t outPos_ = 0;
  uint16_t probs_[2 + 256];
  uint32_t range_ = 0;
  uint32_t code_ = 0;
  bool rcReady_ = false;
  uint8_t prevByte_ = 0;
  uint8_t operand_[4] = {};
  unsigned operandPos_ = 4;  // 4: no operand pending
  HRESULT error_ = S_OK;
};

}  // namespace

uint64_t Bcj2MemoryUse(const std::vector<uint8_t> &, uint64_t) {
  return 4 * CInputBuffer::kDefaultCapacity;
}

HRESULT CreateBcj2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 4)
    return E_INVALIDARG;
  for (CByteSource *in : args.Inputs)
    if (in == nullptr)
      return E_INVALIDARG;
  if (!args.Props.empty())
    return kResultUnsupported;
  return MakeSource<CBcj2Source>(out, args);
}

}  // namespace NEngine
