/*
 * Splits paths at slashes with one shared walker, which CollapsedPath uses to rebuild a path and
 * HasParentPart to look for "..".
 */
#include "common/relative_path.h"

namespace {

// Calls visit with each part between slashes, empty ones included.
template <typename Visit>
void ForEachPart(const std::string &path, Visit visit) {
  size_t pos = 0;
  // The "<=" yields the empty part after a final slash: "a/" gives "a" and "". An empty path gives
  // one empty part.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos)
      slash = path.size();
    visit(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
}

}  // namespace

std::string CollapsedPath(const std::string &path) {
  std::string out;
  ForEachPart(path, [&out](const std::string &part) {
    if (!part.empty() && part != ".")
      out += (out.empty() ? "" : "/") + part;
  });
  return out;
}

bool HasParentPart(const std::string &path) {
  bool found = false;
  ForEachPart(path, [&found](const std::string &part) { found = found || part == ".."; });
  return found;
}
