// ExtractArchives on archives made by py7zr and bsdtar: the tree on disk,
// the front-end calls and the counters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"

using fe::ReadTree;
using fe::RecordingUi;
using sfxtest::ScratchDir;

namespace {

struct SourceEntry {
  std::string path;
  char type;  // 'd', 'f', 'l'
  unsigned mode;
  std::string content;  // data, or link target
  // Left at 0 for links, whose times are neither set nor compared.
  int64_t mtime;
};

// A tree with files of several modes, nested and empty folders, an empty
// file and a relative link.
std::vector<SourceEntry> SampleTree() {
  // Parents come before their children, and the reverse pass in Materialize depends on that order.
  return {
      {"bin", 'd', 0755, "", 1500000100},
      {"bin/run.sh", 'f', 0755, "#!/bin/sh\necho hi\n", 1500000001},
      {"emptydir", 'd', 0750, "", 1500000200},
      {"link", 'l', 0777, "bin/run.sh", 0},
      {"sub", 'd', 0755, "", 1500000300},
      {"sub/deep", 'd', 0700, "", 1500000400},
      {"sub/deep/file.dat", 'f', 0600, sfxtest::RandomBytes(70000, 7), 1500000002},
      {"top.txt", 'f', 0644, sfxtest::TextBytes(5000, 3), 1500000003},
      {"zero", 'f', 0640, "", 1500000004},
  };
}

// Must return void, because ASSERT_EQ leaves the function with a plain return. A failed symlink
// therefore ends this helper, not the test that called it.
void Materialize(const std::string &root, const std::vector<SourceEntry> &entries) {
  sfxtest::MakeDirs(root);
  for (const SourceEntry &e : entries) {
    const std::string p = root + "/" + e.path;
    if (e.type == 'd')
      sfxtest::MakeDirs(p);
    else if (e.type == 'f')
      sfxtest::WriteFile(p, e.content, e.mode);
    else
      ASSERT_EQ(symlink(e.content.c_str(), p.c_str()), 0);
  }
  // Folder modes and times last: writing files into them moves their times.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::string p = root + "/" + it->path;
    // Both chmod and utime follow links, so handling "link" here would change bin/run.sh instead.
    if (it->type == 'l')
      continue;
    // Going backwards reaches children before their parents, so a restrictive folder mode cannot
    // block the way to entries below it.
    chmod(p.c_str(), it->mode);
    utimbuf t{static_cast<time_t>(it->mtime), static_cast<time_t>(it->mtime)};
    utime(p.c_str(), &t);
  }
}

struct ArchiverCase {
  const char *name;
  // A plain function pointer is enough because the lambdas in the list below capture nothing.
  void (*make)(const std::string &archive, const std::string &input);
};

class OrdinaryArchive : public ::testing::TestWithParam<ArchiverCase> {};

TEST_P(OrdinaryArchive, RebuildsTheTreeWithModesLinksAndTimes) {
  ScratchDir scratch;
  const auto source = SampleTree();
  Materialize(scratch / "in", source);
  const std::string archive = scratch / "setup.7z";
  GetParam().make(archive, scratch / "in");

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  const std::string out = scratch / "out";
  ASSERT_EQ(fe::Extract({archive}, out, *ui), S_OK);
  // The streamed text is evaluated only when the check fails, so Errors[0] is not read while the
  // list is empty.
  EXPECT_TRUE(ui->Errors.empty()) << ui->Errors[0];

  // With a umask of 022 the mask is 0755, so a file stored as 0644 keeps its mode; with 077 it is
  // expected as 0600.
  const unsigned mask = 0777 & ~fe::CurrentUmask();
  const auto tree = ReadTree(out);
  // Equal sizes, together with the lookup of each source path below, prove that nothing extra was
  // extracted.
  ASSERT_EQ(tree.size(), source.size());
  for (const SourceEntry &e : source) {
    SCOPED_TRACE(e.path);
    ASSERT_EQ(tree.count(e.path), 1u);
    const fe::TreeEntry &got = tree.at(e.path);
    EXPECT_EQ(got.type, e.type);
    EXPECT_EQ(got.content, e.content);
    if (e.type == 'f') {
      EXPECT_EQ(got.mode, e.mode & mask);
    } else if (e.type == 'd') {
      // Owner access is expected on every folder whatever mode was stored. The sample folders all
      // have it already, so 0750 stays 0750 before the mask.
      EXPECT_EQ(got.mode, (e.mode | 0700) & mask);
    }
    if (e.type != 'l') {
      EXPECT_EQ(got.mtime, e.mtime);
    }
  }
  // Nothing lands beside the output folder.
  EXPECT_EQ(sfxtest::ListDir(scratch.path()), (std::vector<std::string>{"in", "out", "setup.7z"}));
}

TEST_P(OrdinaryArchive, ReportsEachStageToTheFrontEnd) {
  ScratchDir scratch;
  Materialize(scratch / "in", {{"a.txt", 'f', 0644, "alpha", 1500000000},
                               {"d", 'd', 0755, "", 1500000000},
                               {"d/b.txt", 'f', 0644, "beta!", 1500000000}});
  const std::string archive = scratch / "pkg.7z";
  GetParam().make(archive, scratch / "in");

  CMyComPtr<RecordingUi> ui(new RecordingUi);
  ASSERT_EQ(fe::Extract({archive}, scratch / "out", *ui), S_OK);
  // One archive path: no SetTotal from the driver before opening, and no
  // final SetTotal/SetCompleted pair after a successful extraction.
  const auto seq = ui->Sequence();
  // Stops the test before the fixed indexes below could run past a short sequence.
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq[0], "Opening " + archive);
  EXPECT_EQ(seq[1], "OpenDone");
  EXPECT_EQ(seq[2], "Opened " + archive + " 0");
  EXPECT_EQ(seq.back(), "ExtractDone 0");
  std::vector<std::string> starts(ui->ItemStarts);
  // The order of items inside the archive is up to the archiver, so the names are compared sorted.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::string>{"a.txt", "d", "d/b.txt"}));
  // Every item start is followed by its successful result.
  size_t results = 0;
  // The bound keeps seq[i + 1] in range.
  for (size_t i = 0; i + 1 < seq.size(); i++) {
    if (seq[i].rfind("ItemStart ", 0) == 0) {
      EXPECT_EQ(seq[i + 1], "ItemResult 0 0") << seq[i];
      results++;
    }
  }
  // Two files and one folder: folders get a start and a result of their own.
  EXPECT_EQ(results, 3u);
  EXPECT_TRUE(ui->OpenedIsOpen);
  EXPECT_EQ(ui->OpenedDefaultName, "pkg");
}

// Both tests of the suite run for each archiver, so the expectations must hold for either tool's
// way of writing the same tree.
INSTANTIATE_TEST_SUITE_P(
    Archivers, OrdinaryArchive,
    ::testing::Values(
        ArchiverCase{"py7zr", [](const std::string &a, const std::string &in) {
                       sfxtest::MakeArchivePy7zr(a, in, "lzma2");
                     }},
        ArchiverCase{"bsdtar", [](const std::string &a, const std::string &in) {
                       sfxtest::MakeArchiveBsdtar(a, in, "7zip:compression=lzma2");
                     }}),
    [](const ::testing::TestParamInfo<ArchiverCase> &info) { return std::string(info.param.name); });

}  // namespace
