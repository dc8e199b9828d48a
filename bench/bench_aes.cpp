// 7zAES speed, run by hand:  bench_aes [DATA_DIR]
// 1. Key derivation with 2^19 rounds against nettle's SHA-256 over the
//    same number of bytes in one call (goal: at most 1.2 times).
// 2. Raw AES-256-CBC decryption throughput of the decoder stage.
// 3. Extraction of an LZMA2 archive of about 200 MB with and without 7zAES
//    (both written by py7zr from the same files; goal: at most 10% more).
//    Without DATA_DIR the files are gathered from /usr/lib and /usr/share.
#include <sys/stat.h>

#include <nettle/sha2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "bench/bench_util.h"
#include "engine/crypto/aes_cbc.h"
#include "engine/crypto/key_derivation.h"

namespace {

using NEngine::NCrypto::CAesCbcDecoder;
using NEngine::NCrypto::CKeyDerivation;

// Decimal megabytes. Gather checks the limit before each file and accepts files below 16 MiB, so
// the total can end up to almost that much above it.
constexpr size_t kDataTarget = 200u * 1000 * 1000;
constexpr int kRepeats = 3;
const char kPassword[] = "bench-password";

// Widens each char with a zero high byte, which is right for ASCII input only. No terminator is
// added: "secret" gives 12 bytes.
std::vector<uint8_t> Utf16Le(const char *ascii) {
  std::vector<uint8_t> b;
  for (const char *p = ascii; *p; p++) {
    b.push_back(static_cast<uint8_t>(*p));
    b.push_back(0);
  }
  return b;
}

void BenchKeyDerivation(size_t saltSize, const char *password) {
  const std::vector<uint8_t> pw = Utf16Le(password);
  const uint32_t exponent = 19;
  // A round hashes the salt, the password and an 8-byte counter. With no salt and "secret" that is
  // 2^19 * (0 + 12 + 8) = 10485760 bytes.
  const size_t bytes = (size_t(1) << exponent) * (saltSize + pw.size() + 8);
  const Times derive = BestOf(kRepeats, [&] {
    CKeyDerivation d;
    d.RoundExponent = exponent;
    d.SaltSize = static_cast<uint32_t>(saltSize);
    // The caller must keep saltSize within d.Salt; main passes 0 and 16.
    std::memset(d.Salt, 0x5A, saltSize);
    d.Password.Assign(pw.data(), pw.size());
    if (d.DeriveKey() != 0)
      std::abort();
  });
  // Allocated and filled before the timing starts, so only the hashing itself is measured.
  std::vector<uint8_t> message(bytes, 0x33);
  const Times sha = BestOf(kRepeats, [&] {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, message.size(), message.data());
    sha256_digest(&ctx, sizeof(digest), digest);
  });
  std::printf("key derivation 2^19 rounds, salt %zu, password %zu bytes (%zu bytes hashed):\n"
              "  DeriveKey %.2f ms, one-shot SHA-256 %.2f ms, ratio %.3f\n",
              saltSize, pw.size(), bytes, derive.cpu * 1e3, sha.cpu * 1e3, derive.cpu / sha.cpu);
}

void BenchAesThroughput() {
  const size_t total = size_t(256) << 20, chunk = size_t(256) << 10;
  std::vector<uint8_t> buf(chunk, 0x42);
  const uint8_t key[32] = {1}, iv[16] = {2};
  CAesCbcDecoder aes;
  aes.SetAesKey(key, sizeof(key));
  aes.SetAesIv(iv, sizeof(iv));
  aes.Init();
  const Times t = BestOf(kRepeats, [&] {
    // 256 MiB in 256 KiB pieces makes 1024 calls per repeat. The chunk divides the total evenly
    // and is a multiple of the 16-byte AES block.
    for (size_t done = 0; done < total; done += chunk)
      aes.DecryptBlocks(buf.data(), buf.size());
  });
  std::printf("AES-256-CBC decryption: %.0f MB/s\n", total / t.cpu / 1e6);
}

// ---- extraction ----

void Extract(const std::string &archive) {
  // The password is supplied for the plain archive too, so both timings run through the same
  // callback.
  CMyComPtr<CNullExtractCallback> cb(new CNullExtractCallback(kPassword));
  // Item failures are counted in the callback, apart from the returned result, so both are checked
  // before a time may count.
  if (ExtractAll(archive, cb) != S_OK || cb->failures != 0) {
    std::fprintf(stderr, "extraction of %s failed\n", archive.c_str());
    std::exit(1);
  }
}

// Copies files from the system into dir until about kDataTarget bytes.
bool Gather(const std::string &from, const std::string &dir, size_t &total) {
  // The result tells BenchExtraction whether to go on to the next source directory.
  return ForEachFile(from, 5, [&](const std::string &path, const std::string &name, const struct stat &st) {
    if (total >= kDataTarget)
      return false;
    if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (16 << 20)) {
      // Files of the same name from different directories must not be appended to one target. The
      // running total grows with every copied file, so it serves as a distinct prefix.
      const std::string target = dir + "/" + std::to_string(total) + "_" + name;
      if (AppendFileTo(path, target))
        total += static_cast<size_t>(st.st_size);
    }
    return true;
  });
}

void BenchExtraction(const char *dataDir) {
  const std::string work = MakeWorkDir("bench_aes");
  if (work.empty())
    return;
  // A given DATA_DIR is read in place; only the work directory is removed at the end.
  const std::string dir = dataDir ? dataDir : work + "/data";
  if (!dataDir) {
    mkdir(dir.c_str(), 0700);
    size_t total = 0;
    if (Gather("/usr/lib", dir, total))
      Gather("/usr/share", dir, total);
    std::printf("gathered %.1f MB of files\n", total / 1e6);
  }
  const std::string plain = work + "/plain.7z", enc = work + "/aes.7z";
  std::printf("writing archives with py7zr...\n");
  // Shows the message before the long wait, even when stdout is buffered.
  std::fflush(stdout);
  if (!MakePy7zrArchive(plain, dir, "lzma2") || !MakePy7zrArchive(enc, dir, "lzma2", kPassword)) {
    std::fprintf(stderr, "py7zr failed\n");
  } else {
    Extract(enc);  // derives the key once; the process cache keeps it
    const Times tp = BestOf(kRepeats, [&] { Extract(plain); });
    const Times te = BestOf(kRepeats, [&] { Extract(enc); });
    // The percentages are relative to the plain run: 2.0 s against 2.1 s prints +5.0%.
    std::printf("extraction (packed %.1f MB / %.1f MB):\n"
                "  LZMA2      wall %.3f s, cpu %.3f s\n"
                "  LZMA2+AES  wall %.3f s, cpu %.3f s\n"
                "  added by AES: wall %+.1f%%, cpu %+.1f%%\n",
                FileSize(plain) / 1e6, FileSize(enc) / 1e6, tp.wall, tp.cpu, te.wall, te.cpu,
                (te.wall / tp.wall - 1) * 100, (te.cpu / tp.cpu - 1) * 100);
  }
  if (!RemoveTree(work))
    std::fprintf(stderr, "could not remove %s\n", work.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  // The two calls hash 20 and 88 bytes per round, one below and one above SHA-256's 64-byte block.
  BenchKeyDerivation(0, "secret");
  BenchKeyDerivation(16, "a longer passphrase of 32 chars.");
  BenchAesThroughput();
  BenchExtraction(argc > 1 ? argv[1] : nullptr);
  return 0;
}
