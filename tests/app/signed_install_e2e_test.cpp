// Signed installers run by the built stub: a good signature changes
// nothing the user sees; one changed byte anywhere (stub, configuration,
// logo, archive, the signature itself) or a cut file is refused before
// the question, in every mode, with nothing extracted and one message.
// Signatures are made independently (Python and openssl, tests/support/signing.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"
#include "tests/support/signing.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;
// The question box's caption, as a window name pattern.
const char kQuestion[] = "Install the signed example\\?";
const char kConfig[] = "Title=\"Signed example\" BeginPrompt=\"Install the signed example?\" RunProgram=\"setup\"";
const char kDamagedLine[] = "Error: The installer file is damaged or was changed after it was signed.\r\n";

enum class EMode { kSilent, kTerminal, kGraphical };

const char *ModeName(EMode mode) {
  switch (mode) {
    case EMode::kSilent: return "silent";
    case EMode::kTerminal: return "terminal";
    case EMode::kGraphical: return "graphical";
  }
  return "";
}

class SignedInstall : public InstallerTest {
 protected:
  void SetUp() override {
    WriteFile(payload() + "/setup", RecorderScript(5), 0755);
    WriteFile(payload() + "/notes.txt", TextBytes(200000, 3));
    MakeArchivePy7zr(dir_ / "a.7z", payload());
    MakeOpensslKey(key());
    const ProcessResult logo = sfxtest::Run({"convert", "-size", "48x48", "xc:#2060c0", "PNG32:" + (dir_ / "logo.png")});
    ASSERT_EQ(logo.exitCode, 0) << logo.output;
  }
  std::string key() const { return dir_ / "vendor.key"; }
  // The signed installer's bytes; its parts' offsets in *parts.
  struct Parts {
    size_t Stub, Config, Logo, Archive, Content;
  };
  std::string WriteSigned(Parts *parts = nullptr, const std::string &archive = "") {
    const std::string logo = ReadFile(dir_ / "logo.png");
    const std::string archiveBytes = archive.empty() ? ReadFile(dir_ / "a.7z") : archive;
    WriteInstallerFile(kConfig, archiveBytes, logo);
    SignIndependently(installer(), key());
    const std::string bytes = ReadFile(installer());
    if (parts) {
      parts->Content = bytes.size() - 128;
      parts->Archive = parts->Content - archiveBytes.size();
      parts->Logo = parts->Archive - logo.size();
      parts->Config = bytes.rfind("Signed example", parts->Logo);
      // In the stub's compiler notes: bytes the loader never reads (a
      // stub that cannot be loaded cannot check anything).
      parts->Stub = bytes.find("GCC: (");
    }
    return bytes;
  }
  std::vector<std::string> TerminalEnvironment() const {
    std::vector<std::string> env = RunEnvironment();
    env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8"});
    return env;
  }
  // Runs installer() in the mode and expects it refused before the
  // question with exactly the message given (terminal mode's one line).
  void ExpectRefused(EMode mode, const std::string &line, const std::string &what) {
    SCOPED_TRACE(std::string(ModeName(mode)) + ", " + what);
    ClearRecords();
    switch (mode) {
      case EMode::kSilent: {
        const ProcessResult r = RunToEnd({"-s"});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.output, "") << "silent mode prints nothing";
        break;
      }
      case EMode::kTerminal: {
        PtySession session({installer()}, TerminalEnvironment());
        EXPECT_EQ(session.Wait(kTimeoutMs), 2) << session.Shown();
        EXPECT_EQ(session.Shown(), line) << "the one line, and no question";
        break;
      }
      case EMode::kGraphical: {
        auto proc = Start();
        const std::string box = WaitForWindow("^Error$", kTimeoutMs);
        ASSERT_FALSE(box.empty()) << "no error box; output: " << Output();
        EXPECT_TRUE(WaitForWindow(kQuestion, 0).empty()) << "the question is not asked";
        SendKeys(box, "Return");
        EXPECT_EQ(proc->Wait(kTimeoutMs), 2) << Output();
        break;
      }
    }
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
  static std::vector<EMode> Modes() {
    std::vector<EMode> modes = {EMode::kSilent, EMode::kTerminal};
    if (std::getenv("DISPLAY"))
      modes.push_back(EMode::kGraphical);
    return modes;
  }
};

// A good signature: the question comes as before and the program runs.
TEST_F(SignedInstall, GoodSignatureRunsAsAnUnsignedInstallerDoes) {
  WriteSigned();
  const ProcessResult silent = RunToEnd({"-s"});
  EXPECT_EQ(silent.exitCode, 5) << silent.output;
  EXPECT_TRUE(ProgramRan());

  ClearRecords();
  PtySession session({installer()}, TerminalEnvironment());
  ASSERT_TRUE(session.WaitFor("(Y)es / (N)o?", kTimeoutMs)) << session.Shown();
  session.Type("y\r");
  EXPECT_EQ(session.Wait(kTimeoutMs), 5) << session.Shown();
  EXPECT_TRUE(ProgramRan());
  // The archive reader is not shown the signature: no warning of data
  // after the archive's end.
  EXPECT_EQ(session.Shown().find("rror"), std::string::npos) << session.Shown();
  EXPECT_EQ(session.Shown().find("arning"), std::string::npos) << session.Shown();
  EXPECT_TRUE(TempBaseEmpty());

  if (std::getenv("DISPLAY")) {
    ClearRecords();
    auto proc = Start();
    const std::string question = WaitForWindow(kQuestion, kTimeoutMs);
    ASSERT_FALSE(question.empty()) << Output();
    SendKeys(question, "alt+y");
    EXPECT_EQ(proc->Wait(kTimeoutMs), 5) << Output();
    EXPECT_TRUE(ProgramRan());
  }
}

