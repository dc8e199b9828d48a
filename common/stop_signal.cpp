#include "common/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFromTerminalBit = 0x100;

// Signal number, plus kFromTerminalBit. Lock-free, so the handler may use it.
std::atomic<int> g_Recorded{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
int g_WakePipe[2] = {-1, -1};
bool g_Handled[NSIG] = {};
std::atomic<bool> g_RunStop{false};
int (*g_FollowedRunStop)(void) = nullptr;

void WakeWaiter() {
  if (g_WakePipe[1] >= 0) {
    const char byte = 1;
    if (write(g_WakePipe[1], &byte, 1) < 0) {
      // A full pipe already wakes the waiter.
    }
  }
}

void RecordSignal(int sig, siginfo_t *info, void *) {
  const int savedErrno = errno;
  // The kernel sends terminal signals (Ctrl-C, hang-up) to the whole
  // foreground process group; kill() from a user reports SI_USER or similar.
  const bool fromTerminal = info && info->si_code == SI_KERNEL;
  g_Recorded.store(sig | (fromTerminal ? kFromTerminalBit : 0));
  WakeWaiter();
  errno = savedErrno;
}

}  // namespace

void InstallStopSignalHandlers() {
  if (g_WakePipe[0] < 0 && pipe2(g_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    g_WakePipe[0] = g_WakePipe[1] = -1;
  for (const int sig : kStopSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction act {};
    act.sa_sigaction = RecordSignal;
    // Interrupted system calls resume: the toolkit's and the extraction's
    // own calls are not disturbed, the run polls the flag instead.
    act.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&act.sa_mask);
    if (sigaction(sig, &act, nullptr) == 0)
      g_Handled[sig] = true;
  }
}

int PendingStopSignal() { return g_Recorded.load() & ~kFromTerminalBit; }

void RequestRunStop() {
  g_RunStop.store(true);
  WakeWaiter();
}

bool RunStopRequested() { return g_RunStop.load() || (g_FollowedRunStop && g_FollowedRunStop() != 0); }

void FollowRunStop(int (*requested)(void)) { g_FollowedRunStop = requested; }

bool StopRequested() { return PendingStopSignal() != 0 || RunStopRequested(); }

CStopSignal TakeStopSignal() {
  const int value = g_Recorded.exchange(0);
  CStopSignal s;
  s.Number = value & ~kFromTerminalBit;
  s.FromTerminal = (value & kFromTerminalBit) != 0;
  return s;
}

int StopSignalWakeDescriptor() { return g_WakePipe[0]; }

void DrainStopSignalWakeups() {
  if (g_WakePipe[0] < 0)
    return;
  char buf[64];
  while (read(g_WakePipe[0], buf, sizeof(buf)) > 0) {
  }
}

void ResetStopSignalsInChild() {
  for (const int sig : kStopSignals)
    if (g_Handled[sig])
      signal(sig, SIG_DFL);
}

void EndBySignal(int sig) {
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Only reached when the signal does not end the process after all.
  _exit(128 + sig);
}
