#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

size_t CountOccurrences(const std::string &hay, const std::string &needle) {
  size_t count = 0;
  for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1))
    count++;
  return count;
}

// The built stub is the file vendors ship: the configuration scan relies on
// the start marker appearing exactly once in it, and the archive locator on
// the 7z signature appearing nowhere before the appended archive.
TEST(StubBinary, HoldsStartMarkerOnceAndNoArchiveSignature) {
  const std::string stub = sfxtest::ReadFile(sfxtest::BinaryDir() + "/app/trsfx");
  ASSERT_GT(stub.size(), 10000u) << "stub not built";
  EXPECT_EQ(CountOccurrences(stub, ";!@Install@!UTF-8!"), 1u);
  const std::string signature("\x37\x7A\xBC\xAF\x27\x1C", 6);
  EXPECT_EQ(CountOccurrences(stub, signature), 0u);
}

}  // namespace
