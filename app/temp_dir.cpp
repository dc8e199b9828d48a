#include "app/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "extract/file_names.h"

namespace {

// path (relative) below the current directory.
AString AbsolutePath(const AString &path) {
  char buf[PATH_MAX + 1];
  if (realpath(path.c_str(), buf))
    return buf;
  if (!getcwd(buf, sizeof(buf)))
    return path;
  return path == "." ? AString(buf) : AString(buf) + "/" + path;
}

bool IsDirectory(const char *path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Files of a directory at least this large in all are unlinked on two
// threads: removing a file frees its cached pages, which costs about as
// much as writing them took (some 25 ms for 200 MB).
constexpr uint64_t kParallelUnlinkBytes = uint64_t(64) << 20;

void UnlinkFiles(int dirFd, const std::vector<std::string> &files, uint64_t bytes) {
  auto unlinkEvery = [&](size_t first) {
    for (size_t i = first; i < files.size(); i += 2)
      unlinkat(dirFd, files[i].c_str(), 0);
  };
  if (bytes >= kParallelUnlinkBytes && files.size() >= 2 && std::thread::hardware_concurrency() > 1) {
    try {
      std::thread helper(unlinkEvery, 1);
      unlinkEvery(0);
      helper.join();
      return;
    } catch (const std::system_error &) {
      // No thread to be had: one is enough.
    }
  }
  for (const std::string &name : files)
    unlinkat(dirFd, name.c_str(), 0);
}

// Levels of a tree whose descriptors stay open on the way down; below
// them a level lets its own go while it is below, so that a tree of any
// depth is removed within a few descriptors.
constexpr unsigned kHeldLevels = 64;

std::vector<std::string> EntryNames(int dirFd) {
  std::vector<std::string> names;
  const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR *dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0)
      close(listFd);
    return names;
  }
  while (dirent *e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  return names;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes every entry below the directory open as fd, depth first.
// Returns a descriptor of that directory (fd, or after a deep descent a
// new one found through ".." and checked to be the same directory), or
// -1 when it cannot be found again.
int RemoveEntriesBelow(int fd, unsigned depth) {
  std::vector<std::string> files;  // everything but directories
  uint64_t fileBytes = 0;
  for (const std::string &name : EntryNames(fd)) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(name);
      if (S_ISREG(st.st_mode))
        fileBytes += static_cast<uint64_t>(st.st_size);
      continue;
    }
    // Make sure the owner may empty it, whatever mode the archive gave it.
    if (fchmodat(fd, name.c_str(), 0700, 0) != 0) {
      // Removal below then fails only for what the owner cannot reach.
    }
    int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0 && depth < kHeldLevels) {
      sub = RemoveEntriesBelow(sub, depth + 1);
      if (sub >= 0)
        close(sub);
    } else if (sub >= 0) {
      struct stat self, again;
      if (fstat(fd, &self) != 0) {
        close(sub);
        return fd;
      }
      close(fd);
      sub = RemoveEntriesBelow(sub, depth + 1);
      if (sub < 0)
        return -1;
      fd = openat(sub, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(sub);
      if (fd < 0 || fstat(fd, &again) != 0 || !SameFile(self, again)) {
        if (fd >= 0)
          close(fd);
        return -1;
      }
    }
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  UnlinkFiles(fd, files, fileBytes);
  return fd;
}

// Removes every entry of the open directory dirFd, depth first, and
// closes it.
void RemoveEntriesAt(int dirFd) {
  const int fd = RemoveEntriesBelow(dirFd, 0);
  if (fd >= 0)
    close(fd);
}

}  // namespace

AString TempBaseDir() {
  AString base = "/tmp";
  for (const char *var : {"TMPDIR", "TMP", "TEMP"}) {
    const char *value = std::getenv(var);
    if (IsDirectory(value)) {
      base = value;
      break;
    }
  }
  if (base[0] != '/')
    base = AbsolutePath(base);
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  return base;
}

