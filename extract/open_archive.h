// Opening one archive path: the open state, the opened levels and the
// chain the extraction driver and the front ends read.
#pragma once

#include <memory>
#include <vector>

#include "common/interfaces.h"
#include "common/prop_ids.h"
#include "common/strings.h"
#include "extract/extract_callback_ui.h"

class CCodecs;
class COpenCallbackImp;

struct COpenErrorState {
  bool TailPresent = false;     // the archive ends before the end of the file
  bool UnexpectedEnd = false;   // the archive claims to extend past the end of the file
  bool IgnoreTail = false;      // always false
  bool ErrorFlagsDefined = false;
  uint32_t ErrorFlags = 0;
  uint32_t WarningFlags = 0;
  int32_t FailingFormatIndex = -1;
  uint64_t TailSize = 0;
  UString ErrorMessage;
  UString WarningMessage;

  // Clears everything but FailingFormatIndex.
  void ResetErrors() {
    TailPresent = UnexpectedEnd = IgnoreTail = ErrorFlagsDefined = false;
    ErrorFlags = WarningFlags = 0;
    TailSize = 0;
    ErrorMessage.clear();
    WarningMessage.clear();
  }
  bool LooksLikeArchive() const { return ErrorFlagsDefined && (ErrorFlags & 1) == 0; }
  // The error flags, plus "Unexpected end of archive" when the open found
  // the archive running past the end of the file.
  uint32_t EffectiveErrorFlags() const {
    return UnexpectedEnd ? ErrorFlags | NArcErrorFlags::kUnexpectedEnd : ErrorFlags;
  }
  // The warning flags, plus "There are data after the end of archive" when
  // a tail follows the archive and the error flags do not already say so.
  uint32_t EffectiveWarningFlags() const {
    const bool tail = TailPresent && !IgnoreTail &&
                      (EffectiveErrorFlags() & NArcErrorFlags::kDataAfterEnd) == 0;
    return tail ? WarningFlags | NArcErrorFlags::kDataAfterEnd : WarningFlags;
  }
};

struct COpenMode {
  int32_t FormatIndex = -1;  // -1: try every registered format
  bool MayReturnArchive = true;
  bool MayReturnParser = false;
  bool MaxStartOffsetDefined = false;
  uint64_t MaxStartOffset = 0;
};

struct CArchiveItemInfo {
  UString Path;
  UStringVector PathParts;
  bool IsDir = false;
  bool MainIsDir = false;
};

struct COpenedArchive {
  CMyComPtr<IInArchive> Handler;
  CMyComPtr<IArchiveGetRawProps> RawProps;
  COpenErrorState State;
  COpenErrorState FailedState;
  UString Path;       // the file actually opened
  UString FilePath;   // the path the open was asked for
  UString DefaultName;
  int32_t FormatIndex = -1;
  int32_t SubFileIndex = -1;
  FILETIME MTime;
  bool MTimeDefined = false;
  int64_t Offset = 0;
  uint64_t PhySize = 0;
  bool PhySizeDefined = false;
  uint64_t FileSize = 0;
  uint64_t AvailSize = 0;
  bool IsTree = false;
  bool IsReadOnly = false;
  bool AskDeleted = false;
  bool AskAltStreams = false;
  bool AskAux = false;
  bool AskINode = false;
  bool IgnoreSplit = false;

  // Archive start inside the file (start position + Offset).
  int64_t GlobalOffset() const { return Offset; }

  // Item operations used for every extracted item.
  HRESULT ReadItemInfo(uint32_t index, CArchiveItemInfo &info) const;
  HRESULT ItemPath(uint32_t index, UString &path) const;
  HRESULT DefaultItemPath(uint32_t index, UString &path) const;
  // ItemPath with "[DELETED]/" in front of items the handler marks deleted.
  HRESULT MarkedItemPath(uint32_t index, UString &path) const;
  HRESULT ItemSize(uint32_t index, uint64_t &size, bool &defined) const;
  // Reads the open state (error flags, messages, sizes) after OpenArchive.
  // E_FAIL for a flag or size property of an unexpected type.
  HRESULT ReadOpenState(IInArchive *handler, uint64_t startPos, HRESULT openResult);
};

struct CArchiveChain {
  std::vector<std::unique_ptr<COpenedArchive>> Levels;
  UStringVector VolumePaths;
  uint64_t VolumesSize = 0;
  bool IsOpen = false;
  bool PasswordWasAsked = false;
  UString FailedPath;
  COpenErrorState FailedState;

  COpenedArchive *LastLevel() const { return Levels.empty() ? nullptr : Levels.back().get(); }
};

// The rule for one open request.
struct COpenRequest {
  CCodecs *Codecs = nullptr;                 // borrowed
  COpenMode Mode;
  CMyComPtr<IInStream> InStream;             // none: the file path is opened
  CMyComPtr<IArchiveOpenCallback> OpenCallback;
  COpenCallbackImp *OpenCallbackObj = nullptr;
  UString FilePath;
};

// Opens, then tells the front end that opening ended (its failure wins).
// S_OK, S_FALSE (no format accepted the file), E_ABORT, the system error
// (HresultFromErrno) when the file is gone or cannot be read, or another
// code.
HRESULT OpenAndFinish(CArchiveChain &chain, COpenRequest &request, IOpenCallbackUI *openUi);
HRESULT OpenWithCallback(CArchiveChain &chain, COpenRequest &request, IOpenCallbackUI *openUi);
HRESULT OpenLevels(CArchiveChain &chain, COpenRequest &request);
// Opens the level's file (or the request's stream); when the file holds
// no archive, tries "<path>.<ext>.001" and then "<path>.<ext>".
HRESULT OpenFromFile(COpenedArchive &level, COpenRequest &request);
HRESULT OpenOnStream(COpenedArchive &level, COpenRequest &request);
HRESULT TryFormats(COpenedArchive &level, COpenRequest &request);

// Name used for items without a path, derived from the archive file name.
UString DefaultNameFor(const UString &fileName, const UString &ext, const UString &addExt);

// Bool properties: false when empty, E_FAIL for a value of another type.
HRESULT GetArchiveFlag(IInArchive *handler, PROPID propId, bool &flag);
HRESULT GetItemFlag(IInArchive *handler, uint32_t index, PROPID propId, bool &flag);
