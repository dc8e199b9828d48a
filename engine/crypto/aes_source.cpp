// The 7zAES coder as an engine byte source: pulls ciphertext from the one
// input, decrypts it in large blocks and yields exactly the coder's
// unpacked size. 7z pads the encrypted stream to whole blocks, so bytes
// past that size are padding and are never handed out.
#include <cstring>
#include <memory>
#include <new>

#include "engine/coders.h"
#include "engine/crypto/aes_decoder.h"

namespace NEngine {
namespace {

using NCrypto::CAesDecoder;
using NCrypto::kAesBlockSize;

// Large enough that the per-call cost vanishes, small enough to stay in cache.
constexpr size_t kBufferSize = size_t(1) << 18;

class CAesSource final : public CByteSource {
 public:
  CAesSource(CByteSource *input, uint64_t outSize)
      : input_(input), remaining_(outSize), buf_(new uint8_t[kBufferSize]) {}

  CAesDecoder &Decoder() { return decoder_; }

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (size > remaining_)
      size = static_cast<size_t>(remaining_);
    while (size != 0) {
      if (plainPos_ == plainEnd_) {
        if (error_ != S_OK)
          break;
        error_ = Refill();
        if (plainPos_ == plainEnd_)
          break;
      }
      size_t n = plainEnd_ - plainPos_;
      if (n > size)
        n = size;
      std::memcpy(data, buf_.get() + plainPos_, n);
      plainPos_ += n;
      data += n;
      size -= n;
      *processed += n;
      remaining_ -= n;
    }
    // Data already decrypted goes out first; a failure shows on the next call.
    return *processed != 0 ? S_OK : error_;
  }

 private:
  // Moves the undecrypted tail to the front, reads more ciphertext and
  // decrypts every whole block of it.
  HRESULT Refill() {
    const size_t tail = rawEnd_ - plainEnd_;
    std::memmove(buf_.get(), buf_.get() + plainEnd_, tail);
    plainPos_ = plainEnd_ = 0;
    rawEnd_ = tail;
    while (rawEnd_ < kBufferSize) {
      size_t got = 0;
      RINOK(input_->Read(buf_.get() + rawEnd_, kBufferSize - rawEnd_, &got));
      if (got == 0)
        break;
      rawEnd_ += got;
    }
    if (rawEnd_ < kAesBlockSize)
      return kResultUnexpectedEnd;  // ciphertext ended before the output did
    const size_t whole = rawEnd_ - rawEnd_ % kAesBlockSize;
    if (decoder_.DecryptBlocks(buf_.get(), whole) != whole)
      return E_FAIL;
    plainEnd_ = whole;
    return S_OK;
  }

  CByteSource *input_;
  uint64_t remaining_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t plainPos_ = 0;  // next decrypted byte to hand out
  size_t plainEnd_ = 0;  // end of decrypted bytes
  size_t rawEnd_ = 0;    // end of ciphertext read so far
  HRESULT error_ = S_OK;
  CAesDecoder decoder_;
};

}  // namespace

uint64_t AesMemoryUse(const std::vector<uint8_t> &, uint64_t) { return kBufferSize; }

HRESULT CreateAesDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 1 || !args.Inputs[0])
    return E_INVALIDARG;
  // The engine hands the password to every encrypted coder; without one
  // there is nothing to derive a key from.
  if (!args.Password)
    return E_NOTIMPL;
  return AllocationGuard([&]() -> HRESULT {
    auto source = std::make_unique<CAesSource>(args.Inputs[0], args.OutSize);
    CAesDecoder &decoder = source->Decoder();
    RINOK(decoder.ParseCoderProperties(args.Props.data(), args.Props.size()));
    RINOK(decoder.SetPasswordBytes(args.Password->data(), args.Password->size()));
    RINOK(decoder.StartDecoding());
    out = std::move(source);
    return S_OK;
  });
}

}  // namespace NEngine
