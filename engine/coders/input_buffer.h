// Buffered reading of a CByteSource for coders that consume their input
// byte by byte or in small pieces (BCJ2's four streams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/coder.h"

namespace NEngine {

class CInputBuffer {
 public:
  static constexpr size_t kDefaultCapacity = size_t(1) << 16;
  explicit CInputBuffer(CByteSource *source, size_t capacity = kDefaultCapacity);

  // Makes at least one byte available unless the source has ended.
  // S_OK with Available() == 0 means the end.
  HRESULT Fill();
  size_t Available() const { return end_ - pos_; }
  const uint8_t *Data() const { return buf_.get() + pos_; }
  void Skip(size_t n) { pos_ += n; }

  // Reads one byte; *ok is false at the end of the source.
  HRESULT ReadByte(uint8_t *b, bool *ok) {
    if (pos_ == end_) {
      RINOK(Fill());
      if (pos_ == end_) {
        *ok = false;
        return S_OK;
      }
    }
    *b = buf_[pos_++];
    *ok = true;
    return S_OK;
  }

 private:
  CByteSource *source_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace NEngine
