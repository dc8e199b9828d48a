// Item times on disk, the archive file's time as the fallback, and the
// final step: folders dated after their content, links made last without
// costing their folders the stored times, and neither after a failed run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::RawItem;
using fe::RecordingUi;
using sfxtest::ScratchDir;

namespace {

constexpr int64_t kArchiveTime = 1400000000;
constexpr int64_t kItemTime = 1600000000;

RawItem Item(const std::string &name, const std::string &data, bool dir = false) {
  RawItem it;
  it.name = name;
  it.data = data;
  it.dir = dir;
  it.attrib = fe::UnixAttrib(dir ? 040755 : 0100644);
  return it;
}

void SetTime(const std::string &path, int64_t t) {
  utimbuf tb{static_cast<time_t>(t), static_cast<time_t>(t)};
  ASSERT_EQ(utime(path.c_str(), &tb), 0);
}

TEST(ExtractTimes, MissingOrZeroItemTimesFallBackToTheArchiveTime) {
  ScratchDir scratch;
  RawItem dated = Item("dated", "1");
  dated.mtime = sfxtest::FileTimeOfUnix(kItemTime);
  RawItem zero = Item("zero", "2");
  zero.mtime = 0;  // a time of 0 counts as absent
  RawItem folder = Item("folder", "", true);
  folder.mtime = sfxtest::FileTimeOfUnix(kItemTime + 5);
  const std::string withTimes = scratch / "t.7z";
  fe::MakeRawArchive(withTimes, {dated, zero, folder});
  const std::string withoutTimes = scratch / "n.7z";
  fe::MakeRawArchive(withoutTimes, {Item("none", "3"), Item("nonedir", "", true)});
  SetTime(withTimes, kArchiveTime);
  SetTime(withoutTimes, kArchiveTime + 1);

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  const std::string out = scratch / "out";
  ASSERT_EQ(fe::Extract({withTimes, withoutTimes}, out, *ui), S_OK);
  const auto tree = fe::ReadTree(out);
  EXPECT_EQ(tree.at("dated").mtime, kItemTime);
  EXPECT_EQ(tree.at("zero").mtime, kArchiveTime);
  EXPECT_EQ(tree.at("folder").mtime, kItemTime + 5);
  EXPECT_EQ(tree.at("none").mtime, kArchiveTime + 1);
  EXPECT_EQ(tree.at("nonedir").mtime, kArchiveTime + 1);
}

TEST(ExtractTimes, FoldersKeepTheirTimesThroughTheirContentAndLinks) {
  ScratchDir scratch;
  std::vector<RawItem> items;
  const char *folders[] = {"a", "a/b", "a/b/c", "l"};
  for (int i = 0; i < 4; i++) {
    RawItem f = Item(folders[i], "", true);
    f.mtime = sfxtest::FileTimeOfUnix(kItemTime + i);
    items.push_back(f);
  }
  RawItem file = Item("a/b/c/file", "x");
  file.mtime = sfxtest::FileTimeOfUnix(kItemTime + 10);
  items.push_back(file);
  RawItem link;
  link.name = "l/link";
  link.link = "../a";
  link.attrib = fe::UnixAttrib(0120777);
  items.push_back(link);
  const std::string archive = scratch / "t.7z";
  fe::MakeRawArchive(archive, items);

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  const std::string out = scratch / "out";
  ASSERT_EQ(fe::Extract({archive}, out, *ui), S_OK);
  const auto tree = fe::ReadTree(out);
  // Folder times are set after everything inside them was written.
  EXPECT_EQ(tree.at("a").mtime, kItemTime);
  EXPECT_EQ(tree.at("a/b").mtime, kItemTime + 1);
  EXPECT_EQ(tree.at("a/b/c").mtime, kItemTime + 2);
  EXPECT_EQ(tree.at("a/b/c/file").mtime, kItemTime + 10);
  // The link is made after the folder times, and making it does not cost
  // its folder the stored time.
  EXPECT_EQ(tree.at("l/link").type, 'l');
  EXPECT_EQ(tree.at("l/link").content, "../a");
  EXPECT_EQ(tree.at("l").mtime, kItemTime + 3);
}

TEST(ExtractTimes, FailedRunLeavesLinksAsFilesHoldingTheirTargets) {
  ScratchDir scratch;
  RawItem folder = Item("d", "", true);
  folder.mtime = sfxtest::FileTimeOfUnix(kItemTime);
  RawItem link;
  link.name = "d/link";
  link.link = "target";
  link.attrib = fe::UnixAttrib(0120777);
  const std::string archive = scratch / "t.7z";
  fe::MakeRawArchive(archive, {folder, link, Item("after", "never")});

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ui->AbortAtItemResult = 2;  // cancel once the link item is written
  const std::string out = scratch / "out";
  EXPECT_EQ(fe::Extract({archive}, out, *ui), E_ABORT);
  EXPECT_EQ(ui->Sequence().back(), "ExtractDone 80004004");
  const auto tree = fe::ReadTree(out);
  EXPECT_EQ(tree.at("d/link").type, 'f');
  EXPECT_EQ(tree.at("d/link").content, "target");
  EXPECT_EQ(tree.count("after"), 0u);
  // No final dating: the folder was dated when it was made, and writing
  // the link's file into it moved its time again.
  EXPECT_NE(tree.at("d").mtime, kItemTime);
}

TEST(ExtractTimes, LinksOfAFailedArchiveStayFilesWhenTheNextOneEnds) {
  ScratchDir scratch;
  RawItem link;
  link.name = "d/link";
  link.link = "target";
  link.attrib = fe::UnixAttrib(0120777);
  const std::string failing = scratch / "a.7z";
  fe::MakeRawArchive(failing, {Item("d", "", true), link, Item("after", "never")});
  const std::string good = scratch / "b.7z";
  fe::MakeRawArchive(good, {Item("other", "fine")});

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ui->AbortAtItemResult = 2;           // the first archive fails once its link item is written
  ui->PassThroughExtractDone = false;  // and the run goes on with the second
  const std::string out = scratch / "out";
  EXPECT_EQ(fe::Extract({failing, good}, out, *ui), S_OK);
  const auto tree = fe::ReadTree(out);
  EXPECT_EQ(tree.at("other").content, "fine");
  EXPECT_EQ(tree.at("d/link").type, 'f');
  EXPECT_EQ(tree.at("d/link").content, "target");
}

}  // namespace
