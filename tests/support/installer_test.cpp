/*
 * Gives each test its own scratch folders and wraps writing, running and inspecting one installer.
 * A test writes the installer first, then runs it with RunToEnd or Start, and afterwards reads
 * what the recorder left in rec() or checks that tmp() is empty. Records stay until ClearRecords,
 * so a second run in the same test would otherwise be judged by old files.
 */
#include "tests/support/installer_test.h"

#include <unistd.h>

namespace sfxtest {

InstallerTest::InstallerTest() {
  MakeDirs(tmp());
  MakeDirs(rec());
  MakeDirs(payload());
}

void InstallerTest::WriteInstallerFile(const std::string &config, const std::string &archive,
                                       const std::string &logo) const {
  WriteInstaller(installer(), {config, false, archive, logo});
}

std::vector<std::string> InstallerTest::RunEnvironment() const {
  return {"TMPDIR=" + tmp(), "SFX_RECORD_DIR=" + rec()};
}

ProcessResult InstallerTest::RunToEnd(const std::vector<std::string> &args,
                                      const std::vector<std::string> &extraEnv) const {
  return RunInstaller(installer(), args, tmp(), rec(), extraEnv);
}

std::unique_ptr<BackgroundProcess> InstallerTest::Start(const std::vector<std::string> &args,
                                                        const std::vector<std::string> &extraEnv) const {
  std::vector<std::string> argv = {installer()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = RunEnvironment();
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return std::make_unique<BackgroundProcess>(argv, env, dir_ / "out");
}

std::string InstallerTest::Output() const { return ReadFile(dir_ / "out"); }

// The recorder writes args before its other files, so while a background run is going on, true
// does not mean that the rest is complete.
bool InstallerTest::ProgramRan() const { return Exists(rec() + "/args"); }

std::vector<std::string> InstallerTest::RecordedArgs() const {
  std::vector<std::string> lines;
  const std::string text = ReadFile(rec() + "/args");
  size_t start = 0;
  // Only text ended by a newline becomes a line: "a\nb\n" gives "a" and "b", and an unfinished
  // tail is dropped. An argument that contains a newline is split in two.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

void InstallerTest::ClearRecords() const {
  for (const std::string &name : ListDir(rec()))
    RemoveTree(rec() + "/" + name);
}

::testing::AssertionResult InstallerTest::TempBaseEmpty() const { return IsEmptyDir(tmp()); }

::testing::AssertionResult IsEmptyDir(const std::string &path) {
  const std::vector<std::string> names = ListDir(path);
  if (names.empty())
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult left = ::testing::AssertionFailure();
  left << path << " still holds";
  for (const std::string &name : names)
    left << " " << name;
  return left;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
  // Only the sleeps are counted, not the time condition() takes, so the real wait can exceed
  // timeoutMs. With 12 it asks at 0, 5 and 10, then once more after the loop.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (condition())
      return true;
    usleep(5000);
  }
  return condition();
}

}  // namespace sfxtest
