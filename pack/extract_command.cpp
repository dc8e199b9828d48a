/*
 * Unpacks an installer's archive into a directory by giving the general extraction code one
 * archive path, one match-all rule and a console callback. RunExtract first opens the installer
 * itself to look for encrypted items, then creates the directory and passes the path on for the
 * real extraction. CExtractUi feeds the progress meter on the way to its base class. The result
 * code and the callback's error counters together decide whether the run succeeded, and a failure
 * is thrown as a pack error.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "common/utf8.h"
#include "console/console_out_stream.h"
#include "console/extract_callback_console.h"
#include "console/password_prompt.h"
#include "extract/extract_archives.h"
#include "extract/extract_settings.h"
#include "extract/registry.h"
#include "extract/selection.h"
#include "pack/arg_parser.h"
#include "pack/commands.h"
#include "pack/installer_reader.h"
#include "pack/pack_error.h"
#include "pack/progress_meter.h"
#include "pack/signed_installer.h"

namespace {

const std::vector<COptionRule> kExtractOptions = {
    {"password", 'k', true, false},
    {"quiet", 'q', false, false},
};

// The console front end (error texts on standard error, counters), with
// this tool's progress line instead of its own.
class CExtractUi : public CExtractCallbackConsole {
 public:
  // Only a reference is kept, so the meter must outlive this object; RunExtract declares the meter
  // first for that reason.
  explicit CExtractUi(CProgressMeter &progress) : progress_(progress) {}
  HRESULT SetTotal(uint64_t total) override {
    progress_.SetTotal(total);
    return CExtractCallbackConsole::SetTotal(total);
  }
  HRESULT SetCompleted(const uint64_t *done) override {
    // The pointer may be null when there is no count to report; the base class still gets the
    // call.
    if (done)
      progress_.SetDone(*done);
    return CExtractCallbackConsole::SetCompleted(done);
  }

 private:
  CProgressMeter &progress_;
};

// Creates each missing level in turn: "a/b" tries "a", then "a/b". The scan starts at position 1,
// so the leading slash of an absolute path does not yield an empty name. An empty dir skips the
// loop and fails at the stat below.
void MakeDirs(const std::string &dir) {
  for (size_t pos = 1; pos <= dir.size(); pos++) {
    if (pos != dir.size() && dir[pos] != '/')
      continue;
    const std::string part = dir.substr(0, pos);
    // EEXIST is also what mkdir reports for a plain file of that name, so the stat after the loop
    // has to confirm a directory.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      ThrowSystemError("cannot create " + part, errno);
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    ThrowPackError(dir + " is not a directory");
}

}  // namespace

int RunExtract(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kExtractOptions);
  if (a.Positional.size() != 2)
    ThrowPackError("extract: give an installer and a directory (trsfx-pack extract INSTALLER DIR [-k PASSWORD])");
  const std::string path = a.Positional[0];
  std::string dir = a.Positional[1];
  std::optional<std::string> password;
  if (a.Has("password"))
    password = a.Get("password");
  CSignedInstallerFile signedFile(path);
  signedFile.ShowContentOnly();
  {
    // Clear messages for what the extraction would only report in general terms.
    CInstallerArchive archive(path, password);
    // A single encrypted item is enough to stop here. The enclosing block ends the archive
    // object's life before extraction starts.
    if (!password)
      for (const CArchiveItem &it : archive.Items())
        if (it.Encrypted)
          ThrowPackError(path + ": the archive is encrypted: give the password with -k");
  }
  // Comes after the password check, so a refused archive leaves no new directory behind.
  MakeDirs(dir);
  if (dir.back() != '/')
    dir += '/';

  CMyComPtr<CCodecs> codecs = new CCodecs;
  if (codecs->LoadRegistry() != S_OK)
    ThrowPackError("cannot load the codec registry");
  CSelectionRules rules;
  rules.AddPendingRule(true, L"*", true, true);
  rules.CommitPendingRules(NPathMode::kFullPaths);
  // This refers into rules, which must therefore stay alive until ExtractArchives returns.
  const CSelectionNode &selection = rules.Prefixes.front().Head;
  const CExtractSettings settings = InstallerExtractSettings(Utf8ToWideOrBytes(dir));

  CConsoleOutStream errors;
  errors.Open("/dev/stderr", "wt");
  // With prompting off, -k is the only source of a password.
  PasswordPromptEnabled = false;
  CProgressMeter progress("extracting", a.Has("quiet"));
  CExtractUi *ui = new CExtractUi(progress);
  // The smart pointer keeps the callback alive and releases it at the end; the plain pointer is
  // for the members that the interface lacks.
  CMyComPtr<IExtractCallbackUI> holder = ui;
  ui->Init(nullptr, &errors, nullptr);
  // A separate flag keeps an empty password given with -k distinct from none given.
  ui->HavePassword = password.has_value();
  ui->KnownPassword = password ? Utf8ToWideOrBytes(*password) : UString();
  UString errorMessage;
  const HRESULT res =
      ExtractArchives(codecs, {Utf8ToWideOrBytes(path)}, selection, settings, ui, ui, errorMessage);
  progress.Finish();
  errors.Flush();
  if (res != S_OK && !errorMessage.empty())
    ThrowPackError(path + ": " + WideToUtf8(errorMessage));
  // The counters are tested besides the result code, so that errors on single items fail the run
  // even when the call returned S_OK. Three such errors give "extraction failed (3 item errors)".
  if (res != S_OK || ui->ArchivesWithError != 0 || ui->FileErrors != 0 || ui->ArchivesCantOpen != 0) {
    std::string what = res == E_ABORT ? "extraction cancelled" : "extraction failed";
    if (ui->FileErrors != 0)
      what += " (" + std::to_string(ui->FileErrors) + " item errors)";
    ThrowPackError(path + ": " + what);
  }
  if (!a.Has("quiet"))
    std::printf("extracted %s into %s\n", path.c_str(), dir.c_str());
  return 0;
}
