// The fuzz targets' input for a decoder: bytes in memory, served in odd
// piece sizes, so that a decoder meets its input cut at odd places.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/coder.h"

class COddPieceSource : public NEngine::CByteSource {
 public:
  COddPieceSource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    const size_t n = std::min({size, size_ - pos_, size_t{1} + (pos_ * 7919) % 4093});
    std::copy(data_ + pos_, data_ + pos_ + n, data);
    pos_ += n;
    *processed = n;
    return S_OK;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};
