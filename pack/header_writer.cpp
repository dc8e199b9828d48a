/*
 * Turns folder and file records into the bytes of a 7z header, appending front to back with
 * nothing patched in afterwards. CHeaderBuffer supplies the number, integer and bit encodings, and
 * a record whose byte size must come first is built in a buffer of its own and then copied in
 * through Property. WriteFolders is shared by the plain header and the encoded one. The start
 * header stands apart: fixed-width fields behind a checksum of their own.
 */
#include "pack/header_writer.h"

#include <lzma.h>

#include <cstring>

#include "engine/public/format_ids.h"

using namespace NEngine::NSevenZip;

namespace {

// The first byte holds the id's length in its low bits, plus 0x20 when properties follow. Id
// 0x030101 with 5 property bytes gives 23 03 01 01 05 and then the properties. Id 0 still takes
// one byte, because the loop runs before it tests.
void WriteMethodId(CHeaderBuffer &h, const CCoderRecord &c) {
  uint8_t id[8];
  unsigned n = 0;
  uint64_t v = c.MethodId;
  do {
    id[n++] = static_cast<uint8_t>(v);
    v >>= 8;
  } while (v != 0);
  uint8_t flags = static_cast<uint8_t>(n);
  if (!c.Props.empty())
    flags |= 0x20;
  h.Byte(flags);
  for (unsigned i = n; i-- > 0;)
    h.Byte(id[i]);  // big-endian
  if (!c.Props.empty()) {
    h.Number(c.Props.size());
    h.Append(c.Props);
  }
}

// Property record: id, byte size, body.
void Property(CHeaderBuffer &h, uint64_t id, const CHeaderBuffer &body) {
  h.Number(id);
  h.Number(body.Bytes().size());
  h.Append(body.Bytes());
}

}  // namespace

void CHeaderBuffer::Number(uint64_t v) {
  // First byte: as many leading 1 bits as extra bytes follow; the rest of
  // it holds the value's high bits.
  unsigned extra = 0;
  // Each extra byte adds 7 bits of range. 300 is at least 128 but below 16384, so extra is 1: the
  // first byte is 0x80 | 1 = 0x81 and the low byte 0x2C follows.
  while (extra < 8 && v >= (uint64_t(1) << (7 * (extra + 1))))
    extra++;
  if (extra == 8) {
    Byte(0xFF);
    UInt64(v);
    return;
  }
  const uint8_t mask = static_cast<uint8_t>(0xFF00 >> extra);
  Byte(static_cast<uint8_t>(mask | (v >> (8 * extra))));
  for (unsigned i = 0; i < extra; i++)
    Byte(static_cast<uint8_t>(v >> (8 * i)));
}

void CHeaderBuffer::UInt32(uint32_t v) {
  for (int i = 0; i < 4; i++)
    Byte(static_cast<uint8_t>(v >> (8 * i)));
}

void CHeaderBuffer::UInt64(uint64_t v) {
  for (int i = 0; i < 8; i++)
    Byte(static_cast<uint8_t>(v >> (8 * i)));
}

// The first bit lands in the top bit of a byte, and unused low bits of the last byte stay zero: 1,
// 0, 1 gives 0xA0.
void CHeaderBuffer::Bits(const std::vector<bool> &bits) {
  uint8_t b = 0;
  unsigned n = 0;
  for (const bool bit : bits) {
    if (bit)
      b |= static_cast<uint8_t>(0x80 >> n);
    if (++n == 8) {
      Byte(b);
      b = 0;
      n = 0;
    }
  }
  if (n != 0)
    Byte(b);
}

void WriteFolders(CHeaderBuffer &h, uint64_t packPos, const std::vector<CFolderRecord> &folders) {
  h.Number(NId::kPackInfo);
  h.Number(packPos);
  // Each folder has a single packed stream, so the folder count serves as the stream count.
  h.Number(folders.size());
  h.Number(NId::kSize);
  for (const CFolderRecord &f : folders)
    h.Number(f.PackSize);
  h.Number(NId::kEnd);

  h.Number(NId::kUnpackInfo);
  h.Number(NId::kFolder);
  h.Number(folders.size());
  h.Byte(0);  // not external
  for (const CFolderRecord &f : folders) {
    h.Number(f.Coders.size());
    for (const CCoderRecord &c : f.Coders)
      WriteMethodId(h, c);
    // Coder i's output feeds coder i+1's input. The one packed stream goes
    // to coder 0, so its index is implied.
    for (size_t i = 0; i + 1 < f.Coders.size(); i++) {
      h.Number(i + 1);
      h.Number(i);
    }
  }
  h.Number(NId::kCodersUnpackSize);
  // No count is written here; a reader takes it from the coders, so UnpackSizes must hold one size
  // per coder.
  for (const CFolderRecord &f : folders)
    for (const uint64_t s : f.UnpackSizes)
      h.Number(s);
  bool anyCrc = false;
  for (const CFolderRecord &f : folders)
    anyCrc |= f.CrcDefined;
  if (anyCrc) {
    h.Number(NId::kCrc);
    std::vector<bool> defined;
    bool all = true;
    for (const CFolderRecord &f : folders) {
      defined.push_back(f.CrcDefined);
      all &= f.CrcDefined;
    }
    h.Byte(all ? 1 : 0);
    if (!all)
      h.Bits(defined);
    for (const CFolderRecord &f : folders)
      if (f.CrcDefined)
        h.UInt32(f.Crc);
  }
  h.Number(NId::kEnd);
}

