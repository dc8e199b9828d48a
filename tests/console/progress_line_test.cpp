/*
 * Drives a CProgressLine by hand and compares the whole output with exact strings. The fixture
 * connects the line to a captured stream and a fake tick clock, so a test sets the public fields,
 * calls Print() and moves time by adding to g_now. Expected output is cumulative: an earlier
 * drawing stays in front, followed by the erase sequence and the next drawing. The cases fix the
 * text itself, how a name is cut to the width, and when a call to Print() or ClosePrint() writes
 * nothing.
 */
#include <gtest/gtest.h>

#include "console/console_out_stream.h"
#include "console/progress_line.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;

using consoletest::Erase;
using consoletest::FakeClock;
using consoletest::g_now;

class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_now is shared by the tests, so it is reset here; otherwise the time one test adds would
    // carry over into the next.
    g_now = 1000;
    line.Stream = &out.stream;
    line.TickClock = FakeClock;
  }
  // Declaration order matters: out is built from dir, and line points into out, so they are
  // destroyed in the reverse order.
  sfxtest::ScratchDir dir;
  CapturedStream out{dir, "progress"};
  CProgressLine line;
};

struct TextCase {
  const char *name;
  uint64_t completed, total, files;
  const char *command;
  const wchar_t *fileName;
  const char *expected;
};

class ProgressTextTest : public ProgressLineTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ProgressTextTest, DrawsPercentFilesCommandAndName) {
  const TextCase &c = GetParam();
  line.Completed = c.completed;
  line.Total = c.total;
  line.Files = c.files;
  line.Command = c.command;
  line.FileName = c.fileName;
  line.Print();
  EXPECT_EQ(out.Text(), c.expected);
  EXPECT_EQ(line.PrintedText(), c.expected);
}

constexpr uint64_t kUnknown = CProgressLine::kUnknownTotal;

// The amount fills four columns: 5 << 20 bytes without a total give "  5M", 50 of 200 give " 25%".
// A total of zero yields 0% instead of a division by zero. In the huge case completed * 100 would
// wrap in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTextTest,
    ::testing::Values(
        TextCase{"UnknownTotalInMegabytes", 5u << 20, kUnknown, 0, "", L"", "  5M"},
        TextCase{"Percent", 50, 200, 0, "", L"", " 25%"},
        TextCase{"ZeroTotal", 7, 0, 0, "", L"", "  0%"},
        TextCase{"FullWidth", 1000, 1000, 0, "", L"", "100%"},
        TextCase{"HugeAmountsDoNotOverflow", ~0ull - 1, ~0ull - 1, 0, "", L"", "100%"},
        TextCase{"FilesCommandAndName", 1, 4, 3, "-", L"dir/a.txt", " 25% 3 - dir/a.txt"},
        TextCase{"NewlineInNameBecomesSpace", 0, 10, 0, "T", L"a\nb", "  0% T a b"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgressLineTest, LongNameLosesItsMiddle) {
  // "  0% -" and a space leave 72 columns: the rounds shrink n from 100
  // by 12 and 11 to 77, where 32 characters from position 34 give way.
  std::wstring name;
  for (int i = 0; i < 100; i++)
    name += static_cast<wchar_t>(L'A' + i % 26);
  const std::string narrow(name.begin(), name.end());
  line.Total = 10;
  line.Command = "-";
  line.FileName = name;
  line.Print();
  const std::string expected = "  0% - " + narrow.substr(0, 34) + " . " + narrow.substr(66);
  EXPECT_EQ(out.Text(), expected);
}

struct ShortCase {
  uint32_t maxLen;
  const char *expected;
};

class ShortLineTest : public ProgressLineTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortLineTest, NameShrinksOrIsLeftOut) {
  line.MaxLen = GetParam().maxLen;
  line.Total = 10;
  line.FileName = L"abcdefghij";
  line.Print();
  EXPECT_EQ(out.Text(), GetParam().expected);
}

// The prefix "  0% " takes 5 columns. A limit of 15 leaves 10, just enough for the ten letters; 14
// leaves 9, filled by three letters, " . " and three letters.
INSTANTIATE_TEST_SUITE_P(Cases, ShortLineTest,
                         ::testing::Values(ShortCase{15, "  0% abcdefghij"},
                                           ShortCase{14, "  0% abc . hij"},
                                           ShortCase{9, "  0%  . j"},  // n = 2, c = 1
                                           ShortCase{8, "  0% "},      // only n = c fits
                                           ShortCase{4, "  0%"}));     // no room at all

TEST_F(ProgressLineTest, NewTextErasesTheOldOne) {
  line.Total = 100;
  line.Completed = 1;
  line.Print();
  g_now += 200;
  line.Completed = 20;
  line.Print();
  EXPECT_EQ(out.Text(), "  1%" + Erase(4) + " 20%");
}

// The step is 200 ticks: at 199 the call is dropped, at exactly 200 it draws. The 50 set in
// between shows up then, because Print() reads the fields anew.
TEST_F(ProgressLineTest, NoRedrawWithinTheTickStep) {
  line.Total = 100;
  line.Completed = 1;
  line.Print();
  g_now += 199;
  line.Completed = 50;
  line.Print();
  EXPECT_EQ(out.Text(), "  1%");
  g_now += 1;
  line.Print();
  EXPECT_EQ(out.Text(), "  1%" + Erase(4) + " 50%");
}

TEST_F(ProgressLineTest, UnchangedTextIsNotRedrawn) {
  line.Total = 1000;
  line.Completed = 1;
  line.Print();
  g_now += 1000;
  // 1 and 2 of 1000 both round down to 0%, so the text is equal although the state differs.
  line.Completed = 2;  // still 0 %
  line.Print();
  g_now += 1000;
  line.Print();  // nothing changed at all
  EXPECT_EQ(out.Text(), "  0%");
}

TEST_F(ProgressLineTest, CloseErasesOnceAndAllowsAFreshDrawing) {
  line.Total = 10;
  line.FileName = L"name";
  line.Print();
  line.ClosePrint(true);
  line.ClosePrint(true);  // nothing on screen any more
  // The erase count is the width of the drawn text: "  0% name" has 9 columns, "  0% other" has
  // 10.
  EXPECT_EQ(out.Text(), "  0% name" + Erase(9));
  EXPECT_EQ(line.PrintedText(), "");
  line.FileName = L"other";  // within the tick step, but the screen is empty
  line.Print();
  EXPECT_EQ(out.Text(), "  0% name" + Erase(9) + "  0% other");
  // An unchanged state is drawn again once the line was erased.
  line.ClosePrint(true);
  line.Print();
  EXPECT_EQ(out.Text(), "  0% name" + Erase(9) + "  0% other" + Erase(10) + "  0% other");
}

TEST_F(ProgressLineTest, WithoutAStreamNothingHappens) {
  line.Stream = nullptr;
  line.Total = 10;
  line.Print();
  line.ClosePrint(true);
  EXPECT_EQ(line.PrintedText(), "");
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
