// Every bad input gives exit code 2 and one line naming the problem, and
// leaves nothing behind: no output file, no temporary file next to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// One run of the tool: Name becomes the test's suffix, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
struct BadInputCase {
  const char *Name;
  std::vector<std::string> Args;  // {dir} stands for the scratch directory
  // Goes through Expand like the arguments, so {dir} works here too, and is searched for anywhere
  // in the output.
  const char *Message;            // part of the one line printed
};

// The create rows aim at one problem each, and some depend on a detail. OutputIsADirectory passes
// -f, so the refusal cannot be the one about an existing file. KeyTwice gives RunProgram a second
// time, because --run has already set it. PasswordFileWithoutLineEnd reads /dev/zero, which has
// neither a line feed nor an end, so the tool has to stop at its own limit. A new row that needs
// another file must have it made in SetUp.
const BadInputCase kCases[] = {
    {"NoArguments", {}, "usage: trsfx-pack COMMAND"},
    {"UnknownCommand", {"pack"}, "unknown command pack"},
    {"UnknownOption", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--frobnicate"},
     "unknown option --frobnicate"},
    {"MissingDir", {"create", "-o", "{dir}/out", "{dir}/nothere", "--run", "setup"},
     "cannot read {dir}/nothere: No such file or directory"},
    {"DirIsAFile", {"create", "-o", "{dir}/out", "{dir}/plain.txt", "--run", "setup"},
     "{dir}/plain.txt is not a directory"},
    {"NoRun", {"create", "-o", "{dir}/out", "{dir}/payload"}, "no program to run (--run PROGRAM)"},
    {"RunMissing", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "nothere"},
     "--run nothere: no such file in {dir}/payload"},
    {"RunNotExecutable", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "docs/readme.txt"},
     "--run docs/readme.txt is not executable"},
    {"RunIsADirectory", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "docs"},
     "--run docs is a directory"},
    {"RunOutsideDir", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "../plain.txt"},
     "--run must be a path inside the payload directory"},
    {"LogoNotPng", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--logo", "{dir}/plain.txt"},
     "--logo {dir}/plain.txt: not a PNG image"},
    {"LogoDamaged", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--logo", "{dir}/bad.png"},
     "has a bad CRC"},
    {"LogoMissing", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--logo", "{dir}/no.png"},
     "cannot open {dir}/no.png: No such file or directory"},
    {"OutputExists", {"create", "-o", "{dir}/plain.txt", "{dir}/payload", "--run", "setup"},
     "{dir}/plain.txt exists (use --force to replace it)"},
    {"OutputIsADirectory", {"create", "-o", "{dir}/payload", "{dir}/payload", "--run", "setup", "-f"},
     "{dir}/payload is a directory"},
    {"OutputDirMissing", {"create", "-o", "{dir}/no/such/out", "{dir}/payload", "--run", "setup"},
     "cannot create a file in {dir}/no/such: No such file or directory"},
    {"StubNotAStub", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--stub", "/bin/true"},
     "stub /bin/true is not a Tarvelle stub"},
    {"StubIsAnInstaller", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--stub", "{dir}/twice"},
     "already carries a configuration block"},
    {"FifoInPayload", {"create", "-o", "{dir}/out", "{dir}/fifo-payload", "--run", "setup"},
     "cannot store {dir}/fifo-payload/pipe: it is a named pipe"},
    {"NameNotUtf8", {"create", "-o", "{dir}/out", "{dir}/latin1-payload", "--run", "setup"},
     "file name is not UTF-8"},
    {"LevelTooHigh", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--level", "12"},
     "--level must be 0 to 9, not 12"},
    {"UnknownMethod", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "-m", "bzip2"},
     "--method: unknown method bzip2"},
    {"UnknownFilter", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--filter", "mips"},
     "--filter: unknown filter mips"},
    {"BadSolidBlock", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--solid-block", "lots"},
     "--solid-block: not a number: lots"},
    {"BadMTime", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--mtime", "yesterday"},
     "--mtime: not a time"},
    {"EncryptHeadersWithoutPassword",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--encrypt-headers"},
     "--encrypt-headers needs --password"},
    {"PasswordFileMissing",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--password-file", "{dir}/no-pw"},
     "--password-file: cannot open {dir}/no-pw: No such file or directory"},
    {"PasswordFileEmpty",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--password-file", "{dir}/empty-pw"},
     "--password-file {dir}/empty-pw: the first line is empty"},
    {"PasswordFileFirstLineBlank",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--password-file", "{dir}/blank-pw"},
     "--password-file {dir}/blank-pw: the first line is empty"},
    {"PasswordFileIsADirectory",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--password-file", "{dir}/payload"},
     "--password-file: cannot read {dir}/payload: Is a directory"},
    {"PasswordFileWithoutLineEnd",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--password-file", "/dev/zero"},
     "--password-file /dev/zero: the first line is longer than 4096 bytes"},
    {"PasswordTwice",
     {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "-p", "pw", "--password-file", "{dir}/plain.txt"},
     "give --password or --password-file, not both"},
    {"EndMarkerInValue", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--title", "a;!@InstallEnd@!b"},
     "value of Title holds the block's end marker"},
    {"KeyWithBlank", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--set", "My Key=1"},
     "configuration key \"My Key\" may not hold blanks"},
    {"KeyTwice", {"create", "-o", "{dir}/out", "{dir}/payload", "--run", "setup", "--set", "RunProgram=x"},
     "configuration key RunProgram given twice"},
    {"ListNotAnInstaller", {"list", "{dir}/plain.txt"}, "{dir}/plain.txt: no archive found in the file"},
    {"TestNotAnInstaller", {"test", "{dir}/plain.txt"}, "{dir}/plain.txt: no archive found in the file"},
    {"ExtractNotAnInstaller", {"extract", "{dir}/plain.txt", "{dir}/out"}, "{dir}/plain.txt: no archive found"},
    {"ListMissingFile", {"list", "{dir}/nothere"}, "cannot open {dir}/nothere: No such file or directory"},
    {"ExtractWithoutDir", {"extract", "{dir}/plain.txt"}, "extract: give an installer and a directory"},
};

