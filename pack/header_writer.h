// Byte-level writing of 7z header records: numbers, bit vectors, coder
// records, streams info and files info.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/strings.h"

struct CCoderRecord {
  uint64_t MethodId = 0;
  std::vector<uint8_t> Props;
};

// A folder whose coders form one chain: coder 0 takes the packed stream,
// coder i's output feeds coder i+1, the last coder's output is the data.
struct CFolderRecord {
  std::vector<CCoderRecord> Coders;
  std::vector<uint64_t> UnpackSizes;  // one per coder output, in coder order
  uint64_t PackSize = 0;
  bool CrcDefined = false;
  uint32_t Crc = 0;
};

struct CFileRecord {
  UString Name;  // UTF-16 units
  bool HasStream = false;
  bool IsDir = false;
  uint64_t MTime = 0;   // FILETIME
  uint32_t Attrib = 0;
};

class CHeaderBuffer {
 public:
  void Byte(uint8_t b) { bytes_.push_back(b); }
  void Number(uint64_t v);
  void UInt32(uint32_t v);
  void UInt64(uint64_t v);
  void Bits(const std::vector<bool> &bits);
  void Append(const std::vector<uint8_t> &b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Pack info and coders info of the folders (kPackInfo ... kUnpackInfo),
// without the enclosing ids.
void WriteFolders(CHeaderBuffer &h, uint64_t packPos, const std::vector<CFolderRecord> &folders);

// The whole plain header: kHeader, main streams (folders from packPos on,
// the sub-streams of each folder with their sizes and CRCs) and files info.
std::vector<uint8_t> BuildHeader(uint64_t packPos, const std::vector<CFolderRecord> &folders,
                                 const std::vector<std::vector<uint64_t>> &subSizes,
                                 const std::vector<std::vector<uint32_t>> &subCrcs,
                                 const std::vector<CFileRecord> &files);

// A header that refers to the packed real header: kEncodedHeader and the
// streams info of its one folder (which carries the header's CRC).
std::vector<uint8_t> BuildEncodedHeader(uint64_t packPos, const CFolderRecord &folder);

// The 32-byte start header for a next header at nextOffset (from the end
// of the start header) with the given size and CRC.
std::vector<uint8_t> BuildStartHeader(uint64_t nextOffset, uint64_t nextSize, uint32_t nextCrc);
