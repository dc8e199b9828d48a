/*
 * Checks an installer from end to end and reports what it finds in one run. RunTest gathers
 * problems from the signature, the layout, the position of the archive, the program to run and a
 * trial decoding of every item, then prints them together and returns 2, or returns 0 when there
 * are none. Failures to open or read the file throw instead. CTestCallback is how the archive
 * handler reports progress and item results during the decoding.
 */
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "common/alloc_string.h"
#include "common/core_count.h"
#include "common/relative_path.h"
#include "common/utf8.h"
#include "pack/arg_parser.h"
#include "pack/commands.h"
#include "pack/installer_reader.h"
#include "pack/pack_error.h"
#include "pack/progress_meter.h"
#include "pack/signed_installer.h"

namespace {

const std::vector<COptionRule> kTestOptions = {
    {"password", 'k', true, false},
    {"quiet", 'q', false, false},
};

const char *ResultText(int32_t opRes) {
  switch (opRes) {
    case NOperationResult::kUnsupportedMethod: return "unsupported method";
    case NOperationResult::kDataError: return "data error";
    case NOperationResult::kCRCError: return "CRC error";
    case NOperationResult::kUnavailable: return "data unavailable";
    case NOperationResult::kUnexpectedEnd: return "unexpected end of data";
    case NOperationResult::kDataAfterEnd: return "data after the end of the payload";
    case NOperationResult::kIsNotArc: return "not an archive";
    case NOperationResult::kHeadersError: return "headers error";
    case NOperationResult::kWrongPassword: return "wrong password";
    // A code without a text of its own still counts as a failure.
    default: return "error";
  }
}

// Decodes every item in test mode and keeps the failures.
class CTestCallback : public IArchiveExtractCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, ICryptoGetTextPassword)
  CTestCallback(const CInstallerArchive &archive, CProgressMeter &progress)
      : archive_(archive), progress_(progress) {}
  HRESULT SetTotal(uint64_t total) override {
    progress_.SetTotal(total);
    return S_OK;
  }
  HRESULT SetCompleted(const uint64_t *done) override {
    // The handler may pass no count; the meter then keeps its last value.
    if (done)
      progress_.SetDone(*done);
    return S_OK;
  }
  // Hands out no stream, so nothing is written. The index is kept because SetItemResult receives
  // only a result code and needs it to name the item.
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **out, int32_t) override {
    *out = nullptr;
    index_ = index;
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t opRes) override {
    if (opRes != NOperationResult::kOK) {
      const CArchiveItem &item = archive_.Items()[index_];
      std::string text = item.Path + ": " + ResultText(opRes);
      // Decrypting with a wrong password yields garbage that looks like damaged data, so for
      // encrypted items the message mentions both.
      if (item.Encrypted && (opRes == NOperationResult::kDataError || opRes == NOperationResult::kCRCError))
        text += " (wrong password?)";
      Problems.push_back(text);
    }
    // Success even for a failed item, so that the remaining items are still tested.
    return S_OK;
  }
  HRESULT GetTextPassword(BSTR *password) override {
    if (!archive_.Password()) {
      // The flag lets RunTest say that a password is missing, where E_ABORT alone would read as a
      // decoding error.
      NeededPassword = true;
      return E_ABORT;
    }
    return StringToAlloc(Utf8ToWideOrBytes(*archive_.Password()), password);
  }
  std::vector<std::string> Problems;
  bool NeededPassword = false;

 private:
  const CInstallerArchive &archive_;
  CProgressMeter &progress_;
  uint32_t index_ = 0;
};

// Each step needs the one before it: without a block there is no end marker to look for, and
// without parsed text no RunProgram. The first of these to fail ends the check, while a missing
// ELF header does not.
void CheckLayout(const CInstallerLayout &l, std::vector<std::string> &problems, std::string &run) {
  if (!l.Elf)
    problems.push_back("the file does not start with a 64-bit ELF program (the stub)");
  if (!l.BlockFound) {
    problems.push_back("no configuration block");
    return;
  }
  if (!l.BlockEnded) {
    problems.push_back("the configuration block has no end marker");
    return;
  }
  if (!l.ConfigParsed) {
    problems.push_back("the configuration text does not parse (the stub says \"Config failed\")");
    return;
  }
  for (const auto &kv : l.Config)
    if (kv.first == "RunProgram") {
      // The first RunProgram counts; later ones are ignored.
      run = kv.second;
      break;
    }
  // With run left empty, RunTest skips CheckRunProgram, so the same fault is not reported twice.
  if (run.empty())
    problems.push_back("the configuration has no RunProgram");
  if (!l.LogoProblem.empty())
    problems.push_back("logo: " + l.LogoProblem);
}

