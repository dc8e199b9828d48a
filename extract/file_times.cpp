// FILETIME <-> Unix seconds, and folder times.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/file_time.h"
#include "extract/file_names.h"
#include "extract/file_system.h"

namespace NWindows {
namespace NFile {

uint64_t UnixSecondsToFileTime(uint32_t seconds) { return FileTimeOfUnix(seconds); }

bool FileTimeToUnixSeconds(uint64_t fileTime, uint32_t &seconds) {
  const int64_t s = UnixSecondsOfFileTime(fileTime);
  if (s < 0 || s > 0xFFFFFFFFLL)
    return false;
  seconds = static_cast<uint32_t>(s);
  return true;
}

time_t UnixTimeOrNone(const FILETIME *fileTime) {
  uint32_t seconds = 0;
  if (!fileTime || !FileTimeToUnixSeconds(fileTime->Value(), seconds))
    return -1;
  return static_cast<time_t>(seconds);
}

namespace {

// UTIME_OMIT keeps a time exactly, nanoseconds included.
void ToTimespecs(time_t access, time_t modification, timespec times[2]) {
  const time_t given[2] = {access, modification};
  for (int i = 0; i < 2; i++) {
    times[i].tv_sec = given[i] == -1 ? 0 : given[i];
    times[i].tv_nsec = given[i] == -1 ? UTIME_OMIT : 0;
  }
}

}  // namespace

void SetPathTimes(const AString &unixName, time_t access, time_t modification) {
  timespec times[2];
  ToTimespecs(access, modification, times);
  const int savedErrno = errno;
  utimensat(AT_FDCWD, unixName.c_str(), times, AT_SYMLINK_NOFOLLOW);
  errno = savedErrno;
}

void SetDescriptorTimes(int fd, time_t access, time_t modification) {
  timespec times[2];
  ToTimespecs(access, modification, times);
  const int savedErrno = errno;
  futimens(fd, times);
  errno = savedErrno;
}

bool SetDirTimes(const UString &path, const FILETIME * /*creation*/, const FILETIME *access,
                 const FILETIME *modification) {
  // A time that is absent or does not convert is left as the file system has it.
  SetPathTimes(ToUnixName(path), UnixTimeOrNone(access), UnixTimeOrNone(modification));
  return true;
}

}  // namespace NFile
}  // namespace NWindows
