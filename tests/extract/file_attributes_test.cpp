// ApplyAttributes (by path and through an open file), symbolic-link items
// and pending links on real files.
// The permission mask is taken once at process start, so the umask cases
// run this program again as a child under the umask being tested.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extract/file_system.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"

using namespace NWindows::NFile;
using sfxtest::Wide;

namespace {

// The parent test writes these two names into a shell command and the child reads them back with
// getenv, so both sides must use the same constants.
constexpr char kChildVariable[] = "SFX_APPLY_ATTRIBUTES_CHILD";
constexpr char kChildFormVariable[] = "SFX_APPLY_ATTRIBUTES_FORM";

// As the extraction applies a file's attributes: through its descriptor
// while it is open, by path when that form declines.
bool ApplyThroughDescriptor(const char *path, uint32_t attributes) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link, and the function then
  // gives up without trying the path form. O_WRONLY needs write permission, which the initial
  // modes of the file cases (0600, 0644, 0666) give the owner.
  const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool applied = ApplyFileAttributes(fd, attributes);
  close(fd);
  // The descriptor is closed before the fallback runs. A true result does not say which of the two
  // forms did the work. The null list means no link can be put off for later.
  return applied || ApplyAttributes(Wide(path), attributes, nullptr);
}

// Child mode: "<hex attribute word> <path>" in the environment (and the
// form, "fd" or by path); applies it, prints the permission mask it was
// started with and exits before main.
int ApplyInChildIfAsked() {
  // Without the variable this is an ordinary test run: returning 0 lets the program go on to main.
  const char *request = std::getenv(kChildVariable);
  if (!request)
    return 0;
  char *rest = nullptr;
  // strtoul stops at the first character that is not a hex digit. For "1f /tmp/a b" it gives 0x1f
  // and leaves rest at the space, so rest + 1 is the whole path, its own spaces included.
  const uint32_t attributes = static_cast<uint32_t>(std::strtoul(request, &rest, 16));
  const char *form = std::getenv(kChildFormVariable);
  const bool throughDescriptor = form && std::string(form) == "fd";
  // The test for the space comes first, so a request without a path applies nothing and the child
  // exits with 1.
  const bool ok = rest && *rest == ' ' &&
                  (throughDescriptor ? ApplyThroughDescriptor(rest + 1, attributes)
                                     : ApplyAttributes(Wide(rest + 1), attributes, nullptr));
  // The parent compares the child's entire output with this line, so the child must print nothing
  // else on success.
  std::printf("mask=%o\n", PermissionMask());
  std::fflush(stdout);
  // _exit runs no static destructors and does not flush stdio, which is why the explicit fflush
  // has to come before it.
  _exit(ok ? 0 : 1);
}
// Initialising this constant is what runs the child code. It happens during static initialisation,
// so a child exits before any test can start. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const int kChildMode = ApplyInChildIfAsked();

constexpr uint32_t kUnixFile = kAttribUnixExtension | kAttribArchive;
constexpr uint32_t kUnixDir = kAttribUnixExtension | kAttribDirectory;
// The Unix mode sits in the upper 16 bits of the attribute word: Mode(0100755) is 0x81ED0000,
// leaving the lower half for the attribute flags.
constexpr uint32_t Mode(uint32_t mode) { return mode << 16; }

