#include "app/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/own_image.h"
#include "extract/file_names.h"
#include "extract/file_system.h"
#include "extract/pinned_files.h"

using NWindows::NFile::FullPathOf;

namespace {

// A regular file opened for reading, or -1. Never waits: a FIFO put in
// the place of an archive is refused, not opened for a writer to come.
int OpenRegularFile(const AString &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Pinned under the path as given and as the archive opening spells it.
void PinUnderBothNames(const AString &path, int fd) {
  const UString wide = NarrowToWide(path);
  PinFile(wide, fd);
  UString full;
  if (FullPathOf(wide, full) && full != wide)
    PinFile(full, fd);
}

}  // namespace

void OpenOwnFiles(const AString &arg0) {
  OpenOwnImage(arg0);
  const AString &path = OwnImagePath();
  if (path.empty())
    return;
  if (OwnImageDescriptor() >= 0)
    PinUnderBothNames(path, OwnImageDescriptor());
  for (const char *suffix : {".7z.001", ".7z"}) {
    const int fd = OpenRegularFile(path + suffix);
    if (fd >= 0)
      PinUnderBothNames(path + suffix, fd);
  }
}
