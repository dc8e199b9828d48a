// A graphical run that cannot open a window goes on at the terminal when
// standard input and output are one: the built stub driven through a real
// pseudo-terminal, with no display at all. Without a terminal either it
// fails at once with one line.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/fake_displays.h"
#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;
const char kNoDisplayLine[] =
    "Error: neither a display nor a terminal is available; -s installs without one\n";

size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    n++;
  return n;
}

// Error texts in either spelling ("Error: ...", "ERROR: ...").
size_t CountErrors(const std::string &text) { return Count(text, "rror") + Count(text, "RROR"); }

// What is shown after the progress line was erased for the last time.
std::string AfterProgress(const std::string &shown) {
  const size_t last = shown.find_last_of('\b');
  return last == std::string::npos ? shown : shown.substr(last + 1);
}

// The run's error message is one block at the end: no error text comes
// before the progress line's last erasure.
void ExpectOneMessageAtTheEnd(const std::string &shown, const std::string &part) {
  const std::string end = AfterProgress(shown);
  EXPECT_NE(end.find(part), std::string::npos) << "not told at the end: " << shown;
  EXPECT_EQ(CountErrors(shown), CountErrors(end)) << "an error told before the end: " << shown;
  EXPECT_EQ(end.substr(end.size() < 2 ? 0 : end.size() - 2), "\r\n") << shown;
}

class TerminalMode : public InstallerTest {
 protected:
  void SetUp() override {
    WriteFile(payload() + "/setup", RecorderScript(5), 0755);
    WriteFile(payload() + "/notes.txt", "notes of the payload\n");
  }
  std::string PlainArchive() {
    MakeArchivePy7zr(dir_ / "a.7z", payload());
    return ReadFile(dir_ / "a.7z");
  }
  // No display of any kind: the terminal is all there is.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = RunEnvironment();
    env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8"});
    return env;
  }
  std::unique_ptr<PtySession> Start(const std::vector<std::string> &args = {}) {
    std::vector<std::string> argv = {installer()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<PtySession>(argv, Environment());
  }
  std::string ProgramArgs() const { return ReadFile(rec() + "/args"); }
};

