// The state shared by the worker and the dialog: stop and pause polling
// across threads, and the stored counts and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui/progress_state.h"

namespace {

TEST(ProgressState, StartsUnsetAndKeepsWhatItIsGiven) {
  CProgressState state;
  CProgressSnapshot s = state.Snapshot();
  EXPECT_EQ(s.BytesTotal, kProgressUnset);
  EXPECT_EQ(s.BytesDone, 0u);
  state.SetBytesTotal(9);
  state.SetFilesDone(4);
  EXPECT_EQ(state.SetBytesDone(nullptr), S_OK);
  EXPECT_EQ(state.Snapshot().BytesDone, 0u) << "no value given, nothing stored";
  const uint64_t done = 7;
  EXPECT_EQ(state.SetBytesDone(&done), S_OK);
  EXPECT_EQ(state.SetCurrentItem(nullptr, true), S_OK);
  s = state.Snapshot();
  EXPECT_EQ(s.BytesTotal, 9u);
  EXPECT_EQ(s.BytesDone, 7u);
  EXPECT_EQ(s.FilesDone, 4u);
  EXPECT_EQ(s.CurrentPath, L"");
  EXPECT_TRUE(s.CurrentIsFolder);
  state.AddErrorMessage(L"one");
  state.AddErrorMessage(L"two");
  EXPECT_EQ(state.ErrorMessages(), (std::vector<UString>{L"one", L"two"}));
  EXPECT_EQ(state.ErrorMessageCount(), 2u);
}

// A worker polling while paused stays in the poll until the pause ends or
// a stop arrives; stop wins over pause.
TEST(ProgressState, PauseHoldsTheWorkerUntilResumedOrStopped) {
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "resumed");
    CProgressState state;
    state.SetPaused(true);
    std::atomic<bool> returned{false};
    HRESULT result = E_FAIL;
    std::thread worker([&] {
      const uint64_t done = 1;
      result = state.SetBytesDone(&done);
      returned = true;
    });
    // Give a faulty poll the chance to return early; a correct one cannot.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(state.Snapshot().BytesDone, 1u) << "the count is stored before waiting";
    if (stop)
      state.RequestStop();
    else
      state.SetPaused(false);
    worker.join();
    EXPECT_EQ(result, stop ? E_ABORT : S_OK);
  }
}

TEST(ProgressState, StopWinsOverPause) {
  CProgressState state;
  state.SetPaused(true);
  state.RequestStop();
  EXPECT_EQ(state.PollStop(), E_ABORT);
  EXPECT_EQ(state.SetCurrentItem(L"x", false), E_ABORT);
  EXPECT_TRUE(state.IsPaused());
}

}  // namespace
