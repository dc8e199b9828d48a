// Delta decoder: each byte was stored as its difference to the byte
// `distance` positions earlier (distance 1..256, props byte + 1).
#include "engine/coders.h"
#include "engine/coders/branch_source.h"

#include <cstring>
#include <new>

namespace NEngine {
namespace {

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
    for (size_t i = d; i < size; i++)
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
  try {
    out.reset(new CDeltaSource(args.Inputs[0], unsigned(args.Props[0]) + 1));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace NEngine
