/*
 * Asks mincore which pages are resident to check that prefaulting fills the whole pages of a large
 * range and leaves small ranges and partly covered edge pages alone. Each CFreshMapping starts
 * with no page present, so a page found present later was brought in by the call under test. Tests
 * that expect present pages first probe the kernel and skip where it cannot prefault.
 */
#include "engine/prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using NEngine::kPrefaultMin;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A fresh anonymous mapping: none of its pages is present until touched.
class CFreshMapping {
 public:
  explicit CFreshMapping(size_t pages) : size_(pages * kPage) {
    data_ = static_cast<uint8_t *>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~CFreshMapping() { munmap(data_, size_); }
  uint8_t *Data() const { return data_; }
  // Whether each page is present.
  std::vector<bool> Present() const {
    // mincore writes one byte per page.
    std::vector<unsigned char> v(size_ / kPage);
    EXPECT_EQ(mincore(data_, size_, v.data()), 0);
    return std::vector<bool>(v.begin(), v.end());
  }

 private:
  size_t size_;
  uint8_t *data_;
};

bool KernelCanPrefault() {
  CFreshMapping probe(1);
  return madvise(probe.Data(), kPage, 23 /* MADV_POPULATE_WRITE */) == 0;
}

TEST(Prefault, MakesTheWholePagesInsideTheRangePresent) {
  if (!KernelCanPrefault())
    GTEST_SKIP() << "the kernel cannot prefault (before Linux 5.14)";
  const size_t pages = 64;
  ASSERT_GE(pages * kPage, 2 * kPrefaultMin);
  CFreshMapping m(pages);
  // From the middle of the first page to the middle of the last: the
  // pages at the edges are shared with other data and are left alone.
  NEngine::PrefaultForWriting(m.Data() + kPage / 2, (pages - 1) * kPage);
  // With 4 KiB pages the range runs from 2048 to 260096, halfway into page 63, so pages 1 to 62
  // are the whole ones.
  const std::vector<bool> present = m.Present();
  EXPECT_FALSE(present.front());
  EXPECT_FALSE(present.back());
  for (size_t i = 1; i + 1 < pages; i++)
    EXPECT_TRUE(present[i]) << "page " << i;
}

TEST(Prefault, LeavesSmallBuffersToFaultInAsTouched) {
  CFreshMapping m(kPrefaultMin / kPage);
  // The start is page-aligned, so only the size, one byte under the threshold, can hold
  // prefaulting back.
  NEngine::PrefaultForWriting(m.Data(), kPrefaultMin - 1);
  for (const bool p : m.Present())
    EXPECT_FALSE(p);
}

TEST(Prefault, LargeNewBufferIsWritableAndPresent) {
  if (!KernelCanPrefault())
    GTEST_SKIP() << "the kernel cannot prefault (before Linux 5.14)";
  const size_t size = size_t(4) << 20;
  std::unique_ptr<uint8_t[]> buffer(NEngine::NewPrefaultedBuffer(size));
  // mincore needs a page-aligned address, so this rounds up to the next boundary. Counting one
  // page fewer keeps the range inside the buffer: 1023 pages for 4 MiB of 4 KiB pages.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(buffer.get()) + kPage - 1) & ~(kPage - 1);
  const size_t pages = size / kPage - 1;
  std::vector<unsigned char> v(pages);
  ASSERT_EQ(mincore(reinterpret_cast<void *>(first), pages * kPage, v.data()), 0);
  for (size_t i = 0; i < pages; i++)
    ASSERT_TRUE(v[i] & 1) << "page " << i;
  std::memset(buffer.get(), 0x5A, size);
  EXPECT_EQ(buffer[size - 1], 0x5A);
}

}  // namespace
