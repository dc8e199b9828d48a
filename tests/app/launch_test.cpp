/*
 * Runs LaunchProgram on small shell scripts that write down what they were given, then compares
 * those records with the expected command line, working directory and environment. The Launch
 * helper fills the request from a test's arguments and hands back the exit code, and on demand the
 * step result too. That result is what separates a program that ended with 255 from one that never
 * started. BuildProgramCommandLine and ProgramStartFailedText are also checked directly, without
 * starting anything.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/launch.h"
#include "app/run_outcome.h"
#include "extract/file_names.h"
#include "tests/support/test_support.h"

namespace {

// Starts prog from dir's path as the stub would; returns its exit code.
int Launch(sfxtest::ArgArray &args, const UString &temp, const std::string &prog, const UString &password,
           bool passPassword, CStepResult *started = nullptr) {
  CLaunchRequest request;
  request.Argc = args.argc();
  request.Argv = args.argv();
  request.TempDir = temp;
  request.ProgramPath = prog;
  request.ShownName = L"setup";
  request.PassPassword = passPassword;
  // No test expects -2, so a launch that leaves the code unset fails the comparison.
  int code = -2;
  const CStepResult result = LaunchProgram(request, password, code);
  // The result is stored only for callers that ask for it; the others judge by the exit code
  // alone.
  if (started)
    *started = result;
  return code;
}

using sfxtest::ArgArray;
using sfxtest::ScratchDir;

// A program that records its arguments (one per line) and working directory.
std::string WriteRecorder(const ScratchDir &dir, const std::string &body = "") {
  // "$0" is recorded before the arguments, so the first line of the args file is the path the
  // program was started by. The body runs after the recording, and the files are written even if
  // it ends the script early.
  const std::string script = dir / "prog";
  sfxtest::WriteFile(script,
                     "#!/bin/sh\n"
                     "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.path() + "/args\"\n"
                     "pwd > \"" + dir.path() + "/cwd\"\n" + body,
                     0755);
  return script;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string takes its length from n. A failed call gives
  // -1 and thus an empty string.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST(LaunchProgram, CommandLineAndWorkingDirectory) {
  ScratchDir dir;
  const std::string prog = WriteRecorder(dir);
  ArgArray args({SelfPath(), "-s", "extra"});
  LocaleConversion = true;
  // With passPassword set, the typed password comes last, as /k=typed, after the caller's own
  // arguments and the /m= entry.
  const int code = Launch(args, NarrowToWide(dir.path() + "/"), prog, L"typed", true);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(sfxtest::ReadFile(dir / "args"),
            prog + "\n-s\nextra\n/m=" + SelfPath() + "\n/k=typed\n");
  // The scratch path may lead through a symbolic link, so the recorded directory is compared with
  // the resolved path.
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(sfxtest::ReadFile(dir / "cwd"), std::string(real) + "\n");
}

TEST(LaunchProgram, NoArgumentsGivesProgramAndStubPathOnly) {
  ScratchDir dir;
  const std::string prog = WriteRecorder(dir);
  ArgArray args({SelfPath()});
  // A password is given but passPassword is false, so no /k= line may appear in the record.
  EXPECT_EQ(Launch(args, NarrowToWide(dir.path() + "/"), prog, L"pw", false), 0);
  EXPECT_EQ(sfxtest::ReadFile(dir / "args"), prog + "\n/m=" + SelfPath() + "\n");
}

TEST(LaunchProgram, UnresolvableArgumentZeroFallsBackToRunningImage) {
  // The name matches no file in the working directory, so /m= must carry the path of the running
  // test program. The argument array is a temporary and its argv is valid only within this
  // statement.
  const AStringVector cmd = BuildProgramCommandLine(
      1, ArgArray({"no-such-name-in-cwd"}).argv(), "/x/prog", L"", false);
  ASSERT_EQ(cmd.size(), 2u);
  EXPECT_EQ(cmd[1], "/m=" + SelfPath());
}

TEST(LaunchProgram, ExitStatusSignalAndStartFailure) {
  ScratchDir dir;
  ArgArray args({SelfPath()});
  const UString temp = NarrowToWide(dir.path() + "/");
  // The mode also tells which outcome is due: 0644 stands for a program that cannot start, 0755
  // for one that runs. Death by a signal is reported as 128 plus its number, so SIGKILL gives 137
  // and SIGTERM 143.
  struct Case {
    const char *name;
    std::string body;
    unsigned mode;
    int expected;
  } cases[] = {
      {"exit 7", "exit 7\n", 0755, 7},
      {"exit 3", "exit 3\n", 0755, 3},
      {"killed by SIGKILL", "kill -9 $$\n", 0755, 128 + 9},
      {"killed by SIGTERM", "kill -15 $$\n", 0755, 128 + 15},
      {"not executable", "exit 0\n", 0644, 255},
  };
  for (const Case &c : cases) {
    const std::string prog = dir / "p";
    sfxtest::WriteFile(prog, "#!/bin/sh\n" + c.body, c.mode);
    CStepResult started;
    EXPECT_EQ(Launch(args, temp, prog, L"", false, &started), c.expected) << c.name;
    // Only a program that never started is a failure (with the system's reason).
    EXPECT_EQ(started.Ok(), c.mode != 0644) << c.name;
    // A program that ran, even one killed or ending with 7, leaves the system error at 0.
    EXPECT_EQ(started.SystemError(), c.mode == 0644 ? EACCES : 0) << c.name;
    EXPECT_EQ(started.Message(), c.mode == 0644 ? ProgramStartFailedText(L"setup", EACCES) : UString())
        << c.name;
  }
  CStepResult started;
  // A missing file gives the same 255 as one without execute permission; only the system error,
  // ENOENT against EACCES, tells them apart.
  EXPECT_EQ(Launch(args, temp, dir / "missing", L"", false, &started), 255);
  EXPECT_EQ(started.SystemError(), ENOENT);
  EXPECT_EQ(started.Message(), L"Can not start the program \"setup\": No such file or directory");
}

TEST(ProgramStartFailedText, NamesTheProgramAndTheSystemsReason) {
  EXPECT_EQ(ProgramStartFailedText(L"bin/setup", EACCES),
            L"Can not start the program \"bin/setup\": Permission denied");
  EXPECT_EQ(ProgramStartFailedText(L"setup", ENOEXEC),
            L"Can not start the program \"setup\": Exec format error");
}

TEST(LaunchProgram, EnvironmentIsPassedOn) {
  ScratchDir dir;
  // Set in the test's own process before the launch, since the program can only see it by
  // inheriting it.
  setenv("SFX_TEST_MARKER", "seen", 1);
  const std::string prog = dir / "p";
  // printf writes no line feed, so the file must equal the value exactly.
  sfxtest::WriteFile(prog, "#!/bin/sh\nprintf '%s' \"$SFX_TEST_MARKER\" > \"" + dir.path() + "/env\"\n", 0755);
  ArgArray args({SelfPath()});
  EXPECT_EQ(Launch(args, NarrowToWide(dir.path() + "/"), prog, L"", false), 0);
  EXPECT_EQ(sfxtest::ReadFile(dir / "env"), "seen");
  unsetenv("SFX_TEST_MARKER");
}

}  // namespace
