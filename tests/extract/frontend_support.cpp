/*
 * Drives the extraction code from tests and turns what it did into plain values to compare. The
 * recording front end logs each callback as a line of text and answers from fields that a test
 * sets before the run. A test usually writes an archive with MakeRawArchive, passes it with a
 * front end to Extract, then compares the logged calls and the tree from ReadTree. Extract hands
 * the same front end object over for both the opening and the extraction callbacks, so one log
 * holds both phases in order.
 */
#include "tests/extract/frontend_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "common/alloc_string.h"
#include "extract/extract_archives.h"
#include "extract/registry.h"
#include "extract/selection.h"
#include "tests/support/test_support.h"

namespace fe {

// The cast keeps the code at 32 bits, so E_ABORT reads "80004004" and S_OK "0".
std::string Hex(HRESULT r) {
  std::ostringstream s;
  s << std::hex << static_cast<uint32_t>(r);
  return s.str();
}

namespace {

// A null pointer becomes "-", which keeps "not given" apart from a value of 0.
std::string Opt(const uint64_t *v) { return v ? std::to_string(*v) : "-"; }

// Bytes from 0x80 up pass through unchanged, so UTF-8 names survive. The loop variable must be
// unsigned, or those bytes could be negative and be escaped as control characters.
std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// Each cast picks the base class that belongs to the interface, as their addresses inside the
// object differ. IUnknown goes through one fixed base, so that it gives the same pointer each
// time. IOpenCallbackUI can't be asked for here; Extract passes it directly. On an unknown id *out
// stays null and no reference is added.
HRESULT RecordingUi::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IFolderArchiveExtractCallback::kIid ||
      iid == IExtractCallbackUI::kIid)
    *out = static_cast<IExtractCallbackUI *>(this);
  else if (iid == IFolderArchiveExtractCallback2::kIid)
    *out = static_cast<IFolderArchiveExtractCallback2 *>(this);
  else if (iid == ICryptoGetTextPassword::kIid)
    *out = static_cast<ICryptoGetTextPassword *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT RecordingUi::SetTotal(uint64_t total) {
  Calls.push_back("SetTotal " + std::to_string(total));
  return S_OK;
}

HRESULT RecordingUi::SetCompleted(const uint64_t *completed) {
  Calls.push_back("SetCompleted " + Opt(completed));
  if (completed)
    CompletedValues.push_back(*completed);
  return S_OK;
}

// The times are left out of the log. The answer is passed on unchecked, so a test can also give
// one that doesn't exist.
HRESULT RecordingUi::AskReplace(const wchar_t *existName, const FILETIME *, const uint64_t *existSize,
                                const wchar_t *newName, const FILETIME *, const uint64_t *newSize,
                                int32_t *answer) {
  Calls.push_back("AskReplace " + Narrow(existName) + " " + Opt(existSize) + " " + Narrow(newName) + " " +
                  Opt(newSize));
  *answer = ReplaceAnswer;
  return S_OK;
}

HRESULT RecordingUi::ReportItemStart(const wchar_t *name, bool isFolder, int32_t askMode,
                                     const uint64_t *position) {
  // The position is added only when given: "ItemStart a file 0 @5" against "ItemStart a file 0".
  Calls.push_back("ItemStart " + Narrow(name) + (isFolder ? " dir " : " file ") +
                  std::to_string(askMode) + (position ? " @" + std::to_string(*position) : ""));
  ItemStarts.push_back(Narrow(name));
  return S_OK;
}

HRESULT RecordingUi::ReportError(const wchar_t *message) {
  Calls.push_back("Error " + Narrow(message));
  Errors.push_back(Narrow(message));
  return S_OK;
}

HRESULT RecordingUi::ReportItemResult(int32_t opRes, int32_t encrypted) {
  Calls.push_back("ItemResult " + std::to_string(opRes) + " " + std::to_string(encrypted));
  // The count starts at 1 and runs on across archives, so the default 0 never aborts. With 2, the
  // second result gives E_ABORT and later ones S_OK again.
  return ++itemResults_ == AbortAtItemResult ? E_ABORT : S_OK;
}

HRESULT RecordingUi::ReportArchiveOpening(const wchar_t *path, bool testMode) {
  Calls.push_back("Opening " + Narrow(path) + (testMode ? " test" : ""));
  return S_OK;
}

// Copies what tests need out of the chain. A later archive overwrites these fields, except that
// the default name keeps its earlier value when the chain has no level.
HRESULT RecordingUi::ReportArchiveOpened(CCodecs *, const CArchiveChain &chain, const wchar_t *path,
                                         HRESULT result) {
  Calls.push_back("Opened " + Narrow(path) + " " + Hex(result));
  OpenedIsOpen = chain.IsOpen;
  OpenedFailedPath = Narrow(chain.FailedPath);
  OpenedFailingFormat = chain.FailedState.FailingFormatIndex;
  if (const COpenedArchive *level = chain.LastLevel())
    OpenedDefaultName = Narrow(level->DefaultName);
  return S_OK;
}

HRESULT RecordingUi::ReportNoFiles() {
  Calls.push_back("NoFiles");
  return S_OK;
}

HRESULT RecordingUi::ReportExtractDone(HRESULT result) {
  Calls.push_back("ExtractDone " + Hex(result));
  // Giving S_OK for a failed archive lets a test see whether the run goes on with the next one.
  return PassThroughExtractDone ? result : S_OK;
}

HRESULT RecordingUi::SetPassword(const UString &) {
  // The password itself stays out of the log.
  Calls.push_back("SetPassword");
  return S_OK;
}

HRESULT RecordingUi::ReportNamedItemResult(int32_t opRes, int32_t encrypted, const wchar_t *name) {
  Calls.push_back("Named " + std::to_string(opRes) + " " + std::to_string(encrypted) + " " +
                  Narrow(name));
  return S_OK;
}

// Answers with the same Password field as AskOpenPassword; the log shows which of the two was
// asked.
HRESULT RecordingUi::GetTextPassword(BSTR *password) {
  Calls.push_back("GetTextPassword");
  return StringToAlloc(Wide(Password), password);
}

HRESULT RecordingUi::CheckOpenBreak() {
  Calls.push_back("CheckOpenBreak");
  return BreakResult;
}

HRESULT RecordingUi::ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) {
  Calls.push_back("OpenTotal " + Opt(files) + " " + Opt(bytes));
  return S_OK;
}

