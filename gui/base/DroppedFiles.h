// The files and point of a WM_DROPFILES message, read once for every window that takes drops.
#pragma once

#include <string>
#include <vector>

#include "platform/WinInput.h"

namespace kw {

struct TDroppedFiles {
  std::vector<std::string> Names;  // whole UTF-8 paths, never cut or read through a code page
  TPoint Point;                    // client coordinates of the window the drop went to
};

// Reads the drop's names and point, then releases the drop.
TDroppedFiles TakeDroppedFiles(HDROP drop);

}  // namespace kw
