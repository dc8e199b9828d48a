/*
 * Answers a handler's questions while an archive is being opened: the properties of the current
 * file, further volumes by name, and the password. BindToFile or SetSubArchiveName comes first and
 * decides whether answers come from a file on disk or from a bare name. Each volume handed out
 * gets an entry at the same index in three lists, and its stream clears the used flag when
 * destroyed. Progress and password requests go on to the front end, if one is set.
 */
#include "extract/open_callback.h"

#include <cerrno>

#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "common/guarded_call.h"

using NWindows::NFile::CFileInfo;
using NWindows::NFile::FindFile;
using NWindows::NFile::FullPathOf;

HRESULT COpenCallbackImp::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  // The casts pick one base each, as every interface has its own pointer. IUnknown shares the
  // volume interface's, so asking for it gives the same pointer each time, as COM requires.
  if (iid == IID_IUnknown || iid == IArchiveOpenVolumeCallback::kIid)
    *out = static_cast<IArchiveOpenVolumeCallback *>(this);
  else if (iid == IArchiveOpenSetSubArchiveName::kIid)
    *out = static_cast<IArchiveOpenSetSubArchiveName *>(this);
  else if (iid == ICryptoGetTextPassword::kIid)
    *out = static_cast<ICryptoGetTextPassword *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT COpenCallbackImp::BindToFile(const UString &folderPrefix, const UString &fileName) {
  FolderPrefix = folderPrefix;
  errno = 0;
  if (!FindFile(folderPrefix + fileName, true, FileInfo))
    return ResultFromErrno();
  // The three lists are emptied together because one index serves them all.
  FileNames.clear();
  FileNames_WasUsed.clear();
  FileSizes.clear();
  SubArchiveMode = false;
  PasswordWasAsked = false;
  return S_OK;
}

// Leaves FolderPrefix and the volume lists as they are, so later volumes are still looked up in
// the folder bound first.
bool COpenCallbackImp::BindSecondFile(const UString &path) {
  return FindFile(path, false, FileInfo) && !FileInfo.IsDir();
}

HRESULT COpenCallbackImp::SetOpenTotal(const uint64_t *files, const uint64_t *bytes) {
  return GuardedCall([&] { return Callback ? Callback->ReportOpenTotal(files, bytes) : S_OK; });
}

HRESULT COpenCallbackImp::SetOpenCompleted(const uint64_t *files, const uint64_t *bytes) {
  return GuardedCall([&] { return Callback ? Callback->ReportOpenProgress(files, bytes) : S_OK; });
}

HRESULT COpenCallbackImp::GetVolumeProperty(PROPID propID, PROPVARIANT *value) {
  return GuardedCall([&] {
    // A property not handled below is returned as an empty value with S_OK, not as an error; in
    // sub-archive mode that is everything but the name.
    CPropVariant prop;
    if (SubArchiveMode) {
      if (propID == kpidName)
        prop = SubArchiveName;
    } else {
      switch (propID) {
        case kpidName: prop = FileInfo.Name; break;
        case kpidIsDir: prop = FileInfo.IsDir(); break;
        case kpidSize: prop = FileInfo.Size; break;
        case kpidAttrib: prop = FileInfo.Attributes; break;
        case kpidCTime: prop = FileInfo.CreationTime; break;
        case kpidATime: prop = FileInfo.AccessTime; break;
        case kpidMTime: prop = FileInfo.ModificationTime; break;
        default: break;
      }
    }
    prop.Detach(value);
    return S_OK;
  });
}

HRESULT COpenCallbackImp::GetVolumeStream(const wchar_t *name, IInStream **inStream) {
  return GuardedCall([&]() -> HRESULT {
    *inStream = nullptr;
    if (SubArchiveMode)
      return S_FALSE;
    // Asked before the disk is touched, so the front end can stop the open between volumes.
    if (Callback)
      RINOK(Callback->CheckOpenBreak());
    UString fullPath;
    if (!FullPathOf(FolderPrefix + name, fullPath))
      return S_FALSE;
    CFileInfo info;
    if (!FindFile(fullPath, true, info) || info.IsDir())
      return S_FALSE;
    CMyComPtr<CInFileStreamVol> stream(new CInFileStreamVol);
    errno = 0;
    if (!stream->Open(fullPath))
      return ResultFromErrno();
    // Entries are added only once the stream is open, so a volume that fails leaves none. The
    // first volume gets index 0, the next 1.
    FileSizes.push_back(info.Size);
    FileNames.push_back(name);
    FileNames_WasUsed.push_back(true);
    stream->FileIndex = static_cast<unsigned>(FileNames.size() - 1);
    stream->OpenCallbackImp = this;
    stream->OpenCallbackRef = this;
    *inStream = stream.Detach();
    return S_OK;
  });
}

HRESULT COpenCallbackImp::GetTextPassword(BSTR *password) {
  return GuardedCall([&]() -> HRESULT {
    if (!Callback)
      return E_NOTIMPL;
    // Set before asking, so a prompt that is cancelled or fails still counts; without a front end
    // it stays false.
    PasswordWasAsked = true;
    return Callback->AskOpenPassword(password);
  });
}

HRESULT COpenCallbackImp::SetSubArchiveName(const wchar_t *name) {
  return GuardedCall([&] {
    // Stays on until the next successful BindToFile.
    SubArchiveMode = true;
    SubArchiveName = name;
    return S_OK;
  });
}

CInFileStreamVol::~CInFileStreamVol() {
  // The reference is unset in a stream whose Open failed, which has no entry to clear. The range
  // test covers lists that a later BindToFile has emptied.
  if (OpenCallbackRef && FileIndex < OpenCallbackImp->FileNames_WasUsed.size())
    OpenCallbackImp->FileNames_WasUsed[FileIndex] = false;
}
