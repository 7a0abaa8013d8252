/*
 * Implements a form without a system border that lays out, sizes, moves and paints its own frame.
 * ApplyStyle and SetWindowBorder choose the border, and SelectFrameSizes turns it into padding,
 * caption margins and child positions. A press goes through FrameHitTest to BeginFormFrameDrag,
 * which stores the zone and the grab point that FrameMouseMove uses until EndFrameDrag clears
 * them; pan gestures take the same path. Three levels for glow, focus and the appearance sweep are
 * advanced by FrameAnimStep on the animation timer and read by the painting code, and the step
 * leaves the timer once they settle. TChildVectorForm adds what a form docked in a parent needs.
 */
#include "gui/base/VectorForm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "core/VectorTypes.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Screen.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

// The six frame styles at 96 PPI: window border x and y, caption offsets from the inner
// area, whether the size is free, and the frame while maximized or minimized.
struct TVectorFrameStyle {
  int32_t BorderX, BorderY, InnerDx, InnerDy, Sizable, FrameX, FrameY;
};
constexpr TVectorFrameStyle kVectorFrameStyles[6] = {
    {0, 0, 0, 0, 0, 0, 0},   {1, 1, 2, 2, 0, 0, 0},   {4, 4, -2, -2, 0, 0, 0},
    {7, 7, -5, -4, 0, 0, 0}, {6, 6, -2, -2, 1, 0, 0}, {6, 6, -2, -2, 1, 4, 4},
};

// Time constants (ms) of the glow and focus levels, rising and falling; the sweep's length.
constexpr double kGlowRiseMs = 200, kGlowFallMs = 300, kFocusRiseMs = 300, kFocusFallMs = 600;
constexpr double kAppearanceMs = 900;
// The frame-zone border that sizes, at 96 PPI.
constexpr float kVectorSizingBand = 12;
// The pan gesture's corner band and the two-finger tap's closing distance, at 96 PPI.
constexpr float kPanCornerBand = 96, kTapCloseDistance = 125;
// Background opacity pairs (base, range) by glass state; no glass here, so always opaque.
constexpr int32_t kVectorOpacity[4][2] = {{256, 0}, {250, 8}, {256, 0}, {234, 20}};

constexpr uint32_t kGestureTouchFlag = ssTouch;

// Under the default rounding mode halves go to the even neighbour: 10.5 gives 10 and 11.5 gives
// 12.
int32_t RoundVF(float v) { return int32_t(std::nearbyint(v)); }

uint8_t ChannelOf(TColor c, int shift) { return uint8_t((uint32_t(c) >> shift) & 0xFF); }

// The cap at 255 keeps one channel from carrying into the next. Only the top end is capped, so the
// amount must not take a channel below zero.
TColor AddToChannels(TColor c, int32_t amount) {
  auto add = [&](int shift) { return uint32_t(std::min(255, ChannelOf(c, shift) + amount)) << shift; };
  return TColor(add(0) | add(8) | add(16));
}

}  // namespace

