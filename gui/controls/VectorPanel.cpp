/*
 * Runs a panel with a caption bar, up to two scrollers, a collapse animation and colours blended
 * with its parent. A maximum of 0 or more creates a scroller for its axis; UpdateScrollers then
 * sets bounds, range and visibility, and ScrollChanged turns its position into fPos and moves
 * pixels and children. The caption rectangle comes first, since the scroll area, the scrollers and
 * the collapsed height depend on its bottom. Collapse and focus glow run as timer steps that
 * remove themselves at their end values. UpdateColors prepares the colours that Paint uses.
 */
#include "gui/controls/VectorPanel.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/VectorForm.h"
#include "gui/base/VectorRenderer.h"
#include "gui/base/WinTools.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Messages.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

// The animation approaches its end by ever smaller steps, so progress within 1/4096 of an end is
// snapped to it.
constexpr float kPanelCollapsedAt = 0.999755859375f, kPanelExpandedAt = 0.000244140625f;
constexpr uint32_t kPanelCaptionTextFlags = 0x8018;

// The weights add up to 65536, so the shift brings the result to 0..255, with white giving 255.
int32_t PanelLuma(uint32_t c) { return int32_t((19595u * (c & 0xFF) + 38470u * ((c >> 8) & 0xFF) + 7471u * ((c >> 16) & 0xFF)) >> 16); }

// These styles take space away from the scroll area; with the others the content runs on beneath
// the scrollers.
bool PanelOpaqueScrollerStyle(TQuickScrollerStyle s) {
  return s == TQuickScrollerStyle::ssDefault || s == TQuickScrollerStyle::ssSimpleOpaque ||
         s == TQuickScrollerStyle::ssSoberOpaque;
}

}  // namespace

// ---- the scroller ------------------------------------------------------------------------------

TQuickScrollBoxScroller::TQuickScrollBoxScroller(TComponent* owner) : TNumBar(owner) {
  Touch.ParentTabletOptions = false;
  Touch.TabletOptions = 0;
}

void TQuickScrollBoxScroller::Dispatch(TMessage& m) {
  if (m.Msg == WM_CONTEXTMENU) return;  // no context menu over a panel's scroller
  TNumBar::Dispatch(m);
}

// ---- construction ------------------------------------------------------------------------------

TCustomVectorPanel::TCustomVectorPanel(TComponent* owner) : TExtraQuickCustomControl(owner) {
  ControlStyle |= csAcceptsControls;
  SetQuickFlags(QuickFlags() | qcNoFlicker);
  CreateQuickFont();
  SetColor(clWindow);
  SetParentColor(true);
  fScrollerColor = Color();
  Padding().SetBounds(0, 0, 0, 0);
  UpdateBorderWidth();
}

TCustomVectorPanel::~TCustomVectorPanel() {
  Destroying();
  // Collapse and glow steps are bound to this object, so the timer must forget it before it goes.
  AnimTimerRemoveObject(this);
}

// ---- scrolling ---------------------------------------------------------------------------------

void TCustomVectorPanel::SetMax(int32_t index, int32_t value) {
  if (fMax[index] == value) return;
  fMax[index] = value;
  // A negative maximum means no scroller on this axis, while 0 keeps one that has nothing to
  // scroll.
  SetScrollerMax(index, value);
}

// Deletes, updates or creates the axis's scroller to match value, then lays out both, since one
// scroller takes room from the other. It does not compare with the stored maximum, so ChangeScale
// can use it to apply a rescaled one.
void TCustomVectorPanel::SetScrollerMax(int32_t index, int32_t value) {
  TQuickScrollBoxScroller*& s = fScroller[index];
  if (value < 0) {
    if (s) {
      s->SetPosition(0);
      s->StopSmoothScroll(false);
      TQuickScrollBoxScroller* gone = s;
      // The slot is emptied before the delete, so a message handled while the scroller goes finds
      // null in fScroller and not a dying object.
      s = nullptr;
      delete gone;
    }
  } else if (s) {
    s->SetMaxInt(value);
    s->SetMinInt(0);
  } else {
    s = new TQuickScrollBoxScroller(this);
    s->SetVisible(false);
    s->SetNoScroll(true);
    s->SetOptions((s->Options() & ~nbHideArrows) | nb1To1KnobWidth);
    s->SetSmoothingTime(350);
    s->MoveSpeed = 2.0f;
    if (QuickFlags() & 0x8) s->SetSolidTransparent(true);
    if (index == 1) s->SetOrientation(TTrackBarOrientation::trVertical);
    s->SetMaxInt(value);
    s->SetMinInt(0);
    // A new scroller takes up the panel's current position, so its creation does not move the
    // content.
    s->SetPositionInt(fPos[index]);
    s->SetParent(this);
    s->BringToFront();
    SetupScroller(index);
    // Connected last, so the values set above do not run ScrollChanged.
    s->OnChange = MakeNotify<&TCustomVectorPanel::ScrollChanged>(this);
  }
  UpdateScrollers();
  // Linked after the layout, because only a visible scroller is offered as the other's partner.
  for (int32_t i = 0; i < 2; ++i)
    if (fScroller[i]) fScroller[i]->LinkedScroller = ScrollerVisible(1 - i) ? fScroller[1 - i] : nullptr;
}

void TCustomVectorPanel::SetupScroller(int32_t index) {
  TQuickScrollBoxScroller* s = fScroller[index];
  if (!s) return;
  const int32_t other = fScrollerSize[1 - index];
  // The arrows take the other scroller's thickness, at least 4, or this one's own when the other
  // has none.
  s->SetArrowsWidth(other >= 1 ? std::max(other, 4) : fScrollerSize[index]);
  s->SetBtnStyle(fScrollerBtnStyle);
  s->SetStyle(fScrollerStyle);
  const bool pell = fScrollerBtnStyle == FS_PellFlat2;
  s->SetOptions(pell ? (s->Options() | nbNotPressed) : (s->Options() & ~nbNotPressed));
  TColor c = fScrollerColor;
  if (pell) {
    const uint32_t rgb = ColorToRGB(c);
    // Brightens in proportion to the colour's own luma: a luma of 128 adds 128 * 192 / 256 = 96.
    c = TColor(ColorAdd(rgb, PanelLuma(rgb) * 192 / 256));
  }
  s->SetColor(c);
  // The owner's own measures have the last word.
  if (OnAdjustScroller) OnAdjustScroller(this, s);
}

void TCustomVectorPanel::SetScrollerSize(int32_t mask, int32_t value) {
  // Bit 0 sets the horizontal scroller's thickness and bit 1 the vertical one's; a mask of 3 sets
  // both.
  if (mask & 1) fScrollerSize[0] = value;
  if (mask & 2) fScrollerSize[1] = value;
  UpdateScrollers();
  SetupScroller(0);
  SetupScroller(1);
}

