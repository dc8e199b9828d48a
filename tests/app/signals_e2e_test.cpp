// Termination signals sent to a real installer: while it extracts (the run
// stops, the directory goes, the installer ends as killed by the signal)
// and while its program runs (the signal is passed on, the program is
// awaited, the installer ends with the program's status).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"

namespace {

using namespace sfxtest;

// Size of the payload file the extraction is caught writing.
constexpr off_t kBigFileSize = off_t(128) << 20;

struct SignalCase {
  int number;
  const char *name;
};
constexpr SignalCase kSignals[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};

class SignalInstall : public InstallerTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "the graphical cases need an X display (run under xvfb-run)";
  }

  void Build(const std::string &program, bool bigFile) {
    WriteFile(payload() + "/setup", program, 0755);
    if (bigFile) {
      // Zeros: a small archive that takes a while to write out.
      WriteFile(payload() + "/big", "");
      ASSERT_EQ(truncate((payload() + "/big").c_str(), kBigFileSize), 0);
    }
    MakeArchiveBsdtar(dir_ / "a.7z", payload());
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "a.7z"));
  }
  // True once the extraction has begun writing the big file.
  bool PartialFileWritten() const {
    for (const std::string &name : ListDir(tmp())) {
      struct stat st;
      if (stat((tmp() + "/" + name + "/big").c_str(), &st) == 0 && st.st_size > 0)
        return true;
    }
    return false;
  }
  bool ProgramStarted() const { return Exists(rec() + "/started"); }
};

TEST_F(SignalInstall, SignalDuringExtractionRemovesDirectoryAndEndsByTheSignal) {
  Build(RecorderScript(0), true);
  struct Case {
    SignalCase sig;
    bool silent;
  } cases[] = {{kSignals[0], true}, {kSignals[1], true}, {kSignals[2], true}, {kSignals[0], false}};
  for (const Case &c : cases) {
    const SignalCase &sig = c.sig;
    SCOPED_TRACE(std::string(sig.name) + (c.silent ? " silent" : " graphical"));
    auto proc = Start(c.silent ? std::vector<std::string>{"-s"} : std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([this] { return PartialFileWritten(); }, 60000)) << "extraction never began";
    // Held still while the signal is sent, so that it surely arrives
    // before the extraction could end.
    ASSERT_EQ(kill(proc->Pid(), SIGSTOP), 0);
    ASSERT_EQ(kill(proc->Pid(), sig.number), 0);
    ASSERT_EQ(kill(proc->Pid(), SIGCONT), 0);
    EXPECT_EQ(proc->Wait(60000), 128 + sig.number) << "ends as killed by the signal";
    EXPECT_TRUE(TempBaseEmpty());
    EXPECT_FALSE(ProgramRan()) << "the program must not start";
  }
}

TEST_F(SignalInstall, SignalWhileProgramRunsIsPassedOnAndAwaited) {
  // Records the signal it gets, takes its time to finish, exits with 7.
  std::string program = "#!/bin/sh\nr=\"$SFX_RECORD_DIR\"\n";
  for (const SignalCase &sig : kSignals)
    program += std::string("trap 'echo ") + sig.name + " >> \"$r/signal\"; sleep 1; echo done > \"$r/done\"; exit 7' " +
               sig.name + "\n";
  program += "pwd > \"$r/cwd\"\ntouch \"$r/started\"\nwhile :; do sleep 0.05; done\n";
  Build(program, false);
  for (const SignalCase &sig : kSignals) {
    SCOPED_TRACE(sig.name);
    ClearRecords();
    for (const bool silent : {true, false}) {
      SCOPED_TRACE(silent ? "silent" : "graphical");
      auto proc = Start(silent ? std::vector<std::string>{"-s"} : std::vector<std::string>{});
      ASSERT_TRUE(WaitUntil([this] { return ProgramStarted(); }, 60000)) << Output();
      ASSERT_EQ(kill(proc->Pid(), sig.number), 0);
      EXPECT_EQ(proc->Wait(60000), 7) << "the installer ends with the program's status";
      EXPECT_EQ(ReadFile(rec() + "/signal"), std::string(sig.name) + "\n") << "the signal is passed on to the program";
      EXPECT_TRUE(Exists(rec() + "/done")) << "the installer did not wait for the program";
      EXPECT_TRUE(TempBaseEmpty());
      ClearRecords();
    }
  }
}

TEST_F(SignalInstall, CtrlCOnTheTerminalLetsTheProgramFinish) {
  // The terminal sends SIGINT to the whole foreground process group: the
  // program gets it from there, and the installer waits for the program
  // instead of dying and leaving its directory.
  std::string program = "#!/bin/sh\nr=\"$SFX_RECORD_DIR\"\n"
                        "trap 'echo INT >> \"$r/signal\"' INT\n"
                        "touch \"$r/started\"\n"
                        "while [ ! -s \"$r/signal\" ]; do sleep 0.05; done\n"
                        "sleep 1\nexit 7\n";
  Build(program, false);
  PtySession terminal({installer(), "-s"}, RunEnvironment());
  ASSERT_TRUE(WaitUntil([this] { return ProgramStarted(); }, 60000)) << terminal.Shown();
  terminal.Type("\x03");  // Ctrl-C
  EXPECT_EQ(terminal.Wait(60000), 7) << "the installer ends with the program's status: " << terminal.Shown();
  EXPECT_EQ(ReadFile(rec() + "/signal").rfind("INT\n", 0), 0u) << "the program got the signal";
  EXPECT_TRUE(TempBaseEmpty());
}

TEST_F(SignalInstall, SignalWhileThePasswordWindowWaitsEndsTheRun) {
  WriteFile(payload() + "/setup", RecorderScript(0), 0755);
  MakeArchivePy7zr(dir_ / "a.7z", payload(), "lzma2", std::string("secret"));
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "a.7z"));
  auto proc = Start({});
  const std::string win = WaitForWindow("^Tarvelle Wizard$", 30000);
  ASSERT_FALSE(win.empty()) << "password window did not appear: " << Output();
  ASSERT_EQ(ListDir(tmp()).size(), 1u) << "the run has its directory";
  ASSERT_EQ(kill(proc->Pid(), SIGTERM), 0);
  EXPECT_EQ(proc->Wait(30000), 128 + SIGTERM);
  EXPECT_TRUE(TempBaseEmpty());
  EXPECT_FALSE(ProgramRan());
}

}  // namespace
