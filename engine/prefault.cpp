/*
 * Asks the kernel to map a large buffer's pages for writing in one madvise call, ignoring failure
 * because the later writes work either way.
 */
#include "engine/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Older C library headers lack the name; the kernel's number is fixed.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace NEngine {

void PrefaultForWriting(void *data, size_t size) {
  if (size < kPrefaultMin)
    return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, data at 0x1010 and size 0x10000 give 0x2000 to 0x11000.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end)
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

uint8_t *NewPrefaultedBuffer(size_t size) {
  uint8_t *buffer = new uint8_t[size];
  PrefaultForWriting(buffer, size);
  return buffer;
}

}  // namespace NEngine
