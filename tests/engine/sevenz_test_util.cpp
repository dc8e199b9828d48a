/*
 * Supplies the in-memory streams, callbacks and property readers that the engine tests share. A
 * test opens an archive from a string with OpenBytes, reads its properties through the small
 * getters, then runs ExtractAll with a recording callback. That callback keeps each item's data
 * and result, logs the calls as text and notes any that come out of order, so a test can compare
 * the whole exchange afterwards. ReadTree and Utf16ToUtf8 bring the output of other extractors
 * into a form that can be compared with it.
 */
#include "tests/engine/sevenz_test_util.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/alloc_string.h"
#include "engine/sevenz/handler.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

// Appends all it is given to a string it does not own, so that string must outlive the stream.
class CMemOutStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
  explicit CMemOutStream(std::string *target) : target_(target) {}
  HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override {
    target_->append(static_cast<const char *>(data), size);
    if (processedSize)
      *processedSize = size;
    return S_OK;
  }

 private:
  std::string *target_;
};

}  // namespace

// At the end of the data this returns S_OK with zero bytes. The running total in bytesRead lets a
// test check how much an open has read.
HRESULT CMemInStream::Read(void *data, uint32_t size, uint32_t *processedSize) {
  // Seek may leave the position past the end; the comparison keeps the unsigned subtraction from
  // wrapping.
  const uint64_t n = pos_ < data_.size() ? std::min<uint64_t>(size, data_.size() - pos_) : 0;
  if (n)
    std::memcpy(data, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  bytesRead += n;
  if (processedSize)
    *processedSize = static_cast<uint32_t>(n);
  return S_OK;
}

// Origins 0, 1 and 2 count from the start, the current position and the end. A target before the
// start is refused and leaves the position as it was.
HRESULT CMemInStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) {
  int64_t base = 0;
  if (seekOrigin == 1)
    base = static_cast<int64_t>(pos_);
  else if (seekOrigin == 2)
    base = static_cast<int64_t>(data_.size());
  else if (seekOrigin != 0)
    return STG_E_INVALIDFUNCTION;
  if (base + offset < 0)
    return E_INVALIDARG;
  pos_ = static_cast<uint64_t>(base + offset);
  if (newPosition)
    *newPosition = pos_;
  return S_OK;
}

// The password interface is denied in NoInterface mode, which is how a test plays a client that
// cannot be asked. Each cast picks the base that belongs to the requested interface, as their
// pointers may differ.
HRESULT CRecordingCallback::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IArchiveExtractCallback::kIid || iid == IProgress::kIid)
    *out = static_cast<IArchiveExtractCallback *>(this);
  else if (iid == IArchiveExtractCallbackMessage::kIid)
    *out = static_cast<IArchiveExtractCallbackMessage *>(this);
  else if (iid == ICryptoGetTextPassword::kIid && passwordMode != PasswordMode::NoInterface)
    *out = static_cast<ICryptoGetTextPassword *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT CRecordingCallback::SetTotal(uint64_t value) {
  total = value;
  setTotalCalls++;
  return S_OK;
}

HRESULT CRecordingCallback::SetCompleted(const uint64_t *value) {
  if (value) {
    // A step backwards is only noted here, for the test to judge.
    if (*value < lastCompleted)
      completedDecreased = true;
    lastCompleted = *value;
    progress.push_back(*value);
  }
  // With abortAtProgress at 0 the first reported value aborts, with 2 the third does; a negative
  // setting never aborts.
  if (abortAtProgress >= 0 && progress.size() > static_cast<size_t>(abortAtProgress))
    return E_ABORT;
  return S_OK;
}