TEST(ApplyAttributesTest, UmaskCasesInAFreshProcess) {
  struct Case {
    const char *what;
    unsigned umaskValue;
    bool directory;
    unsigned initialMode;
    uint32_t attributes;
    unsigned expectedMode;
  };
  // Umask 027 leaves a mask of 0777 & ~027 = 0750, so 0755 becomes 0750 and a plain 0666 file
  // becomes 0640. A folder's 0500 is first raised to 0700. Type bits matter: a file word without
  // them is still applied, a folder word without them changes nothing, and neither does a type
  // such as 0010000 (a FIFO). Without a Unix mode, the read-only flag takes the write bits from a
  // file, 0644 to 0444, but not from a folder.
  const Case cases[] = {
      {"regular 0755", 022, false, 0600, kUnixFile | Mode(0100755), 0755},
      {"regular 0755", 027, false, 0600, kUnixFile | Mode(0100755), 0750},
      {"py7zr: no type bits", 022, false, 0600, kUnixFile | Mode(0755), 0755},
      {"py7zr: no type bits", 027, false, 0600, kUnixFile | Mode(0755), 0750},
      {"set-uid and sticky never pass", 022, false, 0600, kUnixFile | Mode(0107755), 0755},
      {"other file type: no change", 022, false, 0600, kUnixFile | Mode(0010777), 0600},
      {"folder 0500 gets owner rwx", 022, true, 0700, kUnixDir | Mode(0040500), 0700},
      {"folder 0775", 027, true, 0700, kUnixDir | Mode(0040775), 0750},
      {"folder without type bits: no change", 022, true, 0700, kUnixDir | Mode(0775), 0700},
      {"read-only without Unix mode", 022, false, 0644, kAttribArchive | kAttribReadOnly, 0444},
      {"plain file without Unix mode", 027, false, 0666, kAttribArchive, 0640},
      {"read-only folder: bit ignored", 022, true, 0755, kAttribDirectory | kAttribReadOnly, 0755},
      {"folder without Unix mode is masked", 027, true, 0777, kAttribDirectory, 0750},
  };
  const std::string self = filetest::SelfExe();
  ASSERT_FALSE(self.empty());
  for (const Case &c : cases) {
    // Files both ways: the same mode by path and through the open file.
    for (const std::string form : {"path", "fd"}) {
      // A folder cannot be opened for writing, so the descriptor form has no folder cases.
      if (c.directory && form == "fd")
        continue;
      // Each form gets a new directory, so the second one starts from initialMode and not from the
      // result of the first.
      sfxtest::ScratchDir dir;
      const std::string path = dir / "item";
      if (c.directory)
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      else
        sfxtest::WriteFile(path, "data");
      // chmod is not subject to the umask, so the item starts with exactly initialMode whatever
      // umask this process has.
      ASSERT_EQ(chmod(path.c_str(), c.initialMode), 0);

      char command[4096];
      // The umask set in the shell survives exec, and the assignments before exec put both
      // variables into the child's environment. As exec replaces the shell, the exit code is the
      // child's own. The single quotes keep the word and the path together, so neither path may
      // contain a single quote.
      std::snprintf(command, sizeof(command), "umask %03o; %s=%s %s='%x %s' exec '%s'", c.umaskValue,
                    kChildFormVariable, form.c_str(), kChildVariable, c.attributes, path.c_str(),
                    self.c_str());
      const sfxtest::ProcessResult r = sfxtest::Shell(command);
      std::ostringstream mask;
      // The mask is the complement of the umask: 022 gives "mask=755". This confirms that the
      // child really started under the umask of the case.
      mask << "mask=" << std::oct << (0777 & ~c.umaskValue) << "\n";
      EXPECT_EQ(r.exitCode, 0) << c.what << " by " << form << ": " << r.output;
      EXPECT_EQ(r.output, mask.str()) << c.what;
      EXPECT_EQ(filetest::PermBits(path), c.expectedMode)
          << c.what << " by " << form << " (umask " << std::oct << c.umaskValue << ")";
    }
  }
}

// Attribute words as py7zr really stores them, read back with py7zr.
std::map<std::string, uint32_t> Py7zrAttributeWords(const std::string &archive) {
  // The script prints one "name value" line per entry, the value in decimal, and 0 for an entry
  // that has no attributes.
  const sfxtest::ProcessResult r = sfxtest::Run(
      {sfxtest::SystemPython(), "-c",
       "import sys, py7zr\n"
       "with py7zr.SevenZipFile(sys.argv[1]) as z:\n"
       "    for f in z.header.files_info.files:\n"
       "        print(f['filename'], f.get('attributes', 0))\n",
       archive});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::map<std::string, uint32_t> words;
  std::istringstream in(r.output);
  std::string name;
  uint64_t value;
  // Extraction with >> splits at white space, so this works only for names without spaces, such as
  // those the test below stores.
  while (in >> name >> value)
    words[name] = static_cast<uint32_t>(value);
  return words;
}

