// What `create` writes: the same bytes from the same input whatever the
// thread count or where the tree lies, nothing left behind when the disk
// fills up or the tool is interrupted, and progress only on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Packs small trees with the tool inside a scratch folder and judges the result from outside: the
// installer's bytes, the exit code, the text printed and what is left in the output folder. Create
// is the shared path for the byte comparisons; it returns the whole installer as a string. The
// failure tests run the tool directly, since they expect it to end badly, and the progress test
// goes through RunOnTerminal, because a pipe cannot show how the tool behaves on a terminal.
class PackOutput : public ::testing::Test {
 protected:
  // A failed run is recorded with EXPECT, not ASSERT, because ASSERT needs a function returning
  // void. The read below therefore happens after a failure too, and callers must not take equal
  // results alone as success.
  std::string Create(const std::string &payload, const std::string &name, std::vector<std::string> extra) {
    const std::string out = dir_ / name;
    std::vector<std::string> args = {"create", "-q", "-o", out, payload, "--run", "setup"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = RunPack(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadFile(out);
  }
  ScratchDir dir_;
};

TEST_F(PackOutput, SameInputGivesTheSameBytes) {
  MakePayload(dir_ / "p1", 200000);
  const std::vector<std::string> layout = {"--solid-block", "32k", "--title", "same"};
  std::vector<std::string> oneThread = layout, fourThreads = layout;
  oneThread.insert(oneThread.end(), {"--threads", "1"});
  fourThreads.insert(fourThreads.end(), {"--threads", "4"});
  const std::string a = Create(dir_ / "p1", "a", oneThread);
  const std::string b = Create(dir_ / "p1", "b", fourThreads);
  // Two empty strings would compare equal, so the size is checked before the bytes are.
  ASSERT_GT(a.size(), 100000u);
  // A plain == inside EXPECT_TRUE keeps a failure from dumping two binary files into the log,
  // which EXPECT_EQ would do.
  EXPECT_TRUE(a == b) << "thread count changed the output";

  // A copy of the tree made later (other times) elsewhere: equal with --mtime.
  ASSERT_EQ(sfxtest::Run({"cp", "-r", dir_ / "p1", dir_ / "p2"}).exitCode, 0);
  std::vector<std::string> fixed = layout;
  fixed.insert(fixed.end(), {"--mtime", "2020-02-02T10:00:00"});
  const std::string c = Create(dir_ / "p1", "c", fixed);
  const std::string d = Create(dir_ / "p2", "d", fixed);
  EXPECT_TRUE(c == d) << "--mtime output depends on the files' times or the tree's place";
  // Both come from p1 and the thread count was just shown not to matter, so --mtime is the only
  // option that can make them differ.
  EXPECT_FALSE(a == c) << "--mtime changed nothing";
  const ProcessResult list = RunPack({"list", dir_ / "d"});
  EXPECT_NE(list.output.find("2020-02-02 10:00:00  docs/readme.txt"), std::string::npos) << list.output;
}

TEST_F(PackOutput, EncryptedOutputTakesAFreshIvEachTime) {
  MakePayload(dir_ / "p");
  // The stored times are pinned, which leaves the encryption as the thing that may change between
  // the two runs.
  const std::vector<std::string> options = {"-p", "pw", "--mtime", "0"};
  const std::string a = Create(dir_ / "p", "a", options);
  const std::string b = Create(dir_ / "p", "b", options);
  EXPECT_FALSE(a == b) << "two encryptions with the same IV";
}

TEST_F(PackOutput, FullDiskFailsAndLeavesNothing) {
  TmpfsMount small(dir_ / "small", "size=256k");
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << small.error() << "); full disk not tested";
  MakeDirs(dir_ / "p");
  WriteFile(dir_ / "p/setup", "#!/bin/sh\n", 0755);
  // 2 << 20 is 2097152 bytes of noise, eight times the 256k (262144 bytes) of the mount, so
  // compression cannot make it fit.
  WriteFile(dir_ / "p/noise.bin", RandomBytes(2 << 20, 9));
  const ProcessResult r = RunPack({"create", "-q", "-o", dir_ / "small/inst", dir_ / "p", "--run", "setup"});
  const std::vector<std::string> left = ListDir(dir_ / "small");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(PackOutput, InterruptedCreateRemovesItsFile) {
  MakeDirs(dir_ / "p");
  WriteFile(dir_ / "p/setup", "#!/bin/sh\n", 0755);
  WriteFile(dir_ / "p/noise.bin", SixBitSymbols(48 << 20, 5));
  MakeDirs(dir_ / "out");
  for (const char *sig : {"INT", "TERM", "HUP"}) {
    // Signal the tool once its temporary file exists.
    const std::string script =
        "\"$0\" create -q -o \"$1/inst\" \"$2\" --run setup --level 9 --threads 1 & p=$!\n"
        "i=0; while [ $i -lt 400 ] && ! ls -A \"$1\" | grep -q tmp; do sleep 0.05; i=$((i+1)); done\n"
        "sleep 0.2; kill -" + std::string(sig) + " $p; wait $p; echo \"status $?\"\n";
    // The first argument after the script becomes $0, so the tool is $0, the output folder $1 and
    // the payload $2. The loop polls for at most 400 * 0.05 = 20 seconds. A shell without job
    // control starts background commands with SIGINT ignored, so the INT round passes only if the
    // tool sets its own handling of that signal.
    const ProcessResult r = sfxtest::Run({"/bin/sh", "-c", script, PackTool(), dir_ / "out", dir_ / "p"});
    const int number = std::string(sig) == "INT" ? SIGINT : std::string(sig) == "TERM" ? SIGTERM : SIGHUP;
    // The shell's wait reports a death by signal as 128 plus its number: 130 for INT, 143 for
    // TERM, 129 for HUP.
    EXPECT_NE(r.output.find("status " + std::to_string(128 + number)), std::string::npos) << sig << ": " << r.output;
    EXPECT_TRUE(ListDir(dir_ / "out").empty()) << sig << ": " << ListDir(dir_ / "out").front();
  }
}

// Runs the tool on a pseudo-terminal and returns what it wrote there.
std::string RunOnTerminal(const std::vector<std::string> &args) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char *> argv;
    std::vector<std::string> all = {PackTool()};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of all, so all must be complete before the first one is
    // taken.
    for (std::string &a : all)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit keeps the forked copy of the test program from running
    // its exit handlers.
    _exit(127);
  }
  std::string output;
  char buf[4096];
  for (;;) {
    // The terminal is read to its end before waitpid, since a child blocked on a full terminal
    // buffer would never exit.
    const ssize_t n = read(master, buf, sizeof(buf));
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    break;  // EIO once the child has closed the terminal
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  output += "\nexit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return output;
}

TEST_F(PackOutput, ProgressOnlyOnATerminalAndNotWithQuiet) {
  MakeDirs(dir_ / "p");
  WriteFile(dir_ / "p/setup", "#!/bin/sh\n", 0755);
  WriteFile(dir_ / "p/noise.bin", SixBitSymbols(4 << 20, 7));
  const std::vector<std::string> slow = {"--level", "9", "--threads", "1", "--solid-block", "256k"};
  std::vector<std::string> args = {"create", "-o", dir_ / "t1", dir_ / "p", "--run", "setup"};
  args.insert(args.end(), slow.begin(), slow.end());
  const std::string terminal = RunOnTerminal(args);
  // The terminal turns each \n into \r\n, so a lone \r would prove nothing; it has to stand
  // directly before the text.
  EXPECT_NE(terminal.find("\rpacking "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("% "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("MiB/s"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("installer written: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("exit 0"), std::string::npos) << terminal;

  // Index 2 is the value after -o; the -q added next must stay last for the pop_back below to
  // remove it.
  args[2] = dir_ / "t2";
  args.push_back("-q");
  const std::string quiet = RunOnTerminal(args);
  // The exit line is RunOnTerminal's own, so equality means the tool wrote nothing.
  EXPECT_EQ(quiet, "\nexit 0") << quiet;

  args[2] = dir_ / "t3";
  args.pop_back();
  const ProcessResult piped = RunPack(args);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << "no progress into a pipe: " << piped.output;
  EXPECT_NE(piped.output.find("installer written: "), std::string::npos) << piped.output;
}

}  // namespace
