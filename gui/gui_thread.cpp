/*
 * Tells the GUI thread from others by comparing the caller with a recorded thread handle.
 */
#include "gui/gui_thread.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <wx/thread.h>

namespace {
std::atomic<bool> g_recorded{false};
pthread_t g_guiThread;
}  // namespace

void RecordGuiThread() {
  g_guiThread = pthread_self();
  // Stored after the handle: a reader that sees true through its acquire load also sees the
  // finished handle.
  g_recorded.store(true, std::memory_order_release);
}

bool IsGuiThread() {
  if (g_recorded.load(std::memory_order_acquire))
    return pthread_equal(g_guiThread, pthread_self()) != 0;
  return wxThread::IsMain();
}

void VerifyGuiThread() {
  if (IsGuiThread())
    return;
  std::fputs("verify_main_thread-wxGUI\n", stdout);
  std::fflush(stdout);  // abort does not flush stdio buffers
  std::abort();
}
