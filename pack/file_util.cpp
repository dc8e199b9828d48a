/*
 * Moves whole buffers through POSIX calls that may transfer fewer bytes than asked or be
 * interrupted by a signal. The loops repeat until the end of the file or the last byte, retry on
 * EINTR and throw on other errors.
 */
#include "pack/file_util.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pack/pack_error.h"

std::string ReadWholeFile(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowSystemError("cannot open " + path, errno);
  std::string data;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int err = errno;
      close(fd);
      ThrowSystemError("cannot read " + path, err);
    }
    if (n == 0)
      break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

void WriteAll(int fd, const void *data, size_t size, const std::string &name) {
  const char *p = static_cast<const char *>(data);
  while (size != 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 sets no errno, so ENOSPC stands in for it; throwing also keeps the loop from
    // spinning.
    if (n <= 0)
      ThrowSystemError("cannot write " + name, n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// pwrite leaves the descriptor's position alone, so a later WriteAll carries on where the previous
// one stopped.
void WriteAllAt(int fd, const void *data, size_t size, uint64_t offset, const std::string &name) {
  const char *p = static_cast<const char *>(data);
  while (size != 0) {
    const ssize_t n = pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ThrowSystemError("cannot write " + name, n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

std::string DirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  // "a/b" gives "a", while "/a" gives "/" and not an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string OwnExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the returned length sets the end. On failure the result
  // is an empty string, not an exception.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0)
    return "";
  return std::string(buf, static_cast<size_t>(n));
}
