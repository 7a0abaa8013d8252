// Stand-ins for services of other modules that the sample code calls and that are not in
// the tree yet. Each goes away when its module lands; callers then use the real one.
#pragma once

#include <string>

namespace kw::pending {

// Windows-1252 text of a file to UTF-8, and back ('?' for characters it lacks).
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace kw::pending
