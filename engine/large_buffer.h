// Buffers of megabytes that a decoding loop reads at random (the PPMd
// model) get a mapping of their own, aligned to 2 MiB and offered to the
// kernel for huge pages: far fewer TLB misses in that loop, and one page
// fault per 2 MiB instead of 512 (a fault costs 10-15 microseconds on some
// virtual machines). Where the kernel has no huge pages to give, it is an
// ordinary mapping; so is a buffer below 4 MiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {

#if defined(__SANITIZE_ADDRESS__)
#define SFX_LARGE_BUFFER_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SFX_LARGE_BUFFER_ON_HEAP 1
#endif
#endif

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

  // False in builds with the address sanitizer: there the buffer comes
  // from the heap, so that reads and writes past its end are caught.
  static constexpr bool MapsItsOwnMemory() {
#ifdef SFX_LARGE_BUFFER_ON_HEAP
    return false;
#else
    return true;
#endif
  }

 private:
  uint8_t *data_ = nullptr;
  size_t mapped_ = 0;
};

}  // namespace NEngine
