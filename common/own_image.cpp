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

constexpr long kLogoSearchLimit = 2097152;  // bytes after the image end
constexpr size_t kLogoLookahead = 1024;

uint64_t ReadUInt(const unsigned char *p, unsigned size, bool bigEndian) {
  uint64_t v = 0;
  for (unsigned i = 0; i < size; i++) {
    const unsigned idx = bigEndian ? i : size - 1 - i;
    v = (v << 8) | p[idx];
  }
  return v;
}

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
    if (dir.empty())
      dir = ".";
    const AString candidate = dir + "/" + name;
    if (IsExecutableFile(candidate))
      return candidate;
    if (end == AString::npos)
      return AString();
    start = end + 1;
  }
}

}  // namespace

AString OwnFilePathFrom(const char *procExeLink, const AString &arg0) {
  char buf[PATH_MAX + 1];
  const ssize_t n = readlink(procExeLink, buf, PATH_MAX);
  if (n > 0)
    return AString(buf, static_cast<size_t>(n));
  if (!arg0.empty() && arg0.find('/') == AString::npos) {
    const AString found = SearchPath(arg0);
    if (!found.empty())
      return found;
  }
  return arg0;
}

AString OwnFilePath(const AString &arg0) { return OwnFilePathFrom("/proc/self/exe", arg0); }

void SetOwnImagePath(const AString &path) { g_OwnImagePath = path; }
const AString &OwnImagePath() { return g_OwnImagePath; }

bool GetImageEnd(const AString &path, uint64_t &end) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "Cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  unsigned char ident[16];
  if (!ReadExactAt(fd, ident, sizeof(ident), 0)) {
    std::fprintf(stderr, "Read of e_ident from %s failed: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return false;
  }
  const unsigned data = ident[5];
  const unsigned cls = ident[4];
  if (data != 1 && data != 2) {
    std::fprintf(stderr, "Unkown ELF data order %u\n", data);
    close(fd);
    return false;
  }
  if (cls != 1 && cls != 2) {
    std::fprintf(stderr, "Unknown ELF class %u\n", cls);
    close(fd);
    return false;
  }
  const bool big = data == 2;
  unsigned char header[64];
  const size_t headerSize = cls == 1 ? 52 : 64;
  if (!ReadExactAt(fd, header, headerSize, 0)) {
    std::fprintf(stderr, "Read of ELF header from %s failed: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return false;
  }
  close(fd);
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
  end = shoff + shentsize * shnum;
  return true;
}

bool FindAppendedLogo(uint32_t &offset) {
  uint64_t imageEnd = 0;
  if (g_OwnImagePath.empty() || !GetImageEnd(g_OwnImagePath, imageEnd))
    return false;
  FILE *f = std::fopen(g_OwnImagePath.c_str(), "rb");
  if (!f)
    return false;
  bool found = false;
  if (fseeko(f, static_cast<off_t>(imageEnd), SEEK_SET) == 0) {
    std::string window(kConfigEndMarkerSize, '\0');  // the marker's size is no constant expression
    for (long i = 0; i < kLogoSearchLimit; i++) {
      const int c = std::fgetc(f);
      if (c == EOF)
        break;
      std::memmove(&window[0], &window[1], kConfigEndMarkerSize - 1);
      window[kConfigEndMarkerSize - 1] = static_cast<char>(c);
      if (std::memcmp(window.data(), kConfigEndMarker, kConfigEndMarkerSize) != 0)
        continue;
      // Only the first end marker counts: the logo follows it after a run of line feeds.
      const off_t p = ftello(f);
      unsigned char ahead[kLogoLookahead];
      if (std::fread(ahead, 1, sizeof(ahead), f) == sizeof(ahead)) {
        size_t k = 0;
        while (k < sizeof(ahead) && ahead[k] == '\n')
          k++;
        if (k + 4 <= sizeof(ahead) && ahead[k] == 0x89 && ahead[k + 1] == 0x50 &&
            ahead[k + 2] == 0x4E && ahead[k + 3] == 0x47) {
          offset = static_cast<uint32_t>(p + static_cast<off_t>(k));
          found = true;
        }
      }
      break;
    }
  }
  std::fclose(f);
  return found;
}
