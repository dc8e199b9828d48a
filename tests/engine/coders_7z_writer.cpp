#include "tests/engine/coders_7z_writer.h"

#include <lzma.h>

namespace coderstest {
namespace {

enum : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kName = 0x11,
};

uint32_t Crc32(const std::string &s) {
  return lzma_crc32(reinterpret_cast<const uint8_t *>(s.data()), s.size(), 0);
}

void PutByte(std::string &s, uint8_t b) { s.push_back(static_cast<char>(b)); }

void PutLe(std::string &s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++)
    PutByte(s, static_cast<uint8_t>(v >> (8 * i)));
}

// The format's variable-length number: the count of leading one bits of
// the first byte tells how many little-endian bytes follow; the first
// byte's remaining bits hold the highest part of the value.
void PutNumber(std::string &s, uint64_t v) {
  int extra = 0;
  while (extra < 8 && v >= (uint64_t(1) << (7 * (extra + 1))))
    extra++;
  uint8_t first = static_cast<uint8_t>(0xFF00 >> extra);
  if (extra < 8)
    first = static_cast<uint8_t>(first | (v >> (8 * extra)));
  PutByte(s, first);
  PutLe(s, v, extra);
}

void PutFolder(std::string &h, const CTestFolder &f) {
  PutNumber(h, f.coders.size());
  for (const CTestCoder &c : f.coders) {
    const bool complex = c.numInStreams != 1 || c.numOutStreams != 1;
    uint8_t flags = static_cast<uint8_t>(c.id.size());
    if (complex)
      flags |= 0x10;
    if (!c.props.empty())
      flags |= 0x20;
    PutByte(h, flags);
    h.append(c.id.begin(), c.id.end());
    if (complex) {
      PutNumber(h, c.numInStreams);
      PutNumber(h, c.numOutStreams);
    }
    if (!c.props.empty()) {
      PutNumber(h, c.props.size());
      h.append(c.props.begin(), c.props.end());
    }
  }
  for (const auto &bp : f.bindPairs) {
    PutNumber(h, bp.first);
    PutNumber(h, bp.second);
  }
  if (f.packedInStreams.size() > 1)
    for (uint32_t index : f.packedInStreams)
      PutNumber(h, index);
}

}  // namespace

std::string Write7z(const CTestFolder &folder, const std::vector<std::string> &packedStreams,
                    const std::string &name, const std::string &content) {
  std::string packed;
  for (const std::string &s : packedStreams)
    packed += s;

  std::string h;
  PutByte(h, kHeader);
  PutByte(h, kMainStreamsInfo);
  PutByte(h, kPackInfo);
  PutNumber(h, 0);
  PutNumber(h, packedStreams.size());
  PutByte(h, kSize);
  for (const std::string &s : packedStreams)
    PutNumber(h, s.size());
  PutByte(h, kEnd);
  PutByte(h, kUnpackInfo);
  PutByte(h, kFolder);
  PutNumber(h, 1);
  PutByte(h, 0);  // not external
  PutFolder(h, folder);
  PutByte(h, kCodersUnpackSize);
  for (uint64_t size : folder.unpackSizes)
    PutNumber(h, size);
  PutByte(h, kEnd);
  PutByte(h, kSubStreamsInfo);
  PutByte(h, kCrc);
  PutByte(h, 1);  // all defined
  PutLe(h, Crc32(content), 4);
  PutByte(h, kEnd);
  PutByte(h, kEnd);
  PutByte(h, kFilesInfo);
  PutNumber(h, 1);
  PutByte(h, kName);
  PutNumber(h, 1 + 2 * (name.size() + 1));
  PutByte(h, 0);  // not external
  for (char c : name)
    PutLe(h, static_cast<uint8_t>(c), 2);  // ASCII names only
  PutLe(h, 0, 2);
  PutByte(h, kEnd);
  PutByte(h, kEnd);

  std::string tail;  // next header offset, size, CRC
  PutLe(tail, packed.size(), 8);
  PutLe(tail, h.size(), 8);
  PutLe(tail, Crc32(h), 4);
  std::string archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  PutLe(archive, Crc32(tail), 4);
  archive += tail;
  archive += packed;
  archive += h;
  return archive;
}

}  // namespace coderstest