void TCustomVectorPanel::SetScrollerColor(TColor colour) {
  fScrollerColor = colour;
  SetupScroller(0);
  SetupScroller(1);
}

void TCustomVectorPanel::SetScrollerBtnStyle(TBtnFrameStyle style) {
  fScrollerBtnStyle = style;
  SetupScroller(0);
  SetupScroller(1);
  UpdateScrollers();
}

void TCustomVectorPanel::SetScrollerStyle(TQuickScrollerStyle style) {
  fScrollerStyle = style;
  SetupScroller(0);
  SetupScroller(1);
  UpdateScrollers();
}

void TCustomVectorPanel::SetScrollOptions(TQuickScrollBoxOptions options) {
  if (fScrollOptions == options) return;
  fScrollOptions = options;
  // The caption goes first, because the layout below starts at its bottom edge.
  UpdateCaptionRect();
  UpdateScrollers();
  Invalidate();
}

void TCustomVectorPanel::SetPos(int32_t index, int32_t value) {
  TQuickScrollBoxScroller* s = fScroller[index];
  if (!s) return;
  // The inner maximum keeps the clamp's upper bound from falling below its lower one, which
  // std::clamp does not allow.
  value = std::clamp(value, s->GetMin(), std::max(s->GetMin(), s->GetMax()));
  // While loading the position is set at once; otherwise it glides there.
  s->ScrollTo(IsLoading() ? 0 : sfSmooth, value);
}

void TCustomVectorPanel::SetScrollPos(int32_t index, int32_t position, uint32_t flags) {
  TQuickScrollBoxScroller* s = fScroller[index];
  if (!s) return;
  position = std::clamp(position, s->GetMin(), std::max(s->GetMin(), s->GetMax()));
  if (IsLoading()) flags &= ~0x0Bu;
  s->ScrollTo(flags, position);
}

void TCustomVectorPanel::SetScrollPositions(int32_t x, int32_t y) {
  SetScrollPos(0, x, sfSmooth | sfKeepInMoveRange);
  SetScrollPos(1, y, sfSmooth | sfKeepInMoveRange);
}

void TCustomVectorPanel::StopScrollers() {
  for (TQuickScrollBoxScroller* s : fScroller)
    if (s) s->StopSmoothScroll(true);
}

bool TCustomVectorPanel::ScrollerVisible(int32_t index) const {
  return fScroller[index] && fScroller[index]->Visible();
}

void TCustomVectorPanel::GetScrollArea(TRect& rect) {
  rect = ClientRect();
  rect.Top = fCaptionRect.Bottom;
  // Scrollers of the overlaid styles do not shrink this area; GetVisibleScrollArea takes them off
  // as well.
  if (PanelOpaqueScrollerStyle(fScrollerStyle)) {
    if (ScrollerVisible(0)) rect.Bottom = fScroller[0]->Top();
    if (ScrollerVisible(1)) rect.Right = fScroller[1]->Left();
  }
}

TRect TCustomVectorPanel::GetVisibleScrollArea() {
  TRect r;
  GetScrollArea(r);
  if (ScrollerVisible(0)) r.Bottom = std::min(r.Bottom, fScroller[0]->Top());
  if (ScrollerVisible(1)) r.Right = std::min(r.Right, fScroller[1]->Left());
  return r;
}

void TCustomVectorPanel::InvalidateScrollArea() {
  TRect r;
  GetScrollArea(r);
  InvalidateRect(r);
}

void TCustomVectorPanel::InvalidateScrollers() {
  for (TQuickScrollBoxScroller* s : fScroller)
    if (s) s->Invalidate();
}

// Steps 3 and 4 of the layout: the bounds and ranges of both scrollers for the current state.
void TCustomVectorPanel::LayoutScrollerPass(int32_t& hRange, int32_t& vRange, TRect bounds[2]) {
  const TRect r0 = ClientRect();
  TRect r = r0;
  int32_t visibleRight = r0.Right, hTop = r0.Bottom;
  const int32_t e = (fScrollerBtnStyle != FS_VectorTransparent && fScrollerBtnStyle != FS_Transparent)
                        ? ControlDispMetrics(this).LineWidth
                        : 0;
  // With a border the scrollers grow by a line width on each side, so their own frames lie over
  // the panel's border.
  if (fBorderStyle != bsNone) r = {r.Left - e, r.Top - e, r.Right + e, r.Bottom + e};
  // The vertical scroller narrows the view, which can make a horizontal one necessary and in turn
  // shorten the vertical one. With a 200 by 100 client, maxima 195 and 150 and thickness 10, the
  // first pass gives ranges -5 and 50; the second sees only 190 of width and gives 5 and 60.
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (fScroller[0]) {
      const int32_t t = std::min(std::max(fScrollerSize[0], 4), Height() - fCaptionRect.Bottom);
      bounds[0] = {r.Left, r.Bottom - t, r.Right - r.Left, t};
      hTop = r.Bottom - t;
      hRange = fMax[0] - visibleRight;
    }
    if (fScroller[1]) {
      const int32_t t = std::max(fScrollerSize[1], 4);
      const int32_t b = (hRange >= 1 && fScrollerSize[0] >= 1) ? hTop : r0.Bottom;
      vRange = fMax[1] - b;
      const int32_t top = (fCaptionRect.Bottom > 0 || fCaptionRect.Right > 0) ? fCaptionRect.Bottom : r.Top;
      bounds[1] = {r.Right - t, top, t, b + e - top};
      visibleRight = r.Right - t;
    }
    // Nothing to scroll vertically means no width is lost, so the first result stands.
    if (vRange <= 0) break;
  }
}

