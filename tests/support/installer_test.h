// The fixture of the end-to-end tests: one real installer file run in a
// scratch folder that holds tmp/ (the temporary base the installer is
// given as TMPDIR), rec/ (where RecorderScript's program writes, as
// SFX_RECORD_DIR), payload/ (the tree to archive) and the installer itself.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/installer_builder.h"
#include "tests/support/test_support.h"

namespace sfxtest {

class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest();  // makes tmp/, rec/ and payload/

  std::string tmp() const { return dir_ / "tmp"; }
  std::string rec() const { return dir_ / "rec"; }
  std::string payload() const { return dir_ / "payload"; }
  std::string installer() const { return dir_ / "setup-installer"; }

  // Writes installer() from a configuration text (the block's contents),
  // the archive's bytes and an optional logo.
  void WriteInstallerFile(const std::string &config, const std::string &archive,
                          const std::string &logo = "") const;
  // The variables of a run: TMPDIR at tmp() and SFX_RECORD_DIR at rec().
  std::vector<std::string> RunEnvironment() const;
  // Runs installer() with args and waits for it; extraEnv as for
  // ApplyEnvironment, after RunEnvironment (a later entry wins).
  ProcessResult RunToEnd(const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv = {}) const;
  // Starts installer() with args in the background; its output goes to a
  // file that Output() reads.
  std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string> &args = {},
                                           const std::vector<std::string> &extraEnv = {}) const;
  std::string Output() const;

  // What the recorder program left: whether it ran, and its arguments one
  // a line (argv[0] first).
  bool ProgramRan() const;
  std::vector<std::string> RecordedArgs() const;
  // Empties rec/, so that the next run's records are its own.
  void ClearRecords() const;
  // Success when tmp() holds nothing, that is the run removed its
  // directory; otherwise names what was left.
  ::testing::AssertionResult TempBaseEmpty() const;

  ScratchDir dir_;
};

// Success when the directory holds nothing; otherwise names what it holds.
::testing::AssertionResult IsEmptyDir(const std::string &path);

// Polls condition until it holds or timeoutMs has passed; its last answer.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs);

}  // namespace sfxtest
