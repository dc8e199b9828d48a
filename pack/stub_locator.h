// Which stub an installer is built on: the one named with --stub, else
// the portable stub (dist/trsfx of the source tree) when it has been
// built, else the development stub of the build tree (app/trsfx next to
// this tool's folder). A stub next to the tool itself comes first, for a
// tool and stub installed side by side.
#pragma once

#include <string>

// The stub's path; throws CPackError when there is none.
std::string LocateStub(const std::string &given);
// The stub's bytes, checked to be an ELF file that holds the
// configuration start marker exactly once (a stub, not an installer).
std::string LoadStub(const std::string &path);
