// PPMd extraction speed: our 7z engine against bsdtar on the same archive.
// Run by hand:  bench_ppmd [TEXT_FILE] [ORDER MEM_MIB]
// Without a file, about 50 MB of text is gathered from /usr/include and
// /usr/share. The archive is written by bsdtar (its PPMd defaults) or, with
// ORDER and MEM_MIB, by py7zr. Each side extracts every item to /dev/null
// in six rounds (BENCH_ROUNDS), who goes first alternating; the best CPU
// (user + system) and wall times are compared, and the median of the
// rounds' CPU ratios is shown beside them (this is noisy on shared machines).
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "bench/bench_util.h"

namespace {

constexpr size_t kTarget = 50u * 1000 * 1000;

// Appends the text files under root to out until it holds kTarget bytes;
// false once it does.
bool Gather(const std::string &root, std::string &out) {
  return ForEachFile(root, 6, [&](const std::string &path, const std::string &name, const struct stat &st) {
    if (out.size() >= kTarget)
      return false;
    if (S_ISREG(st.st_mode) && st.st_size < (8 << 20)) {
      const bool text = name.size() > 2 && (name.compare(name.size() - 2, 2, ".h") == 0 ||
                                            name.compare(name.size() - 3, 3, ".py") == 0 ||
                                            name.compare(name.size() - 3, 3, ".pm") == 0 || name == "copyright");
      if (text)
        AppendFileContents(path, out);
    }
    return true;
  });
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = MakeWorkDir("bench_ppmd");
  if (dir.empty())
    return 1;
  std::string data;
  if (argc > 1) {
    if (!AppendFileContents(argv[1], data)) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      RemoveTree(dir);
      return 1;
    }
  } else {
    for (const char *root : {"/usr/include", "/usr/share", "/usr/lib/python3"})
      if (!Gather(root, data))
        break;
    data.resize(std::min(data.size(), kTarget));
  }
  mkdir((dir + "/in").c_str(), 0755);
  const std::string archive = dir + "/text.7z";
  bool made = WriteFile(dir + "/in/text.txt", data);
  if (made)
    made = argc > 3 ? MakePy7zrArchive(archive, dir + "/in", std::string("ppmd:") + argv[2] + ":" + argv[3])
                    : RunCommand({"bsdtar", "--format", "7zip", "--options", "7zip:compression=ppmd", "-cf",
                                  archive, "-C", dir + "/in", "text.txt"}) == 0;
  if (!made) {
    std::fprintf(stderr, "could not write the archive\n");
    RemoveTree(dir);
    return 1;
  }
  std::printf("text %zu bytes, archive %lld bytes\n", data.size(), FileSize(archive));

  // Who goes first alternates: a run after ours finds the huge pages our
  // model memory just gave back, a run after bsdtar does not.
  const int rounds = BenchRounds(6);
  Times theirs, ours;
  std::vector<double> cpuRatios;
  for (int round = 0; round < rounds; round++) {
    Times theirsNow, oursNow;
    auto runTheirs = [&] {
      int rc = 0;
      theirsNow = MeasureOnce([&] { rc = RunCommand({"bsdtar", "-xOf", archive}, "/dev/null"); }, RUSAGE_CHILDREN);
      if (rc != 0)
        std::fprintf(stderr, "bsdtar failed\n");
    };
    auto runOurs = [&] {
      CMyComPtr<CNullExtractCallback> cb(new CNullExtractCallback);
      HRESULT res = S_OK;
      oursNow = MeasureOnce([&] { res = ExtractAll(archive, cb, 1 << 20); });
      const int failures = cb->failures + (res != S_OK);
      if (failures != 0 || cb->Bytes() != data.size())
        std::fprintf(stderr, "our extraction failed (%d failures, %llu bytes)\n", failures,
                     static_cast<unsigned long long>(cb->Bytes()));
    };
    if (round % 2 == 0) {
      runTheirs();
      runOurs();
    } else {
      runOurs();
      runTheirs();
    }
    theirs.KeepBest(theirsNow);
    ours.KeepBest(oursNow);
    cpuRatios.push_back(oursNow.cpu / theirsNow.cpu);
  }
  std::sort(cpuRatios.begin(), cpuRatios.end());
  std::printf("bsdtar: %.3f s cpu, %.3f s wall (best of %d)\n", theirs.cpu, theirs.wall, rounds);
  std::printf("ours:   %.3f s cpu, %.3f s wall\n", ours.cpu, ours.wall);
  std::printf("ratio (ours / bsdtar): best %.3f cpu, %.3f wall; median of the rounds %.3f cpu (target <= 0.80)\n",
              ours.cpu / theirs.cpu, ours.wall / theirs.wall, cpuRatios[cpuRatios.size() / 2]);
  RemoveTree(dir);
  return 0;
}
