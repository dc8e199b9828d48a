/*
 * Estimates the memory still obtainable from /proc/meminfo, or from sysconf when that gives no
 * figure, then lowers it to the room left under each finite process limit. Nothing is cached, so
 * every call reads the system's state afresh.
 */
#include "engine/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace NEngine {
namespace {

// A "Name: value kB" line of a /proc file, in bytes; false when absent.
bool ReadProcValue(const char *path, const char *name, uint64_t *bytes) {
  FILE *f = std::fopen(path, "r");
  if (!f)
    return false;
  char line[256];
  bool found = false;
  const size_t nameLen = std::strlen(name);
  while (std::fgets(line, sizeof(line), f)) {
    unsigned long long kb = 0;
    // The colon test rejects longer names that merely begin with this one.
    if (std::strncmp(line, name, nameLen) == 0 && line[nameLen] == ':' &&
        std::sscanf(line + nameLen + 1, "%llu", &kb) == 1) {
      *bytes = static_cast<uint64_t>(kb) * 1024;
      found = true;
      break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

uint64_t MemoryRequestLimit() {
  uint64_t limit = UINT64_MAX;
  uint64_t avail = 0;
  if (ReadProcValue("/proc/meminfo", "MemAvailable", &avail)) {
    uint64_t swap = 0;
    if (ReadProcValue("/proc/meminfo", "SwapFree", &swap))
      avail += swap;
    limit = avail;
  } else {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // If sysconf fails too, the limit stays at UINT64_MAX and only the process limits below can
    // lower it.
    if (pages > 0 && pageSize > 0)
      limit = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }
  // Process limits count what is mapped already.
  uint64_t mapped = 0;
  // A failed read leaves mapped at 0, so a limit then counts in full.
  ReadProcValue("/proc/self/status", "VmSize", &mapped);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
      const uint64_t cur = static_cast<uint64_t>(rl.rlim_cur);
      // Unsigned subtraction would wrap: 5 GiB mapped under a 4 GiB limit must give 0, not a huge
      // room.
      const uint64_t room = cur > mapped ? cur - mapped : 0;
      if (room < limit)
        limit = room;
    }
  }
  return limit;
}

}  // namespace NEngine
