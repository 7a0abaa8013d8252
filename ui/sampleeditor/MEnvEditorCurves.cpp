// The editor frame's curve mode: the curve painted column by column with its fill, points and
// tension handles, and edited by mouse: points added, moved and deleted, tensions dragged,
// and strokes that draw or erase points in step editing. Every edit saves an undo step first
// and runs inside the update protocol.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "audio/EnvelopeStroke.h"
#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "gui/base/VectorRenderer.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// One minus 2^-24, the last float step below 1. From here on DrawSegment takes the segment's end
// level itself, without asking for the shape.
constexpr double kShapeEnd = 1.0 - 1.0 / 16777216;
// Means no stroke position yet. It lies outside any real mouse x, so CurveStrokeTo can recognise
// its first call by it.
constexpr int32_t kNoStroke = 0x7FFFFFFF;
// Cursors of the curve view: plain, step editing, over a point, over a tension handle.
constexpr TCursor kCurveCursor = 100, kStepCursor = 101, kPointCursor = 102, kHandleCursor = 103;

// Factor for drawn sizes and hit distances; 1 when the control has no metrics.
float ViewScale(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? m->Scale : 1.f;
}

// Factor for mouse travel in tension drags, kept apart from the drawing scale above.
float ViewTrueScale(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? m->TrueScale : 1.f;
}

// Shapes that bend both halves of the segment: the handle sits at half the level.
bool HandleAtHalfLevel(uint8_t type) {
  return type == kCurveDouble || type == kCurveStairs || type == kCurveSmoothStairs || type == kCurvePulse ||
         type == kCurveWave || type == kCurveDouble2 || type == kCurveDouble3;
}

// A code point of the glyph font's private area as UTF-8.
std::string GlyphText(char32_t c) {
  // The three-byte form of UTF-8, valid from U+0800 to U+FFFF. U+F0A3 becomes EF 82 A3.
  return {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

}  // namespace

// ---- layout and painting -------------------------------------------------------------------

void TMEnvEditor::ApplyCurveColourSet() {
  if (!AlternateColours) return;
  Palette[0] = ColorAdd(0xFF9FA8AD, 40);
  Palette[1] = 0xFFFFA830;
  // Entries 0 and 1 are the line's normal and held colours, 3 and 4 the points'. The latter are
  // derived from the former, so they must be set after them.
  Palette[3] = ColorAdd(Palette[0], 16);
  Palette[4] = ColorAdd(Palette[1], 16);
  Palette[5] = ColorAdd(Palette[2], 48);
}

// Works out where each point stands in the view. Tension handles are not placed here: their
// positions come from DrawSegment during the paint.
void TMEnvEditor::LayoutEnvelope(int32_t) {
  const TCustomMEnvelope& e = *fEnvelope;
  const int32_t n = int32_t(e.Points.size());
  VisPoints.assign(size_t(n), {});
  const auto* env = dynamic_cast<const TMEnvelope*>(fEnvelope);
  // Without a sustain point the last point takes its role, so no point counts as release.
  const int32_t decay = e.DecayPoint, sustain = e.SustainPoint >= 0 ? e.SustainPoint : n - 1;
  double t = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TMEnvPoint& p = e.Points[size_t(i)];
    double offset = p.TimeOffset, value = p.Value;
    if (env && ADSRSection >= 0) {
      // The held wheel's section is shown as it will sound.
      const bool attack = decay < 0 || i <= decay;
      // The sections follow the markers: attack up to the decay point, or everything if there is
      // none, then decay up to sustain, then release. With decay 1 and sustain 3 of five points,
      // section 1 scales the offsets of points 2 and 3, and section 3 that of point 4. Only local
      // copies are scaled; the curve keeps its values.
      if (ADSRSection == 0 && attack) offset *= env->KnobScales[0];
      else if (ADSRSection == 1 && !attack && i <= sustain) offset *= env->KnobScales[1];
      else if (ADSRSection == 3 && !attack && i > sustain) offset *= env->KnobScales[3];
      else if (ADSRSection == 2 && !attack) value += p.Weight * env->KnobScales[2];
    }
    // Times are running sums of offsets, so a scaled offset shifts all the points after it as
    // well.
    t += offset;
    // MinValue may be the greater of the two, and std::clamp requires its limits in order.
    value = std::clamp(value, std::min(e.MinValue, e.MaxValue), std::max(e.MinValue, e.MaxValue));
    TMEnvVisPoint& v = VisPoints[size_t(i)];
    v.X = double(TimeToX(t));
    v.Y = LevelOrigin - value * PixelsPerLevel;
  }
  // Crowded points fade: up to four close neighbours keep a point whole, 32 hide it.
  for (int32_t i = 0; i < n; ++i) {
    // Points are in time order, so each scan can stop at the first neighbour more than 3 pixels
    // away. It also stops after 32 per side, which bounds the cost. 18 neighbours give 1 - 14 / 28
    // = 0.5.
    int32_t count = 0;
    const double x = VisPoints[size_t(i)].X;
    for (int32_t j = i - 1, k = 0; j >= 0 && k < 32 && std::fabs(VisPoints[size_t(j)].X - x) <= 3; --j, ++k) ++count;
    for (int32_t j = i + 1, k = 0; j < n && k < 32 && std::fabs(VisPoints[size_t(j)].X - x) <= 3; ++j, ++k) ++count;
    VisPoints[size_t(i)].Visibility = std::clamp(1.0f - float(count - 4) / 28.0f, 0.0f, 1.0f);
  }
}

