/* The example's program: greets and exits with the status the installer
   hands back, so a silent install shows that it ran. */
#include <stdio.h>

int main(void) {
  puts("hello from the Tarvelle CMake example");
  return 7;
}
