// Opening one archive path into a chain of levels, with the sibling-file
// fallback for a file that holds no archive itself.
#include "extract/open_archive.h"

#include <cerrno>

#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "extract/file_streams.h"
#include "extract/file_system.h"
#include "extract/open_callback.h"
#include "extract/registry.h"

using NWindows::NFile::FullPathOf;

HRESULT OpenAndFinish(CArchiveChain &chain, COpenRequest &request, IOpenCallbackUI *openUi) {
  const HRESULT result = OpenWithCallback(chain, request, openUi);
  if (openUi) {
    // Called whatever the open returned, so the front end hears the end of a failed open too.
    const HRESULT done = openUi->ReportOpenDone();
    if (done != S_OK)
      return done;
  }
  return result;
}

HRESULT OpenWithCallback(CArchiveChain &chain, COpenRequest &request, IOpenCallbackUI *openUi) {
  chain.VolumesSize = 0;
  // The raw pointer reaches members the interface does not offer; the smart pointer beside it
  // keeps the object alive.
  COpenCallbackImp *callbackObj = new COpenCallbackImp;
  CMyComPtr<IArchiveOpenCallback> callback(callbackObj);
  callbackObj->Callback = openUi;

  if (!request.InStream) {
    UString fullPath;
    if (!FullPathOf(request.FilePath, fullPath))
      fullPath = request.FilePath;
    const size_t slash = fullPath.rfind(L'/');
    // The prefix keeps its slash, so prefix + name is the path again: "/d/a.7z" splits into "/d/"
    // and "a.7z". Without a slash the prefix is empty.
    const size_t nameStart = slash == UString::npos ? 0 : slash + 1;
    RINOK(callbackObj->BindToFile(fullPath.substr(0, nameStart), fullPath.substr(nameStart)));
  } else {
    // A given stream has no file to look up, so the callback answers with a name only and refuses
    // further volumes.
    callbackObj->SetSubArchiveName(request.FilePath.c_str());
  }

  request.OpenCallback = callback;
  request.OpenCallbackObj = callbackObj;
  const HRESULT result = OpenLevels(chain, request);
  // Copied before the result is tested, so that a failed open also tells whether a password was
  // asked for.
  chain.PasswordWasAsked = callbackObj->PasswordWasAsked;
  // The callback borrows openUi, which the caller may drop after this call.
  request.OpenCallback.Release();
  request.OpenCallbackObj = nullptr;
  if (result != S_OK)
    return result;

  // A volume's flag goes false when its stream is destroyed, so only volumes whose streams are
  // still held after the open are listed and counted.
  for (size_t i = 0; i < callbackObj->FileNames_WasUsed.size(); i++) {
    if (callbackObj->FileNames_WasUsed[i]) {
      chain.VolumePaths.push_back(callbackObj->FolderPrefix + callbackObj->FileNames[i]);
      chain.VolumesSize += callbackObj->FileSizes[i];
    }
  }
  return S_OK;
}

HRESULT OpenLevels(CArchiveChain &chain, COpenRequest &request) {
  chain.FailedState.ResetErrors();
  chain.FailedPath.clear();
  // Removes the levels from the last to the first, an order that clearing the vector would not
  // promise.
  while (!chain.Levels.empty())
    chain.Levels.pop_back();
  chain.IsOpen = false;

  std::unique_ptr<COpenedArchive> level(new COpenedArchive);
  level->Path = request.FilePath;
  level->FilePath = request.FilePath;
  level->SubFileIndex = -1;
  const HRESULT result = OpenFromFile(*level, request);
  if (result != S_OK) {
    // Only S_FALSE leaves a failed state and path behind; for other codes the result itself is the
    // whole report.
    if (result == S_FALSE) {
      chain.FailedState = level->FailedState;
      chain.FailedPath = level->Path;
    }
    return result;
  }
  chain.Levels.push_back(std::move(level));

  // A handler may name a main sub-file to open as a further level; the 7z
  // handler never does, so the chain ends with this level.
  CPropVariant mainSubfile;
  // The level has been moved into the chain, so it is reached through LastLevel. If this query
  // fails, the level stays there but IsOpen remains false.
  RINOK(chain.LastLevel()->Handler->GetArcProperty(kpidMainSubfile, &mainSubfile));

  chain.IsOpen = !chain.Levels.empty();
  return S_OK;
}

namespace {

// Opens path for reading (through a link to its target); null on failure
// with errno set.
CMyComPtr<IInStream> OpenFileStream(const UString &path) {
  CMyComPtr<CInFileStream> stream(new CInFileStream(true));
  if (!stream->Open(path))
    return CMyComPtr<IInStream>();
  return CMyComPtr<IInStream>(stream);
}

}  // namespace

HRESULT OpenFromFile(COpenedArchive &level, COpenRequest &request) {
  bool streamCreated = false;
  if (!request.InStream) {
    level.Path = level.FilePath;
    // Cleared so that ResultFromErrno cannot pick up a value left by an earlier call.
    errno = 0;
    CMyComPtr<IInStream> stream = OpenFileStream(level.Path);
    if (!stream)
      return ResultFromErrno();
    request.InStream = stream;
    level.IgnoreSplit = true;
    streamCreated = true;
  }
  const HRESULT result = OpenOnStream(level, request);
  level.IgnoreSplit = false;
  // Sibling files are tried only when this call opened the path itself and no format accepted it.
  // A file recognised as an archive but failing to open keeps its own error state instead.
  if (result != S_FALSE || !streamCreated || !request.OpenCallbackObj ||
      level.FailedState.LooksLikeArchive())
    return result;

  if (level.FilePath.empty())
    return S_FALSE;
  for (const auto &format : request.Codecs->Formats) {
    if (EqualsAsciiNoCase(format->Name, "Split"))
      continue;
    // For "a.bin" and a format with the extension "7z", this tries "a.bin.7z.001" and then
    // "a.bin.7z".
    const UString base = level.FilePath + L"." + format->FirstExtension();
    level.Path = base + L".001";
    // A successful bind also makes the callback's file properties describe the sibling, so it has
    // to come before OpenOnStream.
    bool found = request.OpenCallbackObj->BindSecondFile(level.Path);
    if (!found) {
      level.Path = base;
      found = request.OpenCallbackObj->BindSecondFile(level.Path);
    }
    if (!found)
      continue;
    CMyComPtr<IInStream> stream = OpenFileStream(level.Path);
    if (!stream)
      continue;
    request.InStream = stream;
    // Reset by hand because ResetErrors leaves this index alone; otherwise the first file's
    // failure would show up in the sibling's state.
    level.FailedState.FailingFormatIndex = -1;
    level.FailedState.ResetErrors();
    // Any other result, even a system error, just moves on to the next format.
    if (OpenOnStream(level, request) == S_OK)
      return S_OK;
  }
  return S_FALSE;
}
