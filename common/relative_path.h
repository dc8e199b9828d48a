// '/'-separated relative paths as a user writes them.
#pragma once

#include <string>

// The path without empty and "." parts: "./a//b/." -> "a/b". ".." parts
// stay as they are (see HasParentPart).
std::string CollapsedPath(const std::string &path);

// Whether a part of the path is "..".
bool HasParentPart(const std::string &path);
