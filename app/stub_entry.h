// The process's run from main: the arguments and options, then the mode:
// silent (no toolkit at all), graphical when a window can be shown, the
// terminal otherwise, or a clear failure when there is neither.
#pragma once

int RunStub(int argc, char **argv);
