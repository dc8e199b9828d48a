#include "engine/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace NEngine {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Smaller buffers are mapped as they are: a huge page would make the first
// touch of a small model clear 2 MiB.
constexpr size_t kHugePagesFrom = size_t(4) << 20;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

bool CLargeBuffer::Allocate(size_t size) {
  Free();
  if (size == 0 || size > SIZE_MAX - 2 * kHugePage)
    return false;
  if (!MapsItsOwnMemory()) {
    data_ = static_cast<uint8_t *>(std::calloc(size, 1));
    return data_ != nullptr;
  }
  if (size < kHugePagesFrom) {
    void *raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
      return false;
    data_ = static_cast<uint8_t *>(raw);
    mapped_ = size;
    return true;
  }
  const size_t length = RoundUp(size, kHugePage);
  // Map a huge page more than needed, then cut the mapping down to an
  // aligned start: huge pages can only back aligned 2 MiB ranges.
  void *raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return false;
  uint8_t *const start = static_cast<uint8_t *>(raw);
  uint8_t *const aligned = reinterpret_cast<uint8_t *>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
  if (aligned != start)
    munmap(start, static_cast<size_t>(aligned - start));
  const size_t tail = static_cast<size_t>(start + length + kHugePage - (aligned + length));
  if (tail != 0)
    munmap(aligned + length, tail);
  // Advice only: without huge pages the mapping works as it is.
  madvise(aligned, length, MADV_HUGEPAGE);
  data_ = aligned;
  mapped_ = length;
  return true;
}

void CLargeBuffer::Free() {
  if (!MapsItsOwnMemory())
    std::free(data_);
  else if (data_)
    munmap(data_, mapped_);
  data_ = nullptr;
  mapped_ = 0;
}

}  // namespace NEngine
