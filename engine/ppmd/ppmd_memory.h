// Whether the machine can give the model memory a stream asks for, so a
// large request fails with "out of memory" instead of the process being
// killed later when the pages are touched.
#pragma once

#include <cstdint>

namespace NEngine {
namespace NPpmd {

// Bytes one more allocation may take: memory the system reports
// available, capped by the process's address-space and data limits.
uint64_t AvailableMemory();

}  // namespace NPpmd
}  // namespace NEngine
