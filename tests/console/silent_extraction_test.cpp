// The console callback driving a real extraction: archives written by
// py7zr, opened and extracted by the extraction driver and the 7z engine.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/extract_callback_console.h"
#include "console/password_prompt.h"
#include "extract/extract_archives.h"
#include "extract/registry.h"
#include "extract/selection.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::CapturedStream;

// One archive and the counters its run must leave. The ok, withError and cantOpen counts concern
// the archive and add up to one in each case; fileErrors counts the files that failed inside it.
struct SilentCase {
  const char *name;
  const char *filters;
  std::optional<std::string> password;  // used to write the archive; the run gives none
  bool encryptHeaders;
  bool corruptData;      // flip the first stored data byte
  uint64_t ok, withError, cantOpen, fileErrors;
  const char *errText;   // expected within the error stream
};

// Restores the global prompt flag, which the test turns off so that an encrypted archive cannot
// wait for input.
class SilentExtractionTest : public ::testing::TestWithParam<SilentCase> {
 protected:
  void SetUp() override { saved_ = PasswordPromptEnabled; }
  void TearDown() override { PasswordPromptEnabled = saved_; }

 private:
  bool saved_ = true;
};

using sfxtest::Wide;

TEST_P(SilentExtractionTest, CountersDecideTheOutcome) {
  const SilentCase &c = GetParam();
  sfxtest::ScratchDir dir;
  sfxtest::MakeDirs(dir / "in/sub");
  sfxtest::WriteFile(dir / "in/sub/data.txt", sfxtest::TextBytes(3000, 7));
  // A second file, so that a failure of the whole folder (two errors) differs from damage to one
  // file (one error).
  sfxtest::WriteFile(dir / "in/setup.sh", "#!/bin/sh\n", 0755);
  const std::string archive = dir / "setup.7z";
  sfxtest::MakeArchivePy7zr(archive, dir / "in", c.filters, c.password, c.encryptHeaders);
  if (c.corruptData) {
    std::string bytes = sfxtest::ReadFile(archive);
    // XOR with a non-zero value is certain to change the byte.
    bytes[32] = static_cast<char>(bytes[32] ^ 0x55);  // stored data follows the 32-byte start header
    sfxtest::WriteFile(archive, bytes);
  }
  sfxtest::MakeDirs(dir / "out");

  CapturedStream out(dir, "out.txt");
  CapturedStream err(dir, "err.txt");
  // The raw pointer gives access to the counters; holder owns the object and keeps it alive until
  // the checks are done.
  auto *console = new CExtractCallbackConsole;
  CMyComPtr<IExtractCallbackUI> holder = console;
  console->Init(&out.stream, &err.stream, &out.stream);
  PasswordPromptEnabled = false;

  CMyComPtr<CCodecs> codecs(new CCodecs);
  ASSERT_EQ(codecs->LoadRegistry(), S_OK);
  CSelectionRules rules;
  rules.AddPendingRule(true, L"*", true, true);
  rules.CommitPendingRules(NPathMode::kFullPaths);
  const CExtractSettings settings = InstallerExtractSettings(Wide(dir / "out/"));
  UString errorMessage;
  // The console is passed twice because it serves as both the open and the extract callback.
  const HRESULT res = ExtractArchives(codecs, {Wide(archive)}, rules.Prefixes[0].Head, settings,
                                      console, console, errorMessage);

  // S_OK is expected even for damaged or unreadable archives: such failures show in the counters,
  // not in the result.
  EXPECT_EQ(res, S_OK);
  EXPECT_EQ(console->ArchivesTried, 1u);
  EXPECT_EQ(console->ArchivesOk, c.ok);
  EXPECT_EQ(console->ArchivesWithError, c.withError);
  EXPECT_EQ(console->ArchivesCantOpen, c.cantOpen);
  EXPECT_EQ(console->FileErrors, c.fileErrors);
  if (*c.errText == '\0')
    EXPECT_EQ(err.Text(), "");
  else
    EXPECT_NE(err.Text().find(c.errText), std::string::npos) << err.Text();
  const std::string outText = out.Text();
  // rfind() with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(outText.rfind("\nExtracting archive: " + archive + "\n", 0), 0u) << outText;
  if (c.ok == 1) {
    EXPECT_NE(outText.find("--\nPath = " + archive + "\nType = 7z\n"), std::string::npos);
    // 17 is the length of "Everything is Ok" with its newline, which must be the last thing
    // printed.
    EXPECT_EQ(outText.substr(outText.size() - 17), "Everything is Ok\n");
    EXPECT_EQ(sfxtest::ReadFile(dir / "out/sub/data.txt"), sfxtest::TextBytes(3000, 7));
  }
}

// The copy filter stores data unchanged, so the flipped byte reaches the output and shows as a CRC
// error in one file. Without the key both files fail when only the content is encrypted. With
// encrypted headers the archive does not open at all, so no file is counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentExtractionTest,
    ::testing::Values(
        SilentCase{"Clean", "lzma2", std::nullopt, false, false, 1, 0, 0, 0, ""},
        SilentCase{"CrcError", "copy", std::nullopt, false, true, 0, 1, 0, 1, "ERROR: CRC Failed : "},
        SilentCase{"EncryptedWithoutKey", "lzma2", "pw", false, false, 0, 1, 0, 2,
                   "in encrypted file. Wrong password? : "},
        SilentCase{"EncryptedHeadersWithoutKey", "lzma2", "pw", true, false, 0, 0, 1, 0,
                   "Can not open encrypted archive. Wrong password?"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
