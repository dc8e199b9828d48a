// Fuzz target: finding the appended logo. The bytes are the own file: its
// ELF header tells where the image ends, the logo follows the first
// configuration end marker after it, and the PNG's extent is found by
// walking its chunks (also straight from the first byte).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/own_image.h"
#include "gui/png_extent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = memfd_create("own", MFD_CLOEXEC);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    SetOwnImage(fd, "own");
    uint64_t end = 0;
    uint32_t offset = 0;
    if (FindAppendedLogo(offset))
      FindPngEnd(fd, offset, size, end);
    FindPngEnd(fd, 0, size, end);
    SetOwnImage(-1, "");
  }
  close(fd);
  return 0;
}
