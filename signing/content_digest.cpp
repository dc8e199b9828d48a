/*
 * Hashes the leading bytes of a file on several threads and packs the result into the statement to
 * be signed. DigestContent makes one 32-byte slot per chunk, starts helper threads and runs
 * CDigestRun::Work on the calling thread too. The threads draw chunk numbers from a shared counter
 * and fill separate slots. After the joins the slots are hashed in file order, so the root does
 * not depend on the number of threads.
 */
#include "signing/content_digest.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr char kDomain[] = "TARVELLE-INSTALLER-SIGNATURE-V1\n";
static_assert(sizeof(kDomain) - 1 == 32, "the statement starts with 32 bytes of domain");
constexpr size_t kReadSize = size_t(1) << 20;

struct CDigestRun {
  int Fd;
  uint64_t Length;
  const CStopQuery &StopWanted;
  std::vector<uint8_t> Digests;  // 32 bytes per chunk
  std::atomic<uint64_t> NextChunk{0};
  std::atomic<int> End{static_cast<int>(EDigestEnd::kDone)};
  std::atomic<int> Error{0};

  bool Ended() const { return End.load() != static_cast<int>(EDigestEnd::kDone); }
  // The exchange succeeds for the first thread that ends the run, so a later failure cannot
  // replace its reason. Error is stored after End, which is why DigestContent reads it after the
  // joins.
  void Finish(EDigestEnd end, int error) {
    int expected = static_cast<int>(EDigestEnd::kDone);
    if (End.compare_exchange_strong(expected, static_cast<int>(end)))
      Error.store(error);
  }

  void Work() {
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadSize]);
    const uint64_t chunks = Digests.size() / 32;
    // The atomic increment gives each chunk to one thread; Ended lets the others stop before their
    // next chunk.
    for (uint64_t chunk = NextChunk++; chunk < chunks && !Ended(); chunk = NextChunk++) {
      sha256_ctx ctx;
      sha256_init(&ctx);
      uint64_t pos = chunk * kDigestChunkSize;
      const uint64_t end = std::min(Length, pos + kDigestChunkSize);
      while (pos < end) {
        if (StopWanted && StopWanted()) {
          Finish(EDigestEnd::kStopped, 0);
          return;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadSize, end - pos));
        const ssize_t got = pread(Fd, buffer.get(), want, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR)
          continue;
        // Zero bytes before end means the file is shorter than Length, reported as kReadFailed
        // with error 0.
        if (got <= 0) {
          Finish(EDigestEnd::kReadFailed, got < 0 ? errno : 0);
          return;
        }
        sha256_update(&ctx, static_cast<size_t>(got), buffer.get());
        pos += static_cast<uint64_t>(got);
      }
      sha256_digest(&ctx, 32, &Digests[static_cast<size_t>(chunk) * 32]);
    }
  }
};

}  // namespace

EDigestEnd DigestContent(int fd, uint64_t length, unsigned threads, const CStopQuery &stopWanted,
                         uint8_t root[32], int *error) {
  CDigestRun run{fd, length, stopWanted, {}};
  // Rounds up: 9 MiB makes 3 chunks, the last of 1 MiB; length 0 makes none.
  const uint64_t chunks = (length + kDigestChunkSize - 1) / kDigestChunkSize;
  run.Digests.resize(static_cast<size_t>(chunks) * 32);
  // The calling thread counts as one: 8 threads and 3 chunks give 2 helpers. The inner maxima keep
  // 0 threads or 0 chunks from wrapping below zero.
  const unsigned extra = static_cast<unsigned>(std::min<uint64_t>(std::max(threads, 1u), std::max<uint64_t>(chunks, 1)) - 1);
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 0; i < extra; i++)
      helpers.emplace_back([&run] { run.Work(); });
  } catch (...) {
    // Fewer threads share the work.
  }
  run.Work();
  for (std::thread &t : helpers)
    t.join();
  if (error)
    *error = run.Error.load();
  if (run.Ended())
    return static_cast<EDigestEnd>(run.End.load());
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, run.Digests.size(), run.Digests.data());
  sha256_digest(&ctx, 32, root);
  return EDigestEnd::kDone;
}

void MakeStatement(uint64_t length, const uint8_t root[32], uint8_t statement[kStatementSize]) {
  std::memcpy(statement, kDomain, 32);
  for (unsigned i = 0; i < 8; i++)
    statement[32 + i] = static_cast<uint8_t>(length >> (8 * i));
  std::memcpy(statement + 40, root, 32);
}

