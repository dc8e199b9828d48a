// CArchiveExtractCallback driven by a scripted archive: path modes, the
// property checks, split items, block results, progress scaling, ratio
// forwarding, exceptions, counters and deferred links.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <numeric>
#include <system_error>

#include "extract/archive_extract_callback.h"
#include "extract/selection.h"
#include "tests/extract/frontend_fake_archive.h"
#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::FakeArchive;
using fe::FakeFile;
using fe::FakeFolder;
using fe::FakeItem;
using fe::RecordingUi;

namespace {

// Drives the extraction callback with a fake archive whose items, properties and exceptions each
// test sets, then compares the files on disk and the calls that a recording front end received.
// Init connects the callback to the opened archive, the front end and the output folder, and has
// to come before items are extracted. Run extracts all items and then calls ApplyFolderTimes, the
// step that also turns files marked as links into real ones. Tests that care about the state
// between those two steps call them one by one.
class ExtractCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init passes on the level and not the handler, so the handler has to be in place before a
    // test calls Init.
    level.Handler = fake;
    sfxtest::MakeDirs(out);
  }
  // With no selection every item is taken. The packed size of 1000 is the figure that the progress
  // test scales to.
  void Init(bool testMode = false, const CSelectionNode *selection = nullptr,
            const UStringVector &removeParts = {}, uint64_t packSize = 1000) {
    ecs->Init(CExtractFsOptions(), selection, &level, ui, false, testMode, sfxtest::Wide(out),
              removeParts, false, packSize);
  }
  // Extracts every item, then completes folder times and links.
  HRESULT Run() {
    std::vector<uint32_t> indices(fake->Items.size());
    std::iota(indices.begin(), indices.end(), 0u);
    HRESULT res = fake->ExtractItems(indices.data(), static_cast<uint32_t>(indices.size()), 0, ecs);
    // A failed extraction returns its own error and skips the folder times and links.
    return res == S_OK ? ecs->ApplyFolderTimes() : res;
  }

  sfxtest::ScratchDir scratch;
  // Built from scratch, so scratch must be declared before it; members are initialised in the
  // order of declaration.
  std::string out = scratch / "out";
  CMyComPtr<FakeArchive> fake{new FakeArchive};
  COpenedArchive level;
  CMyComPtr<RecordingUi> ui{new RecordingUi};
  CMyComPtr<CArchiveExtractCallback> ecs{new CArchiveExtractCallback};
};

// One row of the table below. The name becomes part of the test's name, where gtest accepts only
// letters, digits and underscores.
struct PathModeCase {
  const char *name;
  int32_t mode;
  UStringVector removeParts;
  std::string itemPath;  // "$ABS" stands for the scratch folder
  std::string expected;  // path of the written file, "" when the run fails
};

class ExtractCallbackPathModes : public ExtractCallback,
                                 public ::testing::WithParamInterface<PathModeCase> {};

TEST_P(ExtractCallbackPathModes, PlaceTheItem) {
  const PathModeCase &c = GetParam();
  std::string itemPath = c.itemPath;
  // The scratch path is not known until the test runs, but the table is built earlier, so the
  // marker is replaced here.
  const size_t abs = itemPath.find("$ABS");
  if (abs != std::string::npos)
    itemPath.replace(abs, 4, scratch.path());
  fake->Items = {FakeFile(sfxtest::Wide(itemPath), "data")};
  ecs->PathMode = c.mode;
  Init(false, nullptr, c.removeParts);
  if (c.expected.empty()) {
    // A path that cannot be placed fails the whole run, and the output folder must stay empty.
    EXPECT_EQ(Run(), E_FAIL);
    EXPECT_TRUE(fe::ReadTree(out).empty());
    return;
  }
  ASSERT_EQ(Run(), S_OK);
  // An expected path that starts with the marker is absolute; any other is taken below the output
  // folder.
  std::string expected = c.expected;
  if (expected.rfind("$ABS", 0) == 0)
    expected.replace(0, 4, scratch.path());
  else
    expected = out + "/" + expected;
  EXPECT_EQ(sfxtest::ReadFile(expected), "data");
}

