// The installer as two processes. The process the user started becomes a
// small watcher: it starts the working process (questions, windows,
// extraction, the program), waits for it and ends with its exit code. It
// keeps track of the working process's temporary directory, so that
// whatever ends that process (a crash, SIGKILL, the out-of-memory killer,
// a library calling exit) the directory is removed once the program, if
// one was started, has ended. If the watcher itself is killed, the
// working process gets SIGTERM and ends the run as for any SIGTERM.
#pragma once

#include <sys/types.h>

#include "common/strings.h"

// Splits the process. Returns in the working process; the watcher never
// returns (it ends as the working process did). Without a process to be
// had, returns in the one process, unwatched.
void StartWatchedRun();

// The working process tells the watcher, in the order they happen. Each
// does nothing when the run is not watched.
// A silent run: a crash is not told on standard error either.
void TellWatcherSilent();
void TellWatcherTempDir(const UString &path);
void TellWatcherProgramStarted(pid_t pid);
void TellWatcherTempDirRemoved();

// The descriptor the working process tells the watcher through (-1: not
// watched), for handing to another copy of this code in the same process.
int WatcherReportDescriptor();
void SetWatcherReportDescriptor(int fd);
