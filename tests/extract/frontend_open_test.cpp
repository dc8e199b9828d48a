// Archive opening: the default name, bool properties, the open state, item
// paths, the order in which formats are tried, and the open callback with
// its volume streams and password requests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/alloc_string.h"
#include "extract/open_archive.h"
#include "extract/open_callback.h"
#include "extract/registry.h"
#include "tests/extract/frontend_fake_archive.h"
#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::FakeArchive;
using fe::FakeFile;
using fe::FakeFolder;
using fe::RecordingUi;

namespace {

// The last extension is dropped whether or not it matches the format's own, and the added
// extension is then appended, so "x.gz" opened as tgz gives "x.tar". A leading dot starts no
// extension, and trailing spaces go, as "pkg .7z" shows. When there is nothing to strip and
// nothing to add, "~" is appended, so the result still differs from the archive's own file name.
TEST(DefaultName, FollowsTheArchiveFileName) {
  const struct {
    const char *file, *ext, *addExt, *expected;
  } cases[] = {
      {"setup", "7z", "", "setup~"},         {"setup.bin", "7z", "", "setup"},
      {"Data.7Z", "7z", "", "Data"},          {"a.tar.7z", "7z", "", "a.tar"},
      {"a.tgz", "tgz", ".tar", "a.tar"},      {"x.gz", "tgz", ".tar", "x.tar"},
      {"noext", "tgz", ".tar", "noext.tar"},  {".hidden", "7z", "", ".hidden~"},
      {"7z", "7z", "", "7z~"},                {"pkg .7z", "7z", "", "pkg"},
      {"..7z", "7z", "", "."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sfxtest::Narrow(DefaultNameFor(sfxtest::Wide(c.file), sfxtest::Wide(c.ext), sfxtest::Wide(c.addExt))), c.expected)
        << c.file;
  }
}

TEST(ArchiveFlags, ReadBoolPropertiesStrictly) {
  CMyComPtr<FakeArchive> fake(new FakeArchive);
  fake->Items = {FakeFile(L"f", "")};
  // Slot 0 is left as a default CPropVariant, which stands for a property the handler does not
  // have: that reads as false with S_OK, whereas the number in slot 3 is a type error.
  std::vector<CPropVariant> values(5);
  values[1] = true;
  values[2] = false;
  values[3] = uint32_t{1};
  values[4].vt = VT_BOOL;  // any non-zero value counts as true
  values[4].boolVal = 1;
  const struct {
    HRESULT result;
    bool flag;
  } expected[] = {{S_OK, false}, {S_OK, true}, {S_OK, false}, {E_FAIL, false}, {S_OK, true}};
  for (size_t i = 0; i < values.size(); i++) {
    SCOPED_TRACE(i);
    fake->ArcProps[kpidIsTree] = values[i];
    fake->Items[0].props[kpidEncrypted] = values[i];
    // Starting from true shows that the call itself writes false, including in the E_FAIL row, so
    // a caller does not keep a stale value after a failure.
    bool flag = true;
    EXPECT_EQ(GetArchiveFlag(fake, kpidIsTree, flag), expected[i].result);
    EXPECT_EQ(flag, expected[i].flag);
    flag = true;
    EXPECT_EQ(GetItemFlag(fake, 0, kpidEncrypted, flag), expected[i].result);
    EXPECT_EQ(flag, expected[i].flag);
  }
  bool flag = true;
  // The fake has one item, so index 7 makes the property call itself fail. That error is passed on
  // unchanged instead of becoming E_FAIL, and the flag is still cleared.
  EXPECT_EQ(GetItemFlag(fake, 7, kpidEncrypted, flag), E_INVALIDARG);  // failing call
  EXPECT_FALSE(flag);
}

// One row of handler answers and the state expected from them. openResult is what the handler's
// Open is taken to have returned, while result is what ReadOpenState returns; the fields after
// result are compared only when result is S_OK.
struct OpenStateCase {
  const char *name;
  HRESULT openResult;
  std::map<PROPID, CPropVariant> props;
  HRESULT result;
  bool flagsDefined;
  uint32_t errorFlags, warningFlags;
  const char *errorMessage, *warningMessage;
  bool phyDefined;
  int64_t offset;
  bool tail, unexpectedEnd;
  uint64_t tailSize, availSize;
};

// One helper for each value type, because the overload of the assignment sets the variant's type
// and the outcome depends on it: VI(-8) has to stay a signed 32-bit value to come out as offset
// -8.
CPropVariant V(uint32_t v) { CPropVariant p; p = v; return p; }
CPropVariant V64(uint64_t v) { CPropVariant p; p = v; return p; }
CPropVariant VI(int32_t v) { CPropVariant p; p = v; return p; }
CPropVariant VS(const wchar_t *s) { CPropVariant p; p = s; return p; }

TEST(OpenState, ReadsFlagsMessagesAndSizes) {
  // All sizes in the table are worked out against these 1000 bytes. In Tail, 100 + 600 ends at
  // 700, which leaves a tail of 300. In UnexpectedEnd, 100 + 950 is 50 past the end, so only 1000
  // - 100 = 900 bytes are available. An offset of -8 gives 1008, and one of 1200 gives 0 and does
  // not wrap around.
  const uint64_t fileSize = 1000;
  // A 64-bit flags value keeps its low 32 bits, so 0x100000040 reads as 0x40. After S_FALSE the
  // sizes are read only if the error flags still let the file count as an archive: flag value 1
  // skips the badly typed size, flag value 2 reads it.
  const OpenStateCase cases[] = {
      {"Nothing", S_OK, {}, S_OK, false, 0, 0, "", "", false, 0, false, false, 0, 1000},
      {"Flags32And64", S_OK, {{kpidErrorFlags, V(2)}, {kpidWarningFlags, V64(0x100000040ull)}},
       S_OK, true, 2, 0x40, "", "", false, 0, false, false, 0, 1000},
      {"Messages", S_OK, {{kpidErrorMsg, VS(L"bad")}, {kpidWarning, V(1)}}, S_OK, false, 0, 0,
       "bad", "Unknown warning", false, 0, false, false, 0, 1000},
      {"OtherMessageType", S_OK, {{kpidErrorMsg, V(3)}}, S_OK, false, 0, 0, "Unknown error", "",
       false, 0, false, false, 0, 1000},
      {"Tail", S_OK, {{kpidPhySize, V64(600)}, {kpidOffset, V(100)}}, S_OK, false, 0, 0, "", "",
       true, 100, true, false, 300, 600},
      {"UnexpectedEnd", S_OK, {{kpidPhySize, V(950)}, {kpidOffset, V64(100)}}, S_OK, false, 0, 0,
       "", "", true, 100, false, true, 0, 900},
      {"NegativeOffsetSignExtended", S_OK, {{kpidOffset, VI(-8)}}, S_OK, false, 0, 0, "", "",
       false, -8, false, false, 0, 1008},
      {"OffsetPastTheEnd", S_OK, {{kpidOffset, V(1200)}}, S_OK, false, 0, 0, "", "", false, 1200,
       false, false, 0, 0},
      {"BadSizeType", S_OK, {{kpidPhySize, VS(L"x")}}, E_FAIL, false, 0, 0, "", "", false, 0,
       false, false, 0, 1000},
      // A rejected file that does not look like an archive: sizes unread.
      {"RejectedSkipsSizes", S_FALSE, {{kpidErrorFlags, V(1)}, {kpidPhySize, VS(L"x")}}, S_OK,
       true, 1, 0, "", "", false, 0, false, false, 0, 1000},
      {"RejectedButArchive", S_FALSE, {{kpidErrorFlags, V(2)}, {kpidPhySize, V(10)}}, S_OK, true,
       2, 0, "", "", true, 0, true, false, 990, 10},
  };
  for (const OpenStateCase &c : cases) {
    SCOPED_TRACE(c.name);
    CMyComPtr<FakeArchive> fake(new FakeArchive);
    fake->ArcProps = c.props;
    COpenedArchive level;
    level.FileSize = fileSize;
    level.State.TailPresent = true;  // stale state is cleared
    EXPECT_EQ(level.ReadOpenState(fake, 0, c.openResult), c.result);
    // After a failure the state is not compared, so the last columns of BadSizeType are only there
    // to fill the row.
    if (c.result != S_OK)
      continue;
    EXPECT_EQ(level.State.ErrorFlagsDefined, c.flagsDefined);
    EXPECT_EQ(level.State.ErrorFlags, c.errorFlags);
    EXPECT_EQ(level.State.WarningFlags, c.warningFlags);
    EXPECT_EQ(sfxtest::Narrow(level.State.ErrorMessage), c.errorMessage);
    EXPECT_EQ(sfxtest::Narrow(level.State.WarningMessage), c.warningMessage);
    EXPECT_EQ(level.PhySizeDefined, c.phyDefined);
    EXPECT_EQ(level.Offset, c.offset);
    EXPECT_EQ(level.State.TailPresent, c.tail);
    EXPECT_EQ(level.State.UnexpectedEnd, c.unexpectedEnd);
    EXPECT_EQ(level.State.TailSize, c.tailSize);
    EXPECT_EQ(level.AvailSize, c.availSize);
  }
}

// Flags are stricter than messages: a message of the wrong type becomes "Unknown error", but flags
// of the wrong type have no usable value and fail the whole read.
TEST(OpenState, FlagsOfAnotherTypeFail) {
  for (const PROPID id : {kpidErrorFlags, kpidWarningFlags}) {
    CMyComPtr<FakeArchive> fake(new FakeArchive);
    fake->ArcProps[id] = VS(L"flags");
    COpenedArchive level;
    EXPECT_EQ(level.ReadOpenState(fake, 0, S_OK), E_FAIL) << "property " << id;
  }
}

// Builds a raw name as low byte, high byte, ending in a zero unit. Only the low 16 bits of each
// character are kept, so characters above U+FFFF must be passed as surrogate pairs: 0xd83d becomes
// 3d d8. An empty string still yields two bytes, which makes it a raw name that is present but
// empty.
std::vector<uint8_t> Utf16(const std::wstring &s) {
  std::vector<uint8_t> bytes;
  for (const wchar_t c : s) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(ItemPath, RawNameThenPathThenDefaultName) {
  CMyComPtr<FakeArchive> fake(new FakeArchive);
  fake->Items = {FakeFile(L"prop/name", "a"), FakeFile(L"prop/name", "b"), FakeFile(L"", "c"),
                 FakeFile(L"", "d"), FakeFolder(L""), FakeFile(L"gone", "e")};
  fake->Items[0].rawPath = Utf16(L"raw/\x00e9t\xd83d\xde00");  // units widened one by one
  fake->Items[1].rawPath = Utf16(L"");                      // empty raw name: use property
  fake->Items[3].props[kpidExtension] = L"txt";
  fake->Items[5].props[kpidIsDeleted] = true;
  COpenedArchive level;
  // The same fake serves both as the handler and as the source of raw names, so each item can
  // offer both kinds of name and the test sees which one wins.
  level.Handler = fake;
  level.RawProps = fake;
  level.DefaultName = L"setup~";
  // Each row lists the expected path of items 0 to 5. With both flags set, item 0 falls back from
  // its raw name to the path property and the deleted item gains its prefix. The default name
  // replaces an empty path for files only, with the item's extension added if it has one; the
  // folder keeps its empty path.
  const struct {
    bool isTree, askDeleted;
    std::vector<std::wstring> paths;
  } cases[] = {
      {false, false, {L"raw/\x00e9t\xd83d\xde00", L"prop/name", L"setup~", L"setup~.txt", L"", L"gone"}},
      {true, true, {L"prop/name", L"prop/name", L"setup~", L"setup~.txt", L"", L"[DELETED]/gone"}},
  };
  for (const auto &c : cases) {
    level.IsTree = c.isTree;
    level.AskDeleted = c.askDeleted;
    for (uint32_t i = 0; i < c.paths.size(); i++) {
      CArchiveItemInfo info;
      ASSERT_EQ(level.ReadItemInfo(i, info), S_OK);
      EXPECT_EQ(info.Path, c.paths[i]) << i;
    }
  }
  CArchiveItemInfo info;
  // Without raw bytes the path property is used. Splitting keeps empty parts, so "a//b/" gives
  // four, and the trailing slash does not turn the item into a folder.
  fake->Items[0].rawPath.clear();
  fake->Items[0].props[kpidPath] = L"a//b/";
  ASSERT_EQ(level.ReadItemInfo(0, info), S_OK);
  EXPECT_EQ(info.PathParts, (UStringVector{L"a", L"", L"b", L""}));
  EXPECT_FALSE(info.IsDir);
}

// Formats made of scripted handlers, to watch the order of attempts.
std::vector<std::string> gTried;
// The script lives in globals because a format's factory is a plain function pointer without
// arguments and cannot carry state of its own.
std::map<std::string, HRESULT> gResults;
std::map<std::string, uint32_t> gErrorFlags;

// The letter is a template argument so that each format gets a distinct factory function. An
// attempt is logged when the handler is created, and a format without a scripted result rejects
// the file with S_FALSE.
template <char Name>
IInArchive *MakeScripted() {
  const std::string name(1, Name);
  gTried.push_back(name);
  FakeArchive *fake = new FakeArchive;
  fake->OpenResult = gResults.count(name) ? gResults[name] : S_FALSE;
  if (gErrorFlags.count(name))
    fake->ArcProps[kpidErrorFlags] = V(gErrorFlags[name]);
  return fake;
}

// The position in Formats is the format index, so the order of these calls decides both the
// indexes in the tables and the order of attempts among equals.
void AddFormat(CCodecs &codecs, const wchar_t *name, std::vector<const wchar_t *> exts,
               IInArchive *(*factory)()) {
  std::unique_ptr<CFormatEntry> entry(new CFormatEntry);
  entry->Name = name;
  entry->CreateInArchive = factory;
  for (const wchar_t *e : exts)
    entry->Exts.push_back({e, L""});
  codecs.Formats.push_back(std::move(entry));
}

// One scripted run. A formatIndex of -1 leaves the choice of format open, and a failingFormat of
// -1 means that no single format is blamed for the rejection.
struct OrderCase {
  const char *name;
  const char *fileName;
  int32_t formatIndex;
  std::map<std::string, HRESULT> results;
  std::map<std::string, uint32_t> errorFlags;
  std::vector<std::string> tried;
  HRESULT result;
  int32_t failingFormat;  // in the chain's failed state
};

// For "x.b" the owners B and C go first, in registration order, then A. With two owners no format
// is blamed, while for "x.a" the only owner, index 0, is. The search ends early when a handler
// accepts, returns a real error such as E_FAIL, or rejects the file with error flags that mark it
// as a broken archive. A named format is tried alone, whatever the extension says.
TEST(TryFormats, ExtensionOwnersFirstAndTheFirstRejectionCounts) {
  const OrderCase cases[] = {
      {"ByExtension", "x.b", -1, {}, {}, {"B", "C", "A"}, S_FALSE, -1},
      {"NoExtensionMatch", "x.zz", -1, {}, {}, {"A", "B", "C"}, S_FALSE, -1},
      {"SingleOwnerRejects", "x.a", -1, {}, {}, {"A", "B", "C"}, S_FALSE, 0},
      {"RecognisedButBroken", "x.a", -1, {}, {{"A", 2}}, {"A"}, S_FALSE, 0},
      {"LaterFormatAccepts", "x.b", -1, {{"C", S_OK}}, {}, {"B", "C"}, S_OK, -1},
      {"HandlerError", "x.b", -1, {{"B", E_FAIL}}, {}, {"B"}, E_FAIL, -1},
      {"NamedFormatOnly", "x.a", 1, {}, {}, {"B"}, S_FALSE, 1},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.name);
    sfxtest::ScratchDir scratch;
    const std::string path = scratch / c.fileName;
    sfxtest::WriteFile(path, "contents");
    CMyComPtr<CCodecs> codecs(new CCodecs);
    AddFormat(*codecs, L"A", {L"a"}, &MakeScripted<'A'>);
    AddFormat(*codecs, L"B", {L"b"}, &MakeScripted<'B'>);
    AddFormat(*codecs, L"C", {L"c", L"b"}, &MakeScripted<'C'>);
    AddFormat(*codecs, L"sPlIt", {L"b"}, &MakeScripted<'S'>);  // never for a file
    // The globals outlive a case, so all three are set again before each open.
    gTried.clear();
    gResults = c.results;
    gErrorFlags = c.errorFlags;

    CArchiveChain chain;
    COpenRequest request;
    request.Codecs = codecs;
    request.FilePath = sfxtest::Wide(path);
    request.Mode.FormatIndex = c.formatIndex;
    EXPECT_EQ(OpenAndFinish(chain, request, nullptr), c.result);
    // Sibling files do not exist, so only the file itself was tried.
    EXPECT_EQ(gTried, c.tried);
    // The E_FAIL case enters neither block: only its result and the list of attempts are checked.
    if (c.result == S_FALSE) {
      EXPECT_EQ(chain.FailedState.FailingFormatIndex, c.failingFormat);
      EXPECT_TRUE(chain.Levels.empty());
    }
    if (c.result == S_OK) {
      ASSERT_EQ(chain.Levels.size(), 1u);
      // Index 2 is C, the format scripted to accept, and 8 is the length of "contents".
      EXPECT_EQ(chain.LastLevel()->FormatIndex, 2);
      EXPECT_EQ(chain.LastLevel()->FileSize, 8u);
      EXPECT_TRUE(chain.IsOpen);
    }
  }
}

TEST(OpenWithCallback, MissingOrUnreadableFileGivesTheErrorNumber) {
  sfxtest::ScratchDir scratch;
  CMyComPtr<CCodecs> codecs(new CCodecs);
  codecs->LoadRegistry();
  CArchiveChain chain;
  COpenRequest request;
  request.Codecs = codecs;
  request.FilePath = sfxtest::Wide(scratch / "vanished");
  EXPECT_EQ(OpenAndFinish(chain, request, nullptr), HresultFromErrno(ENOENT));
  EXPECT_TRUE(chain.Levels.empty());

  // Other users must be able to pass through the scratch folder; otherwise the EACCES expected
  // below could come from the folder and not from the file's mode 0000.
  chmod(scratch.path().c_str(), 0755);
  sfxtest::WriteFile(scratch / "locked", "x", 0000);
  // Root may read a file of mode 0000, so this open has to run without privileges. The lambda
  // packs result, level count and failed path into one string for the check outside.
  const std::string got = sfxtest::Unprivileged([&] {
    CArchiveChain c;
    COpenRequest r;
    r.Codecs = codecs;
    r.FilePath = sfxtest::Wide(scratch / "locked");
    const HRESULT res = OpenAndFinish(c, r, nullptr);
    return std::to_string(res) + " " + std::to_string(c.Levels.size()) + " [" +
           sfxtest::Narrow(c.FailedPath) + "]";
  });
  EXPECT_EQ(got, std::to_string(HresultFromErrno(EACCES)) + " 0 []");
}

// The handler asks for four names: v1 and v2 open, while the absent file and the folder both give
// S_FALSE. It then holds on to v1 only, so v2 is dropped from the list and VolumesSize is the 10
// bytes of "volume one", without v2 or the archive itself.
TEST(OpenWithCallback, KeepsOnlyVolumesTheHandlerStillHolds) {
  sfxtest::ScratchDir scratch;
  sfxtest::WriteFile(scratch / "arc", "archive");
  sfxtest::WriteFile(scratch / "v1", "volume one");
  sfxtest::WriteFile(scratch / "v2", "two");
  sfxtest::MakeDirs(scratch / "dir");
  // Factories hand out a new object without a reference of its own.
  static FakeArchive *handler;
  handler = new FakeArchive;
  handler->AskVolumes = {L"v1", L"v2", L"missing", L"dir"};
  handler->KeepVolumes = {L"v1"};
  handler->AskPassword = true;
  CMyComPtr<CCodecs> codecs(new CCodecs);
  AddFormat(*codecs, L"F", {L"f"}, [] { return static_cast<IInArchive *>(handler); });

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ui->Password = "pw";
  CArchiveChain chain;
  COpenRequest request;
  request.Codecs = codecs;
  request.FilePath = sfxtest::Wide(scratch / "arc");
  ASSERT_EQ(OpenAndFinish(chain, request, ui), S_OK);
  EXPECT_EQ(chain.VolumePaths, (UStringVector{sfxtest::Wide(scratch / "v1")}));
  EXPECT_EQ(chain.VolumesSize, 10u);
  EXPECT_TRUE(chain.PasswordWasAsked);
  // The downcast is valid because the only registered factory returns this FakeArchive.
  FakeArchive *fake = static_cast<FakeArchive *>(static_cast<IInArchive *>(chain.LastLevel()->Handler));
  EXPECT_EQ(fake->VolumeResults, (std::vector<HRESULT>{S_OK, S_OK, S_FALSE, S_FALSE}));
  EXPECT_EQ(fake->PasswordGot, L"pw");
  EXPECT_EQ(ui->Sequence(), (std::vector<std::string>{"AskOpenPassword", "OpenDone"}));
  // Sequence leaves this call out, so it is looked up in the full list of calls. The 7 is the
  // length of "archive".
  EXPECT_NE(std::find(ui->Calls.begin(), ui->Calls.end(), "OpenTotal - 7"), ui->Calls.end());
}

TEST(OpenCallback, AnswersVolumePropertiesAndItsFaces) {
  sfxtest::ScratchDir scratch;
  sfxtest::WriteFile(scratch / "arc.7z", "12345", 0640);
  CMyComPtr<COpenCallbackImp> cb(new COpenCallbackImp);
  // The folder is passed with its trailing slash, separately from the file name.
  cb->BindToFile(sfxtest::Wide(scratch.path() + "/"), L"arc.7z");

  const struct {
    GUID iid;
    HRESULT result;
  } faces[] = {{IID_IUnknown, S_OK},
               {IArchiveOpenVolumeCallback::kIid, S_OK},
               {IArchiveOpenSetSubArchiveName::kIid, S_OK},
               {ICryptoGetTextPassword::kIid, S_OK},
               {IArchiveOpenCallback::kIid, E_NOINTERFACE},
               {IInArchive::kIid, E_NOINTERFACE}};
  // A face that is handed out carries a reference, which has to be released here or the callback
  // would leak.
  for (const auto &f : faces) {
    void *face = nullptr;
    EXPECT_EQ(cb->QueryInterface(f.iid, &face), f.result);
    if (face)
      static_cast<IUnknown *>(face)->Release();
  }

  CPropVariant name, size, isDir, attrib, mtime, other;
  ASSERT_EQ(cb->GetVolumeProperty(kpidName, &name), S_OK);
  ASSERT_EQ(cb->GetVolumeProperty(kpidSize, &size), S_OK);
  ASSERT_EQ(cb->GetVolumeProperty(kpidIsDir, &isDir), S_OK);
  ASSERT_EQ(cb->GetVolumeProperty(kpidAttrib, &attrib), S_OK);
  ASSERT_EQ(cb->GetVolumeProperty(kpidMTime, &mtime), S_OK);
  // A property the callback does not know is not an error: it returns S_OK and leaves the variant
  // empty.
  ASSERT_EQ(cb->GetVolumeProperty(kpidComment, &other), S_OK);
  EXPECT_EQ(std::wstring(name.bstrVal), L"arc.7z");
  EXPECT_EQ(size.vt, VT_UI8);
  EXPECT_EQ(size.uhVal, 5u);
  EXPECT_EQ(isDir.vt, VT_BOOL);
  EXPECT_EQ(isDir.boolVal, VARIANT_FALSE);
  EXPECT_EQ(attrib.vt, VT_UI4);
  // The Unix mode sits in the upper 16 bits of the attributes: 0100000 for a regular file plus the
  // 0640 given when the file was written.
  EXPECT_EQ(attrib.ulVal >> 16, 0100640u);
  EXPECT_EQ(mtime.vt, VT_FILETIME);
  EXPECT_EQ(other.vt, VT_EMPTY);

  // Sub-archive mode answers the name only and gives no volumes.
  EXPECT_EQ(cb->SetSubArchiveName(L"inner"), S_OK);
  CPropVariant subName, subSize;
  cb->GetVolumeProperty(kpidName, &subName);
  cb->GetVolumeProperty(kpidSize, &subSize);
  EXPECT_EQ(std::wstring(subName.bstrVal), L"inner");
  EXPECT_EQ(subSize.vt, VT_EMPTY);
  CMyComPtr<IInStream> stream;
  // The file asked for does exist in the bound folder, so the refusal comes from the sub-archive
  // mode and not from a failed lookup.
  EXPECT_EQ(cb->GetVolumeStream(L"arc.7z", &stream), S_FALSE);
}

TEST(OpenCallback, PasswordAndBreakGoToTheFrontEnd) {
  sfxtest::ScratchDir scratch;
  sfxtest::WriteFile(scratch / "arc", "x");
  sfxtest::WriteFile(scratch / "vol", "y");
  CMyComPtr<COpenCallbackImp> cb(new COpenCallbackImp);
  cb->BindToFile(sfxtest::Wide(scratch.path() + "/"), L"arc");
  BSTR password = nullptr;
  // With no front end attached there is nobody to ask, and the request does not count as a
  // password having been asked for.
  EXPECT_EQ(cb->GetTextPassword(&password), E_NOTIMPL);
  EXPECT_FALSE(cb->PasswordWasAsked);

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ui->Password = "secret";
  cb->Callback = ui;
  ASSERT_EQ(cb->GetTextPassword(&password), S_OK);
  EXPECT_EQ(std::wstring(password), L"secret");
  // The password is handed over as an allocated string that the caller has to free.
  FreeAllocString(password);
  EXPECT_TRUE(cb->PasswordWasAsked);

  // A break requested by the front end stops the volume from being opened: its code is returned
  // and the stream stays empty.
  ui->BreakResult = E_ABORT;
  CMyComPtr<IInStream> stream;
  EXPECT_EQ(cb->GetVolumeStream(L"vol", &stream), E_ABORT);
  EXPECT_FALSE(stream);
  ui->BreakResult = S_OK;
  EXPECT_EQ(cb->GetVolumeStream(L"vol", &stream), S_OK);
  ASSERT_TRUE(stream);
  // There is one entry although two requests were made, so the aborted one left no trace in the
  // list.
  EXPECT_EQ(cb->FileNames_WasUsed, (std::vector<bool>{true}));
  // This drops the last reference to the volume stream. Its entry stays in the list and only the
  // mark changes, so the positions of other volumes would not shift.
  stream.Release();  // a released volume is no longer counted
  EXPECT_EQ(cb->FileNames_WasUsed, (std::vector<bool>{false}));
}

}  // namespace
