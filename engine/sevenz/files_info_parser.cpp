// The Header record: archive properties, streams and the files list.
#include <utility>

#include "common/prop_ids.h"
#include "engine/sevenz/bit_vectors.h"
#include "engine/sevenz/header_parser.h"
#include "engine/sevenz/signature.h"

namespace NEngine {
namespace NSevenZip {
namespace {

// One property record: its type and a reader over its own bytes. Records are gathered before they
// are interpreted, because the empty-file and anti vectors can only be sized once the empty-stream
// vector is known.
struct CPropRecord {
  uint64_t Type;
  CInByte Data;
};

// Names are zero-terminated runs of two-byte units, one per file in file order. Only position and
// length are kept, and the text stays in the header bytes. For 61 00 62 00 00 00, NameLen is 2 and
// the reader moves on 6 bytes.
void ReadNames(CInByte r, std::vector<CFileItem> &files) {
  if (r.ReadByte() != 0)
    ThrowUnsupportedFeature();  // names kept in another stream: never written
  for (CFileItem &f : files) {
    const size_t offset = r.Offset();
    uint32_t len = 0;
    for (;;) {
      if (r.Remaining() < 2)
        ThrowHeadersError();
      const uint8_t lo = r.ReadByte();
      const uint8_t hi = r.ReadByte();
      // Both bytes must be zero: a unit such as 0x0100 has a zero low byte and still belongs to
      // the name.
      if (lo == 0 && hi == 0)
        break;
      len++;
    }
    f.NameOffset = offset;
    f.NameLen = len;
    f.HasName = true;
  }
}

// Values are stored only for the files marked as defined, so they must be read in file order. With
// marks 1, 0, 1 and valueSize 4, eight bytes follow: the first value goes to file 0, the second to
// file 2, and file 1 keeps its default.
template <class Setter>
void ReadDefinedValues(CInByte r, uint32_t numFiles, unsigned valueSize, Setter set) {
  std::vector<uint8_t> defined;
  ReadOptionalBitVector(r, numFiles, defined);
  if (r.ReadByte() != 0)
    ThrowUnsupportedFeature();  // values kept in another stream: never written
  for (uint32_t i = 0; i < numFiles; i++)
    if (defined[i])
      set(i, valueSize == 8 ? r.ReadUInt64() : r.ReadUInt32());
}

// Works in two passes: the first collects the records and finds the empty-stream vector, the
// second fills the items. The reader is left just after the closing kEnd, where ParseHeader reads
// the next type.
void ReadFilesInfo(CInByte &r, CDatabase &db, CHeaderBudget &budget) {
  const uint32_t numFiles = r.ReadCount(0);
  // The item and the per-item marks and indices read on the way.
  budget.Charge(numFiles, sizeof(CFileItem) + 8);
  std::vector<CPropRecord> records;
  for (;;) {
    const uint64_t type = r.ReadNumber();
    if (type == NId::kEnd)
      break;
    const uint64_t size = r.ReadNumber();
    // An empty record takes very few header bytes but a whole CPropRecord in memory, so each one
    // is charged.
    budget.Charge(1, sizeof(CPropRecord));
    records.push_back({type, r.Sub(size)});
  }

  // Without an empty-stream vector every file owns a sub-stream, which
  // bounds the count; with one, the vector's size does.
  std::vector<uint8_t> emptyStream;
  bool haveEmptyStream = false;
  for (CPropRecord &rec : records)
    if (rec.Type == NId::kEmptyStream) {
      ReadBitVector(rec.Data, numFiles, emptyStream);
      haveEmptyStream = true;
    }
  if (!haveEmptyStream && numFiles != db.Streams.SubStreamSizes.size())
    ThrowHeadersError();
  // The items are made only after the count has passed one of the two bounds above.
  db.Files.assign(numFiles, CFileItem());
  // The empty-file and anti vectors have one bit per empty-stream file, not per file. With
  // empty-stream marks 0, 1, 0, 1 this becomes {1, 3}, so bit 1 of those vectors describes file 3.
  std::vector<uint32_t> emptyIndex;  // file index of each empty-stream file
  for (uint32_t i = 0; i < numFiles; i++)
    if (haveEmptyStream && emptyStream[i]) {
      db.Files[i].HasStream = false;
      emptyIndex.push_back(i);
    }
  const uint32_t numEmpty = static_cast<uint32_t>(emptyIndex.size());
  // Zeros are the defaults for absent records: with no kEmptyFile record, every empty-stream item
  // becomes a directory.
  std::vector<uint8_t> emptyFile(numEmpty, 0), anti(numEmpty, 0);

  std::vector<CFileItem> &files = db.Files;
  for (CPropRecord &rec : records) {
    switch (rec.Type) {
      case NId::kEmptyFile:
        ReadBitVector(rec.Data, numEmpty, emptyFile);
        break;
      case NId::kAnti:
        ReadBitVector(rec.Data, numEmpty, anti);
        break;
      case NId::kName:
        ReadNames(rec.Data, files);
        break;
      case NId::kCTime:
        ReadDefinedValues(rec.Data, numFiles, 8, [&](uint32_t i, uint64_t v) {
          files[i].CTime = v;
          files[i].CTimeDefined = true;
        });
        break;
      case NId::kATime:
        ReadDefinedValues(rec.Data, numFiles, 8, [&](uint32_t i, uint64_t v) {
          files[i].ATime = v;
          files[i].ATimeDefined = true;
        });
        break;
      case NId::kMTime:
        ReadDefinedValues(rec.Data, numFiles, 8, [&](uint32_t i, uint64_t v) {
          files[i].MTime = v;
          files[i].MTimeDefined = true;
        });
        break;
      case NId::kStartPos:
        ReadDefinedValues(rec.Data, numFiles, 8, [&](uint32_t i, uint64_t v) {
          files[i].StartPos = v;
          files[i].StartPosDefined = true;
        });
        break;
      case NId::kWinAttrib:
        ReadDefinedValues(rec.Data, numFiles, 4, [&](uint32_t i, uint64_t v) {
          files[i].Attrib = static_cast<uint32_t>(v);
          files[i].AttribDefined = true;
        });
        break;
      default:
        break;  // kEmptyStream (done), kDummy padding, comments, unknown records
    }
  }
  // Done after the loop, so the two vectors may come in either order. With emptyIndex {1, 3} and
  // emptyFile {0, 1}, file 1 is a directory and file 3 an empty file.
  for (uint32_t k = 0; k < numEmpty; k++) {
    CFileItem &f = files[emptyIndex[k]];
    f.IsDir = !emptyFile[k];
    f.IsAnti = anti[k] != 0;
  }
}

}  // namespace

// Each section is optional, but their order is fixed: a section out of place is not consumed and
// fails the kEnd test. Failures are thrown, and db may then be partly filled.
void ParseHeader(CDatabase &db, size_t start, CHeaderBudget &budget) {
  if (start > db.HeaderBytes.size())
    ThrowHeadersError();
  CInByte r(db.HeaderBytes.data() + start, db.HeaderBytes.size() - start, start);
  uint64_t type = r.ReadNumber();
  if (type == NId::kArchiveProperties) {
    // Properties are skipped unread: a type, a size and that many bytes, until a type of 0.
    for (;;) {
      if (r.ReadNumber() == 0)
        break;
      r.Skip(r.ReadNumber());
    }
    type = r.ReadNumber();
  }
  if (type == NId::kAdditionalStreamsInfo) {
    CStreamsInfo unused;  // data for external records, which are never used
    // Parsed all the same, because that is how the reader gets past the section; it also counts
    // against the budget.
    ParseStreamsInfo(r, unused, budget);
    type = r.ReadNumber();
  }
  if (type == NId::kMainStreamsInfo) {
    ParseStreamsInfo(r, db.Streams, budget);
    type = r.ReadNumber();
  }
  if (type == NId::kFilesInfo) {
    ReadFilesInfo(r, db, budget);
    type = r.ReadNumber();
  }
  if (type != NId::kEnd)
    ThrowHeadersError();
  // Comes last because it matches the files with the sub-streams, so both must have been read.
  FillDerived(db);
}

// Packed streams lie back to back, and folders take them in order. With sizes 100 and 50, the
// second offset is 100 past the first; folders with 1, 4 and 1 packed streams start at indices 0,
// 1 and 5.
void FillPackTables(CDatabase &db) {
  const CStreamsInfo &si = db.Streams;
  db.PackStreamOffsets.resize(si.PackSizes.size());
  uint64_t pos = kStartHeaderSize + si.PackPos;
  for (size_t i = 0; i < si.PackSizes.size(); i++) {
    db.PackStreamOffsets[i] = pos;
    pos += si.PackSizes[i];  // bounded when the pack info was read
  }
  const size_t numFolders = si.Folders.size();
  db.FolderFirstPackStream.resize(numFolders);
  uint32_t pack = 0;
  for (size_t i = 0; i < numFolders; i++) {
    db.FolderFirstPackStream[i] = pack;
    pack += static_cast<uint32_t>(si.Folders[i].PackedStreams.size());
  }
}

// Hands the sub-streams out to the files that have a stream, both in stored order. With
// NumUnpackStreams {2, 0, 1}, three such files go to folders 0, 0 and 2.
void FillDerived(CDatabase &db) {
  FillPackTables(db);
  const CStreamsInfo &si = db.Streams;
  const size_t numFolders = si.Folders.size();
  // UINT32_MAX remains for a folder that holds no file.
  db.FolderFirstFile.assign(numFolders, UINT32_MAX);

  size_t numStreamFiles = 0;
  for (const CFileItem &f : db.Files)
    numStreamFiles += f.HasStream;
  // Equal counts keep the index `sub` in range in the loop below.
  if (numStreamFiles != si.SubStreamSizes.size())
    ThrowHeadersError();
  size_t folder = 0, inFolder = 0, sub = 0;
  for (size_t i = 0; i < db.Files.size(); i++) {
    CFileItem &f = db.Files[i];
    if (!f.HasStream)
      continue;
    // Moves only between folders: while inFolder is above 0, the current folder still has streams
    // left, so its count is not 0.
    while (folder < numFolders && si.NumUnpackStreams[folder] == 0)
      folder++;
    if (folder >= numFolders)
      ThrowHeadersError();
    // The index counts all files, those without a stream included.
    if (inFolder == 0)
      db.FolderFirstFile[folder] = static_cast<uint32_t>(i);
    f.Folder = static_cast<uint32_t>(folder);
    f.Size = si.SubStreamSizes[sub];
    f.CrcDefined = si.SubStreamCrcDefined[sub] != 0;
    f.Crc = si.SubStreamCrcs[sub];
    sub++;
    if (++inFolder >= si.NumUnpackStreams[folder]) {
      folder++;
      inFolder = 0;
    }
  }
}

}  // namespace NSevenZip
}  // namespace NEngine
