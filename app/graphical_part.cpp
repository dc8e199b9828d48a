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

int CreateMemoryFile() {
  // Newer kernels may refuse to map a memory file executable unless it
  // was created as such.
  int fd = memfd_create("trsfx-gui", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  if (fd < 0 && errno == EINVAL)
    fd = memfd_create("trsfx-gui", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  return fd;
}

// Loads the image from an open descriptor that already holds it, through
// the descriptor's /proc path; the descriptor is closed (the mapping stays).
void *LoadFromDescriptor(int fd, std::string *error) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *reason = dlerror();
    *error = reason ? reason : "cannot load the graphical part";
  }
  close(fd);
  return handle;
}

}  // namespace

int SealedMemoryFileOf(const uint8_t *image, size_t size, std::string *error) {
  const int fd = CreateMemoryFile();
  if (fd < 0) {
    *error = std::string("no memory file: ") + std::strerror(errno);
    return -1;
  }
  if (!WriteWhole(fd, image, size)) {
    *error = std::string("cannot write the graphical part: ") + std::strerror(errno);
  } else if (fcntl(fd, F_ADD_SEALS, kMemoryFileSeals) != 0) {
    *error = std::string("cannot seal the graphical part: ") + std::strerror(errno);
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

void *LoadSharedObjectFromMemory(const uint8_t *image, size_t size, std::string *error) {
  std::string reason;
  const int memoryFile = SealedMemoryFileOf(image, size, &reason);
  if (memoryFile >= 0) {
    if (void *handle = LoadFromDescriptor(memoryFile, &reason))
      return handle;
  }
  // Where memory files may not be mapped executable: a file without a
  // name in a temporary directory that allows programs.
  AString base;
  UString problem;
  const int unnamed = ChooseTempBase(base, problem) ? open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700) : -1;
  if (unnamed >= 0) {
    if (!WriteWhole(unnamed, image, size)) {
      reason = std::string("cannot write the graphical part: ") + std::strerror(errno);
      close(unnamed);
    } else if (void *handle = LoadFromDescriptor(unnamed, &reason)) {
      return handle;
    }
  }
  if (error)
    *error = reason;
  return nullptr;
}
