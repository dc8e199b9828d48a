// Copy: the output is the input, exactly OutSize bytes of it.
#include "engine/coders.h"

namespace NEngine {
namespace {

class CCopyDecoder : public CByteSource {
 public:
  CCopyDecoder(CByteSource *in, uint64_t outSize) : in_(in), left_(outSize) {}

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (size > left_)
      size = static_cast<size_t>(left_);
    if (size == 0)
      return S_OK;
    size_t n = 0;
    const HRESULT res = in_->Read(data, size, &n);
    left_ -= n;
    *processed = n;
    if (res != S_OK)
      return res;
    // The input ended before the promised size.
    return n == 0 ? kResultUnexpectedEnd : S_OK;
  }

 private:
  CByteSource *in_;
  uint64_t left_;
};

}  // namespace

uint64_t NoMemoryUse(const std::vector<uint8_t> &, uint64_t) { return 0; }

HRESULT CreateCopyDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 1 || !args.Inputs[0])
    return kResultUnsupported;
  return MakeSource<CCopyDecoder>(out, args.Inputs[0], args.OutSize);
}

}  // namespace NEngine
