// Path-level operations: creating a directory chain, full paths with "."
// and ".." resolved, and the numbered names used for auto-rename.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "extract/file_names.h"
#include "extract/file_system.h"

namespace NWindows {
namespace NFile {

namespace {

constexpr size_t kCwdBufferSize = 1021;

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Length of the absolute prefix ("x:/" or "/"), 0 for a relative path.
size_t AbsolutePrefixLength(const UString &path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && path[2] == L'/')
    return 3;
  if (!path.empty() && path[0] == L'/')
    return 1;
  return 0;
}

bool HasDotComponent(const UString &path) {
  size_t start = 0;
  for (;;) {
    size_t end = path.find(L'/', start);
    if (end == UString::npos)
      end = path.size();
    const UString part = path.substr(start, end - start);
    if (part == L"." || part == L"..")
      return true;
    if (end == path.size())
      return false;
    start = end + 1;
  }
}

}  // namespace

bool MakeDirPath(const UString &pathIn) {
  UString path = pathIn;
  const size_t last = path.rfind(L'/');
  if (last != UString::npos && last > 0 && last == path.size() - 1) {
    if (path.size() == 3 && path[1] == L':')
      return true;  // a drive root
    path.pop_back();
  }
  // Walk back to the deepest level that exists (or could be made) ...
  UString cur = path;
  for (;;) {
    if (MakeDir(cur) || errno == EEXIST)
      break;
    const size_t slash = cur.rfind(L'/');
    if (slash == UString::npos || slash == 0 || cur[slash - 1] == L':')
      return false;
    cur.resize(slash);
  }
  // ... then make every level below it.
  size_t pos = cur.size();
  while (pos < path.size()) {
    size_t next = path.find(L'/', pos + 1);
    if (next == UString::npos)
      next = path.size();
    if (!MakeDir(path.substr(0, next)))
      return false;
    pos = next;
  }
  return true;
}

bool CurrentDirPath(UString &path) {
  char buf[kCwdBufferSize];
  if (!getcwd(buf, sizeof(buf)))
    return false;
  path = L"c:" + NarrowToWide(buf);
  return true;
}

bool NormalizeDots(UString &path) {
  size_t start = 0;  // start of the current component
  while (start <= path.size()) {
    size_t end = path.find(L'/', start);
    if (end == UString::npos)
      end = path.size();
    const bool atEnd = end == path.size();
    const size_t len = end - start;
    if (len == 1 && path[start] == L'.') {
      if (start == 0) {
        path.erase(0, atEnd ? 1 : 2);  // "./" at the start
        continue;
      }
      path.erase(start - 1, 2);  // "/."; the next component (if any) now begins at start
      if (start - 1 >= path.size())
        break;
      continue;
    }
    if (len == 2 && path[start] == L'.' && path[start + 1] == L'.') {
      if (start == 0)
        return false;  // would climb above the root
      const size_t sep = start - 1;
      const size_t prevSlash = sep == 0 ? UString::npos : path.rfind(L'/', sep - 1);
      if (prevSlash == UString::npos) {
        path.erase(0, atEnd ? end : end + 1);  // "prev/.." (and its '/') at the start
        start = 0;
        continue;
      }
      path.erase(prevSlash, end - prevSlash);  // "/prev/.."
      if (prevSlash >= path.size())
        break;
      start = prevSlash + 1;
      continue;
    }
    if (atEnd)
      break;
    start = end + 1;
  }
  return true;
}

bool FullPathOf(const UString &path, UString &fullPath) {
  const size_t prefix = AbsolutePrefixLength(path);
  if (prefix != 0) {
    fullPath = path;
    if (HasDotComponent(path)) {
      UString rest = path.substr(prefix);
      if (NormalizeDots(rest))
        fullPath = path.substr(0, prefix) + rest;
    }
    return true;
  }
  UString dir;
  if (!CurrentDirPath(dir))
    return false;
  if (dir.empty() || dir.back() != L'/')
    dir += L'/';
  dir += path;
  constexpr size_t kDrivePrefix = 3;  // "c:/"
  UString rest = dir.substr(kDrivePrefix);
  if (!NormalizeDots(rest))
    return false;
  fullPath = dir.substr(0, kDrivePrefix) + rest;
  return true;
}

bool FreeNumberedPath(UString &path) {
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.rfind(L'/');
  // A name that starts with '.' has no extension.
  const bool hasExtension =
      dot != UString::npos && (slash == UString::npos ? dot >= 1 : (dot > slash && dot - slash >= 2));
  UString base = hasExtension ? path.substr(0, dot) : path;
  const UString extension = hasExtension ? path.substr(dot) : UString();
  base += L'_';

  // Assumes the numbers in use form an unbroken run from 1.
  uint32_t low = 1;
  uint32_t high = 1u << 30;
  while (low != high) {
    const uint32_t mid = (low + high) / 2;
    if (PathExists(base + std::to_wstring(mid) + extension))
      low = mid + 1;
    else
      high = mid;
  }
  path = base + std::to_wstring(low) + extension;
  return !PathExists(path);
}

}  // namespace NFile
}  // namespace NWindows