// A zone is a column plus a row: 1 for left or 2 for right, plus 3 for top or 6 for bottom. So 4
// is top-left, 5 top-right, 7 bottom-left and 8 bottom-right, and opposite corners share a cursor.
uintptr_t ZoneCursorId(int32_t zone) {
  switch (zone) {
    case 1:
    case 2: return IDC_SIZEWE;
    case 3:
    case 6: return IDC_SIZENS;
    case 4:
    case 8: return IDC_SIZENWSE;
    case 5:
    case 7: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

// Shrinks the distance to the target, 1 or 0, by the factor f: rising from 0 with f = 0.1 gives
// 0.9, then 0.99. The last 1/4096 is skipped, so the level lands exactly on its target, which
// FrameAnimStep relies on to stop.
float AnimApproach(float v, bool rising, double f) {
  if (rising) {
    v = float(1 - (1 - v) * f);
    if (v >= 4095.0f / 4096) v = 1;
  } else {
    v = float(v * f);
    if (v <= 1.0f / 4096) v = 0;
  }
  return v;
}

// ---- creation ----------------------------------------------------------------------------------

TVectorForm::TVectorForm(TComponent* owner) : TUnpaintedWPForm(owner) {
  SetFormQuickFlags(FormQuickFlags() | qcPerRectPaint);
  Touch.ParentTabletOptions = false;
  Touch.InteractiveGestures = 0;
  // The system draws no border; PaintForm draws the frame and FrameHitTest finds its sizing zones.
  SetBorderStyle(TFormBorderStyle::bsNone);
  UpdateColours();
}

TVectorForm::~TVectorForm() {
  fStepping = false;
  // The timer holds a callback into this object, so it has to go before the object does.
  AnimTimerRemoveObject(this);
}

TDispMetrics* TVectorForm::Metrics() const { return GetControlDispMetrics(this); }

// ---- frame sizes -------------------------------------------------------------------------------

void TVectorForm::ApplyStyle(int32_t style) {
  if (style < 0 || style > 5) return;
  const TVectorFrameStyle& st = kVectorFrameStyles[style];
  const float s = Metrics()->Scale;
  fCaptionOffset = {RoundVF(st.InnerDx * s), RoundVF(st.InnerDy * s)};
  const int32_t fx = RoundVF(st.FrameX * s), fy = RoundVF(st.FrameY * s);
  UnborderedBorder = {fx, fy, fx, fy};
  // The negative part takes back the inset that UnborderedBorder adds. Style 5 at scale 1 has a
  // frame of 4, which gives {-2, -3}, or {-4, -4} with wpNoMaximizedBorder.
  fMaxCaptionOffset = (Options & wpNoMaximizedBorder) ? TPoint{-fx, -fy} : TPoint{RoundVF(2 * s) - fx, RoundVF(s) - fy};
  const int32_t bx = RoundVF(st.BorderX * s), by = RoundVF(st.BorderY * s);
  // Comes after the caption offsets and UnborderedBorder are set, because it runs
  // SelectFrameSizes, which reads them.
  SetWindowBorder({bx, by, bx, by});
  if (st.Sizable) ResetSizeLimits();
  else LockSize();
}

// Brings the padding, the caption margins and the children in line with the border in fNCBorder;
// without a window handle only the inherited part runs.
void TVectorForm::SelectFrameSizes(bool bordered) {
  TUnpaintedWPForm::SelectFrameSizes(bordered);
  if (!HandleAllocated()) return;
  const TPoint captionOffset = IsMaximizedPlacement() ? fMaxCaptionOffset : fCaptionOffset;
  const TPoint offset{fNCBorder.Left, fNCBorder.Top + (CaptionBar ? captionOffset.Y : 0)};
  const bool paddingDiffers = Padding().Left() != fNCBorder.Left || Padding().Top() != fNCBorder.Top ||
                              Padding().Right() != fNCBorder.Right || Padding().Bottom() != fNCBorder.Bottom;
  // Alignment is held back until padding, margins and offset agree. The flag is computed once, so
  // this call and EnableAlign below stay paired.
  if (paddingDiffers) DisableAlign();
  // Children without alignment do not follow the padding and are shifted by hand: an offset going
  // from {6, 4} to {4, 1} moves a child at 20, 30 to 18, 27. While fRescaling is set they are left
  // alone.
  if (!(offset == ClientOffset) && !fRescaling) {
    const TPoint old = ClientOffset;
    ClientOffset = offset;
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() != TAlign::alNone) continue;
      c->SetBounds(c->Left() + offset.X - old.X, c->Top() + offset.Y - old.Y, c->Width(), c->Height());
    }
  }
  ClientOffset = offset;
  if (CaptionBar) CaptionBar->Margins().SetBounds(captionOffset.X, captionOffset.Y, captionOffset.X, 0);
  if (paddingDiffers) {
    Padding().SetBounds(fNCBorder.Left, fNCBorder.Top, fNCBorder.Right, fNCBorder.Bottom);
    EnableAlign();
    Realign();
  }
  UpdateGlass();
}

// Changes the border but keeps the content, measured from the caption's top, at its place on the
// screen: the inner bounds are taken before the change and set again after it, so the outer size
// absorbs the difference.
void TVectorForm::SetWindowBorder(const TRect& r) {
  const bool autoSize = AutoSize();
  // Automatic sizing is off in between so that it cannot resize the form while border and bounds
  // disagree.
  SetAutoSize(false);
  int32_t left, top, width, height;
  GetRestoredInnerBounds(left, top, width, height);
  // The caption can sit above or below the inner edge. With an inner top of 100, a height of 300
  // and a caption offset of -2, the kept values are 98 and 302; a new offset of 2 then gives 96
  // and 304, and the caption is still at 98.
  const int32_t captionTop = CaptionBar ? CaptionBar->Top() - fNCBorder.Top : 0;
  top += captionTop;
  height -= captionTop;
  fWindowBorder = r;
  if (HandleAllocated()) SelectFrameSizes(fBordered);
  else {
    // SelectFrameSizes stops early without a handle, so the border in force is chosen here.
    fNCBorder = fBordered ? fWindowBorder : UnborderedBorder;
    RequestAlign();
  }
  if (!fRescaling) {
    const int32_t newCaptionTop = CaptionBar ? CaptionBar->Top() - fNCBorder.Top : 0;
    SetInnerBoundsEx(left, top - newCaptionTop, width, height + newCaptionTop);
  }
  SetAutoSize(autoSize);
}

void TVectorForm::StoreRestoreSize() {
  // The steps of a running drag are not stored; EndFrameDrag clears the zone first and then stores
  // the final size.
  if (fDragZone == kFrameZoneNone) TUnpaintedWPForm::StoreRestoreSize();
}

