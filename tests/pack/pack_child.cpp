/*
 * Runs the pack tool as a child process that a test can hold at a chosen moment while it changes
 * files. The constructor forks and execs the tool with its standard output on a pipe, filled
 * beforehand on request so that the first write blocks. The child's state is read from /proc: the
 * call it waits in, its open files and its read position. Once a wait has collected the child,
 * ended_ keeps later calls from signalling a pid that may be reused. A child held by a full pipe
 * needs DrainOutput before Wait.
 */
#include "tests/pack/pack_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "tests/pack/pack_test_util.h"

namespace packtest {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes into the pipe until not one more byte fits.
void FillPipe(int fd) {
  // Non-blocking for the moment, so a full pipe ends each loop with an error instead of hanging
  // the test; single bytes then use up what the large writes leave.
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  static const char zeros[1 << 16] = {};
  while (write(fd, zeros, sizeof(zeros)) > 0) {
  }
  while (write(fd, zeros, 1) > 0) {
  }
  // The flag belongs to the open pipe end that the child will share; left set, it would make the
  // tool's write fail with EAGAIN.
  fcntl(fd, F_SETFL, flags);  // the tool's writes must block
}

}  // namespace

PackChild::PackChild(const std::vector<std::string> &args, const std::string &errorFile, bool fullStdout) {
  std::vector<std::string> all = {PackTool()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return;
  if (fullStdout)
    FillPipe(out[1]);
  pid_ = fork();
  if (pid_ == 0) {
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  outRead_ = out[0];
}

// The child is killed first: the drain thread returns at end of file, so joining it earlier could
// wait forever. The descriptor is closed once the thread no longer reads it.
PackChild::~PackChild() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (drain_.joinable())
    drain_.join();
  if (outRead_ >= 0)
    close(outRead_);
}

// Death by a signal is stored as 128 plus its number, so SIGKILL gives 137.
bool PackChild::Reap(int options) {
  if (ended_)
    return true;
  int status = 0;
  if (waitpid(pid_, &status, options) != pid_ || !(WIFEXITED(status) || WIFSIGNALED(status)))
    return false;
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool PackChild::WaitUntilBlockedOnOutput(int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  const std::string file = "/proc/" + std::to_string(pid_) + "/syscall";
  while (pid_ > 0 && !Reap(WNOHANG) && NowMs() < end) {
    // "NR arg0 arg1 ..." while it waits in a system call, else "running".
    std::ifstream in(file);
    // The word "running" does not parse as a number, so the loop simply polls again.
    long nr = -1;
    std::string arg0;
    if (in >> nr >> arg0 && (nr == SYS_write || nr == SYS_writev) && arg0 == "0x1")
      return true;
    usleep(2000);
  }
  return false;
}

void PackChild::DrainOutput() {
  if (drain_.joinable() || outRead_ < 0)
    return;
  const int fd = outRead_;
  drain_ = std::thread([fd] {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;  // the tool has ended
    }
  });
}

int PackChild::DescriptorOf(const std::string &path) const {
  char resolved[PATH_MAX];
  const std::string want = realpath(path.c_str(), resolved) ? resolved : path;
  const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
  DIR *d = opendir(dir.c_str());
  if (!d)
    return -1;
  int found = -1;
  while (const dirent *e = readdir(d)) {
    char target[PATH_MAX];
    const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof(target));
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == want)
      found = atoi(e->d_name);
  }
  closedir(d);
  return found;
}

// Polls without a pause, since the tool may hold the file open only briefly.
int PackChild::WaitForDescriptor(const std::string &path, int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  while (pid_ > 0 && !Reap(WNOHANG) && NowMs() < end) {
    const int fd = DescriptorOf(path);
    if (fd >= 0)
      return fd;
  }
  return -1;
}

long long PackChild::PositionOf(int fd) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  long long pos = -1;
  while (in >> key)
    if (key == "pos:" && in >> pos)
      return pos;
  return -1;
}

// Waits until the stop has taken effect. A child that ended first is collected here, so its status
// is kept for Wait.
bool PackChild::Stop() {
  if (ended_ || kill(pid_, SIGSTOP) != 0)
    return false;
  int status = 0;
  if (waitpid(pid_, &status, WUNTRACED) != pid_)
    return false;
  if (WIFSTOPPED(status))
    return true;
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

void PackChild::Continue() {
  if (!ended_)
    kill(pid_, SIGCONT);
}

int PackChild::Wait(int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  while (pid_ > 0 && !Reap(WNOHANG)) {
    if (NowMs() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      return -1;
    }
    usleep(10000);
  }
  return status_;
}

}  // namespace packtest
