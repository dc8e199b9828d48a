/*
 * Finds an archive's header and turns it into a CDatabase. ReadDatabase wraps ReadAndParse, which
 * checks the start header, loads the header it points to, compares its CRC and then loops: a plain
 * header goes to the parser, while a packed one is decoded by DecodePackedHeader and looked at
 * again. One CHeaderBudget is charged for the loaded header and for each decoded folder, so all
 * levels share a single allowance. Damage is reported as S_FALSE with the reason in
 * outcome.ErrorFlags, or as a CHeaderException that ReadDatabase turns into the same.
 */
#include "engine/sevenz/archive_reader.h"

#include <lzma.h>

#include <algorithm>

#include "common/prop_ids.h"
#include "engine/sevenz/folder_decoder.h"
#include "engine/sevenz/header_parser.h"
#include "engine/sevenz/password.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {
namespace {

// Headers larger than this are not real archives.
constexpr uint64_t kMaxHeaderSize = static_cast<uint64_t>(1) << 30;
// Levels 0 to 3 may each be a packed header; one still packed at level 4 is refused.
constexpr int kMaxHeaderLevels = 4;

// Encryption is tested first because a wrong password decrypts to garbage that can fail with
// various codes, so res says little then.
uint32_t FlagsForDecodeFailure(HRESULT res, bool encrypted) {
  if (encrypted)
    return NArcErrorFlags::kHeadersError | NArcErrorFlags::kEncryptedHeadersError;
  if (res == kResultUnsupported)
    return NArcErrorFlags::kUnsupportedMethod;
  if (res == kResultUnexpectedEnd)
    return NArcErrorFlags::kUnexpectedEnd;
  return NArcErrorFlags::kHeadersError;
}

// Decodes the folders of a packed header into one buffer.
HRESULT DecodePackedHeader(IInStream *stream, uint64_t archiveStart, CStreamsInfo &si,
                           CPasswordSource &password, CHeaderBudget &budget,
                           std::vector<uint8_t> &out, COpenOutcome &outcome) {
  CDatabase packed;
  packed.Streams = std::move(si);
  FillPackTables(packed);
  CArchiveInput input(stream);
  out.clear();
  for (uint32_t i = 0; i < packed.Streams.Folders.size(); i++) {
    const CFolder &folder = packed.Streams.Folders[i];
    const uint64_t size = folder.UnpackSize();
    // The first subtraction cannot wrap: each pass adds at most size bytes, so out stays within
    // kMaxHeaderSize.
    if (size > kMaxHeaderSize - out.size() || size > budget.Left()) {
      outcome.ErrorFlags = NArcErrorFlags::kHeadersError;
      return S_FALSE;
    }
    budget.Charge(size, 1);
    const bool encrypted = folder.IsEncrypted();
    const std::vector<uint8_t> *pass = nullptr;
    if (encrypted) {
      outcome.HeaderEncrypted = true;
      const HRESULT res = password.Get(pass);
      if (res == E_ABORT)
        return res;
      if (res != S_OK) {
        outcome.ErrorFlags = FlagsForDecodeFailure(res, true);
        return S_FALSE;
      }
    }
    CFolderGraph graph;
    HRESULT res = BuildFolderGraph(packed, i, &input, archiveStart, pass, graph);
    // The size is within the budget: reserving it keeps growth from
    // copying the buffer (pages are touched only as data arrives).
    const size_t begin = out.size();
    out.reserve(begin + static_cast<size_t>(size));
    uint64_t left = size;
    while (res == S_OK && left != 0) {
      // Steps of at most 1 MiB: a folder declaring 2.5 MiB is read as 1, 1 and 0.5, and one that
      // ends early stops at the first short read.
      const size_t step = static_cast<size_t>(std::min<uint64_t>(left, 1 << 20));
      const size_t pos = out.size();
      out.resize(pos + step);
      size_t got = 0;
      res = ReadFull(*graph.Root(), out.data() + pos, step, &got);
      out.resize(pos + got);
      left -= got;
      if (res == S_OK && got < step)
        res = kResultDataError;
    }
    // Starting at begin limits the check to this folder, as out already holds the earlier ones.
    if (res == S_OK && folder.UnpackCrcDefined &&
        lzma_crc32(out.data() + begin, out.size() - begin, 0) != folder.UnpackCrc)
      res = kResultDataError;
    if (res == E_ABORT)
      return res;
    if (res != S_OK) {
      outcome.ErrorFlags = FlagsForDecodeFailure(res, encrypted);
      return S_FALSE;
    }
  }
  return S_OK;
}

HRESULT ReadAndParse(IInStream *stream, uint64_t fileSize, uint64_t archiveStart,
                     IArchiveOpenCallback *callback, CDatabase &db, COpenOutcome &outcome) {
  uint8_t startBytes[kStartHeaderSize];
  size_t got = 0;
  RINOK(ReadAt(stream, archiveStart, startBytes, sizeof(startBytes), &got));
  if (got != sizeof(startBytes) || !IsValidStartHeader(startBytes)) {
    outcome.ErrorFlags = NArcErrorFlags::kIsNotArc;
    return S_FALSE;
  }
  const CStartHeader h = ParseStartHeader(startBytes);
  if (h.MajorVersion != 0) {
    outcome.ErrorFlags = NArcErrorFlags::kUnsupportedFeature;
    return S_FALSE;
  }
  const uint64_t available = fileSize - archiveStart;
  // With both values at most a quarter of the 64-bit range, the sum below, 32 included, cannot
  // overflow.
  if (h.NextHeaderOffset > UINT64_MAX / 4 || h.NextHeaderSize > UINT64_MAX / 4) {
    outcome.ErrorFlags = NArcErrorFlags::kHeadersError;
    return S_FALSE;
  }
  outcome.PhySize = kStartHeaderSize + h.NextHeaderOffset + h.NextHeaderSize;
  if (h.NextHeaderSize == 0) {
    if (h.NextHeaderOffset != 0) {
      outcome.ErrorFlags = NArcErrorFlags::kHeadersError;
      return S_FALSE;
    }
    FillDerived(db);  // an empty archive
    return S_OK;
  }
  // With 1000 bytes available, offset 900 and size 100 give a PhySize of 1032, so the archive
  // counts as cut off.
  if (outcome.PhySize > available) {
    outcome.ErrorFlags = NArcErrorFlags::kUnexpectedEnd;
    return S_FALSE;
  }
  // Based on the archive's own extent, not on fileSize, so data after the archive does not count.
  CHeaderBudget budget = CHeaderBudget::ForArchiveSize(outcome.PhySize);
  if (h.NextHeaderSize > kMaxHeaderSize || h.NextHeaderSize > budget.Left()) {
    outcome.ErrorFlags = NArcErrorFlags::kHeadersError;
    return S_FALSE;
  }
  db.HeaderBytes.resize(static_cast<size_t>(h.NextHeaderSize));
  RINOK(ReadAt(stream, archiveStart + kStartHeaderSize + h.NextHeaderOffset, db.HeaderBytes.data(),
               db.HeaderBytes.size(), &got));
  if (got != db.HeaderBytes.size()) {
    outcome.ErrorFlags = NArcErrorFlags::kUnexpectedEnd;
    return S_FALSE;
  }
  if (lzma_crc32(db.HeaderBytes.data(), db.HeaderBytes.size(), 0) != h.NextHeaderCrc) {
    outcome.ErrorFlags = NArcErrorFlags::kHeadersError;
    return S_FALSE;
  }
  db.HeadersSize = h.NextHeaderSize;
  budget.Charge(h.NextHeaderSize, 1);

  CPasswordSource password(callback);
  for (int level = 0;; level++) {
    CInByte r(db.HeaderBytes.data(), db.HeaderBytes.size());
    const uint64_t type = r.ReadNumber();
    if (type == NId::kHeader) {
      ParseHeader(db, 1, budget);
      return S_OK;
    }
    if (type != NId::kEncodedHeader || level >= kMaxHeaderLevels)
      ThrowHeadersError();
    CStreamsInfo si;
    ParseStreamsInfo(r, si, budget);
    // Has to precede DecodePackedHeader, which moves si's contents out.
    for (uint64_t size : si.PackSizes)
      db.HeadersSize += size;
    std::vector<uint8_t> decoded;
    RINOK(DecodePackedHeader(stream, archiveStart, si, password, budget, decoded, outcome));
    // The decoded bytes become the header of the next round, which builds a new CInByte because r
    // was set up on the old buffer.
    db.HeaderBytes.swap(decoded);
  }
}

}  // namespace

// A failing result or a CHeaderException leaves db empty rather than half filled, while outcome
// keeps what was learned, such as PhySize and HeaderEncrypted.
HRESULT ReadDatabase(IInStream *stream, uint64_t fileSize, uint64_t archiveStart,
                     IArchiveOpenCallback *callback, CDatabase &db, COpenOutcome &outcome) {
  try {
    const HRESULT res = ReadAndParse(stream, fileSize, archiveStart, callback, db, outcome);
    if (res != S_OK)
      db = CDatabase();
    return res;
  } catch (const CHeaderException &e) {
    db = CDatabase();
    outcome.ErrorFlags = e.Flags;
    // Garbage from a wrong password usually fails only while parsing.
    if (outcome.HeaderEncrypted)
      outcome.ErrorFlags |= NArcErrorFlags::kHeadersError | NArcErrorFlags::kEncryptedHeadersError;
    return S_FALSE;
  }
}

}  // namespace NSevenZip
}  // namespace NEngine
