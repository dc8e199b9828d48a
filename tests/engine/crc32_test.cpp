// The fast CRC-32 gives what liblzma's gives, for every length around the
// block sizes it works in, at every alignment, and continued over pieces.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>

#include "engine/crc32.h"
#include "tests/support/test_support.h"

namespace {

TEST(Crc32, MatchesLiblzmaAtEveryLengthAndAlignment) {
  const std::string text = sfxtest::RandomBytes(70000, 11);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.data());
  for (size_t offset = 0; offset < 16; offset++) {
    for (size_t size = 0; size <= 300; size++)
      ASSERT_EQ(NEngine::Crc32(0, bytes + offset, size), lzma_crc32(bytes + offset, size, 0))
          << "offset " << offset << " size " << size;
    for (size_t size : {1000u, 4096u, 65535u, 65536u, 69000u})
      ASSERT_EQ(NEngine::Crc32(0, bytes + offset, size), lzma_crc32(bytes + offset, size, 0))
          << "offset " << offset << " size " << size;
  }
}

TEST(Crc32, ContinuesAcrossPieces) {
  const std::string text = sfxtest::TextBytes(3 * 1024 * 1024 + 5, 2);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.data());
  uint32_t crc = 0;
  size_t at = 0;
  for (size_t piece = 1; at < text.size(); piece = piece * 5 + 3) {
    const size_t n = std::min(piece, text.size() - at);
    crc = NEngine::Crc32(crc, bytes + at, n);
    at += n;
  }
  EXPECT_EQ(crc, lzma_crc32(bytes, text.size(), 0));
  // Bytes of all zeros and all ones, where a wrong reduction shows.
  for (const char fill : {'\0', '\xff'}) {
    const std::string same(100000, fill);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(same.data());
    EXPECT_EQ(NEngine::Crc32(0, p, same.size()), lzma_crc32(p, same.size(), 0));
  }
}

}  // namespace
