#include "graphical/windows/display_loss.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/messages.h"
#include "app/run_sequence.h"
#include "app/temp_dir.h"
#include "app/watcher.h"
#include "gui/progress_thread.h"

namespace {

// How long the extraction worker may take to notice the stop.
constexpr int kWorkerStopWaitMs = 10000;

bool g_runEnded = false;
int g_finalExitCode = 0;

// Called on the GUI thread (by the X library, or for a Wayland message),
// with the connection already broken; it must not return (the library would end the process) and must
// not touch the toolkit again.
int OnDisplayConnectionLost(Display *) {
  if (g_runEnded)
    _exit(g_finalExitCode & 0xFF);
  // The worker is stopped first, so nothing is written into the directory
  // after its removal.
  AbandonGraphicalWork(kWorkerStopWaitMs);
  if (!ActiveRunTempDir().empty()) {
    RemoveTempDir(ActiveRunTempDir());
    TellWatcherTempDirRemoved();
  }
  std::fflush(stdout);
  std::fputs(kDisplayLost, stderr);
  std::fputc('\n', stderr);
  _exit(kStubFailureCode);
}

// The toolkit's Wayland backend tells of a broken compositor connection
// with one of these messages, then ends the process with exit code 1.
bool TellsOfLostWaylandConnection(const char *message) {
  static const char *const kStarts[] = {
      "Error reading events from display",
      "Error flushing display",
      "Lost connection to Wayland compositor",
  };
  for (const char *start : kStarts)
    if (std::strncmp(message, start, std::strlen(start)) == 0)
      return true;
  return std::strstr(message, "dispatching to Wayland display") != nullptr;
}

// The toolkit logs through GLib's structured logging: every message
// passes this writer, which looks for a lost Wayland connection first.
GLogWriterOutput WriteToolkitMessage(GLogLevelFlags level, const GLogField *fields, gsize count, gpointer data) {
  for (gsize i = 0; i < count; i++) {
    if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value)
      continue;
    const char *value = static_cast<const char *>(fields[i].value);
    const std::string message = fields[i].length < 0 ? std::string(value)
                                                     : std::string(value, static_cast<size_t>(fields[i].length));
    if (TellsOfLostWaylandConnection(message.c_str()))
      OnDisplayConnectionLost(nullptr);
  }
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void WatchDisplayConnection() {
  XSetIOErrorHandler(OnDisplayConnectionLost);
  // One writer per process, and this is called once per run.
  static bool writerSet = false;
  if (!writerSet)
    g_log_set_writer_func(WriteToolkitMessage, nullptr, nullptr);
  writerSet = true;
}

void SetFinalExitCode(int exitCode) {
  g_finalExitCode = exitCode;
  g_runEnded = true;
}