bool AllowsPrograms(const AString &dir) {
  struct statvfs st;
  return statvfs(dir.c_str(), &st) != 0 || (st.f_flag & ST_NOEXEC) == 0;
}

std::string UnsafeFolderReason(const struct stat &st) {
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return "owned by another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return "writable by others without the sticky bit";
  return std::string();
}

std::string TempBaseRefusal(const AString &dir, AString &canonical) {
  char real[PATH_MAX + 1];
  if (!realpath(dir.c_str(), real) || !IsDirectory(real))
    return "missing";
  canonical = real;
  // The base and every folder above it: whoever may rename one of them
  // may put another tree in place of ours.
  AString folder = canonical;
  for (;;) {
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
      return "missing";
    std::string reason = UnsafeFolderReason(st);
    if (!reason.empty())
      return folder == canonical ? reason : "its folder " + folder + " is " + reason;
    if (folder == "/")
      break;
    const size_t slash = folder.rfind('/');
    folder = slash == 0 ? AString("/") : folder.substr(0, slash);
  }
  if (!AllowsPrograms(canonical))
    return "mounted noexec";
  return std::string();
}

CStepResult ChooseTempBase(AString &base, const AStringVector &fallbacks) {
  const AString first = TempBaseDir();
  std::string firstReason;
  AStringVector candidates{first};
  candidates.insert(candidates.end(), fallbacks.begin(), fallbacks.end());
  for (const AString &dir : candidates) {
    AString canonical;
    const std::string reason = TempBaseRefusal(dir, canonical);
    if (reason.empty()) {
      base = canonical;
      return CStepResult();
    }
    if (&dir == &candidates.front())
      firstReason = reason;
  }
  AStringVector others;
  for (const AString &dir : fallbacks)
    if (dir != first)
      others.push_back(dir);
  UString otherText;
  for (const AString &dir : others)
    otherText += (otherText.empty() ? L"" : L" or ") + NarrowToWide(dir);
  UString problem;
  if (firstReason == "mounted noexec") {
    problem = L"Programs cannot be started from the temporary directory " + NarrowToWide(first) +
              L" (mounted noexec)" + (otherText.empty() ? UString() : L", nor from " + otherText) +
              L". Set TMPDIR to a directory that allows running programs.";
  } else {
    problem = L"The temporary directory " + NarrowToWide(first) + L" cannot be used (" +
              NarrowToWide(firstReason) + L")" +
              (otherText.empty() ? UString() : L", nor can " + otherText) +
              L". Set TMPDIR to a directory that only you or root can change.";
  }
  return CStepResult::Failure(problem);
}

bool IsPrivateDirectory(const AString &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700;
}

CStepResult CreateTempDir(UString &path) {
  AString pattern;
  const CStepResult base = ChooseTempBase(pattern);
  if (!base.Ok())
    return base;
  if (pattern != "/")
    pattern += "/";
  pattern += "trvXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp chooses the name and creates the directory with mode 0700 in one step.
  if (!mkdtemp(buf.data())) {
    const int err = errno;
    return CStepResult::Failure(NStubMessage::kTempDirFailed, err);
  }
  // What now has the name must still be that directory (a base only root
  // and we may change keeps it so; this checks it).
  if (!IsPrivateDirectory(buf.data()))
    return CStepResult::Failure(L"The temporary directory " + NarrowToWide(AString(buf.data())) +
                                L" was changed by someone else before it could be used.");
  path = NarrowToWide(AString(buf.data())) + L"/";
  return CStepResult();
}

void EmptyTempDir(const UString &path) {
  if (path.empty())
    return;
  const int fd = open(WideToNarrow(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0)
    RemoveEntriesAt(fd);
}

void RemoveTempDir(const UString &path) {
  if (path.empty())
    return;
  AString narrow = WideToNarrow(path);
  while (narrow.size() > 1 && narrow.back() == '/')
    narrow.pop_back();
  struct stat st;
  if (lstat(narrow.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  const int fd = open(narrow.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0)
    RemoveEntriesAt(fd);
  rmdir(narrow.c_str());
}
