/*
 * Fills a buffer from a source that may give short reads, looping until size bytes, an empty read
 * or a failure.
 */
#include "engine/coder.h"

namespace NEngine {

HRESULT ReadFull(CByteSource &src, uint8_t *data, size_t size, size_t *processed) {
  size_t done = 0;
  while (done < size) {
    size_t n = 0;
    const HRESULT res = src.Read(data + done, size - done, &n);
    // Counted before the result is checked, so bytes that come along with a failure still reach
    // *processed.
    done += n;
    if (res != S_OK) {
      *processed = done;
      return res;
    }
    if (n == 0)
      break;
  }
  *processed = done;
  return S_OK;
}

}  // namespace NEngine
