// The password of `create` from elsewhere than the command line, where
// every user of the machine could read it (ps): from a file, or typed on
// the terminal. Buffers that held it are wiped; the caller wipes the
// returned string when done with it.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kMaxPasswordBytes = 4096;

// The file's first line without its line end ("\n" or "\r\n"). Throws
// CPackError when the file cannot be read or the line is empty or longer
// than kMaxPasswordBytes.
std::string ReadPasswordFile(const std::string &path);

// Shows "Password: " on the controlling terminal (/dev/tty, whatever
// standard input is) and reads one line without echo. Throws CPackError
// when there is no terminal or nothing is typed. Echo comes back on
// however the read ends, also when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// end the tool meanwhile.
std::string PromptPassword();
