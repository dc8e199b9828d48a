/*
 * Answers opens and size queries for a path from one process-wide list of paths and descriptors.
 * Lookups scan it for an exact path match and the first entry wins, so pinning a path twice leaves
 * the earlier descriptor in force. The list has no lock, so changes to it must come before
 * concurrent readers.
 */
#include "extract/pinned_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::vector<CPinnedFile> g_pinned;

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void PinFile(const UString &path, int descriptor) { g_pinned.push_back({path, descriptor}); }

void LimitPinnedFile(int descriptor, uint64_t size) {
  for (CPinnedFile &file : g_pinned)
    if (file.Descriptor == descriptor)
      file.VisibleSize = size;
}

uint64_t PinnedVisibleSize(const UString &path) {
  for (const CPinnedFile &file : g_pinned)
    if (file.Path == path)
      return file.VisibleSize;
  return kWholeFile;
}

int PinnedDescriptor(const UString &path) {
  for (const CPinnedFile &file : g_pinned)
    if (file.Path == path)
      return file.Descriptor;
  return -1;
}

int ReopenPinned(const UString &path) {
  const int pinned = PinnedDescriptor(path);
  if (pinned < 0) {
    errno = ENOENT;
    return -1;
  }
  // The /proc link of a descriptor opens the very file it holds (never a
  // path lookup), with a file position of its own.
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", pinned);
  const int fd = open(link, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat opened, original;
    // Device and inode must agree with the pinned file; otherwise the new descriptor is dropped
    // and the pinned one duplicated.
    if (fstat(fd, &opened) == 0 && fstat(pinned, &original) == 0 && SameFile(opened, original))
      return fd;
    close(fd);
  }
  return fcntl(pinned, F_DUPFD_CLOEXEC, 0);
}

bool StatPinned(const UString &path, struct stat &st) {
  const int pinned = PinnedDescriptor(path);
  if (pinned < 0 || fstat(pinned, &st) != 0)
    return false;
  const uint64_t visible = PinnedVisibleSize(path);
  // The limit can only lower the size: 1000 bytes limited to 900 report 900, and kWholeFile
  // changes nothing.
  if (visible < static_cast<uint64_t>(st.st_size))
    st.st_size = static_cast<off_t>(visible);
  return true;
}

const std::vector<CPinnedFile> &PinnedFiles() { return g_pinned; }
