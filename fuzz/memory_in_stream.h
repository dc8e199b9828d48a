// The fuzz targets' archive file: bytes in memory behind the seekable
// stream the 7z handler opens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/interfaces.h"
#include "common/unknown.h"

// Serves a caller's byte buffer as a seekable input stream: Read copies from pos_ and moves it on,
// Seek sets it from the start, the position or the end. The buffer is borrowed and must outlive
// the stream.
class CMemoryStream : public IInStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IInStream)
  CMemoryStream(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  HRESULT Read(void *data, uint32_t size, uint32_t *processed) override {
    // At or past the end this gives zero bytes with S_OK; the comparison comes first because size_
    // - pos_ would wrap there.
    const size_t n = pos_ < size_ ? std::min<uint64_t>(size, size_ - pos_) : 0;
    if (n != 0)
      std::memcpy(data, data_ + pos_, n);
    pos_ += n;
    if (processed)
      *processed = static_cast<uint32_t>(n);
    return S_OK;
  }
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t *newPosition) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(pos_) : static_cast<int64_t>(size_);
    if (origin > 2)
      return STG_E_INVALIDFUNCTION;
    if (offset < -base)
      return E_INVALIDARG;
    pos_ = static_cast<uint64_t>(base + offset);
    if (newPosition)
      *newPosition = pos_;
    return S_OK;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  uint64_t pos_ = 0;
};
