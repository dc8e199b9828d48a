/*
 * Runs a program under forkpty and collects its terminal output in shown_. WaitFor and Wait both
 * read through ReadSome, so text read by one remains searchable by the other. Output is taken in
 * only during those calls; a program that prints a lot can block until one of them runs.
 */
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/test_support.h"

namespace sfxtest {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PtySession::PtySession(const std::vector<std::string> &argv,
                       const std::vector<std::string> &extraEnv) {
  // The pointers borrow the strings of argv, and the list is built before the fork so that the
  // child has little left to do before execvp.
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  const winsize size{24, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    ApplyEnvironment(extraEnv);
    execvp(args[0], args.data());
    _exit(127);
  }
  EXPECT_GT(pid_, 0) << "forkpty failed";
}

PtySession::~PtySession() {
  // Once Wait has reaped the child its number may belong to another process, so it must not be
  // signalled again.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0)
    close(master_);
}

bool PtySession::ReadSome(int timeoutMs) {
  if (master_ < 0)
    return false;
  pollfd p{master_, POLLIN, 0};
  // A timeout also returns true, because false is kept for a closed terminal. Callers therefore
  // need their own clock or a look at the size of shown_.
  if (poll(&p, 1, timeoutMs) <= 0)
    return true;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof(buf));
  if (n <= 0)
    return false;  // EIO: every holder of the terminal has closed it
  shown_.append(buf, static_cast<size_t>(n));
  return true;
}

bool PtySession::WaitFor(const std::string &text, int timeoutMs, size_t from) {
  const int64_t end = NowMs() + timeoutMs;
  while (shown_.find(text, from) == std::string::npos) {
    const int64_t left = end - NowMs();
    if (left <= 0 || !ReadSome(static_cast<int>(left)))
      return shown_.find(text, from) != std::string::npos;
  }
  return true;
}

bool PtySession::Echoes() const {
  termios t{};
  return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

void PtySession::Type(const std::string &keys) {
  EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int PtySession::Wait(int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  while (!ended_) {
    // Reading keeps the program from blocking on a full terminal.
    ReadSome(50);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      // A program killed by SIGKILL, signal 9, is reported as 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // What it showed last is still in the terminal.
      size_t before;
      // ReadSome(0) returns true even when nothing is waiting, so an unchanged size is what ends
      // the loop while the terminal is still open.
      do {
        before = shown_.size();
      } while (ReadSome(0) && shown_.size() != before);
      break;
    }
    if (NowMs() >= end)
      return -1;
  }
  return status_;
}

}  // namespace sfxtest
