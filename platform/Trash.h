// The desktop's trash: files moved there can be restored by the user.
#pragma once

#include <string>

namespace kw {

// Moves a file into the user's trash folder ($XDG_DATA_HOME/Trash, freedesktop layout) with
// its restore information; false when it could not be moved (the file is then left alone).
bool RecycleFile(const std::string& fileName);

}  // namespace kw