void TCustomVectorPanel::UpdateScrollers() {
  // Without a window handle nothing is laid out, so the range and visibility set here wait for a
  // later call.
  if (!HandleAllocated()) return;
  int32_t range[2] = {0, 0};
  TRect bounds[2]{};  // left, top, width, height
  LayoutScrollerPass(range[0], range[1], bounds);
  for (int32_t i = 0; i < 2; ++i) {
    TQuickScrollBoxScroller* s = fScroller[i];
    if (!s) continue;
    const int32_t rg = std::max(range[i], 0);
    TNumBarOptions o = s->Options() & ~(nbElastic | nbAutoElastic);
    if (fScrollOptions & sbElastic) o |= nbElastic | nbAutoElastic;
    s->SetOptions(o);
    s->SetMaxInt(rg);
    s->SetMinInt(0);
    s->SetBounds(bounds[i].Left, bounds[i].Top, bounds[i].Right, bounds[i].Bottom);
    const int32_t length = i == 0 ? bounds[i].Right : bounds[i].Bottom;
    // A scroller shows when it has a range, a thickness and a length over one and a half times
    // that thickness: at 10 it needs at least 16.
    s->SetVisible(rg >= 1 && fScrollerSize[i] >= 1 && length * 2 > fScrollerSize[i] * 3);
    s->SetInertiaTime((fScrollOptions & sbInertia) ? 1500 : 0);
    if (fScrollOptions & sbPages) {
      TNumBarOptions p = s->Options() | nbPages;
      if (fScrollOptions & sbEndless) p |= nbEndless;
      s->SetOptions(p);
      const TRect content = s->GetContentRect();
      s->SetLineSizeInt(content.Right - content.Left);
      s->SetPageSizeInt(content.Right - content.Left);
    } else {
      s->SetOptions(s->Options() & ~nbPages);
      // Capped at half the length, so both arrows fit on a short scroller.
      s->SetArrowsWidth(std::min(std::max(fScrollerSize[i], 4), length / 2));
      s->SetLineSizeInt(32);
      s->SetPageSizeInt(4 * 32);
    }
    if (OnAdjustScroller) OnAdjustScroller(this, s);
  }
  // The padding reserves the strip from the scroller's edge to the panel's edge: width 200 with
  // the scroller at 190 gives 10. An axis without a scroller keeps its padding.
  if (fScrollOptions & sbAutoPadding) {
    TMargins& p = Padding();
    p.SetBounds(p.Left(), p.Top(), fScroller[1] ? Width() - fScroller[1]->Left() : p.Right(),
                fScroller[0] ? Height() - fScroller[0]->Top() : p.Bottom());
  }
}

void TCustomVectorPanel::ScrollChanged(TObject* sender) {
  const int32_t index = sender == fScroller[1] ? 1 : 0;
  TQuickScrollBoxScroller* s = fScroller[index];
  if (!s) return;
  const int32_t old = fPos[index];
  // A shown position of 2147483647 is not used as a position; Position takes its place. Rounding
  // keeps fPos in whole pixels.
  fPos[index] = int32_t(std::nearbyint(s->ShownPosition() == 2147483647.0 ? s->Position() : s->ShownPosition()));
  // Content moves against the position: going from 10 to 30 gives -20.
  const int32_t dx = index == 0 ? old - fPos[0] : 0, dy = index == 1 ? old - fPos[1] : 0;
  if (dx == 0 && dy == 0) return;
  TRect area;
  GetScrollArea(area);
  bool hasChildren = false;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (Controls(i) != fScroller[0] && Controls(i) != fScroller[1]) hasChildren = true;
  // Shifting the pixels is right only if everything in the area moves along. Children that stay in
  // place would be smeared, so the area is repainted instead.
  const bool repaint = (fScrollOptions & sbInvalidate) || (!(fScrollOptions & sbScrollChildren) && hasChildren);
  bool cut = false;
  // Overlaid scrollers must not be shifted with the content: the move is held to the part they
  // leave free, and they are redrawn afterwards.
  if (!repaint && !PanelOpaqueScrollerStyle(fScrollerStyle)) {
    area = GetVisibleScrollArea();
    cut = true;
  }
  if (HandleAllocated()) {
    ScrollQuickControl(this, area, dx, repaint ? sqcInvalidateOnly : 0, dy);
    if (cut) InvalidateScrollers();
  }
  // Children take the same offset as the pixels, so their positions already contain the scroll;
  // UpdateAutoMaxima adds it back.
  if (fScrollOptions & sbScrollChildren) OffsetChildControls(this, dx, dy);
  ResetCursorPos();
}

void ScrollRectIntoView(TCustomVectorPanel* panel, const TRect& rect) {
  if (!panel || !panel->HandleAllocated()) return;
  // The rectangle is in content coordinates, as the axis function adds the scroll position to the
  // area's edges before comparing.
  const TRect a = panel->GetVisibleScrollArea();
  // Each axis: the rectangle's start may not lie before the area's start, and its end may not
  // lie beyond the area's end while its start stays visible.
  auto axis = [&](int32_t index, int32_t lo, int32_t hi, int32_t areaLo, int32_t areaHi) {
    if (!ScrollerCanMove(panel, index)) return;
    const int32_t p = index == 0 ? panel->HPos() : panel->VPos();
    int32_t target = p;
    // With area 0..100 at position 0, a rectangle at 120..150 gives min(120, 50) = 50, showing it
    // at the far end. One at 120..300 gives min(120, 200) = 120, keeping its start in view.
    if (lo < p + areaLo) target = lo - areaLo;
    else if (p + areaHi < hi) target = std::min(lo - areaLo, hi - areaHi);
    if (target != p) panel->SetScrollPos(index, target, sfSmooth | sfKeepInMoveRange);
  };
  axis(0, rect.Left, rect.Right, a.Left, a.Right);
  axis(1, rect.Top, rect.Bottom, a.Top, a.Bottom);
}

void StopPanelInertia(TCustomVectorPanel* panel) {
  if (!panel || !(panel->ScrollOptions() & sbInertia)) return;
  for (int32_t i = 0; i < 2; ++i)
    if (panel->Scroller(i)) panel->Scroller(i)->StopInertia();
}

bool ScrollerCanMove(const TCustomVectorPanel* panel, int32_t index) {
  const TQuickScrollBoxScroller* s = panel ? panel->Scroller(index) : nullptr;
  // A scroller with an empty move range counts as unable to move, even though it exists.
  return s && s->MoveMin() < s->MoveMax();
}

void TCustomVectorPanel::StartPan(int32_t x, int32_t y) {
  StopPanelInertia(this);
  fPanState = 1;
  // The anchor is the content point under the pointer, and MouseMove subtracts the pointer from
  // it: a press at 100 with position 40 stores 140, and moving to 90 asks for 50.
  fPanAnchorX = x + fPos[0];
  fPanAnchorY = y + fPos[1];
  SetMouseCaptureControl(this);
  const bool h = ScrollerCanMove(this, 0), v = ScrollerCanMove(this, 1);
  // The flag marks this cursor as temporary; without it the CM_CURSORCHANGED handler would keep it
  // as the panel's own cursor, and it would stay after the pan.
  fSettingCursor = true;
  SetCursor(h && v ? crSizeAll : (h ? crSizeWE : crSizeNS));
  fSettingCursor = false;
}

