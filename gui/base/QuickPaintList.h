// Buffered painting: a buffer root (a window control with flag 0x10) paints its background,
// its windowless children and its toolkit window children into one scratch bitmap and shows
// it once. The root's paint list records, front to back, each visible control with the part
// of it no opaque control in front covers; painting runs it back to front, so covered parts
// are never drawn and see-through controls show what lies below.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/QuickList.h"
#include "core/VectorTypes.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinRegion.h"

namespace kw {

class TControl;
class TWinControl;
class TDispMetrics;

// The toolkit flag word of a control.
constexpr uint32_t qcNoFlicker = 0x1, qcPerRectPaint = 0x2, qcNoCanvasHandle = 0x4, qcTransparent = 0x8,
                   qcBufferRoot = 0x10, qcNoPaint = 0x20, qcPaintInFront = 0x40, qcEraseBackground = 0x80,
                   qcSubControl = 0x100, qcSolid = 0x200, qcTouchTarget = 0x400, qcPreciseHitTest = 0x800,
                   qcNoScroll = 0x1000, qcHotMargins = 0x2000;

// What a paint-list record stands for.
constexpr uint32_t prWindowless = 0, prWindowChild = 1, prBackground = 2, prInFront = 14;

struct TPaintRecord {
  TControl* Control;
  int32_t OffsetX, OffsetY;  // the control's origin in the list owner's coordinates
  TRect Box;                 // the visible part's bounds, list owner's coordinates
  HRGN Region;               // the visible part when not a plain rectangle, else 0
  uint32_t Flags;
};

class TQuickPaintList : public TBufList {
 public:
  TQuickPaintList() : TBufList(sizeof(TPaintRecord), true) {}
  ~TQuickPaintList() override;
  uint16_t Valid = 0;      // 1 after a build; 0 asks for a rebuild
  uint16_t LockCount = 0;  // above 0: neither rebuilt nor used (alignment, scaling)
  uint16_t DeferCount = 0;  // above 0: used while valid, else left unused until the count is back to 0
  HRGN RootRegion = 0;     // the root's paint region less foreign child windows; 0: the whole rectangle
  TPaintRecord& Record(int32_t index) const { return *static_cast<TPaintRecord*>(Get(index)); }
  // Drops the records and their regions.
  void ClearRecords();
  // The indices of a control's records, ascending, in [first, last): a window with thousands of
  // records invalidates many of its controls per tick, so they are found by a sorted index
  // built at the second lookup after the records changed, not by walking the list.
  void RecordsOf(const TControl* control, const int32_t*& first, const int32_t*& last);
  // The records changed in place: the index is built again when next needed.
  void ForgetIndex() {
    fIndexedCount = -1;
    fLookups = 0;
  }

 private:
  std::vector<const TControl*> fIndexKeys;
  std::vector<int32_t> fIndex;
  int32_t fIndexedCount = -1;  // the record count the index was built for; -1: none
  int32_t fLookups = 0;        // lookups since the records changed
  int32_t fScan = 0;           // the one record index a scanning lookup hands back
};

// Canvas state bits.
constexpr uint8_t qcsInFront = 0x1, qcsPaintingCopy = 0x2;

// The toolkit canvas of a control: its flag word, its metrics, the bitmap while painting and
// the paint list of a root.
class TQuickControlCanvasEx : public TControlCanvas {
 public:
  explicit TQuickControlCanvasEx(TControl* control);
  ~TQuickControlCanvasEx() override;
  TDIB* DIB = nullptr;
  uint32_t Flags = 0;
  TDispMetrics* Metrics;
  uint8_t State = 0;
  TQuickPaintList& GetPaintList();
  TQuickPaintList* PaintListIfAny() const { return fPaintList.get(); }

 private:
  std::unique_ptr<TQuickPaintList> fPaintList;
};

TQuickControlCanvasEx* QuickCanvasOf(const TControl* control);
// The toolkit flag word of any control (0 for one of the platform alone).
uint32_t GetToolkitFlags(const TControl* control);

void InvalidatePaintList(TWinControl* control);
// A windowless control of owner showed, hid, moved, changed its place among its siblings or
// left owner: its records, and where it is opaque those of what lies behind it in owner where
// it covered or now covers, are worked out again in place, as a rebuild would make them. The
// list is invalidated instead when a window child of owner lies over the change, or an
// opaque control's change would reach past owner's own opaque background.
void UpdatePaintRecordsOf(TWinControl* owner, TControl* control);
void RebuildPaintList(TWinControl* root);
bool PaintListUsable(TWinControl* root);
bool IsBufferRoot(const TControl* control);
bool IsPaintListChild(const TControl* control);
TWinControl* FindBufferRoot(TWinControl* control, TPoint& offset);
TWinControl* FindBufferRootOf(TControl* control, TPoint& offset);

enum class TClipAnswer { Nothing, Rect, Region };
// Clips a rectangle (list owner's coordinates) to what of a control shows in a list.
TClipAnswer ClipToPaintList(TQuickPaintList& list, const TControl* control, TRect& rect, TRegion& region);

// Locks the paint list of a control's buffer root; answers the root locked (null without one).
TWinControl* LockPaintList(TWinControl* control);
// Unlocks a buffer root's paint list (null or a plain control is ignored); it is rebuilt on next use.
void UnlockPaintList(TWinControl* root);

// Holds the paint list of a control's buffer root while a window moves many of its controls at
// once: each move then repaints its plain rectangle instead of rebuilding the whole list, and
// the list is rebuilt once, on the next use after the hold.
class TPaintListHold {
 public:
  explicit TPaintListHold(TWinControl* control);
  ~TPaintListHold();
  TPaintListHold(const TPaintListHold&) = delete;
  TPaintListHold& operator=(const TPaintListHold&) = delete;

 private:
  TWinControl* fRoot = nullptr;
};

// Defers the rebuild of a control's buffer root's paint list while a window changes a few
// controls at once: changes the list takes in place keep it in use; after one it cannot take,
// the rest invalidate plain rectangles and the list is rebuilt once, at its next use after.
class TPaintListDefer {
 public:
  explicit TPaintListDefer(TWinControl* control);
  ~TPaintListDefer();
  TPaintListDefer(const TPaintListDefer&) = delete;
  TPaintListDefer& operator=(const TPaintListDefer&) = delete;

 private:
  TWinControl* fRoot = nullptr;
};

void RepaintControl(TControl* control);
void InvalidateInRoot(TWinControl* control, const TControl* child, const TRect& rect);

// The paint of a window control or form: the system's (dib null) or into a given bitmap
// whose origin and clip are set.
void PaintWindowControl(TWinControl* control, TDIB* dib);
// The paint of a windowless control into the bitmap its parent hands over.
void PaintWindowlessControl(TControl* control, TDIB& dib);
void PaintControlInto(TControl* control, TDIB& dib, int32_t x, int32_t y);
void PaintWindowControlInto(TWinControl* control, TDIB& dib, int32_t x, int32_t y);

constexpr uint32_t sqcKeepPending = 1, sqcInvalidateOnly = 2, sqcNoClip = 4;
void ScrollQuickControl(TWinControl* control, TRect rect, int32_t dx, uint32_t flags, int32_t dy);
// Moves the children that are neither aligned nor NoScroll by (dx, dy).
// Moves the children that are neither aligned nor NoScroll; positionFlags go with the
// window moves (SWP_ flags).
void OffsetChildControls(TWinControl* control, int32_t dx, int32_t dy, uint32_t positionFlags = 0);

}  // namespace kw
