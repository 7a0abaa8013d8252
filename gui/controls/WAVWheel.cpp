/*
 * Shows a wheel either through a handler or as a frame from a strip. TWAVWheel::Paint scales
 * DisplayPos to a fractional frame number, and DrawWheelFrame splits that into two neighbouring
 * frames and a weight. Alpha-blended 32-bit strips mix the two in a scratch image first; the
 * others draw one frame on the target and lay the second over it. A scratch image acquired here
 * must be released on every way out.
 */
#include "gui/controls/WAVWheel.h"

#include <algorithm>
#include <cmath>

#include "core/VectorTypes.h"
#include "gui/base/DispMetrics.h"

namespace kw {

TPaintWheel::TPaintWheel(TComponent* owner) : TCustomWheel(owner) {}

void TPaintWheel::SetPressed(bool pressed) {
  // Compared before the inherited call, which stores the new state and does not itself repaint
  // when no highlight follows.
  if (pressed != Pressed()) Invalidate();
  TCustomWheel::SetPressed(pressed);
}

void TPaintWheel::Paint() {
  if (OnPaint) OnPaint(this);
}

TWAVWheel::TWAVWheel(TComponent* owner) : TCustomWheel(owner) {}

void TWAVWheel::SetBmpList(TDIBmpList* list) {
  fBmpList = list;
  if (list && list->Glyph()) SetTransparent(list->Glyph()->DrawMode != dmNormal);
  Invalidate();
}

void TWAVWheel::ChangeScale(int32_t m, int32_t d) {
  TCustomWheel::ChangeScale(m, d);
  if (m == d || !fBmpList) return;
  const TDispMetrics* metrics = GetControlDispMetrics(this);
  fBmpList->SetPixelsPerInch(metrics ? metrics->PPI : 96);
}

void TWAVWheel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib || !fBmpList || !fBmpList->Glyph()) return;
  const int32_t n = fBmpList->Glyph()->GetCellCount();
  if (n < 1) return;
  DrawWheelFrame(*dib, 0, 0, (n - 1) * DisplayPos());
}

void TWAVWheel::DrawWheelFrame(TDIB& target, int32_t x, int32_t y, double pos) {
  TDIBmp* strip = fBmpList ? fBmpList->Glyph() : nullptr;
  if (!strip || strip->GetEmpty()) return;
  const int32_t n = strip->GetCellCount();
  if (n < 1 || !std::isfinite(pos)) return;
  // The remainder of a negative number is negative in C++, hence the second step: -1 with 64
  // frames gives 63.
  auto wrap = [n](int64_t i) { return int32_t(((i % n) + n) % n); };
  if (Options() & wwNoVisSmoothing) {
    strip->DrawCell(target, x, y, wrap(int64_t(std::nearbyint(pos))));
    return;
  }
  const int32_t a = wrap(int64_t(std::trunc(pos)));
  const int32_t b = a + 1 == n ? 0 : a + 1;
  // Position 12.25 gives frames 12 and 13 with t = 64. On the last frame b wraps to 0, but a whole
  // position has t = 0, so frame 0 gets no weight.
  const int32_t t = int32_t(std::nearbyint((pos - std::trunc(pos)) * 255));
  const TRect ra = strip->GetCellRect(a), rb = strip->GetCellRect(b);
  const int32_t w = ra.Width(), h = ra.Height();
  if (strip->BitCount() == 32 && strip->DrawMode == dmAlphaBlend) {
    TRect frame{x, y, x + w, y + h};
    if (!target.ClipToClipRect(frame)) return;
    TDIB* scratch = AcquireTempDIB(frame.Width(), frame.Height(), true);
    if (!scratch) return;
    const int32_t dx = frame.Left - x, dy = frame.Top - y;
    // Frame B over frame A at T / 255: the visible part of the blend of the two.
    const TRect partB{rb.Left + dx, rb.Top + dy, rb.Left + dx + frame.Width(), rb.Top + dy + frame.Height()};
    strip->AlphaComp(*strip, ra.Left + dx, ra.Top + dy, *scratch, 0, 0, partB, AlphaOver, t, 255);
    scratch->DrawAlpha(target, frame.Left, frame.Top, {0, 0, frame.Width(), frame.Height()}, 256);
    ReleaseTempDIB(scratch);
    return;
  }
  TDIB* scratch = AcquireTempDIB(std::max(1, Width()), std::max(1, Height()), true);
  if (!scratch) return;
  // Only the control's own area of the scratch is cleared and drawn: a reused one may be larger.
  const TRect clip = MeetRects(target.GetClipRect(), {0, 0, std::max(1, Width()), std::max(1, Height())});
  if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) {
    ReleaseTempDIB(scratch);
    return;
  }
  // A reused scratch holds old pixels: outside frame B it must be clear to leave frame A.
  if (strip->DrawMode != dmNormal) target.CopyTo(*scratch, clip.Left, clip.Top, clip);
  else scratch->FillRect(clip, 0, 256);
  // Frame A must not reach the target before the copy above, or frame B would be drawn over A
  // instead of over the bare background.
  strip->DrawCell(target, x, y, a);
  strip->DrawCell(*scratch, x, y, b);
  scratch->AlphaCompTo(target, clip.Left, clip.Top, clip, AlphaOver, t);
  ReleaseTempDIB(scratch);
}

}  // namespace kw