// Paints from back to front: marker flags, loop, curve with its fill, handles, points. The layout
// comes first because everything after reads VisPoints, and the segments come before the handles
// because DrawSegment decides where those are.
void TMEnvEditor::PaintCurve(TDIB& dib, int32_t, int32_t) {
  if (fEnvelope->Points.empty()) return;
  const int32_t w = dib.GetWidth();
  const float s = ViewScale(EnvVisual);
  LayoutEnvelope(w);
  // Disabled curves use a second colour set that starts 19 entries later. Inside a set, base 0 is
  // the line and base 3 the points.
  const int32_t set = fEnvelope->Enabled != 0 ? 0 : 19;
  const bool enabled = set == 0;
  const auto colourFor = [&](int32_t base, int32_t i) {
    int32_t k = 0;
    // The entry after the base is the held variant, used while this point or its handle is being
    // dragged.
    if (MouseHeld && i == HotPoint && HotPart <= 1) k = 1;
    return Palette[size_t(set + base + k)];
  };
  PaintMarkerFlags(dib);
  // The loop's columns are lightened in green, under the curve.
  const int32_t loopEnd = fEnvelope->GetLoopEndIndex();
  if (fEnvelope->LoopStartPoint >= 0 && loopEnd >= fEnvelope->LoopStartPoint && loopEnd < int32_t(VisPoints.size())) {
    const TRect clip = dib.GetClipRect();
    // Limited to the clip rectangle, so a loop reaching far outside the view costs no more than
    // the visible part.
    const int32_t a = std::max(int32_t(VisPoints[size_t(fEnvelope->LoopStartPoint)].X), clip.Left);
    const int32_t b = std::min(int32_t(VisPoints[size_t(loopEnd)].X) + 1, clip.Right);
    const int32_t mode = dib.DrawMode();
    dib.SetDrawMode(DrawModeAdd);
    if (b > a) dib.FillRect({a, clip.Top, b, clip.Bottom}, 0x00000A00u, 256);
    // The mode found on entry is put back, since what follows must not be drawn additively.
    dib.SetDrawMode(mode);
  }
  double baseline = fEnvelope->Center;
  // A one-sided curve whose lowest level lies above Center is filled from that level: with Center
  // 0 and MinValue 0.25 the baseline is 0.25.
  if (!Bipolar && fEnvelope->MinValue > baseline) baseline = fEnvelope->MinValue;
  const int32_t fillRow = int32_t(LevelToY(baseline));
  // Passed by reference through all the segments, so the first column drawn of the whole curve is
  // treated apart, not the first of each segment.
  bool firstColumn = true;
  // Prepares the pen that DrawSegment then moves on column by column, so it has to run before the
  // loop.
  if (EditKind == 1) PaintRenderedEnvelope();
  for (int32_t i = 1; i < int32_t(VisPoints.size()); ++i) {
    const uint32_t line = colourFor(0, i);
    DrawSegment(dib, i, line, enabled ? ColorScale(line, int32_t(Palette[38])) : 0, fillRow, firstColumn);
  }
  // Switched off again so that the pen is live for this one pass over the segments.
  fRendered.On = false;
  if (!ShowPoints) return;
  // Tension handles: a ring, filled while its tension is dragged.
  const float outer = 3.5f * s + 0.5f;
  for (int32_t i = 1; i < int32_t(VisPoints.size()); ++i) {
    const TMEnvVisPoint& v = VisPoints[size_t(i)];
    if (v.HandleX == kHiddenHandle) continue;
    const TMEnvVisPoint& a = VisPoints[size_t(i - 1)];
    // A handle close to one of its segment's ends would cover the point, so it fades with the
    // distance: whole from 11 pixels, half at 8.5, gone at 6. DrawSegment hides it by the same
    // formula.
    const double d = std::min(std::hypot(v.HandleX - a.X, v.HandleY - a.Y), std::hypot(v.HandleX - v.X, v.HandleY - v.Y));
    const float opacity = v.Visibility * float(d < 11 ? 1 - (11 - d) * 0.2 : 1);
    const uint32_t c = colourFor(0, i);
    if (MouseHeld && HotPart == 1 && i == HotPoint) {
      // The disc grows with the tension, from 2.5 units at 0 to 4.4 at either extreme, before
      // scaling.
      const float r = (1.9f * std::fabs(fEnvelope->Points[size_t(i)].Tension) + 2.5f) * s + 0.5f;
      dib.FillDiscAA(c, float(v.HandleX), float(v.HandleY), 0, r, opacity);
    } else {
      dib.FillDiscAA(c, float(v.HandleX), float(v.HandleY), outer - s, outer, opacity);
    }
  }
  for (int32_t i = 0; i < int32_t(VisPoints.size()); ++i) {
    const TMEnvVisPoint& v = VisPoints[size_t(i)];
    // The margin keeps points whose disc or glow reaches into the view from the side.
    if (v.X < -32 || v.X > w + 32) continue;
    const bool dragged = MouseHeld && i == HotPoint && HotPart == 0;
    const uint32_t c = colourFor(3, i);
    if (dragged) dib.FillGlowRingAA(c, float(v.X), float(v.Y), 7 * s, 12 * s, 0.25f, 1);
    DrawPoint(dib, v, dragged ? 3.55 : 2.65, c, dragged ? 1.0f : v.Visibility);
  }
}