TEST(ApplyAttributesTest, AttributeWordsWrittenByPy7zr) {
  sfxtest::ScratchDir src;
  sfxtest::WriteFile(src / "run.sh", "#!/bin/sh\n", 0755);
  sfxtest::WriteFile(src / "notes.txt", "text", 0640);
  sfxtest::MakeDirs(src / "folder");
  // The explicit chmod gives the source folder exactly 0750, independent of the umask it was
  // created under.
  chmod((src / "folder").c_str(), 0750);
  sfxtest::WriteFile(src / "lib.so.1", "library");  // py7zr cannot store a dangling link
  ASSERT_EQ(symlink("lib.so.1", (src / "lib.so").c_str()), 0);
  sfxtest::ScratchDir work;
  const std::string archive = work / "a.7z";
  sfxtest::MakeArchivePy7zr(archive, src.path());
  const std::map<std::string, uint32_t> words = Py7zrAttributeWords(archive);
  // The five entries are run.sh, notes.txt, folder, lib.so.1 and lib.so. A missing one would make
  // words.at throw further down.
  ASSERT_EQ(words.size(), 5u);

  sfxtest::ScratchDir out;
  // All calls share this list, so its size of one at the end shows that only the link item was put
  // off.
  std::vector<PendingLink> pending;
  for (const char *file : {"run.sh", "notes.txt"}) {
    sfxtest::WriteFile(out / file, "data", 0600);
    EXPECT_TRUE(ApplyAttributes(Wide(out / file), words.at(file), &pending));
  }
  ASSERT_EQ(mkdir((out / "folder").c_str(), 0700), 0);
  EXPECT_TRUE(ApplyAttributes(Wide(out / "folder"), words.at("folder"), &pending));
  sfxtest::WriteFile(out / "lib.so", "lib.so.1", 0600);  // link items arrive as their target text
  EXPECT_TRUE(ApplyAttributes(Wide(out / "lib.so"), words.at("lib.so"), &pending));

  // The calls ran in this process, so the expected modes are cut by its own mask. The items
  // started at 0600 and 0700, so the stored modes show only if they were applied.
  EXPECT_EQ(filetest::PermBits(out / "run.sh"), 0755 & PermissionMask());
  EXPECT_EQ(filetest::PermBits(out / "notes.txt"), 0640 & PermissionMask());
  EXPECT_EQ(filetest::PermBits(out / "folder"), 0750 & PermissionMask());
  ASSERT_EQ(pending.size(), 1u);
  // Until Complete runs, the item must still be the regular file that holds the target text.
  EXPECT_TRUE(filetest::IsRegular(out / "lib.so"));
  EXPECT_TRUE(pending[0].Complete());
  EXPECT_EQ(filetest::LinkTarget(out / "lib.so"), "lib.so.1");
}

// 0120000 is the symbolic-link type in a Unix mode, and these type bits are what make the item a
// link.
constexpr uint32_t kLinkItem = kUnixFile | Mode(0120777);

TEST(LinkItemTest, ConvertedRightAwayWithoutAPendingList) {
  struct Case {
    std::string data;
    bool ok;
    std::string target;
  };
  // The target is at most one line and 1023 bytes long: 1500 characters are cut to 1023 and the
  // call still succeeds. Empty data is refused.
  const Case cases[] = {
      {"lib.so.1", true, "lib.so.1"},
      {"../shared/x", true, "../shared/x"},
      {"first\nsecond", true, "first\n"},  // one line, the newline kept
      {std::string(1500, 't'), true, std::string(1023, 't')},
      {"", false, ""},  // nothing to link to
  };
  for (const Case &c : cases) {
    sfxtest::ScratchDir dir;
    const std::string path = dir / "link";
    sfxtest::WriteFile(path, c.data);
    EXPECT_EQ(ApplyAttributes(Wide(path), kLinkItem, nullptr), c.ok) << c.data.size();
    if (c.ok) {
      EXPECT_TRUE(filetest::IsLink(path));
      EXPECT_EQ(filetest::LinkTarget(path), c.target);
    } else {
      // A refused conversion must leave the original file in place, not delete it.
      EXPECT_TRUE(filetest::IsRegular(path));
    }
  }
}

TEST(LinkItemTest, PendingLinkIsMadeOnlyOnCompletion) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "lib.so";
  sfxtest::WriteFile(path, "lib.so.1");
  std::vector<PendingLink> pending;
  ASSERT_TRUE(ApplyAttributes(Wide(path), kLinkItem, &pending));
  ASSERT_EQ(pending.size(), 1u);
  // The list entry holds the narrow path of the item, the same string the test built before
  // widening it.
  EXPECT_EQ(pending[0].Path, path);
  EXPECT_TRUE(filetest::IsRegular(path));
  EXPECT_TRUE(pending[0].Complete());
  EXPECT_EQ(filetest::LinkTarget(path), "lib.so.1");
}

