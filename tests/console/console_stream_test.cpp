/*
 * Exercises the console output stream and the line reader against real descriptors. The stream
 * tests write into files of a scratch directory and compare the bytes read back, including what a
 * reopened stream left in its first file. The reader tests put a pipe or a directory in place of
 * standard input, call ReadConsoleLine, and compare the line, the result code and the message made
 * from that code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "console/console_input.h"
#include "console/console_out_stream.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;
using consoletest::StdinFrom;

TEST(ConsoleOutStream, PrintsTextsNumbersAndWideNames) {
  sfxtest::ScratchDir dir;
  CapturedStream out(dir, "out");
  // The unsigned number is the largest uint64_t; printed through a signed type it would come out
  // as -1.
  out.stream << "abc" << L"w\u00e9" << ' ' << static_cast<uint64_t>(18446744073709551615ull)
             << ' ' << static_cast<int64_t>(-42);
  out.stream.Endl();
  // Without locale conversion a wide name is written as Latin-1.
  EXPECT_EQ(out.Text(), "abcw\xe9 18446744073709551615 -42\n");
}

TEST(ConsoleOutStream, ReopeningClosesTheOwnedFileAndCloseReportsSuccess) {
  sfxtest::ScratchDir dir;
  CConsoleOutStream s;
  EXPECT_TRUE(s.Close());  // nothing owned
  ASSERT_TRUE(s.Open((dir / "first").c_str(), "wt"));
  s << "one";
  ASSERT_TRUE(s.Open((dir / "second").c_str(), "wt"));  // flushes and closes "first"
  s << "two";
  EXPECT_TRUE(s.Close());
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(sfxtest::ReadFile(dir / "first"), "one");
  EXPECT_EQ(sfxtest::ReadFile(dir / "second"), "two");
}

TEST(ConsoleOutStream, FailedOpenLeavesAStreamThatPrintsNothing) {
  sfxtest::ScratchDir dir;
  CConsoleOutStream s;
  EXPECT_FALSE(s.Open((dir / "missing/dir/file").c_str(), "wt"));
  EXPECT_FALSE(s.IsOpen());
  // Capturing starts after the failed Open, so a closed stream that fell back to stdout or stderr
  // would be noticed here.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  s << "ignored" << L"ignored" << static_cast<uint64_t>(1);
  s.Endl();
  s.Flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(s.Close());
}

struct LineCase {
  const char *name;
  std::string input;
  const char *expectedLine;   // nullptr: a failure is expected
  HRESULT expectedResult;
  const char *expectedError;  // what the failure tells the user
};

class ReadConsoleLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadConsoleLineTest, ReadsUpToNewlineOrFails) {
  const LineCase &c = GetParam();
  StdinFrom input(c.input);
  // The old content must go: the EmptyLine case expects an empty string, which appending to
  // "stale" would not give.
  AString line = "stale";
  EXPECT_EQ(ReadConsoleLine(line), c.expectedResult);
  if (c.expectedLine)
    EXPECT_EQ(line, c.expectedLine);
  else
    EXPECT_STREQ(ConsoleInputErrorText(c.expectedResult), c.expectedError);
}

// The NulByte input is built with an explicit length of 4, because a string made from the bare
// literal would end at the NUL and leave just "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadConsoleLineTest,
    ::testing::Values(LineCase{"Line", "yes\nrest\n", "yes", S_OK, nullptr},
                      LineCase{"EmptyLine", "\n", "", S_OK, nullptr},
                      LineCase{"EndOfInput", "", nullptr, E_ABORT, "Unexpected end of input stream"},
                      LineCase{"EndInsideLine", "abc", nullptr, E_ABORT,
                               "Unexpected end of input stream"},
                      LineCase{"NulByte", std::string("a\0b\n", 4), nullptr, E_INVALIDARG,
                               "Illegal character in input stream"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadConsoleLine, ConsumesOnlyItsOwnLine) {
  StdinFrom input("first\nsecond\n");
  AString line;
  // Both lines wait in the pipe at once, so a reader that took extra bytes and dropped them would
  // lose "second".
  ASSERT_EQ(ReadConsoleLine(line), S_OK);
  EXPECT_EQ(line, "first");
  ASSERT_EQ(ReadConsoleLine(line), S_OK);
  EXPECT_EQ(line, "second");
}

TEST(ReadConsoleLine, ReadFailureGivesTheSystemError) {
  sfxtest::ScratchDir dir;
  // Reading a directory descriptor fails (EISDIR).
  StdinFrom input(StdinFrom::FromFd{}, open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  AString line;
  const HRESULT result = ReadConsoleLine(line);
  EXPECT_EQ(result, HresultFromErrno(EISDIR));
  EXPECT_STREQ(ConsoleInputErrorText(result), "Error reading input stream");
}

}  // namespace
