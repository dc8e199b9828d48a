// Termination signals sent to a real installer: while it extracts (the run
// stops, the directory goes, the installer ends as killed by the signal)
// and while its program runs (the signal is passed on, the program is
// awaited, the installer ends with the program's status).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "tests/support/installer_builder.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

// Size of the payload file the extraction is caught writing.
constexpr off_t kBigFileSize = off_t(128) << 20;

struct SignalCase {
  int number;
  const char *name;
};
constexpr SignalCase kSignals[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};

class SignalInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "the graphical cases need an X display (run under xvfb-run)";
    MakeDirs(tmp());
    MakeDirs(rec());
    MakeDirs(payload());
  }
  std::string tmp() const { return dir_ / "tmp"; }
  std::string rec() const { return dir_ / "rec"; }
  std::string payload() const { return dir_ / "payload"; }
  std::string installer() const { return dir_ / "inst"; }

  void Build(const std::string &program, bool bigFile) {
    WriteFile(payload() + "/setup", program, 0755);
    if (bigFile) {
      // Zeros: a small archive that takes a while to write out.
      WriteFile(payload() + "/big", "");
      ASSERT_EQ(truncate((payload() + "/big").c_str(), kBigFileSize), 0);
    }
    MakeArchiveBsdtar(dir_ / "a.7z", payload());
    WriteInstaller(installer(), {"RunProgram=\"setup\"", false, ReadFile(dir_ / "a.7z"), ""});
  }
  std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {installer()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<BackgroundProcess>(
        argv, std::vector<std::string>{"TMPDIR=" + tmp(), "SFX_RECORD_DIR=" + rec()}, dir_ / "out");
  }
  // Waits until the extraction has begun writing the big file.
  bool WaitForPartialFile(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited++) {
      for (const std::string &name : ListDir(tmp())) {
        struct stat st;
        if (stat((tmp() + "/" + name + "/big").c_str(), &st) == 0 && st.st_size > 0)
          return true;
      }
      usleep(1000);
    }
    return false;
  }
  bool WaitForFile(const std::string &path, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (Exists(path))
        return true;
      usleep(10000);
    }
    return false;
  }

  ScratchDir dir_;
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
    ASSERT_TRUE(WaitForPartialFile(60000)) << "extraction never began";
    // Held still while the signal is sent, so that it surely arrives
    // before the extraction could end.
    ASSERT_EQ(kill(proc->Pid(), SIGSTOP), 0);
    ASSERT_EQ(kill(proc->Pid(), sig.number), 0);
    ASSERT_EQ(kill(proc->Pid(), SIGCONT), 0);
    EXPECT_EQ(proc->Wait(60000), 128 + sig.number) << "ends as killed by the signal";
    EXPECT_TRUE(ListDir(tmp()).empty()) << "temporary directory left behind";
    EXPECT_FALSE(Exists(rec() + "/args")) << "the program must not start";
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
    for (const char *f : {"signal", "done", "started", "cwd"})
      unlink((rec() + "/" + f).c_str());
    for (const bool silent : {true, false}) {
      SCOPED_TRACE(silent ? "silent" : "graphical");
      auto proc = Start(silent ? std::vector<std::string>{"-s"} : std::vector<std::string>{});
      ASSERT_TRUE(WaitForFile(rec() + "/started", 60000)) << ReadFile(dir_ / "out");
      ASSERT_EQ(kill(proc->Pid(), sig.number), 0);
      EXPECT_EQ(proc->Wait(60000), 7) << "the installer ends with the program's status";
      EXPECT_EQ(ReadFile(rec() + "/signal"), std::string(sig.name) + "\n") << "the signal is passed on to the program";
      EXPECT_TRUE(Exists(rec() + "/done")) << "the installer did not wait for the program";
      EXPECT_TRUE(ListDir(tmp()).empty()) << "temporary directory left behind";
      for (const char *f : {"signal", "done", "started", "cwd"})
        unlink((rec() + "/" + f).c_str());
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
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const std::string inst = installer(), tmpEnv = "TMPDIR=" + tmp(), recEnv = "SFX_RECORD_DIR=" + rec();
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own whose controlling terminal is the pseudo-terminal.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0)
      _exit(120);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    putenv(const_cast<char *>(tmpEnv.c_str()));
    putenv(const_cast<char *>(recEnv.c_str()));
    execl(inst.c_str(), inst.c_str(), "-s", static_cast<char *>(nullptr));
    _exit(121);
  }
  ASSERT_GT(pid, 0);
  const bool started = WaitForFile(rec() + "/started", 60000);
  if (started) {
    const char ctrlC = 3;
    EXPECT_EQ(write(master, &ctrlC, 1), 1);
  }
  int status = 0;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; i++)
    usleep(100000);
  close(master);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(ReadFile(rec() + "/signal").rfind("INT\n", 0), 0u) << "the program got the signal";
  EXPECT_TRUE(ListDir(tmp()).empty()) << "temporary directory left behind";
}

TEST_F(SignalInstall, SignalWhileThePasswordWindowWaitsEndsTheRun) {
  WriteFile(payload() + "/setup", RecorderScript(0), 0755);
  MakeArchivePy7zr(dir_ / "a.7z", payload(), "lzma2", std::string("secret"));
  WriteInstaller(installer(), {"RunProgram=\"setup\"", false, ReadFile(dir_ / "a.7z"), ""});
  auto proc = Start({});
  const std::string win = WaitForWindow("^Tarvelle Wizard$", 30000);
  ASSERT_FALSE(win.empty()) << "password window did not appear: " << ReadFile(dir_ / "out");
  ASSERT_EQ(ListDir(tmp()).size(), 1u) << "the run has its directory";
  ASSERT_EQ(kill(proc->Pid(), SIGTERM), 0);
  EXPECT_EQ(proc->Wait(30000), 128 + SIGTERM);
  EXPECT_TRUE(ListDir(tmp()).empty()) << "temporary directory left behind";
  EXPECT_FALSE(Exists(rec() + "/args"));
}

}  // namespace
