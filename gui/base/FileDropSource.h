// The program's own file drag: files dragged from one of its controls (a popup menu item, the
// sample editor's selection). A drop on a window of the program that accepts files arrives
// there as WM_DROPFILES with full UTF-8 paths; with the display's bridge installed a window of
// another program that takes files hears the drag and gets the files as a copy, or as a link
// when only that is offered (only files that exist once OnDrop ran). A drop anywhere else, Escape or a lost button ends the drag
// with result 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

class TDIB;
class TDragThumbForm;
class TQuickPopupMenu;

constexpr int32_t kDropEffectNone = 0, kDropEffectCopy = 1, kDropEffectLink = 4;

class TFileDropSource {
 public:
  std::vector<std::string> Files;
  // What the drag offers other programs: copying (and linking), or linking only.
  int32_t Offered = kDropEffectCopy;
  // Runs at the drop before any window or program reads the files (at the drop's screen
  // point), to write what they name; false refuses the drop.
  std::function<bool(TPoint)> OnDrop;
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

// A new file dragged out of a menu's draggable item: named now and written by write at the
// drop (its folder made first, never over a file that appeared meanwhile), so that the window
// or program it lands on reads it whole; a drag that ends elsewhere or a failed write leaves
// no file. The browser is refreshed when the file exists afterwards. The effect taken
// (kDropEffectNone when nothing took the file).
int32_t DragNewFileOut(TQuickPopupMenu& menu, const std::string& fileName,
                       const std::function<bool(const std::string&)>& write);

}  // namespace kw
