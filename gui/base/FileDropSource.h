// The program's own file drag: files dragged from one of its controls (a popup menu item)
// drop on its own windows only. A drop on a window of the program that accepts files arrives
// there as WM_DROPFILES with full UTF-8 paths; nothing goes to other programs or the desktop,
// so a drop anywhere else, Escape or a lost button ends the drag with result 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

class TDIB;

constexpr int32_t kDropEffectNone = 0, kDropEffectCopy = 1;

class TFileDropSource {
 public:
  std::vector<std::string> Files;
  // The picture of what is dragged and the cursor's place in it (the floating drag image
  // shows it; none here yet).
  const TDIB* Image = nullptr;
  TPoint Hotspot;
  // Runs the drag on the GUI thread until the left button is released: kDropEffectCopy when
  // the files went to a window of the program, else kDropEffectNone.
  int32_t Execute();

 private:
  int32_t RunDrag();
};

}  // namespace kw
