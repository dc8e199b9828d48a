// What the 7z headers describe: packed streams, folders (coder graphs),
// the unpacked sub-streams of each folder and the file entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/public/format_ids.h"

namespace NEngine {
namespace NSevenZip {

struct CCoderInfo {
  uint64_t MethodId = 0;
  std::vector<uint8_t> Props;
  uint32_t NumInStreams = 1;   // packed side
  uint32_t NumOutStreams = 1;  // unpacked side
};

// The coder in-stream InIndex is fed by the coder out-stream OutIndex.
struct CBindPair {
  uint32_t InIndex = 0;
  uint32_t OutIndex = 0;
};

struct CFolder {
  std::vector<CCoderInfo> Coders;
  std::vector<CBindPair> BindPairs;
  std::vector<uint32_t> PackedStreams;  // coder in-streams fed by packed streams, in pack order
  std::vector<uint64_t> UnpackSizes;    // one per coder out-stream
  bool UnpackCrcDefined = false;
  uint32_t UnpackCrc = 0;
  uint32_t MainOutStream = 0;  // the out-stream no bind pair consumes

  uint64_t UnpackSize() const { return UnpackSizes.empty() ? 0 : UnpackSizes[MainOutStream]; }
  bool IsEncrypted() const {
    for (const CCoderInfo &c : Coders)
      if (c.MethodId == NMethodId::kAes)
        return true;
    return false;
  }
};

struct CStreamsInfo {
  uint64_t PackPos = 0;  // from the end of the start header
  std::vector<uint64_t> PackSizes;
  std::vector<CFolder> Folders;
  std::vector<uint32_t> NumUnpackStreams;  // per folder
  std::vector<uint64_t> SubStreamSizes;    // every sub-stream of every folder, in order
  std::vector<uint8_t> SubStreamCrcDefined;
  std::vector<uint32_t> SubStreamCrcs;
};

struct CFileItem {
  uint64_t Size = 0;
  uint64_t CTime = 0, ATime = 0, MTime = 0, StartPos = 0;
  size_t NameOffset = 0;  // into the header bytes: zero-terminated UTF-16LE
  uint32_t NameLen = 0;   // UTF-16 units without the terminator
  uint32_t Crc = 0;
  uint32_t Attrib = 0;
  uint32_t Folder = 0;    // valid when HasStream
  bool HasName = false;
  bool HasStream = true;
  bool IsDir = false;
  bool IsAnti = false;
  bool CrcDefined = false;
  bool AttribDefined = false;
  bool CTimeDefined = false, ATimeDefined = false, MTimeDefined = false, StartPosDefined = false;
};

struct CDatabase {
  std::vector<uint8_t> HeaderBytes;  // the decoded header; names point into it
  CStreamsInfo Streams;
  std::vector<CFileItem> Files;
  // Derived: where each packed stream starts (from the archive start) and
  // where each folder's packed streams and files begin.
  std::vector<uint64_t> PackStreamOffsets;
  std::vector<uint32_t> FolderFirstPackStream;
  std::vector<uint32_t> FolderFirstFile;  // UINT32_MAX when the folder holds no file
  uint64_t HeadersSize = 0;
};

}  // namespace NSevenZip
}  // namespace NEngine
