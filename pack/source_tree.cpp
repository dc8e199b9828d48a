#include "pack/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    errno = 0;
  }
  const int err = errno;
  closedir(d);
  if (err != 0)
    ThrowSystemError("cannot read directory " + dir, err);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadLinkTarget(const std::string &path, size_t hint) {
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
      e.Size = e.LinkTarget.size();
    } else {
      ThrowPackError(std::string("cannot store ") + e.FullPath + ": it is " + KindName(st.st_mode));
    }
    scan.Entries.push_back(std::move(e));
  }
}

}  // namespace

bool IsValidUtf8(const std::string &s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned extra;
    uint32_t cp;
    if (c < 0x80) {
      i++;
      continue;
    } else if (c >= 0xC2 && c < 0xE0) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF5) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size())
      return false;
    for (unsigned k = 1; k <= extra; k++) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::vector<CSourceEntry> ScanSourceTree(const std::string &root, const std::vector<CFileId> &leaveOut,
                                         std::vector<std::string> *leftOut) {
  struct stat st;
  if (stat(root.c_str(), &st) != 0)
    ThrowSystemError("cannot read " + root, errno);
  if (!S_ISDIR(st.st_mode))
    ThrowPackError(root + " is not a directory");
  CScan scan{leaveOut, leftOut, {}};
  ScanDir(root, "", scan);
  return std::move(scan.Entries);
}
