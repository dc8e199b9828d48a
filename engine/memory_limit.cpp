#include "engine/memory_limit.h"

#include <sys/resource.h>
#include <initializer_list>
#include <unistd.h>

namespace NEngine {

uint64_t MemoryRequestLimit() {
  uint64_t limit = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    limit = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // An address-space or data limit caps what one process can map at all;
  // leave room for the rest of the program beside the request.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
      const uint64_t cur = static_cast<uint64_t>(rl.rlim_cur);
      const uint64_t usable = cur > (cur / 4) ? cur - cur / 4 : 0;
      if (usable < limit)
        limit = usable;
    }
  }
  return limit;
}

}  // namespace NEngine