std::vector<uint8_t> BuildHeader(uint64_t packPos, const std::vector<CFolderRecord> &folders,
                                 const std::vector<std::vector<uint64_t>> &subSizes,
                                 const std::vector<std::vector<uint32_t>> &subCrcs,
                                 const std::vector<CFileRecord> &files) {
  CHeaderBuffer h;
  h.Number(NId::kHeader);
  if (!folders.empty()) {
    h.Number(NId::kMainStreamsInfo);
    WriteFolders(h, packPos, folders);
    h.Number(NId::kSubStreamsInfo);
    h.Number(NId::kNumUnpackStream);
    for (const auto &sizes : subSizes)
      h.Number(sizes.size());
    h.Number(NId::kSize);
    // The last size of a folder is left out, since a reader gets it by subtraction from the
    // folder's unpacked size: 10, 20, 30 writes 10 and 20.
    for (const auto &sizes : subSizes)
      for (size_t i = 0; i + 1 < sizes.size(); i++)
        h.Number(sizes[i]);
    h.Number(NId::kCrc);
    h.Byte(1);  // every CRC defined
    for (const auto &crcs : subCrcs)
      for (const uint32_t c : crcs)
        h.UInt32(c);
    h.Number(NId::kEnd);
    h.Number(NId::kEnd);
  }

  h.Number(NId::kFilesInfo);
  h.Number(files.size());
  std::vector<bool> emptyStream, emptyFile;
  bool anyEmpty = false;
  // emptyStream has one bit per file, emptyFile only one per entry without a stream. A directory,
  // a file with data and an empty file give 1, 0, 1 and 0, 1.
  for (const CFileRecord &f : files) {
    emptyStream.push_back(!f.HasStream);
    if (!f.HasStream) {
      anyEmpty = true;
      emptyFile.push_back(!f.IsDir);
    }
  }
  if (anyEmpty) {
    CHeaderBuffer body;
    body.Bits(emptyStream);
    Property(h, NId::kEmptyStream, body);
    bool anyEmptyFile = false;
    for (const bool b : emptyFile)
      anyEmptyFile |= b;
    if (anyEmptyFile) {
      CHeaderBuffer ef;
      ef.Bits(emptyFile);
      Property(h, NId::kEmptyFile, ef);
    }
  }
  {
    CHeaderBuffer body;
    body.Byte(0);  // not external
    for (const CFileRecord &f : files) {
      // Just the low 16 bits of a unit are kept, so characters above U+FFFF must already be
      // surrogate pairs.
      for (const wchar_t c : f.Name) {
        body.Byte(static_cast<uint8_t>(c));
        body.Byte(static_cast<uint8_t>(c >> 8));
      }
      body.Byte(0);
      body.Byte(0);
    }
    Property(h, NId::kName, body);
  }
  {
    CHeaderBuffer body;
    body.Byte(1);  // all defined
    body.Byte(0);  // not external
    for (const CFileRecord &f : files)
      body.UInt64(f.MTime);
    Property(h, NId::kMTime, body);
  }
  {
    CHeaderBuffer body;
    body.Byte(1);
    body.Byte(0);
    for (const CFileRecord &f : files)
      body.UInt32(f.Attrib);
    Property(h, NId::kWinAttrib, body);
  }
  h.Number(NId::kEnd);
  h.Number(NId::kEnd);
  return h.Bytes();
}

std::vector<uint8_t> BuildEncodedHeader(uint64_t packPos, const CFolderRecord &folder) {
  CHeaderBuffer h;
  h.Number(NId::kEncodedHeader);
  WriteFolders(h, packPos, {folder});
  h.Number(NId::kEnd);
  return h.Bytes();
}

std::vector<uint8_t> BuildStartHeader(uint64_t nextOffset, uint64_t nextSize, uint32_t nextCrc) {
  CHeaderBuffer tail;
  tail.UInt64(nextOffset);
  tail.UInt64(nextSize);
  tail.UInt32(nextCrc);
  std::vector<uint8_t> h(Signature(), Signature() + kSignatureSize);
  h.push_back(0);  // format version 0.4
  h.push_back(4);
  // The checksum stands before the 20 bytes it covers, so those are built first.
  const uint32_t crc = lzma_crc32(tail.Bytes().data(), tail.Bytes().size(), 0);
  for (int i = 0; i < 4; i++)
    h.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  h.insert(h.end(), tail.Bytes().begin(), tail.Bytes().end());
  return h;
}
