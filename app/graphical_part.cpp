#include "app/graphical_part.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/temp_dir.h"

namespace {

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // kernels from 6.3 on; older ones refuse it with EINVAL
#endif

bool WriteWhole(int fd, const uint8_t *data, size_t size) {
  while (size != 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the image into the file and loads it through the descriptor's
// /proc path; the descriptor is closed (the mapping stays).
void *LoadThroughDescriptor(int fd, const uint8_t *image, size_t size, std::string *error) {
  void *handle = nullptr;
  if (!WriteWhole(fd, image, size)) {
    *error = std::string("cannot write the graphical part: ") + std::strerror(errno);
  } else {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char *reason = dlerror();
      *error = reason ? reason : "cannot load the graphical part";
    }
  }
  close(fd);
  return handle;
}

int CreateMemoryFile() {
  // Newer kernels may refuse to map a memory file executable unless it
  // was created as such.
  int fd = memfd_create("trsfx-gui", MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL)
    fd = memfd_create("trsfx-gui", MFD_CLOEXEC);
  return fd;
}

}  // namespace

void *LoadSharedObjectFromMemory(const uint8_t *image, size_t size, std::string *error) {
  std::string reason;
  const int memoryFile = CreateMemoryFile();
  if (memoryFile >= 0) {
    if (void *handle = LoadThroughDescriptor(memoryFile, image, size, &reason))
      return handle;
  } else {
    reason = std::string("no memory file: ") + std::strerror(errno);
  }
  // Where memory files may not be mapped executable: a file without a
  // name in a temporary directory that allows programs.
  AString base;
  UString problem;
  const int unnamed = ChooseTempBase(base, problem) ? open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700) : -1;
  if (unnamed >= 0) {
    if (void *handle = LoadThroughDescriptor(unnamed, image, size, &reason))
      return handle;
  }
  if (error)
    *error = reason;
  return nullptr;
}
