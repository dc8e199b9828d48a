// Duplicates of the standard descriptors, saved before anything else
// runs, so that silent mode can detach the streams and the started
// program (and the process exit) gets them back.
#pragma once

// Closes standard output, error and input and reopens each on /dev/null.
void DetachStdStreams();
// Puts the saved duplicates back onto descriptors 1, 2 and 0. Only
// async-signal-safe calls: it also runs between fork and exec.
void RestoreStdStreams();
