// The piano roll's keyboard strip: a vertical on-screen keyboard left of the note grid whose
// keys stand exactly on the grid's rows (one key a row, scrolled and zoomed with them). Its key
// list draws the keys in the window's key colours with the rows' names; the window's handlers
// (EventEditForm.h: MIDIKbMouseDown ...) play the keys, select rows and flip mutes.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/controls/KbDIBmpList.h"

namespace kw {

class TEventEditForm;
class TQuickMIDIKb;

class TKbDIBmpList_PRText : public TKbDIBmpList {
 public:
  explicit TKbDIBmpList_PRText(TEventEditForm* owner);
  TEventEditForm* const Owner;
  int32_t RowHeight = 0, StripWidth = 0;
  // An octave of twelve rows of that height across the strip's width.
  void SetGeometry(int32_t rowHeight, int32_t width);
  void DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) override;
  // The row under a point (y above the keyboard's bottom is negative), as GetKeyRect places
  // the rows: the pixel just above the bottom is key 0's; the velocity grows along the key.
  int KeyAtPos(int x, int y, int& velocity) const override;
};

// The strip of a window: made with the piano roll's lanes, null elsewhere.
TQuickMIDIKb* MakeKeyboardStrip(TEventEditForm* window);
// The piano roll's header panel left of the event lane.
class TQuickPaintBox* MakeLaneHeader(TEventEditForm* window);
// The strip's key geometry and scroll from the note grid's rows; true when they changed.
bool SyncKeyboardStrip(TEventEditForm* window);
// The strip's width in unscaled pixels for an editor's available width (named keys: wider).
int32_t KeyboardStripWidth(int32_t available, bool namedKeys);

}  // namespace kw
