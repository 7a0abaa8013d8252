// A tool bar of the main window: a panel with a drag handle at its left end (a press moves it
// as a band of its control bar, Shift and a press hide it) and optionally a size handle at its
// right end (dragging sizes it, a double click or a middle press restores its stored width).
#pragma once

#include <cstdint>

#include "gui/base/WPControl.h"

namespace kw {

using TQuickToolbarOptions = uint8_t;
constexpr TQuickToolbarOptions qtbHSizable = 0x1;

// The toolkit cursor shown over a drag handle.
constexpr TCursor crToolkitDragHandle = 206;

class TQuickToolBar : public TWPControl {
 public:
  explicit TQuickToolBar(TComponent* owner);

  int32_t HandleSize = 8;
  TNotifyEvent OnVisibleChanged, OnDragChanged;
  TQuickToolbarOptions Options = 0;
  // The width a double click on the size handle returns to (set by the owner).
  int32_t StoredWidth = 0;

  bool Dragging() const { return fDragging; }
  void SetDragging(bool on);
  // A press on the drag handle: a docked tool bar hands it to its control bar as a band drag.
  void HandlePress(TShiftState shift, int32_t x, int32_t y);
  void RestoreWidth();
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  void DoStartDock(TDragDockObject*& dragObject) override;
  void DoEndDock(TWinControl* target, int32_t x, int32_t y) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  bool fSizing = false;
  int32_t fGrab = 0;
  bool fDragging = false;

  bool InSizeHandle(int32_t x) const { return (Options & qtbHSizable) && x >= Width() - HandleSize; }
};

}  // namespace kw
