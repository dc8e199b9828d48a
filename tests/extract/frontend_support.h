// Test helpers for the extraction front-end: a front end that records every
// call, hostile archives written by tests/support/raw7z.py, and a reader
// for the tree an extraction left on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "common/interfaces.h"
#include "extract/extract_callback_ui.h"
#include "extract/extract_settings.h"
#include "extract/open_archive.h"

namespace fe {

using sfxtest::Narrow;
using sfxtest::Wide;

// A result code as lower-case hexadecimal, as the recording front end logs it.
std::string Hex(HRESULT r);

// A front end that records its calls as text, for sequence checks.
// Reference counted: create it with new and hold it in a CMyComPtr.
class RecordingUi : public IExtractCallbackUI,
                    public IFolderArchiveExtractCallback2,
                    public ICryptoGetTextPassword,
                    public IOpenCallbackUI,
                    public CMyUnknownImp {
 public:
  HRESULT QueryInterface(REFIID iid, void **out) override;
  Z7_COM_ADDREF_RELEASE

  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t *completed) override;
  HRESULT AskReplace(const wchar_t *existName, const FILETIME *existTime, const uint64_t *existSize,
                     const wchar_t *newName, const FILETIME *newTime, const uint64_t *newSize,
                     int32_t *answer) override;
  HRESULT ReportItemStart(const wchar_t *name, bool isFolder, int32_t askMode,
                          const uint64_t *position) override;
  HRESULT ReportError(const wchar_t *message) override;
  HRESULT ReportItemResult(int32_t opRes, int32_t encrypted) override;
  HRESULT ReportArchiveOpening(const wchar_t *path, bool testMode) override;
  HRESULT ReportArchiveOpened(CCodecs *codecs, const CArchiveChain &chain, const wchar_t *path,
                              HRESULT result) override;
  HRESULT ReportNoFiles() override;
  HRESULT ReportExtractDone(HRESULT result) override;
  HRESULT SetPassword(const UString &password) override;
  HRESULT ReportNamedItemResult(int32_t opRes, int32_t encrypted, const wchar_t *name) override;
  HRESULT GetTextPassword(BSTR *password) override;

  HRESULT CheckOpenBreak() override;
  HRESULT ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenDone() override;
  HRESULT AskOpenPassword(BSTR *password) override;

  // Calls without the progress reports (SetCompleted, open progress).
  std::vector<std::string> Sequence() const;
  std::vector<std::string> Calls;
  std::vector<std::string> Errors;           // ReportError texts
  std::vector<std::string> ItemStarts;       // names given to ReportItemStart
  std::vector<uint64_t> CompletedValues;     // SetCompleted values given
  // The chain as the driver reported it opened.
  bool OpenedIsOpen = false;
  std::string OpenedDefaultName;
  std::string OpenedFailedPath;
  int32_t OpenedFailingFormat = -2;

  // Answers.
  int32_t ReplaceAnswer = 0;
  HRESULT OpenDoneResult = S_OK;
  HRESULT BreakResult = S_OK;  // answer of CheckOpenBreak
  int AbortAtItemResult = 0;  // E_ABORT from the n-th ReportItemResult (1-based)
  bool PassThroughExtractDone = true;  // else ReportExtractDone gives S_OK
  std::string Password;

 private:
  int itemResults_ = 0;
};

// One item of a hand-made archive (see raw7z.py).
struct RawItem {
  std::string name;
  std::string data;
  bool dir = false;
  bool anti = false;
  std::optional<uint32_t> attrib;
  std::optional<std::string> link;
  std::optional<uint64_t> mtime;
};
// Writes the archive and checks that an independent reader lists exactly
// these names (bsdtar, or py7zr when bsdtar cannot read such names).
void MakeRawArchive(const std::string &archive, const std::vector<RawItem> &items);

uint32_t UnixAttrib(unsigned mode);  // attribute word carrying st_mode

struct TreeEntry {
  char type = '?';      // 'd' folder, 'f' file, 'l' link
  unsigned mode = 0;    // permission bits
  std::string content;  // file data or link target
  int64_t mtime = 0;
};
// Every entry below root (links not followed), by relative path.
std::map<std::string, TreeEntry> ReadTree(const std::string &root);
unsigned CurrentUmask();


// Runs ExtractArchives with the registry, the selection "*" and the
// installer's settings (full paths, overwrite) into outDir.
HRESULT Extract(const std::vector<std::string> &archives, const std::string &outDir,
                RecordingUi &ui, UString *errorMessage = nullptr,
                const CExtractSettings *settings = nullptr);

}  // namespace fe
