// Front-end callback interfaces: what the extraction driver, the open code
// and the archive extract callback report to the user interface (the
// console callback in silent mode, the GUI callback otherwise).
#pragma once

#include "common/interfaces.h"
#include "common/strings.h"

class CCodecs;
struct CArchiveChain;

// A cancel and a full disk (ENOSPC, as the engine reports it) end the whole
// run instead of one archive.
inline bool StopsTheRun(HRESULT result) { return result == E_ABORT || result == 28; }

// Whether an item's result is what a wrong password gives: the archive
// says so, or an encrypted item's data does not decode or check.
inline bool MeansWrongPassword(int32_t opRes, int32_t encrypted) {
  return opRes == NOperationResult::kWrongPassword ||
         (encrypted != 0 &&
          (opRes == NOperationResult::kDataError || opRes == NOperationResult::kCRCError));
}

namespace NOverwriteAnswer {
constexpr int32_t kYes = 0;        // replace
constexpr int32_t kYesToAll = 1;   // replace all
constexpr int32_t kNo = 2;         // skip
constexpr int32_t kNoToAll = 3;    // skip all
constexpr int32_t kAutoRename = 4;
constexpr int32_t kCancel = 5;
}  // namespace NOverwriteAnswer

struct IFolderArchiveExtractCallback : public IProgress {
  Z7_IFACE_IID(0x01, 0x07)
  virtual HRESULT AskReplace(const wchar_t *existName, const FILETIME *existTime,
                             const uint64_t *existSize, const wchar_t *newName,
                             const FILETIME *newTime, const uint64_t *newSize,
                             int32_t *answer) = 0;
  virtual HRESULT ReportItemStart(const wchar_t *name, bool isFolder, int32_t askMode,
                                  const uint64_t *position) = 0;
  virtual HRESULT ReportError(const wchar_t *message) = 0;
  virtual HRESULT ReportItemResult(int32_t opRes, int32_t encrypted) = 0;
};

struct IExtractCallbackUI : public IFolderArchiveExtractCallback {
  Z7_IFACE_IID(0x01, 0x09)
  virtual HRESULT ReportArchiveOpening(const wchar_t *path, bool testMode) = 0;
  virtual HRESULT ReportArchiveOpened(CCodecs *codecs, const CArchiveChain &chain,
                                      const wchar_t *path, HRESULT result) = 0;
  virtual HRESULT ReportNoFiles() = 0;
  virtual HRESULT ReportExtractDone(HRESULT result) = 0;
  virtual HRESULT SetPassword(const UString &password) = 0;
};

struct IFolderArchiveExtractCallback2 : public IUnknown {
  Z7_IFACE_IID(0x01, 0x08)
  virtual HRESULT ReportNamedItemResult(int32_t opRes, int32_t encrypted, const wchar_t *name) = 0;
};

// Not reference counted: the object that implements it is held elsewhere.
struct IOpenCallbackUI {
  virtual HRESULT CheckOpenBreak() = 0;  // E_ABORT after a cancel
  virtual HRESULT ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) = 0;
  virtual HRESULT ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) = 0;
  virtual HRESULT ReportOpenDone() = 0;
  virtual HRESULT AskOpenPassword(BSTR *password) = 0;
  virtual ~IOpenCallbackUI() = default;
};
