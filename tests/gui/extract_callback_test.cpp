// The graphical callback's behaviour without windows: the progress state
// it feeds, the messages it reports, its counters and its answers.
#include <gtest/gtest.h>

#include "common/alloc_string.h"
#include "extract/open_archive.h"
#include "gui/extract_callback_gui.h"
#include "gui/gui_flags.h"
#include "gui/progress_dialog.h"

namespace {

// Calls the callback as an extraction run would, from opening an archive through its items to the
// end, and checks what reaches the progress state, the counters and standard output. Each test
// starts with one reference to a fresh callback that is wired to the fixture's dialog object and
// reset for a run. Standard output is captured from SetUp on, because reported messages are
// printed as well as stored.
class GuiCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    callback_ = new CExtractCallbackImp;
    // A new object starts with no references, so the fixture takes one here and gives it back in
    // TearDown.
    callback_->AddRef();
    callback_->Progress = &progress_;
    callback_->ResetForRun();
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    // A capture has to be ended once before the next SetUp can begin another. Printed() clears the
    // flag when it has already done so.
    if (capturing_)
      testing::internal::GetCapturedStdout();
    callback_->Release();
    // The flag outlives the fixture object, so a test that sets it would otherwise change the ones
    // after it.
    PasswordDialogDisabled = false;
  }
  std::string Printed() {
    capturing_ = false;
    return testing::internal::GetCapturedStdout();
  }
  std::vector<UString> Messages() { return progress_.State.ErrorMessages(); }
  void OpenCleanly(const wchar_t *path) {
    // An empty chain together with S_OK reports an archive that opened without trouble. No message
    // results, but the path is kept for a later error.
    CArchiveChain chain;
    callback_->ReportArchiveOpening(path, false);
    ASSERT_EQ(callback_->ReportArchiveOpened(nullptr, chain, path, S_OK), S_OK);
  }

  CProgressDialog progress_;  // its state only: no window is built
  CExtractCallbackImp *callback_ = nullptr;
  bool capturing_ = true;
};

