// Archive shapes from our own test writer (checked against bsdtar):
// several folders, coder chains, packed headers, item selection with the
// skip mode, folder CRCs, anti items and missing names.
#include <gtest/gtest.h>

#include "tests/engine/sevenz_test_util.h"
#include "tests/engine/sevenz_test_writer.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

CTestEntry File(const std::string &name, std::string data, int folder) {
  CTestEntry e = FileEntry(name, std::move(data), folder);
  e.hasAttrib = true;
  e.attrib = 0x20;
  return e;
}
CTestEntry Dir(const std::string &name) {
  CTestEntry e;
  e.name = U16(name);
  e.dir = true;
  e.hasAttrib = true;
  e.attrib = 0x10;  // the directory attribute, as real writers store it
  return e;
}
CTestEntry Empty(const std::string &name) {
  CTestEntry e;
  e.name = U16(name);
  e.emptyFile = true;
  e.hasAttrib = true;
  e.attrib = 0x20;
  return e;
}

// Three folders: two solid files in LZMA (no end marker), one LZMA2 file,
// and two files behind either a Copy-over-LZMA chain with an end marker or
// a plain LZMA2 coder; a folder and an empty file in between.
CTestArchive ThreeFolders(bool packHeader, bool chain = true) {
  CTestArchive a;
  a.folders = {{{TestCoder::Lzma}}, {{TestCoder::Lzma2}}, {{TestCoder::Lzma2}}};
  if (chain)
    a.folders[2].coders = {TestCoder::Copy, TestCoder::LzmaWithEndMarker};
  a.entries = {File("a.txt", sfxtest::TextBytes(30000, 5), 0), Dir("d"),
               File("d/b.bin", sfxtest::RandomBytes(5000, 6), 0), Empty("d/empty"),
               File("c.txt", sfxtest::TextBytes(100000, 7), 1), File("e1", sfxtest::TextBytes(1000, 8), 2),
               File("e2", sfxtest::RandomBytes(3000, 9), 2)};
  a.packHeader = packHeader;
  return a;
}

struct ShapeCase {
  const char *name;
  bool packHeader;
  bool chain;  // bsdtar runs no coder chains; py7zr checks those
};

void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

class StructureTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StructureTest, SeveralFoldersAgreeWithAnIndependentReader) {
  const CTestArchive a = ThreeFolders(GetParam().packHeader, GetParam().chain);
  const std::string bytes = Write7z(a);
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "a.7z", bytes);
  if (GetParam().chain) {
    const auto r = sfxtest::Run({sfxtest::SystemPython(), "-c",
                                 "import py7zr,sys; py7zr.SevenZipFile(sys.argv[1]).extractall(sys.argv[2])",
                                 dir / "a.7z", dir / "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  } else {
    ASSERT_EQ(sfxtest::ExtractBsdtar(dir / "a.7z", dir / "out"), 0);
  }
  const auto tree = ReadTree(dir / "out");

  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, bytes), S_OK);
  ASSERT_EQ(ItemCount(h), a.entries.size());
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.errors, "");
  for (uint32_t i = 0; i < a.entries.size(); i++) {
    const CTestEntry &e = a.entries[i];
    const std::string name = Utf16ToUtf8(e.name);
    SCOPED_TRACE(name);
    EXPECT_EQ(ItemPath(h, i), e.name);
    EXPECT_EQ(ItemBool(h, i, kpidIsDir), e.dir);
    EXPECT_EQ(cb.items[i].result, NOperationResult::kOK);
    // py7zr 0.11.3 drops some files of solid LZMA folders that bsdtar and
    // this engine read alike; with it only the chained folder is compared.
    if (GetParam().chain && e.folder != 2) {
      EXPECT_EQ(cb.items[i].data, e.data);
      continue;
    }
    ASSERT_TRUE(tree.count(name));
    if (e.dir) {
      EXPECT_EQ(tree.at(name), "<dir>");
    } else {
      EXPECT_EQ(cb.items[i].data, e.data);
      EXPECT_EQ(tree.at(name), e.data);  // the writer is right, by the other reader
    }
  }
  CPropVariant blocks;
  h->GetArcProperty(kpidNumBlocks, &blocks);
  EXPECT_EQ(blocks.ulVal, 3u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StructureTest,
                         ::testing::Values(ShapeCase{"PlainHeader", false, false},
                                           ShapeCase{"PackedHeader", true, false},
                                           ShapeCase{"ChainPlainHeader", false, true},
                                           ShapeCase{"ChainPackedHeader", true, true}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });

