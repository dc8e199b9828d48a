// Hand-made archives whose item paths try to leave the output folder or to
// write through links: the tree must come out exactly as the path rules
// say, and nothing may appear beside the output folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::RawItem;
using fe::RecordingUi;
using sfxtest::ScratchDir;

namespace {

const uint32_t kLinkAttrib = fe::UnixAttrib(0120777);
const uint32_t kFileAttrib = fe::UnixAttrib(0100644);
const uint32_t kDirAttrib = fe::UnixAttrib(040755);

RawItem File(const std::string &name, const std::string &data) {
  RawItem it;
  it.name = name;
  it.data = data;
  it.attrib = kFileAttrib;
  return it;
}
RawItem Dir(const std::string &name) {
  RawItem it;
  it.name = name;
  it.dir = true;
  it.attrib = kDirAttrib;
  return it;
}
RawItem Link(const std::string &name, const std::string &target) {
  RawItem it;
  it.name = name;
  it.link = target;
  it.attrib = kLinkAttrib;
  return it;
}
RawItem Anti(const std::string &name, bool dir) {
  RawItem it;
  it.name = name;
  it.anti = true;
  it.dir = dir;
  return it;
}

// Expected entry: type and file data or link target.
struct Want {
  char type;
  std::string content;
};

struct HostileCase {
  const char *name;
  std::vector<RawItem> items;
  std::map<std::string, Want> tree;   // parent folders are added implicitly
  std::vector<std::string> errors;    // messages, in order
  HRESULT done;                       // what ReportExtractDone receives
};

// Fills in $OUT (output folder), $OUTSIDE (a folder beside it) and
// $OUTSIDE_NOROOT ($OUTSIDE without its leading '/').
std::string Expand(std::string s, const std::string &out, const std::string &outside) {
  const std::pair<std::string, std::string> vars[] = {
      {"$OUTSIDE_NOROOT", outside.substr(1)}, {"$OUTSIDE", outside}, {"$OUT", out}};
  for (const auto &v : vars) {
    for (size_t p; (p = s.find(v.first)) != std::string::npos;)
      s.replace(p, v.first.size(), v.second);
  }
  return s;
}

const std::string kDirNotEmpty = std::strerror(ENOTEMPTY);
const std::string kNotDir = std::strerror(ENOTDIR);
const std::string kExists = std::strerror(EEXIST);

std::vector<HostileCase> Cases() {
  return {
      {"DotDotComponents",
       {File("../outside/dd", "1"), File("../../escape", "2"), File("q/../../b", "3"),
        File("a/./b/../c", "4")},
       {{"outside/dd", {'f', "1"}}, {"escape", {'f', "2"}}, {"q/b", {'f', "3"}},
        {"a/b/c", {'f', "4"}}},
       {},
       S_OK},
      {"AbsolutePath",
       {File("$OUTSIDE/abs", "x"), File("/escape", "y")},
       {{"$OUTSIDE_NOROOT/abs", {'f', "x"}}, {"escape", {'f', "y"}}},
       {},
       S_OK},
      {"EmptyAndDotComponents",
       {File("a//b", "1"), File("./c", "2"), File("d/./e/", "3"), File("x/..", "4"),
        File(".", "5"), File("", "6")},
       // "." alone is a file without a name: "_"; the empty path takes the
       // archive's default name ("h" for h.7z).
       {{"a/b", {'f', "1"}}, {"c", {'f', "2"}}, {"d/e/_", {'f', "3"}}, {"x/_", {'f', "4"}},
        {"_", {'f', "5"}}, {"h", {'f', "6"}}},
       {},
       S_OK},
      {"FileBelowLinkItem",
       {Link("l", "$OUTSIDE"), File("l/x", "through"), Dir("l/sub"), Link("l/y", "/")},
       {{"l", {'l', "$OUTSIDE"}}},
       {"Can not open output file : " + kNotDir + " : $OUT/l/x",
        "Can not create output folder : " + kNotDir + " : $OUT/l/sub",
        "Can not open output file : " + kNotDir + " : $OUT/l/y"},
       S_OK},
      {"LinksPointingOutside",
       {Link("rel", "../outside"), Link("abs", "$OUTSIDE"), Link("dots/up", "../../..")},
       {{"rel", {'l', "../outside"}}, {"abs", {'l', "$OUTSIDE"}}, {"dots/up", {'l', "../../.."}}},
       {},
       S_OK},
      {"SamePathTwice",
       {File("f", "first"), File("f", "second"), File("m", "plain"), Link("m", "target")},
       {{"f", {'f', "second"}}, {"m", {'l', "target"}}},
       {},
       S_OK},
      {"LinkReplacedByLaterFile",
       // The link's file is replaced before links are made: the link fails
       // and the later file stays.
       {Link("k", "$OUTSIDE"), File("k", "plain")},
       {{"k", {'f', "plain"}}},
       {},
       E_FAIL},
      {"FolderAndFileWithSamePath",
       {Dir("d"), File("d", "file wins"), File("e", "file first"), Dir("e"), Dir("g"),
        File("g/in", "keep"), File("g", "blocked")},
       {{"d", {'f', "file wins"}}, {"e", {'f', "file first"}}, {"g/in", {'f', "keep"}}},
       {"Can not create output folder : " + kExists + " : $OUT/e",
        "Can not delete output folder : " + kDirNotEmpty + " : $OUT/g"},
       S_OK},
      {"FolderBelowFile",
       // Folders that cannot be made are item errors, as files are.
       {File("f", "plain"), Dir("f/d"), Dir("f/d/e"), File("f/g", "x")},
       {{"f", {'f', "plain"}}},
       {"Can not create output folder : " + kNotDir + " : $OUT/f/d",
        "Can not create output folder : " + kNotDir + " : $OUT/f/d/e",
        "Can not open output file : " + kNotDir + " : $OUT/f/g"},
       S_OK},
      {"AntiItems",
       {File("t", "gone soon"), Anti("t", false), Dir("u"), Anti("u", true), File("v", "stays")},
       {{"v", {'f', "stays"}}},
       {},
       S_OK},
  };
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, StaysInsideTheOutputFolder) {
  const HostileCase &c = GetParam();
  ScratchDir scratch;
  const std::string work = scratch / "w";
  const std::string out = work + "/out";
  const std::string outside = work + "/outside";
  sfxtest::MakeDirs(outside);

  std::vector<RawItem> items = c.items;
  for (RawItem &it : items) {
    it.name = Expand(it.name, out, outside);
    if (it.link)
      it.link = Expand(*it.link, out, outside);
  }
  const std::string archive = scratch / "h.7z";
  fe::MakeRawArchive(archive, items);

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ASSERT_EQ(fe::Extract({archive}, out, *ui), c.done);
  const auto seq = ui->Sequence();
  EXPECT_EQ(seq.back(), "ExtractDone " + fe::Hex(c.done));

  std::vector<std::string> wantErrors;
  for (const std::string &e : c.errors)
    wantErrors.push_back(Expand(e, out, outside));
  EXPECT_EQ(ui->Errors, wantErrors);

  std::map<std::string, Want> want;
  for (const auto &kv : c.tree) {
    const std::string path = Expand(kv.first, out, outside);
    want[path] = {kv.second.type, Expand(kv.second.content, out, outside)};
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      want.emplace(path.substr(0, slash), Want{'d', ""});
  }
  const auto tree = fe::ReadTree(out);
  std::vector<std::string> gotPaths, wantPaths;
  for (const auto &kv : tree)
    gotPaths.push_back(kv.first);
  for (const auto &kv : want)
    wantPaths.push_back(kv.first);
  ASSERT_EQ(gotPaths, wantPaths);
  for (const auto &kv : want) {
    SCOPED_TRACE(kv.first);
    EXPECT_EQ(tree.at(kv.first).type, kv.second.type);
    EXPECT_EQ(tree.at(kv.first).content, kv.second.content);
  }

  // Nothing beside the output folder, nothing in the folder links point to.
  EXPECT_EQ(sfxtest::ListDir(scratch.path()), (std::vector<std::string>{"h.7z", "w"}));
  EXPECT_EQ(sfxtest::ListDir(work), (std::vector<std::string>{"out", "outside"}));
  EXPECT_TRUE(sfxtest::ListDir(outside).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileArchive, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                           return std::string(info.param.name);
                         });

// Folder items whose path comes to nothing ("", ".", "/", "..") name the
// output folder itself: their mode and times never reach it, and as
// anti-items they never remove it (here it is empty, so rmdir would).
TEST(HostileArchive, DotFoldersLeaveTheOutputFolderAlone) {
  const int64_t outTime = 1000000000;
  for (const bool anti : {false, true}) {
    SCOPED_TRACE(anti ? "anti-items" : "folders");
    ScratchDir scratch;
    const std::string out = scratch / "out";
    sfxtest::MakeDirs(out);
    ASSERT_EQ(chmod(out.c_str(), 0700), 0);
    const timespec times[2] = {{outTime, 0}, {outTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), times, 0), 0);

    std::vector<RawItem> items;
    for (const std::string name : {".", "", "/", "..", "./..", "/./"}) {
      // Anti-items are listed by bsdtar only (py7zr cannot read them),
      // which takes no empty names and lists "/" and "/./" as they are.
      if (anti && (name.empty() || name.back() == '/'))
        continue;
      RawItem it = anti ? Anti(name, true) : Dir(name);
      it.attrib = fe::UnixAttrib(040777);
      it.mtime = sfxtest::FileTimeOfUnix(1600000000);
      items.push_back(it);
    }
    const std::string archive = scratch / "dots.7z";
    fe::MakeRawArchive(archive, items);

    CMyComPtr<RecordingUi> ui(new RecordingUi);
    ASSERT_EQ(fe::Extract({archive}, out, *ui), S_OK);
    EXPECT_TRUE(ui->Errors.empty());
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0) << "the output folder was removed";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_mtime, outTime);
    EXPECT_TRUE(sfxtest::ListDir(out).empty());
  }
}

