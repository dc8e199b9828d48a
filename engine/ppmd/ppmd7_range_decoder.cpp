#include "engine/ppmd/ppmd7_range_decoder.h"

namespace NEngine {
namespace NPpmd {

CRangeDecoder::CRangeDecoder(CByteSource *source)
    : source_(source), buffer_(new uint8_t[kBufferSize]) {}

HRESULT CRangeDecoder::Init() {
  range_ = 0xFFFFFFFF;
  code_ = 0;
  const uint8_t first = NextByte();
  for (int i = 0; i < 4; i++)
    code_ = (code_ << 8) | NextByte();
  if (status_ != S_OK)
    return status_;
  // The encoder's first byte is always 0, and its code never reaches the
  // top of the range.
  if (first != 0 || code_ == 0xFFFFFFFF)
    return kResultDataError;
  return S_OK;
}

// Past the end (or after a read error) the decoder is fed zeros so it
// never stalls; the status tells the caller the output is unusable.
uint8_t CRangeDecoder::Refill() {
  if (status_ == S_OK) {
    size_t got = 0;
    const HRESULT res = source_->Read(buffer_.get(), kBufferSize, &got);
    if (res != S_OK)
      status_ = res;
    else if (got == 0)
      status_ = kResultUnexpectedEnd;
    if (got > kBufferSize)
      got = 0;
    pos_ = buffer_.get();
    end_ = pos_ + got;
    if (got != 0)
      return *pos_++;
  }
  return 0;
}

}  // namespace NPpmd
}  // namespace NEngine
