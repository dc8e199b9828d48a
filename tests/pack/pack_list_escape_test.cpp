// `list` prints what an archive holds without letting it reach the
// terminal raw: control characters in names, link targets and the
// configuration come out as escapes, one item a line, while `--json`
// keeps its own escapes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

struct Shown {
  std::string Raw;      // in the tree or the configuration
  std::string Escaped;  // as the listing shows it
};

const Shown kNames[] = {
    {"two\nlines.txt", "two\\nlines.txt"},
    {"esc\x1b[31mred.txt", "esc\\x1b[31mred.txt"},
    {"back\\slash.txt", "back\\\\slash.txt"},
    {"tab\there\r.txt", "tab\\there\\r.txt"},
    {"del\x7f.txt", "del\\x7f.txt"},
    {"c1-\xc2\x9b" "2J.txt", "c1-\\u009b2J.txt"},  // U+009B, CSI in one character
    {"plain-ünï.txt", "plain-ünï.txt"},
};
// A link target is bytes, UTF-8 or not: a lone 0x9b is CSI to some terminals.
const Shown kLinkTarget = {"tgt\n\x1b]0;title\x07\x9b", "tgt\\n\\x1b]0;title\\x07\\x9b"};
const Shown kNote = {"bell\x07 clear\x1b[2J back\\ end", "bell\\x07 clear\\x1b[2J back\\\\ end"};
const Shown kTitle = {"line one\nline two", "line one\\nline two"};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The first control character (C0, DEL or C1) other than a line end, or "".
std::string FirstControl(const std::string &text) {
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c < 0x20 && c != '\n') || c == 0x7F || c == 0x9B || (c == 0xC2 && next >= 0x80 && next <= 0x9F))
      return "byte " + std::to_string(c) + " at " + std::to_string(i) + " in: " + text;
  }
  return "";
}

class PackListEscapes : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "payload");
    WriteFile(dir_ / "payload/setup", "#!/bin/sh\n", 0755);
    for (const Shown &name : kNames)
      WriteFile(dir_ / "payload/" + name.Raw, "x\n");
    ASSERT_EQ(symlink(kLinkTarget.Raw.c_str(), (dir_ / "payload/ctl-link").c_str()), 0);
    const ProcessResult r = RunPack({"create", "-q", "-o", installer(), dir_ / "payload", "--run", "setup",
                                     "--title", kTitle.Raw, "--set", "Note=" + kNote.Raw});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  std::string installer() const { return dir_ / "inst"; }
  ScratchDir dir_;
};

TEST_F(PackListEscapes, TableShowsEveryControlCharacterAsAnEscape) {
  const ProcessResult r = RunPack({"list", installer()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(FirstControl(r.output), "");
  const std::vector<std::string> lines = Lines(r.output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Title = \"" + kTitle.Escaped + "\""), lines.end()) << r.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Note = \"" + kNote.Escaped + "\""), lines.end()) << r.output;

  // After the column titles: one line per item (setup, the names, the
  // link), then the totals.
  const auto titles = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string &l) { return l.rfind("Mode ", 0) == 0; });
  ASSERT_NE(titles, lines.end()) << r.output;
  const std::vector<std::string> items(titles + 1, lines.end() - 1);
  const size_t count = std::size(kNames) + 2;
  EXPECT_EQ(items.size(), count) << r.output;
  EXPECT_TRUE(EndsWith(lines.back(), "  " + std::to_string(count) + " items")) << lines.back();
  std::vector<std::string> expected = {"  ctl-link -> " + kLinkTarget.Escaped, "  setup"};
  for (const Shown &name : kNames)
    expected.push_back("  " + name.Escaped);
  for (const std::string &end : expected)
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const std::string &l) { return EndsWith(l, end); }), 1)
        << end << "\n" << r.output;
}

TEST_F(PackListEscapes, JsonKeepsItsOwnEscapes) {
  const ProcessResult r = RunPack({"list", "--json", installer()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char *expected : {"\"path\": \"two\\nlines.txt\"", "\"path\": \"esc\\u001b[31mred.txt\"",
                               "\"path\": \"back\\\\slash.txt\"", "\"path\": \"tab\\there\\r.txt\"",
                               "\"value\": \"line one\\nline two\"",
                               "\"link_target\": \"tgt\\n\\u001b]0;title\\u0007\x9b\""})
    EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

}  // namespace