int32_t VectorPanelMouseDown(TCustomVectorPanel* panel, TControl* source, int32_t button, int32_t y, int32_t x,
                             TShiftState shift) {
  // Handles buttons 2 to 4 and returns 1 when it took the press: button 2 starts a pan, the others
  // are handed to a scroller. A pan in progress refuses a second press.
  if (!panel || panel->PanState() != 0 || button < 2 || button > 4) return 0;
  if (!ScrollerCanMove(panel, 0) && !ScrollerCanMove(panel, 1)) return 0;
  const TPoint p = ConvertClientPoint(panel, source, {x, y});
  if (button == 2) {
    panel->StartPan(p.X, p.Y);
    return 1;
  }
  // The vertical scroller is preferred; Alt picks the horizontal one if that can move.
  const int32_t index = (ScrollerCanMove(panel, 1) && !(shift & ssAlt)) ? 1 : (ScrollerCanMove(panel, 0) ? 0 : 1);
  TQuickScrollBoxScroller* s = panel->Scroller(index);
  if (!s || !panel->HandleAllocated() || !s->HandleAllocated()) return 0;
  // The point goes from the source to the panel and from there to the scroller, whose window
  // receives the press.
  const TPoint at = ConvertClientPoint(s, panel, p);
  ForwardMouseDown(panel->Handle(), s->Handle(), button, at.Y, at.X, shift);
  return 1;
}

// ---- automatic maxima and alignment ---------------------------------------------------------------

void TCustomVectorPanel::AlignControls(TControl* control, TRect& rect) {
  TExtraQuickCustomControl::AlignControls(control, rect);
  // Runs after the base has placed the children, because the maxima are measured from their edges.
  UpdateAutoMaxima();
}

void TCustomVectorPanel::UpdateAutoMaxima() {
  if (!(fScrollOptions & (sbAutoHMax | sbAutoVMax)) || IsLoading()) return;
  bool any = false;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // The panel's own scrollers are set not to scroll when created, which keeps them out of the
    // measurement.
    if (c->Visible() && !(GetToolkitFlags(c) & qcNoScroll)) any = true;
  }
  if (!any) {
    // With no child to measure, -1 removes the scroller.
    if (fScrollOptions & sbAutoHMax) SetMax(0, -1);
    if (fScrollOptions & sbAutoVMax) SetMax(1, -1);
    return;
  }
  // The extents are the children's own edges grown by their margins (the margins alone would
  // not follow where the children are).
  int32_t right = 0, bottom = 0;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || (GetToolkitFlags(c) & qcNoScroll)) continue;
    right = std::max(right, c->Left() + c->Width() + c->Margins().Right());
    bottom = std::max(bottom, c->Top() + c->Height() + c->Margins().Bottom());
  }
  // Adding the position makes the maximum independent of the scroll: a right edge of 300 reads 250
  // after scrolling by 50, and 250 + 50 is 300 again.
  if (fScrollOptions & sbAutoHMax) SetMax(0, right + fPos[0] + Padding().Right());
  if (fScrollOptions & sbAutoVMax) SetMax(1, bottom + fPos[1] + Padding().Bottom());
}

// ---- caption, border, colours ------------------------------------------------------------------

void TCustomVectorPanel::SetCaptionHeight(int32_t height) {
  if (fCaptionHeight == height) return;
  fCaptionHeight = height;
  UpdateCaptionRect();
  UpdateScrollers();
}

void TCustomVectorPanel::SetTextLeftValue(int32_t v) {
  fTextLeft = v;
  UpdateCaptionRect();
}

void TCustomVectorPanel::UpdateCaptionRect() { UpdateCaptionRectEx(false); }

void TCustomVectorPanel::UpdateCaptionRectEx(bool force) {
  const int32_t t = ControlDispMetrics(this).ThinLineWidth;
  const float p = fCollapseProgress;
  TRect r{};
  // A set height, a text or the collapse option each call for a caption; without them the
  // rectangle is empty and the content starts at the top.
  if (fCaptionHeight >= 1 || !TControl::Text().empty() || (fScrollOptions & sbCollapsible)) {
    int32_t width, a;
    if (HasQuickFont()) {
      int32_t tw = 0, th = 0;
      QuickFont().MeasureText(TControl::Text(), tw, th, kPanelCaptionTextFlags);
      // Without a set height the bar follows the font's row height.
      const int32_t h = fCaptionHeight >= 1 ? fCaptionHeight : QuickFont().GetRowHeight(1.3f);
      a = h + 2 * t;
      const int32_t full = Width() + 2 * t;
      if (fScrollOptions & sbFullCaption) width = full;
      else {
        // The 0.65 of the height leaves room for the sloped end: a bar 20 high adds 13 to the text
        // width.
        width = tw + int32_t(std::nearbyint(a * 0.65)) + fTextLeft;
        // While collapsing the bar widens to the full width, reaching it at a progress of about
        // 0.71.
        if (p > 0) width += int32_t(std::nearbyint((full - width) * std::min(1.0f, 1.4f * p)));
      }
    } else {
      width = Width();
      a = fCaptionHeight;
    }
    // The bar starts a thin line outside the client area, so its edge falls on the border.
    r = {-t, -t, width - t, a - t};
  }
  // During a collapse the bar's slope and dots change even when its rectangle does not, so any
  // progress above 0 still repaints.
  if (r == fCaptionRect && !(p > 0) && !force) return;
  const bool topMoved = r.Top != fCaptionRect.Top, bottomMoved = r.Bottom != fCaptionRect.Bottom;
  fCaptionRect = r;
  if (topMoved && HandleAllocated()) InvalidatePaintList(this);
  // Aligned children begin below the bar, so the top padding follows its lower edge.
  if (bottomMoved && (fScrollOptions & sbAutoPadding)) Padding().SetTop(r.Bottom);
  Invalidate();
}

void TCustomVectorPanel::UpdateBorderWidth() {
  const TDispMetrics& m = ControlDispMetrics(this);
  int32_t w = m.ThinLineWidth * QuickBorderWidth(fBorderStyle);
  // The focus style needs at least this width for its glow, whatever the border style.
  if (fStyle == TVectorPanelStyle::psSoberFocus) w = std::max(w, m.ScaleInt(2) + m.ThinLineWidth);
  if (w == fBorderWidth) return;
  fBorderWidth = w;
  Invalidate();
  if (HandleAllocated()) InvalidatePaintList(this);
  Invalidate();
}

void TCustomVectorPanel::SetBorderStyle(TQuickBorderStyle style) {
  fBorderStyle = style;
  UpdateBorderWidth();
}

void TCustomVectorPanel::SetStyle(TVectorPanelStyle style) {
  fStyle = style;
  const uint32_t flags = QuickFlags();
  SetQuickFlags(style == TVectorPanelStyle::psNoPaint ? (flags | 0x20) : (flags & ~0x20u));
  UpdateBorderWidth();
}

void TCustomVectorPanel::SetAlpha(int32_t alpha) {
  if (alpha == fAlpha) return;
  // Transparency changes only when alpha crosses 256, so fading between two lower values leaves
  // the paint list alone.
  if ((alpha >= 256) != (fAlpha >= 256)) {
    SetTransparent(alpha < 256 && !(fScrollOptions & sbParentAlphaAlt));
    if (HandleAllocated()) InvalidatePaintList(this);
  }
  fAlpha = alpha;
  UpdateColors();
  Invalidate();
}

