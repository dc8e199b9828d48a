/* A payload program for the tests: writes the numbers of the descriptors
 * it was started with, one a line, to $SFX_RECORD_DIR/fds (looked at
 * before that file is opened), then exits with 0. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  int open_fds[4096];
  int count = 0;
  for (int fd = 0; fd < 4096; fd++)
    if (fcntl(fd, F_GETFD) != -1)
      open_fds[count++] = fd;
  const char *dir = getenv("SFX_RECORD_DIR");
  if (!dir)
    return 3;
  char path[4096];
  snprintf(path, sizeof(path), "%s/fds", dir);
  FILE *out = fopen(path, "w");
  if (!out)
    return 4;
  for (int i = 0; i < count; i++)
    fprintf(out, "%d\n", open_fds[i]);
  return fclose(out) == 0 ? 0 : 5;
}
