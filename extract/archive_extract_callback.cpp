/*
 * Follows each item of an archive from its start to its close and passes progress, questions and
 * results on to the front end. Init comes first for each archive and clears what the last one
 * left. For an item, GetItemOutStream sets the item state that PrepareItem reports, and
 * SetItemResult then writes times and mode, closes the file and counts it. Folders and links
 * collected on the way wait for ApplyFolderTimes, which belongs after the last item, since
 * creating entries in a folder changes its time.
 */
#include "extract/archive_extract_callback.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <set>

#include "common/error_text.h"
#include "common/prop_ids.h"
#include "extract/file_names.h"
#include "common/guarded_call.h"
#include "extract/item_paths.h"


CArchiveExtractCallback::CArchiveExtractCallback() : localProgress_(new CLocalProgress) {
  localProgress_->SendRatio = true;
  localProgress_->SendProgress = true;
}

// The bases are separate subobjects, so each face needs its own cast; a bare this would give the
// wrong pointer for some of them.
HRESULT CArchiveExtractCallback::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IArchiveExtractCallbackMessage::kIid)
    *out = static_cast<IArchiveExtractCallbackMessage *>(this);
  else if (iid == ICryptoGetTextPassword::kIid)
    *out = static_cast<ICryptoGetTextPassword *>(this);
  else if (iid == ICompressProgressInfo::kIid)
    *out = static_cast<ICompressProgressInfo *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Leaves the counters and the public modes alone: counts add up over several archives until
// InitCounters, and a "to all" answer stored in OverwriteMode holds for the next archive too.
void CArchiveExtractCallback::Init(const CExtractFsOptions &fsOptions,
                                   const CSelectionNode *selection, const COpenedArchive *archive,
                                   IFolderArchiveExtractCallback *frontEnd, bool toStdOut,
                                   bool testMode, const UString &outputDir,
                                   const UStringVector &removePathParts,
                                   bool removePartsForAltStreams, uint64_t packSize) {
  // These two lists run in parallel: entry i of both describes the same folder, so they are
  // cleared and extended together.
  extractedFolderPaths_.clear();
  extractedFolderIndices_.clear();
  // Links of an archive whose run failed stay files: they are not made
  // when a later archive ends.
  pendingLinks_.clear();
  fsOptions_ = fsOptions;  // kept; they change nothing on this system
  selection_ = selection;
  toStdOut_ = toStdOut;
  testMode_ = testMode;
  packTotal_ = packSize;
  // Until the engine calls SetTotal, both totals are equal and SetCompleted adds its value
  // unscaled.
  progressTotal_ = packSize;
  progressTotalDefined_ = true;

  frontEnd_ = frontEnd;
  // The result is ignored because this face is optional; ReportBlockResult checks for null.
  frontEnd_.QueryInterface(namedResultFace_);
  localProgress_->Init(frontEnd, true);
  localProgress_->SendProgress = false;

  removePathParts_ = removePathParts;
  removePartsForAltStreams_ = removePartsForAltStreams;
  archive_ = archive;
  outputPrefix_ = outputDir;
  // Item paths are appended directly to the prefix, so it must end in a slash: "out" becomes
  // "out/".
  if (outputPrefix_.empty() || outputPrefix_.back() != L'/')
    outputPrefix_ += L'/';
  knownFolders_.Forget();
}

HRESULT CArchiveExtractCallback::SetTotal(uint64_t total) {
  return GuardedCall([&] {
    progressTotal_ = total;
    progressTotalDefined_ = true;
    // With several archives one archive's total would mislead the front end, so it is only kept as
    // the divisor for SetCompleted.
    if (!MultiArchives && frontEnd_)
      return frontEnd_->SetTotal(total);
    return S_OK;
  });
}

HRESULT CArchiveExtractCallback::SetCompleted(const uint64_t *completed) {
  return GuardedCall([&] {
    if (!frontEnd_)
      return S_OK;
    if (!MultiArchives)
      return frontEnd_->SetCompleted(completed);
    // Scale the engine's progress on this archive into the run's total.
    uint64_t value = localProgress_->InSize;
    if (completed && progressTotalDefined_) {
      // The share added is c * p / t: with 1000 packed bytes, a total of 4000 and 1000 completed,
      // it is 250. Halving p or c together with t keeps the quotient nearly the same, and with
      // both at most 2^31 the product cannot exceed 2^62. The shifts can bring t down to 0, hence
      // the divisor of 1.
      uint64_t p = packTotal_, t = progressTotal_, c = *completed;
      while (p > (1ull << 31)) {
        p >>= 1;
        t >>= 1;
      }
      while (c > (1ull << 31)) {
        c >>= 1;
        t >>= 1;
      }
      value += c * p / (t == 0 ? 1 : t);
    }
    return frontEnd_->SetCompleted(&value);
  });
}