void TVectorForm::GetFrameRect(TRect& r) {
  r = {fNCBorder.Left, fNCBorder.Top, Width() - fNCBorder.Right, Height() - fNCBorder.Bottom};
}

void TVectorForm::SetMaximized(bool on) {
  CancelAppearanceAnim();
  TUnpaintedWPForm::SetMaximized(on);
}

// Takes the right and bottom edges of the content in the form's own coordinates, which already
// include the left and top border, so only the far sides are added. SetInnerSize takes a plain
// size and adds both sides.
void TVectorForm::SetContentExtent(int32_t right, int32_t bottom) {
  SetBounds(Left(), Top(), right + fNCBorder.Right, bottom + fNCBorder.Bottom);
}

void TVectorForm::SetInnerSize(int32_t width, int32_t height) {
  SetBounds(Left(), Top(), width + FrameWidth(), height + FrameHeight());
}

void TVectorForm::GetInnerBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  left = Left() + fNCBorder.Left;
  top = Top() + fNCBorder.Top;
  width = Width() - FrameWidth();
  height = Height() - FrameHeight();
}

void TVectorForm::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  PPI = int32_t(int64_t(PPI) * m / d);
  // The products are formed in 64 bits and the division cuts toward zero: -5 scaled by 3/2 gives
  // -7.
  fCaptionOffset = {int32_t(int64_t(fCaptionOffset.X) * m / d), int32_t(int64_t(fCaptionOffset.Y) * m / d)};
  fMaxCaptionOffset = {int32_t(int64_t(fMaxCaptionOffset.X) * m / d), int32_t(int64_t(fMaxCaptionOffset.Y) * m / d)};
  TUnpaintedWPForm::ChangeScale(m, d);
}

// The platform offers no glass frame and no blur-behind: every form stays opaque.
void TVectorForm::UpdateGlass() {
  if (!HandleAllocated()) return;
  fGlassState = 0;
}

bool TVectorForm::SizableWithFrame() {
  return !Maximized() && !(FixedWidth() && FixedHeight()) && !(fNCBorder == TRect{});
}

// ---- hit test and frame drag -------------------------------------------------------------------

int32_t TVectorForm::FrameHitTest(int32_t x, int32_t y) {
  const int32_t inner = (Options & wpNoMoveFromClient) ? kFrameZoneNone : 0;
  if (Maximized() || (FixedWidth() && FixedHeight()) || fNCBorder == TRect{}) return inner;
  x -= fWindowBorder.Left;
  y -= fWindowBorder.Top;
  const int32_t d = Width() - fWindowBorder.Left - fWindowBorder.Right;
  const int32_t e = Height() - fWindowBorder.Top - fWindowBorder.Bottom;
  if (x >= 0 && y >= 0 && x < d && y < e) return inner;
  // Points inside the border have returned already, so the band only decides how far the corners
  // reach along an edge. The quarter limit keeps the two ends apart on a small form.
  const int32_t t = RoundDownSingle(kVectorSizingBand * Metrics()->Scale);
  const int32_t g = std::min(e / 4, t), h = std::min(d / 4, t);
  int32_t zone = 0;
  if (!FixedWidth()) zone = x < h ? 1 : x >= d - h ? 2 : 0;
  // For a 400 by 300 form with a border of 6 at scale 1, the point 2, 295 becomes -4, 289 in an
  // area of 388 by 288: column 1 plus row 6 is zone 7, the bottom-left corner.
  if (!FixedHeight()) zone += y >= e - g ? 6 : y < g ? 3 : 0;
  // The flag marks the bottom-right corner beside the zone number, and BeginFormFrameDrag tests it
  // separately.
  if (x >= d - h && y >= e - g) zone |= kFrameZoneCorner;
  return zone;
}

