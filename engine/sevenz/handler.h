// The 7z archive handler: opening, item and archive properties, extraction.
#pragma once

#include "common/interfaces.h"
#include "engine/sevenz/archive_reader.h"
#include "engine/sevenz/database.h"
#include "engine/sevenz/decode_queue.h"

namespace NEngine {
namespace NSevenZip {

// One object serves one archive at a time and can be opened again: each open first drops the state
// of the one before. The three interfaces share one object, so raw properties and decode settings
// apply to the archive opened through IInArchive.
class CHandler : public IInArchive,
                 public IArchiveGetRawProps,
                 public IArchiveDecodeSettings,
                 public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_3(IInArchive, IArchiveGetRawProps, IArchiveDecodeSettings)

  HRESULT OpenArchive(IInStream *stream, const uint64_t *maxCheckStartPosition,
                      IArchiveOpenCallback *openCallback) override;
  HRESULT CloseArchive() override;
  HRESULT GetItemCount(uint32_t *numItems) override;
  HRESULT GetItemProperty(uint32_t index, PROPID propID, PROPVARIANT *value) override;
  HRESULT ExtractItems(const uint32_t *indices, uint32_t numItems, int32_t testMode,
                       IArchiveExtractCallback *extractCallback) override;
  HRESULT GetArcProperty(PROPID propID, PROPVARIANT *value) override;
  HRESULT GetNumberOfProperties(uint32_t *numProps) override;
  HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) override;
  HRESULT GetNumberOfArchiveProperties(uint32_t *numProps) override;
  HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propID,
                                 VARTYPE *varType) override;
  HRESULT GetRawItemProperty(uint32_t index, PROPID propID, const void **data, uint32_t *dataSize,
                             uint32_t *propType) override;
  HRESULT SetDecodeSettings(uint32_t threads, uint64_t memoryBytes, uint64_t minPieceBytes) override;

 private:
  // The steps of an open, run after the reset. On failure it may leave db_ half filled, which
  // OpenArchive clears.
  HRESULT Open2(IInStream *stream, const uint64_t *maxCheckStartPosition,
                IArchiveOpenCallback *openCallback);
  // Needs an index below db_.Files.size() and does not check it again.
  void ItemProperty(uint32_t index, PROPID propID, CPropVariant &prop) const;
  void ArchiveProperty(PROPID propID, CPropVariant &prop) const;

  // Set once the database has been read, and released by CloseArchive.
  CMyComPtr<IInStream> stream_;
  // Holds the raw header bytes too: names are decoded from them on request and raw properties
  // point into them.
  CDatabase db_;
  CDecodeSettings decodeSettings_ = DefaultDecodeSettings();
  // Set as the last step of Open2.
  bool isOpen_ = false;
  bool opened_ = false;  // an open was attempted: the error flags are known
  // Where the start header was found in the stream; above 0 when other data precedes the archive.
  uint64_t archiveStart_ = 0;
  COpenOutcome outcome_;
};

// Text of a folder's coders for the method property, e.g. "LZMA2:24".
UString FolderMethodText(const CFolder &folder);
// Every distinct coder text of the archive, in first-seen order.
UString ArchiveMethodText(const std::vector<CFolder> &folders);

}  // namespace NSevenZip
}  // namespace NEngine

// At global scope because the format record's file declares the same function itself; the two
// declarations must agree.
IInArchive *CreateSevenZipHandler();
