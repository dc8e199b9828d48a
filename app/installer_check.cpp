/*
 * Decides whether the installer file may go on to the question and then to its program. The
 * constructor settles what can be known at once; only a signed file without such a problem gets a
 * verification thread. The two query methods return the early problem directly, or join that
 * thread and read its result. The mutex guards the stop flag and the result, while the remaining
 * state is set before the thread starts.
 */
#include "app/installer_check.h"

#include <algorithm>
#include <cstdio>

#include "common/core_count.h"
#include "common/own_image.h"
#include "common/stop_signal.h"
#include "extract/file_names.h"
#include "extract/pinned_files.h"

namespace {

const wchar_t kDamaged[] = L"The installer file is damaged or was changed after it was signed.";
const wchar_t kSignedWithoutArchive[] =
    L"The installer file is signed but holds no archive: an archive beside it is not covered by the signature.";
// Hashing threads at most: the extraction needs the cores too.
constexpr unsigned kMaxCheckThreads = 4;

UString Incomplete(uint64_t expected, uint64_t actual) {
  char text[200];
  // Two numbers of 20 digits, the longest possible, still fit the buffer.
  std::snprintf(text, sizeof(text),
                "The installer file is incomplete: it should be %llu bytes long, but only %llu bytes are there. "
                "Download it again.",
                static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
  return NarrowToWide(text);
}

UString NotTrusted(const CInstallerSignature &info, const std::string &dir) {
  const std::string who = info.State == ESignatureState::kSigned
                              ? "is signed by the key " + Fingerprint(info.Key()) + ", which is not trusted here"
                              : std::string("is unsigned");
  return NarrowToWide("This installer " + who + ": this computer runs only installers signed by a key in " + dir + ".");
}

}  // namespace

CInstallerCheck::CInstallerCheck(const std::string &trustedKeysDir) {
  const CTrustPolicy policy = ReadTrustPolicy(trustedKeysDir);
  for (const std::string &note : policy.Notes)
    std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);

  const int fd = OwnImageDescriptor();
  uint64_t imageEnd = 0;
  int error = 0;
  if (fd < 0 || !GetImageEnd(fd, imageEnd) || !InspectInstaller(fd, imageEnd, info_, &error)) {
    // The configuration could not be read either; a policy still holds.
    if (policy.Active)
      problem_ = NotTrusted(info_, trustedKeysDir);
    return;
  }
  // The first match wins: under an active policy, an unsigned file that is also cut short is told
  // as not trusted, not as incomplete.
  if (info_.State == ESignatureState::kDamaged)
    problem_ = kDamaged;
  else if (policy.Active && (info_.State != ESignatureState::kSigned || !policy.Trusts(info_.Key())))
    problem_ = NotTrusted(info_, trustedKeysDir);
  else if (info_.State == ESignatureState::kUnsigned && info_.ArchiveCut())
    problem_ = Incomplete(info_.Archive.End, info_.FileSize);
  if (!problem_.empty() || info_.State != ESignatureState::kSigned)
    return;
  // What is wrong with a signed file's archive is told only once the
  // signature has passed: a changed file is told as changed.
  if (info_.ArchiveCut())
    afterSignature_ = Incomplete(info_.Archive.End, info_.ContentSize);
  else if (!info_.Archive.Found)
    afterSignature_ = kSignedWithoutArchive;
  // The limit is set before the thread starts and before the constructor returns.
  LimitPinnedFile(fd, info_.ContentSize);
  try {
    thread_ = std::thread([this] { Verify(); });
  } catch (...) {
    Verify();  // no thread to be had: checked here and now
  }
}

CInstallerCheck::~CInstallerCheck() {
  {
    // The lock is released before the join, because Verify takes the same mutex and would
    // otherwise never finish.
    std::lock_guard<std::mutex> guard(lock_);
    stopWanted_ = true;
  }
  if (thread_.joinable())
    thread_.join();
}

void CInstallerCheck::Verify() {
  const CStopQuery stop = [this] {
    std::lock_guard<std::mutex> guard(lock_);
    return stopWanted_ || PendingStopSignal() != 0;
  };
  const unsigned threads = std::min(UsableCores(), kMaxCheckThreads);
  const EVerifyResult result = VerifyInstaller(OwnImageDescriptor(), info_, threads, stop, nullptr);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Only a good result sets this, so a check ended early does not count as passed.
    passed_ = result == EVerifyResult::kGood;
  }
  // The extraction stops at once; the run then tells why.
  if (result == EVerifyResult::kBad || result == EVerifyResult::kReadFailed)
    RequestRunStop();
}

void CInstallerCheck::Wait() {
  if (thread_.joinable())
    thread_.join();
}

CStepResult CInstallerCheck::BeforeQuestion() {
  if (!problem_.empty() || info_.State != ESignatureState::kSigned)
    return CStepResult::FailureIfAny(problem_);
  // With a 64 MiB limit, a 100 MiB file goes on to the question while its check runs, and one of
  // exactly 64 MiB waits. A pending archive problem makes any size wait, since the run cannot
  // succeed anyway.
  if (info_.ContentSize > kCheckBeforeQuestionLimit && afterSignature_.empty())
    return CStepResult();
  return BeforeProgram();
}

CStepResult CInstallerCheck::BeforeProgram() {
  if (!problem_.empty() || info_.State != ESignatureState::kSigned)
    return CStepResult::FailureIfAny(problem_);
  // BeforeQuestion may have joined the thread already; Wait then returns at once and the stored
  // result is used again.
  Wait();
  std::lock_guard<std::mutex> guard(lock_);
  return CStepResult::FailureIfAny(passed_ ? afterSignature_ : UString(kDamaged));
}