void TCustomVectorPanel::SetGradColor(TColor colour) {
  fGradColor = colour;
  UpdateColors();
  Invalidate();
}

void TCustomVectorPanel::SetCaptionDarken(int32_t v) {
  fCaptionDarken = v;
  UpdateColors();
  Invalidate();
}

void TCustomVectorPanel::SetBorderDarken(int32_t v) {
  fBorderDarken = v;
  Invalidate();
}

void TCustomVectorPanel::UpdateColors() {
  // A vector form supplies its fill colour and alpha; any other parent gives a colour taken as
  // opaque.
  uint32_t parent;
  int32_t parentAlpha = 256;
  TVectorForm* vf = dynamic_cast<TVectorForm*>(GetParentForm(this));
  if (vf) {
    TColor c;
    vf->BackgroundFillParams(c, parentAlpha);
    parent = ColorToRGB(c);
  } else {
    parent = ColorToRGB(GetParentBackColor(this));
  }
  uint32_t back = ColorToRGB(Color());
  uint32_t grad = fGradColor == clNoPanelGradient ? back : ColorToRGB(fGradColor);
  const float f = Fade();
  if (f != 0) {
    // The fade is squared, so it starts gently: a fade of 0.5 blends in 64 of 256 parts of the
    // parent colour.
    const int amount = int(std::nearbyint(f * f * 256));
    back = ColorBlend(back, parent, amount);
    grad = ColorBlend(grad, parent, amount);
  }
  // With the alpha set, even black becomes 0xFF000000 and differs from the 0 that Paint and
  // GetBackColor take as not computed yet.
  back |= 0xFF000000u;
  grad |= 0xFF000000u;
  uint32_t caption;
  if (fScrollOptions & sbCaptionParentCol) caption = parent | 0xFF000000u;
  else caption = ColorAdd(back, MulDivTrunc(PanelLuma(back), 65536 * fCaptionDarken, 1 << 24));
  if ((fScrollOptions & (sbParentAlpha | sbParentAlphaAlt)) && parentAlpha < 256) {
    int32_t a = parentAlpha;
    // The panel covers part of what the form leaves transparent: with both alphas at 128 and no
    // fade, 128 + 128 * 128 / 256 = 192. The alternative option keeps the form's alpha as it is.
    if (!(fScrollOptions & sbParentAlphaAlt))
      a += int32_t(std::nearbyint(fAlpha * (256 - parentAlpha) / 256.0 * (1 - f)));
    back = ColorScaleARGB(back, a);
    grad = ColorScaleARGB(grad, a);
    if (fScrollOptions & sbCaptionParentCol) caption = ColorScaleARGB(caption, parentAlpha);
  }
  const bool changed = back != fBackColor;
  fBackColor = back;
  fGradientColor = grad;
  fCaptionColor = caption;
  // Only the background is what children see as their parent's colour. A change of gradient or
  // caption colour alone does not repaint here, so the setters of those call Invalidate
  // themselves.
  if (changed) {
    for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    Invalidate();
  }
}

void TCustomVectorPanel::GetColors(uint32_t& back, uint32_t& gradient) const {
  back = fBackColor;
  gradient = fGradientColor;
}

TColor TCustomVectorPanel::GetBackColor() {
  if (fBackColor == 0) UpdateColors();  // asked before the first paint
  return TColor(fBackColor & 0xFFFFFF);
}

void TCustomVectorPanel::FadeStep() {
  TExtraQuickCustomControl::FadeStep();
  UpdateColors();
}

// ---- collapse ----------------------------------------------------------------------------------

void TCustomVectorPanel::SetCollapsed(bool on) {
  if (on == fCollapsed) return;
  fCollapsed = on;
  if (on) {
    // Focus must not remain on the panel or on a child that is about to disappear.
    if (TCustomForm* f = GetParentForm(this); f && f->ActiveControl() &&
                                              (f->ActiveControl() == this || ContainsControl(f->ActiveControl())))
      DropFocus();
  }
  if (IsLoading()) return;
  // The height is noted only from the fully open state; a collapse begun again halfway would
  // otherwise store a partly closed height as the full one.
  if (fCollapseProgress == 0) fExpandedHeight = Height();
  const bool onScreen = !(ComponentState() & csReading) && Visible() && HandleAllocated() && IsWindowVisible(Handle());
  // A panel that is not on screen, or a low animation level, goes straight to the end state in one
  // ApplyCollapse call.
  if (!onScreen || FancyAnimationsLevel <= 1) {
    const float q = fCollapseProgress;
    fCollapseProgress = on ? 1.0f : 0.0f;
    ApplyCollapse(q);
  } else {
    AnimTimerAdd(false, MakeProc<&TCustomVectorPanel::CollapseStep>(this));
  }
}

void TCustomVectorPanel::CollapseStep() {
  const float q = fCollapseProgress;
  float p = q;
  bool done;
  // Pending timer steps are made up in one go, so a late timer does not slow the animation. Each
  // step shrinks the remaining distance by a factor, with a shorter time constant for opening than
  // for closing.
  for (int32_t i = std::max(1, AnimTimerPendingSteps()); i > 0; --i) {
    if (fCollapsed) p = float(1 + (p - 1) * AnimDecayFactor(300));
    else p = float(p * AnimDecayFactor(200));
  }
  if (fCollapsed && p >= kPanelCollapsedAt) p = 1;
  if (!fCollapsed && p <= kPanelExpandedAt) p = 0;
  done = fCollapsed ? p == 1 : p == 0;
  fCollapseProgress = p;
  // The previous progress is passed on, because children are moved by the difference between the
  // two.
  ApplyCollapse(q);
  if (done) AnimTimerRemove(MakeProc<&TCustomVectorPanel::CollapseStep>(this));
}

