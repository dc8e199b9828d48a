// Replays corpus files through a fuzz target without libFuzzer, so every
// input a campaign ever found stays fixed in the normal test suite.
//
// usage: replay_TARGET [--max-rss-mib N] FILE_OR_DIR...
//
// Each input runs in its own child process; the replay fails when a child
// crashes, does not end within a generous time (a hang), or its peak
// resident memory grows by more than N MiB over the replay's own size
// (default 64): a few bytes of input must never cost much memory.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

constexpr unsigned kHangSeconds = 120;

void CollectInputs(const std::string &path, std::vector<std::string> &files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "replay: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(2);
  }
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    return;
  }
  DIR *dir = opendir(path.c_str());
  if (!dir) {
    std::fprintf(stderr, "replay: cannot list %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(2);
  }
  std::vector<std::string> names;
  while (const dirent *e = readdir(dir))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names)
    CollectInputs(path + "/" + name, files);
}

long OwnRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs one input in a child; an empty text when it passed.
std::string ReplayOne(const std::string &file, long maxGrowthKiB) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof())
    return "cannot be read";
  const long baseKiB = OwnRssKiB();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return "fork failed";
  if (pid == 0) {
    alarm(kHangSeconds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid)
    return "lost the child";
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM ? "hangs" : std::string("killed by ") + strsignal(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0)
    return "exit status " + std::to_string(WEXITSTATUS(status));
  const long growth = usage.ru_maxrss - baseKiB;
  if (growth > maxGrowthKiB)
    return "peak memory grew by " + std::to_string(growth / 1024) + " MiB";
  return "";
}

}  // namespace

int main(int argc, char **argv) {
  long maxGrowthMiB = 64;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--max-rss-mib") == 0 && i + 1 < argc)
      maxGrowthMiB = std::strtol(argv[++i], nullptr, 10);
    else
      CollectInputs(argv[i], files);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--max-rss-mib N] FILE_OR_DIR...\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (const std::string &file : files) {
    const std::string problem = ReplayOne(file, maxGrowthMiB * 1024);
    if (!problem.empty()) {
      std::printf("FAILED %s: %s\n", file.c_str(), problem.c_str());
      failed++;
    }
  }
  std::printf("replayed %zu inputs, %d failing\n", files.size(), failed);
  return failed == 0 ? 0 : 1;
}
