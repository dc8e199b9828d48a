// Renaming of an entry, with a copy when source and destination lie on
// different file systems.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "extract/file_names.h"
#include "extract/file_system.h"

namespace NWindows {
namespace NFile {

namespace {

constexpr size_t kCopyChunk = 16384;

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContents(int from, int to) {
  char buf[kCopyChunk];
  for (;;) {
    const ssize_t n = read(from, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return true;
    if (!WriteAll(to, buf, static_cast<size_t>(n)))
      return false;
  }
}

// Copies `from` into the new file `to` (never an existing one), gives it
// the source's masked permissions and removes the source. A failed copy
// removes the partial destination, so no truncated file is left behind.
bool CopyAndUnlink(const AString &from, const AString &to) {
  const int dst = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (dst < 0)
    return false;
  const int src = open(from.c_str(), O_RDONLY);
  bool ok = src >= 0 && CopyContents(src, dst);
  int savedErrno = errno;
  if (src >= 0)
    close(src);
  if (close(dst) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(to.c_str());
    errno = savedErrno;
    return false;
  }
  struct stat st;
  if (stat(from.c_str(), &st) != 0 || chmod(to.c_str(), st.st_mode & PermissionMask()) != 0)
    return false;
  return unlink(from.c_str()) == 0;
}

}  // namespace

bool MoveFileEntry(const UString &from, const UString &to) {
  const AString src = ToUnixName(from);
  const AString dst = ToUnixName(to);
  if (rename(src.c_str(), dst.c_str()) == 0)
    return true;
  if (errno != EXDEV)
    return false;
  return CopyAndUnlink(src, dst);
}

}  // namespace NFile
}  // namespace NWindows
