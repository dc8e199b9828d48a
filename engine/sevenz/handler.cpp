/*
 * Opens a 7z archive and answers property queries from the database read at that time. OpenArchive
 * resets the handler and lets Open2 find the start header, read the database and keep the stream.
 * The getters then work from db_, outcome_ and the open flags without reading the stream. Item
 * indices are checked against db_.Files, which is empty while nothing is open, so item calls need
 * no flag of their own.
 */
#include "engine/sevenz/handler.h"

#include <new>

#include "common/alloc_string.h"
#include "common/guarded_call.h"
#include "common/prop_ids.h"
#include "engine/sevenz/signature.h"

namespace NEngine {
namespace NSevenZip {
namespace {

// One row of a property table; its position is the index that callers pass.
struct CPropInfo {
  PROPID Id;
  VARTYPE Type;
};

// Type is what callers are told to expect, so a change here needs the matching change in
// ItemProperty, which supplies the values.
const CPropInfo kItemProps[] = {
    {kpidPath, VT_BSTR},       {kpidIsDir, VT_BOOL},      {kpidSize, VT_UI8},     {kpidPackSize, VT_UI8},
    {kpidAttrib, VT_UI4},      {kpidCTime, VT_FILETIME},  {kpidATime, VT_FILETIME}, {kpidMTime, VT_FILETIME},
    {kpidEncrypted, VT_BOOL},  {kpidCRC, VT_UI4},         {kpidIsAnti, VT_BOOL},  {kpidMethod, VT_BSTR},
    {kpidPosition, VT_UI8},
};

// ArchiveProperty also answers the error flags, physical size and offset, which are not announced
// here.
const CPropInfo kArcProps[] = {
    {kpidHeadersSize, VT_UI8},
    {kpidMethod, VT_BSTR},
    {kpidSolid, VT_BOOL},
    {kpidNumBlocks, VT_UI4},
};

// Shared by both tables. An index out of range leaves the outputs unwritten.
HRESULT GetInfo(const CPropInfo *table, uint32_t count, uint32_t index, BSTR *name, PROPID *propID,
                VARTYPE *varType) {
  if (index >= count)
    return E_INVALIDARG;
  *name = nullptr;  // the front end knows the names of these ids
  *propID = table[index].Id;
  *varType = table[index].Type;
  return S_OK;
}

}  // namespace

HRESULT CHandler::OpenArchive(IInStream *stream, const uint64_t *maxCheckStartPosition,
                              IArchiveOpenCallback *openCallback) {
  const HRESULT res = GuardedCall([&] {
    CloseArchive();
    return Open2(stream, maxCheckStartPosition, openCallback);
  });
  // Open2 may fail with db_ partly filled, so the tables are dropped and the item count is 0
  // again. outcome_ and opened_ stay, so the caller can still ask for the error flags.
  if (res != S_OK)
    db_ = CDatabase();
  return res;
}

HRESULT CHandler::Open2(IInStream *stream, const uint64_t *maxCheckStartPosition,
                        IArchiveOpenCallback *openCallback) {
  if (!stream)
    return E_INVALIDARG;
  uint64_t fileSize = 0;
  RINOK(stream->Seek(0, 2, &fileSize));
  // Set before the search, so that the error flags are answered even when the steps below fail. A
  // null stream or a failed seek leaves them unanswered.
  opened_ = true;
  // Without a limit from the caller, only offset 0 is tried.
  const uint64_t maxStart = maxCheckStartPosition ? *maxCheckStartPosition : 0;
  uint64_t start = 0;
  const HRESULT found = FindArchiveStart(stream, fileSize, maxStart, &start);
  if (found != S_OK) {
    // S_FALSE means that no valid start header was found. Other results are read failures and say
    // nothing about the format, so they set no flag.
    if (found == S_FALSE)
      outcome_.ErrorFlags = NArcErrorFlags::kIsNotArc;
    return found;
  }
  archiveStart_ = start;
  RINOK(ReadDatabase(stream, fileSize, start, openCallback, db_, outcome_));
  // Kept last, so a failed open holds no reference to the stream and isOpen_ implies a complete
  // database.
  stream_ = stream;
  isOpen_ = true;
  return S_OK;
}

// Also the reset at the start of each open, so it must clear every field an open sets.
// decodeSettings_ is left alone and carries over to the next archive.
HRESULT CHandler::CloseArchive() {
  stream_.Release();
  db_ = CDatabase();
  isOpen_ = opened_ = false;
  archiveStart_ = 0;
  outcome_ = COpenOutcome();
  return S_OK;
}

HRESULT CHandler::GetItemCount(uint32_t *numItems) {
  *numItems = static_cast<uint32_t>(db_.Files.size());
  return S_OK;
}

HRESULT CHandler::GetItemProperty(uint32_t index, PROPID propID, PROPVARIANT *value) {
  return GuardedCall([&]() -> HRESULT {
    if (index >= db_.Files.size())
      return E_INVALIDARG;
    // Filled as a local first: if building the value throws, the caller's value has not been
    // touched.
    CPropVariant prop;
    ItemProperty(index, propID, prop);
    prop.Detach(value);
    return S_OK;
  });
}

// The index must already be checked. A property that the archive does not define leaves prop as it
// was passed in.
void CHandler::ItemProperty(uint32_t index, PROPID propID, CPropVariant &prop) const {
  const CFileItem &f = db_.Files[index];
  switch (propID) {
    case kpidPath:
      if (f.HasName) {
        // The name lies in the header as UTF-16LE and is decoded on request: bytes 0x42 0x30
        // become 0x3042. Each unit becomes one wchar_t, so a surrogate pair stays two characters.
        UString name;
        name.reserve(f.NameLen);
        const uint8_t *p = db_.HeaderBytes.data() + f.NameOffset;
        for (uint32_t i = 0; i < f.NameLen; i++)
          name.push_back(static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8)));
        prop = name;
      }
      break;
    case kpidIsDir:
      prop = f.IsDir;
      break;
    case kpidSize:
      prop = f.Size;
      break;
    case kpidPackSize:
      // A folder's packed size belongs to its first file.
      if (f.HasStream && db_.FolderFirstFile[f.Folder] == index) {
        const CFolder &folder = db_.Streams.Folders[f.Folder];
        uint64_t size = 0;
        // The folder's packed streams are neighbours in PackSizes: with first = 3 and two streams,
        // entries 3 and 4 are summed.
        const uint32_t first = db_.FolderFirstPackStream[f.Folder];
        for (size_t i = 0; i < folder.PackedStreams.size(); i++)
          size += db_.Streams.PackSizes[first + i];
        prop = size;
      } else {
        // The folder's other files report 0, so adding up all items counts its packed bytes once.
        prop = static_cast<uint64_t>(0);
      }
      break;
    case kpidAttrib:
      if (f.AttribDefined)
        prop = f.Attrib;
      break;
    case kpidCTime:
      if (f.CTimeDefined)
        prop = FILETIME::From(f.CTime);
      break;
    case kpidATime:
      if (f.ATimeDefined)
        prop = FILETIME::From(f.ATime);
      break;
    case kpidMTime:
      if (f.MTimeDefined)
        prop = FILETIME::From(f.MTime);
      break;
    case kpidEncrypted:
      // HasStream comes first because Folder is used as an index only for files that have a
      // stream.
      prop = f.HasStream && db_.Streams.Folders[f.Folder].IsEncrypted();
      break;
    case kpidCRC:
      if (f.HasStream && f.CrcDefined)
        prop = f.Crc;
      break;
    case kpidIsAnti:
      prop = f.IsAnti;
      break;
    case kpidMethod:
      if (f.HasStream)
        prop = FolderMethodText(db_.Streams.Folders[f.Folder]);
      break;
    case kpidPosition:
      if (f.StartPosDefined)
        prop = f.StartPos;
      break;
    default:
      break;
  }
}

