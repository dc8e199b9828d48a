#include "app/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Close-on-exec: the started program gets the streams through dup2, not
// as extra inherited descriptors.
int SaveDescriptor(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

struct CSavedStdDescriptors {
  int Output = -1;
  int Error = -1;
  int Input = -1;
};

CSavedStdDescriptors g_Saved;

struct CSaveAtStart {
  CSaveAtStart() {
    g_Saved.Output = SaveDescriptor(1);
    g_Saved.Error = SaveDescriptor(2);
    g_Saved.Input = SaveDescriptor(0);
    std::atexit(RestoreStdStreams);
  }
} g_SaveAtStart;

void ReopenNull(int fd, int flags) {
  close(fd);
  // Takes the lowest free descriptor: the one just closed.
  const int fdNull = open("/dev/null", flags);
  (void)fdNull;
}

}  // namespace


void DetachStdStreams() {
  ReopenNull(1, O_WRONLY | O_APPEND | O_NONBLOCK);
  ReopenNull(2, O_WRONLY | O_APPEND | O_NONBLOCK);
  ReopenNull(0, O_RDONLY | O_NONBLOCK);
}

void RestoreStdStreams() {
  if (g_Saved.Output >= 0)
    dup2(g_Saved.Output, 1);
  if (g_Saved.Error >= 0)
    dup2(g_Saved.Error, 2);
  if (g_Saved.Input >= 0)
    dup2(g_Saved.Input, 0);
}
