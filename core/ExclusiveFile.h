// A file made new for a drag's drop: never over an existing file, never through a link.
#pragma once

#include <string>

namespace kw {

bool CreateFileExclusively(const std::string& fileName);

}  // namespace kw
