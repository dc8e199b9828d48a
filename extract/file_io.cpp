// File handles over POSIX descriptors, with symbolic links read as their
// target text and times applied when the file is closed.
#include "extract/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "extract/file_names.h"
#include "extract/file_system.h"
#include "extract/pinned_files.h"

namespace NWindows {
namespace NFile {
namespace NIO {

namespace {

constexpr size_t kLinkBufferMax = 1024;

// The owner always gets read and write; group and others lose what the
// umask removes. Derived from the start-up mask, so the process umask is
// never changed while other threads may be creating files.
mode_t NewFileMode() {
  const uint32_t umaskBits = 0777 & ~PermissionMask();
  return static_cast<mode_t>(0666 & ~(umaskBits & 066));
}

int OpenWithFallback(const AString &name, int flags, mode_t mode) {
  int fd = open(name.c_str(), flags, mode);
  // A name that exists is the one meant: another form of it is not tried.
  if (fd >= 0 || !LocaleConversion || errno == EEXIST)
    return fd;
  // The locale converter may have produced bytes the file system does not
  // use for this name; try the name's Latin-1 form.
  AString bytes;
  return Latin1FormOf(name, bytes) ? open(bytes.c_str(), flags, mode) : -1;
}

// A time that is given and converts replaces the pending one.
void ToPendingTime(const FILETIME *ft, time_t &out) {
  const time_t t = UnixTimeOrNone(ft);
  if (t != -1)
    out = t;
}

}  // namespace

CFileBase::~CFileBase() { CFileBase::Close(); }

bool CFileBase::Close() {
  const time_t access = pendingAccess_;
  const time_t modification = pendingModification_;
  pendingAccess_ = -1;
  pendingModification_ = -1;
  visibleSize_ = UINT64_MAX;
  if (fd_ == kClosed)
    return true;
  if (fd_ == kLinkDescriptor) {
    fd_ = kClosed;
    return true;
  }
  // Through the descriptor, after the last write, so that nothing moves
  // the modification time again and no path is looked up.
  if (access != -1 || modification != -1)
    SetDescriptorTimes(fd_, access, modification);
  // The descriptor is gone even when close fails; closing it again later
  // could close one that another thread has opened meanwhile.
  const int closed = close(fd_);
  fd_ = kClosed;
  return closed == 0;
}

bool CFileBase::Create(const UString &path, uint32_t access, uint32_t /*shareMode*/,
                       uint32_t disposition, uint32_t /*flags*/, bool ignoreLinks) {
  Close();
  const bool write = (access & kAccessWrite) != 0;
  int openFlags = write ? O_WRONLY : O_RDONLY;
  if (disposition == NDisposition::kCreateAlways || disposition == NDisposition::kOpenAlways)
    openFlags |= O_CREAT;
  else if (disposition == NDisposition::kCreateNew)
    openFlags |= O_CREAT | O_EXCL;
  // Never create or write through a symbolic link: opening a link for
  // writing fails (ELOOP, or EEXIST with O_EXCL) and the link stays as is.
  if (write)
    openFlags |= O_NOFOLLOW;

  const AString name = ToUnixName(path);
  fd_ = kClosed;
  // A pinned file is read as the file opened at start (extract/pinned_files.h).
  if (!write && PinnedDescriptor(path) >= 0) {
    const int fd = ReopenPinned(path);
    if (fd < 0)
      return false;
    fd_ = fd;
    visibleSize_ = PinnedVisibleSize(path);
    return true;
  }
  if (!ignoreLinks && !write) {
    const ssize_t n = readlink(name.c_str(), linkBuffer_, kLinkBufferMax);
    if (n > 0) {
      linkLength_ = static_cast<int>(n);
      linkBuffer_[n] = '\0';
      linkOffset_ = 0;
      fd_ = kLinkDescriptor;
      return true;
    }
  }
  const int fd = OpenWithFallback(name, openFlags, NewFileMode());
  if (fd < 0)
    return false;
  fd_ = fd;
  return true;
}

bool CFileBase::Read(void *data, uint32_t size, uint32_t &processed) {
  processed = 0;
  if (fd_ == kClosed) {
    errno = EBADF;
    return false;
  }
  if (size == 0)
    return true;
  if (fd_ == kLinkDescriptor) {
    const uint32_t left = static_cast<uint32_t>(linkLength_ - linkOffset_);
    const uint32_t n = std::min(size, left);
    std::memcpy(data, linkBuffer_ + linkOffset_, n);
    linkOffset_ += static_cast<int>(n);
    processed = n;
    return true;
  }
  if (visibleSize_ != UINT64_MAX) {
    const off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0)
      return false;
    const uint64_t at = static_cast<uint64_t>(pos);
    size = at >= visibleSize_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size, visibleSize_ - at));
    if (size == 0)
      return true;
  }
  ssize_t n;
  do {
    n = read(fd_, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return false;
  processed = static_cast<uint32_t>(n);
  return true;
}

bool CFileBase::Write(const void *data, uint32_t size, uint32_t &processed) {
  processed = 0;
  if (fd_ == kClosed) {
    errno = EBADF;
    return false;
  }
  // Large writes go through a small buffer of this thread. The kernel
  // copies from it while its pages are fresh to it: on some virtual
  // machines every user page the kernel first reads in a while costs
  // about a page fault, which made writing 200 MB out of a large buffer
  // cost 410 ms there, and 50 ms through 64 KiB (copy included).
  constexpr size_t kStageSize = size_t(64) << 10;
  thread_local std::unique_ptr<uint8_t[]> stage;
  const uint8_t *from = static_cast<const uint8_t *>(data);
  while (processed < size) {
    size_t piece = size - processed;
    const void *out = from + processed;
    if (size > kStageSize) {
      if (!stage)
        stage.reset(new uint8_t[kStageSize]);
      piece = std::min(piece, kStageSize);
      std::memcpy(stage.get(), from + processed, piece);
      out = stage.get();
    }
    ssize_t n;
    do {
      n = write(fd_, out, piece);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
      return processed != 0;  // the error comes again with the next write
    processed += static_cast<uint32_t>(n);
    if (static_cast<size_t>(n) < piece)
      break;  // a short write: the caller asks again
  }
  return true;
}

bool CFileBase::Seek(int64_t offset, uint32_t origin, uint64_t &newPosition) {
  if (fd_ == kClosed) {
    errno = EBADF;
    return false;
  }
  if (fd_ == kLinkDescriptor) {
    int64_t pos;
    switch (origin) {
      case 0: pos = offset; break;
      case 1: pos = offset + linkOffset_; break;
      case 2: pos = offset + linkLength_; break;
      default: errno = EINVAL; return false;
    }
    if (pos < 0) {
      errno = EINVAL;
      return false;
    }
    pos = std::min<int64_t>(pos, linkLength_);
    linkOffset_ = static_cast<int>(pos);
    newPosition = static_cast<uint64_t>(pos);
    return true;
  }
  // Only the three classic origins: Linux gives 3 and 4 other meanings.
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin > 2) {
    errno = EINVAL;
    return false;
  }
  off_t pos;
  if (origin == 2 && visibleSize_ != UINT64_MAX) {
    const int64_t target = static_cast<int64_t>(visibleSize_) + offset;
    if (target < 0) {
      errno = EINVAL;
      return false;
    }
    pos = lseek(fd_, static_cast<off_t>(target), SEEK_SET);
  } else {
    pos = lseek(fd_, static_cast<off_t>(offset), kWhence[origin]);
  }
  if (pos < 0)
    return false;
  newPosition = static_cast<uint64_t>(pos);
  return true;
}

bool CFileBase::GetLength(uint64_t &length) {
  if (fd_ == kClosed) {
    errno = EBADF;
    return false;
  }
  if (fd_ == kLinkDescriptor) {
    length = static_cast<uint64_t>(linkLength_);
    return true;
  }
  const off_t cur = lseek(fd_, 0, SEEK_CUR);
  if (cur < 0)
    return false;
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0)
    return false;
  if (lseek(fd_, cur, SEEK_SET) < 0)
    return false;
  length = std::min(static_cast<uint64_t>(end), visibleSize_);
  return true;
}

bool CFileBase::SetEndOfFile() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0)
    return false;
  return ftruncate(fd_, pos) == 0;
}

bool CFileBase::SetLength(uint64_t length) {
  uint64_t pos = 0;
  if (!Seek(static_cast<int64_t>(length), 0, pos))
    return false;
  if (pos != length)
    return false;
  return SetEndOfFile();
}

bool CFileBase::SetTimes(const FILETIME * /*creation*/, const FILETIME *access,
                         const FILETIME *modification) {
  if (fd_ == kClosed) {
    errno = EBADF;
    return false;
  }
  ToPendingTime(access, pendingAccess_);
  ToPendingTime(modification, pendingModification_);
  return true;
}

bool CInFile::Open(const UString &path, bool ignoreLinks) {
  return Create(path, kAccessRead, 1, NDisposition::kOpenExisting, 0x80, ignoreLinks);
}

bool COutFile::Open(const UString &path, uint32_t disposition) {
  return Create(path, kAccessWrite, 1, disposition, 0x80, false);
}

}  // namespace NIO
}  // namespace NFile
}  // namespace NWindows
