// Dock drags: a control of drag kind dock is dragged with the mouse to a dock site (a window
// control that takes dock clients) or into a floating window of its own. The drag object
// tracks the rectangle where it would land; subclasses adjust and draw it.
#pragma once

#include <cstdint>

#include "gui/vcl/Control.h"

namespace kw {

class TWinControl;

class TDragDockObject {
 public:
  explicit TDragDockObject(TControl* control);
  virtual ~TDragDockObject();

  TControl* Control;
  // Where the control would land, in screen coordinates.
  TRect DockRect;
  // The dock site under the mouse (null: the control would float).
  TWinControl* DragTarget = nullptr;
  TPoint DragPos;
  // The mouse inside the control when the drag began.
  TPoint Grab;

  virtual void AdjustDockRect(TRect& rect);
  virtual void DrawDragDockImage() {}
  virtual void EraseDragDockImage() {}
  // The width of the frame the platform would draw (none here: the image draws itself).
  virtual int32_t GetFrameWidth() { return 0; }
};

// The mouse distance a pending dock drag waits for.
constexpr int32_t kDockDragThreshold = 5;

// The dock drag under way (null: none).
TDragDockObject* DockDragObject();
// Ends a dock drag without dropping it.
void CancelDockDrag();
// The drag's handling of a mouse message of the control holding it; true when it took it.
bool DockDragMouseMessage(TControl* control, TMessage& message);
// The forgetting of a control or window control that goes away.
void DockControlDestroyed(TControl* control);

}  // namespace kw
