// Mapping of an item's attribute word onto the Unix mode of the file that
// was written, and the (deferred) conversion of link items into links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "extract/file_names.h"
#include "extract/file_system.h"

namespace NWindows {
namespace NFile {

namespace {

uint32_t ReadPermissionMask() {
  const mode_t old = umask(0);
  umask(old);
  return 0777 & ~static_cast<uint32_t>(old);
}

// Taken once while the process starts (single-threaded), so the umask is
// never toggled later while other threads may be creating files.
[[maybe_unused]] const uint32_t kPermissionMaskAtStart = PermissionMask();

constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kTypeLink = 0120000;
constexpr uint32_t kTypeRegular = 0100000;
constexpr uint32_t kTypeDirectory = 0040000;

}  // namespace

uint32_t PermissionMask() {
  static const uint32_t mask = ReadPermissionMask();
  return mask;
}

namespace {

// The first line of a file (at most 1023 bytes, the newline kept); false
// when there is none.
bool ReadFirstLine(const AString &path, AString &line) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  char buf[1024];
  const bool haveLine = std::fgets(buf, sizeof(buf), f) != nullptr;
  std::fclose(f);
  if (haveLine)
    line = buf;
  return haveLine;
}

// The link takes over the access and modification times the file had
// before it was read: the item's own, written when the file was closed.
int ReplaceWithLink(const AString &path, const AString &target, const timespec &access,
                    const timespec &modification) {
  if (unlink(path.c_str()) != 0 || symlink(target.c_str(), path.c_str()) != 0)
    return -1;
  const timespec times[2] = {access, modification};
  const int savedErrno = errno;
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  errno = savedErrno;
  return 0;
}

bool SameTime(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

int ConvertToLink(const AString &path) {
  struct stat st;
  AString line;
  if (lstat(path.c_str(), &st) != 0 || !ReadFirstLine(path, line))
    return -1;
  return ReplaceWithLink(path, line, st.st_atim, st.st_mtim);
}

PendingLink PendingLink::Make(const AString &path) {
  PendingLink link;
  link.Path = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    link.Device = st.st_dev;
    link.Inode = st.st_ino;
    link.Size = st.st_size;
    link.ChangeTime = st.st_ctim;
    link.AccessTime = st.st_atim;
    link.ModificationTime = st.st_mtim;
    ReadFirstLine(path, link.Target);
  }
  return link;
}

bool PendingLink::Complete() const {
  if (Device == 0) {
    errno = EPERM;
    return false;
  }
  struct stat st;
  if (lstat(Path.c_str(), &st) != 0)
    return false;
  // A later item at this path may have been given the freed inode number
  // of the link item's file; it must stay the file it is.
  AString line;
  if (st.st_dev != Device || st.st_ino != Inode || st.st_size != Size ||
      !SameTime(st.st_ctim, ChangeTime) || !S_ISREG(st.st_mode) ||
      (ReadFirstLine(Path, line) && line != Target)) {
    errno = EPERM;
    return false;
  }
  if (line.empty())
    return false;  // nothing to link to
  return ReplaceWithLink(Path, line, AccessTime, ModificationTime) == 0;
}

namespace {

// The Unix file type of an attribute word with the Unix extension. Some
// archivers store only the permission bits of regular files.
uint32_t UnixType(uint32_t attributes) {
  const uint32_t type = (attributes >> 16) & kTypeMask;
  return type == 0 && !(attributes & kAttribDirectory) ? kTypeRegular : type;
}

// The mode a regular file gets: the item's own with the Unix extension,
// else its current mode without write bits when it is read-only; the
// permission mask applied.
uint32_t RegularFileMode(uint32_t attributes, uint32_t currentMode) {
  uint32_t mode = currentMode;
  if (attributes & kAttribUnixExtension)
    mode = attributes >> 16;
  else if (attributes & kAttribReadOnly)
    mode &= ~0222u;
  return mode & PermissionMask();
}

}  // namespace

bool ApplyFileAttributes(int fd, uint32_t attributes) {
  if (attributes & kAttribUnixExtension) {
    const uint32_t type = UnixType(attributes);
    if (type == kTypeLink || type == kTypeDirectory)
      return false;
    if (type == kTypeRegular)
      fchmod(fd, RegularFileMode(attributes, 0));
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  fchmod(fd, RegularFileMode(attributes, st.st_mode));
  return true;
}

bool ApplyAttributes(const UString &path, uint32_t attributes, std::vector<PendingLink> *pending) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const AString name = ToUnixName(path);
  struct stat st;
  if (lstat(name.c_str(), &st) != 0)
    return false;
  // chmod follows links: a link on disk is never changed, so that no
  // mode reaches whatever it points to.
  const bool isLinkOnDisk = S_ISLNK(st.st_mode);
  const uint32_t mask = PermissionMask();

  if (attributes & kAttribUnixExtension) {
    const uint32_t type = UnixType(attributes);
    if (type == kTypeLink) {
      if (pending) {
        pending->push_back(PendingLink::Make(name));
        return true;
      }
      return ConvertToLink(name) == 0;
    }
    if (isLinkOnDisk)
      return true;
    if (type == kTypeRegular)
      chmod(name.c_str(), RegularFileMode(attributes, st.st_mode));
    else if (type == kTypeDirectory)
      chmod(name.c_str(), ((attributes >> 16) | 0700) & mask);
    return true;
  }

  if (isLinkOnDisk)
    return true;
  if (S_ISDIR(st.st_mode)) {
    chmod(name.c_str(), st.st_mode & mask);  // the read-only bit means nothing for folders
    return true;
  }
  chmod(name.c_str(), RegularFileMode(attributes, st.st_mode));
  return true;
}

}  // namespace NFile
}  // namespace NWindows
