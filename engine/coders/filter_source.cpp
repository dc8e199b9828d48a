#include "engine/coders/filter_source.h"

#include <cstring>
#include <new>

#include "engine/byte_order.h"
#include "engine/coders.h"

namespace NEngine {

CFilterSource::CFilterSource(CByteSource *input)
    : input_(input), buf_(new uint8_t[kBufferSize]) {}

uint64_t FilterMemoryUse(const std::vector<uint8_t> &, uint64_t) { return CFilterSource::kBufferSize; }

// Reads until dest is full or the input ends, so the converter works on
// large blocks whatever the input's read sizes.
HRESULT CFilterSource::FillFromInput(uint8_t *dest, size_t size, size_t *filled) {
  while (*filled < size && !inputEnded_) {
    size_t got = 0;
    RINOK(input_->Read(dest + *filled, size - *filled, &got));
    if (got == 0)
      inputEnded_ = true;
    *filled += got > size - *filled ? size - *filled : got;
  }
  return S_OK;
}

size_t CFilterSource::ConvertBlock(uint8_t *buf, size_t filled) {
  const size_t done = Convert(buf, filled);
  return inputEnded_ || done > filled ? filled : done;
}

HRESULT CFilterSource::Refill() {
  // Keep the unconverted tail in front of the new block.
  const size_t keep = filled_ - pos_;
  if (keep != 0 && pos_ != 0)
    std::memmove(buf_.get(), buf_.get() + pos_, keep);
  filled_ = keep;
  pos_ = converted_ = 0;
  RINOK(FillFromInput(buf_.get(), kBufferSize, &filled_));
  converted_ = ConvertBlock(buf_.get(), filled_);
  return S_OK;
}

HRESULT CFilterSource::ReadDirect(uint8_t *data, size_t size, size_t *processed) {
  // The kept tail goes first, then new input behind it.
  size_t total = filled_ - pos_;
  std::memcpy(data, buf_.get() + pos_, total);
  pos_ = converted_ = filled_ = 0;
  RINOK(FillFromInput(data, size, &total));
  const size_t done = ConvertBlock(data, total);
  // The new tail waits in the block buffer for the next read.
  std::memcpy(buf_.get(), data + done, total - done);
  filled_ = total - done;
  *processed = done;
  return S_OK;
}

HRESULT CFilterSource::Read(uint8_t *data, size_t size, size_t *processed) {
  *processed = 0;
  if (size == 0)
    return S_OK;
  if (pos_ == converted_ && size >= kDirectReadMin && !inputEnded_)
    return ReadDirect(data, size, processed);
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
  *startOffset = GetUi32(props.data());
  return true;
}

}  // namespace NEngine
