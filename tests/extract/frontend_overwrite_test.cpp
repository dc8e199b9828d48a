// Existing files in the output folder: every overwrite mode, every answer
// to the replace question, and the messages of the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::RawItem;
using fe::RecordingUi;
using sfxtest::ScratchDir;

namespace {

// The attribute word carries mode 0644, which the mode check on a replaced file counts on; no time
// is set.
RawItem File(const std::string &name, const std::string &data) {
  RawItem it;
  it.name = name;
  it.data = data;
  it.attrib = fe::UnixAttrib(0100644);
  return it;
}

using fe::Hex;

struct OverwriteCase {
  const char *name;
  int32_t mode;
  int32_t answer;                          // for mode 0
  std::map<std::string, std::string> extra;  // further files present before
  // Leaves out the extra name "hard", which the test adds to every expected tree itself.
  std::map<std::string, std::string> after;  // the whole output folder after
  // Number of AskReplace calls expected. With two colliding files, an answer for one file is asked
  // twice and an answer that covers the rest, or ends the run, once.
  int asks;
  HRESULT result;
};

// Two files collide in each row, so that "replace" (0, two questions) and "replace all" (1, one
// question) can be told apart although both leave the same tree. The same holds for the skip
// answers 2 and 3. Cancel and the unknown answer 9 must leave both old files as they were.
std::vector<OverwriteCase> OverwriteCases() {
  const std::map<std::string, std::string> replaced = {{"f", "new"}, {"g", "gnew"}};
  const std::map<std::string, std::string> kept = {{"f", "old"}, {"g", "gold"}};
  const std::map<std::string, std::string> renamedNew = {
      {"f", "old"}, {"f_1", "new"}, {"g", "gold"}, {"g_1", "gnew"}};
  return {
      {"Overwrite", 1, 0, {}, replaced, 0, S_OK},
      {"Skip", 2, 0, {}, kept, 0, S_OK},
      {"RenameNew", 3, 0, {}, renamedNew, 0, S_OK},
      {"RenameNewAfterNumberedCopy", 3, 0, {{"f_1", "one"}},
       {{"f", "old"}, {"f_1", "one"}, {"f_2", "new"}, {"g", "gold"}, {"g_1", "gnew"}}, 0, S_OK},
      {"RenameExisting", 4, 0, {}, {{"f", "new"}, {"f_1", "old"}, {"g", "gnew"}, {"g_1", "gold"}},
       0, S_OK},
      {"AskReplace", 0, 0, {}, replaced, 2, S_OK},
      {"AskReplaceAll", 0, 1, {}, replaced, 1, S_OK},
      {"AskSkip", 0, 2, {}, kept, 2, S_OK},
      {"AskSkipAll", 0, 3, {}, kept, 1, S_OK},
      {"AskAutoRename", 0, 4, {}, renamedNew, 1, S_OK},
      {"AskCancel", 0, 5, {}, kept, 1, E_ABORT},
      {"AskUnknownAnswer", 0, 9, {}, kept, 1, E_FAIL},
  };
}

class ExistingFiles : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(ExistingFiles, FollowTheOverwriteMode) {
  const OverwriteCase &c = GetParam();
  ScratchDir scratch;
  const std::string out = scratch / "out";
  sfxtest::MakeDirs(out);
  // Mode 0600 differs from what a new file gets under a usual umask such as 022, so a replaced
  // file that kept the old file's mode would show up.
  sfxtest::WriteFile(out + "/f", "old", 0600);
  sfxtest::WriteFile(out + "/g", "gold", 0600);
  for (const auto &kv : c.extra)
    sfxtest::WriteFile(out + "/" + kv.first, kv.second);
  // A second name for the old file: replacing must not write into it.
  ASSERT_EQ(link((out + "/f").c_str(), (out + "/hard").c_str()), 0);
  const std::string archive = scratch / "a.7z";
  fe::MakeRawArchive(archive, {File("f", "new"), File("g", "gnew")});

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ui->ReplaceAnswer = c.answer;
  CExtractSettings settings;
  settings.OutputDir = sfxtest::Wide(out);
  settings.OverwriteMode = c.mode;
  // The settings passed here take the place of the defaults built from the folder argument, so
  // OutputDir has to be filled in above as well.
  EXPECT_EQ(fe::Extract({archive}, out, *ui, nullptr, &settings), c.result);
  // The closing report comes last even after a failure and carries the same code: a cancelled run
  // logs "ExtractDone 80004004".
  EXPECT_EQ(ui->Sequence().back(), "ExtractDone " + Hex(c.result));

  const auto tree = fe::ReadTree(out);
  std::map<std::string, std::string> got;
  for (const auto &kv : tree)
    got[kv.first] = kv.second.content;
  std::map<std::string, std::string> want = c.after;
  // Holds in every mode: replacing gives f a file of its own, and renaming moves the old file to
  // f_1, so the second name still reads "old".
  want["hard"] = "old";
  EXPECT_EQ(got, want);

  std::vector<std::string> asks;
  for (const std::string &call : ui->Sequence())
    if (call.rfind("AskReplace", 0) == 0)
      asks.push_back(call);
  // Has to stop the test on a mismatch before the lists are compared; the slice below also needs
  // c.asks to be at most 2, the number of questions listed.
  ASSERT_EQ(asks.size(), static_cast<size_t>(c.asks));
  // Each question gives the existing file's full path and size, then the item's name and size:
  // "old" and "new" have 3 bytes, "gold" and "gnew" 4.
  const std::vector<std::string> questions = {"AskReplace " + out + "/f 3 f 3",
                                              "AskReplace " + out + "/g 4 g 4"};
  EXPECT_EQ(asks, std::vector<std::string>(questions.begin(), questions.begin() + c.asks));