HRESULT CArchiveExtractCallback::PrepareItem(int32_t askMode) {
  return GuardedCall([&] {
    // Cleared first, so that only a real extraction lets CloseOutput apply attributes.
    extract_ = false;
    if (askMode == NAskMode::kExtract) {
      if (testMode_)
        askMode = NAskMode::kTest;
      else
        extract_ = true;
    }
    if (!frontEnd_)
      return S_OK;
    return frontEnd_->ReportItemStart(item_.Path.c_str(), item_.IsDir, askMode,
                                      isSplit_ ? &position_ : nullptr);
  });
}

HRESULT CArchiveExtractCallback::CloseOutput(int32_t opRes) {
  // GetStream may return before it refreshes attributesDefined_, which then still belongs to an
  // earlier item. It clears diskPath_ at its start, so the test for an empty path keeps those old
  // attributes from being used.
  const bool applyAttributes = !toStdOut_ && extract_ && attributesDefined_ && !diskPath_.empty();
  bool attributesApplied = false;
  if (outFileStream_) {
    const FILETIME *c, *a, *m;
    ChooseTimes(times_, c, a, m);
    // Set after the item's data was written, as a later write would move the modification time
    // again.
    outFileStream_->File.SetTimes(c, a, m);
    // A plain file's mode goes through its descriptor, before the close.
    if (applyAttributes && outFileStream_->File.Descriptor() >= 0)
      attributesApplied = NWindows::NFile::ApplyFileAttributes(outFileStream_->File.Descriptor(), attributes_);
    // The stream's own count replaces the size that GetStream took from the archive.
    curSize_ = outFileStream_->ProcessedSize;
    curSizeDefined_ = true;
    const HRESULT closeRes = outFileStream_->Close();
    outFileStream_.Release();
    // A failed close ends here: the item is neither counted nor reported as a result.
    RINOK(closeRes);
  }
  if (!curSizeDefined_)
    RINOK(archive_->ItemSize(index_, curSize_, curSizeDefined_));
  if (curSizeDefined_)
    UnpackedSize += curSize_;
  if (item_.IsDir)
    FolderCount++;
  else
    FileCount++;
  // A symbolic-link item stays a regular file holding its target until
  // ApplyFolderTimes; its result is ignored like that of chmod.
  if (applyAttributes && !attributesApplied)
    NWindows::NFile::ApplyAttributes(diskPath_, attributes_, &pendingLinks_);
  if (!frontEnd_)
    return S_OK;
  return frontEnd_->ReportItemResult(opRes, encrypted_ ? 1 : 0);
}

HRESULT CArchiveExtractCallback::SetItemResult(int32_t opRes) {
  return GuardedCall([&] { return CloseOutput(opRes); });
}

HRESULT CArchiveExtractCallback::DeferLinkForCurrentItem() {
  if (diskPath_.empty())
    return S_FALSE;
  // Only recorded here; the file stays as it is until ApplyFolderTimes.
  pendingLinks_.push_back(NWindows::NFile::PendingLink::Make(ToUnixName(diskPath_)));
  return S_OK;
}

HRESULT CArchiveExtractCallback::ReportBlockResult(uint32_t indexType, uint32_t index,
                                                   int32_t opRes) {
  return GuardedCall([&]() -> HRESULT {
    if (!namedResultFace_)
      return S_OK;
    UString name;
    bool encrypted = false;
    // Only an index that refers to an archive item can be looked up for a path. Any other is shown
    // as a number, such as "#3", and as not encrypted.
    if (indexType == NEventIndexType::kInArcIndex && index != 0xFFFFFFFFu) {
      CArchiveItemInfo info;
      RINOK(archive_->ReadItemInfo(index, info));
      name = info.Path;
      RINOK(GetItemFlag(archive_->Handler, index, kpidEncrypted, encrypted));
    } else {
      name = L"#" + std::to_wstring(index);
    }
    return namedResultFace_->ReportNamedItemResult(opRes, encrypted ? 1 : 0, name.c_str());
  });
}

