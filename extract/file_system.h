// The POSIX file system layer under the extraction front-end: lookups
// with attribute words and FILETIME times, directory operations, the
// mapping of attribute words onto Unix modes (with deferred symbolic
// links), directory times, full paths and free numbered names.
// Boolean operations return false and leave errno for the caller.
#pragma once

#include <sys/types.h>

#include <ctime>

#include <vector>

#include "common/strings.h"
#include "common/types.h"

namespace NWindows {
namespace NFile {

// Attribute word bits; with kAttribUnixExtension the high 16 bits hold st_mode.
constexpr uint32_t kAttribReadOnly = 0x1;
constexpr uint32_t kAttribDirectory = 0x10;
constexpr uint32_t kAttribArchive = 0x20;
constexpr uint32_t kAttribUnixExtension = 0x8000;

// errno value set when a wildcard lookup matched nothing.
constexpr int kErrorNoMoreFiles = 0x100018;

// 0777 & ~umask, taken once at process start.
uint32_t PermissionMask();

// FILETIME <-> Unix seconds (unsigned 32-bit). The reverse conversion
// fails for times before 1970 and from 2106-02-07 06:28:16 UTC on.
uint64_t UnixSecondsToFileTime(uint32_t seconds);
bool FileTimeToUnixSeconds(uint64_t fileTime, uint32_t &seconds);
// The Unix time of a FILETIME; -1 when it is absent or does not convert.
time_t UnixTimeOrNone(const FILETIME *fileTime);
// Dates the path itself, never a link's target; a time of -1 is left
// exactly as the file system has it. errno is kept.
void SetPathTimes(const AString &unixName, time_t access, time_t modification);
// The same for the file open as fd.
void SetDescriptorTimes(int fd, time_t access, time_t modification);

struct CFileInfo {
  uint64_t Size = 0;
  FILETIME CreationTime;
  FILETIME AccessTime;
  FILETIME ModificationTime;
  uint32_t Attributes = 0;
  bool IsDevice = false;
  UString Name;

  bool IsDir() const { return (Attributes & kAttribDirectory) != 0; }
};

// Looks up one path (a name with '*' or '?' is matched as a pattern in its
// directory).
bool FindFile(const UString &path, bool followLinks, CFileInfo &info);
// Describes dir/name; false with ENAMETOOLONG when the joined path with its
// terminator does not fit 1023 bytes, or with stat's errno.
bool fillin_CFileInfo(const AString &dir, const AString &name, bool followLinks, CFileInfo &info);
bool PathExists(const UString &path);  // FindFile without following links

bool MatchWildcard(const char *name, const char *pattern, bool ignoreCase);

bool MakeDir(const UString &path);
bool MakeDirPath(const UString &path);
bool DeleteDir(const UString &path);
bool RemoveFileEntry(const UString &path);
bool MoveFileEntry(const UString &from, const UString &to);
// Null pointers mean "not given". Always returns true.
bool SetDirTimes(const UString &path, const FILETIME *creation, const FILETIME *access,
                 const FILETIME *modification);

// A symbolic-link item written as a regular file, to be converted later.
// Besides device and inode it records what tells a later file at the same
// path apart when the file system hands out the freed inode number again.
struct PendingLink {
  AString Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec ChangeTime{};
  // The item's times as the file had them before it was read; the link
  // takes them over.
  timespec AccessTime{};
  timespec ModificationTime{};
  AString Target;  // the first line of the file, as a link would get it

  static PendingLink Make(const AString &path);
  // Converts the file into a link if it is still the file recorded.
  bool Complete() const;
};

bool ApplyAttributes(const UString &path, uint32_t attributes, std::vector<PendingLink> *pending);
// The mode the attribute word gives, set on the regular file open as fd
// (no path is looked up). False, with nothing done, for a link item: its
// file becomes a link by path, through ApplyAttributes.
bool ApplyFileAttributes(int fd, uint32_t attributes);
int ConvertToLink(const AString &path);

bool CurrentDirPath(UString &path);
bool FullPathOf(const UString &path, UString &fullPath);
bool NormalizeDots(UString &path);
bool FreeNumberedPath(UString &path);

}  // namespace NFile
}  // namespace NWindows