// Starts the sequence get, prepare, result for one item. Calls out of place add to the errors text
// and do not stop the extraction, so one run can show several.
HRESULT CRecordingCallback::GetItemOutStream(uint32_t index, ISequentialOutStream **outStream,
                                             int32_t askMode) {
  *outStream = nullptr;
  if (current_ >= 0)
    errors += "get before the previous result;";
  // The map is sorted, so its last key is the highest index so far; a repeated index counts as an
  // error too.
  if (!items.empty() && index <= items.rbegin()->first)
    errors += "index not ascending;";
  calls.push_back("get " + std::to_string(index) + " " + std::to_string(askMode));
  current_ = index;
  prepared_ = false;
  CItemRecord &rec = items[index];
  rec.askMode = askMode;
  // Skipped and tested items get no stream. The stream may point into the record because map
  // entries stay in place when others are added.
  if (giveStreams && askMode == NAskMode::kExtract) {
    *outStream = new CMemOutStream(&rec.data);
    (*outStream)->AddRef();
  }
  return S_OK;
}

HRESULT CRecordingCallback::PrepareItem(int32_t askMode) {
  if (current_ < 0 || prepared_)
    errors += "prepare out of place;";
  prepared_ = true;
  calls.push_back("prepare " + std::to_string(askMode));
  return S_OK;
}

// Closes the item: current_ goes back to -1, which the next get expects.
HRESULT CRecordingCallback::SetItemResult(int32_t opRes) {
  if (current_ < 0 || !prepared_)
    errors += "result out of place;";
  calls.push_back("result " + std::to_string(opRes));
  // Without a current item, -1 would be cast to a huge index and create a false record.
  if (current_ >= 0) {
    items[static_cast<uint32_t>(current_)].result = opRes;
    items[static_cast<uint32_t>(current_)].gotResult = true;
  }
  current_ = -1;
  return S_OK;
}

// Blocks are not tied to a current item, so this only logs the call.
HRESULT CRecordingCallback::ReportBlockResult(uint32_t indexType, uint32_t index, int32_t opRes) {
  calls.push_back("block " + std::to_string(indexType) + " " + std::to_string(index) + " " +
                  std::to_string(opRes));
  return S_OK;
}

HRESULT CRecordingCallback::GetTextPassword(BSTR *out) {
  passwordRequests++;
  *out = nullptr;
  if (passwordMode == PasswordMode::Refuse)
    return E_ABORT;
  UString w(password.begin(), password.end());
  return StringToAlloc(w, out);
}

HRESULT COpenCallback::QueryInterface(REFIID iid, void **out) {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IArchiveOpenCallback::kIid)
    *out = static_cast<IArchiveOpenCallback *>(this);
  else if (iid == ICryptoGetTextPassword::kIid && mode_ != PasswordMode::NoInterface)
    *out = static_cast<ICryptoGetTextPassword *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Requests are counted before the mode is looked at, so refused ones show up as well.
HRESULT COpenCallback::GetTextPassword(BSTR *out) {
  requests++;
  *out = nullptr;
  if (mode_ == PasswordMode::Refuse)
    return E_ABORT;
  return StringToAlloc(UString(password_.begin(), password_.end()), out);
}

// Each call makes a new handler, replacing the one passed in. The local stream reference ends on
// return, so a later extraction relies on the handler holding its own.
HRESULT OpenBytes(CMyComPtr<IInArchive> &handler, const std::string &bytes, const uint64_t *maxStart,
                  IArchiveOpenCallback *openCallback) {
  handler = CreateSevenZipHandler();
  CMyComPtr<IInStream> stream(new CMemInStream(bytes));
  return handler->OpenArchive(stream, maxStart, openCallback);
}

uint32_t ErrorFlags(IInArchive *handler) {
  CPropVariant v;
  handler->GetArcProperty(kpidErrorFlags, &v);
  // All bits set stands for a missing value, so it cannot pass for "no errors".
  return v.vt == VT_UI4 ? v.ulVal : 0xFFFFFFFFu;
}

uint32_t ItemCount(IInArchive *handler) {
  uint32_t n = 0;
  handler->GetItemCount(&n);
  return n;
}

// Copies unit by unit, so a surrogate pair stays two units. An item without a path gives an empty
// string.
std::u16string ItemPath(IInArchive *handler, uint32_t index) {
  CPropVariant v;
  handler->GetItemProperty(index, kpidPath, &v);
  std::u16string s;
  if (v.vt == VT_BSTR)
    for (const wchar_t *p = v.bstrVal; *p; p++)
      s.push_back(static_cast<char16_t>(*p));
  return s;
}

