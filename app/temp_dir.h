// The fresh directory the archive is extracted into, and its removal.
#pragma once

#include <sys/stat.h>

#include <string>

#include "app/step_result.h"
#include "common/strings.h"

// Base directory asked for: the first of TMPDIR, TMP, TEMP naming an
// existing directory, else /tmp; made absolute (the program is started
// from inside the directory), no trailing slash.
AString TempBaseDir();

// Whether programs may be started from dir (its file system is not
// mounted noexec).
bool AllowsPrograms(const AString &dir);

// Why a folder's owner and mode let someone other than root and this
// process's user replace what is inside it (owned by another user, or
// writable by others without the sticky bit); empty when they do not.
std::string UnsafeFolderReason(const struct stat &st);

// Why dir cannot hold the temporary directory: missing, unsafe (itself or
// a folder above it, see UnsafeFolderReason) or mounted noexec; empty when
// it can, with canonical set to its path without links.
std::string TempBaseRefusal(const AString &dir, AString &canonical);

// The base the directory is made in: TempBaseDir, or when that cannot be
// used (TempBaseRefusal) the first of fallbacks that can, as a path
// without links. Never the current directory. A failure when none can,
// whose message names the first base, why, and how to choose another.
CStepResult ChooseTempBase(AString &base, const AStringVector &fallbacks = {"/tmp", "/var/tmp"});

// Whether path is a directory (not a link to one) of this process's
// user with mode 0700.
bool IsPrivateDirectory(const AString &path);

// Creates base + "/trv" + 6 unique characters, mode 0700 (only the owner
// may enter: the payload may be confidential), and checks it is that.
// The path ends with "/". A failure says why for the user.
CStepResult CreateTempDir(UString &path);

// Removes everything inside the directory, which stays (private, empty).
void EmptyTempDir(const UString &path);

// Removes the directory and everything in it; links are removed as links,
// never followed. Failures of single entries are ignored.
void RemoveTempDir(const UString &path);
