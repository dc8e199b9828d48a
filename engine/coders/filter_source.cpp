#include "engine/coders/filter_source.h"

#include <cstring>
#include <new>

namespace NEngine {

CFilterSource::CFilterSource(CByteSource *input)
    : input_(input), buf_(new uint8_t[kBufferSize]) {}

HRESULT CFilterSource::Refill() {
  // Keep the unconverted tail, then top the block up to its full size so
  // the converter works on large blocks whatever the input's read sizes.
  const size_t keep = filled_ - pos_;
  if (keep != 0 && pos_ != 0)
    std::memmove(buf_.get(), buf_.get() + pos_, keep);
  filled_ = keep;
  pos_ = converted_ = 0;
  while (filled_ < kBufferSize && !inputEnded_) {
    size_t got = 0;
    RINOK(input_->Read(buf_.get() + filled_, kBufferSize - filled_, &got));
    if (got == 0)
      inputEnded_ = true;
    filled_ += got;
  }
  converted_ = Convert(buf_.get(), filled_);
  if (inputEnded_ || converted_ > filled_)
    converted_ = filled_;
  return S_OK;
}

HRESULT CFilterSource::Read(uint8_t *data, size_t size, size_t *processed) {
  *processed = 0;
  if (size == 0)
    return S_OK;
  if (pos_ == converted_) {
    if (inputEnded_ && pos_ == filled_)
      return S_OK;
    RINOK(Refill());
  }
  size_t n = converted_ - pos_;
  if (n > size)
    n = size;
  std::memcpy(data, buf_.get() + pos_, n);
  pos_ += n;
  *processed = n;
  return S_OK;
}

bool ParseBranchStartOffset(const std::vector<uint8_t> &props, uint32_t *startOffset) {
  *startOffset = 0;
  if (props.empty())
    return true;
  if (props.size() != 4)
    return false;
  *startOffset = uint32_t(props[0]) | uint32_t(props[1]) << 8 | uint32_t(props[2]) << 16 |
                 uint32_t(props[3]) << 24;
  return true;
}

}  // namespace NEngine
