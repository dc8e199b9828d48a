/*
 * Works on an item's path as a list of parts: splits it at slashes, cleans or strips the parts,
 * and joins them again below the output directory. Those steps touch only strings. The link checks
 * then ask the disk with lstat, which describes a link itself instead of its target, and walk from
 * the top folder down. The only state kept between calls is the folder cache that the caller hands
 * in.
 */
#include "extract/item_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "extract/extract_settings.h"
#include "extract/file_names.h"

namespace NExtract {

namespace {

bool IsLink(const AString &unixPath) {
  struct stat st;
  return lstat(unixPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

void CorrectPathParts(UStringVector &parts, bool absAllowed, bool isDir) {
  // Starting at 1 keeps the empty first part of an absolute path, which the loop would otherwise
  // erase. The index moves on only past a part that stays, since erasing brings the next one to
  // the same place: a file's "a", "..", "", "b" becomes "a", "b", while "a", ".." becomes "a",
  // "_".
  size_t i = (absAllowed && !parts.empty() && parts[0].empty()) ? 1 : 0;
  while (i < parts.size()) {
    UString &part = parts[i];
    // The cut must come before the dot test: ".." followed by a NUL and more text is not equal to
    // "..", yet the system would read it as "..".
    const size_t nul = part.find(L'\0');
    if (nul != UString::npos)
      part.erase(nul);
    if (part == L"." || part == L"..")
      part.clear();
    if (!part.empty()) {
      i++;
    } else if (!isDir && i + 1 == parts.size()) {
      part = L"_";
      i++;
    } else {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Still needed after the loop for a file without parts, or with just the empty first part that
  // absAllowed kept; both end as "_".
  if (!isDir) {
    if (parts.empty())
      parts.push_back(L"_");
    if (parts.back().empty())
      parts.back() = L"_";
  }
}

UString JoinPathParts(const UStringVector &parts) {
  UString path;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i != 0)
      path += L'/';
    path += parts[i];
  }
  return path;
}

UStringVector SplitPathParts(const UString &path) {
  UStringVector parts;
  if (path.empty())
    return parts;
  size_t start = 0;
  for (;;) {
    // "/a/" gives "", "a", "". After a final slash start equals the length, which find and substr
    // both accept.
    const size_t slash = path.find(L'/', start);
    if (slash == UString::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

bool RemoveLeadingParts(UStringVector &parts, int32_t pathMode, const UStringVector &removeParts,
                        bool removePartsForAltStreams, bool mainIsDir) {
  switch (pathMode) {
    case NPathMode::kFullPaths:
    case NPathMode::kCurPaths: {
      if (removeParts.empty())
        return true;
      const size_t n = removeParts.size();
      bool bad = parts.size() < n;
      // An item equal to removeParts would be left with no parts, so this is accepted only for a
      // folder, and only when removePartsForAltStreams is off.
      if (!bad && parts.size() == n && (removePartsForAltStreams || !mainIsDir))
        bad = true;
      for (size_t i = 0; !bad && i < n; i++)
        bad = parts[i] != removeParts[i];
      if (bad)
        return false;
      parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
      return true;
    }
    case NPathMode::kNoPaths:
    case NPathMode::kNoPathsAlt:
      if (parts.size() > 1)
        parts.erase(parts.begin(), parts.end() - 1);
      return true;
    default:
      return true;
  }
}

UString JoinPartsUnder(const UString &base, const UStringVector &parts, size_t count,
                       std::vector<size_t> &ends) {
  // No slash is put between base and the first part, so base has to bring its own: "out/" with
  // "a", "b" gives "out/a/b" and ends 5 and 7.
  UString path = base;
  ends.clear();
  ends.reserve(count);
  for (size_t i = 0; i < count; i++) {
    if (i != 0)
      path += L'/';
    path += parts[i];
    ends.push_back(path.size());
  }
  return path;
}

bool PathRunsThroughLink(const UString &base, const UStringVector &parts, size_t count,
                         CKnownFolders &known) {
  std::vector<size_t> ends;
  const UString path = JoinPartsUnder(base, parts, std::min(count, parts.size()), ends);
  // Parts already known to be real folders are skipped: with "out/a" held, the first lstat is for
  // "out/a/b".
  for (size_t i = known.KnownParts(path, ends); i < ends.size(); i++) {
    const UString prefix = path.substr(0, ends[i]);
    struct stat st;
    if (lstat(ToUnixName(prefix).c_str(), &st) != 0)
      return false;  // missing: nothing below it exists either
    if (S_ISLNK(st.st_mode))
      return true;
    if (!S_ISDIR(st.st_mode))
      return false;  // a file on the way: making the item fails by itself
    // Added only after lstat showed a real folder, and from the top down, so the cache never holds
    // a path whose parents it lacks.
    known.Add(prefix);
  }
  return false;
}

bool FoldersRunThroughLink(const AString &base, const AString &path) {
  if (path.compare(0, base.size(), base) != 0)
    return false;
  size_t slash = path.find('/', base.size());
  while (slash != AString::npos) {
    // The size test skips a slash directly after base, where the prefix would be base itself. The
    // name after the last slash is not checked either.
    if (slash > base.size() && IsLink(path.substr(0, slash)))
      return true;
    slash = path.find('/', slash + 1);
  }
  return false;
}

bool IsLinkEntry(const UString &path) { return IsLink(ToUnixName(path)); }

bool LookupEntry(const UString &path, NWindows::NFile::CFileInfo &info) {
  if (path.empty())
    return false;
  const AString unixPath = ToUnixName(path);
  struct stat st;
  if (lstat(unixPath.c_str(), &st) != 0)
    return false;
  AString dir, name;
  SplitDirAndName(unixPath, dir, name);
  return NWindows::NFile::fillin_CFileInfo(dir, name, false, info);
}

}  // namespace NExtract
