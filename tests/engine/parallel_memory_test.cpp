// Memory of parallel extraction, measured as the peak resident memory of
// a child process that runs it: huge declared dictionaries, a budget
// smaller than the workers would take, and LZMA2 streams of tiny chunks
// that each reset the dictionary (one decode job per piece).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/sevenz/decode_queue.h"
#include "tests/engine/coders_7z_writer.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/engine/sevenz_test_writer.h"

namespace sevenztest {
namespace {

constexpr size_t kMiB = size_t(1) << 20;

// A sanitizer's shadow memory hides the process's own peak.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMeasurable = false;
#else
constexpr bool kPeakMeasurable = true;
#endif

// Peak resident memory of body run in a child process, above what the
// child had when it began (KiB; -1 when the child failed). The child
// resets its peak first, so only what body adds counts.
long PeakRssAboveStartKiB(const std::function<bool()> &body) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    {
      std::ofstream clear("/proc/self/clear_refs");
      clear << "5";
    }
    long startKiB = -1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0)
        startKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    const bool ok = body();
    const ssize_t n = write(fds[1], &startKiB, sizeof(startKiB));
    _exit(ok && n == sizeof(startKiB) ? 0 : 1);
  }
  close(fds[1]);
  long startKiB = -1;
  const ssize_t n = read(fds[0], &startKiB, sizeof(startKiB));
  close(fds[0]);
  int status = 0;
  struct rusage ru = {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      n != sizeof(startKiB) || startKiB < 0)
    return -1;
  return ru.ru_maxrss - startKiB;
}

// Tests the archive's items; true when the first one ends with `result`.
bool TestArchiveInChild(const std::string &archive, int32_t result = NOperationResult::kOK,
                        const CForcedDecode &forced = {}) {
  CMyComPtr<IInArchive> handler;
  if (OpenBytes(handler, archive) != S_OK)
    return false;
  ForceDecodeSettings(handler, forced);
  CRecordingCallback cb;
  return ExtractAll(handler, cb, true) == S_OK && cb.errors.empty() && !cb.items.empty() &&
         cb.items.begin()->second.result == result;
}

// A 4 GiB dictionary declared for a few bytes: the decoder gets a
// dictionary of the folder's size, and the run stays small.
TEST(ParallelMemory, HugeDictionaryOnATinyFolderStaysSmall) {
  if (!kPeakMeasurable)
    GTEST_SKIP() << "the sanitizer's shadow memory hides the process's own peak";
  CTestArchive lzma2, lzma;
  lzma2.folders = {CTestFolder({TestCoder::Lzma2}, {}, std::string(1, 40))};
  lzma2.entries = {FileEntry("a", "a few bytes", 0)};
  lzma.folders = {CTestFolder({TestCoder::Lzma}, {}, std::string("\x5d\xff\xff\xff\xff", 5))};
  lzma.entries = {FileEntry("a", "a few bytes", 0)};
  for (const CTestArchive *a : {&lzma2, &lzma}) {
    const std::string archive = Write7z(*a);
    ASSERT_LT(archive.size(), 64u * 1024);
    const long peak = PeakRssAboveStartKiB([&] { return TestArchiveInChild(archive); });
    ASSERT_GE(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "KiB above the child's start";
  }
}

// `count` LZMA2 folders of one file each, `mib` MiB of one byte repeated,
// with the dictionary property `dictProp`.
std::string OneByteFolders(int count, size_t mib, uint8_t dictProp) {
  CTestArchive a;
  for (int f = 0; f < count; f++) {
    a.folders.push_back(CTestFolder({TestCoder::Lzma2}, {}, std::string(1, static_cast<char>(dictProp))));
    a.entries.push_back(FileEntry("f" + std::to_string(f), std::string(mib * kMiB, static_cast<char>('a' + f)), f));
  }
  return Write7z(a);
}

// Four folders with 32 MiB dictionaries that fill them, decoded with four
// workers allowed but a 48 MiB budget: one folder at a time fits, and the
// peak stays under the budget.
TEST(ParallelMemory, PeakStaysUnderTheBudget) {
  if (!kPeakMeasurable)
    GTEST_SKIP() << "the sanitizer's shadow memory hides the process's own peak";
  const std::string archive = OneByteFolders(4, 40, 30);  // (2 | 0) << (30 / 2 + 11) = 32 MiB
  CForcedDecode forced;
  forced.threads = 4;
  forced.memoryMiB = 48;
  const long peak = PeakRssAboveStartKiB([&] { return TestArchiveInChild(archive, NOperationResult::kOK, forced); });
  ASSERT_GE(peak, 0);
  EXPECT_LT(peak, 48 * 1024 + 8 * 1024) << "KiB above the child's start";
  EXPECT_GT(peak, 32 * 1024) << "the dictionary was filled";
}

// A writer slower than the decoders: it keeps nothing and takes its time
// over every MiB, as a slow disk does.
class CSlowWriterCallback : public CRecordingCallback {
 public:
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **outStream, int32_t askMode) override {
    giveStreams = false;
    RINOK(CRecordingCallback::GetItemOutStream(index, outStream, askMode));
    if (askMode == NAskMode::kExtract) {
      *outStream = new CSlowSink;
      (*outStream)->AddRef();
    }
    return S_OK;
  }

 private:
  class CSlowSink : public ISequentialOutStream, public CMyUnknownImp {
   public:
    Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
    HRESULT Write(const void *, uint32_t size, uint32_t *processedSize) override {
      written_ += size;
      for (; written_ >= kMiB; written_ -= kMiB)
        usleep(4000);
      if (processedSize)
        *processedSize = size;
      return S_OK;
    }

   private:
    uint64_t written_ = 0;
  };
};

