// ExtractArchives: the archive beside the stub, archives without items,
// the output folder pattern, the text exceptions, failures and the
// progress pair sent at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::RecordingUi;
using sfxtest::ScratchDir;

namespace {

// Bytes that hold no 7z signature, standing in for the stub's own image.
std::string StubImage() {
  // The literal is split after the escape because a hex escape takes as many hex digits as follow,
  // and the E of ELF would be read as one of them.
  std::string image = "\x7f" "ELF" + sfxtest::RandomBytes(4000, 11);
  // A 7z signature starts with the character 7, so with each one replaced no signature can begin
  // inside the image. The replacement is one byte for one byte, which leaves the size as it was.
  for (char &c : image)
    if (c == '7')
      c = '8';
  return image;
}

// An archive whose single file "which.txt" says where it came from.
std::string ArchiveSaying(const ScratchDir &scratch, const std::string &text) {
  // The text names both the source folder and the archive, so calls that share a scratch folder
  // need different texts to stay apart.
  const std::string in = scratch / ("src-" + text);
  sfxtest::MakeDirs(in);
  sfxtest::WriteFile(in + "/which.txt", text);
  const std::string archive = scratch / ("arc-" + text + ".7z");
  sfxtest::MakeArchivePy7zr(archive, in, "lzma2");
  return archive;
}

// Carries over the bytes only; the mode of the source file is not passed on.
void Copy(const std::string &from, const std::string &to) {
  sfxtest::WriteFile(to, sfxtest::ReadFile(from));
}

struct SiblingCase {
  const char *name;
  bool stubHoldsArchive;   // the archive is appended to the stub itself
  const char *part001;     // "file", "dir" or "" for the setup.7z.001 entry
  bool plain7z;            // setup.7z exists
  // These words match the texts given to ArchiveSaying, so the value can be compared directly with
  // the extracted which.txt.
  const char *expectFrom;  // which archive was extracted, "" for none
};

class SiblingLookup : public ::testing::TestWithParam<SiblingCase> {};

// Each case lays out up to three candidate archives, each with its own text inside, and extracts
// by naming only the stub. The content of which.txt then shows which candidate was used.
TEST_P(SiblingLookup, FindsTheArchiveBesideTheStub) {
  const SiblingCase &c = GetParam();
  ScratchDir scratch;
  const std::string stub = scratch / "setup";
  std::string image = StubImage();
  if (c.stubHoldsArchive)
    image += sfxtest::ReadFile(ArchiveSaying(scratch, "stub"));
  sfxtest::WriteFile(stub, image, 0755);
  // Wrapping the field in std::string makes == compare characters; two const char pointers would
  // be compared by address.
  if (std::string(c.part001) == "file")
    Copy(ArchiveSaying(scratch, "part001"), stub + ".7z.001");
  if (std::string(c.part001) == "dir")
    sfxtest::MakeDirs(stub + ".7z.001");
  if (c.plain7z)
    Copy(ArchiveSaying(scratch, "plain"), stub + ".7z");

  // The smart pointer holds a reference of its own, so the recorder can still be read after the
  // extraction has ended.
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  const std::string out = scratch / "out";
  ASSERT_EQ(fe::Extract({stub}, out, *ui), S_OK);
  const auto seq = ui->Sequence();
  if (*c.expectFrom) {
    // The report names the stub even when the data came from a sibling: in Part001First the line
    // still ends in "setup 0", not in "setup.7z.001 0".
    EXPECT_EQ(seq[2], "Opened " + stub + " 0");
    EXPECT_EQ(sfxtest::ReadFile(out + "/which.txt"), c.expectFrom);
    EXPECT_EQ(seq.back(), "ExtractDone 0");
    return;
  }
  // Nothing opened: S_FALSE is reported, the driver still returns S_OK and
  // closes with the total and the processed amount (the stub's size).
  EXPECT_EQ(seq, (std::vector<std::string>{"Opening " + stub, "OpenDone", "Opened " + stub + " 1",
                                           "SetTotal " + std::to_string(image.size())}));
  // Completed amounts are checked through their own list, since the exact sequence above has no
  // entry for them.
  EXPECT_EQ(ui->CompletedValues.back(), image.size());
  EXPECT_FALSE(ui->OpenedIsOpen);
  EXPECT_EQ(ui->OpenedFailingFormat, 0);
  // With no candidate present, the failure is reported against the plain .7z name, although that
  // file does not exist.
  EXPECT_EQ(ui->OpenedFailedPath, stub + ".7z");
  EXPECT_FALSE(sfxtest::Exists(out));
}

// The rows fix the order of precedence: the stub itself, then .7z.001, then .7z. InStub supplies
// all three and expects the first, and later rows take candidates away. The folder row shows that
// a .7z.001 entry must be a file to count, since the search goes on to setup.7z.
INSTANTIATE_TEST_SUITE_P(
    Stub, SiblingLookup,
    ::testing::Values(SiblingCase{"InStub", true, "file", true, "stub"},
                      SiblingCase{"Part001First", false, "file", true, "part001"},
                      SiblingCase{"Plain7zWhenNo001", false, "", true, "plain"},
                      SiblingCase{"FolderNamed001IsSkipped", false, "dir", true, "plain"},
                      SiblingCase{"OnlyPart001", false, "file", false, "part001"},
                      SiblingCase{"NoArchiveAnywhere", false, "", false, ""}),
    [](const ::testing::TestParamInfo<SiblingCase> &info) { return std::string(info.param.name); });

// An archive that opens but lists nothing counts as a success: NoFiles comes between the open
// report and ExtractDone 0.
TEST(ExtractDriver, ArchiveWithoutItemsCreatesNoOutputFolder) {
  ScratchDir scratch;
  sfxtest::MakeDirs(scratch / "empty");
  const std::string archive = scratch / "none.7z";
  sfxtest::MakeArchivePy7zr(archive, scratch / "empty", "lzma2");
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ASSERT_EQ(fe::Extract({archive}, scratch / "out", *ui), S_OK);
  EXPECT_EQ(ui->Sequence(), (std::vector<std::string>{"Opening " + archive, "OpenDone",
                                                      "Opened " + archive + " 0", "NoFiles",
                                                      "ExtractDone 0"}));
  EXPECT_FALSE(sfxtest::Exists(scratch / "out"));
}

struct StarCase {
  const char *archiveName;
  bool appendToStub;  // the archive file is the stub image plus archive
  const char *folder;  // expected name in place of "*"
};

class OutputDirPattern : public ::testing::TestWithParam<StarCase> {};

// The pattern has one star inside a path component and one that is a whole component, so both
// kinds of replacement are covered. For Data.7Z the file must land in o-Data/Data/which.txt.
TEST_P(OutputDirPattern, StarBecomesTheArchiveDefaultName) {
  const StarCase &c = GetParam();
  ScratchDir scratch;
  const std::string arc = ArchiveSaying(scratch, "x");
  const std::string path = scratch / c.archiveName;
  sfxtest::WriteFile(path, (c.appendToStub ? StubImage() : "") + sfxtest::ReadFile(arc));

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  CExtractSettings settings;
  settings.OutputDir = sfxtest::Wide(scratch / "o-*/*");
  ASSERT_EQ(fe::Extract({path}, "", *ui, nullptr, &settings), S_OK);
  const std::string folder = c.folder;
  EXPECT_EQ(sfxtest::ReadFile(scratch / ("o-" + folder + "/" + folder + "/which.txt")), "x");
}

// A name without an extension gains a tilde, so setup becomes setup~ and differs from the
// archive's own name. Otherwise the extension is dropped, whatever its case. Dropping it from
// "..7z" leaves ".", which means the current directory, so "_" is expected.
INSTANTIATE_TEST_SUITE_P(Names, OutputDirPattern,
                         ::testing::Values(StarCase{"setup", true, "setup~"},
                                           StarCase{"setup.bin", true, "setup"},
                                           StarCase{"Data.7Z", false, "Data"},
                                           StarCase{"..7z", false, "_"}),
                         [](const ::testing::TestParamInfo<StarCase> &info) {
                           std::string n = info.param.folder;
                           // Test names may not hold characters such as the tilde, and they must
                           // be unique in the suite. The rows give setupx, setup, Data and x; a
                           // new row must not map to one of these. The cast is needed because
                           // isalnum is undefined for negative char values.
                           for (char &ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = 'x';
                           return n;
                         });

TEST(ExtractDriver, MissingArchiveOrFolderFailsWithItsMessageBeforeAnyCall) {
  ScratchDir scratch;
  sfxtest::MakeDirs(scratch / "folder");
  const struct {
    std::string path;
    const char *text;
  } cases[] = {{scratch / "missing", "there is no such archive"},
               {"relative-name-that-does-not-exist", "there is no such archive"},
               {scratch / "folder", "can't decompress folder"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // A new recorder for each row keeps the check for an empty call list independent of the rows
    // before it.
    CMyComPtr<RecordingUi> ui(new RecordingUi);
    UString message;
    EXPECT_EQ(fe::Extract({c.path}, scratch / "out", *ui, &message), E_FAIL);
    EXPECT_EQ(sfxtest::Narrow(message), c.text);
    EXPECT_TRUE(ui->Calls.empty());
  }
}

TEST(ExtractDriver, OutputFolderThatCannotBeMadeSetsTheMessage) {
  ScratchDir scratch;
  const std::string arc = ArchiveSaying(scratch, "x");
  // A regular file in the middle of the path makes creating blocker/out fail with ENOTDIR,
  // whatever rights the test runs with.
  sfxtest::WriteFile(scratch / "blocker", "a file where a folder should go");
  const std::string out = scratch / "blocker/out";
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  UString message;
  EXPECT_EQ(fe::Extract({arc}, out, *ui, &message), HresultFromErrno(ENOTDIR));
  EXPECT_EQ(sfxtest::Narrow(message), "Can not create output directory: " + out);
  // The archive is opened before the output folder is made, so the open report is already there
  // when the failure occurs.
  EXPECT_EQ(ui->Sequence().back(), "Opened " + arc + " 0");  // no ReportExtractDone
}

TEST(ExtractDriver, CancelWhileOpeningEndsWithoutOpenReport) {
  ScratchDir scratch;
  const std::string arc = ArchiveSaying(scratch, "x");
  CMyComPtr<RecordingUi> ui(new RecordingUi);
  // The abort code returned from this callback must come back unchanged as the result of the whole
  // extraction.
  ui->OpenDoneResult = E_ABORT;
  EXPECT_EQ(fe::Extract({arc}, scratch / "out", *ui), E_ABORT);
  EXPECT_EQ(ui->Sequence(), (std::vector<std::string>{"Opening " + arc, "OpenDone"}));
  EXPECT_FALSE(sfxtest::Exists(scratch / "out"));
}

TEST(ExtractDriver, SeveralArchivesAnnounceTotalAndProcessedAmount) {
  ScratchDir scratch;
  const std::string a = ArchiveSaying(scratch, "a");
  const std::string b = scratch / "broken";
  // The second input is a bare stub image, which exists and has a size but cannot be opened as an
  // archive.
  sfxtest::WriteFile(b, StubImage());
  const uint64_t sizeA = sfxtest::ReadFile(a).size();
  const uint64_t sizeB = sfxtest::ReadFile(b).size();

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ASSERT_EQ(fe::Extract({a, b}, scratch / "out", *ui), S_OK);
  const auto seq = ui->Sequence();
  // With two paths the total comes before the first Opening call, unlike the runs with a single
  // path.
  EXPECT_EQ(seq.front(), "SetTotal " + std::to_string(sizeA + sizeB));
  EXPECT_EQ(seq.back(), "SetTotal " + std::to_string(sizeA + sizeB));
  // The archive that failed to open still counts in full towards the processed amount, so progress
  // reaches the total.
  EXPECT_EQ(ui->CompletedValues.back(), sizeA + sizeB);
  EXPECT_EQ(sfxtest::ReadFile(scratch / "out/which.txt"), "a");
}

TEST(ExtractDriver, EncryptedItemsAskTheFrontEndForThePassword) {
  ScratchDir scratch;
  sfxtest::MakeDirs(scratch / "in");
  sfxtest::WriteFile(scratch / "in/secret.txt", sfxtest::TextBytes(3000, 5));
  const std::string arc = scratch / "enc.7z";
  sfxtest::MakeArchivePy7zr(arc, scratch / "in", "lzma2", "right");

  const struct {
    const char *password;
    bool ok;
  } cases[] = {{"right", true}, {"wrong", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.password);
    // Separate folders keep the file written with the right password out of the run with the wrong
    // one.
    const std::string out = scratch / (std::string("out-") + c.password);
    CMyComPtr<RecordingUi> ui(new RecordingUi);
    ui->Password = c.password;
    // A wrong password does not change the return value; the failure shows only in the item's
    // result.
    ASSERT_EQ(fe::Extract({arc}, out, *ui), S_OK);
    const auto seq = ui->Sequence();
    EXPECT_NE(std::find(seq.begin(), seq.end(), "GetTextPassword"), seq.end());
    if (c.ok) {
      EXPECT_EQ(sfxtest::ReadFile(out + "/secret.txt"), sfxtest::TextBytes(3000, 5));
      // The first number is the result, 0 for success, and the second is 1 for an encrypted item.
      EXPECT_NE(std::find(seq.begin(), seq.end(), "ItemResult 0 1"), seq.end());
    } else {
      // A failed item result that names the item as encrypted.
      bool failedEncrypted = false;
      // Accepts any nonzero result code as long as the encrypted flag is set. "ItemResult 3 1"
      // matches, "ItemResult 3 0" fails on its last two characters, and "ItemResult 0 1" is
      // excluded as a success.
      for (const std::string &s : seq)
        failedEncrypted = failedEncrypted ||
                          (s.rfind("ItemResult ", 0) == 0 && s != "ItemResult 0 1" &&
                           s.size() > 2 && s.compare(s.size() - 2, 2, " 1") == 0);
      EXPECT_TRUE(failedEncrypted);
    }
  }
}

}  // namespace
