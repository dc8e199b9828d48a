// The texts the graphical callback builds for item results, archive flags
// and archive open outcomes, against the exact strings.
#include <gtest/gtest.h>

#include "extract/open_archive.h"
#include "extract/registry.h"
#include "gui/report_texts.h"

namespace {

// Checks the report texts from the smallest piece to the whole. Item results and flag words are
// tested as plain conversions, then AppendOpenErrorState, which turns one error state into lines.
// The OpenReport fixture builds a format list and a chain of opened levels by hand, and
// ArchiveOpenReport combines them with the final result code. Tests change the chain first and
// then ask for the report, so no real archive is opened.
TEST(ItemResultText, ReasonHintAndName) {
  // Unknown results are printed as unsigned 32-bit numbers, which is why -1 appears as 4294967295.
  struct Case {
    // A nonzero value adds the password question to results such as 3, 8 and 12, but not to 9,
    // whose text already names the password. Result 0 gives no text even when this is set.
    int32_t result;
    int32_t encrypted;
    const wchar_t *text;
  } cases[] = {
      {0, 1, L""},
      {1, 0, L"Unsupported compression method : a/b.txt"},
      {2, 0, L"Data error : a/b.txt"},
      {3, 0, L"CRC failed : a/b.txt"},
      {3, 1, L"CRC failed : Wrong password? : a/b.txt"},
      {4, 0, L"Unavailable data : a/b.txt"},
      {5, 0, L"Unexpected end of data : a/b.txt"},
      {6, 0, L"There are some data after the end of the payload data : a/b.txt"},
      {7, 0, L"Is not archive : a/b.txt"},
      {8, 1, L"Headers Error : Wrong password? : a/b.txt"},
      {9, 0, L"Wrong password : a/b.txt"},
      {9, 1, L"Wrong password : a/b.txt"},
      {12, 0, L"Error #12 : a/b.txt"},
      {12, 1, L"Error #12 : Wrong password? : a/b.txt"},
      {-1, 0, L"Error #4294967295 : a/b.txt"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ItemResultText(c.result, c.encrypted, L"a/b.txt"), c.text)
        << c.result << "/" << c.encrypted;
}

// Known bits are listed from the lowest up, separated by newlines with none at the end. Bits
// without a text are gathered into one hex number on the last line: 0x801 gives the text for 0x1
// and then 0x800.
TEST(ArchiveFlagsText, OneLinePerKnownBitAndTheRestInHex) {
  const std::pair<uint32_t, const wchar_t *> cases[] = {
      {0, L""},
      {0x1, L"Is not archive"},
      {0x801, L"Is not archive\n0x800"},
      {0x4, L"Headers Error : Wrong password?"},
      {0x6, L"Headers Error\nHeaders Error : Wrong password?"},
      {0x7F8, L"Unavailable start of archive\nUnconfirmed start of archive\nUnexpected end of data\n"
              L"There are some data after the end of the payload data\n"
              L"Unsupported compression method\nUnsupported feature\nData error\nCRC failed"},
      {0x80000000u, L"0x80000000"},
      {0xFFFFF801u, L"Is not archive\n0xFFFFF800"},
  };
  for (const auto &[flags, text] : cases)
    EXPECT_EQ(ArchiveFlagsText(flags), text) << std::hex << flags;
}

// Errors come first and warnings follow, each line ending in a newline. The "Warnings:" heading
// belongs to warning flags and the tail; a warning message alone gets only its own "Warning: "
// prefix.
TEST(OpenErrorState, ErrorsThenWarnings) {
  struct Case {
    const char *what;
    COpenErrorState state;
    const wchar_t *text;
  };
  std::vector<Case> cases;
  // Each case starts from a default state and setup changes only the fields it is about, so the
  // rest keep their defaults.
  auto add = [&](const char *what, auto setup, const wchar_t *text) {
    Case c{what, {}, text};
    setup(c.state);
    cases.push_back(c);
  };
  add("nothing", [](COpenErrorState &) {}, L"");
  add("unexpected end", [](COpenErrorState &s) { s.UnexpectedEnd = true; },
      L"Unexpected end of data\n");
  add("tail", [](COpenErrorState &s) { s.TailPresent = true; },
      L"Warnings:\nThere are some data after the end of the payload data\n");
  // IgnoreTail suppresses the tail warning completely, heading included.
  add("tail ignored", [](COpenErrorState &s) { s.TailPresent = s.IgnoreTail = true; }, L"");
  add("tail already an error",
      [](COpenErrorState &s) {
        s.TailPresent = true;
        // This flag already reports the data after the end as an error, so TailPresent must not
        // repeat it as a warning.
        s.ErrorFlags = 0x40;
      },
      L"There are some data after the end of the payload data\n");
  add("messages",
      [](COpenErrorState &s) {
        s.ErrorMessage = L"bad block";
        s.WarningMessage = L"odd header";
      },
      L"bad block\nWarning: odd header\n");
  add("everything",
      [](COpenErrorState &s) {
        s.ErrorFlags = 0x200;
        s.UnexpectedEnd = true;
        s.ErrorMessage = L"E";
        s.WarningFlags = 0x100;
        s.WarningMessage = L"W";
      },
      L"Unexpected end of data\nData error\nE\nWarnings:\nUnsupported feature\nWarning: W\n");
  for (const Case &c : cases) {
    // Text already present has to survive, because the function appends instead of assigning.
    UString text = L"head\n";
    AppendOpenErrorState(text, c.state);
    EXPECT_EQ(text, UString(L"head\n") + c.text) << c.what;
  }
}

class OpenReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: tests refer to these formats by index, 0 for 7z and 1 for Split.
    for (const wchar_t *name : {L"7z", L"Split"}) {
      auto format = std::make_unique<CFormatEntry>();
      format->Name = name;
      codecs_.Formats.push_back(std::move(format));
    }
  }
  // Levels are held by pointer, so the returned reference stays valid when a later call makes the
  // vector grow.
  COpenedArchive &AddLevel(const wchar_t *path, int32_t format) {
    chain_.Levels.push_back(std::make_unique<COpenedArchive>());
    chain_.Levels.back()->Path = path;
    chain_.Levels.back()->FormatIndex = format;
    return *chain_.Levels.back();
  }
  UString Report(HRESULT result) { return ArchiveOpenReport(&codecs_, chain_, L"/x/setup.bin", result); }