void TMEnvEditor::PaintMarkerFlags(TDIB& dib) {
  const TCustomMEnvelope& e = *fEnvelope;
  const float s = ViewScale(EnvVisual);
  const int32_t h = dib.GetHeight(), w = dib.GetWidth();
  const int32_t flagW = int32_t(9 * s), flagH = int32_t(15 * s), near = int32_t(10 * s), rise = int32_t(17 * s);
  if (!GlyphFont) SetupFonts();
  const uint32_t colour = ColorAdd(BaseColour, -16) | 0xFF000000u;
  const uint32_t glyphColour = ColorAdd(colour, -112);
  TVectorRenderer* rr = nullptr;
  int32_t row = h;  // the bottom of the next flag
  double lastX = -1e300;
  for (int32_t i = 0; i < int32_t(VisPoints.size()) && i < int32_t(e.Points.size()); ++i) {
    // Four entries suffice: three markers and one arpeggiator break. Glyphs 0 to 2 stand for
    // decay, loop start and sustain, and 3 to 5 for breaks 1 to 3.
    int32_t glyphs[4], count = 0;
    if (i == e.DecayPoint) glyphs[count++] = 0;
    if (i == e.LoopStartPoint) glyphs[count++] = 1;
    if (i == e.SustainPoint) glyphs[count++] = 2;
    const uint8_t arp = e.Points[size_t(i)].ArpBreak;
    if (arp >= 1 && arp <= 3) glyphs[count++] = 2 + arp;
    if (count == 0) continue;
    const double x = VisPoints[size_t(i)].X;
    // Flags of points close together stack upwards, and start at the bottom again when the
    // stack would leave the view.
    if (std::fabs(x - lastX) >= near) row = h;
    lastX = x;
    int32_t lowest = row;
    for (int32_t k = 0; k < count; ++k) {
      // With a scale of 1 and a height of 100, the flags' feet stand at 100, 83, 66, 49, 32 and
      // 15. The next would be at -2, so it starts at the bottom again.
      if (row - flagH < 0) row = h;
      if (k == 0) lowest = row;
      // Flags outside the view are not drawn, yet they still move the row below, so the stacking
      // does not change as the view scrolls.
      if (x >= -32 && x <= w + 32) {
        // The renderer is set up at the first visible flag, so a view without flags does without
        // it.
        if (!rr) {
          rr = dib.InitVectorRenderer();
          rr->NoLine();
          rr->SetFillColor(SwapRB(colour));
        }
        // The pennant: a straight staff side and a notched right side.
        const double l = x, t = row - flagH, r = x + flagW, b = row;
        rr->NewPath();
        rr->MoveTo(l, t);
        rr->LineTo(r, t);
        rr->QuadTo(l + flagW * 0.45, t + flagH * 0.25, l + flagW * 0.5, t + flagH * 0.4);
        rr->LineTo(l + flagW * 0.5, t + flagH * 0.6);
        rr->QuadTo(l + flagW * 0.45, t + flagH * 0.75, r, b);
        rr->LineTo(l, b);
        rr->ClosePath();
        rr->Render(RenderFill);
        // The marker's glyph ends left of the staff, level with the flag's foot.
        dib.DrawTextAt(*GlyphFont, GlyphText(char32_t(0xF0A3 + glyphs[k])), int32_t(x) - 1, row, 1 | 16,
                       glyphColour, 256);
      }
      row -= rise;
    }
    // The staff: from the top of the view down to the point's lowest flag.
    const int32_t cx = int32_t(std::floor(x));
    if (cx >= 0 && cx < w) dib.FillRect({cx, 0, cx + 1, lowest}, colour, 256);
  }
}

void TMEnvEditor::PaintRenderedEnvelope() {
  // Sets up the pen for the LFO's output and draws nothing itself. The pen is reset first, so
  // every early return leaves it off.
  TRenderedPen& pen = fRendered;
  pen = TRenderedPen{};
  const auto* lfo = dynamic_cast<const TMLFO*>(fEnvelope);
  if (!lfo || VisPoints.empty() || !(lfo->TimeBase > 0)) return;
  pen.On = true;
  pen.Centre = std::nearbyint(LevelToY(0.5) * 4096) / 4096;
  pen.Phase = LFOShapeZeroPhase(lfo->Shape) + lfo->PhaseOffset;
  // The phase advance for half a pixel. The phase is a 32-bit counter that wraps at one cycle, so
  // the step is reduced modulo 2^32 before conversion.
  pen.Step = uint32_t(int64_t(std::fmod(std::nearbyint(lfo->PhaseInc / lfo->TimeBase * TimePerPixel * 0.5), 4294967296.0)));
  double x = std::floor(VisPoints[0].X);
  if (x < -2) {
    // The phase runs on through the columns left of the view.
    const double skipped = (-2 - x) * 2;
    // The same phase as if the skipped half steps had been drawn: starting at -102 skips 200 of
    // them. Without it the shape would slide against the curve while scrolling.
    pen.Phase += uint32_t(int64_t(std::fmod(skipped * pen.Step, 4294967296.0)));
    x = -2;
  }
  pen.HalfX = int64_t(x) * 2;
  uint32_t colour = SwapRB(ColorAdd(BaseColour, -16)) | 0xFF000000u;
  if (MouseHeld && HotPart == kHotLFOOutput) colour = ColorAdd(colour, 48);
  pen.Colour = colour;
}

void TMEnvEditor::DrawRenderedSpan(TDIB& dib, int32_t x, float mid) {
  // Moves the pen up to column x, with mid as the curve's row there. The distance from the centre
  // is the LFO's depth at this time, so the curve acts as the envelope of the drawn wave.
  TRenderedPen& pen = fRendered;
  const auto& lfo = static_cast<const TMLFO&>(*fEnvelope);
  // With the centre at 100, a mid of 60 becomes 62 and the depth 38, while a mid of 101.5 becomes
  // 100 and the depth 0.
  const double c = pen.Centre;
  // A depth within two pixels of the centre draws a flat line.
  const double m = mid + std::clamp(c - mid, -2.0, 2.0);
  const double a = (c - m) * (fOwnerLink ? fOwnerLink->LevelScale() : 1.0);
  // Two half steps per column. Neighbouring segments can share a column, and the second call for
  // it finds the pen already past, so nothing is drawn twice.
  for (; pen.HalfX < 2 * (int64_t(x) + 1); ++pen.HalfX) {
    const uint32_t next = pen.Phase + pen.Step;
    const double p = GetLFOShapeValue(lfo.Shape, pen.Phase), q = GetLFOShapeValue(lfo.Shape, next);
    double lo = std::min(c - p * a, c - q * a), hi = std::max(c - p * a, c - q * a);
    // Unsigned overflow marks the end of a cycle: the next phase is then smaller than the present
    // one.
    if (next < pen.Phase) {
      // The phase wrapped: the line passes through the end of the shape's period.
      const double e = c - GetLFOShapeValue(lfo.Shape, 0xFFFFFFFFu) * a;
      lo = std::min(lo, e);
      hi = std::max(hi, e);
    }
    pen.Phase = next;
    TPeakRange& range = pen.Span;
    if (pen.First) range = {float(lo), float(lo), float(hi), float(hi), float(lo), float(hi)};
    UpdatePeakRange(range, 0, pen.First ? 1 : 0, float(lo), float(hi));
    pen.First = false;
    // The half step's span is shared by the two columns around the pen (201 opacity steps).
    const int64_t column = pen.HalfX >> 1;
    // An even half step belongs wholly to its column, 200 of 200. An odd one lies between two
    // columns and gives 100 to each, which is 128 of 256 opacity below.
    const int32_t right = (pen.HalfX & 1) ? 100 : 0;
    for (const auto& [cx, share] : {std::pair<int64_t, int32_t>{column, 200 - right}, {column + 1, right}}) {
      if (share == 0 || cx < 0 || cx >= dib.GetWidth()) continue;
      DrawWaveColumnAA(dib, int32_t(cx), pen.Colour, range.PrevTop, range.Top, range.PrevBottom, range.Bottom, 0,
                       share * 256 / 200);
    }
  }
}

