/*
 * Checks the texts that explain how an archive opened or why it did not: flag names, the notice
 * about a failed format, the failure explanation and the property listing. The tests fill the
 * state that opening would leave in a chain of levels, print it to a scratch file and compare the
 * whole text. A fake handler answers the property questions, so the listing can be tested without
 * a real archive. Formats are referred to by their index in the table built by the fixture.
 */
#include <gtest/gtest.h>

#include "common/prop_ids.h"
#include "console/open_reports.h"
#include "extract/open_archive.h"
#include "extract/registry.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;
using consoletest::CFakeArchive;
namespace F = NArcErrorFlags;

// A set of flag bits and the text for it, with one line for each known bit.
struct FlagsCase {
  const char *name;
  uint32_t flags;
  const char *expected;
};

class ArcFlagsTextTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ArcFlagsTextTest, NamesSetBitsAndAppendsTheRestInHex) {
  EXPECT_EQ(ArcFlagsText(GetParam().flags), GetParam().expected);
}

// Names come out in bit order, whatever the order in the expression. Bits without a name are
// gathered into one hex number at the end: 1u << 12 gives 0x1000, and bits 31 and 11 together give
// 0x80000800.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArcFlagsTextTest,
    ::testing::Values(
        FlagsCase{"None", 0, ""}, FlagsCase{"First", F::kIsNotArc, "Is not archive"},
        FlagsCase{"Encrypted", F::kEncryptedHeadersError,
                  "Headers Error in encrypted archive. Wrong password?"},
        FlagsCase{"SeveralInBitOrder", F::kCrcError | F::kUnavailableStart | F::kHeadersError,
                  "Headers Error\nUnavailable start of archive\nCRC Error"},
        FlagsCase{"TailAndUnknownBit", F::kDataAfterEnd | (1u << 12),
                  "There are data after the end of archive\n0x1000"},
        FlagsCase{"OnlyUnknownBits", 0x80000800u, "0x80000800"},
        FlagsCase{"Middle", F::kUnconfirmedStart | F::kUnexpectedEnd | F::kUnsupportedMethod |
                                F::kUnsupportedFeature | F::kDataError,
                  "Unconfirmed start of archive\nUnexpected end of archive\nUnsupported method\n"
                  "Unsupported feature\nData Error"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FlagsReport, TitleThenNamesOrNothing) {
  sfxtest::ScratchDir dir;
  CapturedStream out(dir, "out");
  PrintFlagsReport(out.stream, "WARNINGS:", F::kDataAfterEnd | (1u << 12));
  // With no flags set even the title is left out, so this call adds nothing to the file.
  PrintFlagsReport(out.stream, "ERRORS:", 0);
  EXPECT_EQ(out.Text(), "WARNINGS:\nThere are data after the end of archive\n0x1000\n");
}

TEST(EffectiveFlags, OpenFindingsAddBits) {
  COpenErrorState st;
  st.UnexpectedEnd = true;
  st.TailPresent = true;
  EXPECT_EQ(st.EffectiveErrorFlags(), F::kUnexpectedEnd);
  EXPECT_EQ(st.EffectiveWarningFlags(), F::kDataAfterEnd);
  st.ErrorFlags = F::kDataAfterEnd;  // already an error: not repeated as a warning
  EXPECT_EQ(st.EffectiveWarningFlags(), 0u);
  // The error bit is cleared first, so that IgnoreTail alone accounts for the missing warning
  // while TailPresent is still true.
  st.ErrorFlags = 0;
  st.IgnoreTail = true;
  EXPECT_EQ(st.EffectiveWarningFlags(), 0u);
}

class OpenReportTest : public ::testing::Test {
 protected:
  OpenReportTest() {
    // The order fixes the indexes used below: 0 is "7z" and 1 is "zip".
    for (const wchar_t *name : {L"7z", L"zip"}) {
      codecs.Formats.push_back(std::make_unique<CFormatEntry>());
      codecs.Formats.back()->Name = name;
    }
  }
  // The chain owns the level through a unique_ptr, so the returned reference stays valid when a
  // later call makes the vector grow. The handler may be null for tests that ask it nothing.
  COpenedArchive &AddLevel(const wchar_t *path, CFakeArchive *handler) {
    chain.Levels.push_back(std::make_unique<COpenedArchive>());
    COpenedArchive &level = *chain.Levels.back();
    level.Path = path;
    level.FormatIndex = 0;
    level.Handler = handler;
    return level;
  }

  sfxtest::ScratchDir dir;
  CapturedStream out{dir, "out"};
  CCodecs codecs;
  CArchiveChain chain;
};

// The format index that failed and the notice expected for a level opened with format 0.
struct NoticeCase {
  const char *name;
  int32_t failing;
  const wchar_t *expected;
};

class FormatNoticeTest : public OpenReportTest, public ::testing::WithParamInterface<NoticeCase> {
};

TEST_P(FormatNoticeTest, NamesBothFormatsOrTheOffset) {
  COpenedArchive &level = AddLevel(L"/x/setup", nullptr);
  level.State.FailingFormatIndex = GetParam().failing;
  EXPECT_EQ(FormatNotice(&codecs, level), GetParam().expected);
}

// An index equal to the level's own means the right format was found, but not at the start, so the
// notice speaks of an offset. Index 9 lies outside the table of two and must give "[#]" and not
// read past its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNoticeTest,
    ::testing::Values(NoticeCase{"SameFormat", 0,
                                 L"WARNING:\n/x/setup\nThe archive is open with offset\n\n"},
                      NoticeCase{"OtherFormat", 1,
                                 L"WARNING:\n/x/setup\nCan not open the file as [zip] archive\n"
                                 L"The file is open as [7z] archive\n\n"},
                      NoticeCase{"MissingFormat", 9,
                                 L"WARNING:\n/x/setup\nCan not open the file as [#] archive\n"
                                 L"The file is open as [7z] archive\n\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// State of a failed open attempt and the explanation for it. Empty messages stand for none and
// print no line.
struct FailureCase {
  const char *name;
  bool passwordAsked;
  int32_t failing;
  uint32_t errorFlags;
  const wchar_t *errorMessage;
  const wchar_t *warningMessage;
  const char *expected;
};

class OpenFailureTest : public OpenReportTest, public ::testing::WithParamInterface<FailureCase> {
};

TEST_P(OpenFailureTest, ExplainsAndAddsTheFailedAttempt) {
  const FailureCase &c = GetParam();
  chain.PasswordWasAsked = c.passwordAsked;
  chain.FailedPath = L"/x/setup.7z";
  chain.FailedState.FailingFormatIndex = c.failing;
  chain.FailedState.ErrorFlags = c.errorFlags;
  chain.FailedState.ErrorMessage = c.errorMessage;
  chain.FailedState.WarningMessage = c.warningMessage;
  PrintOpenFailure(out.stream, &codecs, chain);
  EXPECT_EQ(out.Text(), c.expected);
}

// An asked password takes the place of the format explanation, but the error flags are still
// listed after it. With index -1 there is no format to name, and the path is left out as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(
        FailureCase{"PasswordAsked", true, 0, F::kEncryptedHeadersError, L"", L"",
                    "Can not open encrypted archive. Wrong password?\n\nERRORS:\n"
                    "Headers Error in encrypted archive. Wrong password?\n"},
        FailureCase{"FormatRecognised", false, 0, F::kHeadersError, L"bad", L"odd",
                    "/x/setup.7z\nOpen ERROR: Can not open the file as [7z] archive\n\n\n"
                    "ERRORS:\nHeaders Error\nERROR = bad\nWARNING = odd\n"},
        FailureCase{"NoFormat", false, -1, 0, L"", L"", "Can not open the file as archive\n\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenReportTest, ListingOfOneLevel) {
  // The smart pointer owns the fake handler; the raw pointer beside it is there to fill in the
  // fields of the concrete class.
  CMyComPtr<IInArchive> keep = new CFakeArchive;
  auto *handler = static_cast<CFakeArchive *>(keep.operator->());
  // The physical size is missing from ArcList on purpose: the listing asks for it directly and
  // prints it with the level's own data.
  handler->ArcValues[kpidPhySize] = consoletest::U64Value(1234);
  // Listed properties are printed in this order. A name given by the handler is used as it is, a
  // known id without one gets its standard name, and 1001, which has neither, is shown as its
  // number.
  handler->ArcList = {{kpidSolid, L""}, {kpidNumBlocks, L""}, {kpidMethod, L""},
                      {kpidComment, L""},  // empty: not printed
                      {1000, L"Custom"}, {1001, L""}};
  handler->ArcValues[kpidSolid] = consoletest::BoolValue(true);
  handler->ArcValues[kpidNumBlocks] = consoletest::U32Value(2);
  handler->ArcTexts[kpidMethod] = L"LZMA2:24";
  handler->ArcValues[1000] = consoletest::U32Value(7);
  handler->ArcValues[1001] = consoletest::U32Value(8);
  COpenedArchive &level = AddLevel(L"/x/setup", handler);
  level.Offset = 4096;
  level.State.TailPresent = true;
  level.State.TailSize = 10;
  level.State.WarningMessage = L"odd";
  ASSERT_EQ(PrintArchiveListing(out.stream, &codecs, chain), S_OK);
  EXPECT_EQ(out.Text(),
            "--\nPath = /x/setup\nType = 7z\n"
            "WARNINGS:\nThere are data after the end of archive\nWARNING = odd\n"
            "Offset = 4096\nPhysical Size = 1234\nTail Size = 10\n"
            "Solid = +\nBlocks = 2\nMethod = LZMA2:24\nCustom = 7\n1001 = 8\n");
}

TEST_F(OpenReportTest, ListingNamesAFailedFormatAndSeparatesLevels) {
  CMyComPtr<IInArchive> outer = new CFakeArchive;
  auto *outerFake = static_cast<CFakeArchive *>(outer.operator->());
  // The outer handler describes its item 0. Size is listed but has no value, so the block after
  // "----" shows just the path.
  outerFake->ItemList = {{kpidPath, L""}, {kpidSize, L""}};
  outerFake->ItemTexts[kpidPath] = L"inner.tar";
  CMyComPtr<IInArchive> inner = new CFakeArchive;
  COpenedArchive &first = AddLevel(L"/x/setup", outerFake);
  // The first level was opened with format 0 while format 1 failed, which gives the warning that
  // names "zip".
  first.State.FailingFormatIndex = 1;
  COpenedArchive &second = AddLevel(L"inner.tar", static_cast<CFakeArchive *>(inner.operator->()));
  // Here the opened and the failing format are the same, so the listing reports an offset instead
  // of a failed format.
  second.FormatIndex = 1;
  // This ties the level to item 0 of the level before it, whose properties are printed between the
  // two archives.
  second.SubFileIndex = 0;
  second.State.FailingFormatIndex = 1;
  ASSERT_EQ(PrintArchiveListing(out.stream, &codecs, chain), S_OK);
  EXPECT_EQ(out.Text(),
            "--\nPath = /x/setup\nOpen WARNING: Can not open the file as [zip] archive\n"
            "Type = 7z\n"
            "----\nPath = inner.tar\n"
            "--\nPath = inner.tar\nWarning: The archive is open with offset\nType = zip\n");
}

TEST_F(OpenReportTest, ListingReturnsAHandlerFailure) {
  CMyComPtr<IInArchive> keep = new CFakeArchive;
  auto *handler = static_cast<CFakeArchive *>(keep.operator->());
  // The property count call fails, and the listing must return that code instead of ending early
  // with success.
  handler->ListingResult = E_FAIL;
  AddLevel(L"/x/setup", handler);
  EXPECT_EQ(PrintArchiveListing(out.stream, &codecs, chain), E_FAIL);
}

}  // namespace
