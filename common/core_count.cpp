/*
 * Counts the affinity mask first; if that call fails, the online count, then 1, stands in.
 */
#include "common/core_count.h"

#include <sched.h>
#include <unistd.h>

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}
