/*
 * Gives tests their scratch files, child processes, repeatable data, 7z archives and X window
 * input. Run and Shell go through RunChild, which execs a program and collects its output over a
 * pipe, while InChildProcess and TrueUnderAddressLimit run a callable in a forked copy of the test
 * that leaves with _exit. The archive makers and window helpers build argument vectors and pass
 * them to Run. BackgroundProcess keeps its child between calls, and its Wait and destructor share
 * done_ so that a reaped child is not signalled.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sfxtest {

std::string SourceDir() { return SFX_SOURCE_DIR; }
std::string BinaryDir() { return SFX_BINARY_DIR; }

ScratchDir::ScratchDir() {
  const char *base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/sfxtest.XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  path_ = buf.data();
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void RemoveTree(const std::string &path) {
  struct stat st;
  // lstat looks at a link itself, so a link to a folder is unlinked below and its target stays
  // untouched. A missing path is simply left.
  if (lstat(path.c_str(), &st) != 0)
    return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away its own access; without these rights the folder could be neither
    // listed nor emptied.
    chmod(path.c_str(), 0700);
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
          RemoveTree(path + "/" + name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void WriteFile(const std::string &path, const std::string &data, unsigned mode) {
  // Removing the old entry first means a link at this path is replaced, not written through, and a
  // read-only old file does not block the open.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  // A failed ASSERT only returns from this function; the calling test carries on unless it checks
  // for the failure.
  ASSERT_GE(fd, 0) << "cannot create " << path << ": " << std::strerror(errno);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    ASSERT_GT(n, 0) << "write failed: " << path;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // The umask cuts the mode given to open: under 022, 0666 would create 0644. chmod sets the exact
  // bits.
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Creates each prefix in turn: "/a//b" gives "/a/" and then "/a/b/". A folder that already exists
// makes mkdir fail, which is ignored.
void MakeDirs(const std::string &path) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/')
    cur = "/";
  while (std::getline(ss, part, '/')) {
    if (part.empty())
      continue;
    cur += part + "/";
    mkdir(cur.c_str(), 0755);
  }
}

std::vector<std::string> ListDir(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps results comparable between runs. A folder that cannot
  // be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

// Forks because the limit would otherwise stay on the test process. Only exit status 0 counts as
// true, so a body that crashes gives false, like a limit that could not be set.
bool TrueUnderAddressLimit(uint64_t bytes, const std::function<bool()> &body) {
  const pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    struct rlimit rl = {bytes, bytes};
    if (setrlimit(RLIMIT_AS, &rl) != 0)
      _exit(10);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string InChildProcess(const std::function<std::string()> &fn) {
  int fds[2];
  if (pipe(fds) != 0)
    return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0)
    return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    const std::string text = fn();
    const ssize_t n = write(fds[1], text.data(), text.size());
    _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // While the parent holds a write end, read never reports end of file. Reading also has to come
  // before waitpid: a child with more text than the pipe holds would block in write.
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // The number shown is the raw wait status, so on Linux an exit code of 1 appears as 256.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    text += "\nthe child process failed (status " + std::to_string(status) + ")";
  return text;
}

std::string Unprivileged(const std::function<std::string()> &fn) {
  if (geteuid() != 0)
    return fn();
  return InChildProcess([&] {
    // The group goes first, because after setuid the process may no longer change it. Root cannot
    // be regained afterwards, hence the child process.
    if (setgid(65534) != 0 || setuid(65534) != 0)
      return std::string("could not drop privileges");
    return fn();
  });
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  // Seed 0 starts from state 1; a state of 0 would stay 0 through all the shifts below.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

std::string TextBytes(size_t size, uint32_t seed) {
  static const char *const kWords[] = {
      "the", "installer", "archive", "extracts", "every", "item", "into", "a", "fresh",
      "temporary", "directory", "and", "starts", "program", "with", "its", "arguments",
      "of", "data", "stream", "folder", "window", "progress", "user", "password", "block"};
  std::string out;
  // The loop may overshoot: from size - 1, a nine-letter word plus ".\n" ends at size + 10, which
  // still fits the reserve.
  out.reserve(size + 16);
  uint32_t x = seed * 2654435761u + 7;
  size_t col = 0;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const char *w = kWords[x % (sizeof(kWords) / sizeof(kWords[0]))];
    out += w;
    col += std::strlen(w) + 1;
    // A line ends past 70 columns, or at random about once in 16 words, when the top four bits are
    // zero.
    if (col > 70 || (x >> 28) == 0) {
      out += (x & 0x100) ? ".\n" : "\n";
      col = 0;
    } else {
      out += ' ';
    }
  }
  // Cuts the overshoot, possibly in the middle of a word.
  out.resize(size);
  return out;
}

// putenv keeps the pointer and does not copy the text, so entries must outlive the use of the
// environment, here until exec.
void ApplyEnvironment(const std::vector<std::string> &entries) {
  for (const auto &e : entries) {
    if (e.find('=') == std::string::npos)
      unsetenv(e.c_str());
    else
      putenv(const_cast<char *>(e.c_str()));
  }
}

// Exit code -1 remains when no pipe could be made; 126 means the folder could not be entered and
// 127 that exec failed.
static ProcessResult RunChild(const std::vector<std::string> &argv, const std::string &cwd,
                              const std::vector<std::string> &extraEnv) {
  ProcessResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0)
    return r;
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    // A program that reads its input gets end of file at once and does not wait on the terminal.
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0)
      dup2(devnull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
      _exit(126);
    ApplyEnvironment(extraEnv);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  // Ends when the last write end closes, so a grandchild that keeps the output open prolongs the
  // loop. A read interrupted by a signal is repeated.
  while ((n = read(pipefd[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      r.output.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the peak over all
  // children reaped so far.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.peakRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status))
    r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.exitCode = 128 + WTERMSIG(status);
  return r;
}

ProcessResult Run(const std::vector<std::string> &argv, const std::string &cwd,
                  const std::vector<std::string> &extraEnv) {
  return RunChild(argv, cwd, extraEnv);
}

ProcessResult Shell(const std::string &command) { return RunChild({"/bin/sh", "-c", command}, "", {}); }

std::string SystemPython() { return "/usr/bin/python3"; }
std::string Make7zScript() { return SourceDir() + "/tests/support/make7z.py"; }

void MakeArchivePy7zr(const std::string &archive, const std::string &inputDir,
                      const std::string &filters, const std::optional<std::string> &password,
                      bool encryptHeaders) {
  std::vector<std::string> argv = {SystemPython(), Make7zScript(), archive, inputDir,
                                   "--filters", filters};
  if (password) {
    argv.push_back("--password");
    argv.push_back(*password);
  }
  if (encryptHeaders)
    argv.push_back("--encrypt-headers");
  const ProcessResult r = Run(argv);
  ASSERT_EQ(r.exitCode, 0) << "py7zr failed: " << r.output;
}

void MakeArchiveBsdtar(const std::string &archive, const std::string &inputDir,
                       const std::string &options) {
  std::vector<std::string> argv = {"bsdtar", "--format", "7zip", "--options", options,
                                   "-cf", archive, "-C", inputDir};
  // No shell expands a wildcard here, so the entries are named one by one, relative to the folder
  // given with -C.
  const std::vector<std::string> names = ListDir(inputDir);
  argv.insert(argv.end(), names.begin(), names.end());
  const ProcessResult r = Run(argv);
  ASSERT_EQ(r.exitCode, 0) << "bsdtar failed: " << r.output;
}

int ExtractBsdtar(const std::string &archive, const std::string &outDir) {
  MakeDirs(outDir);
  return Run({"bsdtar", "-xf", archive, "-C", outDir}).exitCode;
}

}  // namespace sfxtest

namespace sfxtest {

// Returns right after the fork; a program that could not be started shows up later as exit code
// 127 from Wait.
BackgroundProcess::BackgroundProcess(const std::vector<std::string> &argv,
                                     const std::vector<std::string> &extraEnv,
                                     const std::string &outputFile) {
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    ApplyEnvironment(extraEnv);
    execvp(args[0], args.data());
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  // Once reaped, the pid may belong to another process, so done_ guards the kill. The waitpid
  // leaves no zombie.
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}


// Polls every 20 ms and counts only the sleeps: a timeout of 50 polls at 0, 20, 40 and 60, then
// gives -1. The child keeps running after a timeout, so Wait can be called again; once it has
// ended, later calls return the stored status.
int BackgroundProcess::Wait(int timeoutMs) {
  for (int waited = 0;; waited += 20) {
    if (done_)
      break;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      done_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (waited >= timeoutMs)
      return -1;
    usleep(20000);
  }
  return status_;
}

std::string WaitForWindow(const std::string &namePattern, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    const ProcessResult r = Run({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    // Several windows may match, one id per line; the first is taken.
    if (r.exitCode == 0 && !r.output.empty())
      return r.output.substr(0, r.output.find('\n'));
    usleep(100000);
  }
  return "";
}

namespace {

// Without a window manager only focusing works; the input then goes
// through XTEST like real typing (toolkits ignore synthetic events). The
// wait for the focus is bounded: a window that vanished never gets it.
void FocusWindow(const std::string &windowId) {
  Run({"timeout", "20", "xdotool", "windowfocus", "--sync", windowId});
}

}  // namespace

void SendKeys(const std::string &windowId, const std::string &keys) {
  FocusWindow(windowId);
  // No window is named here, so the keys go to whatever has the focus, which is why FocusWindow
  // comes first.
  Run({"xdotool", "key", "--clearmodifiers", keys});
}

void TypeText(const std::string &windowId, const std::string &text) {
  FocusWindow(windowId);
  Run({"xdotool", "type", "--delay", "30", text});
}

// Reusing a name writes to the same path. The path is returned whether or not import succeeded.
std::string Screenshot(const std::string &name) {
  const std::string dir = BinaryDir() + "/test-artifacts";
  MakeDirs(dir);
  const std::string path = dir + "/" + name + ".png";
  Run({"import", "-window", "root", path});  // the root window: never waits for a click
  return path;
}

}  // namespace sfxtest
