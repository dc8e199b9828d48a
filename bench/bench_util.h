// Helpers shared by the benchmark programs: clocks and best-of-N timing,
// running a program without a shell, whole-file reads, writes and appends,
// random files, tree removal, and a sorted walk over a directory tree.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// ---- time ----

// Wall and CPU (user + system) seconds; the defaults lose every comparison,
// so a default Times keeps the best of what it is shown.
struct Times {
  double wall = 1e30;
  double cpu = 1e30;
  void KeepBest(const Times &t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

// Rounds of a comparison: BENCH_ROUNDS from the environment, else `fallback`.
inline int BenchRounds(int fallback) {
  const char *env = std::getenv("BENCH_ROUNDS");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : fallback;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds used so far by this process (RUSAGE_SELF) or by its waited-for
// children (RUSAGE_CHILDREN).
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// One run of f; its CPU time is counted for `who`.
template <class F>
Times MeasureOnce(F &&f, int who = RUSAGE_SELF) {
  const double w = WallSeconds(), c = CpuSeconds(who);
  f();
  Times t;
  t.wall = WallSeconds() - w;
  t.cpu = CpuSeconds(who) - c;
  return t;
}

// The best wall and the best CPU time of `runs` runs of f.
template <class F>
Times BestOf(int runs, F &&f, int who = RUSAGE_SELF) {
  Times best;
  for (int i = 0; i < runs; i++)
    best.KeepBest(MeasureOnce(f, who));
  return best;
}

// ---- processes ----

// Waits for a child; its exit code, or 128 when it did not exit normally.
// With `usage`, the child's own resource use (wait4).
inline int WaitForChild(pid_t pid, rusage *usage = nullptr) {
  int status = 0;
  rusage ignored;
  while (wait4(pid, &status, 0, usage ? usage : &ignored) < 0)
    if (errno != EINTR)
      return 128;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Runs a program with these arguments, no shell in between (argv[0] is
// looked up in PATH); with stdoutPath, its output goes to that file. Returns
// the exit code, 127 when the program could not be started, 128 when it
// did not exit normally.
inline int RunCommand(const std::vector<std::string> &argv, const char *stdoutPath = nullptr) {
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return 128;
  if (pid == 0) {
    if (stdoutPath) {
      const int fd = open(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0)
        _exit(127);
      close(fd);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  return WaitForChild(pid);
}

// ---- files ----

// Appends the whole file to `out`; false when it cannot be read.
inline bool AppendFileContents(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

inline bool WriteFile(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

// Appends the whole file `from` to the file `to` (created when missing).
inline bool AppendFileTo(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::app);
  if (!in || !out)
    return false;
  out << in.rdbuf();
  out.close();
  return static_cast<bool>(out);
}

// `bytes` bytes of /dev/urandom into path.
inline bool WriteRandomFile(const std::string &path, uint64_t bytes) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string buf(1 << 20, '\0');
  for (uint64_t left = bytes; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    if (!random.read(&buf[0], static_cast<std::streamsize>(n)))
      return false;
    out.write(buf.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out.close();
  return static_cast<bool>(out);
}

// Removes a directory tree; false when something was left.
inline bool RemoveTree(const std::string &path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

// Size in bytes, -1 when the file is missing.
inline long long FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A new empty directory /tmp/<name>.XXXXXX; empty when none can be made.
inline std::string MakeWorkDir(const std::string &name) {
  std::string path = "/tmp/" + name + ".XXXXXX";
  return mkdtemp(&path[0]) ? path : std::string();
}

// Calls fn(path, name, st) for every entry under root that is not a
// directory, in sorted order, skipping names that start with a dot and
// following no links (st is from lstat); goes at most maxDepth directory
// levels below root. fn returns false to stop the walk; so does ForEachFile.
template <class F>
bool ForEachFile(const std::string &root, int maxDepth, F &&fn) {
  DIR *d = opendir(root.c_str());
  if (!d)
    return true;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = root + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      if (maxDepth > 0 && !ForEachFile(path, maxDepth - 1, fn))
        return false;
    } else if (!fn(path, name, st)) {
      return false;
    }
  }
  return true;
}

// ---- test archives ----

// Writes a 7z archive of every entry of inputDir with py7zr through the
// source tree's tests/support/make7z.py (filters as that script takes them,
// e.g. "lzma2" or "ppmd:6:16"); true on success.
inline bool MakePy7zrArchive(const std::string &archive, const std::string &inputDir, const std::string &filters,
                             const char *password = nullptr) {
  const std::string self = __FILE__;
  const std::string script = self.substr(0, self.rfind("/bench/")) + "/tests/support/make7z.py";
  std::vector<std::string> argv = {"/usr/bin/python3", script, archive, inputDir, "--filters", filters};
  if (password) {
    argv.push_back("--password");
    argv.push_back(password);
  }
  return RunCommand(argv) == 0;
}
