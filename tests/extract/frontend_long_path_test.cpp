// Output paths longer than the file layer describes (1023 bytes): the
// item is written when nothing is there, and refused with a message when
// something is there that cannot be looked at.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

namespace {

TEST(LongOutputPath, WrittenWhenFreeAndNeverReplacedUnseen) {
  sfxtest::ScratchDir scratch;
  const std::string out = scratch / "out";
  std::string name;
  while (out.size() + 1 + name.size() < 1100)
    name += std::string(100, 'd') + "/";
  name += "file.txt";

  const auto archiveSaying = [&](const std::string &archive, const std::string &data) {
    fe::RawItem item;
    item.name = name;
    item.data = data;
    item.attrib = fe::UnixAttrib(0100644);
    fe::MakeRawArchive(archive, {item});
  };
  archiveSaying(scratch / "first.7z", "first");
  archiveSaying(scratch / "second.7z", "second");

  CMyComPtr<fe::RecordingUi> ui(new fe::RecordingUi);
  ASSERT_EQ(fe::Extract({scratch / "first.7z"}, out, *ui), S_OK);
  EXPECT_TRUE(ui->Errors.empty());
  EXPECT_EQ(sfxtest::ReadFile(out + "/" + name), "first");

  CMyComPtr<fe::RecordingUi> again(new fe::RecordingUi);
  ASSERT_EQ(fe::Extract({scratch / "second.7z"}, out, *again), S_OK);
  EXPECT_EQ(again->Errors, (std::vector<std::string>{"Can not open output file : " +
                                                     std::string(std::strerror(ENAMETOOLONG)) +
                                                     " : " + out + "/" + name}));
  EXPECT_EQ(sfxtest::ReadFile(out + "/" + name), "first");
}

// A tree deeper than the file layer describes: every folder on the way
// is made (a folder path over 1023 bytes was taken for something else
// already there), and the file at the bottom is written.
TEST(LongOutputPath, DeepFoldersAreMadeOneInsideTheOther) {
  sfxtest::ScratchDir scratch;
  const std::string out = scratch / "out";
  std::vector<fe::RawItem> items;
  std::string path;
  for (int level = 0; level < 400; level++) {
    path += (level ? "/" : "") + std::string("ddd");
    fe::RawItem folder;
    folder.name = path;
    folder.dir = true;
    folder.attrib = fe::UnixAttrib(040755);
    items.push_back(folder);
  }
  fe::RawItem leaf;
  leaf.name = path + "/leaf.txt";
  leaf.data = "at the bottom";
  leaf.attrib = fe::UnixAttrib(0100644);
  items.push_back(leaf);
  ASSERT_GT(out.size() + 1 + path.size(), 1100u);
  fe::MakeRawArchive(scratch / "deep.7z", items);

  CMyComPtr<fe::RecordingUi> ui(new fe::RecordingUi);
  ASSERT_EQ(fe::Extract({scratch / "deep.7z"}, out, *ui), S_OK);
  EXPECT_TRUE(ui->Errors.empty()) << ui->Errors.front();
  EXPECT_EQ(sfxtest::ReadFile(out + "/" + leaf.name), "at the bottom");
}

}  // namespace