// With "dir" removed, "dir/sub/f" lands at "sub/f"; "other/f" does not start with that prefix and
// fails, and removing "dir" and "f" from "dir/f" would leave no name, so it fails too. Modes 2 and
// 4 keep only the last name. Mode 3 writes an absolute path where it points, while ".." in a
// relative path is dropped and does not climb: "rel/../f" becomes "rel/f".
INSTANTIATE_TEST_SUITE_P(
    Modes, ExtractCallbackPathModes,
    ::testing::Values(
        PathModeCase{"FullPaths", 0, {}, "dir/sub/f", "dir/sub/f"},
        PathModeCase{"RemovedPrefix", 1, {L"dir"}, "dir/sub/f", "sub/f"},
        PathModeCase{"PrefixMismatch", 1, {L"dir"}, "other/f", ""},
        PathModeCase{"PrefixIsTheWholeFilePath", 0, {L"dir", L"f"}, "dir/f", ""},
        PathModeCase{"NoPaths", 2, {}, "dir/sub/f", "f"},
        PathModeCase{"NoPathsForStreams", 4, {}, "dir/sub/f", "f"},
        PathModeCase{"AbsolutePathKeptInAbsoluteMode", 3, {}, "$ABS/abs/f", "$ABS/abs/f"},
        PathModeCase{"RelativePathInAbsoluteMode", 3, {}, "rel/../f", "rel/f"}),
    [](const ::testing::TestParamInfo<PathModeCase> &info) { return std::string(info.param.name); });

