/*
 * Assembles an installer by joining byte strings in a fixed order: stub, configuration block,
 * logo, archive. RunInstaller then starts such a file with a temporary base and a record folder in
 * its environment, and the script from RecorderScript, when packed as the payload's program,
 * writes its findings to that folder.
 */
#include "tests/support/installer_builder.h"

#include <dirent.h>

#include <algorithm>

namespace sfxtest {

std::string StubPath() { return BinaryDir() + "/app/trsfx"; }

void WriteInstaller(const std::string &path, const InstallerParts &parts) {
  std::string bytes = ReadFile(StubPath());
  if (!parts.noBlock)
    bytes += ";!@Install@!UTF-8!" + parts.config + ";!@InstallEnd@!";
  if (!parts.logo.empty())
    bytes += "\n" + parts.logo;
  // The archive follows with no separator, so its first byte comes directly after the block or the
  // logo.
  bytes += parts.archive;
  WriteFile(path, bytes, 0755);
}

std::string TreeDetailsCommand() { return "find . -mindepth 1 -printf '%p %y %m %Ts %l\\n' | sort"; }

std::string RecorderScript(int exitStatus) {
  return "#!/bin/sh\n"
         "r=\"$SFX_RECORD_DIR\"\n"
         "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$r/args\"\n"
         "pwd > \"$r/cwd\"\n"
         "printf '%s' \"$Z7IRA_HOME_DIR\" > \"$r/home\"\n"
         "find . -mindepth 1 | sort > \"$r/tree\"\n" +
         TreeDetailsCommand() + " > \"$r/details\"\n"
         "env -0 > \"$r/env\"\n"
         "exit " + std::to_string(exitStatus) + "\n";
}

ProcessResult RunInstaller(const std::string &installer, const std::vector<std::string> &args,
                           const std::string &tmpBase, const std::string &recordDir,
                           const std::vector<std::string> &extraEnv) {
  std::vector<std::string> argv = {installer};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"TMPDIR=" + tmpBase, "SFX_RECORD_DIR=" + recordDir};
  // The caller's entries come after the two defaults, so they are applied on top of them.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return Run(argv, "", env);
}

}  // namespace sfxtest
