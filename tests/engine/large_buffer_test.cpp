/*
 * Checks the large buffer's contract by asking the kernel about its addresses: zeroed and writable
 * memory, huge page alignment and eligibility from 4 MiB, unmapping on reallocation and Free, and
 * refusal of sizes it cannot serve. The mapping checks run only when MapsItsOwnMemory() is true,
 * and the eligibility check also needs a system that offers huge pages.
 */
#include "engine/large_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMiB = size_t(1) << 20;
const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// The "THPeligible" line of the mapping that holds `address` in
// /proc/self/smaps: 1 when the kernel may back it with huge pages; -1 when
// the kernel does not say.
int HugePageEligible(const void *address) {
  std::ifstream smaps("/proc/self/smaps");
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long from = 0, to = 0;
    // A mapping's first line starts with its address range; the lines of
    // its attributes start with a name and a colon.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2) {
      inside = from <= a && a < to;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0)
      return std::stoi(line.substr(12));
  }
  return -1;
}

bool SystemOffersHugePages() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string setting;
  std::getline(f, setting);
  // The file lists all the settings with the current one in brackets, as in "always [madvise]
  // never". If it cannot be read, the string stays empty and the answer is false.
  return !setting.empty() && setting.find("[never]") == std::string::npos;
}

bool Mapped(const void *address) {
  unsigned char v = 0;
  // mincore takes only page-aligned addresses, so the address is rounded down to its page.
  void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(address) & ~(kPage - 1));
  // ENOMEM is how mincore reports an unmapped page; any other error counts as mapped.
  return mincore(page, kPage, &v) == 0 || errno != ENOMEM;
}

TEST(LargeBuffer, GivesZeroedWritableMemoryHugePageReadyFromFourMiB) {
  const struct {
    size_t size;
    bool huge;
  } cases[] = {{1, false}, {3 * 4096 + 1, false}, {4 * kMiB - 1, false}, {4 * kMiB, true}, {9 * kMiB + 5, true}};
  for (const auto &c : cases) {
    NEngine::CLargeBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(c.size)) << c.size;
    uint8_t *data = buffer.Data();
    for (size_t i = 0; i < c.size; i++)
      ASSERT_EQ(data[i], 0) << c.size << " at " << i;
    std::memset(data, 0xA5, c.size);
    EXPECT_EQ(data[c.size - 1], 0xA5) << c.size;
    if (c.huge && NEngine::CLargeBuffer::MapsItsOwnMemory()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % (2 * kMiB), 0u) << c.size;
      if (SystemOffersHugePages()) {
        EXPECT_EQ(HugePageEligible(data), 1) << c.size;
      }
    }
  }
}

TEST(LargeBuffer, AllocatingAgainAndFreeingUnmapTheOldMemory) {
  if (!NEngine::CLargeBuffer::MapsItsOwnMemory())
    GTEST_SKIP() << "the address sanitizer's build takes the buffer from the heap";
  NEngine::CLargeBuffer buffer;
  ASSERT_TRUE(buffer.Allocate(8 * kMiB));
  const uint8_t *first = buffer.Data();
  ASSERT_TRUE(Mapped(first));
  ASSERT_TRUE(buffer.Allocate(64 * 1024));
  // The old pointer serves only as an address here and must not be read through.
  EXPECT_FALSE(Mapped(first));
  const uint8_t *second = buffer.Data();
  buffer.Free();
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_FALSE(Mapped(second));
}

TEST(LargeBuffer, RefusesEmptyAndImpossibleSizes) {
  NEngine::CLargeBuffer buffer;
  EXPECT_FALSE(buffer.Allocate(0));
  // So near the top of the range that adding 2 MiB would wrap around to a size just under 1 MiB.
  EXPECT_FALSE(buffer.Allocate(SIZE_MAX - kMiB));
  EXPECT_EQ(buffer.Data(), nullptr);
}

}  // namespace
