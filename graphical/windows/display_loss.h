// The end of a graphical run whose display (X or Wayland) goes away (the
// server dies or drops the connection). The toolkit cannot be used any more and would
// end the process on its own, leaving the temporary directory behind;
// instead the extraction is stopped, the directory removed and the
// process ends with 2, or with the exit code the run had already reached.
#pragma once

// Takes over the X library's handler for a broken display connection, and
// watches the toolkit's messages for a broken Wayland connection;
// call once the toolkit has opened its display.
void WatchDisplayConnection();
// The run has ended with this exit code; a connection that breaks from
// now on (while the toolkit shuts down) keeps it.
void SetFinalExitCode(int exitCode);
