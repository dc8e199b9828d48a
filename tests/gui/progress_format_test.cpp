// The progress window's arithmetic and texts, without any window.
#include <gtest/gtest.h>

#include "gui/progress_format.h"

namespace {

// Checks the progress arithmetic by calling it directly with fixed inputs. The bar tests follow
// the calling order of CBarScale: SetTotal picks a shift and a range, then SetDone turns counts
// into positions and refuses steps too small to show. Both return whether there is something to
// show and write their output argument only then. The text tests compare sizes, times, titles and
// shortened paths with exact strings, mostly at the values where the format changes.
struct BarCase {
  uint64_t total;
  int shift;
  int32_t range;
};

// The shift is the smallest that brings the total to 32767 or less, and the range is the shifted
// total plus one. For 1000000, a shift of 4 leaves 62500, still too large, while 5 leaves 31250,
// so the range is 31251.
TEST(BarScale, ScalesTotalsIntoAtMost32768Steps) {
  const BarCase cases[] = {
      {0, 0, 1},
      {1, 0, 2},
      {32767, 0, 32768},
      {32768, 1, 16385},
      {1000000, 5, 31251},
      {uint64_t(1) << 40, 26, 16385},
      {~uint64_t(0) - 1, 49, 32768},
  };
  for (const BarCase &c : cases) {
    SCOPED_TRACE(c.total);
    CBarScale bar;
    int32_t range = -1;
    ASSERT_TRUE(bar.SetTotal(c.total, range));
    EXPECT_EQ(bar.Shift, c.shift);
    EXPECT_EQ(range, c.range);
    // Full exactly at the total.
    int32_t pos = -1;
    // The last position is the range itself, one more than the shifted total: 32768 >> 1 is 16384,
    // but the bar ends at 16385.
    ASSERT_TRUE(bar.SetDone(c.total, pos));
    EXPECT_EQ(pos, c.range);
  }
}

TEST(BarScale, SkipsStepsBelowOneThousandTwentyFourthOfTheTotal) {
  CBarScale bar;
  int32_t range = 0, pos = -1;
  bar.SetTotal(1 << 20, range);  // shift 6; 1/1024 of the total is 1024
  ASSERT_TRUE(bar.SetDone(0, pos));
  EXPECT_EQ(pos, 0);
  pos = -1;
  // A refused count leaves both pos and the reference point alone. The step is measured from the
  // last shown count, 0, so 1024 is accepted next although it is only one above 1023.
  EXPECT_FALSE(bar.SetDone(1023, pos));
  EXPECT_EQ(pos, -1);
  ASSERT_TRUE(bar.SetDone(1024, pos));
  EXPECT_EQ(pos, 1024 >> 6);
  // Going back is always shown.
  ASSERT_TRUE(bar.SetDone(512, pos));
  EXPECT_EQ(pos, 512 >> 6);
  // The end is shown however small the step.
  ASSERT_TRUE(bar.SetDone((1 << 20) - 1, pos));
  ASSERT_TRUE(bar.SetDone(1 << 20, pos));
  EXPECT_EQ(pos, range);
}

TEST(BarScale, RescalesOnlyWhenTheTotalChanges) {
  CBarScale bar;
  int32_t range = 0, pos = 0;
  ASSERT_TRUE(bar.SetTotal(5000, range));
  ASSERT_TRUE(bar.SetDone(3000, pos));
  // Repeating the same total must not reset Position, or the next small step would be shown
  // needlessly.
  EXPECT_FALSE(bar.SetTotal(5000, range));
  EXPECT_EQ(bar.Position, 3000u);
  ASSERT_TRUE(bar.SetTotal(6000, range));
  EXPECT_EQ(range, 6001);
  EXPECT_EQ(bar.Position, kProgressUnset) << "a new total shows the next count whatever it is";
}

TEST(ProgressTexts, SizeValue) {
  // The unit changes once the number would need six digits, and division by 1024 drops the
  // remainder: 102399999 is still 99999 K, one byte more is 100000 K and becomes 97 M.
  const std::pair<uint64_t, const wchar_t *> cases[] = {
      {0, L"0"},
      {99999, L"99999"},
      {100000, L"97 K"},
      {102399999, L"99999 K"},
      {102400000, L"97 M"},
      {104857599999, L"99999 M"},
      {104857600000, L"97 G"},
      {kProgressUnset, L""},
  };
  for (const auto &[value, text] : cases)
    EXPECT_EQ(SizeValueText(value), text) << value;
}

TEST(ProgressTexts, ElapsedTime) {
  const std::pair<uint64_t, const wchar_t *> cases[] = {
      {0, L"00:00:00"},
      {65, L"00:01:05"},
      {5 * 3600 + 7, L"05:00:07"},
      {359999, L"99:59:59"},
      {360000, L"100:00:00"},
      {1234567, L"342:56:07"},
  };
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(FormatElapsed(seconds), text) << seconds;
}

// The limit counts kept characters, not the five of the separator, so 82 gives 87. An odd limit
// gives the extra character to the end: 3 keeps one in front and two behind.
TEST(ProgressTexts, ShortenMiddleKeepsBothEnds) {
  UString hundred;
  for (int i = 0; i < 100; i++)
    hundred += static_cast<wchar_t>(L'!' + i);
  const UString shortened = ShortenMiddle(hundred, 82);
  EXPECT_EQ(shortened, hundred.substr(0, 41) + L" ... " + hundred.substr(59));
  EXPECT_EQ(shortened.size(), 87u);

  EXPECT_EQ(ShortenMiddle(hundred.substr(0, 82), 82), hundred.substr(0, 82));
  EXPECT_EQ(ShortenMiddle(hundred.substr(0, 83), 82),
            hundred.substr(0, 41) + L" ... " + hundred.substr(42, 41));
  EXPECT_EQ(ShortenMiddle(L"abcdef", 3), L"a ... ef");
}

// The space before the name stays even when the percentage is unset.
TEST(ProgressTexts, Title) {
  struct Case {
    bool paused;
    uint64_t percent;
    const wchar_t *title;
  } cases[] = {
      {false, kProgressUnset, L" Tarvelle Wizard"},
      {false, 7, L"7% Tarvelle Wizard"},
      {true, 42, L"Paused 42% Tarvelle Wizard"},
      {true, kProgressUnset, L"Paused  Tarvelle Wizard"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProgressTitle(c.paused, L"Paused", c.percent, L"Tarvelle Wizard"), c.title);
}

TEST(ProgressTexts, Percent) {
  EXPECT_EQ(ProgressPercent(kProgressUnset, 500), 0u);
  EXPECT_EQ(ProgressPercent(200, 50), 25u);
  EXPECT_EQ(ProgressPercent(200, 200), 100u);
  // A zero total counts as 1, which avoids dividing by zero, and the result is not capped at 100.
  EXPECT_EQ(ProgressPercent(0, 3), 300u);
}

TEST(ProgressTexts, CurrentItemSplitsFilesAfterTheLastSlash) {
  EXPECT_EQ(CurrentItemText(L"dir/sub/file.txt", false, 82), L"dir/sub/file.txt");
  EXPECT_EQ(CurrentItemText(L"file.txt", false, 82), L"file.txt");
  // Each part is shortened on its own: the file name survives a long folder.
  const UString folder(100, L'd');
  EXPECT_EQ(CurrentItemText(folder + L"/name", false, 82),
            UString(41, L'd') + L" ... " + UString(40, L'd') + L"/name");
  // A folder is one part: its last component may be cut.
  EXPECT_EQ(CurrentItemText(L"a/" + folder, true, 82), L"a/" + UString(39, L'd') + L" ... " +
                                                           UString(41, L'd'));
}

}  // namespace
