// Per-item output: where the item goes, the folders on the way, an entry
// already there, and the output stream.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "extract/archive_extract_callback.h"
#include "extract/file_names.h"
#include "common/guarded_call.h"
#include "extract/item_paths.h"
#include "extract/selection.h"

using NWindows::NFile::CFileInfo;

namespace {
constexpr int kDispositionCreateNew = 1;
constexpr int kDispositionCreateAlways = 2;
constexpr int kDispositionOpenAlways = 4;
}  // namespace

HRESULT CArchiveExtractCallback::ReadItemTimes(uint32_t index, CItemTimes &times) const {
  IInArchive *handler = archive_->Handler;
  const PROPID ids[3] = {kpidCTime, kpidATime, kpidMTime};
  FILETIME *values[3] = {&times.CTime, &times.ATime, &times.MTime};
  bool *defined[3] = {&times.CTimeDefined, &times.ATimeDefined, &times.MTimeDefined};
  for (int i = 0; i < 3; i++) {
    CPropVariant prop;
    RINOK(handler->GetItemProperty(index, ids[i], &prop));
    *defined[i] = false;
    if (prop.vt == VT_FILETIME) {
      *values[i] = prop.filetime;
      *defined[i] = prop.filetime.Value() != 0;
    } else if (prop.vt != VT_EMPTY) {
      return E_FAIL;
    }
  }
  return S_OK;
}

void CArchiveExtractCallback::ChooseTimes(const CItemTimes &times, const FILETIME *&c,
                                          const FILETIME *&a, const FILETIME *&m) const {
  c = (WriteCTime && times.CTimeDefined) ? &times.CTime : nullptr;
  a = (WriteATime && times.ATimeDefined) ? &times.ATime : nullptr;
  if (WriteMTime && times.MTimeDefined)
    m = &times.MTime;
  else
    m = archive_->MTimeDefined ? &archive_->MTime : nullptr;
}

