// Installers written by trsfx-pack, read back by every reader there is:
// the stub (a real silent install in a child process), bsdtar and py7zr
// on the archive part, and the tool's own test, list and extract. One
// table of methods and options; every case carries the whole payload
// (links, empty entries, modes, times, non-ASCII names).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/pack/pack_test_util.h"
#include "tests/support/installer_builder.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Packs one payload with each row of a table of options and has several independent readers give
// it back. SetUp builds the installer before each test, then the tests read it with the tool
// itself, with bsdtar and py7zr on the sliced-out archive, and by running the installer silently.
// Each reader's tree is compared with the payload through DescribeTree, so a fault shared by the
// tool's writer and reader still shows up elsewhere. Options go to create while Password goes to
// the readers, so an encrypted row must state the same password in both.
struct RoundTripCase {
  const char *Name;
  std::vector<std::string> Options;
  std::string Password;  // empty: not encrypted
  bool BsdtarReads;      // bsdtar has no 7zAES
};

// Holds what a quoted configuration value can trip over: quotes, a backslash, a line end, a tab, a
// semicolon and non-ASCII letters. The JSON check below spells out the same text, so change both
// together.
const char kTitle[] = "Say \"hi\" \\ to\nGrüße\tnow ;not a comment";

// Nine rows times the three tests below make 27 runs, each with a freshly built installer.
const RoundTripCase kCases[] = {
    {"Lzma2Default", {}, "", true},
    {"Lzma2SeveralFoldersAndPieces", {"--solid-block", "16k"}, "", true},
    // random.bin gets a folder of its own that starts with stored chunks.
    {"Lzma2StoredChunksStartAFolder", {"--solid-block", "600k"}, "", true},
    {"Lzma", {"-m", "lzma", "--solid-block", "32k"}, "", true},
    {"Copy", {"-m", "copy"}, "", true},
    {"X86FilterAcrossPieces", {"--filter", "x86", "--solid-block", "24k"}, "", true},
    {"NoFilterLevel1OneThread", {"--filter", "none", "--level", "1", "--threads", "1"}, "", true},
    {"Password", {"-p", "pässwörd"}, "pässwörd", false},
    {"EncryptedHeaders", {"-p", "pw", "--encrypt-headers", "--solid-block", "16k"}, "pw", false},
};

class PackRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the readers never work on a missing
  // installer.
  void SetUp() override {
    MakePayload(payload(), 100000);
    std::vector<std::string> args = {"create", "-q", "-o", installer(), payload(), "--run", "setup",
                                     "--title", kTitle, "--set", "Progress=yes"};
    // The row's options come after the common ones, so each row differs from the others only in
    // this tail.
    args.insert(args.end(), GetParam().Options.begin(), GetParam().Options.end());
    const ProcessResult r = RunPack(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.output, "") << "-q prints nothing";
  }
  std::string payload() const { return dir_ / "payload"; }
  std::string installer() const { return dir_ / "inst"; }
  std::vector<std::string> WithPassword(std::vector<std::string> args) const {
    // The password is joined to -k in one argument; without a password the option is left out
    // altogether, not passed empty.
    if (!GetParam().Password.empty())
      args.push_back("-k" + GetParam().Password);
    return args;
  }
  ScratchDir dir_;
};

TEST_P(PackRoundTrip, ToolTestListAndExtractAgree) {
  const ProcessResult test = RunPack(WithPassword({"test", installer()}));
  EXPECT_EQ(test.exitCode, 0) << test.output;
  EXPECT_NE(test.output.find(": OK ("), std::string::npos) << test.output;

  const ProcessResult list = RunPack(WithPassword({"list", "--json", installer()}));
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // Each text is searched for by itself anywhere in the output, so "mode": "0600" is not tied to a
  // particular path. The title shows the escaping: its line end must appear as a backslash and an
  // n, and each quote as a backslash and a quote.
  for (const char *expected :
       {"\"key\": \"Title\", \"value\": \"Say \\\"hi\\\" \\\\ to\\nGrüße\\tnow ;not a comment\"",
        "\"key\": \"RunProgram\", \"value\": \"setup\"", "\"key\": \"Progress\", \"value\": \"yes\"",
        "\"path\": \"bin/readme-link\", \"type\": \"link\"", "\"link_target\": \"../docs/readme.txt\"",
        "\"path\": \"empty-dir\", \"type\": \"dir\"", "\"path\": \"Grüße – ünïcødé ✓.txt\"",
        "\"path\": \"docs/deep/deeper/private.txt\", \"type\": \"file\", \"size\": 15",
        "\"mode\": \"0600\"", "\"logo\": null"})
    EXPECT_NE(list.output.find(expected), std::string::npos) << expected << "\n" << list.output;

  const ProcessResult extract = RunPack(WithPassword({"extract", "-q", installer(), dir_ / "out"}));
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  // Extraction is checked apart from the listing, because a correct table of contents says nothing
  // about the file data.
  EXPECT_EQ(DescribeTree(dir_ / "out"), DescribeTree(payload()));
}

TEST_P(PackRoundTrip, IndependentReadersExtractTheArchiveByteExact) {
  SliceArchive(installer(), dir_ / "a.7z", GetParam().Password);
  // Only bsdtar is left out for encrypted rows; py7zr below still reads them, so every row has at
  // least one outside reader.
  if (GetParam().BsdtarReads) {
    MakeDirs(dir_ / "bsdtar");
    // The UTF-8 locale matters for the payload's non-ASCII names, which bsdtar converts to the
    // character set of the locale.
    const ProcessResult r = sfxtest::Run({"bsdtar", "-xf", dir_ / "a.7z", "-C", dir_ / "bsdtar"}, "",
                                {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(DescribeTree(dir_ / "bsdtar"), DescribeTree(payload()));
  }
  const std::string script =
      "import sys, py7zr\n"
      "pw = sys.argv[3] if len(sys.argv) > 3 else None\n"
      "with py7zr.SevenZipFile(sys.argv[1], password=pw) as z:\n"
      "    z.extractall(sys.argv[2])\n";
  std::vector<std::string> argv = {SystemPython(), "-c", script, dir_ / "a.7z", dir_ / "py7zr"};
  // With python -c, sys.argv[0] is "-c", so the archive is argv[1], the target argv[2] and the
  // password argv[3]. Leaving the last one off makes the script pass None, which opens an
  // unencrypted archive.
  if (!GetParam().Password.empty())
    argv.push_back(GetParam().Password);
  const ProcessResult py = sfxtest::Run(argv, "", {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(py.exitCode, 0) << py.output;
  EXPECT_EQ(DescribeTree(dir_ / "py7zr"), DescribeTree(payload()));
}

TEST_P(PackRoundTrip, StubInstallsThePayloadSilently) {
  MakeDirs(dir_ / "tmp");
  MakeDirs(dir_ / "rec");
  std::vector<std::string> args = {"-s"};
  // The installer takes the password as -k=pw, while the tool's own commands above take -kpw.
  if (!GetParam().Password.empty())
    args.push_back("-k=" + GetParam().Password);
  const ProcessResult r = RunInstaller(installer(), args, dir_ / "tmp", dir_ / "rec", {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(DescribeTree(dir_ / "rec/tree"), DescribeTree(payload()));
  // The folder was made empty for this run, so anything found in it now was left by the installer.
  EXPECT_TRUE(ListDir(dir_ / "tmp").empty()) << "the stub removes its directory";
}

// GoogleTest builds the test names from these, so a new row needs a unique Name without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PackRoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) { return info.param.Name; });

}  // namespace