void TMEnvEditor::DrawPoint(TDIB& dib, const TMEnvVisPoint& p, double r, uint32_t colour, float opacity) {
  if (opacity <= 0) return;
  const float s = ViewScale(EnvVisual);
  // A dark disc under a smaller coloured one leaves an outline. At r = 2.65 and scale 1 the radii
  // are 3.65 and 2.65.
  dib.FillDiscAA(ColorScale(colour, 32) | 0xFF000000u, float(p.X), float(p.Y), 0, float((r + 0.5) * s + 0.5), opacity);
  dib.FillDiscAA(colour, float(p.X), float(p.Y), 0, float((r - 0.5) * s + 0.5), opacity);
}

void TMEnvEditor::DrawSegment(TDIB& dib, int32_t i, uint32_t colour, uint32_t fill, int32_t fillRow,
                              bool& firstColumn) {
  TMEnvVisPoint& b = VisPoints[size_t(i)];
  const TMEnvVisPoint& a = VisPoints[size_t(i - 1)];
  // Hidden first, so that every early return below leaves the segment without a handle to draw or
  // hit.
  b.HandleX = b.HandleY = kHiddenHandle;
  const int32_t w = dib.GetWidth();
  const double x0 = a.X, x1 = b.X, y0 = a.Y, y1 = b.Y;
  if (x1 < -32 || x0 >= w + 32) return;
  const TMEnvPoint& p = fEnvelope->Points[size_t(i)];
  // A later segment starts in the column where the one before ended. The fill is additive, so
  // filling that column again would leave a brighter stripe; the first column is therefore skipped
  // below.
  const bool firstOfLater = i > 1;
  TPeakRange range;
  bool segmentStart = true;
  const int32_t savedMode = dib.DrawMode();
  const auto column = [&](int32_t x, float lo, float hi) {
    // The curve's first column has no neighbour to join, so the range starts from its own extent.
    if (firstColumn) {
      range.PrevTop = range.Top = lo;
      range.PrevBottom = range.Bottom = hi;
      range.LastA = lo;
      range.LastB = hi;
    }
    UpdatePeakRange(range, 0, firstColumn ? 1 : 0, lo, hi);
    DrawWaveColumnAA(dib, x, colour, range.PrevTop, range.Top, range.PrevBottom, range.Bottom, 0, 256);
    // The fill runs from the line's edge to the baseline and never under the line.
    if (fill && !(segmentStart && firstOfLater)) {
      const float top = std::min(range.PrevTop, range.Top), bottom = std::max(range.PrevBottom, range.Bottom);
      dib.SetDrawMode(DrawModeAdd);
      // The fill lies below the line if the baseline is lower, above it if higher. Where the line
      // crosses the baseline, neither applies.
      if (fillRow > bottom) dib.FillRect({x, int32_t(std::lround(bottom + 0.5f)), x + 1, fillRow + 1}, fill, 256);
      else if (fillRow < top) dib.FillRect({x, fillRow, x + 1, int32_t(std::lround(top - 0.5f))}, fill, 256);
      dib.SetDrawMode(savedMode);
    }
    firstColumn = false;
    segmentStart = false;
    // The LFO's output follows the middle of the line in each column, right after the column
    // itself is drawn.
    if (fRendered.On) DrawRenderedSpan(dib, x, (lo + hi) * 0.5f);
  };
  // Points at the same time make a vertical line in a single column. This also keeps the zero
  // width out of the divisions below.
  if (x1 == x0) {
    column(int32_t(std::max(x0, 0.0)), float(std::min(y0, y1)), float(std::max(y0, y1)));
  } else {
    int32_t sub = 1;
    if (p.CurveType == kCurvePulse || p.CurveType == kCurveWave) {
      const double periods = std::max(fEnvelope->GetStepCount(i), 0) + 1;
      // Pulses and waves can pass several periods in a few pixels, so a column takes the extremes
      // of several samples. 8 periods over 58 pixels give 8 * 29 / 58 = 4 samples.
      sub = std::clamp(int32_t(std::nearbyint(periods * 29 / (x1 - x0))), 1, 77);
    }
    const double span = x1 - x0;
    const int32_t from = int32_t(std::max(x0, -3.0)), to = int32_t(std::min(x1, double(w + 3)));
    for (int32_t x = from; x <= to; ++x) {
      const double u = (x + 1 - x0) / span;
      float lo = 1e30f, hi = -1e30f;
      for (int32_t k = 0; k < sub; ++k) {
        // Spreads the samples evenly around the column's position: one sample sits on it, four lie
        // at -0.375, -0.125, 0.125 and 0.375 of a pixel.
        const double h = u + (k + 0.5 - sub * 0.5) / (sub * span);
        // The end is given exactly 1, so the line meets the next point. Positions before the start
        // are held at 0.
        const double f = h >= kShapeEnd ? 1.0 : fEnvelope->ShapeAt(i, std::max(h, 0.0));
        const float y = float(y0 + f * (y1 - y0));
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
      column(x, lo, hi);
    }
  }
  // The tension handle at the middle of the segment, fading out near its ends.
  if (!ShowPoints || p.CurveType == kCurveHold) return;
  const double hx = (x0 + x1) / 2;
  const double fraction = HandleAtHalfLevel(p.CurveType) ? 0.5 : fEnvelope->ShapeAt(i, 0.5);
  const double hy = y0 + fraction * (y1 - y0);
  const double d = std::min(std::hypot(hx - x0, hy - y0), std::hypot(hx - x1, hy - y1));
  const double opacity = b.Visibility * (d < 11 ? 1 - (11 - d) * 0.2 : 1);
  if (opacity <= 0) return;
  // Whole pixels. Painting, hit-testing and the return of the cursor after a drag all read these.
  b.HandleX = std::nearbyint(hx);
  b.HandleY = std::nearbyint(hy);
}

// ---- hit-testing and hints -----------------------------------------------------------------

int32_t TMEnvEditor::HitRadius() const {
  // Input device type 1 gets a wider reach: 20 units instead of 8, so 30 instead of 12 pixels at a
  // scale of 1.5.
  return int32_t((InputDeviceType == 1 ? 20 : 8) * ViewScale(EnvVisual));
}

// Sets HotPoint, HotPart and the cursor for a place in the view. HotPart is 0 for a point, 1 for
// the tension handle of the segment ending at HotPoint, or kHotLFOOutput with HotPoint at -1.
void TMEnvEditor::HitTestPoints(int32_t x, int32_t y) {
  HotPoint = -1;
  HotPart = 0;
  if (!fEnvelope) return;
  // After an edit the layout may lag behind the curve; the indices found here must fit the curve's
  // own points.
  if (VisPoints.size() != fEnvelope->Points.size()) LayoutEnvelope(EnvVisual->Width());
  const double r = HitRadius();
  double best = 1e300;
  const auto test = [&](double px, double py, int32_t i, int32_t part) {
    if (std::fabs(px - x) > r || std::fabs(py - y) > r) return;
    const double d = std::hypot(px - x, py - y);
    // The nearest candidate wins, and on equal distance the one tested first, so a point goes
    // before a handle.
    if (d < best) {
      best = d;
      HotPoint = i;
      HotPart = part;
    }
  };
  // Step editing draws over the points, so they cannot be grabbed. Handles stay reachable there
  // while snap is on.
  if (!StepEditing)
    for (int32_t i = 0; i < int32_t(VisPoints.size()); ++i) test(VisPoints[size_t(i)].X, VisPoints[size_t(i)].Y, i, 0);
  if (!StepEditing || Snap)
    for (int32_t i = 1; i < int32_t(VisPoints.size()); ++i)
      if (VisPoints[size_t(i)].HandleX != kHiddenHandle)
        test(VisPoints[size_t(i)].HandleX, VisPoints[size_t(i)].HandleY, i, 1);
  // Away from points and handles an LFO's output can be dragged to move its phase.
  if (HotPoint < 0 && dynamic_cast<TMLFO*>(fEnvelope) && !fEnvelope->Points.empty()) HotPart = kHotLFOOutput;
  if (!Frozen)
    EnvVisual->SetCursor(HotPoint < 0 ? (StepEditing ? kStepCursor : kCurveCursor)
                                      : (HotPart == 1 ? kHandleCursor : kPointCursor));
}

void TMEnvEditor::ShowPointHint(int32_t x, int32_t y) {
  if (!fEnvelope) return;
  if (Frozen) {
    // A frozen curve reads as a transfer function: what comes out for the time under the mouse.
    const double t = std::clamp(XToTime(x), 0.0, std::max(ContentLength, 0.0));
    const double out = fEnvelope->GetValueAt(t) + (Bipolar ? 0.5 : 0.0);
    DoShowHint("^^In: " + FormatValue(0, false, t) + " out: " + FormatValue(1, false, out) + "^");
  } else if (HotPoint >= 0 && HotPart == 1) {
    // HotPoint is the zero-based end of the segment, which equals the one-based number of its
    // start: index 2 reads "Point 2 to 3".
    DoShowHint("^^" + fEnvelope->GetTensionText(HotPoint) + "^" + "Point " + std::to_string(HotPoint) + " to " +
               std::to_string(HotPoint + 1) + " tension");
  } else if (HotPoint >= 0 && HotPart == 0 && fEnvelope->IsPoint(HotPoint)) {
    DoShowHint("^^" + FormatValue(1, false, fEnvelope->Points[size_t(HotPoint)].Value) + "^" + "Point " +
               std::to_string(HotPoint + 1) + "/" + std::to_string(fEnvelope->Points.size()) + ": " +
               FormatValue(0, false, fEnvelope->GetPointTime(HotPoint)));
  } else {
    DoShowHint("^^" + FormatValue(1, false, YToLevel(y)) + "^" + FormatValue(0, false, XToTime(x)));
  }
}

// ---- mouse ---------------------------------------------------------------------------------

double TMEnvEditor::ClampedLevelAt(int32_t y) const {
  // The limits are sorted first, because a curve may run from a greater MinValue down to MaxValue.
  const double lo = std::min(fEnvelope->MinValue, fEnvelope->MaxValue), hi = std::max(fEnvelope->MinValue, fEnvelope->MaxValue);
  return std::clamp(YToLevel(y), lo, hi);
}

namespace {

double SnapToStep(double v, double step) { return step > 0 ? std::nearbyint(v / step) * step : v; }

}  // namespace

void TMEnvEditor::EnvVisualMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A second button pressed during a drag is ignored, so each drag keeps the HotPart it began
  // with.
  if (!fEnvelope || MouseHeld) return;
  // Owners set the buttons without their click: their states count from the press on.
  ModeBtnClick(nullptr);
  // Comes after the mode flags are refreshed, since the test depends on step editing and snap.
  HitTestPoints(x, y);
  const bool scrollable = TimeAxis.Kind != kAxisOwnerPainted;
  const bool hit = HotPoint >= 0;
  // Without an owner-painted axis, a frozen view, the middle button and a left press with Alt on
  // empty ground do not edit, except that Alt is let through in step editing.
  const bool edit = !scrollable || (!Frozen && button != TMouseButton::mbMiddle &&
                                    (button == TMouseButton::mbRight || !(shift & ssAlt) || hit || StepEditing));
  if (!edit || (Frozen && !scrollable)) {
    // A press on a frozen curve also releases the freeze button.
    if (Frozen) FreezeBtn->SetDown(false);
    if (scrollable && !(button == TMouseButton::mbLeft && (shift & ssDouble))) DragState = 2;
    return;
  }
  // Touch has no right button, so a double tap stands in for it: it adds a point on empty ground
  // and deletes one it hits.
  const bool doubleTap = button == TMouseButton::mbLeft && (shift & ssDouble) && (shift & ssTouch);
  if (StepEditing && !(hit && HotPart == 1)) {
    SaveEnvelopeUndo("step editing");
    // The stretch starts inverted, so the first column drawn sets both ends, and an end still
    // below the start means nothing was drawn.
    DrawnStart = 2147483647.0;
    DrawnEnd = -2147483647.0;
    // From here HotPart names the stroke: 2 draws and 3 erases.
    HotPart = button == TMouseButton::mbLeft ? 2 : 3;
    if (HotPart == 2 && !EffectiveSnap(shift)) ShowPoints = false;
    fStrokeX = kNoStroke;
    MouseHeld = true;
    FastDrawing = true;
    CurveStrokeTo(shift, x, y);
    return;
  }
  if (!hit && HotPart == kHotLFOOutput) {
    // The cast holds because HitTestPoints sets kHotLFOOutput only for a curve it has found to be
    // a TMLFO.
    TMLFO& lfo = static_cast<TMLFO&>(*fEnvelope);
    if (button == TMouseButton::mbRight && (shift & ssAlt)) {
      SaveEnvelopeUndo("change LFO phase");
      BeginUpdate(MEUpdate_Points);
      lfo.SetPhaseOffset(0);
      EndUpdate(true);
      InvalidateViews();
      return;
    }
    // Other presses fall through to the code for empty ground, so a right press without Alt still
    // adds a point to an LFO.
    if (button == TMouseButton::mbLeft && !(shift & ssDouble)) {
      SaveEnvelopeUndo("change LFO phase");
      GrabTime = XToTime(x);
      MouseHeld = true;
      ShowPoints = false;
      EnvVisual->SetCursor(crSizeWE);
      InvalidateViews();
      return;
    }
  }
  if (!hit) {
    if (button == TMouseButton::mbLeft && (shift & ssShift) && scrollable && !doubleTap) {
      DragState = 2;
      return;
    }
    if (button == TMouseButton::mbRight || doubleTap) AddCurvePoint(shift, x, y);
    return;
  }
  if (doubleTap || button == TMouseButton::mbRight || (button == TMouseButton::mbLeft && (shift & ssAlt))) {
    // With the left button the left Alt key moves a point and the right one deletes it.
    const bool rightAlt = button == TMouseButton::mbLeft && (shift & ssAlt) && GetKeyState(VK_RMENU) < 0;
    if (HotPart == 1) ResetHotTension();
    else if (doubleTap || rightAlt || (button == TMouseButton::mbRight && (shift & ssAlt))) DeleteHotPoint();
    else if (button == TMouseButton::mbRight) PopupPointMenu(HotPoint);
    // A left press with the left Alt key on a point goes on to the move below. Everything else
    // here was complete in itself.
    if (!(button == TMouseButton::mbLeft && (shift & ssAlt) && HotPart == 0 && !rightAlt)) return;
  }
  MouseHeld = true;
  FastDrawing = true;
  if (HotPart == 0) {
    SaveEnvelopeUndo("move point");
    const TMEnvVisPoint& v = VisPoints[size_t(HotPoint)];
    const TPoint at{int32_t(std::lround(v.X)), int32_t(std::lround(v.Y))};
    // The grab is measured from the point's centre, not from where the button went down, and the
    // cursor is then put there, so the first movement does not make the point jump.
    GrabTime = XToTime(at.X);
    MoveHotPoint(shift, at.X, at.Y);
    const TPoint screen = EnvVisual->ClientToScreen(at);
    SetCursorPos(screen.X, screen.Y);
  } else {
    SaveEnvelopeUndo("move tension");
    const TPoint screen = EnvVisual->ClientToScreen({x, y});
    // If the lock is refused, the drag falls back to plain mouse positions, which is why
    // fLastDragY is set as well.
    fTensionLock = BeginMouseLock(0, screen, shift);
    fTouchDrag = (shift & (ssTouch | ssPen)) != 0;
    // Touch and pen move the tension at twice the finger's travel, not three times.
    if (fTensionLock && fTouchDrag) MouseLockScale = 2;
    fLastDragY = y;
    fTouchTravel = 0;
    // The drag accumulates in LastTension, so it has to start from this point's own value.
    LastTension = fEnvelope->Points[size_t(HotPoint)].Tension;
  }
  InvalidateViews();
}