int CArchiveExtractCallback::CreateDirChain(const UStringVector &dirParts, UString &chainPath) {
  const bool fromRoot = PathMode == NPathMode::kAbsPaths && !dirParts.empty() && dirParts[0].empty();
  std::vector<size_t> ends;
  chainPath = NExtract::JoinPartsUnder(fromRoot ? UString() : outputPrefix_, dirParts, dirParts.size(), ends);
  // Known folders are not made again. Folders made here join them only
  // while their whole chain is known: a chain from the root or with a
  // failure stays unremembered.
  bool chainKnown = !fromRoot;
  int error = 0;
  for (size_t i = chainKnown ? knownFolders_.KnownParts(chainPath, ends) : 0; i < ends.size(); i++) {
    const UString folder = chainPath.substr(0, ends[i]);
    errno = 0;
    if (NWindows::NFile::MakeDir(folder)) {
      if (chainKnown)
        knownFolders_.Add(folder);
    } else {
      error = errno;  // an existing folder is fine: only the end result counts
      chainKnown = false;
    }
  }
  if (chainKnown)
    return 0;
  // Looked at directly: a deep tree's folder paths may be longer than the
  // file layer describes.
  struct stat st;
  if (lstat(ToUnixName(chainPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return 0;
  return error != 0 ? error : ENOTDIR;
}

HRESULT CArchiveExtractCallback::HandleExistingFile(const CFileInfo &existing, UString &fullPath,
                                                    bool &skip) {
  skip = false;
  if (OverwriteMode == NOverwriteMode::kSkip) {
    skip = true;
    return S_OK;
  }
  if (OverwriteMode == NOverwriteMode::kAsk) {
    const size_t slash = fullPath.rfind(L'/');
    const UString existName =
        (slash == UString::npos ? UString() : fullPath.substr(0, slash + 1)) + existing.Name;
    int32_t answer = 0;
    RINOK(frontEnd_->AskReplace(existName.c_str(), &existing.ModificationTime, &existing.Size,
                                item_.Path.c_str(), times_.MTimeDefined ? &times_.MTime : nullptr,
                                curSizeDefined_ ? &curSize_ : nullptr, &answer));
    switch (answer) {
      case NOverwriteAnswer::kYes: break;
      case NOverwriteAnswer::kYesToAll: OverwriteMode = NOverwriteMode::kOverwrite; break;
      case NOverwriteAnswer::kNo: skip = true; return S_OK;
      case NOverwriteAnswer::kNoToAll:
        OverwriteMode = NOverwriteMode::kSkip;
        skip = true;
        return S_OK;
      case NOverwriteAnswer::kAutoRename: OverwriteMode = NOverwriteMode::kRename; break;
      case NOverwriteAnswer::kCancel: return E_ABORT;
      default: return E_FAIL;
    }
  }

  // Every way on from here may remove or rename an entry.
  knownFolders_.Forget();
  if (OverwriteMode == NOverwriteMode::kRename) {
    UString freePath = fullPath;
    if (!NWindows::NFile::FreeNumberedPath(freePath)) {
      const HRESULT res = MessageError("Can not create file with auto name", fullPath);
      return res != S_OK ? res : E_FAIL;
    }
    fullPath = freePath;
    return S_OK;
  }
  if (OverwriteMode == NOverwriteMode::kRenameExisting) {
    UString copy = fullPath;
    if (!NWindows::NFile::FreeNumberedPath(copy)) {
      const HRESULT res = MessageError("Can not create file with auto name", fullPath);
      return res != S_OK ? res : E_FAIL;
    }
    if (!NWindows::NFile::MoveFileEntry(fullPath, copy)) {
      const HRESULT res = MessageError2("Can not rename existing file", copy, fullPath);
      return res != S_OK ? res : E_FAIL;
    }
    return S_OK;
  }

  errno = 0;
  if (existing.IsDir()) {
    if (!NWindows::NFile::DeleteDir(fullPath)) {
      skip = true;
      return MessageSystemError("Can not delete output folder", errno, fullPath);
    }
  } else if (!NWindows::NFile::RemoveFileEntry(fullPath)) {
    skip = true;
    return MessageSystemError("Can not delete output file", errno, fullPath);
  }
  return S_OK;
}

// The output path is taken (or the item is an anti-item or a split part):
// what is there is asked about, replaced or appended to as the overwrite
// mode says. diskPath_ stays empty when the item gets no stream.
HRESULT CArchiveExtractCallback::OpenOverExisting(COutFileStream &stream, bool isAnti,
                                                  UString &outPath) {
  diskPath_.clear();
  if (!isSplit_) {
    CFileInfo existing;
    errno = 0;
    if (NExtract::LookupEntry(outPath, existing)) {
      bool skip = false;
      RINOK(HandleExistingFile(existing, outPath, skip));
      if (skip)
        return S_OK;
    } else if (errno == ENAMETOOLONG) {
      // Whatever may be there cannot be looked at, so it is not replaced.
      return MessageSystemError("Can not open output file", ENAMETOOLONG, outPath);
    }
  }
  if (isAnti) {
    diskPath_ = outPath;
    return S_OK;
  }
  // A link left at the output path (one the removal could not take away,
  // or one a split part would be appended to) is never written through.
  if (NExtract::IsLinkEntry(outPath))
    return MessageSystemError("Can not open output file", ELOOP, outPath);
  errno = 0;
  if (!stream.Open(outPath, isSplit_ ? kDispositionOpenAlways : kDispositionCreateAlways))
    return MessageSystemError("Can not open output file", errno, outPath);
  diskPath_ = outPath;
  return S_OK;
}

HRESULT CArchiveExtractCallback::GetItemOutStream(uint32_t index, ISequentialOutStream **outStream,
                                                  int32_t askMode) {
  return GuardedCall([&] { return GetStream(index, outStream, askMode); });
}

HRESULT CArchiveExtractCallback::GetStream(uint32_t index, ISequentialOutStream **outStream,
                                           int32_t askMode) {
  *outStream = nullptr;
  outFileStream_.Release();
  encrypted_ = false;
  position_ = 0;
  isSplit_ = false;
  curSize_ = 0;
  curSizeDefined_ = false;
  index_ = index;
  diskPath_.clear();

  IInArchive *handler = archive_->Handler;
  RINOK(archive_->ReadItemInfo(index, item_));
  {
    CPropVariant prop;
    RINOK(handler->GetItemProperty(index, kpidPosition, &prop));
    if (prop.vt == VT_UI8) {
      position_ = prop.uhVal;
      isSplit_ = true;
    } else if (prop.vt != VT_EMPTY) {
      return E_FAIL;
    }
  }
  RINOK(GetItemFlag(handler, index, kpidEncrypted, encrypted_));
  RINOK(archive_->ItemSize(index, curSize_, curSizeDefined_));

  if (selection_ && !selection_->Selects(item_.PathParts, !item_.MainIsDir))
    return S_OK;
  if (item_.PathParts.empty() && item_.IsDir)
    return S_OK;

  UStringVector parts = item_.PathParts;
  if (!NExtract::RemoveLeadingParts(parts, PathMode, removePathParts_, removePartsForAltStreams_,
                                    item_.MainIsDir) &&
      askMode == NAskMode::kExtract && !testMode_)
    return E_FAIL;
  if (askMode != NAskMode::kExtract || testMode_)
    return S_OK;
  if (toStdOut_) {
    CMyComPtr<ISequentialOutStream> stdOut(new CStdOutFileStream);
    *outStream = stdOut.Detach();
    return S_OK;
  }

  {
    CPropVariant prop;
    RINOK(handler->GetItemProperty(index, kpidAttrib, &prop));
    attributesDefined_ = false;
    if (prop.vt == VT_UI4) {
      attributes_ = prop.ulVal;
      attributesDefined_ = true;
    } else if (prop.vt != VT_EMPTY) {
      return E_FAIL;
    }
  }
  RINOK(ReadItemTimes(index, times_));
  bool isAnti = false;
  RINOK(GetItemFlag(handler, index, kpidIsAnti, isAnti));

  NExtract::CorrectPathParts(parts, PathMode == NPathMode::kAbsPaths, item_.MainIsDir);
  // A folder item whose path comes to nothing ("", ".", "/", "..") names the
  // output folder itself, which keeps its own mode and times and is never
  // removed by an anti-item.
  if (item_.IsDir && std::all_of(parts.begin(), parts.end(), [](const UString &p) { return p.empty(); }))
    return S_OK;
  const UString processedPath = NExtract::JoinPathParts(parts);
  const bool absolute = PathMode == NPathMode::kAbsPaths && !processedPath.empty() &&
                        processedPath[0] == L'/';
  const UString fullPath = absolute ? processedPath : outputPrefix_ + processedPath;

  // Nothing is created, removed or written through a symbolic link that is
  // already in the output folder: it could point anywhere.
  const size_t numDirParts = item_.IsDir ? parts.size() : parts.size() - 1;
  if (!absolute && NExtract::PathRunsThroughLink(outputPrefix_, parts, numDirParts, knownFolders_)) {
    return MessageSystemError(item_.IsDir ? "Can not create output folder"
                                          : "Can not open output file",
                              ELOOP, fullPath);
  }

  if (!isAnti) {
    UStringVector dirParts = parts;
    if (!item_.IsDir && !dirParts.empty())
      dirParts.pop_back();
    if (!dirParts.empty()) {
      UString chainPath;
      const int chainError = CreateDirChain(dirParts, chainPath);
      // A folder item that cannot be made (say below a file) is an item
      // error; a file's missing folder shows when the file is opened.
      if (item_.IsDir && chainError != 0)
        return MessageSystemError("Can not create output folder", chainError, fullPath);
      if (item_.IsDir) {
        extractedFolderPaths_.push_back(chainPath);
        extractedFolderIndices_.push_back(index);
        const FILETIME *c, *a, *m;
        ChooseTimes(times_, c, a, m);
        NWindows::NFile::SetDirTimes(chainPath, c, a, m);
      }
    }
  }

  if (item_.IsDir) {
    diskPath_ = fullPath;
    if (isAnti) {
      knownFolders_.Forget();
      NWindows::NFile::DeleteDir(diskPath_);
    }
    return S_OK;
  }

  UString outPath = fullPath;
  CMyComPtr<COutFileStream> stream(new COutFileStream);
  stream->ProcessedSize = 0;
  // A new name, the usual case, is created at once and exclusively: there
  // is nothing to ask about or replace, and O_EXCL never follows a link.
  if (isSplit_ || isAnti || !stream->Open(outPath, kDispositionCreateNew)) {
    RINOK(OpenOverExisting(*stream, isAnti, outPath));
    if (diskPath_.empty() || isAnti)
      return S_OK;
  }
  diskPath_ = outPath;
  if (isSplit_) {
    uint64_t newPos = 0;
    RINOK(stream->Seek(static_cast<int64_t>(position_), 0, &newPos));
  }
  outFileStream_ = stream;
  CMyComPtr<ISequentialOutStream> out(stream);
  *outStream = out.Detach();
  return S_OK;
}
