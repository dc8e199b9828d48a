// The PPMD coder of 7z: properties are the model order (1 byte) and the
// model memory size (32-bit little-endian); the packed stream is one
// range-coded PPMd variant H stream, read until the folder's unpacked
// size is reached.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/byte_order.h"
#include "engine/coders.h"
#include "engine/ppmd/ppmd7_model.h"
#include "engine/ppmd/ppmd7_range_decoder.h"

namespace NEngine {
namespace {

using NPpmd::CModel;
using NPpmd::CRangeDecoder;

class CPpmdSource final : public CByteSource {
 public:
  CPpmdSource(CByteSource *input, uint64_t outSize) : rc_(input), remaining_(outSize) {}

  HRESULT Create(unsigned order, uint32_t memSize) {
    if (!model_.Allocate(memSize))
      return E_OUTOFMEMORY;
    order_ = order;
    return S_OK;
  }

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (result_ != S_OK)
      return result_;
    if (remaining_ == 0 || size == 0)
      return S_OK;
    if (!started_) {
      started_ = true;
      model_.Init(order_);
      if ((result_ = rc_.Init()) != S_OK)
        return result_;
    }
    if (size > remaining_)
      size = static_cast<size_t>(remaining_);
    // Decoded in slices so that a cut or failing input stops a large
    // request early instead of after decoding it all from fed zeros.
    size_t done = 0;
    while (done < size) {
      const size_t slice = std::min(size - done, kSlice);
      bool endMark = false;
      bool broken = false;
      const size_t got = model_.DecodeBlock(rc_, data + done, slice, &endMark, &broken);
      done += got;
      // Bytes decoded from zeros fed past the end of the input are not data.
      if (rc_.Status() != S_OK)
        result_ = rc_.Status();
      else if (endMark || broken)
        result_ = kResultDataError;  // an end mark before the stored size is damage too
      if (result_ != S_OK)
        return result_;
    }
    remaining_ -= done;
    *processed = done;
    return S_OK;
  }

 private:
  static constexpr size_t kSlice = size_t(1) << 16;

  CRangeDecoder rc_;
  CModel model_;
  uint64_t remaining_;
  unsigned order_ = 0;
  bool started_ = false;
  HRESULT result_ = S_OK;
};

}  // namespace

uint64_t PpmdMemoryUse(const std::vector<uint8_t> &props, uint64_t) {
  if (props.size() < 5)
    return 0;
  const uint32_t memSize = GetUi32(&props[1]);
  if (memSize < NPpmd::kMinMemSize || memSize > NPpmd::kMaxMemSize)
    return 0;
  return memSize;
}

HRESULT CreatePpmdDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  // Only the first five property bytes count: some writers append more.
  if (args.Props.size() < 5 || args.Inputs.size() != 1 || !args.Inputs[0])
    return kResultUnsupported;
  const unsigned order = args.Props[0];
  const uint32_t memSize = GetUi32(&args.Props[1]);
  if (order < NPpmd::kMinOrder || order > NPpmd::kMaxOrder || memSize < NPpmd::kMinMemSize ||
      memSize > NPpmd::kMaxMemSize)
    return kResultUnsupported;
  return AllocationGuard([&]() -> HRESULT {
    std::unique_ptr<CPpmdSource> source(new CPpmdSource(args.Inputs[0], args.OutSize));
    RINOK(source->Create(order, memSize));
    out = std::move(source);
    return S_OK;
  });
}

}  // namespace NEngine
