/*
 * Runs the extraction in two passes over the archive paths. The first checks that each path is an
 * existing file and sums the sizes; the second opens each archive, picks its items, prepares the
 * output folder and hands the indices to the handler. One extract callback object serves the whole
 * run and is set up anew by Init before each ExtractItems call. An archive that fails to open is
 * reported and passed over, while a cancel or an error returned by the front end ends the run.
 */
#include "extract/extract_archives.h"

#include <cerrno>
#include <vector>

#include "extract/archive_extract_callback.h"
#include "extract/file_system.h"
#include "extract/free_space.h"
#include "extract/open_archive.h"
#include "extract/selection.h"

using NWindows::NFile::CFileInfo;
using NWindows::NFile::FindFile;

namespace {

const wchar_t kNoSuchArchive[] = L"there is no such archive";

// A failure that its message alone explains.
HRESULT Fail(UString &errorMessage, const wchar_t *message) {
  errorMessage = message;
  return E_FAIL;
}

// The default name as a single safe path part: "." and ".." become
// empty, and an empty name becomes "_".
UString FileSafeName(const UString &name) {
  UString safe = (name == L"." || name == L"..") ? UString() : name;
  return safe.empty() ? UString(L"_") : safe;
}

// Replaces each star: "a*b*" with "x" gives "axbx". The inserted text is not scanned again, so a
// star inside it stays.
UString ReplaceStars(const UString &text, const UString &replacement) {
  UString out;
  for (const wchar_t c : text) {
    if (c == L'*')
      out += replacement;
    else
      out.push_back(c);
  }
  return out;
}

// Appends the chosen indices in ascending order. A selection that allows everything skips reading
// item properties, so a bad path property cannot fail the call here.
HRESULT SelectItems(const COpenedArchive &level, const CSelectionNode &selection,
                    std::vector<uint32_t> &indices) {
  uint32_t count = 0;
  RINOK(level.Handler->GetItemCount(&count));
  const bool all = selection.AllowsEverything();
  for (uint32_t i = 0; i < count; i++) {
    if (!all) {
      CArchiveItemInfo info;
      RINOK(level.ReadItemInfo(i, info));
      if (!selection.Selects(info.PathParts, !info.IsDir))
        continue;
    }
    indices.push_back(i);
  }
  return S_OK;
}

}  // namespace

HRESULT ExtractArchives(CCodecs *codecs, const UStringVector &archivePaths,
                        const CSelectionNode &selection, const CExtractSettings &settings,
                        IOpenCallbackUI *openUi, IExtractCallbackUI *extractUi,
                        UString &errorMessage) {
  errorMessage.clear();
  uint64_t total = 0;
  for (const UString &path : archivePaths) {
    CFileInfo info;
    if (!FindFile(path, true, info))
      return Fail(errorMessage, kNoSuchArchive);
    if (info.IsDir())
      return Fail(errorMessage, L"can't decompress folder");
    total += info.Size;
  }

  // ecs holds the reference that keeps the object alive; ecsObj is only a typed view of it, for
  // calls outside the interface.
  CArchiveExtractCallback *ecsObj = new CArchiveExtractCallback;
  CMyComPtr<IArchiveExtractCallback> ecs(ecsObj);
  ecsObj->MultiArchives = archivePaths.size() > 1;
  ecsObj->PathMode = settings.PathMode;
  ecsObj->OverwriteMode = settings.OverwriteMode;
  ecsObj->InitCounters();

  if (archivePaths.size() > 1)
    RINOK(extractUi->SetTotal(total));

  uint64_t processed = 0;
  bool someArchiveClosed = false;
  for (const UString &path : archivePaths) {
    // Looked up again because the file may have changed since the first pass, and opening earlier
    // archives can take long. The size and time used below come from this lookup.
    CFileInfo info;
    if (!FindFile(path, true, info) || info.IsDir())
      return Fail(errorMessage, kNoSuchArchive);
    RINOK(extractUi->ReportArchiveOpening(path.c_str(), settings.TestMode));

    CArchiveChain chain;
    COpenRequest request;
    request.Codecs = codecs;
    request.FilePath = path;
    const HRESULT openResult = OpenAndFinish(chain, request, openUi);
    // A cancel returns before ReportArchiveOpened; other open failures go through that report
    // first.
    if (openResult == E_ABORT)
      return openResult;
    RINOK(extractUi->ReportArchiveOpened(codecs, chain, path.c_str(), openResult));
    if (openResult != S_OK) {
      someArchiveClosed = true;
      CFileInfo again;
      if (FindFile(path, false, again) && !again.IsDir())
        processed += again.Size;
      continue;
    }

    COpenedArchive &level = *chain.LastLevel();
    level.MTime = info.ModificationTime;
    level.MTimeDefined = true;
    UString outputDir = settings.OutputDirLiteral
                            ? settings.OutputDir
                            : ReplaceStars(settings.OutputDir, FileSafeName(level.DefaultName));

    std::vector<uint32_t> indices;
    RINOK(SelectItems(level, selection, indices));
    if (indices.empty()) {
      extractUi->ReportNoFiles();
      RINOK(extractUi->ReportExtractDone(S_OK));
    } else {
      if (outputDir.empty()) {
        outputDir = L"./";
      } else {
        // Cleared so that ResultFromErrno cannot pick up a value left by an earlier call.
        errno = 0;
        if (!NWindows::NFile::MakeDirPath(outputDir)) {
          const HRESULT result = ResultFromErrno();
          errorMessage = L"Can not create output directory: " + outputDir;
          return result;
        }
      }
      if (settings.CheckFreeSpace && !settings.TestMode && !settings.ToStandardOutput) {
        uint64_t needed = 0, available = 0;
        RINOK(SelectedUnpackSize(level, indices, needed));
        // When the free space cannot be found out, extraction goes ahead. An exact fit passes too:
        // 100 needed with 100 available is enough.
        if (FreeSpaceOf(outputDir, available) && needed > available) {
          errorMessage = NotEnoughSpaceText(outputDir, needed, available);
          return HresultFromErrno(ENOSPC);
        }
      }
      ecsObj->Init(settings.FsOptions, nullptr, &level, extractUi, settings.ToStandardOutput,
                   settings.TestMode, outputDir, UStringVector(), false,
                   info.Size + chain.VolumesSize);
      // The interface is optional: a handler without it extracts with its own defaults.
      CMyComPtr<IArchiveDecodeSettings> decodeSettings;
      if (level.Handler.QueryInterface(decodeSettings) == S_OK && decodeSettings)
        decodeSettings->SetDecodeSettings(settings.Decode.Threads, settings.Decode.MemoryBytes,
                                          settings.Decode.MinPieceBytes);
      HRESULT result = level.Handler->ExtractItems(indices.data(),
                                                   static_cast<uint32_t>(indices.size()),
                                                   settings.TestMode ? 1 : 0, ecs);
      // Folder times come last, since writing files into a folder changes its modification time.
      if (result == S_OK)
        result = ecsObj->ApplyFolderTimes();
      // The result itself does not end the loop; what the front end returns for it does. If it
      // answers S_OK to a failure, the next archive follows.
      RINOK(extractUi->ReportExtractDone(result));
    }
    processed += info.Size + chain.VolumesSize;
    if (!errorMessage.empty())
      return E_FAIL;
  }

  // A single archive that opened skips this; after a failed open, even a single one gets its final
  // progress here.
  if (archivePaths.size() > 1 || someArchiveClosed) {
    RINOK(extractUi->SetTotal(total));
    RINOK(extractUi->SetCompleted(&processed));
  }
  return S_OK;
}