// Starts a drag for the form itself or for a control on it, the sender, whose coordinates x and y
// are in. A zone of 1 to 8 sizes and 0 moves; any other ends without a drag.
void BeginFormFrameDrag(TVectorForm* form, TControl* sender, TShiftState shift, int32_t zone, int32_t x, int32_t y) {
  // A drag is already under way: fDragZone is kFrameZoneMoving while moving, 0 while a press waits
  // for the threshold, and 1 to 8 while sizing.
  if (form->fDragZone >= kFrameZoneMoving) {
    if (sender != form) ReleaseMouseCaptureControl(sender);
    return;
  }
  const TPoint p = sender->ClientToScreen({x, y});
  const int32_t low = zone & 0xFF;
  // On a captionized form this corner ends that state instead of starting to size.
  if ((zone & kFrameZoneCorner) && form->Captionized()) {
    form->DoSetCaptionized(false, false);
    if (sender != form) ReleaseMouseCaptureControl(sender);
    return;
  }
  bool started = false;
  if (low >= 1 && low <= 8) {
    if (form->SizableWithFrame()) {
      form->fDragZone = low;
      form->fGrab = {p.X - form->Left(), p.Y - form->Top()};
      // For right and bottom edges the grab point is measured from that edge, so it does not jump
      // to the pointer. With Left 100 and Width 400, a press at 497 stores -3, and a pointer at
      // 520 then puts the right edge at 523.
      if (low == 2 || low == 5 || low == 8) form->fGrab.X -= form->Width();
      if (low == 6 || low == 7 || low == 8) form->fGrab.Y -= form->Height();
      form->SetZoneCursor(low);
      // Kept after the drag, since the glow is still painted at this edge while it fades.
      form->fSizedZone = low;
      form->SetFrameHover(true);
      started = true;
    }
  } else if (low == 0 && (form->Options & wpMovable) && form->WindowState() == TWindowState::wsNormal) {
    form->fGrab = {p.X - form->Left(), p.Y - form->Top()};
    // A touch moves the form at once; a mouse press first has to pass DragThreshold in
    // FrameMouseMove.
    form->fDragZone = (shift & kGestureTouchFlag) ? kFrameZoneMoving : 0;
    started = true;
  }
  if (!started) {
    form->fDragZone = kFrameZoneNone;
    ReleaseMouseCaptureControl(sender);
    if (sender == form) form->SetMouseCapture(false);
    return;
  }
  // With the capture on the form, the following moves reach its own MouseMove whichever control
  // was pressed.
  if (sender != form) SetMouseCaptureControl(form);
}

void TVectorForm::FrameMouseMove(TControl* sender, TShiftState shift, int32_t x, int32_t y) {
  // Values below kFrameZoneMoving mean that no drag is running.
  if (fDragZone < kFrameZoneMoving) return;
  const TPoint p = sender->ClientToScreen({x, y});
  if (fDragZone <= 0) {
    TPoint to{p.X - fGrab.X, p.Y - fGrab.Y};
    if (fDragZone == 0) {
      // DragThreshold is already scaled by the display metrics.
      if (std::abs(to.X - Left()) < DragThreshold && std::abs(to.Y - Top()) < DragThreshold) return;
      fDragZone = kFrameZoneMoving;
    }
    SnapFormMove(this, to);
    SetBounds(to.X, to.Y, Width(), Height());
    return;
  }
  const int32_t zone = fDragZone;
  TRect r = BoundsRect();
  if (zone == 1 || zone == 4 || zone == 7) r.Left = p.X - fGrab.X;
  if (zone == 2 || zone == 5 || zone == 8) r.Right = p.X - fGrab.X;
  if (zone == 3 || zone == 4 || zone == 5) r.Top = p.Y - fGrab.Y;
  if (zone == 6 || zone == 7 || zone == 8) r.Bottom = p.Y - fGrab.Y;
  // Shift makes a corner drag square: the height follows the width, and the edge being dragged,
  // top or bottom, is the one that gives way.
  if (shift & ssShift) {
    if (zone == 7 || zone == 8) r.Bottom = r.Top + r.Width();
    if (zone == 4 || zone == 5) r.Top = r.Bottom - r.Width();
  }
  SnapFormRect(this, zone, r);
  int32_t left = r.Left, top = r.Top;
  ConstrainPosition(left, top, r.Height(), r.Width());
  SetBounds(left, top, r.Width(), r.Height());
  if (Options & wpNoFlickerSizing) ProcessPaintMessages(256);
  SetZoneCursor(zone);
}

void TVectorForm::EndFrameDrag() {
  if (fDragZone == kFrameZoneNone) return;
  const bool sizing = fDragZone >= 1;
  // Cleared before the rest for two reasons: StoreRestoreSize does nothing while a zone is set,
  // and releasing the capture can bring WM_CAPTURECHANGED, which calls this method again and must
  // find nothing to do.
  fDragZone = kFrameZoneNone;
  if (sizing) {
    SetZoneCursor(0);
    SetFrameHover(false);
    StoreRestoreSize();
  }
  ReleaseMouseCaptureControl(this);
  if (MouseCapture()) SetMouseCapture(false);
}

// The mask drops kFrameZoneCorner, which matches no case in ZoneCursorId.
void TVectorForm::SetZoneCursor(int32_t zone) { kw::SetCursor(LoadCursor(0, ZoneCursorId(zone & 0xFF))); }

void TVectorForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // The second press of a double tap starts no drag, though the inherited handler still gets it.
  const bool doubleTouch = (shift & ssDouble) && (shift & ssTouch);
  if (button == TMouseButton::mbLeft && !doubleTouch && fDragZone == kFrameZoneNone)
    BeginFormFrameDrag(this, this, shift, FrameHitTest(x, y), x, y);
  TUnpaintedWPForm::MouseDown(button, shift, x, y);
}

