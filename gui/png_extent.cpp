/*
 * Steps from chunk to chunk by the length each one declares, starting after the signature, and
 * reports the offset just past IEND. Chunk data and CRCs are not read.
 */
#include "gui/png_extent.h"

#include <unistd.h>

#include <cstring>

#include "common/read_exact.h"

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint64_t kChunkOverhead = 12;  // length, type, CRC

uint32_t BigEndian32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

bool FindPngEnd(int fd, uint64_t offset, uint64_t fileSize, uint64_t &end) {
  unsigned char header[8];
  if (offset > fileSize || !ReadExactAt(fd, header, sizeof(header), offset) ||
      std::memcmp(header, kPngSignature, sizeof(header)) != 0)
    return false;
  // offset is at most fileSize here, so the subtraction cannot wrap.
  const uint64_t limit = fileSize - offset < kMaxLogoBytes ? fileSize : offset + kMaxLogoBytes;
  uint64_t pos = offset + sizeof(header);
  while (pos + kChunkOverhead <= limit) {
    if (!ReadExactAt(fd, header, sizeof(header), pos))
      return false;
    // A chunk at 8 that declares 13 data bytes ends at 8 + 12 + 13 = 33.
    const uint64_t chunkEnd = pos + kChunkOverhead + BigEndian32(header);
    if (chunkEnd > limit)
      return false;
    if (std::memcmp(header + 4, "IEND", 4) == 0) {
      end = chunkEnd;
      return true;
    }
    pos = chunkEnd;
  }
  return false;
}
