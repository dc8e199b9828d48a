// `trsfx-pack test` catches a broken installer before it ships: damaged
// data, a cut file, a configuration the stub cannot use, a logo the stub
// would not find. The logo itself: checked, placed and found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/pack/pack_test_util.h"
#include "tests/support/installer_builder.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Each test starts with a payload and an installer packed from it, in a scratch directory of its
// own.
class PackCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    MakePayload(payload(), 50000);
    Create({});
  }
  // An empty out means the fixture's own installer. Because of -f, a test may call this again with
  // other options and replace the file SetUp made. The assertion returns only from this function,
  // so after a failed pack the calling test still goes on.
  void Create(const std::vector<std::string> &extra, const std::string &out = "") {
    std::vector<std::string> args = {"create", "-q", "-f", "-o", out.empty() ? installer() : out, payload(),
                                     "--run", "setup", "--solid-block", "32k"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = RunPack(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  std::string payload() const { return dir_ / "payload"; }
  std::string installer() const { return dir_ / "inst"; }
  ProcessResult Test(const std::string &path) { return RunPack({"test", path}); }
  ScratchDir dir_;
};

TEST_F(PackCheck, DamagedDataIsReportedPerItem) {
  // The untouched installer has to pass first, otherwise the failures below would prove nothing
  // about the damage.
  ASSERT_EQ(Test(installer()).exitCode, 0);
  // The archive sits behind the stub and the configuration, so positions count from its offset. A
  // 7z signature header takes 32 bytes and the packed streams follow it, which puts offset + 232
  // at 200 bytes into the first stream.
  const uint64_t offset = ArchiveOffset(installer());
  std::string bytes = ReadFile(installer());
  // A byte in the middle of the first packed stream, then one near the end
  // of the packed data (the header's CRC guards only the header).
  for (const uint64_t at : {offset + 32 + 200, static_cast<uint64_t>(bytes.size() - 300)}) {
    // A fresh copy for each position, so the two damages are never combined.
    std::string damaged = bytes;
    damaged[at] ^= 0x20;
    WriteFile(dir_ / "damaged", damaged, 0755);
    const ProcessResult r = Test(dir_ / "damaged");
    EXPECT_EQ(r.exitCode, 2) << "damage at " << at << ": " << r.output;
    // Which message appears depends on where decoding notices the flipped bit: it may break the
    // stream's structure or only give wrong bytes that the CRC catches.
    EXPECT_TRUE(r.output.find("CRC error") != std::string::npos ||
                r.output.find("data error") != std::string::npos ||
                r.output.find("damaged") != std::string::npos ||
                r.output.find("unexpected end") != std::string::npos)
        << r.output;
    const ProcessResult x = RunPack({"extract", "-q", dir_ / "damaged", dir_ / "x"});
    EXPECT_EQ(x.exitCode, 2) << x.output;
  }
}

TEST_F(PackCheck, CutOrExtendedFilesFail) {
  const std::string bytes = ReadFile(installer());
  // A 7z archive keeps its header at the end and finds it by an offset stored at the start, so
  // losing 100 bytes there damages the header.
  WriteFile(dir_ / "cut", bytes.substr(0, bytes.size() - 100), 0755);
  const ProcessResult cut = Test(dir_ / "cut");
  EXPECT_EQ(cut.exitCode, 2) << cut.output;
  // The archive itself is whole here, so the message is checked too: the failure must be about its
  // position in the file.
  WriteFile(dir_ / "longer", bytes + "trailing junk", 0755);
  const ProcessResult longer = Test(dir_ / "longer");
  EXPECT_EQ(longer.exitCode, 2) << longer.output;
  EXPECT_NE(longer.output.find("not at the end of the file"), std::string::npos) << longer.output;
}

// Takes the archive out of a good installer and wraps it again with other configuration texts, so
// the archive stays the same and only the block varies.
TEST_F(PackCheck, ConfigurationTheStubCannotUse) {
  SliceArchive(installer(), dir_ / "a.7z");
  const std::string archive = ReadFile(dir_ / "a.7z");
  // The rows cover a missing key, a name not in the archive, a file without execute permission, a
  // directory, and a text that breaks off after "Title=".
  struct {
    std::string Config;
    const char *Problem;
  } cases[] = {
      {"Title=\"no program\"", "the configuration has no RunProgram"},
      {"RunProgram=\"nothere\"", "RunProgram nothere is not in the archive"},
      {"RunProgram=\"docs/readme.txt\"", "RunProgram docs/readme.txt has no execute bit"},
      {"RunProgram=\"docs\"", "RunProgram docs is a directory"},
      {"RunProgram=\"setup\" Title=", "the configuration text does not parse"},
  };
  for (const auto &c : cases) {
    InstallerParts parts;
    parts.config = c.Config;
    parts.archive = archive;
    WriteInstaller(dir_ / "odd", parts);
    const ProcessResult r = Test(dir_ / "odd");
    EXPECT_EQ(r.exitCode, 2) << c.Config << ": " << r.output;
    EXPECT_NE(r.output.find(c.Problem), std::string::npos) << c.Config << ": " << r.output;
  }
  // The same archive with a sound block passes: the checks above are about
  // the configuration alone.
  InstallerParts good;
  // Written with a leading "./", although the payload was packed with the plain name setup, so
  // this also shows that both forms name the same item.
  good.config = "RunProgram=\"./setup\"";
  good.archive = archive;
  WriteInstaller(dir_ / "good", good);
  const ProcessResult r = Test(dir_ / "good");
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(PackCheck, LogoIsPlacedWhereTheStubFindsIt) {
  // A normal logo and a tiny one with a tiny archive: the stub wants 1024
  // bytes after the block before it looks for a logo.
  ASSERT_EQ(sfxtest::Run({"convert", "-size", "48x48", "gradient:red-blue", "PNG:" + (dir_ / "logo.png")}).exitCode, 0);
  // -strip drops the metadata, which helps to keep the file under the 200 bytes asserted below.
  ASSERT_EQ(sfxtest::Run({"convert", "-size", "1x1", "xc:red", "-strip", "PNG:" + (dir_ / "dot.png")}).exitCode, 0);
  MakeDirs(dir_ / "tiny");
  WriteFile(dir_ / "tiny/setup", "#!/bin/sh\n", 0755);
  // With a ten-byte script as the only payload file, a larger logo could supply the 1024 bytes by
  // itself and the second round would no longer test the small case.
  ASSERT_LT(ReadFile(dir_ / "dot.png").size(), 200u);
  // Indexed by k in step with the loop: round 0 packs the normal payload with logo.png, round 1
  // the tiny one with dot.png.
  const std::string sizes[] = {"48x48", "1x1"};
  int k = 0;
  for (const char *logo : {"logo.png", "dot.png"}) {
    const std::string out = dir_ / (std::string("with-") + logo);
    const ProcessResult c = RunPack({"create", "-q", "-o", out, k == 0 ? payload() : dir_ / "tiny", "--run",
                                     "setup", "--logo", dir_ / logo});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    const ProcessResult t = Test(out);
    EXPECT_EQ(t.exitCode, 0) << logo << ": " << t.output;
    const ProcessResult l = RunPack({"list", out});
    EXPECT_NE(l.output.find("Logo: PNG " + sizes[k]), std::string::npos) << l.output;
    // The PNG bytes follow the block's end marker and a line feed.
    const std::string bytes = ReadFile(out);
    // Searching for the marker, the line feed and the whole PNG as one string proves both that the
    // logo starts right there and that its bytes were stored unchanged.
    EXPECT_NE(bytes.find(";!@InstallEnd@!\n" + ReadFile(dir_ / logo)), std::string::npos);
    k++;
  }
}

TEST_F(PackCheck, WrongOrMissingPasswordFailsTest) {
  // Replaces the installer from SetUp with one packed under a password.
  Create({"-p", "right"});
  EXPECT_EQ(RunPack({"test", installer(), "-k", "right"}).exitCode, 0);
  const ProcessResult wrong = RunPack({"test", installer(), "-k", "wrong"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.output.find("(wrong password?)"), std::string::npos) << wrong.output;
  // Without -k the tool has to fail with a hint, and the hint differs from the one for a wrong
  // password.
  const ProcessResult none = RunPack({"test", installer()});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.output.find("give the password with -k"), std::string::npos) << none.output;
  const ProcessResult extract = RunPack({"extract", installer(), dir_ / "x"});
  EXPECT_EQ(extract.exitCode, 2);
  EXPECT_NE(extract.output.find("give the password with -k"), std::string::npos) << extract.output;
}

TEST_F(PackCheck, ListShowsATableOfEveryItem) {
  const ProcessResult r = RunPack({"list", installer()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Each text is searched for on its own, so the order of the rows is not checked. The entry with
  // 15 ties a file's mode to its size by including the blanks between the columns.
  for (const char *line : {"  RunProgram = \"setup\"", "Logo: none",
                           "-rw-------           15", "lrwxrwxrwx", "bin/readme-link -> ../docs/readme.txt",
                           "dangling -> nowhere/at-all", "drwxr-xr-x", "empty-dir/",
                           "Grüße – ünïcødé ✓.txt", "LZMA2:", "BCJ", "2014-05-13"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

}  // namespace

namespace {

// An archive that tries to leave the target directory: a link out of it
// with a file below the link's name, and a "../" name (made by bsdtar
// with name substitutions).
TEST(PackExtract, KeepsEverythingInsideDir) {
  ScratchDir dir;
  MakeDirs(dir / "src/zz");
  MakeDirs(dir / "outside");
  // Extraction goes to target/out, one level down, so a "../escape" that got through would land in
  // target/escape, where the test can see it.
  MakeDirs(dir / "target");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "src/evil").c_str()), 0);
  WriteFile(dir / "src/zz/x", "through the link\n");
  WriteFile(dir / "src/y", "escaped\n", 0755);
  // The substitutions turn zz/x into evil/x and y into ../escape. The link evil is named first so
  // that it precedes the file below it. The directory is passed as $1, which keeps its path out of
  // the script text.
  const ProcessResult made = sfxtest::Run({"/bin/sh", "-c",
                                           "cd \"$1\" && bsdtar --format 7zip -cf ../a.7z -s '|^zz|evil|' "
                                           "-s '|^y$|../escape|' evil zz y",
                                           "sh", dir / "src"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  InstallerParts parts;
  parts.config = "RunProgram=\"escape\"";
  parts.archive = ReadFile(dir / "a.7z");
  WriteInstaller(dir / "inst", parts);
  // The exit code is not checked: this test is only about where files end up.
  const ProcessResult r = RunPack({"extract", "-q", dir / "inst", dir / "target/out"});
  EXPECT_TRUE(ListDir(dir / "outside").empty()) << "written through the link: " << r.output;
  EXPECT_FALSE(Exists(dir / "target/escape")) << r.output;
  EXPECT_FALSE(Exists(dir / "escape")) << r.output;
}

}  // namespace

namespace {

// A link item followed by an entry below its name, in an archive written
// exactly so (by raw7z.py): neither `extract` nor the stub writes through
// the link, and the link stays what the archive says, never a plain file
// holding its target. The entry below is an item error in both.
struct BelowLinkCase {
  const char *Name;
  std::string BelowJson;  // the entry below "evil"
};

// Builds an installer with three items: the link evil, the row's entry below it, and a runnable
// setup.
class EntryBelowLink : public ::testing::TestWithParam<BelowLinkCase> {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "outside");
    MakeDirs(dir_ / "tmp");
    MakeDirs(dir_ / "rec");
    // The high 16 bits hold the Unix mode, 0100755 for an executable regular file, and 0x8000
    // marks them as present. The unsigned suffix matters: the top bit ends up set, and a signed
    // value could print as negative in the JSON.
    const std::string exec = std::to_string(0x8000 | 0x20 | (0100755u << 16));
    // The order counts: the link has to exist before the entry below it is reached, and setup
    // comes last to show what happens after the error. When run, setup leaves a file named ran in
    // the record directory.
    WriteFile(dir_ / "items.json", "[{\"name\": \"evil\", \"link\": \"" + outside() + "\"}, " +
                                       GetParam().BelowJson +
                                       ", {\"name\": \"setup\", \"attrib\": " + exec +
                                       ", \"data\": \"#!/bin/sh\\ntouch \\\"$SFX_RECORD_DIR/ran\\\"\\n\"}]");
    const ProcessResult made = sfxtest::Run(
        {SystemPython(), SourceDir() + "/tests/support/raw7z.py", dir_ / "a.7z", dir_ / "items.json"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    WriteInstaller(installer(), {"RunProgram=\"setup\"", false, ReadFile(dir_ / "a.7z"), ""});
  }
  std::string outside() const { return dir_ / "outside"; }
  std::string installer() const { return dir_ / "inst"; }
  ScratchDir dir_;
};

TEST_P(EntryBelowLink, ExtractKeepsTheLinkAndWritesNothingThroughIt) {
  const ProcessResult r = RunPack({"extract", "-q", installer(), dir_ / "out"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("evil/"), std::string::npos) << "the entry below is not named: " << r.output;
  EXPECT_TRUE(ListDir(outside()).empty()) << "written through the link";
  // The link and setup: the bad entry is left out, but the item after it is still extracted.
  EXPECT_EQ(ListDir(dir_ / "out").size(), 2u);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the directory outside.
  ASSERT_EQ(lstat((dir_ / "out/evil").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link item is not a link";
  char target[4096];
  // readlink adds no terminating zero, so the string is built from the returned length, and a
  // failure gives an empty string that cannot match.
  const ssize_t n = readlink((dir_ / "out/evil").c_str(), target, sizeof(target));
  EXPECT_EQ(std::string(target, n > 0 ? static_cast<size_t>(n) : 0), outside());
  EXPECT_EQ(ReadFile(dir_ / "out/setup").substr(0, 9), "#!/bin/sh");
}

// Stricter than extract: one item error must keep setup from starting, although setup itself is
// sound, and the temporary directory has to be empty again.
TEST_P(EntryBelowLink, StubFailsCleanlyAndWritesNothingThroughIt) {
  const ProcessResult r = RunInstaller(installer(), {"-s"}, dir_ / "tmp", dir_ / "rec");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_TRUE(ListDir(outside()).empty()) << "written through the link";
  EXPECT_FALSE(Exists(dir_ / "rec/ran")) << "the program ran after an item error";
  EXPECT_TRUE(ListDir(dir_ / "tmp").empty()) << "temporary directory left behind";
}

// JSON objects pasted into the item list as they stand. FileDeeper has parents of its own, a and
// b, which must not be created through the link either.
const BelowLinkCase kBelowLink[] = {
    {"File", "{\"name\": \"evil/x\", \"data\": \"through the link\\n\"}"},
    {"Folder", "{\"name\": \"evil/d\", \"dir\": true}"},
    {"Link", "{\"name\": \"evil/l\", \"link\": \"/\"}"},
    {"FileDeeper", "{\"name\": \"evil/a/b/x\", \"data\": \"deeper\\n\"}"},
};

INSTANTIATE_TEST_SUITE_P(Entries, EntryBelowLink, ::testing::ValuesIn(kBelowLink),
                         [](const auto &info) { return std::string(info.param.Name); });

}  // namespace
