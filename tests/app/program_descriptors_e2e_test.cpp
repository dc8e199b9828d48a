// The started program inherits descriptors 0, 1 and 2 only, whatever the
// installer opened on the way (its own file, the toolkit's pipes and
// connections, a terminal, the memory file of its graphical part): in
// every mode, after the question and after a password window or prompt.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;
const char kPassword[] = "fd-Pw";

class ProgramDescriptors : public InstallerTest {
 protected:
  void SetUp() override {
    // The payload's program is a small binary: a shell would open its
    // script on a descriptor of its own.
    WriteFile(payload() + "/setup", ReadFile(BinaryDir() + "/tests/support/fd_report"), 0755);
    MakeArchivePy7zr(dir_ / "plain.7z", payload());
    MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string(kPassword));
  }
  std::string Descriptors() const { return ReadFile(rec() + "/fds"); }
};

// Answers what a graphical run shows: the question box, the password window.
void AnswerWindows(bool question, bool password) {
  if (question) {
    const std::string box = WaitForWindow("Install now\\?", kTimeoutMs);
    ASSERT_FALSE(box.empty()) << "no question box";
    SendKeys(box, "alt+y");
  }
  if (password) {
    const std::string window = WaitForWindow("^Tarvelle Wizard$", kTimeoutMs);
    ASSERT_FALSE(window.empty()) << "no password window";
    TypeText(window, kPassword);
    SendKeys(window, "Return");
  }
}

TEST_F(ProgramDescriptors, OnlyTheStandardThreeInEveryMode) {
  enum Mode { kSilent, kTerminal, kGraphical };
  struct Case {
    const char *name;
    Mode mode;
    bool question;
    bool encrypted;
  } cases[] = {
      {"silent", kSilent, false, false},
      {"silent, key given", kSilent, false, true},
      {"terminal", kTerminal, false, false},
      {"terminal, question and password prompt", kTerminal, true, true},
      {"graphical", kGraphical, false, false},
      {"graphical, question box", kGraphical, true, false},
      {"graphical, password window", kGraphical, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    const std::string config = c.question ? "BeginPrompt=\"Install now?\" RunProgram=\"setup\""
                                          : "RunProgram=\"setup\"";
    WriteInstallerFile(config, ReadFile(dir_ / (c.encrypted ? "enc.7z" : "plain.7z")));
    int code = -1;
    if (c.mode == kSilent) {
      std::vector<std::string> args = {"-s"};
      if (c.encrypted)
        args.push_back(std::string("-k=") + kPassword);
      code = RunToEnd(args).exitCode;
    } else if (c.mode == kTerminal) {
      std::vector<std::string> env = RunEnvironment();
      env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
      PtySession session({installer()}, env);
      if (c.question) {
        ASSERT_TRUE(session.WaitFor("(Y)es / (N)o? ", kTimeoutMs)) << session.Shown();
        session.Type("y\r");
      }
      if (c.encrypted) {
        ASSERT_TRUE(session.WaitFor("(will not be echoed):", kTimeoutMs)) << session.Shown();
        session.Type(std::string(kPassword) + "\r");
      }
      code = session.Wait(kTimeoutMs);
    } else {
      auto stub = Start({}, {"WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"});
      AnswerWindows(c.question, c.encrypted);
      code = stub->Wait(kTimeoutMs);
    }
    EXPECT_EQ(code, 0) << Output();
    EXPECT_EQ(Descriptors(), "0\n1\n2\n");
    EXPECT_TRUE(TempBaseEmpty());
  }
}

}  // namespace