// Links made by an earlier archive of the same run, or already in the
// output folder, are never written through either.
TEST(HostileArchive, LaterArchiveCannotWriteThroughEarlierLinks) {
  ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string outside = scratch / "outside";
  sfxtest::MakeDirs(outside);
  sfxtest::MakeDirs(outside + "/sub");
  const std::string first = scratch / "first.7z";
  const std::string second = scratch / "second.7z";
  fe::MakeRawArchive(first, {Link("l", outside), Link("dangling", outside + "/new")});
  fe::MakeRawArchive(second, {File("l/x", "through"), Dir("l/sub"), Dir("l/made"),
                              File("dangling", "plain")});

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ASSERT_EQ(fe::Extract({first, second}, out, *ui), S_OK);
  const std::string loop = std::strerror(ELOOP);
  EXPECT_EQ(ui->Errors, (std::vector<std::string>{
                            "Can not open output file : " + loop + " : " + out + "/l/x",
                            "Can not create output folder : " + loop + " : " + out + "/l/sub",
                            "Can not create output folder : " + loop + " : " + out + "/l/made",
                        }));
  // The dangling link itself was replaced by a plain file inside the tree.
  const auto tree = fe::ReadTree(out);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.at("l").type, 'l');
  EXPECT_EQ(tree.at("dangling").type, 'f');
  EXPECT_EQ(tree.at("dangling").content, "plain");
  EXPECT_EQ(sfxtest::ListDir(outside), (std::vector<std::string>{"sub"}));
  EXPECT_TRUE(sfxtest::ListDir(outside + "/sub").empty());
}

}  // namespace
