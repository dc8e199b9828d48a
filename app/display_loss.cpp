#include "app/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "app/messages.h"
#include "app/run_sequence.h"
#include "app/temp_dir.h"
#include "gui/progress_thread.h"

namespace {

// How long the extraction worker may take to notice the stop.
constexpr int kWorkerStopWaitMs = 10000;

bool g_runEnded = false;
int g_finalExitCode = 0;

// Called by the X library on the GUI thread, with the connection already
// broken; it must not return (the library would end the process) and must
// not touch the toolkit again.
int OnDisplayConnectionLost(Display *) {
  if (g_runEnded)
    _exit(g_finalExitCode & 0xFF);
  // The worker is stopped first, so nothing is written into the directory
  // after its removal.
  AbandonGraphicalWork(kWorkerStopWaitMs);
  RemoveTempDir(ActiveRunTempDir());
  std::fflush(stdout);
  std::fputs(kDisplayLost, stderr);
  std::fputc('\n', stderr);
  _exit(kStubFailureCode);
}

}  // namespace

void WatchDisplayConnection() { XSetIOErrorHandler(OnDisplayConnectionLost); }

void SetFinalExitCode(int exitCode) {
  g_finalExitCode = exitCode;
  g_runEnded = true;
}
