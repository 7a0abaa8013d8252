/*
 * Corrects the rectangle proposed for a form that is being moved or sized. SnapFormRect first
 * limits the size, then snaps to siblings and the container, and puts the size on the grid last,
 * so the grid overrides the snapping; a move goes through the snapping alone. SnapFormMove wraps
 * it for a bare position. VirtualWorkArea is filled at start by InitWPControlUnit and changes only
 * when UpdateVirtualWorkArea runs again.
 */
#include "gui/base/FormSnap.h"

#include <algorithm>

#include "core/VectorTypes.h"
#include "gui/base/WPControl.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"

namespace kw {

TRect VirtualWorkArea;
int32_t WindowLimitFlags = 3;

namespace {

// Far enough that no edge snaps to it, near enough that sums stay inside 32 bits.
constexpr int32_t kSnapFar = 1073741823;

// The numbers are the edge codes of WM_SIZING. A corner passes two of these tests: 7 moves both
// left and bottom.
bool MovesLeft(int32_t edge) { return edge == 1 || edge == 4 || edge == 7; }
bool MovesRight(int32_t edge) { return edge == 2 || edge == 5 || edge == 8; }
bool MovesTop(int32_t edge) { return edge == 3 || edge == 4 || edge == 5; }
bool MovesBottom(int32_t edge) { return edge == 6 || edge == 7 || edge == 8; }

bool SnapsWithSiblings(TCustomWPForm* form) {
  return form->Showing() && !form->Maximized() && form->ScreenSnap;
}

std::vector<TCustomWPForm*> SnapSiblings(TCustomWPForm* form) {
  std::vector<TCustomWPForm*> list;
  if (!Screen) return list;
  for (int32_t i = 0; i < Screen->FormCount(); ++i) {
    auto* f = dynamic_cast<TCustomWPForm*>(Screen->Forms(i));
    // Only forms with the same parent count, because their bounds share one coordinate system.
    if (f && f != form && f->Parent() == form->Parent() && SnapsWithSiblings(f)) list.push_back(f);
  }
  return list;
}

// The parent's client area for a child form, else the work area of the form's monitor.
TRect SnapContainer(TCustomWPForm* form) {
  if (TWinControl* parent = form->Parent()) return {0, 0, parent->Width(), parent->Height()};
  // A form that has no window yet is matched to a monitor by its bounds.
  const HMONITOR monitor = form->HandleAllocated() ? MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST)
                                                   : MonitorFromRect(form->BoundsRect(), MONITOR_DEFAULTTONEAREST);
  TMonitorInfo info;
  return GetMonitorInfo(monitor, info) ? info.Work : GetPrimaryWorkArea();
}

// Step 1 of sizing: the size inside the limits, the moving edges following.
void ClampSizingRect(TCustomWPForm* form, int32_t edge, TRect& r) {
  int32_t w = r.Width(), h = r.Height();
  if (!(form->FixedWidth() && form->FixedHeight())) {
    const TRect& mm = form->MinMax();
    // The upper bound is raised to the lower one where needed, since std::clamp requires them in
    // order: with frame 8, caption 100 and a maximum of 50, both are 108.
    w = std::clamp(w, form->FrameWidth() + form->CaptionSize.X, std::max(form->FrameWidth() + form->CaptionSize.X, form->FrameWidth() + mm.Right));
    h = std::clamp(h, form->FrameHeight() + form->CaptionSize.Y, std::max(form->FrameHeight() + form->CaptionSize.Y, form->FrameHeight() + mm.Bottom));
  }
  // The edge opposite the dragged one stays where it is; a size cut by the limits therefore stops
  // the dragged edge instead of pushing the form along.
  if (MovesLeft(edge)) r.Left = r.Right - w;
  else r.Right = r.Left + w;
  if (MovesTop(edge)) r.Top = r.Bottom - h;
  else r.Bottom = r.Top + h;
}

// Step 2: the nearest edge of a sibling or of the container within the snap distance.
void SnapToEdges(TCustomWPForm* form, int32_t edge, TRect& s) {
  // While sizing, the edges that stay put are moved out of reach so that they cannot snap. A move
  // keeps all four edges in play.
  if (edge != 0) {
    if (!MovesLeft(edge)) s.Left = -kSnapFar;
    if (!MovesTop(edge)) s.Top = -kSnapFar;
    if (!MovesRight(edge)) s.Right = kSnapFar;
    if (!MovesBottom(edge)) s.Bottom = kSnapFar;
  }
  // Distances are measured from where the rectangle was proposed, so later targets compete
  // with the earlier ones on equal terms.
  const TRect unmoved = s;
  // One pair of distances is carried through the siblings and the container strips alike.
  int32_t dx = form->SnapBuffer, dy = form->SnapBuffer;
  for (TCustomWPForm* f : SnapSiblings(form)) SnapRectToRect(s, unmoved, f->BoundsRect(), dx, dy);
  const TRect c = SnapContainer(form);
  // The space around the container is turned into four rectangles, so its inner edges can be
  // snapped to like the outer edges of a sibling. For an area of 0, 0, 1920, 1040 the left strip
  // ends at x = 0 and the bottom strip begins at y = 1040.
  const TRect strips[4] = {{-kSnapFar, c.Top, c.Left, c.Bottom},
                           {c.Left, -kSnapFar, c.Right, c.Top},
                           {c.Right, c.Top, kSnapFar, c.Bottom},
                           {c.Left, c.Bottom, c.Right, kSnapFar}};
  for (const TRect& strip : strips) SnapRectToRect(s, unmoved, strip, dx, dy);
}

// The nearest size on the grid from the minimum, never below it. A step below 1 counts as 1.
int32_t NearestGridSize(int32_t proposed, int32_t minimum, int32_t step) {
  step = std::max(step, 1);
  // Half a step is added to round to the nearest. With minimum 50 and step 10, 107 gives (57 + 5)
  // / 10 = 6 steps, so 110; 30 gives -1, which is raised to 0, so 50.
  const int32_t steps = (proposed - minimum + step / 2) / step;
  return minimum + std::max(steps, 0) * step;
}

// Step 4: the size grid and the collapsed size.
void ApplySizeGrid(TCustomWPForm* form, int32_t edge, TRect& r) {
  const TRect& mm = form->MinMax();
  const int32_t ch = form->FrameHeight() + form->CaptionSize.Y;
  // The form collapses below the midpoint between its caption-only height and its smallest open
  // height. With frame 8, caption 24 and minimum 104 these are 32 and 112, so it stays open from
  // 72 up.
  const bool open = r.Height() >= ch + (mm.Top - form->CaptionSize.Y) / 2;
  const int32_t h = open ? form->FrameHeight() + NearestGridSize(r.Height() - form->FrameHeight(), mm.Top, form->SizingSnap.Y)
                         : ch;
  if (MovesTop(edge)) r.Top = r.Bottom - h;
  else if (MovesBottom(edge)) r.Bottom = r.Top + h;
  // Unlike the height, the width is set for every sizing edge, so collapsing a form by its bottom
  // edge also narrows it to the caption width.
  const int32_t w = open ? form->FrameWidth() + NearestGridSize(r.Width() - form->FrameWidth(), mm.Left, form->SizingSnap.X)
                         : form->FrameWidth() + form->CaptionSize.X;
  if (MovesLeft(edge)) r.Left = r.Right - w;
  else r.Right = r.Left + w;
}

}  // namespace

