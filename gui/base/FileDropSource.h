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
class TDragThumbForm;

constexpr int32_t kDropEffectNone = 0, kDropEffectCopy = 1;

class TFileDropSource {
 public:
  std::vector<std::string> Files;
  // The picture of what is dragged and the cursor's place in it: a floating drag image shows
  // it beside the pointer while the drag runs, and it slides away as the drag ends.
  const TDIB* Image = nullptr;
  TPoint Hotspot;
  // The floating image while the drag runs, else none.
  TDragThumbForm* DragImage() const { return fImage; }
  // Runs the drag on the GUI thread until the left button is released: kDropEffectCopy when
  // the files went to a window of the program, else kDropEffectNone.
  int32_t Execute();

 private:
  TDragThumbForm* fImage = nullptr;
  int32_t RunDrag();
  void ShowImage();
  void EndDrag(HWND capture, int32_t result);
};

}  // namespace kw
