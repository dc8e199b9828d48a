// Which stub an installer is built on: the one named with --stub, else
// the first that exists of
//  1. trsfx next to this tool (a tool and stub copied side by side);
//  2. lib/tarvelle/trsfx beside the tool's bin folder (an installed tool:
//     /usr/bin/trsfx-pack takes /usr/lib/tarvelle/trsfx);
//  3. the portable stub dist/trsfx of the source tree, when it has been
//     built, and the development stub of the build tree (app/trsfx next to
//     this tool's folder); not for a tool built for the package;
//  4. /usr/lib/tarvelle/trsfx, the package's stub, for a tool run from
//     anywhere else.
#pragma once

#include <string>

// The stub's path; throws CPackError when there is none.
std::string LocateStub(const std::string &given);
// The stub's bytes, checked to be an ELF file that holds the
// configuration start marker exactly once (a stub, not an installer).
std::string LoadStub(const std::string &path);