TEST_F(SignedInstall, EveryChangedRegionIsRefusedBeforeTheQuestion) {
  Parts parts;
  const std::string good = WriteSigned(&parts);
  ASSERT_NE(parts.Stub, std::string::npos);
  const struct {
    const char *Name;
    size_t At;
  } regions[] = {
      {"stub", parts.Stub + 2},
      {"configuration", parts.Config + 2},
      {"logo", parts.Logo + 40},
      {"archive start", parts.Archive + 3},
      {"archive middle", parts.Archive + (parts.Content - parts.Archive) / 2},
      {"archive end", parts.Content - 2},
      {"signature", parts.Content + 90},
  };
  for (const auto &region : regions) {
    std::string bytes = good;
    bytes[region.At] ^= 0x10;
    WriteFile(installer(), bytes, 0755);
    for (const EMode mode : Modes())
      ExpectRefused(mode, kDamagedLine, region.Name);
  }
}

// Cut within the signature it is damaged; cut into the archive, the file
// is incomplete (the signature is gone with the end of the file).
TEST_F(SignedInstall, CutFilesAreRefusedBeforeTheQuestion) {
  const std::string good = WriteSigned();
  WriteFile(installer(), good.substr(0, good.size() - 50), 0755);
  for (const EMode mode : Modes())
    ExpectRefused(mode, kDamagedLine, "cut in the signature");
  const size_t kept = good.size() - 128 - 1000;
  WriteFile(installer(), good.substr(0, kept), 0755);
  const std::string incomplete = "Error: The installer file is incomplete: it should be " +
                                 std::to_string(good.size() - 128) + " bytes long, but only " +
                                 std::to_string(kept) + " bytes are there. Download it again.\r\n";
  for (const EMode mode : Modes())
    ExpectRefused(mode, incomplete, "cut in the archive");
}

// Larger installers are checked while the question is shown and the
// archive extracted: a damaged one is stopped before its program runs.
TEST_F(SignedInstall, LargeDamagedInstallerIsStoppedBeforeItsProgram) {
  WriteFile(payload() + "/big.bin", RandomBytes(size_t(72) << 20, 11));
  MakeArchivePy7zr(dir_ / "big.7z", payload(), "copy");
  Parts parts;
  std::string bytes = WriteSigned(&parts, ReadFile(dir_ / "big.7z"));
  bytes[parts.Archive + (parts.Content - parts.Archive) / 3] ^= 1;
  WriteFile(installer(), bytes, 0755);

  const ProcessResult silent = RunToEnd({"-s"});
  EXPECT_EQ(silent.exitCode, 2) << silent.output;
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());

  PtySession session({installer()}, TerminalEnvironment());
  ASSERT_TRUE(session.WaitFor("(Y)es / (N)o?", kTimeoutMs)) << session.Shown();
  session.Type("y\r");
  EXPECT_EQ(session.Wait(kTimeoutMs), 2) << session.Shown();
  const std::string shown = session.Shown();
  ASSERT_GE(shown.size(), std::string(kDamagedLine).size());
  EXPECT_EQ(shown.substr(shown.size() - std::string(kDamagedLine).size()), kDamagedLine) << shown;
  EXPECT_EQ(shown.find("rror"), shown.rfind("rror")) << "one message: " << shown;
  EXPECT_FALSE(ProgramRan());
  EXPECT_TRUE(TempBaseEmpty());

  // The graphical part asks the stub's check, which stops its extraction.
  if (std::getenv("DISPLAY")) {
    auto proc = Start();
    const std::string question = WaitForWindow(kQuestion, kTimeoutMs);
    ASSERT_FALSE(question.empty()) << Output();
    SendKeys(question, "alt+y");
    const std::string box = WaitForWindow("^Error$", kTimeoutMs);
    ASSERT_FALSE(box.empty()) << "no error box; output: " << Output();
    SendKeys(box, "Return");
    EXPECT_EQ(proc->Wait(kTimeoutMs), 2) << Output();
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// An unsigned installer whose file ends before its archive does is told
// before the question, with both sizes.
TEST_F(SignedInstall, UnsignedIncompleteFileIsToldBeforeTheQuestion) {
  WriteInstallerFile(kConfig, ReadFile(dir_ / "a.7z"), ReadFile(dir_ / "logo.png"));
  const std::string whole = ReadFile(installer());
  const size_t kept = whole.size() - 777;
  WriteFile(installer(), whole.substr(0, kept), 0755);
  const std::string line = "Error: The installer file is incomplete: it should be " + std::to_string(whole.size()) +
                           " bytes long, but only " + std::to_string(kept) + " bytes are there. Download it again.\r\n";
  for (const EMode mode : Modes())
    ExpectRefused(mode, line, "unsigned and cut");
}

}  // namespace