void CheckRunProgram(const CInstallerArchive &a, const std::string &run, std::vector<std::string> &problems) {
  // Both sides are collapsed, so different spellings of one path still match.
  const std::string wanted = CollapsedPath(run);
  for (const CArchiveItem &it : a.Items()) {
    if (CollapsedPath(it.Path) != wanted)
      continue;
    if (it.IsDir)
      problems.push_back("RunProgram " + run + " is a directory in the archive");
    else if (!it.IsLink && (it.Mode & 0111) == 0)
      problems.push_back("RunProgram " + run + " has no execute bit in the archive");
    return;
  }
  problems.push_back("RunProgram " + run + " is not in the archive");
}

// A signature, when there is one, must fit every byte.
void CheckSignature(const CSignedInstallerFile &file, std::vector<std::string> &problems) {
  const CInstallerSignature &info = file.Info();
  // Being unsigned is not a problem in itself.
  if (info.State == ESignatureState::kUnsigned)
    return;
  int error = 0;
  // A damaged signature is reported without hashing the file, as the state is tested first.
  if (info.State == ESignatureState::kDamaged ||
      VerifyInstaller(file.Fd(), info, UsableCores(), CStopQuery(), &error) != EVerifyResult::kGood)
    problems.push_back("the file is damaged or was changed after it was signed");
}

}  // namespace

int RunTest(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kTestOptions);
  if (a.Positional.size() != 1)
    ThrowPackError("test: give one installer (trsfx-pack test INSTALLER [-k PASSWORD])");
  const std::string path = a.Positional[0];
  // Optional so that an empty password given with -k differs from none given.
  std::optional<std::string> password;
  if (a.Has("password"))
    password = a.Get("password");

  std::vector<std::string> problems;
  CSignedInstallerFile signedFile(path);
  // Must come before the archive is opened by path below; otherwise a signature trailer would
  // count as bytes after the archive's end.
  signedFile.ShowContentOnly();
  CheckSignature(signedFile, problems);
  const CInstallerLayout layout = ReadLayout(path);
  std::string run;
  CheckLayout(layout, problems, run);
  CInstallerArchive archive(path, password);
  // The expected start is known only when the block has an end. An archive found at 70010 instead
  // of 70000 is reported.
  if (layout.BlockEnded && archive.Offset() != layout.ExpectedArchiveStart)
    problems.push_back("the archive starts at offset " + std::to_string(archive.Offset()) + ", not right after the " +
                       (layout.LogoFound ? "logo" : "configuration block") + " (" +
                       std::to_string(layout.ExpectedArchiveStart) + ")");
  // An archive at 70000 of 5000 bytes must end a file of 75000; a file of 75012 is reported.
  if (archive.Offset() + archive.PhySize() != layout.FileSize)
    problems.push_back("the archive ends at " + std::to_string(archive.Offset() + archive.PhySize()) +
                       ", not at the end of the file (" + std::to_string(layout.FileSize) + ")");
  if (!run.empty())
    CheckRunProgram(archive, run, problems);

  CProgressMeter progress("testing", a.Has("quiet"));
  CTestCallback *callback = new CTestCallback(archive, progress);
  // The holder owns the reference and frees the callback, so it must not be deleted by hand; the
  // raw pointer stays for reading its results. The callback keeps references to archive and
  // progress, which are declared earlier and so outlive it.
  CMyComPtr<IArchiveExtractCallback> holder = callback;
  std::vector<uint32_t> all(archive.Items().size());
  for (uint32_t i = 0; i < all.size(); i++)
    all[i] = i;
  // The 1 asks for test mode; the list names every item by its index.
  const HRESULT res = archive.Handler()->ExtractItems(all.data(), static_cast<uint32_t>(all.size()), 1, callback);
  // Clears the progress line before any message is printed.
  progress.Finish();
  // Asked first, since a missing password also makes res a failure.
  if (callback->NeededPassword)
    problems.push_back("the archive is encrypted: give the password with -k");
  else if (res != S_OK)
    problems.push_back("decoding stopped with error " + std::to_string(static_cast<uint32_t>(res)));
  // Failures of single items follow the general ones.
  problems.insert(problems.end(), callback->Problems.begin(), callback->Problems.end());

  if (!problems.empty()) {
    for (const std::string &p : problems)
      std::fprintf(stderr, "trsfx-pack: %s: %s\n", path.c_str(), p.c_str());
    std::fprintf(stderr, "trsfx-pack: %s: %zu problem%s\n", path.c_str(), problems.size(),
                 problems.size() == 1 ? "" : "s");
    return 2;
  }
  if (!a.Has("quiet")) {
    uint64_t total = 0;
    for (const CArchiveItem &it : archive.Items())
      total += it.Size;
    std::printf("%s: OK (%zu items, %llu bytes in %u folders)\n", path.c_str(), archive.Items().size(),
                static_cast<unsigned long long>(total), archive.NumFolders());
  }
  return 0;
}
