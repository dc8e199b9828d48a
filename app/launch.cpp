#include "app/launch.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/run_outcome.h"
#include "app/std_streams.h"
#include "app/watcher.h"
#include "app/withheld_env.h"
#include "common/own_image.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "extract/file_names.h"

namespace {

// Canonical absolute path of the stub's own file (never a file that only
// shares its argument 0 in the current directory).
AString CanonicalStubPath(const char *arg0) {
  const AString own = OwnFilePath(arg0 ? arg0 : "");
  char buf[PATH_MAX + 1];
  if (!own.empty() && realpath(own.c_str(), buf))
    return buf;
  return own;
}

// A descriptor that becomes readable when the child ends; -1 where the
// kernel has none (the wait then looks again every 100 ms).
int ChildEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for the child, passing on the termination signals the stub alone
// receives meanwhile. Returns the wait status, or -1 when waiting failed.
int WaitPassingSignals(pid_t pid) {
  const int childFd = ChildEndDescriptor(pid);
  int status = -1;
  for (;;) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid)
      break;
    if (waited < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    const CStopSignal sig = TakeStopSignal();
    if (sig.Number != 0 && !sig.FromTerminal)
      kill(pid, sig.Number);
    pollfd fds[2] = {{childFd, POLLIN, 0}, {StopSignalWakeDescriptor(), POLLIN, 0}};
    poll(fds, 2, childFd >= 0 ? -1 : 100);
    DrainStopSignalWakeups();
  }
  if (childFd >= 0)
    close(childFd);
  // A signal passed on is answered by the program's status, not by the
  // stub's own death.
  TakeStopSignal();
  return status;
}

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)  // kernels from 5.11 on
#endif

// Between fork and exec (async-signal-safe calls only): every descriptor
// but the standard three is closed by the exec, whatever opened it (the
// toolkit's pipes, a library's files), so the program inherits none.
void CloseOtherDescriptorsAtExec() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
    return;
#endif
  struct rlimit limit;
  rlim_t last = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < last)
    last = limit.rlim_cur;
  for (int fd = 3; static_cast<rlim_t>(fd) < last; fd++)
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Pointers into entries, ending with a null pointer, for exec.
std::vector<char *> PointerArray(const AStringVector &entries) {
  std::vector<char *> pointers;
  pointers.reserve(entries.size() + 1);
  for (const AString &e : entries)
    pointers.push_back(const_cast<char *>(e.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

AStringVector BuildProgramCommandLine(int argc, char **argv, const AString &programPath,
                                      const UString &password, bool passPassword) {
  AStringVector args;
  args.push_back(programPath);
  for (int i = 1; i < argc; i++)
    args.push_back(argv[i]);
  args.push_back("/m=" + CanonicalStubPath(argc > 0 ? argv[0] : nullptr));
  if (passPassword)
    args.push_back("/k=" + WideToNarrow(password));
  return args;
}

CStepResult LaunchProgram(const CLaunchRequest &request, UString password, int &exitCode) {
  exitCode = -1;
  // Everything the child needs is prepared before fork: in a process with
  // toolkit threads, allocating between fork and exec can deadlock.
  AStringVector args =
      BuildProgramCommandLine(request.Argc, request.Argv, request.ProgramPath, password, request.PassPassword);
  WipeString(password);
  std::vector<char *> childArgv = PointerArray(args);
  const AStringVector environment = ProgramEnvironment();
  std::vector<char *> childEnv = PointerArray(environment);
  const AString workDir = WideToNarrow(request.TempDir);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    report[0] = report[1] = -1;
  // Termination signals wait until the child has its default actions back,
  // so none is lost between fork and exec.
  sigset_t stopSet, oldMask;
  sigemptyset(&stopSet);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&stopSet, sig);
  pthread_sigmask(SIG_BLOCK, &stopSet, &oldMask);

  const pid_t pid = fork();
  const int forkError = errno;
  if (pid == 0) {
    ResetStopSignalsInChild();
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    if (request.Silent)
      RestoreStdStreams();
    if (chdir(workDir.c_str()) != 0) {
      // The program is started all the same.
    }
    CloseOtherDescriptorsAtExec();
    execvpe(childArgv[0], childArgv.data(), childEnv.data());
    const int err = errno;
    if (report[1] >= 0 && write(report[1], &err, sizeof(err)) < 0) {
      // Nothing more can be told.
    }
    _exit(255);
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  if (pid > 0)
    TellWatcherProgramStarted(pid);
  // The child has its own copy of the arguments; this one may hold the password.
  for (AString &a : args)
    WipeString(a);
  if (report[1] >= 0)
    close(report[1]);
  if (pid < 0) {
    if (report[0] >= 0)
      close(report[0]);
    return CStepResult::Failure(ProgramStartFailedText(request.ShownName, forkError), forkError);
  }
  int startError = 0;
  if (report[0] >= 0) {
    int err = 0;
    ssize_t n;
    do {
      n = read(report[0], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof(err)))
      startError = err;
  }
  const int status = WaitPassingSignals(pid);
  if (status != -1 && WIFEXITED(status))
    exitCode = WEXITSTATUS(status);
  else if (status != -1 && WIFSIGNALED(status))
    exitCode = 128 + WTERMSIG(status);
  if (startError != 0)
    return CStepResult::Failure(ProgramStartFailedText(request.ShownName, startError), startError);
  return CStepResult();
}