void TVectorForm::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fDragZone == kFrameZoneNone) SetZoneCursor(FrameHitTest(x, y));
  else FrameMouseMove(this, shift, x, y);
  TUnpaintedWPForm::MouseMove(shift, x, y);
}

void TVectorForm::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  EndFrameDrag();
  TUnpaintedWPForm::MouseUp(button, shift, x, y);
}

void TVectorForm::DoGesture(const TGestureEventInfo& info, bool& handled) {
  const float density = float(PPI) / 96;
  if (info.GestureID == GID_PAN) {
    if (info.Flags & GF_BEGIN) {
      // At 144 PPI the band is 144 pixels, but on a form 300 wide a third, 100, is the limit. A
      // pan starting in the left band sizes from the top-left, in the right band from the
      // top-right, and between them it moves the form.
      const int32_t b = std::min(int32_t(kPanCornerBand * density), Width() / 3);
      const int32_t zone = info.Location.X < b ? 4 : info.Location.X >= Width() - b ? 5 : 0;
      BeginFormFrameDrag(this, this, kGestureTouchFlag, zone, info.Location.X, info.Location.Y);
    } else {
      FrameMouseMove(this, kGestureTouchFlag, info.Location.X, info.Location.Y);
    }
    if (info.Flags & GF_END) EndFrameDrag();
    handled = true;
    return;
  }
  if (info.GestureID == GID_TWOFINGERTAP) {
    // Two fingers at least 125 pixels apart at 96 PPI close the form; closer ones toggle
    // maximized, provided both fMinMax limits are above 8191.
    if (info.Distance >= int32_t(kTapCloseDistance * density)) Close();
    else if (fMinMax.Right > 8191 && fMinMax.Bottom > 8191) SetMaximized(!Maximized());
    handled = true;
    return;
  }
  TUnpaintedWPForm::DoGesture(info, handled);
}

// ---- colours and painting ----------------------------------------------------------------------

void TVectorForm::UpdateColours() {
  float h, l, s;
  ColorToHSL(ColorToRGB(Color()), h, l, s);
  fGlowColor = TColor(HSLToColor(h, std::max(l, 0.9f), 0.7f));
  fAppearanceColor = TColor(HSLToColor(h, std::max(l, 0.8f), 0.8f));
}

void TVectorForm::BackgroundFillParams(TColor& colour, int32_t& opacity) const {
  colour = AddToChannels(TColor(ColorToRGB(const_cast<TVectorForm*>(this)->Color())),
                         RoundVF((1 - fFocusLevel) * float(InactiveBrightening)));
  const int32_t* pair = kVectorOpacity[fGlassState & 3];
  // The range is taken off as the focus goes: the pair {250, 8} gives 250 at full focus and 242 at
  // none. A range of 0 leaves the opacity constant.
  opacity = pair[0] + RoundVF(float(pair[1]) * (fFocusLevel - 1));
}

TColor TVectorForm::FrameColor() const {
  TColor back;
  int32_t opacity;
  BackgroundFillParams(back, opacity);
  // The three weights add up to 65536, so the shift by 16 brings the result back to 0 to 255.
  const uint32_t luma = (19595u * ChannelOf(back, 0) + 38470u * ChannelOf(back, 8) + 7471u * ChannelOf(back, 16)) >> 16;
  // The frame is the background darkened in proportion to its brightness: white has a luma of 255
  // and goes down by 75.
  const TColor dark = TColor(ColorAdd(uint32_t(back), -int32_t(76 * luma / 256)) & 0xFFFFFF);
  return TColor(ColorBlend(uint32_t(fGlowColor), uint32_t(dark), RoundVF(fGlowLevel * 256)) & 0xFFFFFF);
}