HRESULT RecordingUi::ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) {
  Calls.push_back("OpenProgress " + Opt(files) + " " + Opt(bytes));
  return S_OK;
}

HRESULT RecordingUi::ReportOpenDone() {
  Calls.push_back("OpenDone");
  return OpenDoneResult;
}

HRESULT RecordingUi::AskOpenPassword(BSTR *password) {
  Calls.push_back("AskOpenPassword");
  return StringToAlloc(Wide(Password), password);
}

// Matches only at the start of a line, so an error text that mentions one of these words stays.
// SetTotal is kept.
std::vector<std::string> RecordingUi::Sequence() const {
  std::vector<std::string> out;
  for (const std::string &c : Calls)
    if (c.rfind("SetCompleted", 0) != 0 && c.rfind("OpenProgress", 0) != 0 &&
        c.rfind("OpenTotal", 0) != 0 && c.rfind("CheckOpenBreak", 0) != 0)
      out.push_back(c);
  return out;
}

// The ASSERT checks leave only this function, so a caller goes on after a failure here, with the
// test already marked as failed.
void MakeRawArchive(const std::string &archive, const std::vector<RawItem> &items) {
  std::string json = "[";
  bool readableByBsdtar = true;
  for (size_t i = 0; i < items.size(); i++) {
    const RawItem &it = items[i];
    json += i ? ",\n{" : "{";
    json += "\"name\":" + JsonString(it.name);
    json += ",\"data\":" + JsonString(it.data);
    if (it.dir)
      json += ",\"dir\":true";
    if (it.anti)
      json += ",\"anti\":true";
    // Optional values are written only when set, so an attribute of 0 differs from no attribute.
    if (it.attrib)
      json += ",\"attrib\":" + std::to_string(*it.attrib);
    if (it.link)
      json += ",\"link\":" + JsonString(*it.link);
    if (it.mtime)
      json += ",\"mtime\":" + std::to_string(*it.mtime);
    json += "}";
    // One empty name is enough to send the whole archive to the py7zr check.
    readableByBsdtar = readableByBsdtar && !it.name.empty();
  }
  json += "]";
  const std::string layoutFile = archive + ".json";
  sfxtest::WriteFile(layoutFile, json);
  const std::string script = sfxtest::SourceDir() + "/tests/support/raw7z.py";
  const auto made = sfxtest::Run({sfxtest::SystemPython(), script, archive, layoutFile});
  // Removed before the exit code is checked, so a failed script leaves no layout file behind.
  unlink(layoutFile.c_str());
  ASSERT_EQ(made.exitCode, 0) << made.output;

  // The independent reader must list exactly the names we stored.
  std::string expected;
  // bsdtar lists a folder "d" as "d/", py7zr as "d".
  for (const RawItem &it : items)
    expected += it.name + (it.dir && readableByBsdtar ? "/" : "") + "\n";
  if (readableByBsdtar) {
    const auto listed = sfxtest::Run({"bsdtar", "-tf", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, expected);
  } else {
    const std::string code =
        "import py7zr,sys\n"
        "with py7zr.SevenZipFile(sys.argv[1]) as z:\n"
        "  sys.stdout.write(''.join(f.filename+'\\n' for f in z.list()))\n";
    const auto listed = sfxtest::Run({sfxtest::SystemPython(), "-c", code, archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, expected);
  }
}

// Puts the mode in the upper 16 bits, with 0x10 for a folder and 0x20 for anything else below.
// 0100644 gives 0x81A48020 and 040755 gives 0x41ED8010.
uint32_t UnixAttrib(unsigned mode) {
  const bool isDir = (mode & S_IFMT) == S_IFDIR;
  return (static_cast<uint32_t>(mode) << 16) | 0x8000u | (isDir ? 0x10u : 0x20u);
}

namespace {

// Adds the entries below root/rel to out and calls itself for each subfolder; a folder that can't
// be opened adds nothing.
void Walk(const std::string &root, const std::string &rel, std::map<std::string, TreeEntry> &out) {
  DIR *d = opendir((root + (rel.empty() ? "" : "/" + rel)).c_str());
  if (!d)
    return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  // The names are gathered first so that the handle is closed before the recursion, and deep trees
  // don't pile up open folders.
  closedir(d);
  for (const std::string &name : names) {
    const std::string r = rel.empty() ? name : rel + "/" + name;
    const std::string full = root + "/" + r;
    struct stat st;
    // lstat describes a link itself, so a link to a folder is recorded and not entered.
    if (lstat(full.c_str(), &st) != 0)
      continue;
    TreeEntry entry;
    // Drops the file type but keeps the set-id and sticky bits.
    entry.mode = st.st_mode & 07777;
    entry.mtime = st.st_mtime;
    if (S_ISDIR(st.st_mode)) {
      entry.type = 'd';
      out[r] = entry;
      Walk(root, r, out);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      entry.type = 'l';
      char buf[4096];
      const ssize_t n = readlink(full.c_str(), buf, sizeof buf);
      // readlink adds no terminator, so its result is the length; a failure (-1) gives an empty
      // target.
      entry.content.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      entry.type = 'f';
      entry.content = sfxtest::ReadFile(full);
    }
    out[r] = entry;
  }
}

}  // namespace

// The map sorts by path, so the order in which the folder was read doesn't matter.
std::map<std::string, TreeEntry> ReadTree(const std::string &root) {
  std::map<std::string, TreeEntry> out;
  Walk(root, "", out);
  return out;
}

// umask can be read only by setting it, so 0 is in force until the second call. The mask belongs
// to the whole process, so no other thread should create files meanwhile.
unsigned CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

HRESULT Extract(const std::vector<std::string> &archives, const std::string &outDir,
                RecordingUi &ui, UString *errorMessage, const CExtractSettings *settings) {
  CMyComPtr<CCodecs> codecs(new CCodecs);
  codecs->LoadRegistry();
  CSelectionRules rules;
  rules.AddPendingRule(true, L"*", true, true);
  // Has to run before Prefixes[0] is used below: until then the rule is only queued.
  rules.CommitPendingRules(NPathMode::kFullPaths);
  const CExtractSettings defaults = InstallerExtractSettings(Wide(outDir));
  UStringVector paths;
  for (const std::string &a : archives)
    paths.push_back(Wide(a));
  UString error;
  // outDir counts only when settings is null. The front end goes in twice, once for each callback
  // role.
  const HRESULT res = ExtractArchives(codecs, paths, rules.Prefixes[0].Head,
                                      settings ? *settings : defaults, &ui, &ui, error);
  if (errorMessage)
    *errorMessage = error;
  return res;
}

}  // namespace fe
