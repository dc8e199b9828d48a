#include "app/watcher.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/messages.h"
#include "app/temp_dir.h"
#include "common/stop_signal.h"
#include "extract/file_names.h"

namespace {

// Reports are single writes of at most PIPE_BUF bytes: a letter, the
// text, a line feed. 'S' a silent run, 'D' the directory made, 'P' the
// program's process id, 'R' the directory removed.
int g_reportFd = -1;

volatile sig_atomic_t g_forwardTo = 0;

void Report(char kind, const AString &text) {
  if (g_reportFd < 0)
    return;
  const AString line = AString(1, kind) + text + "\n";
  if (line.size() > PIPE_BUF)
    return;
  ssize_t n;
  do {
    n = write(g_reportFd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}

// In the watcher: a termination signal sent to it alone goes on to the
// process it waits for; one the terminal sent reached the whole process
// group already.
void ForwardSignal(int sig, siginfo_t *info, void *) {
  const int savedErrno = errno;
  if (g_forwardTo > 0 && !(info && info->si_code == SI_KERNEL))
    kill(static_cast<pid_t>(g_forwardTo), sig);
  errno = savedErrno;
}

void CatchTerminationSignals() {
  struct sigaction action {};
  action.sa_sigaction = ForwardSignal;
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: waiting is simply resumed
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the installer was started with ignored stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &action, nullptr);
  }
}

// What the working process reported before it ended.
struct CReports {
  AString TempDir;  // empty: none made, or removed again
  pid_t Program = 0;
  bool Silent = false;
};

CReports ReadReports(int fd) {
  AString all;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    all.append(buf, static_cast<size_t>(n));
  }
  CReports reports;
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != AString::npos; start = end + 1) {
    const AString text = all.substr(start + 1, end - start - 1);
    switch (all[start]) {
      case 'D': reports.TempDir = text; break;
      case 'R': reports.TempDir.clear(); break;
      case 'P': reports.Program = static_cast<pid_t>(std::atol(text.c_str())); break;
      case 'S': reports.Silent = true; break;
      default: break;
    }
  }
  return reports;
}

int WaitFor(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, 0);
    if (got == pid)
      return status;
    if (got < 0 && errno != EINTR)
      return -1;
  }
}

bool IsStopSignal(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

[[noreturn]] void Watch(pid_t worker, int reportRead) {
  g_forwardTo = worker;
  const int status = WaitFor(worker);
  const CReports reports = ReadReports(reportRead);
  // The program outlives a working process that died: it is this
  // process's child now (a subreaper), and the directory is its working
  // directory until it ends.
  if (!reports.TempDir.empty() && reports.Program > 0) {
    g_forwardTo = reports.Program;
    WaitFor(reports.Program);
  }
  if (!reports.TempDir.empty())
    RemoveTempDir(NarrowToWide(reports.TempDir));
  if (status != -1 && WIFEXITED(status))
    _exit(WEXITSTATUS(status));
  const int sig = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (IsStopSignal(sig))
    EndBySignal(sig);
  if (!reports.Silent) {
    std::fprintf(stderr, "%s (signal %d)\n", kWorkEndedUnexpectedly, sig);
    std::fflush(stderr);
  }
  _exit(kStubFailureCode);
}

}  // namespace

void StartWatchedRun() {
  int reports[2];
  if (pipe2(reports, O_CLOEXEC) != 0)
    return;
  // Orphaned descendants (the program, once the working process is gone)
  // become this process's children, so it can wait for them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t watcher = getpid();
  const pid_t worker = fork();
  if (worker < 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    close(reports[0]);
    close(reports[1]);
    return;
  }
  if (worker > 0) {
    close(reports[1]);
    CatchTerminationSignals();
    Watch(worker, reports[0]);
  }
  close(reports[0]);
  g_reportFd = reports[1];
  // A watcher that is killed ends the run as a SIGTERM would; one that
  // died before this line was set up is noticed here.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != watcher)
    raise(SIGTERM);
}

void TellWatcherSilent() { Report('S', AString()); }

void TellWatcherTempDir(const UString &path) {
  AString narrow = WideToNarrow(path);
  while (narrow.size() > 1 && narrow.back() == '/')
    narrow.pop_back();
  Report('D', narrow);
}

void TellWatcherProgramStarted(pid_t pid) { Report('P', std::to_string(pid)); }

void TellWatcherTempDirRemoved() { Report('R', AString()); }

int WatcherReportDescriptor() { return g_reportFd; }
void SetWatcherReportDescriptor(int fd) { g_reportFd = fd; }
