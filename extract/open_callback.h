// The callback object the engine talks to while it opens an archive:
// progress and password requests go to the front end, and further volume
// files next to the archive are looked up and opened on request.
#pragma once

#include <vector>

#include "common/interfaces.h"
#include "common/strings.h"
#include "extract/extract_callback_ui.h"
#include "extract/file_streams.h"
#include "extract/file_system.h"

class COpenCallbackImp : public IArchiveOpenCallback,
                         public IArchiveOpenVolumeCallback,
                         public IArchiveOpenSetSubArchiveName,
                         public ICryptoGetTextPassword,
                         public CMyUnknownImp {
 public:
  // Answers IUnknown and IArchiveOpenVolumeCallback with the volume face,
  // IArchiveOpenSetSubArchiveName and ICryptoGetTextPassword; nothing else.
  HRESULT QueryInterface(REFIID iid, void **out) override;
  Z7_COM_ADDREF_RELEASE

  HRESULT SetOpenTotal(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT SetOpenCompleted(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT GetVolumeProperty(PROPID propID, PROPVARIANT *value) override;
  HRESULT GetVolumeStream(const wchar_t *name, IInStream **inStream) override;
  HRESULT GetTextPassword(BSTR *password) override;
  HRESULT SetSubArchiveName(const wchar_t *name) override;

  // Binds to the archive file prefix + name (links followed); the system
  // error (ENOENT) when the file is not there.
  HRESULT BindToFile(const UString &folderPrefix, const UString &fileName);
  // Looks up a sibling file (links not followed); true when it is a file.
  bool BindSecondFile(const UString &path);

  UString FolderPrefix;
  NWindows::NFile::CFileInfo FileInfo;
  bool SubArchiveMode = false;
  UString SubArchiveName;
  // Volume files opened through GetVolumeStream, in order of opening.
  UStringVector FileNames;
  std::vector<bool> FileNames_WasUsed;
  std::vector<uint64_t> FileSizes;
  bool PasswordWasAsked = false;
  IOpenCallbackUI *Callback = nullptr;  // borrowed, may be none
};

// A volume stream that marks its file unused again when it goes away.
class CInFileStreamVol : public CInFileStream {
 public:
  CInFileStreamVol() : CInFileStream(true) {}
  ~CInFileStreamVol() override;

  unsigned FileIndex = 0;
  COpenCallbackImp *OpenCallbackImp = nullptr;
  CMyComPtr<IArchiveOpenCallback> OpenCallbackRef;
};
