/*
 * Walks the chunks from the signature to IEND, checking that each lies within the buffer before
 * its CRC is computed and its type compared. Width and height come from the first chunk, and bytes
 * after IEND are left unread.
 */
#include "pack/png_check.h"

#include <lzma.h>

#include <cstring>
#include <string>

#include "pack/pack_error.h"

namespace {

uint32_t BigEndian32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

CPngInfo CheckPng(const uint8_t *data, size_t size) {
  CPngInfo info;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
    ThrowPackError("not a PNG image (no PNG signature)");
  size_t pos = 8;
  bool first = true;
  for (;;) {
    // A chunk has 12 bytes besides its data: length, type and CRC, 4 each. pos never passes size,
    // so the subtraction cannot wrap.
    if (size - pos < 12)
      ThrowPackError("PNG image is cut short");
    const uint32_t length = BigEndian32(data + pos);
    const uint8_t *type = data + pos + 4;
    if (length > 0x7FFFFFFF || size - pos - 12 < length)
      ThrowPackError("PNG image is cut short");
    // The CRC covers type and data but not the length field.
    const uint32_t crc = lzma_crc32(type, 4 + length, 0);
    if (crc != BigEndian32(type + 4 + length))
      ThrowPackError("PNG chunk " + std::string(reinterpret_cast<const char *>(type), 4) + " has a bad CRC");
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
        ThrowPackError("PNG image does not start with its IHDR chunk");
      info.Width = BigEndian32(type + 4);
      info.Height = BigEndian32(type + 8);
      if (info.Width == 0 || info.Height == 0)
        ThrowPackError("PNG image has no pixels");
      first = false;
    }
    // After an IHDR at 8 with 13 data bytes, pos becomes 33.
    pos += 12 + length;
    if (std::memcmp(type, "IEND", 4) == 0) {
      info.Size = pos;
      return info;
    }
  }
}
