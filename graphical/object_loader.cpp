#include "graphical/object_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extract/file_names.h"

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

CStepResult SystemFailure(const char *what, int err) {
  return CStepResult::Failure(AsciiToU(what) + L": " + NarrowToWide(std::strerror(err)), err);
}

// Loads the image from an open descriptor that already holds it, through
// the descriptor's /proc path; the descriptor is closed (the mapping stays).
CStepResult LoadFromDescriptor(int fd, void *&handle) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (handle)
    return CStepResult();
  const char *reason = dlerror();
  return CStepResult::Failure(NarrowToWide(reason ? reason : "cannot load the shared object"));
}

}  // namespace

CStepResult SealedMemoryFileOf(const uint8_t *image, size_t size, int &fd) {
  fd = CreateMemoryFile();
  if (fd < 0)
    return SystemFailure("no memory file", errno);
  CStepResult result;
  if (!WriteWhole(fd, image, size))
    result = SystemFailure("cannot write the shared object", errno);
  else if (fcntl(fd, F_ADD_SEALS, kMemoryFileSeals) != 0)
    result = SystemFailure("cannot seal the shared object", errno);
  if (!result.Ok()) {
    close(fd);
    fd = -1;
  }
  return result;
}

CStepResult LoadSharedObjectFromMemory(const uint8_t *image, size_t size,
                                       const std::function<AString()> &fallbackDir, void *&handle) {
  handle = nullptr;
  int memoryFile = -1;
  CStepResult result = SealedMemoryFileOf(image, size, memoryFile);
  if (result.Ok()) {
    result = LoadFromDescriptor(memoryFile, handle);
    if (result.Ok())
      return result;
  }
  // Where memory files may not be mapped executable: a file without a
  // name in a directory that allows programs.
  const AString dir = fallbackDir ? fallbackDir() : AString();
  const int unnamed = dir.empty() ? -1 : open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
  if (unnamed < 0)
    return result;
  if (!WriteWhole(unnamed, image, size)) {
    const int err = errno;
    close(unnamed);
    return SystemFailure("cannot write the shared object", err);
  }
  return LoadFromDescriptor(unnamed, handle);
}