TEST_F(ExtractCallback, AnswersItsFourFaces) {
  const struct {
    GUID iid;
    HRESULT result;
  } cases[] = {{IID_IUnknown, S_OK},
               {IArchiveExtractCallbackMessage::kIid, S_OK},
               {ICryptoGetTextPassword::kIid, S_OK},
               {ICompressProgressInfo::kIid, S_OK},
               {IArchiveExtractCallback::kIid, E_NOINTERFACE},
               {IProgress::kIid, E_NOINTERFACE},
               {IFolderArchiveExtractCallback::kIid, E_NOINTERFACE}};
  for (const auto &c : cases) {
    void *face = nullptr;
    EXPECT_EQ(ecs->QueryInterface(c.iid, &face), c.result);
    EXPECT_EQ(face != nullptr, c.result == S_OK);
    if (face)
      static_cast<IUnknown *>(face)->Release();
  }
  void *unknown = nullptr;
  ASSERT_EQ(ecs->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // COM requires a query for IUnknown to give the same pointer each time. The callback has several
  // interface bases, and the one for messages supplies that identity.
  EXPECT_EQ(unknown, static_cast<void *>(static_cast<IArchiveExtractCallbackMessage *>(ecs)));
  static_cast<IUnknown *>(unknown)->Release();
}

TEST_F(ExtractCallback, BlockResultsNameTheItemOrTheNumber) {
  fake->Items = {FakeFile(L"a", "1"), FakeFile(L"dir/b", "2")};
  fake->Items[1].props[kpidEncrypted] = true;
  Init();
  EXPECT_EQ(ecs->ReportBlockResult(NEventIndexType::kNoIndex, 5, 2), S_OK);
  EXPECT_EQ(ecs->ReportBlockResult(NEventIndexType::kInArcIndex, 1, 3), S_OK);
  EXPECT_EQ(ecs->ReportBlockResult(NEventIndexType::kInArcIndex, 0xFFFFFFFFu, 4), S_OK);
  EXPECT_EQ(ecs->ReportBlockResult(NEventIndexType::kBlockIndex, 2, 9), S_OK);
  // A recorded line holds the result, the encrypted flag and the name. Only an in-archive index
  // that exists yields a path and its flag, as for item 1; a block number, an index past the end
  // or no index at all gives '#' with the number and the flag 0.
  EXPECT_EQ(ui->Calls, (std::vector<std::string>{"Named 2 0 #5", "Named 3 1 dir/b",
                                                 "Named 4 0 #4294967295", "Named 9 0 #2"}));
}

struct BadProperty {
  const char *name;
  PROPID id;
  CPropVariant value;
};

TEST_F(ExtractCallback, PropertiesOfTheWrongTypeFailTheItem) {
  std::vector<BadProperty> cases(7);
  // The types are strict even where the number would make sense: a position is refused as 32 bits
  // here but taken as 64 bits in the split-item test, and attributes are refused as 64 bits but
  // taken as 32 bits in the link test.
  cases[0] = {"position", kpidPosition, CPropVariant()};
  cases[0].value = uint32_t{3};
  cases[1] = {"attributes", kpidAttrib, CPropVariant()};
  cases[1].value = uint64_t{0x20};
  cases[2] = {"modification time", kpidMTime, CPropVariant()};
  cases[2].value = uint64_t{1};
  cases[3] = {"encrypted", kpidEncrypted, CPropVariant()};
  cases[3].value = uint32_t{1};
  cases[4] = {"size", kpidSize, CPropVariant()};
  cases[4].value = L"12";
  cases[5] = {"folder flag", kpidIsDir, CPropVariant()};
  cases[5].value = uint32_t{0};
  cases[6] = {"path", kpidPath, CPropVariant()};
  cases[6].value = uint32_t{5};
  for (const BadProperty &c : cases) {
    SCOPED_TRACE(c.name);
    // The item is made anew for each case, so just one property is wrong at a time.
    fake->Items = {FakeFile(L"f", "data")};
    fake->Items[0].props[c.id] = c.value;
    Init();
    CMyComPtr<ISequentialOutStream> stream;
    EXPECT_EQ(ecs->GetItemOutStream(0, &stream, NAskMode::kExtract), E_FAIL);
    EXPECT_FALSE(stream);
    EXPECT_FALSE(sfxtest::Exists(out + "/f"));
  }
}

TEST_F(ExtractCallback, SplitItemPartIsWrittenAtItsPosition) {
  sfxtest::WriteFile(out + "/part", "abcdef");
  fake->Items = {FakeFile(L"part", "XY")};
  // A position marks the item as a part of a file that is already there. The file is not cut: "XY"
  // replaces the bytes at offsets 3 and 4, and the 'f' at offset 5 stays.
  fake->Items[0].props[kpidPosition] = uint64_t{3};
  Init();
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(sfxtest::ReadFile(out + "/part"), "abcXYf");
  EXPECT_EQ(ui->ItemStarts, (std::vector<std::string>{"part"}));
  EXPECT_NE(std::find(ui->Calls.begin(), ui->Calls.end(), "ItemStart part file 0 @3"),
            ui->Calls.end());
}

TEST_F(ExtractCallback, ProgressIsScaledOnlyAcrossSeveralArchives) {
  Init(false, nullptr, {}, 1000);
  // One archive: the engine's values pass through.
  EXPECT_EQ(ecs->SetTotal(4000), S_OK);
  const uint64_t half = 2000;
  EXPECT_EQ(ecs->SetCompleted(&half), S_OK);
  EXPECT_EQ(ecs->SetCompleted(nullptr), S_OK);
  EXPECT_EQ(ui->Calls, (std::vector<std::string>{"SetTotal 4000", "SetCompleted 2000",
                                                 "SetCompleted -"}));

  // Several archives: the engine's share of this archive's packed size,
  // after the packed bytes the decoders reported.
  ui->Calls.clear();
  ecs->MultiArchives = true;
  EXPECT_EQ(ecs->SetTotal(4000), S_OK);
  EXPECT_EQ(ecs->SetCompleted(&half), S_OK);
  const uint64_t in = 100, outBytes = 300;
  EXPECT_EQ(ecs->ReportRatio(&in, &outBytes), S_OK);
  EXPECT_EQ(ecs->SetCompleted(&half), S_OK);
  // 2000 of 4000 is half, and half of the packed 1000 is 500; once a decoder has reported 100
  // bytes in, the same call gives 600. The engine's own total is not passed on in this mode, so no
  // SetTotal appears.
  EXPECT_EQ(ui->Calls, (std::vector<std::string>{"SetCompleted 500", "SetCompleted 600"}));

  // Large sizes are halved before multiplying, keeping the proportion.
  ui->Calls.clear();
  // The ratio counts survive a second Init, so on the old callback the 100 bytes from above would
  // be added to the result; a new one starts from zero.
  ecs.Release();
  ecs = new CArchiveExtractCallback;
  ecs->MultiArchives = true;
  Init(false, nullptr, {}, 1ull << 40);
  EXPECT_EQ(ecs->SetTotal(1ull << 41), S_OK);
  const uint64_t big = 1ull << 40;
  EXPECT_EQ(ecs->SetCompleted(&big), S_OK);
  // Half of 2^41 is done, so half of the packed 2^40 is expected, which is 2^39. A direct product
  // of 2^40 and 2^40 would be 2^80, far beyond 64 bits.
  EXPECT_EQ(ui->Calls, (std::vector<std::string>{"SetCompleted " + std::to_string(1ull << 39)}));
}

// A front end that also takes compression ratios.
class RatioUi : public RecordingUi, public ICompressProgressInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void **out) override {
    if (iid == ICompressProgressInfo::kIid) {
      *out = static_cast<ICompressProgressInfo *>(this);
      AddRef();
      return S_OK;
    }
    // Other interfaces are answered by the base, so this front end differs from the plain one in
    // the ratio interface alone.
    return RecordingUi::QueryInterface(iid, out);
  }
  // Both bases declare AddRef and Release. Sending both to RecordingUi keeps one count for the
  // object, whichever face a reference was taken through.
  uint32_t AddRef() override { return RecordingUi::AddRef(); }
  uint32_t Release() override { return RecordingUi::Release(); }
  HRESULT ReportRatio(const uint64_t *in, const uint64_t *out) override {
    Calls.push_back("Ratio " + std::to_string(*in) + " " + std::to_string(*out));
    return S_OK;
  }
};