// The question of the question box, with its caption and message; only a
// yes goes on. A stray answer asks again.
TEST_F(TerminalMode, BeginPromptIsAskedAsAYesNoQuestion) {
  struct Case {
    const char *name;
    std::string typed;
    bool installs;
  } cases[] = {
      {"no", "n\r", false},
      {"empty answer", "\r", false},
      {"end of input", "\x04", false},
      {"yes after a stray answer", "maybe\ryes\r", true},
  };
  const std::string archive = PlainArchive();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    WriteInstallerFile("Title=\"Tarvelle example\" BeginPrompt=\"Install the example?\" RunProgram=\"setup\"",
              archive);
    auto session = Start({"user-arg"});
    ASSERT_TRUE(session->WaitFor("(Y)es / (N)o? ", kTimeoutMs)) << session->Shown();
    EXPECT_EQ(session->Shown(), "Install the example?\r\nTarvelle example\r\n(Y)es / (N)o? ");
    EXPECT_TRUE(TempBaseEmpty()) << "nothing is created before the answer";
    session->Type(c.typed);
    const int code = session->Wait(kTimeoutMs);
    EXPECT_EQ(code, c.installs ? 5 : 0) << session->Shown();
    EXPECT_EQ(ProgramRan(), c.installs);
    if (c.installs) {
      EXPECT_EQ(Count(session->Shown(), "(Y)es / (N)o? "), 2u) << session->Shown();
      EXPECT_NE(session->Shown().find("%"), std::string::npos) << "no progress line: " << session->Shown();
      const std::string args = ProgramArgs();
      EXPECT_NE(args.find("\nuser-arg\n/m="), std::string::npos) << args;
      EXPECT_EQ(ReadFile(rec() + "/tree"), "./notes.txt\n./setup\n");
    }
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// The password window's job: asked without echo, and the program gets
// the password as "/k=" as it does from the window. A wrong one is asked
// for again, saying so, up to three tries; after the third the archive's
// refusal is told once and nothing is started.
TEST_F(TerminalMode, PasswordIsReadWithoutEchoAndAskedAgainWhenWrong) {
  const std::string password = "s3cret-Pw";
  const std::string firstPrompt = "Enter password (will not be echoed):";
  const std::string againPrompt = "The password is wrong. Enter password again (will not be echoed):";
  struct Case {
    const char *name;
    bool encryptHeaders;
    std::vector<std::string> typed;
    int expected;
    const char *told;  // part of the error message, for a refused password
  } cases[] = {
      {"data, right password", false, {password}, 5, nullptr},
      {"headers, right password", true, {password}, 5, nullptr},
      {"data, right at the third try", false, {"wrong-Pw1", "wrong-Pw2", password}, 5, nullptr},
      {"headers, right at the second try", true, {"wrong-Pw1", password}, 5, nullptr},
      {"data, wrong three times", false, {"wrong-Pw1", "wrong-Pw2", "wrong-Pw3"}, 2, "Wrong password?"},
      {"headers, wrong three times", true, {"wrong-Pw1", "wrong-Pw2", "wrong-Pw3"}, 2,
       "Can not open encrypted archive. Wrong password?"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", password, c.encryptHeaders);
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "enc.7z"));
    auto session = Start();
    for (size_t i = 0; i < c.typed.size(); i++) {
      // Typed only once the prompt shows: echo is off from then on.
      const size_t mark = session->Shown().size();
      ASSERT_TRUE(session->WaitFor(i == 0 ? firstPrompt : againPrompt, kTimeoutMs, mark))
          << "try " << i + 1 << ": " << session->Shown();
      session->Type(c.typed[i] + "\r");
    }
    EXPECT_EQ(session->Wait(kTimeoutMs), c.expected) << session->Shown();
    const std::string shown = session->Shown();
    for (const std::string &typed : c.typed)
      EXPECT_EQ(shown.find(typed), std::string::npos) << "echoed: " << shown;
    EXPECT_EQ(Count(shown, firstPrompt), 1u) << shown;
    EXPECT_EQ(Count(shown, againPrompt), c.typed.size() - 1) << shown;
    EXPECT_EQ(ProgramRan(), c.expected == 5);
    if (ProgramRan()) {
      EXPECT_NE(ProgramArgs().find("\n/k=" + password + "\n"), std::string::npos) << ProgramArgs();
      EXPECT_EQ(ReadFile(rec() + "/tree"), "./notes.txt\n./setup\n");
    }
    if (c.told) {
      // Told after the last try only: the earlier tries told nothing.
      ExpectOneMessageAtTheEnd(shown, c.told);
    } else {
      EXPECT_EQ(CountErrors(shown), 0u) << "a wrong try told its error: " << shown;
    }
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// A termination signal, or Ctrl-C typed, while the password prompt waits
// ends the run at once: the directory is removed, echo is back on, and
// the installer ends as killed by the signal.
TEST_F(TerminalMode, SignalAtThePasswordPromptEndsTheRun) {
  MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string("s3cret"));
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "enc.7z"));
  struct Case {
    const char *name;
    int sig;
    bool typed;  // Ctrl-C at the terminal instead of kill()
  } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"Ctrl-C", SIGINT, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto session = Start();
    ASSERT_TRUE(session->WaitFor("Enter password (will not be echoed):", kTimeoutMs)) << session->Shown();
    ASSERT_EQ(ListDir(tmp()).size(), 1u) << "the run has its directory";
    EXPECT_FALSE(session->Echoes()) << "the prompt shows only once echo is off";
    if (c.typed)
      session->Type("\x03");
    else
      ASSERT_EQ(kill(session->Pid(), c.sig), 0);
    EXPECT_EQ(session->Wait(kTimeoutMs), 128 + c.sig) << session->Shown();
    EXPECT_TRUE(session->Echoes()) << "echo left off";
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// A password given with -k is not asked for, and not passed on as "/k=".
TEST_F(TerminalMode, KeyFromTheCommandLineIsNotAskedFor) {
  MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string("k3y"), true);
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "enc.7z"));
  auto session = Start({"-k=k3y"});
  EXPECT_EQ(session->Wait(kTimeoutMs), 5) << session->Shown();
  EXPECT_EQ(session->Shown().find("password"), std::string::npos) << session->Shown();
  EXPECT_EQ(ProgramArgs().find("/k="), std::string::npos) << ProgramArgs();
  EXPECT_TRUE(TempBaseEmpty());
}