// The file's times are the item's; the link that replaces it keeps them,
// made at once or on completion.
TEST(LinkItemTest, LinkKeepsTheTimesOfTheFileItReplaces) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "pending" : "at once");
    sfxtest::ScratchDir dir;
    const std::string path = dir / "lib.so";
    sfxtest::WriteFile(path, "lib.so.1");
    // utimensat takes the access time first and the modification time second. The two differ, so
    // swapping them would show, and both lie in the past, so a link with fresh times would show
    // too.
    const timespec times[2] = {{1400000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::vector<PendingLink> pending;
    ASSERT_TRUE(ApplyAttributes(Wide(path), kLinkItem, deferred ? &pending : nullptr));
    if (deferred) {
      ASSERT_TRUE(pending.at(0).Complete());
    }
    struct stat st;
    // lstat describes the link itself. stat would follow it to lib.so.1, which does not exist in
    // this directory.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1400000000);
  }
}

TEST(LinkItemTest, PendingLinkFailsWhenThePathChanged) {
  // The file systems used here hand a freed inode number out again at once,
  // so a replacement usually has the recorded device and inode.
  struct Case {
    const char *what;
    int expectedErrno;
    const char *laterContents;  // nullptr: the path is left empty
  };
  // "latest" has six bytes like "target", so the size cannot give this replacement away, and by
  // the note above device and inode may match too.
  const Case cases[] = {
      {"replaced by a later item", EPERM, "a later item"},
      {"replaced by a later item of the same size", EPERM, "latest"},
      {"removed", ENOENT, nullptr},
  };
  for (const Case &c : cases) {
    sfxtest::ScratchDir dir;
    const std::string path = dir / "x";
    sfxtest::WriteFile(path, "target");
    // Make records the file while it exists; the unlink and the new write then play the part of a
    // later item at the same path.
    const PendingLink link = PendingLink::Make(path);
    ASSERT_EQ(unlink(path.c_str()), 0);
    if (c.laterContents)
      sfxtest::WriteFile(path, c.laterContents);
    errno = 0;
    EXPECT_FALSE(link.Complete()) << c.what;
    EXPECT_EQ(errno, c.expectedErrno) << c.what;
    EXPECT_FALSE(filetest::IsLink(path)) << c.what;
    if (c.laterContents) {
      // Refusing is not enough: the later item must also keep its contents.
      EXPECT_EQ(sfxtest::ReadFile(path), c.laterContents) << c.what;
    }
  }
}

TEST(LinkItemTest, PendingLinkRecordedForAMissingPathNeverCompletes) {
  sfxtest::ScratchDir dir;
  // Nothing exists at the path yet, so there is no file to record. The file written next must not
  // be taken for the item, and the error is EPERM, not ENOENT, because the path exists by then.
  const PendingLink early = PendingLink::Make(dir / "x");
  sfxtest::WriteFile(dir / "x", "written afterwards");
  errno = 0;
  EXPECT_FALSE(early.Complete());
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(sfxtest::ReadFile(dir / "x"), "written afterwards");
}

TEST(ApplyAttributesTest, NeverChangesWhatALinkPointsTo) {
  sfxtest::ScratchDir out;
  sfxtest::ScratchDir outside;
  sfxtest::WriteFile(outside / "file", "keep", 0600);
  // A known 0700 on the outside folder makes any change from the 0777 words below visible.
  ASSERT_EQ(chmod(outside.path().c_str(), 0700), 0);
  ASSERT_EQ(symlink((outside / "file").c_str(), (out / "to-file").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (out / "to-dir").c_str()), 0);

  // The words cover each way a mode can be derived: with type bits, without them, and from the
  // plain attributes alone.
  const struct {
    const char *link;
    uint32_t attributes;
  } cases[] = {
      {"to-file", kUnixFile | Mode(0100777)},
      {"to-file", kUnixFile | Mode(0777)},
      {"to-file", kAttribArchive | kAttribReadOnly},
      {"to-dir", kUnixDir | Mode(0040777)},
      {"to-dir", kAttribDirectory},
  };
  for (const auto &c : cases) {
    // A link in the item's place counts as success with nothing changed, so the result alone
    // cannot tell a caller that the mode was applied.
    EXPECT_TRUE(ApplyAttributes(Wide(out / c.link), c.attributes, nullptr));
    EXPECT_EQ(filetest::PermBits(outside / "file"), 0600u) << c.link;
    EXPECT_EQ(filetest::PermBits(outside.path()), 0700u) << c.link;
    EXPECT_TRUE(filetest::IsLink(out / c.link));
  }
  errno = 0;
  // Success for links does not extend to missing paths, which fail with the system's reason.
  EXPECT_FALSE(ApplyAttributes(Wide(out / "missing"), kUnixFile | Mode(0100644), nullptr));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