// Paints from back to front: background, top highlight, frame, sweep, and OnPaint last so that its
// drawing lies on top.
void TVectorForm::PaintForm(TDIB& dib) {
  TDispMetrics* metrics = Metrics();
  const TRect r{0, 0, Width(), Height()};
  int32_t h = metrics->ThinLineWidth;
  // No frame line is drawn when there is no top border and wpNoMaximizedBorder is set; the
  // background then fills the whole form.
  if (fNCBorder.Top == 0 && (Options & wpNoMaximizedBorder)) h = 0;
  const TRect in{r.Left + h, r.Top + h, r.Right - h, r.Bottom - h};
  TColor back;
  int32_t opacity;
  BackgroundFillParams(back, opacity);
  // Premultiplied: every channel, alpha included, scaled by the opacity.
  dib.FillRect(in, ColorScaleARGB(SwapRBOpaque(uint32_t(back)), opacity), 256);
  if (Style == TVectorFormStyle::fsSober && h > 0 && (fNCBorder.Top > 0 || Parent())) {
    const TRect saved = dib.GetClipRect();
    // The ellipse is centred on the top edge and cut to one line's height, so only a bright streak
    // fading to the sides remains. Clip and draw mode are put back for the painting that follows.
    if (dib.IntersectClipRect({in.Left, in.Top, in.Right, in.Top + h})) {
      const int mode = dib.DrawMode();
      dib.SetDrawMode(DrawModeAdd);
      dib.FillEllipseAA(0x0C0C0C, float(in.Left + in.Width() / 2), float(in.Top), float(in.Width()),
                        float(metrics->LineWidth), 1);
      dib.SetDrawMode(mode);
    }
    dib.SetClipRect(saved);
  }
  // When the clip lies wholly inside the frame line there is nothing of the frame to paint.
  if (h > 0 && !dib.ClipInside(in)) {
    const uint32_t frame = SwapRBOpaque(uint32_t(FrameColor()));
    // The frame's pieces: four bands and, on a sizable form, the grip in the bottom-right
    // corner, grown by up to half while that corner glows.
    std::vector<TRect> pieces{{r.Left, r.Top, r.Right, in.Top},
                              {r.Left, in.Bottom, r.Right, r.Bottom},
                              {r.Left, in.Top, in.Left, in.Bottom},
                              {in.Right, in.Top, r.Right, in.Bottom}};
    if (SizableWithFrame()) {
      int32_t leg = std::min(fNCBorder.Right, fNCBorder.Bottom) - h;
      // At full glow a leg of 10 grows to 15.
      if (fSizedZone == 8) leg = RoundVF(float(leg) * (1 + fGlowLevel / 2));
      // One rectangle per row makes a triangle against the bottom-right corner: a leg of 3 gives
      // rows 1, 2 and 3 pixels wide from top to bottom.
      for (int32_t j = 0; j < leg; ++j) pieces.push_back({in.Right - j - 1, in.Bottom - leg + j, in.Right, in.Bottom - leg + j + 1});
    }
    if (fGlowLevel > 0) {
      PaintGlowingFrame(dib, pieces);
    } else {
      for (const TRect& piece : pieces) dib.FillRect(piece, frame, 256);
    }
  }
  if (fAppearanceLevel < 1) PaintAppearanceSweep(dib);
  if (OnPaint) OnPaint(this);
}

// The frame while it glows: a radial gradient from the glowing frame colour at the sized edge
// or corner to the plain frame colour, stretched to the form's proportions.
void TVectorForm::PaintGlowingFrame(TDIB& dib, const std::vector<TRect>& pieces) {
  const float w = float(Width()), h = float(Height());
  const int32_t zone = fSizedZone & 0xFF;
  // The gradient's centre lies on the sized edge or corner; the axis that is not sized uses the
  // middle.
  const float cx = (zone == 1 || zone == 4 || zone == 7) ? 0 : (zone == 2 || zone == 5 || zone == 8) ? w : w * 0.5f;
  const float cy = (zone == 3 || zone == 4 || zone == 5) ? 0 : (zone == 6 || zone == 7 || zone == 8) ? h : h * 0.5f;
  const bool corner = zone == 4 || zone == 5 || zone == 7 || zone == 8;
  // The radius is measured in heights, and horizontal distances are divided by the width-to-height
  // ratio. On a 600 by 300 form an edge glow has a radius of 200 and reaches 400 pixels sideways
  // before the plain colour is left.
  const float radius = h * (2.0f / 3 + (corner ? 0.5f : 0));
  const float stretch = h > 0 ? w / h : 1;
  const uint32_t glowing = uint32_t(FrameColor());
  const float saved = fGlowLevel;
  // FrameColor reads the level from the field, so it is set to 0 for one call to get the plain
  // colour and then restored.
  fGlowLevel = 0;
  const uint32_t plain = uint32_t(FrameColor());
  fGlowLevel = saved;
  for (const TRect& piece : pieces) {
    // Each pixel is filled on its own, so cutting to the clip first saves the work outside it.
    const TRect area = MeetRects(piece, dib.GetClipRect());
    for (int32_t y = area.Top; y < area.Bottom; ++y)
      for (int32_t x = area.Left; x < area.Right; ++x) {
        const float dx = (float(x) + 0.5f - cx) / stretch, dy = float(y) + 0.5f - cy;
        const float t = radius > 0 ? std::min(1.0f, std::sqrt(dx * dx + dy * dy) / radius) : 1;
        dib.FillRect({x, y, x + 1, y + 1}, SwapRBOpaque(ColorBlend(glowing, plain, RoundVF((1 - t) * 256))), 256);
      }
  }
}

