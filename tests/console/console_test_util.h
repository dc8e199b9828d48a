// Helpers for the console tests: streams written to real files, standard
// input fed from a pipe, child processes, a fixed time zone and a fake
// archive handler whose properties the listing prints.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/alloc_string.h"
#include "common/interfaces.h"
#include "console/console_out_stream.h"
#include "tests/support/test_support.h"

namespace consoletest {

// A console stream that writes into a file of a scratch directory.
class CapturedStream {
 public:
  CapturedStream(const sfxtest::ScratchDir &dir, const std::string &name) : path_(dir / name) {
    EXPECT_TRUE(stream.Open(path_.c_str(), "wt"));
  }
  // Everything written so far.
  std::string Text() {
    stream.Flush();
    return sfxtest::ReadFile(path_);
  }
  // What was written after Mark().
  void Mark() { mark_ = Text().size(); }
  std::string SinceMark() { return Text().substr(mark_); }

  CConsoleOutStream stream;

 private:
  std::string path_;
  size_t mark_ = 0;
};

// Points descriptor 0 at a pipe holding data (or at a given descriptor)
// until the object goes away.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string &data) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(p[1]);
    Redirect(p[0]);
  }
  struct FromFd {};
  StdinFrom(FromFd, int fd) { Redirect(fd); }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
  }
  StdinFrom(const StdinFrom &) = delete;
  StdinFrom &operator=(const StdinFrom &) = delete;

 private:
  void Redirect(int fd) {
    saved_ = dup(0);
    dup2(fd, 0);
    close(fd);
  }
  int saved_ = -1;
};

// Runs body in a forked child; returns its exit status (or 128 + signal).
inline int RunInChild(const std::function<int()> &body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Local time two hours ahead of UTC, without daylight saving time.
inline void UseFixedTimeZone() {
  setenv("TZ", "XST-2", 1);
  tzset();
}

// A clock the tests move by hand, for the progress line's tick step.
inline uint32_t g_now = 0;
inline uint32_t FakeClock() { return g_now; }

// What erasing a drawn line of len characters prints.
inline std::string Erase(size_t len) {
  return std::string(len, '\b') + std::string(len, ' ') + std::string(len, '\b');
}

// FILETIME of a Unix time.
inline FILETIME FileTimeOfUnix(int64_t seconds) { return FILETIME::From(sfxtest::FileTimeOfUnix(seconds)); }

// A handler that only answers property questions.
class CFakeArchive : public IInArchive, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IInArchive)

  struct Listed {
    PROPID id;
    std::wstring name;  // empty: the handler gives no name
  };
  std::vector<Listed> ArcList;              // what GetArchivePropertyInfo lists
  std::map<PROPID, PROPVARIANT> ArcValues;  // strings are not used here
  std::map<PROPID, std::wstring> ArcTexts;  // string values
  std::vector<Listed> ItemList;
  std::map<PROPID, std::wstring> ItemTexts;  // values of item 0
  HRESULT ListingResult = S_OK;

  HRESULT OpenArchive(IInStream *, const uint64_t *, IArchiveOpenCallback *) override {
    return S_OK;
  }
  HRESULT CloseArchive() override { return S_OK; }
  HRESULT GetItemCount(uint32_t *n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT GetItemProperty(uint32_t index, PROPID id, PROPVARIANT *value) override {
    PropVariant_Clear(value);
    auto it = ItemTexts.find(id);
    if (index == 0 && it != ItemTexts.end()) {
      CPropVariant p;
      p = it->second;
      p.Detach(value);
    }
    return S_OK;
  }
  HRESULT ExtractItems(const uint32_t *, uint32_t, int32_t, IArchiveExtractCallback *) override {
    return E_NOTIMPL;
  }
  HRESULT GetArcProperty(PROPID id, PROPVARIANT *value) override {
    PropVariant_Clear(value);
    if (auto t = ArcTexts.find(id); t != ArcTexts.end()) {
      CPropVariant p;
      p = t->second;
      p.Detach(value);
    } else if (auto v = ArcValues.find(id); v != ArcValues.end()) {
      *value = v->second;
    }
    return S_OK;
  }
  HRESULT GetNumberOfProperties(uint32_t *n) override {
    *n = static_cast<uint32_t>(ItemList.size());
    return S_OK;
  }
  HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *id, VARTYPE *vt) override {
    return Info(ItemList, index, name, id, vt);
  }
  HRESULT GetNumberOfArchiveProperties(uint32_t *n) override {
    *n = static_cast<uint32_t>(ArcList.size());
    return ListingResult;
  }
  HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *id, VARTYPE *vt) override {
    return Info(ArcList, index, name, id, vt);
  }

 private:
  static HRESULT Info(const std::vector<Listed> &list, uint32_t index, BSTR *name, PROPID *id,
                      VARTYPE *vt) {
    *name = list[index].name.empty() ? nullptr : AllocString(list[index].name);
    *id = list[index].id;
    *vt = VT_EMPTY;
    return S_OK;
  }
};

inline PROPVARIANT U32Value(uint32_t v) {
  PROPVARIANT p;
  p.vt = VT_UI4;
  p.ulVal = v;
  return p;
}
inline PROPVARIANT U64Value(uint64_t v) {
  PROPVARIANT p;
  p.vt = VT_UI8;
  p.uhVal = v;
  return p;
}
inline PROPVARIANT BoolValue(bool b) {
  PROPVARIANT p;
  p.vt = VT_BOOL;
  p.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return p;
}

}  // namespace consoletest