void TMEnvEditor::EnvVisualMouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (!fEnvelope) return;
  if (!MouseHeld) {
    HitTestPoints(x, y);
    ShowPointHint(x, y);
    return;
  }
  if (HotPart == 2 || HotPart == 3) {
    CurveStrokeTo(shift, x, y);
    return;
  }
  if (HotPart == kHotLFOOutput) {
    DragLFOPhase(shift, x);
    return;
  }
  // The curve can change during a drag, so the index is checked on each move before it is used.
  if (!fEnvelope->IsPoint(HotPoint)) return;
  if (HotPart == 0) {
    MoveHotPoint(shift, x, y);
    return;
  }
  int32_t dy = 0, dx = 0;
  if (fTensionLock) {
    UpdateMouseLockDelta();
    dy = MouseLockDeltaY;
    dx = MouseLockDeltaX;
  } else {
    dy = fLastDragY - y;
    fLastDragY = y;
  }
  TMEnvPoint& p = fEnvelope->Points[size_t(HotPoint)];
  // 200 units of travel change the tension by 1, or 4000 with Ctrl. The sign turns on falling
  // segments, so that an upward drag bends either kind the same way on screen.
  double w = 200.0 * ViewTrueScale(EnvVisual);
  if (HotPoint > 0 && p.Value < fEnvelope->Points[size_t(HotPoint - 1)].Value) w = -w;
  if (shift & ssCtrl) w *= 20;
  double delta = dy / w;
  if (fTouchDrag) {
    fTouchTravel += dx / double(ViewTrueScale(EnvVisual));
    const double d = std::fabs(fTouchTravel);
    // Sliding a finger sideways gives finer control: past 12 units the effect halves with every
    // further 400, so at 412 it is half.
    if (d > 12) delta *= std::exp2(-(d - 12) / 400);
  }
  // Clamped while accumulating, so that travel beyond the limit is dropped and turning back takes
  // effect at once.
  LastTension = float(std::clamp(double(LastTension) + delta, -1.0, 1.0));
  if (LastTension != p.Tension) {
    BeginUpdate(MEUpdate_Tensions);
    p.Tension = LastTension;
    fEnvelope->Recalculate();
    EndUpdate(true);
  }
  LastCurveType = p.CurveType;
  ShowPointHint(x, y);
}