void TCustomVectorPanel::ApplyCollapse(float q) {
  const float p = fCollapseProgress;
  int32_t e = fExpandedHeight;
  if (AutoSize() && Align() != TAlign::alClient && ControlCount() > 0) {
    int32_t bottom = 0;
    for (int32_t i = 0; i < ControlCount(); ++i)
      if (Controls(i)->Visible()) bottom = std::max(bottom, Controls(i)->Top() + Controls(i)->Height());
    // An auto-sized panel takes its open height from its lowest visible child, so changes of
    // content during the collapse are followed.
    e = fExpandedHeight = bottom;
  }
  // Alignment is held off until height, padding and child positions agree.
  DisableAlign();
  const int32_t t = ControlDispMetrics(this).ThinLineWidth;
  // The caption's bottom is read before and after the update, as the update may move it.
  const int32_t c = fCaptionRect.Bottom;
  UpdateCaptionRect();
  const int32_t c2 = fCaptionRect.Bottom;
  // Runs from the open height to the caption alone: with e 200, c 20 and t 1, progress 0 gives 200
  // and progress 1 gives 200 - 181 = 19.
  const int32_t height = e - int32_t(std::nearbyint((t + e - c) * p));
  const bool move = !(fScrollOptions & sbCollapseNoMoveChildren);
  const int32_t d = move ? int32_t(std::nearbyint((c2 - t) * p)) : 0;
  // The bottom padding turns negative to make up for the lost height: height less this padding
  // stays e + d, so aligned children are not squeezed.
  if (fScrollOptions & sbAutoPadding) Padding().SetBottom(height - e - d);
  if (height != Height()) SetBounds(Left(), Top(), Width(), height);
  if (move) {
    // Moves by the difference of two rounded offsets, so rounding does not add up: with c2 - t at
    // 20, going from 0.25 to 0.5 moves children up by 10 - 5 = 5. Opening gives a negative amount
    // and brings them back.
    const int32_t by = d - int32_t(std::nearbyint((c2 - t) * q));
    if (by != 0)
      for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* k = Controls(i);
        if (k == fScroller[0] || k == fScroller[1]) continue;
        k->SetBounds(k->Left(), k->Top() - by, k->Width(), k->Height());
      }
  }
  EnableAlign();
  Invalidate();
}

bool TCustomVectorPanel::IsFullyExpanded() const {
  if (fCollapsed) return false;
  // A stored height of 0 means no collapse has recorded one yet.
  return fExpandedHeight == 0 || fExpandedHeight == Height();
}

int32_t TCustomVectorPanel::GetExpandedHeight() const {
  if (!fCollapsed) return Height();
  return fExpandedHeight + fCaptionRect.Bottom - ControlDispMetrics(this).ThinLineWidth;
}

// ---- focus glow --------------------------------------------------------------------------------

void TCustomVectorPanel::FocusGlowStep() {
  const bool focused = Focused();
  const double k = AnimDecayFactor(300);
  float g = fFocusGlow;
  // Covers the pending steps in one call and approaches 1 with focus, 0 without.
  for (int32_t i = std::max(1, AnimTimerPendingSteps()); i > 0; --i) g = float(focused ? 1 + (g - 1) * k : g * k);
  bool done = false;
  // Within 1/256 of an end the glow is set to it and the timer entry removed.
  if (focused && g >= 0.99609375f) g = 1, done = true;
  if (!focused && g <= 0.00390625f) g = 0, done = true;
  fFocusGlow = g;
  Invalidate();
  if (done) AnimTimerRemove(MakeProc<&TCustomVectorPanel::FocusGlowStep>(this));
}

// ---- messages ----------------------------------------------------------------------------------

void TCustomVectorPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      TExtraQuickCustomControl::Dispatch(m);
      // A panel that forwards keys gives the focus up again at once.
      if (fScrollOptions & sbForwardKeys) DropFocus();
      else if (fStyle == TVectorPanelStyle::psSoberFocus)
        AnimTimerAdd(false, MakeProc<&TCustomVectorPanel::FocusGlowStep>(this));
      return;
    case WM_KILLFOCUS:
      TExtraQuickCustomControl::Dispatch(m);
      if (fStyle == TVectorPanelStyle::psSoberFocus)
        AnimTimerAdd(false, MakeProc<&TCustomVectorPanel::FocusGlowStep>(this));
      return;
    case WM_TOUCHHITTESTING:
      if (m.LParam) {
        // A panel that is not a solid touch target takes touches on its caption bar, widened
        // to its width; the base adds its own and its children's areas.
        const auto& input = *reinterpret_cast<const TTouchHitTestingInput*>(m.LParam);
        int64_t answer = TouchHitTest(input);
        const uint32_t target = qcSolid | qcTouchTarget;
        if ((QuickFlags() & target) != target && fCaptionRect.Bottom > fCaptionRect.Top) {
          const TPoint tl = ClientToScreen({0, fCaptionRect.Top});
          const int64_t bar = EvaluateTouchProximity({tl.X, tl.Y, tl.X + Width(), tl.Y + fCaptionRect.Bottom - fCaptionRect.Top}, input);
          // The lower score wins, and on a tie the caption bar does.
          if (TouchEvaluationScore(bar) <= TouchEvaluationScore(answer)) answer = bar;
        }
        m.Result = intptr_t(answer);
        return;
      }
      break;
    case WM_RBUTTONUP:
      // The release of a right click on the panel's own window asks for its context menu, as
      // the system's default handling does.
      TExtraQuickCustomControl::Dispatch(m);
      if (HandleAllocated()) DefaultHandler(m);
      return;
    case WM_GESTURENOTIFY:
      for (TQuickScrollBoxScroller* s : fScroller)
        if (s) s->Changed();
      break;
    case CN_KEYDOWN:
    case CN_KEYDOWN + 1:
    case CN_KEYDOWN + 2:
    case CN_KEYDOWN + 3:
    case CN_KEYDOWN + 4:
    case CN_KEYDOWN + 5:
    case CN_KEYDOWN + 6:
    case CN_KEYDOWN + 7:
    case CN_KEYDOWN + 8:
    case CN_KEYDOWN + 9:
      // The parent is offered the key first; a result other than zero means it used the key, and
      // the panel then leaves it alone.
      if ((fScrollOptions & sbForwardKeys) && Parent() && Parent()->HandleAllocated()) {
        m.Result = SendMessage(Parent()->Handle(), m.Msg, m.WParam, m.LParam);
        if (m.Result) return;
      }
      break;
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
      TExtraQuickCustomControl::Dispatch(m);
      UpdateColors();
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      TExtraQuickCustomControl::Dispatch(m);
      UpdateCaptionRect();
      return;
    case CM_CURSORCHANGED:
      // A cursor set from outside becomes the panel's own and is restored after pans and zone
      // cursors; the ones the panel sets itself are skipped by the flag.
      if (!fSettingCursor) fOwnCursor = Cursor();
      break;
    case CM_CONTROLLISTCHANGE:
      TExtraQuickCustomControl::Dispatch(m);
      // Another child added or removed may upset the stacking, so the scrollers are raised again;
      // changes of the scrollers themselves are passed over.
      if (reinterpret_cast<TControl*>(m.WParam) != fScroller[0] && reinterpret_cast<TControl*>(m.WParam) != fScroller[1])
        for (TQuickScrollBoxScroller* s : fScroller)
          if (s) s->BringToFront();
      return;
    default: break;
  }
  TExtraQuickCustomControl::Dispatch(m);
}

void TCustomVectorPanel::Loaded() {
  TExtraQuickCustomControl::Loaded();
  UpdateCaptionRect();
  if (fCollapsed) {
    // A panel stored collapsed comes up collapsed, without the animation.
    const int32_t level = FancyAnimationsLevel;
    FancyAnimationsLevel = 0;
    // SetCollapsed returns at once when the state is unchanged, so the flag is cleared before it
    // is asked to collapse.
    fCollapsed = false;
    SetCollapsed(true);
    FancyAnimationsLevel = level;
  }
}

