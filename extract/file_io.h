// File handles: one POSIX descriptor each, with link handling and times
// applied when the file is closed.
#pragma once

#include <ctime>

#include "common/strings.h"
#include "common/types.h"

namespace NWindows {
namespace NFile {
namespace NIO {

constexpr uint32_t kAccessRead = 0x80000000u;
constexpr uint32_t kAccessWrite = 0x40000000u;
namespace NDisposition {
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
}  // namespace NDisposition

class CFileBase {
 public:
  static constexpr int kClosed = -1;
  static constexpr int kLinkDescriptor = -2;

  CFileBase() = default;
  CFileBase(const CFileBase &) = delete;
  CFileBase &operator=(const CFileBase &) = delete;
  virtual ~CFileBase();
  virtual bool Close();

  bool Create(const UString &path, uint32_t access, uint32_t shareMode, uint32_t disposition,
              uint32_t flags, bool ignoreLinks);
  bool Read(void *data, uint32_t size, uint32_t &processed);
  bool Write(const void *data, uint32_t size, uint32_t &processed);
  bool Seek(int64_t offset, uint32_t origin, uint64_t &newPosition);
  bool GetLength(uint64_t &length);
  bool SetEndOfFile();
  bool SetLength(uint64_t length);
  // Null pointers mean "not given"; the creation time is ignored.
  bool SetTimes(const FILETIME *creation, const FILETIME *access, const FILETIME *modification);

  bool IsOpen() const { return fd_ != kClosed; }
  int Descriptor() const { return fd_; }

 protected:
  int fd_ = kClosed;
  time_t pendingAccess_ = -1;
  time_t pendingModification_ = -1;
  int linkLength_ = 0;
  char linkBuffer_[1025] = {};
  int linkOffset_ = 0;
  // A pinned file shown only in part (LimitPinnedFile): bytes from here
  // on are not read, and the length is this.
  uint64_t visibleSize_ = UINT64_MAX;
};

class CInFile : public CFileBase {
 public:
  // ignoreLinks false: a symbolic link is read as its target text.
  bool Open(const UString &path, bool ignoreLinks);
};

class COutFile : public CFileBase {
 public:
  bool Open(const UString &path, uint32_t disposition);
};

}  // namespace NIO
}  // namespace NFile
}  // namespace NWindows