  // A replaced file is a new file with the item's mode.
  if (c.after.at("f") == "new") {
    EXPECT_EQ(tree.at("f").mode, 0644u & ~fe::CurrentUmask());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingFiles, ::testing::ValuesIn(OverwriteCases()),
                         [](const ::testing::TestParamInfo<OverwriteCase> &info) {
                           return std::string(info.param.name);
                         });

// Every number the auto-rename search looks at when each one is taken.
std::vector<uint64_t> TakenNumbers() {
  std::vector<uint64_t> taken;
  // The interval runs from 1 to 2^30, and its upper end doesn't move because no probed number is
  // free.
  uint64_t low = 1, high = 1ull << 30;
  while (low != high) {
    // The first probe is (1 + 2^30) / 2 = 536870912, the second 805306368. After 30 halvings low
    // meets high.
    const uint64_t mid = (low + high) / 2;
    taken.push_back(mid);
    low = mid + 1;
  }
  // The last candidate is 2^30 itself, which makes 31 numbers in all.
  taken.push_back(low);
  return taken;
}

TEST(ExtractMessages, NoFreeNumberedNameEndsTheExtraction) {
  ScratchDir scratch;
  const std::string out = scratch / "out";
  sfxtest::MakeDirs(out);
  sfxtest::WriteFile(out + "/f", "old");
  // Occupying just the probed numbers makes the search fail with 31 files in place of a billion.
  for (const uint64_t n : TakenNumbers())
    sfxtest::WriteFile(out + "/f_" + std::to_string(n), "");
  const std::string archive = scratch / "a.7z";
  fe::MakeRawArchive(archive, {File("f", "new")});
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  CExtractSettings settings;
  settings.OutputDir = sfxtest::Wide(out);
  settings.OverwriteMode = 3;
  EXPECT_EQ(fe::Extract({archive}, out, *ui, nullptr, &settings), E_FAIL);
  EXPECT_EQ(ui->Errors,
            (std::vector<std::string>{"Can not create file with auto name : " + out + "/f"}));
  EXPECT_EQ(sfxtest::ReadFile(out + "/f"), "old");
}

TEST(ExtractMessages, ExistingFileThatCannotBeMovedAwayEndsTheExtraction) {
  ScratchDir scratch;
  const std::string out = scratch / "out";
  sfxtest::MakeDirs(out);
  // The numbered name of a 254-byte name is too long for the file system.
  const std::string name(254, 'n');
  sfxtest::WriteFile(out + "/" + name, "old");
  const std::string archive = scratch / "a.7z";
  fe::MakeRawArchive(archive, {File(name, "new")});
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  CExtractSettings settings;
  settings.OutputDir = sfxtest::Wide(out);
  settings.OverwriteMode = 4;
  EXPECT_EQ(fe::Extract({archive}, out, *ui, nullptr, &settings), E_FAIL);
  // Mode 4 first moves the old file to its numbered name, and 254 bytes plus "_1" make 256, over
  // the usual limit of 255. The message names the target before the source.
  EXPECT_EQ(ui->Errors, (std::vector<std::string>{"Can not rename existing file : " + out + "/" +
                                                  name + "_1 : " + out + "/" + name}));
  EXPECT_EQ(sfxtest::ReadFile(out + "/" + name), "old");
}

TEST(ExtractMessages, FilesThatCannotBeRemovedOrCreatedAreSkipped) {
  ScratchDir scratch;
  // The extraction below runs without privileges, so other users must be able to enter the scratch
  // folder to reach the archive.
  chmod(scratch.path().c_str(), 0755);
  const std::string out = scratch / "out";
  sfxtest::MakeDirs(out);
  sfxtest::WriteFile(out + "/f", "old", 0644);
  chmod(out.c_str(), 0555);  // nobody may add or remove entries
  const std::string archive = scratch / "a.7z";
  fe::MakeRawArchive(archive, {File("f", "new"), File("n", "fresh")});

  // The result code and the error texts come back as one string, which is compared outside the
  // unprivileged call.
  const std::string got = sfxtest::Unprivileged([&] {
    CMyComPtr<RecordingUi> ui(new RecordingUi);
    std::string text = Hex(fe::Extract({archive}, out, *ui)) + "\n";
    for (const std::string &e : ui->Errors)
      text += e + "\n";
    return text;
  });
  // Gives the owner write access again, without which the folder's entries could not be removed
  // later.
  chmod(out.c_str(), 0755);
  // Taken from the C library, so the expected text follows the platform's wording.
  const std::string denied = std::strerror(EACCES);
  // The leading 0 is S_OK: both failures are reported, yet the run goes on from f to n and ends
  // normally.
  EXPECT_EQ(got, "0\nCan not delete output file : " + denied + " : " + out +
                     "/f\nCan not open output file : " + denied + " : " + out + "/n\n");
  EXPECT_EQ(sfxtest::ReadFile(out + "/f"), "old");
  EXPECT_FALSE(sfxtest::Exists(out + "/n"));
}

}  // namespace
