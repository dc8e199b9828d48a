/*
 * Finds the running program's own executable and works out where its ELF image stops, so that data
 * appended behind it can be located. OpenOwnImage passes a descriptor and a path to SetOwnImage,
 * which keeps them in two file-level variables. FindAppendedLogo later reads through that stored
 * descriptor and returns false until a valid one is set. It gets the end offset from GetImageEnd,
 * then looks in a bounded window behind it for the end marker and a PNG signature.
 */
#include "common/own_image.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/config_markers.h"
#include "common/read_exact.h"

namespace {

AString g_OwnImagePath;
int g_OwnImageDescriptor = -1;

// The whole end marker must lie within this many bytes.
constexpr long kLogoSearchLimit = 2097152;  // bytes after the image end
// Bytes that must exist behind the marker; line feeds and signature have to fit in them.
constexpr size_t kLogoLookahead = 1024;

// Takes the most significant byte first in either order: little-endian 34 12 is read as index 1,
// then 0, giving 0x1234. The result holds at most 8 bytes.
uint64_t ReadUInt(const unsigned char *p, unsigned size, bool bigEndian) {
  uint64_t v = 0;
  for (unsigned i = 0; i < size; i++) {
    const unsigned idx = bigEndian ? i : size - 1 - i;
    v = (v << 8) | p[idx];
  }
  return v;
}

// The regular-file test is needed because directories can pass X_OK too. stat follows symbolic
// links, so a link to a program counts.
bool IsExecutableFile(const AString &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// What a shell started for a bare name: the first match on PATH.
AString SearchPath(const AString &name) {
  const char *path = std::getenv("PATH");
  if (!path)
    return AString();
  AString list(path);
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(':', start);
    AString dir = list.substr(start, end == AString::npos ? AString::npos : end - start);
    // An empty entry means the current directory: "/bin::/usr/bin" tries /bin, then ".", then
    // /usr/bin.
    if (dir.empty())
      dir = ".";
    const AString candidate = dir + "/" + name;
    if (IsExecutableFile(candidate))
      return candidate;
    // Checked only after the candidate was tried, so the last entry, which has no colon behind it,
    // is not skipped.
    if (end == AString::npos)
      return AString();
    start = end + 1;
  }
}

}  // namespace

AString OwnFilePathFrom(const char *procExeLink, const AString &arg0) {
  char buf[PATH_MAX + 1];
  const ssize_t n = readlink(procExeLink, buf, PATH_MAX);
  // readlink adds no terminating zero, so the string is built from the returned length.
  if (n > 0)
    return AString(buf, static_cast<size_t>(n));
  // A name with a slash is already a path, which a shell does not look up on PATH.
  if (!arg0.empty() && arg0.find('/') == AString::npos) {
    const AString found = SearchPath(arg0);
    if (!found.empty())
      return found;
  }
  return arg0;
}

AString OwnFilePath(const AString &arg0) { return OwnFilePathFrom("/proc/self/exe", arg0); }

bool OpenOwnImage(const AString &arg0) {
  const AString path = OwnFilePath(arg0);
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0 && !path.empty())
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Runs after a failed open too: the descriptor is then -1, but the path is still known.
  SetOwnImage(fd, path);
  return fd >= 0;
}

// Neither duplicates nor closes a descriptor, so the one given must stay open as long as
// FindAppendedLogo may use it.
void SetOwnImage(int descriptor, const AString &path) {
  g_OwnImageDescriptor = descriptor;
  g_OwnImagePath = path;
}
int OwnImageDescriptor() { return g_OwnImageDescriptor; }
const AString &OwnImagePath() { return g_OwnImagePath; }

bool GetImageEnd(const AString &path, uint64_t &end) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "Cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool ok = GetImageEnd(fd, end);
  close(fd);
  return ok;
}

// Reads the 16 identification bytes first, because they decide the header's size and byte order.
bool GetImageEnd(int fd, uint64_t &end) {
  unsigned char ident[16];
  if (!ReadExactAt(fd, ident, sizeof(ident), 0)) {
    std::fprintf(stderr, "Read of e_ident failed: %s\n", std::strerror(errno));
    return false;
  }
  // Byte 5 is 1 for little-endian and 2 for big-endian; byte 4 is 1 for 32-bit and 2 for 64-bit.
  const unsigned data = ident[5];
  const unsigned cls = ident[4];
  if (data != 1 && data != 2) {
    std::fprintf(stderr, "Unkown ELF data order %u\n", data);
    return false;
  }
  if (cls != 1 && cls != 2) {
    std::fprintf(stderr, "Unknown ELF class %u\n", cls);
    return false;
  }
  const bool big = data == 2;
  unsigned char header[64];
  const size_t headerSize = cls == 1 ? 52 : 64;
  if (!ReadExactAt(fd, header, headerSize, 0)) {
    std::fprintf(stderr, "Read of ELF header failed: %s\n", std::strerror(errno));
    return false;
  }
  uint64_t shoff, shentsize, shnum;
  if (cls == 1) {
    shoff = ReadUInt(header + 32, 4, big);
    shentsize = ReadUInt(header + 46, 2, big);
    shnum = ReadUInt(header + 48, 2, big);
  } else {
    shoff = ReadUInt(header + 40, 8, big);
    shentsize = ReadUInt(header + 58, 2, big);
    shnum = ReadUInt(header + 60, 2, big);
  }
  // Takes the section header table as the last part of the image: a table at 10000 with 30 entries
  // of 64 bytes gives 11920.
  end = shoff + shentsize * shnum;
  return true;
}

bool FindAppendedLogo(uint32_t &offset) {
  const int fd = g_OwnImageDescriptor;
  uint64_t imageEnd = 0;
  if (fd < 0 || !GetImageEnd(fd, imageEnd))
    return false;
  // Only the first end marker after the image counts: the logo follows it
  // after a run of line feeds.
  std::string area(static_cast<size_t>(kLogoSearchLimit) + kLogoLookahead, '\0');
  const ssize_t got = pread(fd, &area[0], area.size(), static_cast<off_t>(imageEnd));
  if (got <= 0)
    return false;
  // Near the end of the file fewer bytes arrive; cutting the buffer keeps the zero filling out of
  // the search.
  area.resize(static_cast<size_t>(got));
  const size_t searchEnd = std::min<size_t>(area.size(), static_cast<size_t>(kLogoSearchLimit));
  const size_t marker = area.find(std::string(kConfigEndMarker, kConfigEndMarkerSize));
  // The window also holds the look-ahead bytes, so a marker reaching into those is turned down
  // here.
  if (marker == std::string::npos || marker + kConfigEndMarkerSize > searchEnd)
    return false;
  size_t at = marker + kConfigEndMarkerSize;
  if (area.size() < at + kLogoLookahead)
    return false;
  const size_t lookEnd = at + kLogoLookahead;
  while (at < lookEnd && area[at] == '\n')
    at++;
  static const unsigned char kPngStart[4] = {0x89, 0x50, 0x4E, 0x47};
  // The length test comes first: after 1021 line feeds only 3 look-ahead bytes remain, too few for
  // the signature.
  if (at + 4 > lookEnd || std::memcmp(&area[at], kPngStart, 4) != 0)
    return false;
  // at counts from the image end: 11920 plus 500 gives file offset 12420.
  offset = static_cast<uint32_t>(imageEnd + at);
  return true;
}
