/*
 * Tests how the configuration gets from the stub file to its key and value pairs. ReadConfigBlock
 * cuts the text between the markers out of the file, ParseConfigText turns that text into ordered
 * pairs, and FindConfigPair and GetConfigValue look keys up in them. The file tests build small
 * stand-alone files in a scratch directory, so no real installer is needed.
 */
#include <gtest/gtest.h>

#include "config/config_block.h"
#include "common/config_markers.h"
#include "extract/file_names.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::ScratchDir;

// Spelled out here rather than taken from the header, so that a changed marker fails the
// ConfigMarkers test.
const std::string kStart = ";!@Install@!UTF-8!";
const std::string kEnd = ";!@InstallEnd@!";

bool ReadBlock(const std::string &path, AString &text) {
  LocaleConversion = true;
  return ReadConfigBlock(NarrowToWide(path), text);
}

TEST(ConfigMarkers, MatchTheFileLayout) {
  EXPECT_EQ(std::string(kConfigStartMarker, kConfigStartMarkerSize), kStart);
  EXPECT_EQ(std::string(kConfigEndMarker, kConfigEndMarkerSize), kEnd);
}

// The first start marker belongs to the program image, and only a second one opens the block. A
// file without a block is no error: the result is true with empty text.
TEST(ReadConfigBlock, FindsTheSecondStartMarker) {
  ScratchDir dir;
  // The 14 blanks in the unterminated case are one byte fewer than the 15-byte end marker, so
  // exactly the text before them is kept. The text with a zero byte is given its length, as it
  // would otherwise end at that byte.
  struct Case {
    const char *name;
    std::string file;
    bool ok;
    std::string text;
  } cases[] = {
      {"block after image", "ELF" + kStart + "image" + kStart + "Title=\"x\"" + kEnd + "7z..", true,
       "Title=\"x\""},
      {"only the image's marker", "ELF" + kStart + "no block here", true, ""},
      {"no marker at all", "plain file", true, ""},
      {"zero byte inside block", "x" + kStart + "y" + kStart + std::string("a\0b", 3) + kEnd, false, ""},
      // Without an end marker the scan keeps what it examined; the final
      // bytes shorter than the marker are never examined.
      {"end marker never comes", "x" + kStart + "y" + kStart + "A=\"1\"" + std::string(14, ' '), true,
       "A=\"1\""},
      {"empty block", kStart + kStart + kEnd, true, ""},
  };
  for (const Case &c : cases) {
    const std::string path = dir / "stub";
    sfxtest::WriteFile(path, c.file);
    // Filled beforehand to show that a successful read without a block empties the text.
    AString text = "junk";
    EXPECT_EQ(ReadBlock(path, text), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

TEST(ReadConfigBlock, MarkerSplitAcrossReadsIsFound) {
  ScratchDir dir;
  // Place the block's start marker across every offset near the end of the first read.
  for (size_t split = 1; split < kStart.size(); split++) {
    std::string file = kStart;
    // The file already holds one 18-byte marker, so this filler makes the second start at
    // kConfigScanStepSize - split. With split 5, five of its bytes lie before the step boundary
    // and 13 after it. The step must stay above 35 bytes, or the unsigned count would wrap.
    file += std::string(kConfigScanStepSize - file.size() - split, 'i');
    file += kStart + "RunProgram=\"setup\"" + kEnd;
    const std::string path = dir / "stub";
    sfxtest::WriteFile(path, file);
    AString text;
    ASSERT_TRUE(ReadBlock(path, text)) << split;
    EXPECT_EQ(text, "RunProgram=\"setup\"") << split;
  }
}

TEST(ReadConfigBlock, MissingFileFailsAndLinkIsFollowed) {
  ScratchDir dir;
  AString text;
  // Unlike a file without markers, a file that cannot be opened is a failure.
  EXPECT_FALSE(ReadBlock(dir / "absent", text));
  sfxtest::WriteFile(dir / "real", "a" + kStart + "b" + kStart + "K=\"v\"" + kEnd);
  // The target is relative to the link's own directory, not to the working directory.
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  ASSERT_TRUE(ReadBlock(dir / "link", text));
  EXPECT_EQ(text, "K=\"v\"");
}

// The pairs are compared only when ok is true.
struct ParseCase {
  const char *name;
  const char *text;
  bool ok;
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
};

TEST(ParseConfigText, SyntaxCases) {
  // Characters above U+FFFF are expected as two surrogate units: F0 9F 98 80 is U+1F600 and
  // becomes D83D DE00. F4 90 80 80 would be U+110000, one past the last valid code point. An
  // unknown escape such as \q keeps its backslash. A byte order mark is skipped at the start or
  // after line breaks, but after a blank it becomes part of the key.
  const ParseCase cases[] = {
      {"blanks and comments only", " \t\r\n; comment\n;another", true, {}},
      {"simple pair", "Title=\"Setup\"", true, {{L"Title", L"Setup"}}},
      {"two pairs on one line", "A=\"1\"B=\"2\"", true, {{L"A", L"1"}, {L"B", L"2"}}},
      {"blanks and line feeds around =", "Key \n =\n \"v\"", true, {{L"Key", L"v"}}},
      {"comment between pairs", "A=\"1\" ; note\nB=\"2\"", true, {{L"A", L"1"}, {L"B", L"2"}}},
      {"word after value without =", "A=\"1\" junk", false, {}},
      {"key without value", "A=", false, {}},
      {"unquoted value", "A=value", false, {}},
      {"unterminated value", "A=\"value", false, {}},
      {"empty key", "=\"v\"", false, {}},
      {"escapes", "A=\"x\\ny\\tz\\\\w\\\"q\\q\"", true, {{L"A", L"x\ny\tz\\w\"q\\q"}}},
      {"backslash last byte", "A=\"x\\", false, {}},
      {"semicolon and newline inside value", "A=\"a;b\nc\"", true, {{L"A", L"a;b\nc"}}},
      {"utf-8 value", "T=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", true,
       {{L"T", std::wstring{0xE9, 0x20AC, 0xD83D, 0xDE00}}}},
      {"bad utf-8 continuation", "T=\"\xC3(\"", false, {}},
      {"lead byte 0xFF", "T=\"\xFF\"", false, {}},
      {"stray continuation byte in key", "\x80=\"v\"", false, {}},
      {"value above U+10FFFF", "T=\"\xF4\x90\x80\x80\"", false, {}},
      {"duplicate keys kept in order", "A=\"1\"A=\"2\"", true, {{L"A", L"1"}, {L"A", L"2"}}},
      {"byte order mark before the first key", "\xEF\xBB\xBFRunProgram=\"setup\"", true,
       {{L"RunProgram", L"setup"}}},
      {"byte order mark only", "\xEF\xBB\xBF", true, {}},
      {"byte order mark after leading line breaks", "\n\xEF\xBB\xBFTitle=\"Setup\"", true,
       {{L"Title", L"Setup"}}},
      {"byte order mark after CR LF line breaks", "\r\n\r\n\xEF\xBB\xBF" "A=\"1\"\r\n", true, {{L"A", L"1"}}},
      {"byte order mark inside a value kept", "A=\"\xEF\xBB\xBFx\"", true, {{L"A", std::wstring{0xFEFF, L'x'}}}},
      {"byte order mark after a blank is no key", " \xEF\xBB\xBF" "A=\"1\"", true,
       {{std::wstring{0xFEFF, L'A'}, L"1"}}},
  };
  for (const ParseCase &c : cases) {
    std::vector<CConfigPair> pairs;
    EXPECT_EQ(ParseConfigText(c.text, pairs), c.ok) << c.name;
    if (!c.ok)
      continue;
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same number.
    ASSERT_EQ(pairs.size(), c.pairs.size()) << c.name;
    for (size_t i = 0; i < pairs.size(); i++) {
      EXPECT_EQ(pairs[i].Key, c.pairs[i].first) << c.name;
      EXPECT_EQ(pairs[i].Value, c.pairs[i].second) << c.name;
    }
  }
}

// Keys are compared with case. A missing key reads as an empty value, so only FindConfigPair, with
// -1, tells it from a key set to nothing.
TEST(ConfigLookup, FirstExactKeyWins) {
  std::vector<CConfigPair> pairs;
  ASSERT_TRUE(ParseConfigText("Title=\"first\" Title=\"second\" title=\"lower\"", pairs));
  EXPECT_EQ(FindConfigPair(pairs, L"Title"), 0);
  EXPECT_EQ(GetConfigValue(pairs, L"Title"), L"first");
  EXPECT_EQ(GetConfigValue(pairs, L"title"), L"lower");
  EXPECT_EQ(FindConfigPair(pairs, L"TITLE"), -1);
  EXPECT_EQ(GetConfigValue(pairs, L"RunProgram"), L"");
}

}  // namespace