TEST_F(GuiCallback, AnswersOnlyItsFourIdentities) {
  void *out = nullptr;
  ASSERT_EQ(callback_->QueryInterface(IID_IUnknown, &out), S_OK);
  // The class reaches IUnknown through more than one interface, so a direct cast would be
  // ambiguous. The identity handed out is the one reached through IFolderArchiveExtractCallback.
  EXPECT_EQ(out, static_cast<IUnknown *>(static_cast<IFolderArchiveExtractCallback *>(callback_)));
  ASSERT_EQ(callback_->QueryInterface(IFolderArchiveExtractCallback::kIid, &out), S_OK);
  EXPECT_EQ(out, static_cast<IFolderArchiveExtractCallback *>(callback_));
  ASSERT_EQ(callback_->QueryInterface(IFolderArchiveExtractCallback2::kIid, &out), S_OK);
  EXPECT_EQ(out, static_cast<IFolderArchiveExtractCallback2 *>(callback_));
  ASSERT_EQ(callback_->QueryInterface(ICryptoGetTextPassword::kIid, &out), S_OK);
  EXPECT_EQ(out, static_cast<ICryptoGetTextPassword *>(callback_));
  // One fixture reference and four queries make five, so the first Release returns 4. Three more
  // leave the one that TearDown gives back.
  EXPECT_EQ(callback_->Release(), 4u) << "each successful query added one reference";
  callback_->Release();
  callback_->Release();
  callback_->Release();

  for (const GUID &iid : {IExtractCallbackUI::kIid, IProgress::kIid, IInArchive::kIid}) {
    // Starting from a non-null value shows that a refused query clears the pointer.
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(callback_->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(GuiCallback, FeedsTheProgressState) {
  const uint64_t files = 3, bytes = 777, done = 400;
  EXPECT_EQ(callback_->ReportOpenTotal(&files, &bytes), S_OK);
  EXPECT_EQ(callback_->ReportOpenProgress(&files, nullptr), S_OK);
  EXPECT_EQ(callback_->SetTotal(1000), S_OK);
  EXPECT_EQ(callback_->SetCompleted(&done), S_OK);
  EXPECT_EQ(callback_->ReportItemStart(L"dir/a.txt", false, 0, nullptr), S_OK);
  // The byte figures are those of SetTotal and SetCompleted, 1000 and 400, not the 777 given while
  // opening. The snapshot is a copy, so the folder reported later needs a new one.
  CProgressSnapshot s = progress_.State.Snapshot();
  EXPECT_EQ(s.BytesTotal, 1000u);
  EXPECT_EQ(s.BytesDone, 400u);
  EXPECT_EQ(s.FilesDone, 3u);
  EXPECT_EQ(s.CurrentPath, L"dir/a.txt");
  EXPECT_FALSE(s.CurrentIsFolder);
  EXPECT_EQ(callback_->ReportItemStart(L"dir", true, 0, nullptr), S_OK);
  EXPECT_TRUE(progress_.State.Snapshot().CurrentIsFolder);
  EXPECT_EQ(callback_->ItemName, L"dir");
  EXPECT_TRUE(callback_->ItemIsFolder);
  EXPECT_FALSE(callback_->MessagesReported);
}

TEST_F(GuiCallback, CancelIsSeenByEveryPoll) {
  progress_.State.RequestStop();
  const uint64_t done = 5;
  EXPECT_EQ(callback_->SetCompleted(&done), E_ABORT);
  EXPECT_EQ(progress_.State.Snapshot().BytesDone, 5u) << "the count is stored before answering";
  EXPECT_EQ(callback_->ReportItemStart(L"x", false, 0, nullptr), E_ABORT);
  EXPECT_EQ(callback_->CheckOpenBreak(), E_ABORT);
  EXPECT_EQ(callback_->ReportOpenProgress(nullptr, nullptr), E_ABORT);
  EXPECT_EQ(callback_->ReportOpenDone(), E_ABORT);
  // SetTotal answers S_OK even after a stop request, so the caller learns of the stop from one of
  // the polling calls.
  EXPECT_EQ(callback_->SetTotal(10), S_OK);
}

TEST_F(GuiCallback, ReplacesWithoutAsking) {
  // A start value that is not the expected answer shows that the call really wrote it.
  int32_t answer = -1;
  EXPECT_EQ(callback_->AskReplace(L"a", nullptr, nullptr, L"a", nullptr, nullptr, &answer), S_OK);
  EXPECT_EQ(answer, 1);
}

TEST_F(GuiCallback, ArchivePathPrecedesItsFirstItemErrorOnce) {
  OpenCleanly(L"/inst/setup.bin");
  callback_->ReportItemStart(L"a.txt", false, 0, nullptr);
  callback_->ReportItemResult(3, 0);
  callback_->ReportItemStart(L"b.txt", false, 0, nullptr);
  callback_->ReportItemResult(0, 0);
  // This call brings its own item name, while ReportItemResult uses the one from the last
  // ReportItemStart. The second argument, 1, adds the password hint. The result 0 for b.txt leaves
  // no message at all.
  callback_->ReportNamedItemResult(2, 1, L"c.txt");
  const std::vector<UString> expected = {L"/inst/setup.bin", L"CRC failed : a.txt",
                                         L"Data error : Wrong password? : c.txt"};
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(Printed(),
            "/inst/setup.bin\nCRC failed : a.txt\nData error : Wrong password? : c.txt\n");
  EXPECT_TRUE(callback_->MessagesReported);
  EXPECT_EQ(callback_->ArchiveErrors, 0u) << "item errors are not archive errors";
}

TEST_F(GuiCallback, OpenFailureIsOneArchiveErrorAndOneMessage) {
  CArchiveChain chain;
  callback_->ReportArchiveOpening(L"/inst/setup.bin", false);
  // The failed open is counted and reported, not returned: the callback itself answers S_OK.
  EXPECT_EQ(callback_->ReportArchiveOpened(nullptr, chain, L"/inst/setup.bin", S_FALSE), S_OK);
  EXPECT_EQ(callback_->ArchiveErrors, 1u);
  callback_->ReportItemStart(L"a.txt", false, 0, nullptr);
  callback_->ReportItemResult(3, 0);
  const std::vector<UString> expected = {L"/inst/setup.bin\nCan not open file as archive",
                                         L"CRC failed : a.txt"};
  EXPECT_EQ(Messages(), expected) << "the path was already part of the open report";
}

TEST_F(GuiCallback, ExtractDone) {
  // E_ABORT and 28 go back to the caller without a message. E_FAIL and E_OUTOFMEMORY turn into
  // three messages, the archive path, the current item and the name of the error, and the caller
  // gets S_OK. Either way one archive error is counted.
  struct Case {
    HRESULT result;
    HRESULT returned;
    std::vector<UString> messages;
  } cases[] = {
      {S_OK, S_OK, {}},
      {E_ABORT, E_ABORT, {}},
      {28, 28, {}},
      {E_FAIL, S_OK, {L"/inst/setup.bin", L"big.dat", L"E_FAIL"}},
      {E_OUTOFMEMORY, S_OK, {L"/inst/setup.bin", L"big.dat", L"E_OUTOFMEMORY"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    // Messages collect in the dialog's state, so a new one for each case keeps the lists from
    // adding up.
    CProgressDialog progress;
    callback_->Progress = &progress;
    callback_->ResetForRun();
    OpenCleanly(L"/inst/setup.bin");
    callback_->ReportItemStart(L"big.dat", false, 0, nullptr);
    EXPECT_EQ(callback_->ReportExtractDone(c.result), c.returned);
    EXPECT_EQ(callback_->ArchiveErrors, c.result == S_OK ? 0u : 1u);
    EXPECT_EQ(progress.State.ErrorMessages(), c.messages);
    EXPECT_EQ(callback_->MessagesReported, !c.messages.empty());
  }
  // The last dialog of the loop is gone by now, so the callback must not keep its address.
  callback_->Progress = &progress_;
}

TEST_F(GuiCallback, ResetForRunClearsTheCounters) {
  callback_->ReportError(L"boom");
  // The abort raises ArchiveErrors without a message and ReportError sets MessagesReported, so
  // both have something to clear.
  callback_->ReportExtractDone(E_ABORT);
  ASSERT_TRUE(callback_->MessagesReported);
  callback_->ResetForRun();
  EXPECT_FALSE(callback_->MessagesReported);
  EXPECT_EQ(callback_->ArchiveErrors, 0u);
}

TEST_F(GuiCallback, PasswordHeldIsHandedOutAsAllocatedString) {
  ASSERT_EQ(callback_->SetPassword(L"p\u00e4ss"), S_OK);
  // Round 0 asks through GetTextPassword and round 1 through AskOpenPassword. The caller frees
  // each string, and the held password must still be there for the next request.
  for (int round = 0; round < 2; round++) {
    BSTR out = nullptr;
    ASSERT_EQ(round ? callback_->AskOpenPassword(&out) : callback_->GetTextPassword(&out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(UString(out), L"p\u00e4ss");
    // The length is in bytes and leaves out the terminator: four characters of sizeof(wchar_t)
    // each.
    EXPECT_EQ(AllocStringByteLen(out), 4u * sizeof(wchar_t));
    FreeAllocString(out);
  }
}

TEST_F(GuiCallback, DisabledDialogRefusesWithoutTouchingTheOutValue) {
  PasswordDialogDisabled = true;
  // A marker address that is only compared, never followed.
  BSTR out = reinterpret_cast<BSTR>(0x1234);
  EXPECT_EQ(callback_->GetTextPassword(&out), E_ABORT);
  EXPECT_EQ(out, reinterpret_cast<BSTR>(0x1234));
  EXPECT_EQ(callback_->AskOpenPassword(&out), E_ABORT);
  // A password given on the command line is still used.
  callback_->HasPassword = true;
  callback_->Password = L"given";
  ASSERT_EQ(callback_->GetTextPassword(&out), S_OK);
  EXPECT_EQ(UString(out), L"given");
  FreeAllocString(out);
}

}  // namespace