void TMEnvEditor::EnvVisualMouseUp(TMouseButton, TShiftState shift, int32_t, int32_t) {
  if (!fEnvelope || !MouseHeld) return;
  if (fTensionLock) {
    // The cursor comes back on the handle it dragged.
    if (HotPoint >= 0 && size_t(HotPoint) < VisPoints.size()) {
      // The handles' places come from the paint.
      InvalidateViews();
      // Painted now, because the handle's new place is needed before the lock ends and the cursor
      // is released there.
      UpdateViewBitmap();
      const TMEnvVisPoint& v = VisPoints[size_t(HotPoint)];
      if (v.HandleX != kHiddenHandle)
        MouseLockOrigin = EnvVisual->ClientToScreen({int32_t(v.HandleX), int32_t(v.HandleY)});
    }
    EndMouseLock();
    fTensionLock = false;
  }
  // A stroke leaves up to one point per pixel column, so the stretch it covered is thinned. Ctrl
  // together with snap keeps the points as drawn, and a stroke that drew nothing is skipped.
  if ((HotPart == 2 || HotPart == 3) && !(EffectiveSnap(shift) && (shift & ssCtrl)) && DrawnEnd >= DrawnStart) {
    BeginUpdate(MEUpdate_Points);
    fEnvelope->Decimate(EffectiveSnap(shift) ? 1.0f / 16777216 : 1.0f / 512, DrawnStart, DrawnEnd);
    fEnvelope->Recalculate();
    EndUpdate(false);
  }
  DrawnStart = 2147483647.0;
  DrawnEnd = -2147483647.0;
  // Free strokes and phase drags hide the points; they return here unless the curve is frozen.
  ShowPoints = !Frozen;
  LastTension = std::clamp(LastTension, -1.0f, 1.0f);
  MouseHeld = false;
  SetDraftDrawing(false);
  fStrokeX = kNoStroke;
  InvalidateViews();
  UpdateScrollRanges();
}