void UpdateVirtualWorkArea() {
  // Starting from the primary work area leaves a usable result when no monitor can be read. A
  // second monitor to the left, from -1280 to 0, moves Left to -1280.
  TRect v = GetPrimaryWorkArea();
  for (HMONITOR monitor : EnumDisplayMonitors()) {
    TMonitorInfo info;
    if (!GetMonitorInfo(monitor, info)) continue;
    v = {std::min(v.Left, info.Work.Left), std::min(v.Top, info.Work.Top), std::max(v.Right, info.Work.Right),
         std::max(v.Bottom, info.Work.Bottom)};
  }
  VirtualWorkArea = v;
}

void SnapFormRect(TCustomWPForm* form, int32_t edge, TRect& r) {
  if (!form) return;
  if (edge < 0 || edge > 8) return;
  if (edge != 0) ClampSizingRect(form, edge, r);
  // Holding Alt suspends the snapping; the size limits and the grid still apply.
  if (form->ScreenSnap && GetKeyState(VK_MENU) >= 0) {
    // Snapping works on a copy because it overwrites the fixed edges with far values; while
    // sizing, only the moving edges are copied back.
    TRect s = r;
    SnapToEdges(form, edge, s);
    if (edge == 0) {
      r = s;
    } else {
      // With a size grid the grid decides alone.
      if (form->SizingSnap.X <= 1) {
        if (MovesLeft(edge)) r.Left = s.Left;
        else if (MovesRight(edge)) r.Right = s.Right;
      }
      if (form->SizingSnap.Y <= 1) {
        if (MovesTop(edge)) r.Top = s.Top;
        else if (MovesBottom(edge)) r.Bottom = s.Bottom;
      }
    }
  }
  if (edge != 0) ApplySizeGrid(form, edge, r);
}

void SnapFormMove(TCustomWPForm* form, TPoint& topLeft) {
  TRect r{topLeft.X, topLeft.Y, topLeft.X + form->Width(), topLeft.Y + form->Height()};
  SnapFormRect(form, 0, r);
  topLeft = {r.Left, r.Top};
}

// Only the vertical position is compared, so a sibling far to the side also counts.
bool IsFormStackedOnSibling(TCustomWPForm* form) {
  const int32_t bottom = form->Top() + form->Height();
  for (TCustomWPForm* f : SnapSiblings(form))
    if (f->Top() == bottom || f->Top() + f->Height() == bottom) return true;
  return false;
}

void LockParentDuringSizing(TCustomWPForm* form) {
  if (!(form->Options & wpNoFlickerSizing) || !form->Parent() || !form->HandleAllocated()) return;
  // The unlock is posted only when the lock was taken, and runs once the form gets back to its
  // message queue.
  if (LockWindowUpdateOnce(form->Parent())) PostMessage(form->Handle(), WM_WPUNLOCKPARENT, 0, 0);
}

void InitWPControlUnit() {
  UpdateVirtualWorkArea();
  TApplication::ModalPopupMode = TPopupMode::pmAuto;
}

}  // namespace kw
