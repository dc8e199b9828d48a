// Finding the configuration block in the own file. The only code of the
// stub that needs the start marker: the graphical part of the stub is linked
// without it, so the stub's image holds the marker exactly once.
#include "config/config_block.h"

#include <cstring>
#include <memory>

#include "common/config_markers.h"
#include "extract/file_io.h"

namespace {

constexpr uint64_t kScanLimit = 1ull << 50;

}  // namespace

bool ReadConfigBlock(const UString &fileName, AString &text) {
  text.clear();
  NWindows::NFile::NIO::CInFile file;
  // Follow a symbolic link: a stub started through a link reads its target.
  if (!file.Open(fileName, true))
    return false;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kConfigScanStepSize]);
  unsigned char *const window = buffer.get();
  size_t kept = 0;
  bool armed = false;
  bool inBlock = false;
  uint64_t consumed = 0;
  for (;;) {
    uint32_t got = 0;
    if (!file.Read(window + kept, static_cast<uint32_t>(kConfigScanStepSize - kept), got))
      return false;
    if (got == 0)
      return true;  // end of file: whatever was collected
    const size_t avail = kept + got;
    size_t pos = 0;
    for (;;) {
      if (!inBlock) {
        if (pos + kConfigStartMarkerSize > avail)
          break;
        if (std::memcmp(window + pos, kConfigStartMarker, kConfigStartMarkerSize) == 0) {
          // The first occurrence is the constant inside the stub's own image.
          if (armed) {
            inBlock = true;
            pos += kConfigStartMarkerSize;
          } else {
            armed = true;
            pos++;
          }
        } else {
          // On to the next byte that can start the marker (the scan passes
          // the whole stub image).
          const void *next = std::memchr(window + pos + 1, kConfigStartMarker[0], avail - pos - 1);
          pos = next ? static_cast<size_t>(static_cast<const unsigned char *>(next) - window) : avail;
        }
      } else {
        if (pos + kConfigEndMarkerSize > avail)
          break;
        if (std::memcmp(window + pos, kConfigEndMarker, kConfigEndMarkerSize) == 0)
          return true;
        if (window[pos] == 0)
          return false;
        text.push_back(static_cast<char>(window[pos]));
        pos++;
      }
    }
    consumed += pos;
    std::memmove(window, window + pos, avail - pos);
    kept = avail - pos;
    if (consumed > kScanLimit)
      return text.empty();
  }
}