void TCustomVectorPanel::Resize() {
  UpdateScrollers();
  TExtraQuickCustomControl::Resize();
}

void TCustomVectorPanel::ChangeScale(int32_t m, int32_t d) {
  // Children moved by scrolling are brought back to position 0 first, so the base scales their
  // unscrolled positions.
  if (fScrollOptions & sbScrollChildren) {
    for (int32_t i = 0; i < 2; ++i)
      if (fScroller[i]) {
        fScroller[i]->SetPosition(0);
        fScroller[i]->StopSmoothScroll(true);
      }
  }
  for (int32_t& s : fScrollerSize) s = s * m / d;
  for (int32_t i = 0; i < 2; ++i)
    if (fMax[i] >= 0) fMax[i] = fMax[i] * m / d;
  fPos[0] = fPos[0] * m / d;
  fPos[1] = fPos[1] * m / d;
  fTextLeft = fTextLeft * m / d;
  fCaptionHeight = fCaptionHeight * m / d;
  fExpandedHeight = fExpandedHeight * m / d;
  TExtraQuickCustomControl::ChangeScale(m, d);
  UpdateBorderWidth();
  UpdateCaptionRectEx(true);
  // A kind of panel without a caption bar (a sheet) has its say after the forced update.
  UpdateCaptionRect();
  // The maxima were scaled in place, so SetMax would see no change; SetScrollerMax applies them to
  // the scrollers.
  for (int32_t i = 0; i < 2; ++i)
    if (fScroller[i]) SetScrollerMax(i, fMax[i]);
  if (fCollapsed) {
    // The panel is put at its full scaled height and collapsed again in a single step from 0 to 1,
    // so height and offsets come from the new measures.
    fCollapseProgress = 0;
    SetBounds(Left(), Top(), Width(), fExpandedHeight);
    const float q = 0;
    fCollapseProgress = 1;
    ApplyCollapse(q);
  }
}

// ---- mouse -------------------------------------------------------------------------------------

bool TCustomVectorPanel::InCollapseZone(int32_t x, int32_t y) const {
  if (!(fScrollOptions & sbCollapsible)) return false;
  if (y >= fCaptionRect.Bottom - ControlDispMetrics(this).LineWidth) return false;
  // The zone is the right end of the bar, as wide as the bar's bottom edge is low; once collapsed
  // the whole bar opens the panel, unless only the arrow may.
  return x > Width() - fCaptionRect.Bottom || (fCollapsed && !(fScrollOptions & sbCollapseArrowOnly));
}

bool TCustomVectorPanel::InSizerZone(int32_t x, int32_t y) const {
  if (!(fScrollOptions & sbFormSizer)) return false;
  const int32_t s = ControlDispMetrics(this).TrueScaleInt(16);
  return x > Width() - s && y > Height() - s;
}

void TCustomVectorPanel::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A press catches a panel that is still gliding.
  StopPanelInertia(this);
  if (button == TMouseButton::mbLeft && fPanState == 0) {
    if (InCollapseZone(x, y)) {
      SetCollapsed(!fCollapsed);
      // The press is used up here and does not reach the base, so it starts no click or drag.
      return;
    }
    if (InSizerZone(x, y)) {
      // Under a form of another kind the press goes on as an ordinary one.
      if (auto* f = dynamic_cast<TVectorForm*>(GetParentForm(this))) {
        BeginFormFrameDrag(f, this, shift, HTBOTTOMRIGHT, x, y);
        return;
      }
    }
  }
  TExtraQuickCustomControl::MouseDown(button, shift, x, y);
  if (fScrollOptions & sbPan) VectorPanelMouseDown(this, this, int32_t(button), y, x, shift);
}

void TCustomVectorPanel::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fPanState == 1) {
    // Each axis is set from the anchor and not from the last move, so rounding or a skipped move
    // cannot make the content drift.
    if (ScrollerCanMove(this, 0)) SetScrollPos(0, fPanAnchorX - x, sfSmooth | sfDrag);
    if (ScrollerCanMove(this, 1)) SetScrollPos(1, fPanAnchorY - y, sfSmooth | sfDrag);
  } else {
    fSettingCursor = true;
    if (InCollapseZone(x, y)) SetCursor(TCursor(207));
    else if (InSizerZone(x, y)) SetCursor(crSizeNWSE);
    else SetCursor(fOwnCursor);
    fSettingCursor = false;
  }
  TExtraQuickCustomControl::MouseMove(shift, x, y);
}

void TCustomVectorPanel::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fPanState == 1) {
    fPanState = 0;
    for (int32_t i = 0; i < 2; ++i)
      if (ScrollerCanMove(this, i)) fScroller[i]->Changed();
    ReleaseMouseCaptureControl(this);
    fSettingCursor = true;
    SetCursor(fOwnCursor);
    fSettingCursor = false;
  }
  TExtraQuickCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomVectorPanel::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  // The base has the first say; what it leaves is for the scrollers.
  if (TExtraQuickCustomControl::DoMouseWheel(shift, delta, mousePos)) return true;
  // Without a maximum on either axis the wheel is not used, so it can go elsewhere. Once there is
  // one, the wheel counts as handled even if nothing is left to scroll.
  if (fMax[0] < 0 && fMax[1] < 0) return false;
  // Vertical comes first; Alt, ssDouble or an empty vertical range hands the turn to the
  // horizontal scroller.
  if (fScroller[1] && fScroller[1]->GetMax() > 0 && !(shift & (ssAlt | ssDouble))) fScroller[1]->WheelBy(shift, delta);
  else if (fScroller[0] && fScroller[0]->GetMax() > 0) fScroller[0]->WheelBy(shift | ssDouble, delta);
  return true;
}

// ---- painting ----------------------------------------------------------------------------------

TDIB* TCustomVectorPanel::ClipToScrollArea(TRect& area, TRect& saved) {
  TDIB* dib = Canvas().DIB;
  if (!dib) return nullptr;
  GetScrollArea(area);
  saved = dib->GetClipRect();
  // On success the clip stays narrowed, and the caller must put back saved when done. On failure
  // the clip is already restored and null tells the caller to draw nothing.
  if (dib->IntersectClipRect(area)) return dib;
  dib->RestoreClipRect(saved);
  return nullptr;
}