// A band of light sweeping across the form from its top-left as it appears: a window-sized
// rectangle moving along the diagonal, transparent at its two ends and opaque across its
// middle, fading as the sweep goes on.
void TVectorForm::PaintAppearanceSweep(TDIB& dib) {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  // As the level goes from 0 to 1 the offset goes from -1 to 1 form sizes: at 0.25 the rectangle
  // starts half a form to the left and above, at 0.5 it covers the form, and at 1 it has left it.
  const float a = fAppearanceLevel, k = 2 * a - 1;
  const int32_t left = int32_t(std::floor(k * float(w))), top = int32_t(std::floor(k * float(h)));
  const TRect area = MeetRects(MeetRects({left, top, left + w, top + h}, {0, 0, w, h}), dib.GetClipRect());
  const uint32_t colour = SwapRBOpaque(ColorScale(uint32_t(fAppearanceColor), RoundVF((1 - a / 2) * 256)));
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x) {
      // Across the rectangle's diagonal: 0 at its corners, 256 at the middle (the split at 128).
      const float t = (float(x - left) / float(w) + float(y - top) / float(h)) / 2;
      // The opacity peaks at 256 for t = 0.5 and falls evenly to both sides, with 128 at 0.25 and
      // 0.75.
      const int32_t opacity = RoundVF((1 - std::fabs(2 * t - 1)) * 256);
      if (opacity > 0) dib.BlendPixel(x, y, colour, opacity);
    }
}

// ---- animations --------------------------------------------------------------------------------

void TVectorForm::StartFrameStep() {
  // A form being destroyed must not put a new callback on the timer.
  if (ComponentState() & csDestroying) return;
  fStepping = true;
  AnimTimerAdd(true, MakeProc<&TVectorForm::FrameAnimStep>(this));
}

void TVectorForm::FrameAnimStep() {
  // Late timer steps are made up in one go by stretching the interval.
  const int32_t steps = std::max(1, AnimTimerPendingSteps());
  const double interval = std::abs(GetAnimTimerInterval()) * double(steps);
  const float oldFocus = fFocusLevel;
  auto approach = [&](float& v, bool target, double rise, double fall) {
    // A level already at its target is left untouched and keeps the exact 0 or 1.
    if ((target && v >= 1) || (!target && v <= 0)) return;
    // The factor leaves 1 percent of the distance after the full time: 20 ms of a 200 ms rise give
    // 0.01 to the power 0.1, about 0.63, so the level goes from 0 to 0.37. The exponents add up,
    // so the curve does not depend on the step length.
    v = AnimApproach(v, target, std::pow(0.01, interval / (target ? rise : fall)));
  };
  approach(fGlowLevel, fHover, kGlowRiseMs, kGlowFallMs);
  if (Options & wpNoFocusAnim) fFocusLevel = fActiveLook ? 1 : 0;
  else approach(fFocusLevel, fActiveLook, kFocusRiseMs, kFocusFallMs);
  const bool sweeping = fAppearanceLevel < 1;
  if (sweeping) fAppearanceLevel = std::min(1.0f, float(fAppearanceLevel + interval / kAppearanceMs));
  // The focus level changes the background as well, so the whole form is repainted and its
  // controls are told the new colour.
  if (fFocusLevel != oldFocus) {
    InvalidateForm();
    UpdateFocusColour();
  } else if (sweeping) {
    // The sweep crosses the whole form, not only its frame.
    InvalidateForm();
  } else {
    InvalidateFrameBands();
  }
  // Exact comparison works here because AnimApproach snaps to 0 and 1.
  const bool settled = fGlowLevel == (fHover ? 1.0f : 0.0f) && fFocusLevel == (fActiveLook ? 1.0f : 0.0f) &&
                       fAppearanceLevel >= 1;
  if (settled) {
    fStepping = false;
    AnimTimerRemove(MakeProc<&TVectorForm::FrameAnimStep>(this));
  }
}

void TVectorForm::InvalidateFrameBands() {
  TDispMetrics* metrics = Metrics();
  const int32_t line = metrics->ThinLineWidth, w = Width(), h = Height();
  InvalidateFormRect({0, 0, w, line});
  InvalidateFormRect({0, 0, line, h});
  // On a sizable form the right and bottom bands are as wide as the border, to take in the corner
  // grip.
  const int32_t band = SizableWithFrame() ? std::max({fNCBorder.Right, fNCBorder.Bottom, line}) : line;
  InvalidateFormRect({0, h - band, w, h});
  InvalidateFormRect({w - band, 0, w, h});
}

void TVectorForm::SetFrameHover(bool on) {
  if (FancyAnimationsLevel <= 1 || on == fHover) return;
  fHover = on;
  StartFrameStep();
}

void TVectorForm::StartFocusAnim() { StartFrameStep(); }

void TVectorForm::StartAppearanceAnim() {
  // A running sweep is not restarted; a caller that wants a fresh one sets the level to 1 first,
  // as Dispatch does for modal forms.
  if (fAppearanceLevel < 1 || fNCBorder.Top <= 0) return;
  fAppearanceLevel = 0;
  StartFrameStep();
}

void TVectorForm::CancelAppearanceAnim() {
  if (fAppearanceLevel >= 1) return;
  fAppearanceLevel = 1;
  InvalidateForm();
}