struct SelectionCase {
  const char *name;
  std::vector<uint32_t> indices;
  bool test;
  std::vector<std::string> calls;
};

void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// Files before a wanted one in its folder are decoded and passed with the
// skip mode; nothing after the last wanted file of a folder is touched.
TEST_P(SelectionTest, CallsFollowItemOrderWithSkips) {
  const SelectionCase &c = GetParam();
  const CTestArchive a = ThreeFolders(false);
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
  CRecordingCallback cb;
  ASSERT_EQ(h->ExtractItems(c.indices.data(), static_cast<uint32_t>(c.indices.size()), c.test, &cb), S_OK);
  EXPECT_EQ(cb.calls, c.calls);
  EXPECT_EQ(cb.errors, "");
  uint64_t expectedTotal = 0;
  for (const auto &kv : cb.items)
    expectedTotal += a.entries[kv.first].data.size();
  EXPECT_EQ(cb.total, expectedTotal);
  for (const auto &kv : cb.items) {
    if (kv.second.askMode == NAskMode::kExtract) {
      EXPECT_EQ(kv.second.data, a.entries[kv.first].data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, SelectionTest,
    ::testing::Values(
        SelectionCase{"SecondOfFolder", {2}, false, {"get 0 2", "prepare 2", "result 0", "get 2 0", "prepare 0", "result 0"}},
        SelectionCase{"FirstOfFolderOnly", {0}, false, {"get 0 0", "prepare 0", "result 0"}},
        SelectionCase{"EmptyItemsAlone", {1, 3}, false, {"get 1 0", "prepare 0", "result 0", "get 3 0", "prepare 0", "result 0"}},
        SelectionCase{"AcrossFoldersTested", {3, 6}, true,
                      {"get 3 1", "prepare 1", "result 0", "get 5 2", "prepare 2", "result 0", "get 6 1", "prepare 1", "result 0"}},
        SelectionCase{"Nothing", {}, false, {}}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return info.param.name; });

// Listing properties: each folder's coders with their dictionary, the
// archive's distinct methods, solidity and where packed sizes are shown.
TEST(StructureItems, MethodsAndPackedSizes) {
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(ThreeFolders(false))), S_OK);
  struct {
    uint32_t index;
    const wchar_t *method;
    bool packed;
  } cases[] = {{0, L"LZMA:20", true},   {2, L"LZMA:20", false},    {4, L"LZMA2:20", true},
               {5, L"Copy LZMA:20", true}, {6, L"Copy LZMA:20", false}};
  for (const auto &c : cases) {
    CPropVariant m;
    h->GetItemProperty(c.index, kpidMethod, &m);
    ASSERT_EQ(m.vt, VT_BSTR) << c.index;
    EXPECT_EQ(UString(m.bstrVal), c.method) << c.index;
    EXPECT_EQ(ItemNumber(h, c.index, kpidPackSize) != 0, c.packed) << c.index;
  }
  CPropVariant dirMethod;
  h->GetItemProperty(1, kpidMethod, &dirMethod);
  EXPECT_EQ(dirMethod.vt, VT_EMPTY);
  CPropVariant all, solid;
  h->GetArcProperty(kpidMethod, &all);
  h->GetArcProperty(kpidSolid, &solid);
  ASSERT_EQ(all.vt, VT_BSTR);
  EXPECT_EQ(UString(all.bstrVal), L"LZMA:20 LZMA2:20 Copy");
  EXPECT_EQ(solid.vt, VT_BOOL);
  EXPECT_NE(solid.boolVal, VARIANT_FALSE);
}

TEST(StructureItems, BadIndexIsRejected) {
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(ThreeFolders(false))), S_OK);
  CRecordingCallback cb;
  const uint32_t idx[] = {7};
  EXPECT_EQ(h->ExtractItems(idx, 1, 0, &cb), E_INVALIDARG);
  EXPECT_TRUE(cb.calls.empty());
}

// A folder CRC over several files that disagrees although every file's own
// CRC holds: the files are fine and the block is reported once. A folder
// of one file has no CRC of the file's own: its file fails instead.
TEST(StructureItems, FolderCrcMismatchIsReportedForTheBlock) {
  CTestArchive a = ThreeFolders(false);
  a.folderCrcs = true;
  for (bool corrupt : {false, true}) {
    a.corruptFolderCrcs = corrupt;
    CMyComPtr<IInArchive> h;
    ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
    CRecordingCallback cb;
    ASSERT_EQ(ExtractAll(h, cb), S_OK);
    for (const auto &kv : cb.items) {
      const bool ownsFolderCrc = kv.first == 4;
      EXPECT_EQ(kv.second.result, corrupt && ownsFolderCrc ? NOperationResult::kCRCError : NOperationResult::kOK);
    }
    std::vector<std::string> blocks;
    for (const std::string &call : cb.calls)
      if (call.rfind("block", 0) == 0)
        blocks.push_back(call);
    if (corrupt) {
      // Folders 0 and 2 hold two files each; folder 1's single file owns its CRC.
      EXPECT_EQ(blocks, (std::vector<std::string>{"block 2 0 3", "block 2 2 3"}));
    } else {
      EXPECT_TRUE(blocks.empty());
    }
  }
}

