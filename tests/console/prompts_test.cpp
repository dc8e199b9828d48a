/*
 * Tests the console questions by feeding standard input from a string and reading back what was
 * written to captured streams. The overwrite and password questions go through one
 * CExtractCallbackConsole held by a fixture; the verified password entry and the yes/no question
 * are called directly. Password entry that really prompts runs in a child process, which reports
 * through its exit code while the parent checks the captured text. PasswordPromptEnabled is a
 * global shared by the password tests, so it has to be set before a password is requested.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/alloc_string.h"
#include "console/extract_callback_console.h"
#include "console/overwrite_question.h"
#include "console/password_prompt.h"
#include "console/yes_no_question.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;
using consoletest::RunInChild;
using consoletest::StdinFrom;

const char kQuestion[] = "(Y)es / (N)o / (A)lways / (S)kip all / A(u)to rename all / (Q)uit? ";

struct SizeCase {
  uint64_t size;
  const char *expected;
};

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, BytesAndRoundedUpUnits) {
  EXPECT_EQ(SizeText(GetParam().size), GetParam().expected);
}

// Units are rounded up, so 1 byte is already 1 KiB. The next unit starts at 10 of it: 0x9FFFFF,
// one byte below 10 MiB, still reads 10240 KiB, 0xA00000 reads 10 MiB, and one byte more gives 11
// MiB. The same step to GiB lies at 0x280000000. Zero gets no unit in brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeTextTest,
    ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1, "1 bytes (1 KiB)"},
                      SizeCase{2048, "2048 bytes (2 KiB)"},
                      SizeCase{0x9FFFFF, "10485759 bytes (10240 KiB)"},
                      SizeCase{0xA00000, "10485760 bytes (10 MiB)"},
                      SizeCase{0xA00001, "10485761 bytes (11 MiB)"},
                      SizeCase{0x27FFFFFFFull, "10737418239 bytes (10240 MiB)"},
                      SizeCase{0x280000000ull, "10737418240 bytes (10 GiB)"}));

// The callback is reference counted: holder keeps it alive, and cb is a plain pointer for reaching
// members outside the interface. holder is declared last and so released first, while the streams
// given to Init() still exist.
class CallbackFixture : public ::testing::Test {
 protected:
  CallbackFixture() {
    cb = new CExtractCallbackConsole;
    holder = cb;
    cb->Init(&out.stream, &err.stream, &out.stream);
  }
  sfxtest::ScratchDir dir;
  CapturedStream out{dir, "out"};
  CapturedStream err{dir, "err"};
  CExtractCallbackConsole *cb;
  CMyComPtr<IExtractCallbackUI> holder;
};

struct AnswerCase {
  const char *name;
  std::string input;
  HRESULT expectedResult;
  int32_t expectedAnswer;
  // How often the question must appear: one for each line read, including those that are not an
  // answer.
  int questionsAsked;
};

class OverwriteQuestionTest : public CallbackFixture,
                              public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OverwriteQuestionTest, MapsTheAnswerReadFromStandardInput) {
  const AnswerCase &c = GetParam();
  StdinFrom input(c.input);
  const uint64_t size = 5;
  // A value that is no valid answer, so that a call which leaves it alone can be told from one
  // that sets it.
  int32_t answer = -1;
  EXPECT_EQ(cb->AskReplace(L"/t/a", nullptr, &size, L"a", nullptr, &size, &answer),
            c.expectedResult);
  if (c.expectedResult == S_OK) {
    EXPECT_EQ(answer, c.expectedAnswer);
  }
  std::string questions;
  for (int i = 0; i < c.questionsAsked; i++)
    questions += kQuestion;
  const std::string text = out.Text();
  // The 3 counts the "? " in front of the first question and the final newline. The check also
  // keeps the substr() below from starting before the text.
  ASSERT_GE(text.size(), questions.size() + 3);
  EXPECT_EQ(text.substr(text.size() - questions.size() - 3), "? " + questions + "\n");
}

// Case, surrounding blanks and further letters do not matter: "  \talways  " counts as A. In the
// last case "x", an empty line and a line of blanks are each asked again, so "yes" answers the
// fourth question. Quit reports E_ABORT, and its -1 is not compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverwriteQuestionTest,
    ::testing::Values(
        AnswerCase{"Yes", "y\n", S_OK, NOverwriteAnswer::kYes, 1},
        AnswerCase{"NoUpperCase", "N\n", S_OK, NOverwriteAnswer::kNo, 1},
        AnswerCase{"AlwaysTrimmed", "  \talways  \n", S_OK, NOverwriteAnswer::kYesToAll, 1},
        AnswerCase{"SkipAll", "s\n", S_OK, NOverwriteAnswer::kNoToAll, 1},
        AnswerCase{"AutoRename", "u\n", S_OK, NOverwriteAnswer::kAutoRename, 1},
        AnswerCase{"Quit", "q\n", E_ABORT, -1, 1},
        AnswerCase{"AsksAgain", "x\n\n   \nyes\n", S_OK, NOverwriteAnswer::kYes, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// A null time drops the Modified line, as the archive side shows, while a size of 0 is still
// printed. The fixed zone is two hours ahead, so 03:04:05 UTC appears as 05:04:05.
TEST_F(CallbackFixture, OverwriteQuestionDescribesBothFiles) {
  consoletest::UseFixedTimeZone();
  StdinFrom input("n\n");
  const uint64_t oldSize = 2048, newSize = 0;
  const FILETIME oldTime = consoletest::FileTimeOfUnix(1577934245);  // 03:04:05 UTC
  int32_t answer = -1;
  ASSERT_EQ(cb->AskReplace(L"/t/a", &oldTime, &oldSize, L"a", nullptr, &newSize, &answer), S_OK);
  EXPECT_EQ(out.Text(), std::string("\nWould you like to replace the existing file:\n"
                                    "  Path:     /t/a\n"
                                    "  Size:     2048 bytes (2 KiB)\n"
                                    "  Modified: 2020-01-02 05:04:05\n"
                                    "with the file from archive:\n"
                                    "  Path:     a\n"
                                    "  Size:     0 bytes\n"
                                    "? ") +
                            kQuestion + "\n");
}

TEST_F(CallbackFixture, OverwriteQuestionEndsAtTheEndOfInput) {
  StdinFrom input("");  // silent mode: standard input is the null device
  int32_t answer = -1;
  EXPECT_EQ(cb->AskReplace(L"/t/a", nullptr, nullptr, L"a", nullptr, nullptr, &answer), E_ABORT);
  EXPECT_EQ(answer, -1);
  const std::string text = out.Text();
  // 31 is the length of the expected message with its newline, so the comparison covers the end of
  // the text.
  EXPECT_EQ(text.substr(text.size() - 31), "Unexpected end of input stream\n");
  // The console lock was released on the way out.
  EXPECT_EQ(cb->ReportItemResult(NOperationResult::kOK, 0), S_OK);
}

class PasswordTest : public CallbackFixture {
 protected:
  // The flag is global and outlives the fixture, so the old value is put back for the tests that
  // follow.
  void SetUp() override { saved_ = PasswordPromptEnabled; }
  void TearDown() override { PasswordPromptEnabled = saved_; }

  // Asks through one of the two password interfaces, which must behave alike. The returned string
  // belongs to the caller and is freed here after copying. A null string becomes "<null>", so it
  // cannot pass for an empty password.
  std::wstring Ask(bool openFace) {
    BSTR text = nullptr;
    const HRESULT res = openFace ? cb->AskOpenPassword(&text) : cb->GetTextPassword(&text);
    EXPECT_EQ(res, S_OK);
    std::wstring result = text ? text : L"<null>";
    FreeAllocString(text);
    return result;
  }

 private:
  bool saved_ = true;
};

TEST_F(PasswordTest, SilentModeGivesAnEmptyPasswordWithoutPrompt) {
  PasswordPromptEnabled = false;
  StdinFrom input("typed\n");  // would be read by a prompt
  for (const bool openFace : {true, false}) {
    // The first round leaves HavePassword set; without the reset the second interface would hand
    // out the known password and skip the silent path.
    cb->HavePassword = false;
    EXPECT_EQ(Ask(openFace), L"");
    EXPECT_TRUE(cb->HavePassword);
  }
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "");
}

TEST_F(PasswordTest, KnownPasswordIsHandedOutAndNeverPrinted) {
  PasswordPromptEnabled = true;  // no prompt: the password is known
  cb->HavePassword = true;
  cb->KnownPassword = L"s3cret";
  EXPECT_EQ(Ask(false), L"s3cret");
  EXPECT_EQ(Ask(true), L"s3cret");
  ASSERT_EQ(cb->SetPassword(L"other"), S_OK);
  EXPECT_EQ(Ask(false), L"other");
  // The final report is run too, so its text is included in the search for the passwords.
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(out.Text().find("s3cret"), std::string::npos);
  EXPECT_EQ(out.Text().find("other"), std::string::npos);
}

// The prompt reads through getpass; in a child without a controlling
// terminal getpass falls back to standard input.
TEST_F(PasswordTest, PromptReadsOnceAndDoesNotEchoThePassword) {
  // The exit code carries the result: 1 means a call failed, 2 that a password was wrong. If the
  // second request prompted again it would read "second" and end in code 2; the single prompt in
  // the output confirms that the first entry is reused.
  const int code = RunInChild([&] {
    setsid();
    StdinFrom input("hunter2\nsecond\n");
    PasswordPromptEnabled = true;
    BSTR first = nullptr, again = nullptr;
    if (cb->GetTextPassword(&first) != S_OK || cb->AskOpenPassword(&again) != S_OK)
      return 1;
    const bool ok = std::wstring(first) == L"hunter2" && std::wstring(again) == L"hunter2";
    FreeAllocString(first);
    FreeAllocString(again);
    out.stream.Flush();
    return ok ? 0 : 2;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out.Text(), "Enter password (will not be echoed):\n");
}

struct VerifyCase {
  const char *name;
  std::string input;
  int expectedCode;  // 0 accepted, 3 mismatch reported
};

class PasswordVerifyTest : public ::testing::TestWithParam<VerifyCase> {};

// The password starts as "stale", so an entry that is refused must also clear it to reach code 3.
// Code 1 stands for an accepted but wrong text and 4 for any other failure. The mismatch message
// has to appear exactly when code 3 is expected, and the typed text must not appear in either
// case.
TEST_P(PasswordVerifyTest, SecondEntryMustMatch) {
  sfxtest::ScratchDir dir;
  CapturedStream out(dir, "out");
  const int code = RunInChild([&] {
    setsid();
    StdinFrom input(GetParam().input);
    PasswordPromptEnabled = true;
    UString password = L"stale";
    const HRESULT result = RequestPassword(&out.stream, true, password);
    if (result == S_OK)
      return password == L"abc" ? 0 : 1;
    return result == E_FAIL && password.empty() ? 3 : 4;
  });
  EXPECT_EQ(code, GetParam().expectedCode);
  EXPECT_EQ(out.Text().find("abc"), std::string::npos);
  EXPECT_EQ(out.Text().find("password verification failed") != std::string::npos,
            GetParam().expectedCode == 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordVerifyTest,
                         ::testing::Values(VerifyCase{"Same", "abc\nabc\n", 0},
                                           VerifyCase{"Different", "abc\nabd\n", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// Moves on by one character after a match, so overlapping matches would count separately; "(Y)es"
// cannot overlap itself.
size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    n++;
  return n;
}

struct YesNoCase {
  const char *name;
  std::string input;
  bool yes;
  int questionsAsked;
};

class YesNoQuestionTest : public ::testing::TestWithParam<YesNoCase> {};

// Caption, message, then the question until a usable answer; only a yes
// counts as yes, and the end of input is a no.
TEST_P(YesNoQuestionTest, OnlyYesGoesOn) {
  const YesNoCase &c = GetParam();
  sfxtest::ScratchDir dir;
  CapturedStream out(dir, "out");
  StdinFrom input(c.input);
  EXPECT_EQ(AskYesNoQuestion(out.stream, L"Install it?", L"The example"), c.yes);
  std::string questions;
  for (int i = 0; i < c.questionsAsked; i++)
    questions += "(Y)es / (N)o? ";
  const std::string text = out.Text();
  // Everything before the first "(Y)" is the heading: caption and message, a line each. The count
  // further down then rules out a question beyond the expected ones.
  EXPECT_EQ(text.substr(0, text.find("(Y)")), "Install it?\nThe example\n");
  EXPECT_EQ(text.substr(text.find("(Y)")).substr(0, questions.size()), questions);
  EXPECT_EQ(Count(text, "(Y)es"), static_cast<size_t>(c.questionsAsked)) << text;
}

// Unlike the overwrite question, an empty line is an answer here and means no. Other input is
// asked again: "what" and "?" cost two questions before "y" answers the third. "x" followed by the
// end of input gives two questions and a no.
INSTANTIATE_TEST_SUITE_P(
    Cases, YesNoQuestionTest,
    ::testing::Values(YesNoCase{"Yes", "y\n", true, 1}, YesNoCase{"YesWord", "  Yes please\n", true, 1},
                      YesNoCase{"No", "N\n", false, 1}, YesNoCase{"Empty", "\n", false, 1},
                      YesNoCase{"EndOfInput", "", false, 1},
                      YesNoCase{"EndAfterStrayAnswer", "x\n", false, 2},
                      YesNoCase{"AsksAgain", "what\n?\ny\n", true, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(YesNoQuestion, NoMessageLineWhenTheMessageIsEmpty) {
  sfxtest::ScratchDir dir;
  CapturedStream out(dir, "out");
  StdinFrom input("n\n");
  EXPECT_FALSE(AskYesNoQuestion(out.stream, L"Go?", L""));
  // An empty message leaves no blank line behind, and no newline follows the answer.
  EXPECT_EQ(out.Text(), "Go?\n(Y)es / (N)o? ");
}

}  // namespace