HRESULT CHandler::GetArcProperty(PROPID propID, PROPVARIANT *value) {
  return GuardedCall([&] {
    CPropVariant prop;
    ArchiveProperty(propID, prop);
    prop.Detach(value);
    return S_OK;
  });
}

void CHandler::ArchiveProperty(PROPID propID, CPropVariant &prop) const {
  switch (propID) {
    // Tests opened_ and not isOpen_, as the flags matter most after an open that failed.
    case kpidErrorFlags:
      if (opened_)
        prop = outcome_.ErrorFlags;
      break;
    case kpidPhySize:
      if (isOpen_)
        prop = outcome_.PhySize;
      break;
    case kpidOffset:
      if (isOpen_)
        prop = archiveStart_;
      break;
    case kpidHeadersSize:
      if (isOpen_)
        prop = db_.HeadersSize;
      break;
    case kpidNumBlocks:
      if (isOpen_)
        prop = static_cast<uint32_t>(db_.Streams.Folders.size());
      break;
    case kpidSolid:
      if (isOpen_) {
        // Solid means that at least one folder holds several files' data: stream counts 1, 1, 3
        // give true, while 1, 1 give false.
        bool solid = false;
        for (uint32_t n : db_.Streams.NumUnpackStreams)
          solid = solid || n > 1;
        prop = solid;
      }
      break;
    case kpidMethod:
      if (isOpen_) {
        const UString all = ArchiveMethodText(db_.Streams.Folders);
        // An archive without coders, such as one of empty files only, leaves the property unset.
        if (!all.empty())
          prop = all;
      }
      break;
    default:
      break;  // warning flags, messages: this handler has none to give
  }
}

HRESULT CHandler::GetNumberOfProperties(uint32_t *numProps) {
  *numProps = sizeof(kItemProps) / sizeof(kItemProps[0]);
  return S_OK;
}

HRESULT CHandler::GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) {
  return GetInfo(kItemProps, sizeof(kItemProps) / sizeof(kItemProps[0]), index, name, propID, varType);
}

HRESULT CHandler::GetNumberOfArchiveProperties(uint32_t *numProps) {
  *numProps = sizeof(kArcProps) / sizeof(kArcProps[0]);
  return S_OK;
}

HRESULT CHandler::GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propID,
                                         VARTYPE *varType) {
  return GetInfo(kArcProps, sizeof(kArcProps) / sizeof(kArcProps[0]), index, name, propID, varType);
}

HRESULT CHandler::GetRawItemProperty(uint32_t index, PROPID propID, const void **data,
                                     uint32_t *dataSize, uint32_t *propType) {
  *data = nullptr;
  *dataSize = 0;
  *propType = 0;
  if (index >= db_.Files.size())
    return E_INVALIDARG;
  const CFileItem &f = db_.Files[index];
  // Hands out a pointer into db_.HeaderBytes instead of a copy, so it lasts only until the next
  // open or close. The size takes in the zero unit that ends the name: a NameLen of 5 gives (5 +
  // 1) * 2 = 12 bytes.
  if (propID == kpidPath && f.HasName) {
    *data = db_.HeaderBytes.data() + f.NameOffset;
    *dataSize = (f.NameLen + 1) * 2;
    *propType = kRawPropTypeUtf16Path;
  }
  return S_OK;
}

}  // namespace NSevenZip
}  // namespace NEngine

// Gives null instead of throwing when the handler cannot be allocated.
IInArchive *CreateSevenZipHandler() { return new (std::nothrow) NEngine::NSevenZip::CHandler; }
