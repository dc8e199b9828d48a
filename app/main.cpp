// Entry point. The toolkit is not linked here: the graphical part is
// loaded only when a window is to be shown (graphical/part_run.h).
#include "app/stub_entry.h"

int main(int argc, char **argv) { return RunStub(argc, argv); }
