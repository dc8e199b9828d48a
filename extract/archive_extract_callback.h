// The object the 7z engine calls item by item while it extracts: decides
// where each item goes, makes the folders on the way, deals with files
// already there, opens the output file and afterwards applies times and
// the Unix mode. Folder times and symbolic links are completed at the end
// by ApplyFolderTimes.
#pragma once

#include <vector>

#include "common/interfaces.h"
#include "common/strings.h"
#include "extract/extract_callback_ui.h"
#include "extract/extract_settings.h"
#include "extract/file_streams.h"
#include "extract/file_system.h"
#include "extract/known_folders.h"
#include "extract/local_progress.h"
#include "extract/open_archive.h"

struct CSelectionNode;

// Creation, access and modification time of one item; a time of 0 counts
// as absent.
struct CItemTimes {
  FILETIME CTime, ATime, MTime;
  bool CTimeDefined = false;
  bool ATimeDefined = false;
  bool MTimeDefined = false;
};

class CArchiveExtractCallback : public IArchiveExtractCallback,
                                public IArchiveExtractCallbackMessage,
                                public ICryptoGetTextPassword,
                                public ICompressProgressInfo,
                                public CMyUnknownImp {
 public:
  // IUnknown gives the IArchiveExtractCallbackMessage face; the engine is
  // handed the IArchiveExtractCallback face directly.
  HRESULT QueryInterface(REFIID iid, void **out) override;
  Z7_COM_ADDREF_RELEASE

  CArchiveExtractCallback();

  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t *completed) override;
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **outStream,
                           int32_t askMode) override;
  HRESULT PrepareItem(int32_t askMode) override;
  HRESULT SetItemResult(int32_t opRes) override;
  // Records the current item's file as a link to complete at the end;
  // S_FALSE when the item has no file on disk.
  HRESULT DeferLinkForCurrentItem();
  HRESULT ReportBlockResult(uint32_t indexType, uint32_t index, int32_t opRes) override;
  HRESULT ReportRatio(const uint64_t *inSize, const uint64_t *outSize) override;
  HRESULT GetTextPassword(BSTR *password) override;

  // Prepares the callback for one archive.
  void Init(const CExtractFsOptions &fsOptions, const CSelectionNode *selection,
            const COpenedArchive *archive, IFolderArchiveExtractCallback *frontEnd,
            bool toStdOut, bool testMode, const UString &outputDir,
            const UStringVector &removePathParts, bool removePartsForAltStreams,
            uint64_t packSize);
  // Sets the times of the extracted folders, deepest first, then turns the
  // symbolic-link items into links. E_FAIL when a link could not be made.
  HRESULT ApplyFolderTimes();

  // Set by the driver before the run.
  bool MultiArchives = false;
  int32_t PathMode = NPathMode::kFullPaths;
  int32_t OverwriteMode = NOverwriteMode::kOverwrite;
  bool WriteCTime = true;
  bool WriteATime = true;
  bool WriteMTime = true;

  // What the run extracted: folders, files and their unpacked bytes as
  // the engine reported them. StreamCount and StreamsUnpackedSize stay 0.
  uint64_t FolderCount = 0;
  uint64_t FileCount = 0;
  uint64_t StreamCount = 0;
  uint64_t UnpackedSize = 0;
  uint64_t StreamsUnpackedSize = 0;
  void InitCounters() { FolderCount = FileCount = StreamCount = UnpackedSize = StreamsUnpackedSize = 0; }

 private:
  HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askMode);
  HRESULT CloseOutput(int32_t opRes);
  // Existing entry at fullPath: asks, renames or removes as the overwrite
  // mode says. skip: the item gets no stream.
  HRESULT HandleExistingFile(const NWindows::NFile::CFileInfo &existing, UString &fullPath,
                             bool &skip);
  // Makes every folder of the chain under the output prefix; chainPath is
  // the last one. 0 when that is a folder now, else the system error.
  int CreateDirChain(const UStringVector &dirParts, UString &chainPath);
  HRESULT OpenOverExisting(COutFileStream &stream, bool isAnti, UString &outPath);
  void ChooseTimes(const CItemTimes &times, const FILETIME *&c, const FILETIME *&a,
                   const FILETIME *&m) const;
  HRESULT ReadItemTimes(uint32_t index, CItemTimes &times) const;

  HRESULT MessageError(const char *text, const UString &path);
  HRESULT MessageSystemError(const char *text, int err, const UString &path);
  HRESULT MessageError2(const char *text, const UString &path1, const UString &path2);

  const COpenedArchive *archive_ = nullptr;
  const CSelectionNode *selection_ = nullptr;
  CMyComPtr<IFolderArchiveExtractCallback> frontEnd_;
  CMyComPtr<ICryptoGetTextPassword> passwordFace_;
  CMyComPtr<IFolderArchiveExtractCallback2> namedResultFace_;
  CExtractFsOptions fsOptions_;
  UString outputPrefix_;

  CArchiveItemInfo item_;
  UString diskPath_;
  uint64_t position_ = 0;
  bool isSplit_ = false;
  bool extract_ = false;
  bool encrypted_ = false;
  CItemTimes times_;
  uint32_t attributes_ = 0;
  bool attributesDefined_ = false;
  uint32_t index_ = 0;
  uint64_t curSize_ = 0;
  bool curSizeDefined_ = false;
  CMyComPtr<COutFileStream> outFileStream_;

  bool removePartsForAltStreams_ = false;
  UStringVector removePathParts_;
  bool toStdOut_ = false;
  bool testMode_ = false;

  CMyComPtr<CLocalProgress> localProgress_;
  uint64_t packTotal_ = 0;
  uint64_t progressTotal_ = 0;
  bool progressTotalDefined_ = false;

  UStringVector extractedFolderPaths_;
  std::vector<uint32_t> extractedFolderIndices_;
  std::vector<NWindows::NFile::PendingLink> pendingLinks_;
  NExtract::CKnownFolders knownFolders_;
};
