// The tool's own texts and its choice of stub: --version prints the
// release in VERSION, `help COMMAND` prints exactly that command's part of
// the summary, and without --stub a tool copied into an installed layout
// builds on the stub of that layout.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Commands as the summary lists them: lines of two spaces and a letter.
std::vector<std::string> CommandsOf(const std::string &usage) {
  std::vector<std::string> commands;
  for (const std::string &line : Lines(usage))
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  return commands;
}

TEST(PackCli, VersionIsTheReleaseInVersionFile) {
  std::string version = ReadFile(SourceDir() + "/VERSION");
  version.erase(version.find_last_not_of("\n") + 1);
  ASSERT_FALSE(version.empty());
  const ProcessResult r = RunPack({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "trsfx-pack " + version + "\n");
}

TEST(PackCli, HelpOfACommandIsItsPartOfTheSummary) {
  const ProcessResult all = RunPack({"--help"});
  ASSERT_EQ(all.exitCode, 0) << all.output;
  const std::vector<std::string> commands = CommandsOf(all.output);
  for (const char *known : {"create", "list", "test", "extract", "help"})
    EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known;

  for (const std::string &command : commands) {
    SCOPED_TRACE(command);
    const ProcessResult one = RunPack({"help", command});
    ASSERT_EQ(one.exitCode, 0) << one.output;
    // A run of whole lines of the summary that starts at the command's
    // line and names no other command.
    EXPECT_EQ(one.output.rfind("  " + command, 0), 0u) << one.output;
    EXPECT_NE(all.output.find(one.output), std::string::npos) << one.output;
    EXPECT_EQ(CommandsOf(one.output), std::vector<std::string>{command}) << one.output;
  }
  // The options stay with their command.
  EXPECT_NE(RunPack({"help", "create"}).output.find("--solid-block"), std::string::npos);
  EXPECT_EQ(RunPack({"help", "list"}).output.find("--solid-block"), std::string::npos);
  EXPECT_NE(RunPack({"help", "list"}).output.find("--json"), std::string::npos);

  const ProcessResult unknown = RunPack({"help", "frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.output, "trsfx-pack: no command frobnicate (see trsfx-pack --help)\n");
}

struct StubLayoutCase {
  const char *Name;
  std::vector<std::string> Stubs;  // stubs placed below the scratch folder
  std::string Given;               // --stub, when not empty
  std::string Expected;            // the stub the installer is built on
};

const StubLayoutCase kLayouts[] = {
    {"NextToTheTool", {"bin/trsfx"}, "", "bin/trsfx"},
    {"InstalledBesideBin", {"lib/tarvelle/trsfx"}, "", "lib/tarvelle/trsfx"},
    {"NextToTheToolComesFirst", {"bin/trsfx", "lib/tarvelle/trsfx"}, "", "bin/trsfx"},
    {"GivenStubWins", {"bin/trsfx", "lib/tarvelle/trsfx", "other/trsfx"}, "other/trsfx", "other/trsfx"},
};

void PrintTo(const StubLayoutCase &c, std::ostream *os) { *os << c.Name; }

class StubLayout : public ::testing::TestWithParam<StubLayoutCase> {};

TEST_P(StubLayout, InstallerIsBuiltOnTheStubFoundFirst) {
  const StubLayoutCase &c = GetParam();
  ScratchDir dir;
  MakeDirs(dir / "bin");
  ASSERT_EQ(sfxtest::Run({"cp", PackTool(), dir / "bin/trsfx-pack"}).exitCode, 0);
  // Each place holds its own stub: the development stub with its own
  // trailing bytes, so the installer's first bytes tell which was taken.
  const std::string stub = ReadFile(BinaryDir() + "/app/trsfx");
  for (const std::string &place : c.Stubs) {
    MakeDirs(dir / place.substr(0, place.rfind('/')));
    WriteFile(dir / place, stub + "\n# stub at " + place + "\n", 0755);
  }
  MakePayload(dir / "payload");
  std::vector<std::string> argv = {dir / "bin/trsfx-pack", "create", "-o", dir / "out", dir / "payload",
                                   "--run", "setup"};
  if (!c.Given.empty())
    argv.insert(argv.end(), {"--stub", dir / c.Given});
  const ProcessResult r = sfxtest::Run(argv);
  ASSERT_EQ(r.exitCode, 0) << r.output;

  char resolved[PATH_MAX];
  ASSERT_NE(realpath((dir / c.Expected).c_str(), resolved), nullptr);
  const std::string printed = c.Given.empty() ? resolved : dir / c.Given;
  EXPECT_NE(r.output.find("stub: " + printed + "\n"), std::string::npos) << r.output;
  const std::string expected = ReadFile(dir / c.Expected);
  EXPECT_EQ(ReadFile(dir / "out").compare(0, expected.size(), expected), 0) << "not built on " << c.Expected;
}

INSTANTIATE_TEST_SUITE_P(Places, StubLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.Name); });

}  // namespace
