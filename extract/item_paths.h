// Turning an item path from the archive into a path under the output
// directory, and the checks that keep writes from leaving it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/strings.h"
#include "extract/file_system.h"
#include "extract/known_folders.h"

namespace NExtract {

// Makes the parts safe to join under the output directory: "." and ".."
// parts and empty parts go away (a part is cut at an embedded NUL first,
// as the system would cut it); a file always keeps a last part, "_" when
// it has none. With absAllowed an empty first part (a leading '/') stays.
void CorrectPathParts(UStringVector &parts, bool absAllowed, bool isDir);
UString JoinPathParts(const UStringVector &parts);
// base + parts[0] / ... / parts[count - 1]; ends[i] is the length of the
// result up to and with part i, so that each prefix is cut, not built.
UString JoinPartsUnder(const UString &base, const UStringVector &parts, size_t count,
                       std::vector<size_t> &ends);
// The parts between the slashes (empty parts kept); none for an empty path.
UStringVector SplitPathParts(const UString &path);

// Strips the leading parts the path mode asks to remove. False when the
// item does not start with removeParts (nothing is removed then).
bool RemoveLeadingParts(UStringVector &parts, int32_t pathMode, const UStringVector &removeParts,
                        bool removePartsForAltStreams, bool mainIsDir);

// True when base + parts[0] / ... / parts[count - 1] passes through an
// existing symbolic link; the base itself is not looked at. Writing along
// such a path could land outside the output directory. Known folders are
// not looked at again; the real folders found are added.
bool PathRunsThroughLink(const UString &base, const UStringVector &parts, size_t count,
                         CKnownFolders &known);
// The same for a narrow path below base, looking at its folders only.
bool FoldersRunThroughLink(const AString &base, const AString &path);
// True when the path itself is a symbolic link (lstat).
bool IsLinkEntry(const UString &path);

// Looks the path up literally (no wildcard, links not followed); false
// when nothing is there or it cannot be described (errno says which).
bool LookupEntry(const UString &path, NWindows::NFile::CFileInfo &info);

}  // namespace NExtract