// ---- edits ---------------------------------------------------------------------------------

void TMEnvEditor::DragLFOPhase(TShiftState shift, int32_t x) {
  auto* lfo = dynamic_cast<TMLFO*>(fEnvelope);
  // Both values are divisors below, so an LFO without a running phase cannot be dragged.
  if (!lfo || !(lfo->TimeBase > 0) || !(lfo->PhaseInc > 0)) return;
  // The output moves with the mouse: the travel in cycles of the LFO leaves the phase.
  const double cyclesPerTime = lfo->PhaseInc / lfo->TimeBase / 4294967296.0;
  double cycles = (XToTime(x) - GrabTime) * cyclesPerTime;
  if (EffectiveSnap(shift)) cycles = std::nearbyint(cycles * 8) / 8;
  // GrabTime is left alone here, so with snap small movements add up until they reach the next
  // eighth of a cycle.
  if (cycles == 0) return;
  BeginUpdate(MEUpdate_Points);
  lfo->SetPhaseOffset(lfo->GetPhaseOffset() - cycles);
  EndUpdate(true);
  // Moves by what was applied, not by the whole travel: 0.30 cycles snap to 0.25, and the
  // remaining 0.05 count towards the next step.
  GrabTime += cycles / cyclesPerTime;
  InvalidateViews();
}

void TMEnvEditor::MoveHotPoint(TShiftState shift, int32_t x, int32_t y) {
  TCustomMEnvelope& e = *fEnvelope;
  const int32_t i = HotPoint;
  // Ctrl alone keeps the time and Shift alone the value. Both together keep neither, but free the
  // time from the grid while the level still snaps.
  const bool both = (shift & ssShift) && (shift & ssCtrl);
  const bool keepTime = !both && (shift & ssCtrl), keepValue = !both && (shift & ssShift);
  const bool snap = EffectiveSnap(shift);
  const double oldTime = e.GetPointTime(i);
  const double before = i > 0 ? e.GetPointTime(i - 1) : 0;
  double newTime = oldTime;
  if (!keepTime && e.CanMovePoint(i)) {
    newTime = oldTime + XToTime(x) - GrabTime;
    if (snap && !both) newTime = SnapTime(newTime);
    // A point cannot pass the one before it, nor the end of a curve of fixed length.
    newTime = std::max(newTime, before);
    if (e.Length != kFreeLength) newTime = std::min(newTime, e.Length);
  }
  double value = e.Points[size_t(i)].Value;
  if (!keepValue) {
    value = ClampedLevelAt(y);
    if (snap) value = std::clamp(SnapToStep(value, LevelAxis.GridStep), std::min(e.MinValue, e.MaxValue),
                                 std::max(e.MinValue, e.MaxValue));
  }
  // The value is compared as float because it is stored as float; a double would rarely match it
  // and would cause an update at each mouse move.
  if (newTime != oldTime || float(value) != e.Points[size_t(i)].Value) {
    BeginUpdate(MEUpdate_Points);
    // SetPoint takes the distance from the previous point, not the time itself.
    e.SetPoint(i, Slide, newTime - before, float(value));
    // Follows the distance the point really moved. On a grid of 1, a point at 2 grabbed at 2 stays
    // for a mouse at 2.3, jumps to 3 at 2.6, and the grab then stands at 3 as well.
    GrabTime += e.GetPointTime(i) - oldTime;
    EndUpdate(false);
  }
  InvalidateViews();
  ShowPointHint(x, y);
}