class PackBadInput : public ::testing::TestWithParam<BadInputCase> {
 protected:
  // Makes the files for all rows, whichever row runs. A failed assertion here keeps the test body
  // from running, so a missing convert shows up as a setup failure and not as a wrong message.
  void SetUp() override {
    MakePayload(dir_ / "payload");
    WriteFile(dir_ / "plain.txt", "not an installer, not a PNG\n");
    WriteFile(dir_ / "empty-pw", "");
    // The text after the blank line matters: a tool that skipped blank lines would find a password
    // here, and the case would fail.
    WriteFile(dir_ / "blank-pw", "\nthe second line is not the password\n");
    // A real PNG made by ImageMagick, with one byte of its image data changed.
    const ProcessResult png = sfxtest::Run({"convert", "-size", "8x8", "xc:blue", "PNG:" + (dir_ / "good.png")});
    ASSERT_EQ(png.exitCode, 0) << png.output;
    std::string bytes = ReadFile(dir_ / "good.png");
    // A PNG ends with a 12-byte IEND chunk, and the chunk before it ends with a 4-byte CRC.
    // Counting back 20 bytes therefore lands in the last four data bytes of that chunk, and its
    // stored CRC no longer fits. XOR with a nonzero value is sure to change the byte.
    bytes[bytes.size() - 20] ^= 0x55;
    WriteFile(dir_ / "bad.png", bytes);
    // An ELF magic followed by two start markers, for the StubIsAnInstaller row. The literal is
    // split after \x7F because E is a hex digit and would otherwise be read as part of the escape.
    WriteFile(dir_ / "twice", "\x7F" "ELF" + std::string(100, '\0') + ";!@Install@!UTF-8!x;!@Install@!UTF-8!");
    MakePayload(dir_ / "fifo-payload");
    ASSERT_EQ(mkfifo((dir_ / "fifo-payload/pipe").c_str(), 0644), 0);
    MakePayload(dir_ / "latin1-payload");
    // 0xE9 opens a three-byte sequence in UTF-8, but the name ends there, so the name is not valid
    // UTF-8.
    WriteFile(dir_ / "latin1-payload/caf\xE9", "x");
  }
  // Replaces each {dir}, so "{dir}/out" becomes the scratch path followed by "/out". The braces
  // are escaped because a regex reads bare ones as a repeat count.
  std::string Expand(const std::string &s) const {
    return std::regex_replace(s, std::regex("\\{dir\\}"), dir_.path());
  }
  // GoogleTest builds a new fixture object for each row, so no row sees what another has left.
  ScratchDir dir_;
};

// Apart from SetUp, the checks are EXPECTs, so one run reports a wrong exit code, message and
// leftover file together.
TEST_P(PackBadInput, ExitsWithTwoOneLineAndLeavesNothing) {
  std::vector<std::string> args;
  for (const std::string &a : GetParam().Args)
    args.push_back(Expand(a));
  // Taken after SetUp, so the prepared files are in both listings and only what the tool adds or
  // removes makes a difference.
  const std::vector<std::string> before = ListDir(dir_.path());
  // OutputExists names this file as its output, so its text is compared as well as its presence.
  const std::string plainBefore = ReadFile(dir_ / "plain.txt");
  const ProcessResult r = RunPack(args);
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find(Expand(GetParam().Message)), std::string::npos) << r.output;
  // Only NoArguments has an empty list; it prints the usage text, which is held to neither the
  // prefix nor the single line.
  if (!GetParam().Args.empty()) {
    // rfind with position 0 matches only at the start of the output.
    EXPECT_EQ(r.output.rfind("trsfx-pack: ", 0), 0u) << r.output;
    // The first line feed must also be the last byte. Empty output would pass this line, since
    // npos equals size() - 1 when the size is 0, but the prefix check above fails on it.
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
  }
  EXPECT_EQ(ListDir(dir_.path()), before) << "nothing added or removed";
  EXPECT_EQ(ReadFile(dir_ / "plain.txt"), plainBefore) << "an existing file stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase> &info) { return info.param.Name; });

}  // namespace
