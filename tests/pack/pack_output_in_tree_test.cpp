// An output path inside the payload directory: the installer being
// written (its temporary file, and a previous installer it replaces) is
// left out of the archive, recognised as the same file however the path
// reaches it, and the tool says so once.
#include <gtest/gtest.h>

#include <stdio.h>

#include <ostream>
#include <sstream>

#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

struct InTreeCase {
  const char *Name;
  const char *Output;  // relative to the payload
  const char *Stored;  // where that file lies in the tree (the same file)
  bool Previous;       // an installer is at the output path already
  bool Quiet;
};
void PrintTo(const InTreeCase &c, std::ostream *os) { *os << c.Name; }

const InTreeCase kCases[] = {
    {"FreshOutputInTheRoot", "new.installer", "new.installer", false, false},
    {"ReplacesAPreviousInstaller", "new.installer", "new.installer", true, false},
    // deep-link -> docs/deep: the path names another place than the scan sees.
    {"PreviousReachedThroughALinkedDirectory", "deep-link/new.installer", "docs/deep/new.installer", true,
     false},
    {"QuietSaysNothing", "docs/new.installer", "docs/new.installer", true, true},
};

const char kNotice[] = "trsfx-pack: leaving the output file out of the archive: ";

size_t CountOf(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

// Lines of text that hold part.
std::vector<std::string> LinesWith(const std::string &text, const std::string &part) {
  std::vector<std::string> hits;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos)
      hits.push_back(line);
  return hits;
}

class PackOutputInTree : public ::testing::TestWithParam<InTreeCase> {
 protected:
  std::string payload() const { return dir_ / "payload"; }
  ScratchDir dir_;
};

TEST_P(PackOutputInTree, InstallerHoldsTheTreeWithoutItself) {
  const InTreeCase &c = GetParam();
  MakePayload(payload());
  const std::string output = payload() + "/" + c.Output;
  if (c.Previous) {
    const ProcessResult first = RunPack({"create", "-q", "-o", dir_ / "previous", payload(), "--run", "setup"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    WriteFile(payload() + "/" + c.Stored, ReadFile(dir_ / "previous"), 0755);
  }
  std::vector<std::string> args = {"create", "-f", "-o", output, payload(), "--run", "setup"};
  if (c.Quiet)
    args.push_back("-q");
  const ProcessResult r = RunPack(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(CountOf(r.output, kNotice), c.Quiet ? 0u : 1u) << r.output;
  if (!c.Quiet) {
    EXPECT_NE(r.output.find(kNotice + output + "\n"), std::string::npos) << r.output;
  }
  const std::string stored = payload() + "/" + c.Stored;
  EXPECT_TRUE(FilesContaining(stored.substr(0, stored.rfind('/')), ".tmp").empty()) << "temporary file left";

  // The new installer leaves the tree; what remains is what it must hold.
  ASSERT_EQ(rename(stored.c_str(), (dir_ / "inst").c_str()), 0);
  const ProcessResult list = RunPack({"list", dir_ / "inst"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_TRUE(LinesWith(list.output, "new.installer").empty()) << list.output;
  EXPECT_TRUE(LinesWith(list.output, ".tmp").empty()) << list.output;
  EXPECT_NE(list.output.find("  docs/readme.txt\n"), std::string::npos) << list.output;

  SliceArchive(dir_ / "inst", dir_ / "a.7z");
  const ProcessResult names = sfxtest::Run({"bsdtar", "-tf", dir_ / "a.7z"}, "", {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(names.exitCode, 0) << names.output;
  EXPECT_TRUE(LinesWith(names.output, "new.installer").empty()) << names.output;
  EXPECT_TRUE(LinesWith(names.output, ".tmp").empty()) << names.output;
  MakeDirs(dir_ / "bsdtar");
  const ProcessResult x = sfxtest::Run({"bsdtar", "-xf", dir_ / "a.7z", "-C", dir_ / "bsdtar"}, "",
                                       {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(x.exitCode, 0) << x.output;
  // Without times: writing the installer changed its directory's.
  EXPECT_EQ(DescribeTree(dir_ / "bsdtar", false), DescribeTree(payload(), false));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackOutputInTree, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InTreeCase> &info) { return info.param.Name; });

}  // namespace
