// Builds real installer files from the built stub and runs them, for the
// end-to-end tests of both modes.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace sfxtest {

std::string StubPath();  // the built stub in the build tree

struct InstallerParts {
  std::string config;        // text between the markers; empty with noBlock
  bool noBlock = false;      // the stub carries no configuration block
  std::string archive;       // bytes of the 7z archive appended (may be empty)
  std::string logo;          // PNG bytes placed after the block (optional)
};

// Writes stub + block + logo + archive to path, mode 0755.
void WriteInstaller(const std::string &path, const InstallerParts &parts);

// A program for the payload that records what it was given into
// $SFX_RECORD_DIR: args (one per line, argv[0] first), cwd, home (the
// Z7IRA_HOME_DIR value), tree (the files it sees, sorted), details (the
// same entries as TreeDetailsCommand lists them), env (its environment,
// NUL-separated), then exits with the given status.
std::string RecorderScript(int exitStatus = 0);
// A shell command listing the entries below the current directory, sorted,
// one line each: path, type, permission bits, modification time in seconds
// and link target.
std::string TreeDetailsCommand();

// Runs an installer with the given arguments; TMPDIR points at tmpBase and
// SFX_RECORD_DIR at recordDir.
ProcessResult RunInstaller(const std::string &installer, const std::vector<std::string> &args,
                           const std::string &tmpBase, const std::string &recordDir,
                           const std::vector<std::string> &extraEnv = {});

}  // namespace sfxtest