TEST_F(ExtractCallback, RatiosAddUpAndReachOnlyAFrontEndThatTakesThem) {
  const uint64_t in[2] = {10, 5}, outBytes[2] = {20, 5};
  Init();
  EXPECT_EQ(ecs->ReportRatio(&in[0], &outBytes[0]), S_OK);
  // The plain front end does not answer the ratio interface, so the report is counted but not
  // forwarded.
  EXPECT_TRUE(ui->Calls.empty());

  CMyComPtr<RatioUi> ratioUi(new RatioUi);
  // The front end is passed in as its RecordingUi base, so the callback has to ask it for the
  // ratio interface.
  ecs->Init(CExtractFsOptions(), nullptr, &level, static_cast<RecordingUi *>(ratioUi), false,
            false, sfxtest::Wide(out), {}, false, 1000);
  EXPECT_EQ(ecs->ReportRatio(&in[0], &outBytes[0]), S_OK);
  // Sums are forwarded, not single reports: 10 + 10 + 5 = 25 bytes in and 20 + 20 + 5 = 45 bytes
  // out.
  EXPECT_EQ(ecs->ReportRatio(&in[1], &outBytes[1]), S_OK);
  // The first report above was counted too; progress forwarding is off.
  EXPECT_EQ(ratioUi->Calls, (std::vector<std::string>{"Ratio 20 40", "Ratio 25 45"}));
}

TEST_F(ExtractCallback, HandlerExceptionsBecomeTheResultsThatSayWhatTheyWere) {
  fake->Items = {FakeFile(L"f", "data")};
  Init();
  // Memory and system errors keep their own codes; a thrown text or number has no code to match
  // and becomes E_FAIL.
  const struct {
    const char *name;
    std::function<void()> raise;
    HRESULT result;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"system error", [] { throw std::system_error(EIO, std::generic_category()); },
       HresultFromErrno(EIO)},
      {"text", [] { throw "handler text"; }, E_FAIL},
      {"integer", [] { throw 7; }, E_FAIL},
  };
  for (const auto &c : cases) {
    // The exception stays armed for both calls below, since each asks the handler about the item
    // and each has to turn it into a result.
    fake->Throw = c.raise;
    CMyComPtr<ISequentialOutStream> stream;
    EXPECT_EQ(ecs->GetItemOutStream(0, &stream, NAskMode::kExtract), c.result) << c.name;
    EXPECT_EQ(ecs->ReportBlockResult(NEventIndexType::kInArcIndex, 0, 2), c.result) << c.name;
  }
}