  CCodecs codecs_;
  CArchiveChain chain_;
};

TEST_F(OpenReport, CleanOpenSaysNothing) {
  AddLevel(L"/x/setup.bin", 0);
  EXPECT_EQ(Report(S_OK), L"");
}

TEST_F(OpenReport, NotAnArchive) {
  EXPECT_EQ(Report(S_FALSE), L"/x/setup.bin\nCan not open file as archive");
  // With no format to blame, this flag alone decides between the two general messages for S_FALSE.
  chain_.PasswordWasAsked = true;
  EXPECT_EQ(Report(S_FALSE), L"/x/setup.bin\nCan not open encrypted archive. Wrong password?");
}

TEST_F(OpenReport, FailingFormatIsNamed) {
  // A failing format replaces the general message with one that names it, and the state's error
  // lines follow.
  chain_.FailedState.FailingFormatIndex = 0;
  chain_.FailedState.ErrorFlags = 0x2;
  EXPECT_EQ(Report(S_FALSE), L"/x/setup.bin\nCan not open the file as [7z] archive\nHeaders Error");
  // Only two formats are registered, so index 5 has no name and the report shows # in its place.
  chain_.FailedState.FailingFormatIndex = 5;
  EXPECT_EQ(Report(S_FALSE), L"/x/setup.bin\nCan not open the file as [#] archive\nHeaders Error");
}

TEST_F(OpenReport, OtherResultsShowTheirText) {
  EXPECT_EQ(Report(E_OUTOFMEMORY),
            L"/x/setup.bin\nThe system cannot allocate the required amount of memory");
  EXPECT_EQ(Report(E_FAIL), L"/x/setup.bin\nE_FAIL");
}

TEST_F(OpenReport, WarningsOfOpenedLevels) {
  // The level has the same path as the archive, so the path is printed once. The final newline of
  // the state's lines is dropped from the report.
  AddLevel(L"/x/setup.bin", 0).State.TailPresent = true;
  EXPECT_EQ(Report(S_OK),
            L"/x/setup.bin\nWarnings:\nThere are some data after the end of the payload data");
}

TEST_F(OpenReport, ArchiveOpenWithOffset) {
  // The failing format equals the level's own format 0, which is reported as an archive found at
  // an offset.
  AddLevel(L"/x/setup.bin", 0).State.FailingFormatIndex = 0;
  EXPECT_EQ(Report(S_OK), L"/x/setup.bin\nWarning\nThe archive is open with offset");
}

TEST_F(OpenReport, ArchiveOpenAsAnotherFormat) {
  // Here the level was opened as format 1 while format 0 failed, so both names are given.
  AddLevel(L"/x/setup.bin", 1).State.FailingFormatIndex = 0;
  EXPECT_EQ(Report(S_OK), L"/x/setup.bin\nWarning\nCan not open the file as [7z] archive\n"
                          L"The file is open as [Split] archive");
}

TEST_F(OpenReport, InnerLevelsNameTheirPathAndFailureNamesTheFailedPath) {
  // This level has nothing to report and adds no lines. The inner level and the failure each get a
  // block starting with the outer path.
  AddLevel(L"/x/setup.bin", 1);
  AddLevel(L"/x/inner.7z", 0).State.UnexpectedEnd = true;
  chain_.FailedPath = L"/x/inner.7z";
  EXPECT_EQ(Report(E_FAIL), L"/x/setup.bin\n/x/inner.7z\nUnexpected end of data\n"
                            L"/x/setup.bin\n/x/inner.7z\nE_FAIL");
}

}  // namespace