// Twelve 16 MiB folders with small dictionaries, four workers and room in
// the budget for all of them: decoded output waits for the slow writer
// within the look-ahead, not in the whole budget (it took all 192 MiB).
TEST(ParallelMemory, OutputAheadOfASlowWriterStaysWithinTheLookAhead) {
  if (!kPeakMeasurable)
    GTEST_SKIP() << "the sanitizer's shadow memory hides the process's own peak";
  const std::string archive = OneByteFolders(12, 16, 16);  // 1 MiB dictionaries
  CForcedDecode forced;
  forced.threads = 4;
  forced.memoryMiB = 1024;
  const long peak = PeakRssAboveStartKiB([&] {
    CMyComPtr<IInArchive> handler;
    if (OpenBytes(handler, archive) != S_OK)
      return false;
    ForceDecodeSettings(handler, forced);
    CSlowWriterCallback cb;
    return ExtractAll(handler, cb) == S_OK && cb.errors.empty() && cb.items.size() == 12 &&
           cb.items.rbegin()->second.result == NOperationResult::kOK;
  });
  ASSERT_GE(peak, 0);
  const long lookAheadKiB = static_cast<long>(NEngine::NSevenZip::CDecodeSettings().LookAhead >> 10);
  EXPECT_LT(peak, lookAheadKiB + 24 * 1024) << "KiB above the child's start";
}

// One file in one LZMA2 folder (1 MiB dictionary) over the given stream.
std::string Lzma2Archive(const std::string &stream, uint64_t unpackSize, const std::string &content) {
  coderstest::CTestFolder folder;
  folder.coders = {{{0x21}, 1, 1, {16}}};
  folder.unpackSizes = {unpackSize};
  return coderstest::Write7z(folder, {stream}, "f", content);
}

struct CTinyChunksCase {
  const char *name;
  const char *pieceKiB;  // the smallest piece; nullptr for the default
  std::string archive;
  int32_t result;
  uint64_t streamSize;
};

// Each chunk resets the dictionary, so the stream cuts into a piece every
// chunk or two. Jobs made only as the reader nears them keep the peak
// near 1 MiB; a job made for every piece at once took some 30 bytes per
// byte of stream, and workers running ahead through failing pieces
// filled the whole budget with their buffers.
std::vector<CTinyChunksCase> TinyChunksCases() {
  std::vector<CTinyChunksCase> cases;
  {
    // 7-byte chunks, each declaring 2 MiB with new properties from one
    // packed byte: two make a piece of the default size. The first piece
    // fails to decode.
    const size_t chunks = 200000;
    std::string stream;
    for (size_t i = 0; i < chunks; i++)
      stream += std::string("\xFF\xFF\xFF\x00\x00\x5D\x00", 7);
    stream.push_back('\0');
    cases.push_back({"DeclaredSizesWithoutData", nullptr, Lzma2Archive(stream, chunks * 2 * kMiB, ""),
                     NOperationResult::kDataError, stream.size()});
  }
  {
    // Real chunks of 1 KiB each, a piece each at the smallest piece size;
    // 256 kinds, so that pieces in a wrong order fail the CRC.
    std::vector<std::string> kinds;
    for (int k = 0; k < 256; k++) {
      std::string props;
      std::string one = EncodeLzma2(std::string(1024, static_cast<char>(k)), &props);
      EXPECT_GE(static_cast<uint8_t>(one[0]), 0xE0) << "a chunk with a dictionary reset and properties";
      one.pop_back();  // the end byte
      kinds.push_back(one);
    }
    const size_t chunks = 50000;
    std::string stream, content;
    for (size_t i = 0; i < chunks; i++) {
      stream += kinds[i % 256];
      content += std::string(1024, static_cast<char>(i % 256));
    }
    stream.push_back('\0');
    cases.push_back({"SmallPiecesOfRealData", "1", Lzma2Archive(stream, content.size(), content),
                     NOperationResult::kOK, stream.size()});
  }
  return cases;
}

TEST(ParallelMemory, TinyChunksEachResettingTheDictionaryStaySmall) {
  if (!kPeakMeasurable)
    GTEST_SKIP() << "the sanitizer's shadow memory hides the process's own peak";
  for (const CTinyChunksCase &c : TinyChunksCases()) {
    SCOPED_TRACE(c.name);
    CForcedDecode forced;
    forced.threads = 4;
    forced.pieceKiB = c.pieceKiB ? std::stoull(c.pieceKiB) : 0;
    const long peak = PeakRssAboveStartKiB([&] { return TestArchiveInChild(c.archive, c.result, forced); });
    ASSERT_GE(peak, 0) << "the run failed or gave another result";
    EXPECT_LT(peak, 8 * 1024) << "KiB above the child's start, for a stream of " << (c.streamSize >> 10)
                              << " KiB";
  }
}

}  // namespace
}  // namespace sevenztest