void TMEnvEditor::AddCurvePoint(TShiftState shift, int32_t x, int32_t y) {
  TCustomMEnvelope& e = *fEnvelope;
  SaveEnvelopeUndo("add point");
  BeginUpdate(MEUpdate_Points);
  double value = ClampedLevelAt(y);
  double t = std::max(XToTime(x), 0.0);
  bool onCurve = false;
  if (EffectiveSnap(shift)) {
    value = std::clamp(SnapToStep(value, LevelAxis.GridStep), std::min(e.MinValue, e.MaxValue),
                       std::max(e.MinValue, e.MaxValue));
    t = SnapTime(t);
  } else {
    // The curve's own level at this time, with Center added back because GetValueAt is relative to
    // it.
    const double there = double(e.GetValueAt(t)) + e.Center;
    // Close to the line the new point lands on it, so the curve keeps its shape.
    if (std::llabs(LevelToY(there) - y) <= 7) {
      value = there;
      onCurve = true;
    }
  }
  const int32_t i = e.InsertPoint(t, float(value), LastTension);
  // The insertion may be refused, so the index is checked before use here and again before the
  // drag starts.
  if (e.IsPoint(i)) {
    e.Points[size_t(i)].CurveType = LastCurveType;
    e.Recalculate();
  }
  EndUpdate(true);
  HotPoint = i;
  HotPart = 0;
  // A point put on the line is left where it is; going on into a drag would pull it off at the
  // first movement.
  if (onCurve || !e.IsPoint(i)) return;
  MouseHeld = true;
  FastDrawing = true;
  // The indices have shifted and no paint has run yet, so the layout is renewed before the new
  // point's place is read. The drag that follows belongs to the "add point" undo step.
  LayoutEnvelope(EnvVisual->Width());
  const TMEnvVisPoint& v = VisPoints[size_t(i)];
  GrabTime = XToTime(int32_t(std::lround(v.X)));
  EnvVisual->SetCursor(kPointCursor);
  const TPoint screen = EnvVisual->ClientToScreen({int32_t(std::lround(v.X)), int32_t(std::lround(v.Y))});
  SetCursorPos(screen.X, screen.Y);
}

void TMEnvEditor::ResetHotTension() {
  SaveEnvelopeUndo("default tension");
  BeginUpdate(MEUpdate_Tensions);
  fEnvelope->Points[size_t(HotPoint)].Tension = 0;
  LastTension = 0;
  fEnvelope->Recalculate();
  EndUpdate(true);
  // The hint reads HotPoint, so it is shown before that is cleared.
  ShowPointHint(0, 0);
  HotPoint = -1;
}

void TMEnvEditor::DeleteHotPoint() {
  // Tested before the undo step is saved, so a point that must stay leaves no empty step.
  if (!fEnvelope->CanDeletePoint(HotPoint)) return;
  SaveEnvelopeUndo("delete point");
  BeginUpdate(MEUpdate_Points);
  fEnvelope->DeletePoint(HotPoint);
  EndUpdate(true);
  // The index now belongs to another point or to none.
  HotPoint = -1;
}

// Applies the stroke from the last mouse place to this one, pixel by pixel, so a fast movement
// leaves no gaps. HotPart decides between drawing and erasing.
void TMEnvEditor::CurveStrokeTo(TShiftState shift, int32_t x, int32_t y) {
  TCustomMEnvelope& e = *fEnvelope;
  const bool drawing = HotPart == 2, snap = EffectiveSnap(shift);
  const double level = ClampedLevelAt(y);
  // On the first call both ends of the stroke coincide, so the loop runs once, at the press
  // itself.
  if (fStrokeX == kNoStroke) {
    fStrokeX = x;
    DragLevel = level;
  }
  const int32_t from = fStrokeX, steps = std::abs(x - from), dir = x >= from ? 1 : -1;
  // A curve of free length can be drawn as far as the right edge of the view, beyond its present
  // end.
  const double end = e.Length != kFreeLength ? e.Length : std::max(ContentLength, XToTime(EnvVisual->Width()));
  BeginUpdate(MEUpdate_Points);
  for (int32_t k = 0; k <= steps; ++k) {
    double t = XToTime(from + k * dir);
    if (t < 0 || t > end) continue;
    if (drawing) {
      // The unsnapped time is recorded, so the stretch thinned at release covers the stroke as the
      // mouse made it.
      DrawnStart = std::min(DrawnStart, t);
      DrawnEnd = std::max(DrawnEnd, t);
      if (snap) t = SnapTime(t);
    }
    // Levels run in a straight line between the two mouse places: from 0.2 to 0.6 over 4 pixels,
    // the first step gives 0.3. The test avoids dividing by zero steps.
    double v = steps ? DragLevel + (level - DragLevel) * k / steps : level;
    if (snap) v = SnapToStep(v, LevelAxis.GridStep);
    // Slightly more than half a grid step or half a pixel to each side, so neighbouring windows
    // meet without a gap between them.
    const double window = 0.50001526 * (drawing && snap && TimeAxis.GridStep > 0 ? TimeAxis.GridStep : TimePerPixel);
    StrokeEnvelopeAt(e, t, float(v), window, drawing, LastTension, LastCurveType, snap && (shift & ssShift));
    // Recalculated for each pixel, since the next one works on the curve this one has just
    // changed.
    e.Recalculate();
  }
  EndUpdate(false);
  fStrokeX = x;
  DragLevel = level;
  InvalidateViews();
  // Repaints at once so the line keeps up with the mouse, unless redrawing is being held back.
  if (!fRedrawHeld) EnvVisual->Update();
}

// Copies the state of the mode buttons into the flags the mouse code reads. It takes no notice of
// its sender, so a mouse press can call it with null.
void TMEnvEditor::ModeBtnClick(TObject*) {
  StepEditing = StepBtn->Down();
  Snap = SnapBtn->Down();
  Slide = SlideBtn->Down();
  Frozen = FreezeBtn->Down();
  ShowPoints = !Frozen;
  InvalidateViews();
}

}  // namespace kw
