/*
 * Builds an installer from a payload directory: the stub, the configuration block between its
 * markers, an optional logo, then the archive. RunCreate parses the options and has the helpers
 * turn them into configuration entries and archive settings; a bad value throws at once. The stub,
 * logo and keys are loaded before the output is opened, and the output is opened before the tree
 * is scanned. Writing, the optional second archive pass and signing all work on that open file,
 * and Commit comes after them, so an error on the way leaves it uncommitted.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/config_markers.h"
#include "common/core_count.h"
#include "common/relative_path.h"
#include "common/wipe.h"
#include "pack/archive_writer.h"
#include "pack/arg_parser.h"
#include "pack/commands.h"
#include "pack/config_text.h"
#include "pack/file_util.h"
#include "pack/folder_encryption.h"
#include "pack/output_file.h"
#include "pack/pack_error.h"
#include "pack/password_input.h"
#include "pack/png_check.h"
#include "pack/progress_meter.h"
#include "pack/signed_installer.h"
#include "pack/signing_commands.h"
#include "pack/source_tree.h"
#include "pack/stub_locator.h"

namespace {

// Bytes the stub wants after the configuration block to look for a logo.
constexpr uint64_t kLogoLookahead = 1024;

// Each row gives the long name, the short letter or 0, whether a value follows, and whether the
// option may be repeated. Only "set" repeats, and ConfigEntries walks through all its values.
const std::vector<COptionRule> kCreateOptions = {
    {"output", 'o', true, false},   {"stub", 0, true, false},          {"run", 0, true, false},
    {"title", 0, true, false},      {"prompt", 0, true, false},        {"set", 0, true, true},
    {"logo", 0, true, false},       {"method", 'm', true, false},      {"level", 0, true, false},
    {"filter", 0, true, false},     {"solid-block", 0, true, false},   {"mtime", 0, true, false},
    {"password", 'p', true, false}, {"password-file", 0, true, false}, {"encrypt-headers", 0, false, false},
    {"threads", 0, true, false},    {"force", 'f', false, false},      {"quiet", 'q', false, false},
    {"sign", 0, true, false},
};

// At most 18 digits are taken, so the result stays below 10^18: stoull cannot overflow, and
// ParseMTime can cast it to a signed type. The digit test also refuses the signs and leading
// blanks that stoull would accept.
uint64_t ParseUnsigned(const std::string &text, const std::string &what) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    ThrowPackError(what + ": not a number: " + text);
  return std::stoull(text);
}

// Bytes with an optional k, m or g (binary) suffix.
uint64_t ParseSize(const std::string &text) {
  // A suffix on its own, such as "k", leaves no digits and is refused by ParseUnsigned.
  std::string digits = text;
  unsigned shift = 0;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: break;
    }
    if (shift != 0)
      digits.pop_back();
  }
  const uint64_t n = ParseUnsigned(digits, "--solid-block");
  // The limit of 2^40 bytes is shifted down instead of the number up, so nothing can overflow
  // before the test. For "64m" the shift is 20 and the limit 1048576; 64 passes and becomes
  // 67108864.
  if (n > (uint64_t(1) << 40) >> shift)
    ThrowPackError("--solid-block: too large: " + text);
  return n << shift;
}

// Unix seconds ("1700000000" or "@1700000000") or a UTC date
// ("2024-01-31" or "2024-01-31T12:00:00").
int64_t ParseMTime(const std::string &text) {
  const std::string t = !text.empty() && text[0] == '@' ? text.substr(1) : text;
  // Digits alone are seconds, so "20240131" is not read as a date. A lone "@" leaves an empty
  // string, which falls through to the date scan and is refused there.
  if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
    return static_cast<int64_t>(ParseUnsigned(t, "--mtime"));
  struct tm tm = {};
  int y, mo, d, h = 0, mi = 0, s = 0;
  char sep;
  // Three fields mean a date alone, and the time keeps its zeros; seven mean date and time. A
  // count from 4 to 6 is a time cut short, as in "2024-01-31T12:00", and is refused. The count is
  // tested first because sep, y, mo and d hold nothing until they have been scanned.
  int n = std::sscanf(t.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  if (!(n == 3 || (n == 7 && (sep == 'T' || sep == ' '))) || mo < 1 || mo > 12 || d < 1 || d > 31 ||
      h > 23 || mi > 59 || s > 60)
    ThrowPackError("--mtime: not a time (give Unix seconds or YYYY-MM-DD[THH:MM:SS] UTC): " + text);
  // struct tm counts years from 1900 and months from 0, so 2024-01 becomes 124 and 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm takes the fields as UTC; mktime would make the result depend on the machine's time
  // zone.
  return static_cast<int64_t>(timegm(&tm));
}

// "a/./b//c" -> "a/b/c"; throws for absolute paths and "..".
std::string NormaliseRunPath(const std::string &run) {
  if (run.empty())
    ThrowPackError("--run is empty");
  if (run[0] == '/' || HasParentPart(run))
    ThrowPackError("--run must be a path inside the payload directory, not " + run);
  return CollapsedPath(run);
}

// Looks the program up among the scanned entries instead of on disk, so a file the scan left out
// of the archive counts as missing. A regular file needs at least one of its three execute bits; a
// link is accepted without a look at its target.
void CheckRunProgram(const std::vector<CSourceEntry> &entries, const std::string &run,
                     const std::string &dir) {
  // The scan's relative paths are matched as plain strings, so "./bin//app" has to become
  // "bin/app" first.
  const std::string rel = NormaliseRunPath(run);
  for (const CSourceEntry &e : entries) {
    if (e.RelPath != rel)
      continue;
    if (e.Kind == EEntryKind::kDir)
      ThrowPackError("--run " + run + " is a directory in " + dir);
    if (e.Kind == EEntryKind::kFile && (e.Mode & 0111) == 0)
      ThrowPackError("--run " + run + " is not executable in " + dir + " (no execute bit)");
    return;
  }
  ThrowPackError("--run " + run + ": no such file in " + dir);
}

// The entries from named options go in before those from --set, so the duplicate test also catches
// "--title A --set Title=B". RunProgram is present in every result, which means --set can never
// supply it. The run path is stored as typed, not in its normalised form.
CConfigEntries ConfigEntries(const CParsedArgs &a) {
  CConfigEntries entries;
  if (a.Has("title"))
    entries.push_back({"Title", a.Get("title")});
  if (a.Has("prompt"))
    entries.push_back({"BeginPrompt", a.Get("prompt")});
  entries.push_back({"RunProgram", a.Get("run")});
  if (a.Has("set"))
    for (const std::string &kv : a.Values.at("set")) {
      // The split is at the first '=', so "A=b=c" gives key A and value b=c. "=x" gives an empty
      // key, which BuildConfigText refuses later.
      const size_t eq = kv.find('=');
      if (eq == std::string::npos)
        ThrowPackError("--set needs KEY=VALUE, not " + kv);
      const std::string key = kv.substr(0, eq);
      for (const auto &e : entries)
        if (e.first == key)
          ThrowPackError("configuration key " + key + " given twice");
      entries.push_back({key, kv.substr(eq + 1)});
    }
  return entries;
}

// Starts from the defaults of CCompressionSettings and changes only what an option names; the
// thread count is the exception and starts from the usable cores.
CCompressionSettings Compression(const CParsedArgs &a) {
  CCompressionSettings c;
  if (a.Has("method") && !ParseMethodName(a.Get("method"), c.Method))
    ThrowPackError("--method: unknown method " + a.Get("method") + " (lzma2, lzma or copy)");
  if (a.Has("level")) {
    const uint64_t level = ParseUnsigned(a.Get("level"), "--level");
    // The range is tested on the 64-bit number, before the cast could cut a large one down to a
    // valid level.
    if (level > 9)
      ThrowPackError("--level must be 0 to 9, not " + a.Get("level"));
    c.Level = static_cast<uint32_t>(level);
  }
  const std::string filter = a.Get("filter", "auto");
  // Naming a filter, even "none", turns off the per-file detection in PlanFolders and applies that
  // one filter to all entries.
  if (filter != "auto") {
    c.AutoFilter = false;
    if (!ParseFilterName(filter, c.Filter))
      ThrowPackError("--filter: unknown filter " + filter + " (auto, none, x86, arm, armt, ppc, sparc, ia64)");
  }
  if (a.Has("solid-block"))
    c.SolidBlock = ParseSize(a.Get("solid-block"));
  c.Threads = UsableCores();
  if (a.Has("threads")) {
    const uint64_t t = ParseUnsigned(a.Get("threads"), "--threads");
    if (t < 1 || t > 256)
      ThrowPackError("--threads must be 1 to 256, not " + a.Get("threads"));
    c.Threads = static_cast<unsigned>(t);
  }
  return c;
}

std::string LoadLogo(const std::string &path) {
  std::string logo = ReadWholeFile(path);
  CPngInfo info;
  try {
    info = CheckPng(reinterpret_cast<const uint8_t *>(logo.data()), logo.size());
  } catch (const CPackError &e) {
    // Thrown again so that the message names the option and the file as well as the fault in the
    // image.
    ThrowPackError("--logo " + path + ": " + e.what());
  }
  if (info.Size != logo.size())
    ThrowPackError("--logo " + path + ": bytes follow the PNG image's end");
  return logo;
}

bool HasPassword(const CParsedArgs &a) { return a.Has("password") || a.Has("password-file"); }

// -p PW, -p - (typed on the terminal) or --password-file FILE.
std::string Password(const CParsedArgs &a) {
  // RunCreate has already refused both options together, so the order here hides nothing. A
  // password that is just "-" can only be given through a file.
  if (a.Has("password-file"))
    return ReadPasswordFile(a.Get("password-file"));
  if (a.Get("password") == "-")
    return PromptPassword();
  return a.Get("password");
}

}  // namespace

int RunCreate(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kCreateOptions);
  if (a.Positional.size() != 1)
    ThrowPackError(a.Positional.empty() ? "create: which directory? (trsfx-pack create -o OUT DIR --run PROGRAM)"
                                        : "create: one payload directory only");
  if (!a.Has("output"))
    ThrowPackError("create: no output file (-o OUT)");
  if (!a.Has("run"))
    ThrowPackError("create: no program to run (--run PROGRAM)");
  if (a.Has("password") && a.Has("password-file"))
    ThrowPackError("give --password or --password-file, not both");
  if (a.Has("encrypt-headers") && !HasPassword(a))
    ThrowPackError("--encrypt-headers needs --password or --password-file");
  const bool quiet = a.Has("quiet");
  const std::string dir = a.Positional[0];
  const std::string output = a.Get("output");

  // Every input is checked before anything is written.
  const CConfigEntries config = ConfigEntries(a);
  const std::string configText = BuildConfigText(config);
  CArchiveSettings settings;
  settings.Compression = Compression(a);
  if (a.Has("mtime"))
    settings.MTime = ParseMTime(a.Get("mtime"));
  const std::string logo = a.Has("logo") ? LoadLogo(a.Get("logo")) : std::string();
  const std::string stubPath = LocateStub(a.Get("stub"));
  const std::string stub = LoadStub(stubPath);
  std::optional<CPrivateKey> signingKey;
  if (a.Has("sign"))
    signingKey = LoadPrivateKey(a.Get("sign"));

  std::unique_ptr<CFolderEncryption> encryption;
  if (HasPassword(a)) {
    std::string password = Password(a);
    encryption.reset(new CFolderEncryption(password));
    // The constructor has derived the key by now, so this copy of the password is no longer
    // needed.
    WipeString(password);
    // The settings hold a bare pointer, so the encryption object has to outlive both WriteArchive
    // calls below.
    settings.Encryption = encryption.get();
    settings.EncryptHeaders = a.Has("encrypt-headers");
  }

  // The output may lie inside the tree: it is opened first, so that the
  // scan knows its files (a previous installer and the temporary file).
  COutputFile out(output, a.Has("force"));
  std::vector<std::string> leftOut;
  const std::vector<CSourceEntry> entries = ScanSourceTree(dir, out.Files(), &leftOut);
  // This check needs the scan's entries, so unlike the other option checks it runs with the output
  // already open.
  CheckRunProgram(entries, a.Get("run"), dir);
  if (!leftOut.empty() && !quiet)
    std::fprintf(stderr, "trsfx-pack: leaving the output file out of the archive: %s\n", output.c_str());
  if (!quiet)
    std::printf("stub: %s\n", stubPath.c_str());
  // Piped output is buffered; the flush brings the stub line out before the long packing run.
  std::fflush(stdout);
  // The parts are joined in file order, and the length of head is then the offset at which the
  // archive starts. Both WriteArchive calls and the signing step rely on that.
  std::string head = stub;
  head.append(kConfigStartMarker, kConfigStartMarkerSize);
  head += configText;
  head.append(kConfigEndMarker, kConfigEndMarkerSize);
  if (!logo.empty()) {
    head += '\n';
    head += logo;
  }
  WriteAll(out.Fd(), head.data(), head.size(), output);
  CProgressMeter progress("packing", quiet);
  CArchiveSummary summary = WriteArchive(out.Fd(), output, head.size(), entries, settings, progress);
  // The stub looks for a logo only when 1024 bytes follow the block: a
  // tiny archive is written again with padding in front of its streams.
  const uint64_t afterBlock = (logo.empty() ? 0 : 1 + logo.size()) + summary.Size;
  // The 1 added above is the line break before the logo. A 300-byte logo and a 200-byte archive
  // give 1 + 300 + 200 = 501, so the padding is 523. The second pass starts at the same offset and
  // replaces the first, and its summary replaces the old one because the sizes below come from it.
  if (!logo.empty() && afterBlock < kLogoLookahead) {
    settings.Padding = kLogoLookahead - afterBlock;
    summary = WriteArchive(out.Fd(), output, head.size(), entries, settings, progress);
  }
  progress.Finish();
  // Signing follows the last archive pass, as it needs the final length, and precedes Commit, so a
  // signing error leaves the output uncommitted.
  if (signingKey)
    SignWrittenInstaller(out.Fd(), head.size() + summary.Size, *signingKey, output);
  out.Commit();
  if (!quiet)
    std::printf("installer written: %s (%llu bytes: stub %llu, archive %llu with %zu item%s in %zu folder%s)\n",
                output.c_str(), static_cast<unsigned long long>(head.size() + summary.Size),
                static_cast<unsigned long long>(stub.size()), static_cast<unsigned long long>(summary.Size),
                entries.size(), entries.size() == 1 ? "" : "s", summary.Folders, summary.Folders == 1 ? "" : "s");
  if (signingKey && !quiet)
    std::printf("signed with key %s\n", Fingerprint(signingKey->Public()).c_str());
  return 0;
}
