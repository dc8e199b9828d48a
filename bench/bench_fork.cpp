// What splitting a process costs on this machine, the floor under the
// watching process's cost (bench/watcher_overhead.sh runs it): a small
// process forks a child that writes to N of its pages and exits, and waits
// for it; beside it, the same with vfork (no page tables copied, nothing
// copied on write). Run by hand:  bench_fork [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kPage = 4096;

double MicrosecondsPerRound(unsigned rounds, bool useVfork, std::vector<char> &memory, size_t pagesWritten) {
  const auto t0 = std::chrono::steady_clock::now();
  for (unsigned r = 0; r < rounds; r++) {
    const pid_t child = useVfork ? vfork() : fork();
    if (child == 0) {
      if (!useVfork)
        for (size_t i = 0; i < pagesWritten; i++)
          memory[i * kPage] = static_cast<char>(r);
      _exit(0);
    }
    if (child < 0)
      return -1;
    waitpid(child, nullptr, 0);
  }
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
  return spent.count() / rounds;
}

}  // namespace

int main(int argc, char **argv) {
  const unsigned rounds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 200;
  // Written before the fork, as a started program's data is.
  std::vector<char> memory(128 * kPage, 1);
  for (int repeat = 0; repeat < 2; repeat++) {  // the first pass warms up
    const double vforkUs = MicrosecondsPerRound(rounds, true, memory, 0);
    const double fork0 = MicrosecondsPerRound(rounds, false, memory, 0);
    const double fork80 = MicrosecondsPerRound(rounds, false, memory, 80);
    if (repeat == 1) {
      std::printf("vfork + exit + wait:                    %8.1f us\n", vforkUs);
      std::printf("fork + exit + wait:                     %8.1f us\n", fork0);
      std::printf("fork, child writes 80 pages, exit, wait: %7.1f us (%.1f us per page copied)\n", fork80,
                  (fork80 - fork0) / 80);
    }
  }
  return 0;
}