void TCustomVectorPanel::Paint() {
  TDIB* dib = Canvas().DIB;
  const TRect client = ClientRect();
  if (!dib || client.Right <= client.Left || client.Bottom <= client.Top) return;
  if (fBackColor == 0) UpdateColors();
  // With the alternative option the colours already carry the form's alpha, so the panel's own is
  // not applied again.
  const int32_t o = (fScrollOptions & sbParentAlphaAlt) ? 256 : fAlpha;
  if (o > 0) {
    if (fGradColor == clNoPanelGradient) dib->FillRect(client, SwapRB(fBackColor), o);
    else dib->VerticalGradient(client, SwapRB(fBackColor), SwapRB(fGradientColor), o, 0);
  }
  const TRect below{client.Left, fCaptionRect.Bottom, client.Right, client.Bottom};
  // When just the area below the caption is redrawn, as after a scroll, border and caption are
  // left out.
  if (dib->ClipInside(below)) return;
  PaintBorderAndCaption(*dib);
}

void TCustomVectorPanel::PaintBorderAndCaption(TDIB& dib) {
  const TDispMetrics& m = ControlDispMetrics(this);
  const int32_t t = m.ThinLineWidth;
  const TRect x = ClientRect();
  const bool sober = fStyle == TVectorPanelStyle::psSober || fStyle == TVectorPanelStyle::psSoberFocus;
  const float s = fStyle == TVectorPanelStyle::psSoberFocus ? fFocusGlow : 0.0f;
  uint32_t k = 0;
  const uint32_t parent = ColorToRGB(GetParentBackColor(this)), back = fBackColor & 0xFFFFFF;
  if (sober && fBorderStyle != bsNone) {
    // As the glow rises to 1, the first amount falls to a third and the second changes sign: 50
    // becomes 17 as the first and -50 as the second.
    if (fBorderStyle == bsOpaqueSingle)
      k = ColorDarkenBelow(parent, back, int(std::nearbyint((1 - 2 * s / 3) * 50)),
                           int(std::nearbyint((1 - 2 * s) * fBorderDarken)));
    else
      k = ColorDarkenBelow(back, parent, int(std::nearbyint((1 - 2 * s / 3) * fBorderDarken)),
                           int(std::nearbyint((1 - 2 * s) * 50)));
    if (QuickBorderWidth(fBorderStyle) == 2)
      dib.FrameRoundRectAA({x.Left - 2 * t, x.Top - 2 * t, x.Right + 2 * t, x.Bottom + 2 * t}, 2 * t, t, SwapRB(k), 64);
    // The frame lies just outside the client rectangle, so it does not cover content.
    dib.FrameRect({x.Left - t, x.Top - t, x.Right + t, x.Bottom + t}, SwapRBOpaque(k), 256, t);
    const int32_t glow = int32_t(std::nearbyint(s * 256));
    if (glow > 0 && fGlowColor != clNoPanelGradient) {
      const int32_t b = fBorderWidth;
      dib.FrameRoundRectAA({x.Left - b, x.Top - b, x.Right + b, x.Bottom + b}, b - t + m.LineWidth, b - t,
                           SwapRBOpaque(ColorToRGB(fGlowColor)), glow);
    }
  }
  const float p = fCollapseProgress;
  // An empty bar, or one outside the clip, is skipped with its text.
  if (fCaptionRect.Right > fCaptionRect.Left && fCaptionRect.Bottom > fCaptionRect.Top &&
      dib.ClipOverlaps(fCaptionRect)) {
    const TRect f{fCaptionRect.Left + t, fCaptionRect.Top + t, fCaptionRect.Right - t, fCaptionRect.Bottom - t};
    if (sober && fBorderStyle != bsNone) PaintCaptionBar(dib, f, k);
    const std::string text = CaptionShown();
    TRectD r{double(f.Left + fTextLeft), double(f.Top), double(f.Right), double(f.Bottom)};
    dib.DrawTextF(QuickFont(), text, r, kPanelCaptionTextFlags, QuickFont().GetARGBColor(), 256);
  }
  if (fScrollOptions & sbCollapsible) {
    const int32_t mid = (fCaptionRect.Top + fCaptionRect.Bottom) / 2;
    // The arrow goes from an alpha of 80 when open to 80 + 175 = 255 when collapsed, while it
    // makes half a turn.
    const uint32_t alpha = uint32_t(std::nearbyint(p * 175)) + 80;
    const uint32_t colour = (QuickFont().GetARGBColor() & 0xFFFFFF) | (alpha << 24);
    DrawVectorArrow(dib, colour, 1, float(Width() - mid), float(mid), 0.9f * mid, 1.0f, (p / 3 + 4.0f / 3) * t,
                    float((p + 0.5) * M_PI));
  }
}

// The caption bar's shape: from beyond the top-left corner (unless the border is solid) along
// the top, then a square end or a rounded slope that straightens out while collapsing.
void TCustomVectorPanel::PaintCaptionBar(TDIB& dib, const TRect& f, uint32_t borderColour) {
  TVectorRenderer* r = dib.GetVectorRenderer();
  if (!r) return;
  const double t = ControlDispMetrics(this).ThinLineWidth;
  const double o = (fScrollOptions & sbSolidBorder) ? 0 : 5 * t;
  const double left = f.Left, top = f.Top, right = f.Right, bottom = f.Bottom;
  double h = bottom - top, rr = h / 2, k = 0.25;
  if (fCollapseProgress > 0) {
    // Uses the same 1.4 as the caption's width, so the slope has become a straight end just as the
    // bar reaches full width.
    const double s = 1 - std::min(1.0, 1.4 * fCollapseProgress);
    rr *= s;
    k *= s;
  }
  auto path = [&] {
    r->NewPath();
    r->MoveTo(left - o, top - o);
    r->LineTo(right, top);
    if (fScrollOptions & sbFullCaption) r->LineTo(right, bottom);
    else {
      // With right 100, height 20, rr 10 and k 0.25, the slope runs to 92.5 at 15 below the top,
      // then curves to the bottom edge at 85.
      r->LineTo(right - (1 - k) * rr, top + (1 - k) * h);
      r->CurveTo(right - rr, bottom, right - rr, bottom, right - rr - k * h, bottom);
    }
    r->LineTo(left, bottom);
    r->ClosePath();
  };
  const TRect saved = dib.GetClipRect();
  // The fill is held to the caption rectangle because the path starts beyond its corner; the
  // outline is drawn under the caller's clip.
  if (dib.IntersectClipRect(fCaptionRect, 1)) {
    path();
    r->NoLine();
    r->SetFillColor(fCaptionColor);
    r->Render(0);
  }
  dib.RestoreClipRect(saved, 1);
  path();
  r->SetLineColor(borderColour | 0xFF000000u);
  r->SetLineWidth(t);
  r->Render(1);
}

std::string TCustomVectorPanel::CaptionShown() const {
  std::string text = TControl::Text();
  // The text gains dots as the panel closes: 2 at a progress of 0.5 and 3 when collapsed. An empty
  // caption gets none.
  if (fCollapseProgress > 0 && !text.empty()) text.append(size_t(std::nearbyint(fCollapseProgress * 3)), '.');
  return text;
}

}  // namespace kw
