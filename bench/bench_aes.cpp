// 7zAES speed, run by hand:  bench_aes [DATA_DIR]
// 1. Key derivation with 2^19 rounds against OpenSSL's SHA-256 over the
//    same number of bytes in one call (goal: at most 1.2 times).
// 2. Raw AES-256-CBC decryption throughput of the decoder stage.
// 3. Extraction of an LZMA2 archive of about 200 MB with and without 7zAES
//    (both written by py7zr from the same files; goal: at most 10% more).
//    Without DATA_DIR the files are gathered from /usr/lib and /usr/share.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "common/alloc_string.h"
#include "common/interfaces.h"
#include "common/unknown.h"
#include "engine/crypto/aes_cbc.h"
#include "engine/crypto/key_derivation.h"

IInArchive *CreateSevenZipHandler();

namespace {

using NEngine::NCrypto::CAesCbcDecoder;
using NEngine::NCrypto::CKeyDerivation;

constexpr size_t kDataTarget = 200u * 1000 * 1000;
constexpr int kRepeats = 3;
const char kPassword[] = "bench-password";

struct Times {
  double wall = 1e30;
  double cpu = 1e30;
};

double Now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

double CpuNow() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Best of kRepeats runs of f.
template <class F>
Times Measure(F f) {
  Times best;
  for (int i = 0; i < kRepeats; i++) {
    const double w = Now(), c = CpuNow();
    f();
    best.wall = std::min(best.wall, Now() - w);
    best.cpu = std::min(best.cpu, CpuNow() - c);
  }
  return best;
}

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
  const size_t bytes = (size_t(1) << exponent) * (saltSize + pw.size() + 8);
  const Times derive = Measure([&] {
    CKeyDerivation d;
    d.RoundExponent = exponent;
    d.SaltSize = static_cast<uint32_t>(saltSize);
    std::memset(d.Salt, 0x5A, saltSize);
    d.Password.Assign(pw.data(), pw.size());
    if (d.DeriveKey() != 0)
      std::abort();
  });
  std::vector<uint8_t> message(bytes, 0x33);
  const Times sha = Measure([&] {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(message.data(), message.size(), digest, &len, EVP_sha256(), nullptr);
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
  const Times t = Measure([&] {
    for (size_t done = 0; done < total; done += chunk)
      aes.DecryptBlocks(buf.data(), buf.size());
  });
  std::printf("AES-256-CBC decryption: %.0f MB/s\n", total / t.cpu / 1e6);
}

// ---- extraction ----



class CExtractToNull : public IArchiveExtractCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, ICryptoGetTextPassword)
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t, ISequentialOutStream **out, int32_t) override {
    *out = new CNullOutStream;
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t res) override {
    if (res != NOperationResult::kOK)
      failures++;
    return S_OK;
  }
  HRESULT GetTextPassword(BSTR *out) override {
    const std::string pw = kPassword;
    return StringToAlloc(UString(pw.begin(), pw.end()), out);
  }
  int failures = 0;
};

void Extract(const std::string &archive) {
  CMyComPtr<IInArchive> handler(CreateSevenZipHandler());
  CMyComPtr<IInStream> stream;
  stream.Attach(OpenBenchInput(archive));
  if (handler->OpenArchive(stream, nullptr, nullptr) != S_OK) {
    std::fprintf(stderr, "cannot open %s\n", archive.c_str());
    std::exit(1);
  }
  CMyComPtr<CExtractToNull> cb(new CExtractToNull);
  if (handler->ExtractItems(nullptr, UINT32_MAX, 0, cb) != S_OK || cb->failures != 0) {
    std::fprintf(stderr, "extraction of %s failed\n", archive.c_str());
    std::exit(1);
  }
}

// Copies files from the system into dir until about kDataTarget bytes.
void Gather(const std::string &from, const std::string &dir, size_t &total, int depth) {
  DIR *d = opendir(from.c_str());
  if (!d)
    return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    if (total >= kDataTarget)
      return;
    const std::string path = from + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode) && depth < 5) {
      Gather(path, dir, total, depth + 1);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (16 << 20)) {
      const std::string target = dir + "/" + std::to_string(total) + "_" + name;
      const std::string cmd = "cp '" + path + "' '" + target + "' 2>/dev/null";
      if (std::system(cmd.c_str()) == 0)
        total += static_cast<size_t>(st.st_size);
    }
  }
}

// The source tree, from this file's own path.
std::string SourceDir() {
  const std::string self = __FILE__;
  return self.substr(0, self.rfind("/bench/"));
}

bool Make7z(const std::string &archive, const std::string &dir, bool encrypt) {
  std::string cmd = "/usr/bin/python3 '" + SourceDir() + "/tests/support/make7z.py' '" + archive + "' '" +
                    dir + "' --filters lzma2";
  if (encrypt)
    cmd += std::string(" --password ") + kPassword;
  return std::system(cmd.c_str()) == 0;
}

long long FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void BenchExtraction(const char *dataDir) {
  char work[] = "/tmp/bench_aes.XXXXXX";
  if (!mkdtemp(work))
    return;
  std::string dir = dataDir ? dataDir : std::string(work) + "/data";
  if (!dataDir) {
    mkdir(dir.c_str(), 0700);
    size_t total = 0;
    Gather("/usr/lib", dir, total, 0);
    Gather("/usr/share", dir, total, 0);
    std::printf("gathered %.1f MB of files\n", total / 1e6);
  }
  const std::string plain = std::string(work) + "/plain.7z", enc = std::string(work) + "/aes.7z";
  std::printf("writing archives with py7zr...\n");
  std::fflush(stdout);
  if (!Make7z(plain, dir, false) || !Make7z(enc, dir, true)) {
    std::fprintf(stderr, "py7zr failed\n");
  } else {
    Extract(enc);  // derives the key once; the process cache keeps it
    const Times tp = Measure([&] { Extract(plain); });
    const Times te = Measure([&] { Extract(enc); });
    std::printf("extraction (packed %.1f MB / %.1f MB):\n"
                "  LZMA2      wall %.3f s, cpu %.3f s\n"
                "  LZMA2+AES  wall %.3f s, cpu %.3f s\n"
                "  added by AES: wall %+.1f%%, cpu %+.1f%%\n",
                FileSize(plain) / 1e6, FileSize(enc) / 1e6, tp.wall, tp.cpu, te.wall, te.cpu,
                (te.wall / tp.wall - 1) * 100, (te.cpu / tp.cpu - 1) * 100);
  }
  if (std::system((std::string("rm -rf '") + work + "'").c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", work);
}

}  // namespace

int main(int argc, char **argv) {
  BenchKeyDerivation(0, "secret");
  BenchKeyDerivation(16, "a longer passphrase of 32 chars.");
  BenchAesThroughput();
  BenchExtraction(argc > 1 ? argv[1] : nullptr);
  return 0;
}
