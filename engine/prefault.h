// Large buffers that will be filled anyway are mapped in one system call
// instead of one page fault per page. On some virtual machines a
// first-touch fault costs 10-15 microseconds: filling 64 MiB page by page
// took about 200 ms of system time there, mapping it first about 10 ms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {

// Buffers below this size are left to fault in page by page.
constexpr size_t kPrefaultMin = size_t(64) << 10;

// Makes the whole pages inside [data, data + size) present and writable.
// Best effort: where the kernel lacks the call (before Linux 5.14) or
// refuses it, the pages fault in on first touch as before.
void PrefaultForWriting(void *data, size_t size);

// new uint8_t[size], prefaulted when it is large.
uint8_t *NewPrefaultedBuffer(size_t size);

}  // namespace NEngine
