/*
 * Zeroes memory with explicit_bzero and ignores null or empty ranges.
 */
#include "common/wipe.h"

#include <string.h>

void WipeBytes(void *data, size_t size) {
  if (data && size > 0)
    explicit_bzero(data, size);
}
