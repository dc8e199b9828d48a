/* A shared object that announces being loaded: its constructor appends a
 * line to the file $SFX_MARKER_FILE names. Tests name it where a program
 * might load modules from (a toolkit option, a module variable) and look
 * for the line. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void AnnounceLoad(void) {
  const char *path = getenv("SFX_MARKER_FILE");
  if (!path)
    return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0)
    return;
  static const char line[] = "loaded\n";
  if (write(fd, line, sizeof(line) - 1) < 0) {
    /* nothing more to do */
  }
  close(fd);
}