std::string ItemMethod(IInArchive *handler, uint32_t index) {
  CPropVariant v;
  std::string text;
  if (handler->GetItemProperty(index, kpidMethod, &v) == S_OK && v.vt == VT_BSTR && v.bstrVal)
    for (const wchar_t *p = v.bstrVal; *p; p++)
      text += static_cast<char>(*p);
  return text;
}

void MakeToolArchive(const std::string &archive, const std::string &src, bool py7zr,
                     const std::string &option) {
  if (py7zr)
    sfxtest::MakeArchivePy7zr(archive, src, option);
  else
    sfxtest::MakeArchiveBsdtar(archive, src, option);
}

bool ItemBool(IInArchive *handler, uint32_t index, PROPID id) {
  CPropVariant v;
  handler->GetItemProperty(index, id, &v);
  return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
}

// An absent property and a stored zero both return 0; the defined flag tells them apart.
uint64_t ItemNumber(IInArchive *handler, uint32_t index, PROPID id, bool *defined) {
  CPropVariant v;
  handler->GetItemProperty(index, id, &v);
  if (defined)
    *defined = v.vt != VT_EMPTY;
  switch (v.vt) {
    case VT_UI4:
      return v.ulVal;
    case VT_UI8:
      return v.uhVal;
    case VT_FILETIME:
      return v.filetime.Value();
    default:
      return 0;
  }
}

// A null index list with a count of UINT32_MAX asks for every item.
HRESULT ExtractAll(IInArchive *handler, CRecordingCallback &cb, bool test) {
  return handler->ExtractItems(nullptr, UINT32_MAX, test ? 1 : 0, &cb);
}

void ForceDecodeSettings(IInArchive *handler, const CForcedDecode &forced) {
  IArchiveDecodeSettings *settings = nullptr;
  if (handler->QueryInterface(IArchiveDecodeSettings::kIid, reinterpret_cast<void **>(&settings)) != S_OK)
    std::abort();  // every handler of ours takes them
  // The settings are passed in bytes: 1 MiB is 1 << 20, 1 KiB is 1 << 10.
  settings->SetDecodeSettings(forced.threads, forced.memoryMiB << 20, forced.pieceKiB << 10);
  settings->Release();
}

// Walks the tree with a stack of relative paths, starting from the empty one for the root. A
// directory that cannot be opened adds no entries, so a missing root gives an empty map.
std::map<std::string, std::string> ReadTree(const std::string &dir) {
  std::map<std::string, std::string> out;
  std::vector<std::string> stack = {""};
  while (!stack.empty()) {
    const std::string rel = stack.back();
    stack.pop_back();
    DIR *d = opendir((dir + "/" + rel).c_str());
    if (!d)
      continue;
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..")
        continue;
      const std::string r = rel.empty() ? name : rel + "/" + name;
      const std::string full = dir + "/" + r;
      // Using lstat keeps links from being followed, so a link to a directory is recorded as a
      // link and cannot cause a loop.
      struct stat st;
      if (lstat(full.c_str(), &st) != 0)
        continue;
      if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        const ssize_t n = readlink(full.c_str(), buf, sizeof(buf));
        // The length comes from readlink, which adds no terminating zero.
        out[r] = "->" + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
      } else if (S_ISDIR(st.st_mode)) {
        out[r] = "<dir>";
        stack.push_back(r);
      } else {
        FILE *f = fopen(full.c_str(), "rb");
        std::string data;
        char buf[65536];
        size_t n;
        while (f && (n = fread(buf, 1, sizeof(buf), f)) > 0)
          data.append(buf, n);
        if (f)
          fclose(f);
        // A file that cannot be opened is recorded as empty.
        out[r] = data;
      }
    }
    closedir(d);
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate skips this
      // step and is written as three bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace sevenztest
