// The final error list cut to what fits on the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/error_list.h"

namespace {

TEST(FitErrorLines, KeepsAScreenfulAndCountsTheRest) {
  const std::vector<UString> three = {L"a", L"b\nc", L"d"};  // four lines
  const struct {
    size_t maxLines;
    const wchar_t *text;
  } cases[] = {
      {10, L"a\nb\nc\nd"},
      {4, L"a\nb\nc\nd"},
      {3, L"a\nb\n... and 2 more"},
      {2, L"a\n... and 3 more"},
      {0, L"a\n... and 3 more"},  // never less than one line and the count
  };
  for (const auto &c : cases)
    EXPECT_EQ(FitErrorLines(three, c.maxLines), c.text) << c.maxLines;
  EXPECT_EQ(FitErrorLines({}, 5), L"");
  std::vector<UString> many(208, L"CRC Failed in encrypted file. Wrong password? : docs/f");
  const UString fitted = FitErrorLines(many, 40);
  EXPECT_EQ(std::count(fitted.begin(), fitted.end(), L'\n'), 39);
  EXPECT_NE(fitted.find(L"... and 169 more"), UString::npos);
}

}  // namespace
