// The CRC of two byte strings joined, from their own CRCs and the second
// one's length, equals the CRC computed over the joined bytes.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>

#include "engine/crc32_combine.h"
#include "tests/support/test_support.h"

namespace {

uint32_t Crc(const std::string &s) {
  return lzma_crc32(reinterpret_cast<const uint8_t *>(s.data()), s.size(), 0);
}

TEST(Crc32Combine, EqualsTheCrcOfTheJoinedBytes) {
  const std::string data = sfxtest::RandomBytes(3 * 1024 * 1024 + 17, 7);
  const struct {
    size_t first, second;
  } cases[] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {3, 4096}, {4096, 3}, {65537, 1000003}, {1, 3 * 1024 * 1024 + 16}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
    const std::string a = data.substr(0, c.first), b = data.substr(c.first, c.second);
    EXPECT_EQ(NEngine::Crc32Combine(Crc(a), Crc(b), b.size()), Crc(a + b));
  }
}

// Many pieces combined one after another, as a folder's files are.
TEST(Crc32Combine, ChainsOverManyPieces) {
  const std::string data = sfxtest::TextBytes(2 * 1024 * 1024, 3);
  uint32_t crc = 0;
  size_t at = 0;
  for (size_t piece = 1; at < data.size(); piece = piece * 3 + 1) {
    const std::string part = data.substr(at, piece);
    crc = NEngine::Crc32Combine(crc, Crc(part), part.size());
    at += part.size();
  }
  EXPECT_EQ(crc, Crc(data));
}

}  // namespace
