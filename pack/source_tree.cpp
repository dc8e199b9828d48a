/*
 * Walks a directory tree depth first and returns a flat list of entries. ScanDir sorts each
 * directory's names, appends every entry kept and recurses into subdirectories, with CScan
 * carrying the result and the files to leave out. The first entry that cannot be read or stored
 * ends the whole scan with an exception.
 */
#include "pack/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/utf8.h"
#include "pack/pack_error.h"

namespace {

const char *KindName(mode_t mode) {
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  return "of an unknown type";
}

std::vector<std::string> SortedNames(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    ThrowSystemError("cannot read directory " + dir, errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
  }
  // Saved first because closedir may change errno.
  const int err = errno;
  closedir(d);
  if (err != 0)
    ThrowSystemError("cannot read directory " + dir, err);
  // The system's order is arbitrary; sorting gives the same list for the same tree.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadLinkTarget(const std::string &path, size_t hint) {
  // One byte more than expected, because readlink cuts a long target silently: a full buffer may
  // mean a cut one. With hint 0 and a 5-byte target the buffer grows 1, 2, 4, 8, and 5 < 8 ends
  // the loop.
  std::string target(hint + 1, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), &target[0], target.size());
    if (n < 0)
      ThrowSystemError("cannot read link " + path, errno);
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

struct CScan {
  const std::vector<CFileId> &LeaveOut;
  std::vector<std::string> *LeftOut;
  std::vector<CSourceEntry> Entries;
};

void ScanDir(const std::string &full, const std::string &rel, CScan &scan) {
  for (const std::string &name : SortedNames(full)) {
    CSourceEntry e;
    e.FullPath = full + "/" + name;
    e.RelPath = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (lstat(e.FullPath.c_str(), &st) != 0)
      ThrowSystemError("cannot read " + e.FullPath, errno);
    // Compared by file identity, not path, and before the name and type checks, so a left-out file
    // cannot fail the scan.
    if (std::find(scan.LeaveOut.begin(), scan.LeaveOut.end(), CFileId::Of(st)) != scan.LeaveOut.end()) {
      if (scan.LeftOut)
        scan.LeftOut->push_back(e.FullPath);
      continue;
    }
    if (!IsValidUtf8(name))
      ThrowPackError("file name is not UTF-8: " + e.FullPath);
    e.Mode = st.st_mode;
    e.MTimeSec = st.st_mtim.tv_sec;
    e.MTimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode)) {
      e.Kind = EEntryKind::kDir;
      // Added before its contents, so "a", "a/b" and "a.txt" come in that order, although "a.txt"
      // sorts before "a/b" as a whole path.
      scan.Entries.push_back(e);
      ScanDir(e.FullPath, e.RelPath, scan);
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      e.Kind = EEntryKind::kFile;
      e.Size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
      e.Kind = EEntryKind::kLink;
      e.LinkTarget = ReadLinkTarget(e.FullPath, static_cast<size_t>(st.st_size));
      // The length actually read replaces st_size, so StreamSize agrees with LinkTarget.
      e.Size = e.LinkTarget.size();
    } else {
      ThrowPackError(std::string("cannot store ") + e.FullPath + ": it is " + KindName(st.st_mode));
    }
    scan.Entries.push_back(std::move(e));
  }
}

}  // namespace


std::vector<CSourceEntry> ScanSourceTree(const std::string &root, const std::vector<CFileId> &leaveOut,
                                         std::vector<std::string> *leftOut) {
  struct stat st;
  // stat follows links, so the root itself may be a link to a directory; below it lstat is used.
  if (stat(root.c_str(), &st) != 0)
    ThrowSystemError("cannot read " + root, errno);
  if (!S_ISDIR(st.st_mode))
    ThrowPackError(root + " is not a directory");
  CScan scan{leaveOut, leftOut, {}};
  ScanDir(root, "", scan);
  return std::move(scan.Entries);
}
