/*
 * Drives the console extract callback through the calls an extraction makes and compares its
 * counters and its exact output. An archive normally goes through ReportArchiveOpening,
 * ReportArchiveOpened, item start and result calls, and ReportExtractDone; some tests enter in the
 * middle to isolate one step. The fixture supplies a fake handler, a format table and a hand-moved
 * clock, so the text does not depend on real archives or time. Reports and progress share one file
 * while errors have another, which lets a test see both the erasing of the progress line and the
 * stream a message went to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/alloc_string.h"
#include "common/prop_ids.h"
#include "console/extract_callback_console.h"
#include "console/password_prompt.h"
#include "extract/open_archive.h"
#include "extract/registry.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;
using consoletest::CFakeArchive;
namespace F = NArcErrorFlags;

using consoletest::Erase;
using consoletest::FakeClock;
using consoletest::g_now;

// A console callback as the installer driver sets it up, but writing to
// files: output and progress to "out", errors to "err".
class ConsoleCallbackTest : public ::testing::Test {
 protected:
  // The raw pointers cb and handler give access to the concrete classes, while holder and
  // handlerRef keep the objects alive. The clock is a global shared by the tests, so it is set
  // again here to give each test the same starting time. The one format gets index 0, which
  // OpenedChain relies on.
  ConsoleCallbackTest() {
    cb = new CExtractCallbackConsole;
    holder = cb;
    cb->Init(&out.stream, &err.stream, &out.stream);
    cb->Progress.TickClock = FakeClock;
    g_now = 5000;
    codecs.Formats.push_back(std::make_unique<CFormatEntry>());
    codecs.Formats.back()->Name = L"7z";
    handler = new CFakeArchive;
    handlerRef = handler;
  }

  // A chain of one opened level, as the open code leaves it.
  CArchiveChain &OpenedChain() {
    // This appends a level on each call, so a test calls it at most once. Tests that need error or
    // warning state call it first, change the state and then call OpenArchive, which keeps a chain
    // that already has a level.
    chain.Levels.push_back(std::make_unique<COpenedArchive>());
    COpenedArchive &level = *chain.Levels.back();
    level.Path = L"/x/setup";
    level.FormatIndex = 0;
    level.Handler = handler;
    chain.IsOpen = true;
    return chain;
  }
  // Needs a level in the chain, since back() on an empty vector is undefined; call OpenedChain
  // first.
  COpenErrorState &LevelState() { return chain.Levels.back()->State; }

  // Opening report of an archive that opened.
  void OpenArchive() {
    // A failing ASSERT in a helper leaves just the helper, so the calling test would still run on.
    ASSERT_EQ(cb->ReportArchiveOpening(L"/x/setup", false), S_OK);
    if (chain.Levels.empty())
      OpenedChain();
    ASSERT_EQ(cb->ReportArchiveOpened(&codecs, chain, L"/x/setup", S_OK), S_OK);
  }

  // The order of these members matters. The directory must exist before the two streams open files
  // in it, and the callback, declared after the streams it points to, is released before they are
  // destroyed.
  sfxtest::ScratchDir dir;
  CapturedStream out{dir, "out"};
  CapturedStream err{dir, "err"};
  CExtractCallbackConsole *cb;
  CMyComPtr<IExtractCallbackUI> holder;
  CCodecs codecs;
  CArchiveChain chain;
  CFakeArchive *handler;
  CMyComPtr<IInArchive> handlerRef;
};

TEST_F(ConsoleCallbackTest, CleanArchiveCountsOkAndReports) {
  OpenArchive();
  // No total was set, so the progress line shows "0M" and not a percentage. "  0M - a.txt" has 12
  // characters, and the final report is preceded by erasing exactly those 12.
  ASSERT_EQ(cb->ReportItemStart(L"a.txt", false, NAskMode::kExtract, nullptr), S_OK);
  ASSERT_EQ(cb->ReportItemResult(NOperationResult::kOK, 0), S_OK);
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->ArchivesTried, 1u);
  EXPECT_EQ(cb->ArchivesOk, 1u);
  EXPECT_EQ(cb->ArchivesWithError, 0u);
  EXPECT_EQ(cb->FileErrors, 0u);
  EXPECT_EQ(cb->Progress.Files, 1u);
  const std::string progress = "  0M - a.txt";
  EXPECT_EQ(out.Text(), "\nExtracting archive: /x/setup\n--\nPath = /x/setup\nType = 7z\n\n" +
                            progress + Erase(progress.size()) + "Everything is Ok\n");
  EXPECT_EQ(err.Text(), "");
}

TEST_F(ConsoleCallbackTest, CrcErrorFailsTheArchiveAlthoughTheResultIsOk) {
  OpenArchive();
  // Without a progress stream the text after the mark consists of reports alone, so it can be
  // compared without erase sequences.
  cb->Progress.Stream = nullptr;  // only the reports
  out.Mark();
  ASSERT_EQ(cb->ReportItemStart(L"a/b", false, NAskMode::kExtract, nullptr), S_OK);
  ASSERT_EQ(cb->ReportItemResult(NOperationResult::kCRCError, 1), S_OK);
  // The archive result is S_OK, yet the failed item makes the archive count as one with errors.
  // The summary line gives the number of failed items.
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->FileErrors, 1u);
  EXPECT_EQ(cb->ArchivesWithError, 1u);
  EXPECT_EQ(cb->ArchivesOk, 0u);
  EXPECT_EQ(err.Text(), "ERROR: CRC Failed in encrypted file. Wrong password? : a/b\n");
  EXPECT_EQ(out.SinceMark(), "\nSub items Errors: 1\n");
}

TEST_F(ConsoleCallbackTest, ErrorMessageCountsAsFileError) {
  OpenArchive();
  out.Mark();
  // A message that belongs to no item result still raises the file error count, and so it fails
  // the archive in the same way as a bad item.
  ASSERT_EQ(cb->ReportError(L"Can not open output file : Permission denied : /t/a"), S_OK);
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->FileErrors, 1u);
  EXPECT_EQ(cb->ArchivesWithError, 1u);
  EXPECT_EQ(err.Text(), "ERROR: Can not open output file : Permission denied : /t/a\n");
  EXPECT_EQ(out.SinceMark(), "\nSub items Errors: 1\n");
}

TEST_F(ConsoleCallbackTest, FileErrorsOfOneArchiveDoNotFailTheNext) {
  OpenArchive();
  ASSERT_EQ(cb->ReportItemResult(NOperationResult::kDataError, 0), S_OK);
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  // The second round reuses the chain of the first. FileErrors is a running total and stays at 1,
  // while the count for the current archive must be back at 0, or this archive would be counted as
  // failed too.
  OpenArchive();
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->ArchivesTried, 2u);
  EXPECT_EQ(cb->ArchivesWithError, 1u);
  EXPECT_EQ(cb->ArchivesOk, 1u);
  EXPECT_EQ(cb->FileErrors, 1u);
  EXPECT_EQ(cb->FileErrorsInCurrent, 0u);
}

TEST_F(ConsoleCallbackTest, NamedItemResultOkChangesNothing) {
  OpenArchive();
  ASSERT_EQ(cb->ReportItemStart(L"kept", false, NAskMode::kExtract, nullptr), S_OK);
  const std::string outBefore = out.Text();
  const uint64_t filesBefore = cb->Progress.Files;
  // A good result for another name must leave the item in progress alone: "kept" stays the current
  // name, the file count does not move and nothing is drawn or printed.
  ASSERT_EQ(cb->ReportNamedItemResult(NOperationResult::kOK, 0, L"other"), S_OK);
  EXPECT_EQ(cb->ItemName, L"kept");
  EXPECT_EQ(cb->FileErrors, 0u);
  EXPECT_EQ(cb->FileErrorsInCurrent, 0u);
  EXPECT_EQ(cb->Progress.Files, filesBefore);
  EXPECT_EQ(cb->Progress.FileName, L"kept");
  EXPECT_EQ(out.Text(), outBefore);
  EXPECT_EQ(err.Text(), "");
}

TEST_F(ConsoleCallbackTest, NamedItemResultFailureReportsThatItem) {
  ASSERT_EQ(cb->ReportItemStart(L"first", false, NAskMode::kExtract, nullptr), S_OK);
  // On failure the given name replaces the current one, so the error line names "dir/link" and not
  // "first", the item started before it.
  ASSERT_EQ(cb->ReportNamedItemResult(NOperationResult::kDataError, 0, L"dir/link"), S_OK);
  EXPECT_EQ(cb->ItemName, L"dir/link");
  EXPECT_EQ(cb->FileErrors, 1u);
  EXPECT_EQ(err.Text(), "ERROR: Data Error : dir/link\n");
}

// One result code with the encrypted flag and the text expected between "ERROR: " and the item
// name.
struct ResultTextCase {
  int32_t opRes;
  int32_t encrypted;
  const char *expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class ItemResultTextTest : public ConsoleCallbackTest,
                           public ::testing::WithParamInterface<ResultTextCase> {};

TEST_P(ItemResultTextTest, PrintsOneErrorLineAndCounts) {
  const ResultTextCase &c = GetParam();
  ASSERT_EQ(cb->ReportItemStart(L"a/b", false, NAskMode::kExtract, nullptr), S_OK);
  ASSERT_EQ(cb->ReportItemResult(c.opRes, c.encrypted), S_OK);
  EXPECT_EQ(err.Text(), std::string("ERROR: ") + c.expected + " : a/b\n");
  EXPECT_EQ(cb->FileErrors, 1u);
  EXPECT_EQ(cb->FileErrorsInCurrent, 1u);
}

// Codes are given as plain numbers, so a renumbered constant would show up here. The password hint
// is expected for codes 2 and 3 when the encrypted flag is set, but not for code 1. Code 12 has no
// text of its own and falls back to "Error #12".
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemResultTextTest,
    ::testing::Values(
        ResultTextCase{1, 0, "Unsupported Method"}, ResultTextCase{1, 1, "Unsupported Method"},
        ResultTextCase{2, 0, "Data Error"},
        ResultTextCase{2, 1, "Data Error in encrypted file. Wrong password?"},
        ResultTextCase{3, 0, "CRC Failed"},
        ResultTextCase{3, 1, "CRC Failed in encrypted file. Wrong password?"},
        ResultTextCase{4, 0, "Unavailable data"}, ResultTextCase{5, 0, "Unexpected end of data"},
        ResultTextCase{6, 0, "There are some data after the end of the payload data"},
        ResultTextCase{7, 0, "Is not archive"}, ResultTextCase{8, 0, "Headers Error"},
        ResultTextCase{9, 0, "Wrong password"}, ResultTextCase{12, 0, "Error #12"}));

// No ReportItemStart came before, so the item name is empty and the " : " before it must be left
// out.
TEST_F(ConsoleCallbackTest, ItemErrorWithoutNameHasNoSeparator) {
  ASSERT_EQ(cb->ReportItemResult(NOperationResult::kUnavailable, 0), S_OK);
  EXPECT_EQ(err.Text(), "ERROR: Unavailable data\n");
}

TEST_F(ConsoleCallbackTest, ProgressLineIsErasedBeforeAnError) {
  ASSERT_EQ(cb->SetTotal(200), S_OK);
  const uint64_t done = 50;
  ASSERT_EQ(cb->SetCompleted(&done), S_OK);
  // Moving the clock past the tick step lets the item start redraw the line. It first erases the 4
  // characters of "  0%", then prints 50 of 200 as " 25% - a/b", which is 10 characters long. The
  // error report must erase those 10 before its own text goes to the other stream, since both may
  // share a terminal.
  g_now += 1000;
  ASSERT_EQ(cb->ReportItemStart(L"a/b", false, NAskMode::kExtract, nullptr), S_OK);
  ASSERT_EQ(cb->ReportItemResult(NOperationResult::kCRCError, 0), S_OK);
  // SetTotal drew at once; SetCompleted came within the tick step.
  EXPECT_EQ(out.Text(), "  0%" + Erase(4) + " 25% - a/b" + Erase(10));
  EXPECT_EQ(err.Text(), "ERROR: CRC Failed : a/b\n");
}

// A case sets the two verbosity levels and gives the item line and the progress text that must
// follow from them.
struct ItemLineCase {
  const char *name;
  int32_t askMode;
  uint32_t itemLogLevel;
  uint32_t progressNameLevel;
  const char *expectedLine;      // item line on the output stream, "" for none
  const char *expectedProgress;  // what the progress line shows
};

class ItemStartTest : public ConsoleCallbackTest,
                      public ::testing::WithParamInterface<ItemLineCase> {};

TEST_P(ItemStartTest, ItemLineAndProgressNameFollowTheLevels) {
  const ItemLineCase &c = GetParam();
  cb->ItemLogLevel = c.itemLogLevel;
  cb->ProgressNameLevel = c.progressNameLevel;
  // With the progress line sent to the error file, the output file holds nothing but item lines.
  cb->Progress.Stream = &err.stream;  // keep the two apart
  const uint64_t position = 7;
  ASSERT_EQ(cb->ReportItemStart(L"d/f", false, c.askMode, &position), S_OK);
  EXPECT_EQ(out.Text(), c.expectedLine);
  EXPECT_EQ(cb->Progress.PrintedText(), c.expectedProgress);
}

// Extract and test lines appear from log level 1, skip lines from level 2. At name level 1 the
// progress line shows the name just when no item line was printed, at level 2 it shows it as well,
// and at level 0 not at all. For example, a skipped item at levels 1 and 1 prints no line, so its
// name goes to the progress line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemStartTest,
    ::testing::Values(
        ItemLineCase{"SilentSettings", NAskMode::kExtract, 0, 1, "", "  0M - d/f"},
        ItemLineCase{"TestLine", NAskMode::kTest, 1, 1, "T d/f <7>\n", "  0M"},
        ItemLineCase{"LineAndName", NAskMode::kExtract, 1, 2, "- d/f <7>\n", "  0M - d/f"},
        ItemLineCase{"SkipNeedsLevelTwo", NAskMode::kSkip, 1, 1, "", "  0M . d/f"},
        ItemLineCase{"SkipLine", NAskMode::kSkip, 2, 1, ". d/f <7>\n", "  0M"},
        ItemLineCase{"UnknownMode", 5, 2, 1, "??? d/f <7>\n", "  0M"},
        ItemLineCase{"NoNameOnProgress", NAskMode::kExtract, 0, 0, "", "  0M"}),
    [](const auto &info) { return std::string(info.param.name); });

// The final result of an archive, the value the callback must return for it, and the error text.
struct DoneCase {
  const char *name;
  HRESULT result;
  HRESULT expectedReturn;
  const char *expectedErr;
};

class ExtractDoneFailureTest : public ConsoleCallbackTest,
                               public ::testing::WithParamInterface<DoneCase> {};

// Cancelling and a full disk are handed back to the caller without a message. The other failures
// are printed and turned into S_OK. In both groups the archive counts as failed, and no item error
// summary is printed because no item failed.
TEST_P(ExtractDoneFailureTest, CountsTheArchiveAndPassesOnlyCancelAndFullDisk) {
  const DoneCase &c = GetParam();
  OpenArchive();
  out.Mark();
  EXPECT_EQ(cb->ReportExtractDone(c.result), c.expectedReturn);
  EXPECT_EQ(cb->ArchivesWithError, 1u);
  EXPECT_EQ(cb->ArchivesOk, 0u);
  EXPECT_EQ(err.Text(), c.expectedErr);
  EXPECT_EQ(out.SinceMark(), "");
}

// The DiskFull case uses the plain errno value, which is ENOSPC on Linux, and expects it back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractDoneFailureTest,
    ::testing::Values(
        DoneCase{"Abort", E_ABORT, E_ABORT, ""}, DoneCase{"DiskFull", 28, 28, ""},
        DoneCase{"Fail", E_FAIL, S_OK, "\nERROR: E_FAIL\n"},
        DoneCase{"NoMemory", E_OUTOFMEMORY, S_OK, "\nERROR: Can't allocate required memory!\n"},
        DoneCase{"Unsupported", E_NOTIMPL, S_OK, "\nERROR: E_NOTIMPL\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConsoleCallbackTest, SystemErrorGetsTheSystemText) {
  OpenArchive();
  // The expected text is taken from strerror at run time, so the test does not depend on the
  // wording of the system library.
  EXPECT_EQ(cb->ReportExtractDone(HresultFromErrno(ENOENT)), S_OK);
  EXPECT_EQ(err.Text(), std::string("\nERROR: ") + std::strerror(ENOENT) + "\n");
}

TEST_F(ConsoleCallbackTest, OpenErrorsFailTheArchive) {
  OpenedChain();
  // Three findings are set, but OpenErrors becomes 2: the two flag texts share one ERRORS block,
  // and the message gets a block of its own.
  LevelState().ErrorFlagsDefined = true;
  LevelState().ErrorFlags = F::kHeadersError;
  LevelState().UnexpectedEnd = true;
  LevelState().ErrorMessage = L"broken";
  OpenArchive();
  EXPECT_EQ(cb->OpenErrors, 2u);
  EXPECT_TRUE(cb->ErrorInCurrent);
  EXPECT_EQ(err.Text(),
            "\nERRORS:\nHeaders Error\nUnexpected end of archive\nERRORS:\nbroken\n\n");
  out.Mark();
  // No item failed, so the open errors alone make this an archive with errors, and the report adds
  // an empty line without an item count.
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->ArchivesWithError, 1u);
  EXPECT_EQ(out.SinceMark(), "\n");
}

TEST_F(ConsoleCallbackTest, OpenWarningsCountAsWarnings) {
  OpenedChain();
  // Data after the end is a warning, so it goes to the output stream. It appears twice, once ahead
  // of the listing and once inside it, where the tail size is added, but it is counted once.
  LevelState().TailPresent = true;
  LevelState().TailSize = 3;
  OpenArchive();
  EXPECT_EQ(cb->OpenWarnings, 1u);
  EXPECT_TRUE(cb->WarningInCurrent);
  EXPECT_EQ(out.Text(),
            "\nExtracting archive: /x/setup\n"
            "\nWARNINGS:\nThere are data after the end of archive\n\n"
            "--\nPath = /x/setup\nType = 7z\n"
            "WARNINGS:\nThere are data after the end of archive\nTail Size = 3\n\n");
  // An archive with a warning is counted in its own group, neither as OK nor as failed.
  ASSERT_EQ(cb->ReportExtractDone(S_OK), S_OK);
  EXPECT_EQ(cb->ArchivesWithWarning, 1u);
  EXPECT_EQ(cb->ArchivesOk, 0u);
  EXPECT_EQ(cb->ArchivesWithError, 0u);
}

TEST_F(ConsoleCallbackTest, FailedFormatGivesANoticeAndAWarning) {
  codecs.Formats.push_back(std::make_unique<CFormatEntry>());
  codecs.Formats.back()->Name = L"zip";
  OpenedChain();
  // Index 1 is the "zip" entry added above, while the level was opened with format 0, "7z".
  // Because the two differ, the notice names both formats and the listing repeats the failed one.
  LevelState().FailingFormatIndex = 1;
  OpenArchive();
  EXPECT_TRUE(cb->WarningInCurrent);
  EXPECT_EQ(out.Text(),
            "\nExtracting archive: /x/setup\n"
            "WARNING:\n/x/setup\nCan not open the file as [zip] archive\n"
            "The file is open as [7z] archive\n\n"
            "--\nPath = /x/setup\nOpen WARNING: Can not open the file as [zip] archive\n"
            "Type = 7z\n\n");
}

TEST_F(ConsoleCallbackTest, ListingFailureIsReturned) {
  // The fake handler returns this from GetNumberOfArchiveProperties, so the failure arises while
  // the listing is printed. The callback must pass it on although the archive itself opened.
  handler->ListingResult = E_FAIL;
  OpenedChain();
  EXPECT_EQ(cb->ReportArchiveOpened(&codecs, chain, L"/x/setup", S_OK), E_FAIL);
}

// The open result with the state of the failed attempt; a failing index of -1 means that no format
// was recognised.
struct CantOpenCase {
  const char *name;
  HRESULT result;
  bool passwordAsked;
  int32_t failing;
  std::string expectedErr;
};

class CantOpenTest : public ConsoleCallbackTest,
                     public ::testing::WithParamInterface<CantOpenCase> {};

TEST_P(CantOpenTest, CountsAndExplains) {
  const CantOpenCase &c = GetParam();
  chain.PasswordWasAsked = c.passwordAsked;
  chain.FailedPath = L"/x/setup";
  chain.FailedState.FailingFormatIndex = c.failing;
  ASSERT_EQ(cb->ReportArchiveOpening(L"/x/setup", false), S_OK);
  // An archive that can't be opened has its own counter and is not added to those with errors. The
  // callback returns S_OK even though the open result was a failure.
  EXPECT_EQ(cb->ReportArchiveOpened(&codecs, chain, L"/x/setup", c.result), S_OK);
  EXPECT_EQ(cb->ArchivesCantOpen, 1u);
  EXPECT_EQ(cb->ArchivesWithError, 0u);
  EXPECT_EQ(err.Text(), c.expectedErr);
}

// In the first case the path appears twice, once in the heading and once in the explanation of the
// failed format. An asked password replaces that explanation even though the format index is still
// 0. S_FALSE adds no closing line, while other results add their text, for a plain errno value the
// one from strerror.
INSTANTIATE_TEST_SUITE_P(
    Cases, CantOpenTest,
    ::testing::Values(
        CantOpenCase{"NotAnArchive", S_FALSE, false, 0,
                     "ERROR: /x/setup\n/x/setup\n"
                     "Open ERROR: Can not open the file as [7z] archive\n\n\n"},
        CantOpenCase{"EncryptedWithEmptyPassword", S_FALSE, true, 0,
                     "ERROR: /x/setup\nCan not open encrypted archive. Wrong password?\n\n"},
        CantOpenCase{"NoMemory", E_OUTOFMEMORY, false, -1,
                     "ERROR: /x/setup\nCan not open the file as archive\n\n"
                     "Can't allocate required memory\n"},
        CantOpenCase{"Unreadable", EACCES, false, -1,
                     "ERROR: /x/setup\nCan not open the file as archive\n\n" +
                         std::string(std::strerror(EACCES)) + "\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConsoleCallbackTest, NoFilesReport) {
  ASSERT_EQ(cb->ReportNoFiles(), S_OK);
  EXPECT_EQ(out.Text(), "\nNo files to process\n");
}

TEST_F(ConsoleCallbackTest, OpenProgressFollowsFilesOrBytes) {
  const uint64_t totalBytes = 1000, bytes = 250, files = 3;
  // With a byte total alone, progress follows the bytes: 250 of 1000, and the 3 files are merely
  // recorded.
  ASSERT_EQ(cb->ReportOpenTotal(nullptr, &totalBytes), S_OK);
  ASSERT_EQ(cb->ReportOpenProgress(&files, &bytes), S_OK);  // total is bytes
  EXPECT_EQ(cb->Progress.Total, 1000u);
  EXPECT_EQ(cb->Progress.Completed, 250u);
  EXPECT_EQ(cb->Progress.Files, 3u);
  const uint64_t totalFiles = 10, doneFiles = 5;
  // When both totals are given the file count wins, so the same call now sets Completed to 5 out
  // of 10.
  ASSERT_EQ(cb->ReportOpenTotal(&totalFiles, &totalBytes), S_OK);
  EXPECT_EQ(cb->Progress.Total, 10u);
  ASSERT_EQ(cb->ReportOpenProgress(&doneFiles, &bytes), S_OK);
  EXPECT_EQ(cb->Progress.Completed, 5u);
  const uint64_t moreBytes = 900;
  // A call without a file count must leave Completed at 5; storing the 900 bytes against a total
  // of 10 files would mix units.
  ASSERT_EQ(cb->ReportOpenProgress(nullptr, &moreBytes), S_OK);  // total is a files count
  EXPECT_EQ(cb->Progress.Completed, 5u);
  ASSERT_EQ(cb->ReportOpenDone(), S_OK);
  EXPECT_EQ(cb->Progress.PrintedText(), "");
}

TEST_F(ConsoleCallbackTest, MultiArchiveModeShowsNoOpenProgress) {
  // In this mode the open calls are accepted but must not touch the total, which stays unknown, or
  // draw anything.
  cb->MultiArchives = true;
  const uint64_t total = 10, done = 5;
  ASSERT_EQ(cb->ReportOpenTotal(&total, nullptr), S_OK);
  ASSERT_EQ(cb->ReportOpenProgress(&done, nullptr), S_OK);
  EXPECT_EQ(cb->Progress.Total, CProgressLine::kUnknownTotal);
  EXPECT_EQ(out.Text(), "");
}

TEST_F(ConsoleCallbackTest, AnswersItsFacesOnly) {
  CMyComPtr<IFolderArchiveExtractCallback2> named;
  EXPECT_EQ(holder.QueryInterface(named), S_OK);
  CMyComPtr<ICryptoGetTextPassword> password;
  EXPECT_EQ(holder.QueryInterface(password), S_OK);
  CMyComPtr<IFolderArchiveExtractCallback> main;
  EXPECT_EQ(holder.QueryInterface(main), S_OK);
  CMyComPtr<IUnknown> unknown;
  EXPECT_EQ(holder.QueryInterface(unknown), S_OK);
  CMyComPtr<ICompressProgressInfo> ratio;
  EXPECT_EQ(holder.QueryInterface(ratio), E_NOINTERFACE);
  // The faces reach the same object.
  ASSERT_EQ(named->ReportNamedItemResult(NOperationResult::kCRCError, 0, L"x"), S_OK);
  EXPECT_EQ(cb->FileErrors, 1u);
  // With a known password the callback can answer without asking on the console. The returned
  // string belongs to the caller, which is why the test frees it.
  cb->HavePassword = true;
  cb->KnownPassword = L"pw";
  BSTR text = nullptr;
  ASSERT_EQ(password->GetTextPassword(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"pw");
  FreeAllocString(text);
}

}  // namespace
