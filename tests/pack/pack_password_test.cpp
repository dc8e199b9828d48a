// Ways to give `create` its password that other users cannot read in ps:
// the first line of a file, or typed on the terminal without echo after
// `-p -`. Installers made so open with that password in py7zr.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>

#include "tests/pack/pack_test_util.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Creates encrypted installers with the password taken from a file or typed on a terminal, then
// proves which password was used by opening the archive with py7zr. The fixture supplies the
// payload, the paths and the common arguments; each test adds its password option and runs the
// tool its own way: plainly, in a pseudo-terminal session, or without any terminal. Where the tool
// must refuse or is interrupted, the tests check that no installer exists afterwards.
class PackPassword : public ::testing::Test {
 protected:
  void SetUp() override { MakePayload(payload()); }
  std::string payload() const { return dir_ / "payload"; }
  std::string installer() const { return dir_ / "inst"; }
  std::vector<std::string> CreateArgs() const {
    return {"create", "-q", "-o", installer(), payload(), "--run", "setup"};
  }
  // py7zr extracts the installer's archive with the password and finds
  // the payload; false (with the reason) when it cannot.
  ::testing::AssertionResult Py7zrOpensWith(const std::string &password) {
    SliceArchive(installer(), dir_ / "a.7z", password);
    // Files from an earlier extraction must not stand in for ones this run failed to write.
    RemoveTree(dir_ / "py7zr");
    const std::string script =
        "import sys, py7zr\n"
        "with py7zr.SevenZipFile(sys.argv[1], password=sys.argv[3]) as z:\n"
        "    z.extractall(sys.argv[2])\n";
    const ProcessResult py = sfxtest::Run(
        {SystemPython(), "-c", script, dir_ / "a.7z", dir_ / "py7zr", password}, "", {"LC_ALL=C.UTF-8"});
    // A wrong password raises an exception in the script, which ends Python with a nonzero code.
    if (py.exitCode != 0)
      return ::testing::AssertionFailure() << "py7zr: " << py.output;
    if (DescribeTree(dir_ / "py7zr") != DescribeTree(payload()))
      return ::testing::AssertionFailure() << "py7zr extracted another tree";
    return ::testing::AssertionSuccess();
  }
  ScratchDir dir_;
};

struct FileCase {
  const char *Name;
  std::string Content;   // of the password file
  std::string Password;  // what the installer must open with
  std::vector<std::string> Options;
};
// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.Name; }

// The line end is not part of the password, and that includes the \r of a CRLF: "crlf
// pw\r\nnext\r\n" must give "crlf pw". Blanks do count, so the last case keeps its two spaces on
// either side.
const FileCase kFileCases[] = {
    {"FirstLineOnly", "file pässwörd\nthe second line\n", "file pässwörd", {}},
    {"CrLfLineEnd", "crlf pw\r\nnext\r\n", "crlf pw", {"--encrypt-headers"}},
    {"NoLineEndAndBlanksKept", "  spaced out  ", "  spaced out  ", {}},
};

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PackPasswordFile : public PackPassword, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PackPasswordFile, InstallerOpensWithTheFirstLine) {
  WriteFile(dir_ / "pw", GetParam().Content, 0600);
  std::vector<std::string> args = CreateArgs();
  args.insert(args.end(), {"--password-file", dir_ / "pw"});
  args.insert(args.end(), GetParam().Options.begin(), GetParam().Options.end());
  const ProcessResult r = RunPack(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(Py7zrOpensWith(GetParam().Password));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackPasswordFile, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase> &info) { return info.param.Name; });

// ExitCode also selects the final check: 0 means the installer must open with kTypedPassword,
// anything else that there is no installer.
struct PromptCase {
  const char *Name;
  std::string Typed;
  int ExitCode;
  const char *Message;  // the error shown on the terminal, if any
};
void PrintTo(const PromptCase &c, std::ostream *os) { *os << c.Name; }

// The test searches the screen for the second word of this text, so the two must be changed
// together.
const char kTypedPassword[] = "typed pässwörd";

// The typed bytes are what the keys send: \r for Enter, \x04 for Ctrl-D, which ends the input on
// an empty line, and \x03 for Ctrl-C, which the terminal turns into SIGINT, hence 128 + 2 = 130.
const PromptCase kPromptCases[] = {
    {"PasswordTyped", std::string(kTypedPassword) + "\r", 0, nullptr},
    {"EndOfInput", "\x04", 2, "trsfx-pack: -p -: no password typed"},
    {"Interrupted", "\x03", 128 + SIGINT, nullptr},
};

class PackPasswordPrompt : public PackPassword, public ::testing::WithParamInterface<PromptCase> {};

// Standard input is /dev/null: the password comes from the terminal.
TEST_P(PackPasswordPrompt, AsksOnTheTerminalWithoutEcho) {
  // The word sh fills $0, so "$@" starts at the tool; exec then puts the tool in the shell's
  // place, and its exit code is the one the session sees.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" </dev/null", "sh", PackTool()};
  const std::vector<std::string> args = CreateArgs();
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-p", "-"});
  PtySession tool(argv, {});
  // Typing before the prompt could reach the terminal while echo is still on.
  ASSERT_TRUE(tool.WaitFor("Password: ", 20000)) << tool.Shown();
  EXPECT_FALSE(tool.Echoes()) << "echo is on while the password is typed";
  tool.Type(GetParam().Typed);
  EXPECT_EQ(tool.Wait(60000), GetParam().ExitCode) << tool.Shown();
  // Terminal settings outlive the process, so the tool has to restore echo on every way out,
  // Ctrl-C included.
  EXPECT_TRUE(tool.Echoes()) << "echo stays off";
  EXPECT_EQ(tool.Shown().find("pässwörd"), std::string::npos) << "the password was shown: " << tool.Shown();
  if (GetParam().Message) {
    EXPECT_NE(tool.Shown().find(GetParam().Message), std::string::npos) << tool.Shown();
  }
  if (GetParam().ExitCode == 0) {
    EXPECT_TRUE(Py7zrOpensWith(kTypedPassword));
  } else {
    EXPECT_FALSE(Exists(installer()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackPasswordPrompt, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase> &info) { return info.param.Name; });

// setsid: a session without a controlling terminal, as under cron or CI.
TEST_F(PackPassword, PromptWithoutATerminalFails) {
  for (const char *option : {"-p", "--password"}) {
    // With -w setsid waits for the tool and passes on its exit code, even when it has to fork.
    std::vector<std::string> argv = {"setsid", "-w", PackTool()};
    const std::vector<std::string> args = CreateArgs();
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {option, "-"});
    const ProcessResult r = sfxtest::Run(argv);
    EXPECT_EQ(r.exitCode, 2) << option << ": " << r.output;
    // The whole output is compared; the message says -p for the long spelling too.
    EXPECT_EQ(r.output,
              "trsfx-pack: -p -: no terminal to type the password on (give it with --password-file FILE)\n");
    EXPECT_FALSE(Exists(installer()));
    EXPECT_TRUE(FilesContaining(dir_.path(), ".tmp").empty());
  }
}

}  // namespace
