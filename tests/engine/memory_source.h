// The in-memory input of the coder tests: each read returns at most the
// next size of a cycle of piece sizes, so a coder meets its input cut at
// odd places; a read at a chosen offset can fail instead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/coder.h"

namespace enginetest {

class CMemorySource : public NEngine::CByteSource {
 public:
  explicit CMemorySource(std::string data, std::vector<size_t> pieces = {SIZE_MAX})
      : data_(std::move(data)), pieces_(std::move(pieces)) {}
  explicit CMemorySource(const std::vector<uint8_t> &data, std::vector<size_t> pieces = {SIZE_MAX})
      : CMemorySource(std::string(data.begin(), data.end()), std::move(pieces)) {}

  // The bytes before `offset` are served; the read that reaches it fails
  // with `result` and delivers nothing.
  void FailAt(size_t offset, HRESULT result) {
    failAt_ = offset;
    failWith_ = result;
  }
  size_t Consumed() const { return pos_; }

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (pos_ >= failAt_)
      return failWith_;
    const size_t n = std::min({size, pieces_[next_], data_.size() - pos_, failAt_ - pos_});
    next_ = (next_ + 1) % pieces_.size();
    std::memcpy(data, data_.data() + pos_, n);
    pos_ += n;
    *processed = n;
    return S_OK;
  }

 private:
  std::string data_;
  std::vector<size_t> pieces_;
  size_t next_ = 0;
  size_t pos_ = 0;
  size_t failAt_ = SIZE_MAX;
  HRESULT failWith_ = S_OK;
};

// Reads a decoder to its end or first failure, readPiece bytes at a time;
// out gets every byte it gave.
inline HRESULT ReadToEnd(NEngine::CByteSource &dec, size_t readPiece, std::string &out) {
  out.clear();
  std::vector<uint8_t> buf(readPiece);
  for (;;) {
    size_t n = 0;
    const HRESULT res = dec.Read(buf.data(), buf.size(), &n);
    out.append(reinterpret_cast<const char *>(buf.data()), n);
    if (res != S_OK)
      return res;
    if (n == 0)
      return S_OK;
  }
}

}  // namespace enginetest
