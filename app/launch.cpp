#include "app/launch.h"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/std_streams.h"
#include "extract/file_names.h"

namespace {

// Canonical absolute path of the stub. When argument 0 cannot be resolved
// (for example it names the stub through the search path), the running
// image itself is taken.
AString CanonicalStubPath(const char *arg0) {
  char buf[PATH_MAX + 1];
  if (arg0 && realpath(arg0, buf))
    return buf;
  const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0)
    return AString(buf, static_cast<size_t>(n));
  return arg0 ? arg0 : "";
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

int LaunchProgram(int argc, char **argv, const UString &tempDir, const AString &programPath,
                  const UString &password, bool passPassword, bool silent) {
  // Everything the child needs is prepared before fork: in a process with
  // toolkit threads, allocating between fork and exec can deadlock.
  const AStringVector args = BuildProgramCommandLine(argc, argv, programPath, password, passPassword);
  std::vector<char *> childArgv;
  childArgv.reserve(args.size() + 1);
  for (const AString &a : args)
    childArgv.push_back(const_cast<char *>(a.c_str()));
  childArgv.push_back(nullptr);
  const AString workDir = WideToNarrow(tempDir);

  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    if (silent)
      RestoreStdStreams();
    if (chdir(workDir.c_str()) != 0) {
      // The program is started all the same.
    }
    execvp(childArgv[0], childArgv.data());
    _exit(255);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0)
    return -1;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}
