#include "pack/png_check.h"

#include <lzma.h>

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

bool CheckPng(const uint8_t *data, size_t size, CPngInfo &info, std::string &reason) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
    reason = "not a PNG image (no PNG signature)";
    return false;
  }
  size_t pos = 8;
  bool first = true;
  for (;;) {
    if (size - pos < 12) {
      reason = "PNG image is cut short";
      return false;
    }
    const uint32_t length = BigEndian32(data + pos);
    const uint8_t *type = data + pos + 4;
    if (length > 0x7FFFFFFF || size - pos - 12 < length) {
      reason = "PNG image is cut short";
      return false;
    }
    const uint32_t crc = lzma_crc32(type, 4 + length, 0);
    if (crc != BigEndian32(type + 4 + length)) {
      reason = "PNG chunk " + std::string(reinterpret_cast<const char *>(type), 4) + " has a bad CRC";
      return false;
    }
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
        reason = "PNG image does not start with its IHDR chunk";
        return false;
      }
      info.Width = BigEndian32(type + 4);
      info.Height = BigEndian32(type + 8);
      if (info.Width == 0 || info.Height == 0) {
        reason = "PNG image has no pixels";
        return false;
      }
      first = false;
    }
    pos += 12 + length;
    if (std::memcmp(type, "IEND", 4) == 0) {
      info.Size = pos;
      return true;
    }
  }
}