TEST_F(ExtractCallback, TestModeAndSelectionWriteNothing) {
  fake->Items = {FakeFile(L"keep", "1"), FakeFile(L"skip", "2")};
  CSelectionRules rules;
  rules.AddRule(0, true, L"keep", false, false);
  // The callback gets a pointer into rules, so rules has to outlive the run.
  Init(false, &rules.Prefixes[0].Head);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(sfxtest::ListDir(out), (std::vector<std::string>{"keep"}));

  // Without this the "keep" from the first run would look like output of the test-mode run.
  sfxtest::RemoveTree(out);
  sfxtest::MakeDirs(out);
  ui->Calls.clear();
  Init(true);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_TRUE(sfxtest::ListDir(out).empty());
  // The engine asks to extract; the front end hears it as a test.
  EXPECT_EQ(ui->Calls[1], "ItemStart keep file 1");
}

TEST_F(ExtractCallback, CountsFilesFoldersAndBytes) {
  fake->Items = {FakeFolder(L""), FakeFolder(L"d"), FakeFile(L"d/a", "12345"),
                 FakeFile(L"b", "678")};
  fake->Items[3].props.erase(kpidSize);  // the written count is taken instead
  Init();
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(ecs->FolderCount, 2u);  // the nameless folder counts, though nothing is made
  EXPECT_EQ(ecs->FileCount, 2u);
  // "d/a" gives 5 bytes, and "b", with no size property, gives the 3 bytes that were written.
  EXPECT_EQ(ecs->UnpackedSize, 8u);
  EXPECT_EQ(ecs->StreamCount, 0u);
  EXPECT_EQ(sfxtest::ListDir(out), (std::vector<std::string>{"b", "d"}));
}

TEST_F(ExtractCallback, LinkItemsBecomeLinksAtTheEnd) {
  // 0120777 is the symbolic-link type 0120000 with all permissions set; the item's data then
  // serves as the link's target.
  const uint32_t linkAttrib = fe::UnixAttrib(0120777);
  fake->Items = {FakeFile(L"good", "lib.so.1"), FakeFile(L"empty", "")};
  fake->Items[0].props[kpidAttrib] = linkAttrib;
  fake->Items[1].props[kpidAttrib] = linkAttrib;
  Init();
  std::vector<uint32_t> indices = {0, 1};
  // Run would go straight on to ApplyFolderTimes, so the engine is called directly to look at the
  // folder in between.
  ASSERT_EQ(fake->ExtractItems(indices.data(), 2, 0, ecs), S_OK);
  EXPECT_EQ(fe::ReadTree(out).at("good").type, 'f');  // still a file
  // A link with no target cannot be made; the other one still is.
  EXPECT_EQ(ecs->ApplyFolderTimes(), E_FAIL);
  const auto tree = fe::ReadTree(out);
  EXPECT_EQ(tree.at("good").type, 'l');
  EXPECT_EQ(tree.at("good").content, "lib.so.1");
  // The item that could not become a link stays on disk as the empty file it was written as.
  EXPECT_EQ(tree.at("empty").type, 'f');
}

TEST_F(ExtractCallback, DeferredLinkNeedsAnItemOnDisk) {
  // Nothing has been extracted yet, so there is no current item; the answer is S_FALSE, which is
  // not a failure code.
  EXPECT_EQ(ecs->DeferLinkForCurrentItem(), S_FALSE);
  fake->Items = {FakeFile(L"l", "target")};
  Init();
  std::vector<uint32_t> indices = {0};
  ASSERT_EQ(fake->ExtractItems(indices.data(), 1, 0, ecs), S_OK);
  // This item has no link attribute. The call alone marks the file just written, and its content
  // "target" becomes the link's target in ApplyFolderTimes.
  EXPECT_EQ(ecs->DeferLinkForCurrentItem(), S_OK);
  ASSERT_EQ(ecs->ApplyFolderTimes(), S_OK);
  EXPECT_EQ(fe::ReadTree(out).at("l").type, 'l');
}

}  // namespace
