// Buffers of megabytes that decoding loops read at random (a PPMd model,
// an LZMA dictionary) get a mapping of their own, aligned to 2 MiB and
// offered to the kernel for huge pages: far fewer TLB misses in those
// loops, and one page fault per 2 MiB instead of 512 (a fault costs 10-15
// microseconds on some virtual machines). Where the kernel has no huge
// pages to give, it is an ordinary mapping; so is a buffer below 4 MiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {

class CLargeBuffer {
 public:
  CLargeBuffer() = default;
  ~CLargeBuffer() { Free(); }
  CLargeBuffer(const CLargeBuffer &) = delete;
  CLargeBuffer &operator=(const CLargeBuffer &) = delete;

  // Maps `size` bytes of zeroed memory (the old buffer is freed first);
  // false when the machine refuses.
  bool Allocate(size_t size);
  void Free();

  uint8_t *Data() const { return data_; }

 private:
  uint8_t *data_ = nullptr;
  size_t mapped_ = 0;
};

}  // namespace NEngine
