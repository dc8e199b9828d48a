// Lookups with attribute words and times, and plain directory/entry
// operations on narrow Unix names.
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "extract/wildcard.h"
#include "extract/file_names.h"
#include "extract/file_system.h"
#include "extract/pinned_files.h"

namespace NWindows {
namespace NFile {

namespace {

constexpr size_t kMaxPathNameLen = 1024;

bool HasWildcard(const AString &name) { return name.find_first_of("*?") != AString::npos; }

// Closes a directory stream on every way out, including exceptions.
class CDirCloser {
 public:
  explicit CDirCloser(DIR *dir) : dir_(dir) {}
  ~CDirCloser() {
    if (dir_)
      closedir(dir_);
  }
  CDirCloser(const CDirCloser &) = delete;
  CDirCloser &operator=(const CDirCloser &) = delete;
  DIR *get() const { return dir_; }

 private:
  DIR *dir_;
};

// opendir, retried with the name's Latin-1 bytes when the locale converter
// produced a name the file system does not know.
DIR *OpenDirectory(const AString &dir) {
  DIR *d = opendir(dir.c_str());
  if (d || !LocaleConversion)
    return d;
  AString bytes;
  // Latin1FormOf keeps errno, so when there is no second form to try, the caller still sees why
  // the first opendir failed.
  return Latin1FormOf(dir, bytes) ? opendir(bytes.c_str()) : nullptr;
}

FILETIME FileTimeFromUnix(time_t t) {
  return FILETIME::From(UnixSecondsToFileTime(static_cast<uint32_t>(t)));
}

// Turns the 0-on-success convention of the C calls into a bool, with errno left as the call set
// it. The temporary narrow name lives until op returns, so op must not keep the pointer.
bool CallWithName(const UString &path, int (*op)(const char *)) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return op(ToUnixName(path).c_str()) == 0;
}

void FillFromStat(const struct stat &st, const AString &name, CFileInfo &info) {
  info.Name = NarrowToWide(name);
  const bool isDir = S_ISDIR(st.st_mode);
  info.Size = isDir ? 0 : static_cast<uint64_t>(st.st_size);
  // This is the time of the last inode change, which chmod or a rename can move; struct stat has
  // no portable creation time.
  info.CreationTime = FileTimeFromUnix(st.st_ctime);
  info.AccessTime = FileTimeFromUnix(st.st_atime);
  info.ModificationTime = FileTimeFromUnix(st.st_mtime);
  // A regular file with mode 0644 has st_mode 0x81A4 and ends up as 0x81A48020; a directory with
  // 0755 becomes 0x41ED8010.
  uint32_t attrib = kAttribUnixExtension | (isDir ? kAttribDirectory : kAttribArchive);
  if (!(st.st_mode & S_IWUSR))
    attrib |= kAttribReadOnly;
  attrib |= static_cast<uint32_t>(st.st_mode) << 16;
  info.Attributes = attrib;
  info.IsDevice = false;
}

}  // namespace

bool fillin_CFileInfo(const AString &dir, const AString &name, bool followLinks, CFileInfo &info) {
  // Counts the separator and the terminator: 500 + 1 + 521 + 1 = 1023 passes, one byte more fails.
  if (dir.size() + 1 + name.size() + 1 > kMaxPathNameLen - 1) {
    errno = ENAMETOOLONG;
    return false;
  }
  AString joined = dir;
  // Keeps the root from doubling its slash: "/" and "b" join to "/b".
  if (!joined.empty() && joined.back() == '/')
    joined.pop_back();
  joined += '/';
  joined += name;

  info.Name = NarrowToWide(name);
  struct stat st;
  const int res = followLinks ? stat(joined.c_str(), &st) : lstat(joined.c_str(), &st);
  if (res != 0)
    return false;
  FillFromStat(st, name, info);
  return true;
}

// Pinned files are checked first, then plain names, and only a pattern in the last component leads
// to a directory scan.
bool FindFile(const UString &path, bool followLinks, CFileInfo &info) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const AString unixName = ToUnixName(path);
  AString dir, name;
  SplitDirAndName(unixName, dir, name);

  // A pinned file is the file opened at start, not what the path names now.
  struct stat pinned;
  if (StatPinned(path, pinned)) {
    FillFromStat(pinned, name, info);
    return true;
  }
  if (!HasWildcard(name)) {
    // access() follows links: a dangling link counts as missing.
    if (access(unixName.c_str(), F_OK) != 0) {
      // Whatever made access() fail, the caller sees "not found".
      errno = ENOENT;
      return false;
    }
    return fillin_CFileInfo(dir, name, followLinks, info);
  }

  CDirCloser d(OpenDirectory(dir));
  if (!d.get())
    return false;
  // The first match in readdir order wins, and that order is not sorted, so a pattern fitting
  // several entries may describe any of them.
  while (const dirent *entry = readdir(d.get())) {
    if (MatchWildcard(entry->d_name, name.c_str(), false)) {
      return fillin_CFileInfo(dir, entry->d_name, followLinks, info);
    }
  }
  errno = kErrorNoMoreFiles;
  return false;
}

bool PathExists(const UString &path) {
  CFileInfo info;
  return FindFile(path, false, info);
}

bool MatchWildcard(const char *name, const char *pattern, bool ignoreCase) {
  return NExtract::MatchWildcardWith(name, pattern, [ignoreCase](char a, char b) {
    if (!ignoreCase)
      return a == b;
    // tolower is undefined for negative values, which a plain char above 0x7F can have, hence the
    // casts. Folding works byte by byte.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool MakeDir(const UString &path) {
  // Group and others get no access at first. MakeDirPath relies on the errno of this call to tell
  // an existing level (EEXIST) from a failure.
  return CallWithName(path, [](const char *n) { return mkdir(n, 0700); });
}

bool DeleteDir(const UString &path) { return CallWithName(path, rmdir); }

// remove() takes files and empty directories alike, and for a symbolic link it removes the link,
// not its target.
bool RemoveFileEntry(const UString &path) { return CallWithName(path, remove); }

}  // namespace NFile
}  // namespace NWindows