HRESULT CArchiveExtractCallback::ReportRatio(const uint64_t *inSize, const uint64_t *outSize) {
  return GuardedCall([&] { return localProgress_->ReportRatio(inSize, outSize); });
}

HRESULT CArchiveExtractCallback::GetTextPassword(BSTR *password) {
  return GuardedCall([&]() -> HRESULT {
    // Asked for at the first password request and then kept; a front end without this face makes
    // the request fail.
    if (!passwordFace_)
      RINOK(frontEnd_.QueryInterface(passwordFace_));
    return passwordFace_->GetTextPassword(password);
  });
}

HRESULT CArchiveExtractCallback::ApplyFolderTimes() {
  // Children first, so that dating a child does not move its parent's
  // modification time afterwards; equal depths keep the list order.
  std::vector<size_t> order(extractedFolderPaths_.size());
  // Sorts positions instead of the paths, so the path list and the index list stay in step.
  std::iota(order.begin(), order.end(), size_t{0});
  auto depth = [&](size_t i) {
    // The number of slashes is the depth: "out/a/b" has two and comes before "out/a" with one.
    return std::count(extractedFolderPaths_[i].begin(), extractedFolderPaths_[i].end(), L'/');
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return depth(a) > depth(b); });
  // Keeps the times already read, so that folders can be dated again after the links without
  // asking the archive twice.
  std::vector<std::pair<size_t, CItemTimes>> dated;
  dated.reserve(order.size());
  const auto dateFolder = [this](size_t i, const CItemTimes &times) {
    const FILETIME *c, *a, *m;
    ChooseTimes(times, c, a, m);
    NWindows::NFile::SetDirTimes(extractedFolderPaths_[i], c, a, m);
  };
  for (const size_t i : order) {
    CItemTimes times;
    // A failure here returns before any link is made.
    RINOK(ReadItemTimes(extractedFolderIndices_[i], times));
    dateFolder(i, times);
    dated.emplace_back(i, times);
  }

  // Links come last, after every item and folder time was written. A link
  // whose folders now run through another link is not made: making it
  // would remove and create entries wherever that link points.
  const AString unixPrefix = ToUnixName(outputPrefix_);
  knownFolders_.Forget();
  bool allMade = true;
  // Holds the parent folder of each link made: "/out/a/l" adds "/out/a". Only folders that were
  // extracted as items have times to restore.
  std::set<AString> linkFolders;
  for (const NWindows::NFile::PendingLink &link : pendingLinks_) {
    // Checked right before each link is made, so links completed in earlier rounds count as well.
    // A refused or failed link does not stop the others; it only turns the final result into
    // E_FAIL.
    if (NExtract::FoldersRunThroughLink(unixPrefix, link.Path) || !link.Complete())
      allMade = false;
    else
      linkFolders.insert(link.Path.substr(0, link.Path.rfind('/')));
  }
  // Turning a file into a link changed its folder's modification time:
  // those folders get their own times back.
  if (!linkFolders.empty())
    for (const auto &[i, times] : dated)
      if (linkFolders.count(ToUnixName(extractedFolderPaths_[i])))
        dateFolder(i, times);
  pendingLinks_.clear();
  return allMade ? S_OK : E_FAIL;
}

// Returns the front end's answer, not a failure of its own: on S_OK the run goes on. A caller that
// must stop turns S_OK into an error itself, as HandleExistingFile does when no free name is
// found.
HRESULT CArchiveExtractCallback::MessageError(const char *text, const UString &path) {
  return frontEnd_->ReportError((AsciiToU(text) + L" : " + path).c_str());
}

HRESULT CArchiveExtractCallback::MessageSystemError(const char *text, int err,
                                                    const UString &path) {
  UString message = AsciiToU(text);
  // An err of 0 means no system reason is known, so the message holds just the text and the path.
  if (err != 0)
    message += L" : " + NarrowToWide(ResultCodeTextNarrow(err));
  message += L" : " + path;
  return frontEnd_->ReportError(message.c_str());
}

HRESULT CArchiveExtractCallback::MessageError2(const char *text, const UString &path1,
                                               const UString &path2) {
  return frontEnd_->ReportError((AsciiToU(text) + L" : " + path1 + L" : " + path2).c_str());
}
