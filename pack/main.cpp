// trsfx-pack: builds, lists, tests and unpacks Tarvelle installers.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "extract/file_names.h"
#include "pack/commands.h"
#include "pack/pack_error.h"
#include "pack/signing_commands.h"
#include "pack/usage_section.h"

namespace {

// Serves both the full help and the part shown by "help COMMAND". A new command needs an entry
// here, a branch in main and its name in the message for unknown commands.
const char kUsage[] =
    "usage: trsfx-pack COMMAND ...\n"
    "\n"
    "  create -o OUT DIR --run PROGRAM [options]   build an installer from the files in DIR\n"
    "      --title TEXT           text of the opening question box (Title)\n"
    "      --prompt TEXT          ask this yes/no question first (BeginPrompt)\n"
    "      --set KEY=VALUE        any further configuration pair (repeatable)\n"
    "      --logo FILE.png        logo shown in the installer's windows\n"
    "      --stub PATH            stub to build on (default: trsfx next to the tool, else the installed\n"
    "                             /usr/lib/tarvelle/trsfx; from a build tree dist/trsfx or app/trsfx)\n"
    "      -m, --method M         lzma2 (default), lzma or copy\n"
    "      --level N              compression level 0-9 (default 6)\n"
    "      --filter F             auto (default: x86 for x86 ELF files), none, x86, arm, armt, ppc, sparc, ia64\n"
    "      --solid-block SIZE     bytes per solid block, e.g. 16m (default); 0: one block\n"
    "      --mtime TIME           store this time for every entry (Unix seconds or YYYY-MM-DD[THH:MM:SS])\n"
    "      -p, --password PW      encrypt the data with 7zAES; PW - : type it on the terminal\n"
    "                             (a PW given here shows in ps to every user of the machine)\n"
    "      --password-file FILE   the same with the password on FILE's first line\n"
    "      --encrypt-headers      encrypt the list of names too (needs a password)\n"
    "      --threads N            compression threads (default: all cores)\n"
    "      -f, --force            replace OUT if it exists\n"
    "      -q, --quiet            no messages, no progress\n"
    "      --sign KEY             sign the installer with this private key (see keygen)\n"
    "  list INSTALLER [--json] [-k PASSWORD]       show the configuration, logo and items\n"
    "  test INSTALLER [-k PASSWORD] [-q]           check layout, configuration and every CRC\n"
    "  extract INSTALLER DIR [-k PASSWORD] [-q]    unpack the items into DIR\n"
    "  keygen -o KEY [-f]                          make a signing key: KEY (private, mode 0600) and KEY.pub\n"
    "  sign INSTALLER --key KEY [-q]               sign an installer made earlier (replaces its signature)\n"
    "  verify INSTALLER [--key KEY.pub] [-q]       check its signature; with --key, that this key made it\n"
    "\n"
    "  help [COMMAND]                              this summary, or one command's part of it\n"
    "\n"
    "  --version                                   print the version\n"
    "\n"
    "Exit code: 0 on success, 2 on any failure (one line on standard error says why).\n";

// Names are UTF-8 whatever the user's locale says.
void SetUpLocale() {
  // Takes every category from the environment first. If its character set is not UTF-8, only
  // LC_CTYPE is replaced, so the other categories keep the user's choice.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  LocaleConversion = true;
}

}  // namespace

// Answers help and version requests itself and passes everything else to one Run function, whose
// return value becomes the exit code. Failures inside a command arrive as exceptions and share the
// exit at the end.
int main(int argc, char **argv) {
  // Comes before any argument is handled, so that the commands run with the character set already
  // settled.
  SetUpLocale();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only the exact form with one name lands here. A bare "help", or one followed by several words,
  // falls through to the full summary below.
  if (args.size() == 2 && args[0] == "help") {
    const std::string section = UsageSection(kUsage, args[1]);
    // An empty section means the name was not found, so "help nosuch" prints to standard error and
    // exits with 2.
    if (section.empty()) {
      std::fprintf(stderr, "trsfx-pack: no command %s (see trsfx-pack --help)\n", args[1].c_str());
      return 2;
    }
    std::fputs(section.c_str(), stdout);
    return 0;
  }
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    // Asking for help is a success and goes to standard output. Running the tool with no arguments
    // is a usage error: the same text goes to standard error and the exit code is 2.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::printf("trsfx-pack %s\n", SFX_VERSION);
    return 0;
  }
  const std::string command = args[0];
  // The command's own name is removed, so "list a.run --json" hands RunList just "a.run" and
  // "--json". This is why RunList can require exactly one positional argument.
  args.erase(args.begin());
  try {
    if (command == "create")
      return RunCreate(args);
    if (command == "list")
      return RunList(args);
    if (command == "test")
      return RunTest(args);
    if (command == "extract")
      return RunExtract(args);
    if (command == "keygen")
      return RunKeygen(args);
    if (command == "sign")
      return RunSign(args);
    if (command == "verify")
      return RunVerify(args);
    // Thrown inside the try block so that an unknown command is reported in the same form as any
    // other failure.
    throw CPackError("unknown command " + command + " (create, list, test, extract, keygen, sign or verify; see --help)");
  } catch (const CPackError &e) {
    // Standard output may still be buffered. Flushing it first keeps a partial listing ahead of
    // the error line when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "trsfx-pack: %s\n", e.what());
  } catch (const std::bad_alloc &) {
    std::fflush(stdout);
    std::fprintf(stderr, "trsfx-pack: out of memory\n");
  }
  // Reached only from the handlers above, since every path through the try block returns or
  // throws.
  return 2;
}
