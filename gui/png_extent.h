// Where a PNG image stored inside a larger file ends, found by walking its
// chunks to IEND without decoding anything.
#pragma once

#include <cstdint>

// The largest appended logo we read (a logo is shown at 48x48).
constexpr uint64_t kMaxLogoBytes = 64u << 20;

// fd is an open file of fileSize bytes with a PNG signature at offset.
// Sets end to the offset just after the IEND chunk. False when the
// signature is missing, a chunk runs past the end of the file or past
// kMaxLogoBytes, or no IEND is found.
bool FindPngEnd(int fd, uint64_t offset, uint64_t fileSize, uint64_t &end);
