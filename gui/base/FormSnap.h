// The rules every toolkit form moves and sizes under: a proposed outer rectangle snaps to the
// edges of sibling forms and of the work area (or the parent), the size grid and the collapsed
// size apply while sizing, and the position stays reachable (TCustomWPForm's
// ConstrainPosition reads the two globals here). GUI thread only.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace kw {

class TCustomWPForm;

// The union of the work areas of the monitors present when it was computed.
extern TRect VirtualWorkArea;
// Bit 0 keeps top-level forms inside VirtualWorkArea, bit 1 child forms inside their parent.
// 3 at start; the Settings dialog's "Don't limit windows to screen" writes 2 or 3, the main
// window's shutdown 0.
extern int32_t WindowLimitFlags;

void UpdateVirtualWorkArea();
// Edge 0 is a move; 1 to 8 the sizing edges (1 left, 2 right, 3 top, 4 top-left, 5 top-right,
// 6 bottom, 7 bottom-left, 8 bottom-right). r: outer, screen or parent coordinates.
void SnapFormRect(TCustomWPForm* form, int32_t edge, TRect& r);
// The snapped outer top-left of the form moved to topLeft with its size.
void SnapFormMove(TCustomWPForm* form, TPoint& topLeft);
// Another snapping sibling form has its top or bottom at this form's bottom edge.
bool IsFormStackedOnSibling(TCustomWPForm* form);
// With wpNoFlickerSizing, locks the parent's drawing until the form's message 1388 comes.
void LockParentDuringSizing(TCustomWPForm* form);

// Load-time start of the window bases: the work area, and the application's modal popup mode.
void InitWPControlUnit();

}  // namespace kw