TEST(StructureItems, AntiItemsStartPositionsAndAttributes) {
  CTestArchive a;
  a.folders = {{{TestCoder::Lzma2}}};
  CTestEntry f = File("f", "data", 0);
  f.hasAttrib = true;
  f.attrib = 0x8000 | 0x20 | (0100644u << 16);
  f.hasMTime = true;
  f.mtime = 132000000000000000ull;
  f.hasStartPos = true;
  f.startPos = 4096;
  CTestEntry anti = Empty("gone");
  anti.anti = true;
  anti.hasAttrib = false;
  a.entries = {f, anti};
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
  bool defined = false;
  EXPECT_EQ(ItemNumber(h, 0, kpidAttrib, &defined), f.attrib);
  EXPECT_TRUE(defined);
  EXPECT_EQ(ItemNumber(h, 0, kpidMTime), f.mtime);
  EXPECT_EQ(ItemNumber(h, 0, kpidPosition), 4096u);
  EXPECT_FALSE(ItemBool(h, 0, kpidIsAnti));
  ItemNumber(h, 1, kpidAttrib, &defined);
  EXPECT_FALSE(defined);
  ItemNumber(h, 1, kpidPosition, &defined);
  EXPECT_FALSE(defined);
  EXPECT_TRUE(ItemBool(h, 1, kpidIsAnti));
  EXPECT_FALSE(ItemBool(h, 1, kpidIsDir));
  CRecordingCallback cb;
  ASSERT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.items[0].data, "data");
  EXPECT_EQ(cb.items[1].result, NOperationResult::kOK);
  EXPECT_EQ(cb.items[1].data, "");
}

TEST(StructureItems, ItemsWithoutNamesHaveNoPath) {
  CTestArchive a;
  a.folders = {{{TestCoder::Copy}}};
  a.entries = {File("", "payload", 0)};
  a.noNames = true;
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
  CPropVariant path;
  h->GetItemProperty(0, kpidPath, &path);
  EXPECT_EQ(path.vt, VT_EMPTY);
  CMyComPtr<IArchiveGetRawProps> raw;
  ASSERT_EQ(h.QueryInterface(raw), S_OK);
  const void *data = nullptr;
  uint32_t size = 1, type = 1;
  EXPECT_EQ(raw->GetRawItemProperty(0, kpidPath, &data, &size, &type), S_OK);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(size, 0u);
}

TEST(StructureItems, RawPathIsZeroTerminatedUtf16WithSurrogates) {
  CTestArchive a;
  a.folders = {{{TestCoder::Copy}}};
  CTestEntry e = File("", "x", 0);
  e.name = u"d/\U0001F600\u00e9";
  a.entries = {e};
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
  CMyComPtr<IArchiveGetRawProps> raw;
  ASSERT_EQ(h.QueryInterface(raw), S_OK);
  const void *data = nullptr;
  uint32_t size = 0, type = 0;
  ASSERT_EQ(raw->GetRawItemProperty(0, kpidPath, &data, &size, &type), S_OK);
  EXPECT_EQ(type, kRawPropTypeUtf16Path);
  ASSERT_EQ(size, (e.name.size() + 1) * 2);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i <= e.name.size(); i++) {
    const char16_t want = i < e.name.size() ? e.name[i] : 0;
    EXPECT_EQ(p[2 * i] | (p[2 * i + 1] << 8), want);
  }
  EXPECT_EQ(ItemPath(h, 0), e.name);  // the pair stays two units
}

TEST(StructureItems, EmptyArchiveOpensWithNoItems) {
  CTestArchive a;
  CMyComPtr<IInArchive> h;
  ASSERT_EQ(OpenBytes(h, Write7z(a)), S_OK);
  EXPECT_EQ(ItemCount(h), 0u);
  CRecordingCallback cb;
  EXPECT_EQ(ExtractAll(h, cb), S_OK);
  EXPECT_EQ(cb.total, 0u);
}

}  // namespace
}  // namespace sevenztest