// A failed run tells its reason once, after the progress line is gone,
// and ends with the graphical run's exit code.
TEST_F(TerminalMode, FailureIsToldOnceAtTheEnd) {
  MakeArchivePy7zr(dir_ / "copy.7z", payload(), "copy");
  std::string crcError = ReadFile(dir_ / "copy.7z");
  const size_t marker = crcError.find("notes of the payload");
  ASSERT_NE(marker, std::string::npos);
  crcError[marker + 3] ^= 0x20;
  MakeDirs(dir_ / "noexec");
  WriteFile(dir_ / "noexec/setup", RecorderScript(5), 0644);
  MakeArchivePy7zr(dir_ / "noexec.7z", dir_ / "noexec");
  struct Case {
    const char *name;
    std::string config;
    std::string archive;
    int exitCode;
    std::string message;
  } cases[] = {
      {"missing program", "RunProgram=\"absent\"", PlainArchive(), 2, "Error: Can not find excutable file!"},
      {"crc error", "RunProgram=\"setup\"", crcError, 2, "ERROR: CRC Failed : notes.txt"},
      {"config does not parse", "RunProgram=setup", PlainArchive(), 2, "Error: Config failed"},
      {"program cannot start", "RunProgram=\"setup\"", ReadFile(dir_ / "noexec.7z"), 255,
       "Error: Can not start the program \"setup\": Permission denied"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteInstallerFile(c.config, c.archive);
    auto session = Start();
    EXPECT_EQ(session->Wait(kTimeoutMs), c.exitCode) << session->Shown();
    const std::string shown = session->Shown();
    EXPECT_EQ(Count(shown, c.message), 1u) << shown;
    EXPECT_EQ(CountErrors(shown), 1u) << "more than one message: " << shown;
    EXPECT_EQ(AfterProgress(shown), c.message + "\r\n") << "the message is not the last thing shown";
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
}

// Standard input not a terminal and no usable display: one line, exit 2,
// nothing extracted. With recording display servers the run is seen
// trying them (the same servers a silent run never touches).
TEST_F(TerminalMode, NeitherDisplayNorTerminalFailsWithOneLine) {
  const std::string archive = PlainArchive();
  WriteInstallerFile("BeginPrompt=\"Install?\" RunProgram=\"setup\"", archive);
  enum class Display { kUnset, kRefusing };
  for (const Display display : {Display::kUnset, Display::kRefusing}) {
    SCOPED_TRACE(display == Display::kUnset ? "no display variable" : "displays refusing the connection");
    ScratchDir sockets;
    FakeDisplays fakes(sockets.path());
    std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY"};
    if (display == Display::kRefusing)
      env = fakes.Environment();
    // Run() gives the child /dev/null as standard input and a pipe as output.
    const ProcessResult r = RunToEnd({}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, kNoDisplayLine);
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
    const int connections = fakes.StopAndCount();
    if (display == Display::kRefusing) {
      EXPECT_GT(connections, 0) << "the graphical run did not try the display";
    }
  }
}

}  // namespace