void TVectorForm::UpdateFocusColour() {
  if (CaptionBar) CaptionBar->SetFocusLevel(fFocusLevel);
  TColor back;
  int32_t opacity;
  // The controls get the colour as painted, brightened for the lost focus, and not the plain
  // Color().
  BackgroundFillParams(back, opacity);
  NotifyControls(CM_PARENTCOLORCHANGED, 1, intptr_t(back));
  if (OnFocusFX) OnFocusFX(this);
}

void TVectorForm::SetActiveState(bool active) {
  fActiveLook = active;
  // The message comes back through Dispatch, which starts the focus animation.
  Perform(WM_NCACTIVATE, active ? 1 : 0, 0);
}

void TVectorForm::SetFullFocusLook() {
  // Jumps to the focused look without animating.
  fFocusLevel = 1;
  UpdateFocusColour();
}

void TVectorForm::HandleShowing(TMessage& m) {
  TUnpaintedWPForm::Dispatch(m);
  if (Showing()) {
    if (FancyAnimationsLevel > 2 && !(Options & wpNoBorderAnimOnShow) && !Maximized()) StartAppearanceAnim();
    AnimTimerKick();
  } else {
    // Hiding stops the timer and resets the levels, so the next showing begins unfocused, without
    // glow and with no half-finished sweep.
    fStepping = false;
    AnimTimerRemoveObject(this);
    fGlowLevel = 0;
    fFocusLevel = 0;
    fAppearanceLevel = 1;
  }
  UpdateFocusColour();
}

void TVectorForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: m.Result = 0; return;  // the whole window is client area
    case WM_NCHITTEST: m.Result = HTCLIENT; return;
    case WM_NCACTIVATE:
      fActiveLook = m.WParam != 0;
      TUnpaintedWPForm::Dispatch(m);
      StartFocusAnim();
      if (fActiveLook && (FormState & fsModal) && FancyAnimationsLevel > 1) {
        // Counts a running sweep as finished so that StartAppearanceAnim begins again.
        fAppearanceLevel = 1;
        StartAppearanceAnim();
      }
      return;
    case WM_ACTIVATE:
      // The frame follows the activation even where no separate non-client message comes.
      if (((m.WParam & 0xFFFF) != WA_INACTIVE) != fActiveLook) {
        // Reached only when the look differs, so after a WM_NCACTIVATE with the same state nothing
        // is started twice.
        fActiveLook = (m.WParam & 0xFFFF) != WA_INACTIVE;
        StartFocusAnim();
      }
      break;
    case WM_CAPTURECHANGED:
      TUnpaintedWPForm::Dispatch(m);
      // Losing the capture to another window, or to none, ends the drag; the form taking it itself
      // at the start of a drag does not.
      if (HWND(m.LParam) != fHandle) EndFrameDrag();
      return;
    case CM_COLORCHANGED:
      // The glow and sweep colours derive from the form's colour and have to follow it.
      UpdateColours();
      break;
    // HandleShowing passes the message on itself, so it must not reach the inherited call below.
    case CM_SHOWINGCHANGED: HandleShowing(m); return;
    case WM_TABLET_QUERYSYSTEMGESTURESTATUS: {
      // No system sends it here; kept for a platform that does.
      TPoint p = ScreenToClient(LParamToPoint(m.LParam));
      if (FrameHitTest(p.X, p.Y) != 0 && !ControlAtPos(p, false)) {
        m.Result = 1671961;
        return;
      }
      break;
    }
    default: break;
  }
  TUnpaintedWPForm::Dispatch(m);
}

// ---- TChildVectorForm --------------------------------------------------------------------------

TChildVectorForm::TChildVectorForm(TComponent* owner) : TVectorForm(owner) {
  SetTabStop(true);
  // With this option FrameMouseMove handles pending paint messages after each sizing step.
  Options |= wpNoFlickerSizing;
}

void TChildVectorForm::ShowAndActivate() {
  Show();
  BringToFront();
  // Only a docked form, one with a parent, needs this extra activation.
  if (Parent()) ActivateChildForm();
}

void TChildVectorForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_SETFOCUS && Parent()) {
    FocusDockedChildForm(this);
  } else if (m.Msg == WM_SIZE && Parent()) {
    TVectorForm::Dispatch(m);
    // A maximized docked form is anchored to all four sides and so follows its parent's size;
    // otherwise it keeps its distance from the top-left. This comes after the inherited handling,
    // and the return keeps the message from being dispatched twice.
    SetAnchors(Maximized() ? akLeft | akTop | akRight | akBottom : akLeft | akTop);
    return;
  } else if (m.Msg == WM_WINDOWPOSCHANGED && Parent()) {
    // The parent's painting keeps off the area this window covers: moved, sized, shown or
    // hidden, that area is measured again, so the place it left is painted.
    InvalidatePaintList(Parent());
  }
  TVectorForm::Dispatch(m);
}

}  // namespace kw
