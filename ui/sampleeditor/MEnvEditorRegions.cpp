// The editor frame's regions, markers and loop over the audio, the locator strips behind
// the curves, and the texts of spectrum rows.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <cmath>
#include <memory>
#include <string>

#include "audio/FreqScale.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/WAVScope.h"
#include "gui/controls/QuickPaintBox.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Pixel positions come from TimeToX as 64-bit values and can lie far outside the view when it is
// zoomed in. Clamping them to this bound on either side lets them be narrowed to int32_t.
constexpr int32_t kRegionLimit = 8192;
constexpr uint32_t kRegionGrey = 0x808080;
// The lowest frequency of the spectrum's axis: C two octaves and a fifth below A 440.
constexpr double kSpectrumLowHz = 65.4064;

// Falls back to a scale of 1 when the control has no display metrics, so callers can multiply by
// the result without a check.
float RegionScale(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? m->Scale : 1.f;
}

std::unique_ptr<TQuickFont> RegionFont(float height, float weight) {
  auto f = std::make_unique<TQuickFont>();
  f->SetName("Share-Regular.ttf");
  // Without the editor's own face the default one keeps the texts readable.
  std::error_code error;
  // The error_code overload keeps a failed lookup from throwing. The defaults are applied before
  // height, weight and spacing, so those settings hold for whichever face is used.
  if (!std::filesystem::exists(f->FontPath(), error)) f->SetDefaults();
  f->SetHeight(std::clamp(height, 1.f, 1000.f));
  f->SetWeight(weight);
  f->XSpacing = -1.0;
  f->MaxXSpacing = weight;
  return f;
}

}  // namespace

// Pixel sizes are truncated to whole numbers: at scale 1.5 the label height is 16 (from 16.5), the
// value height 18 and the glyph height 24. PaintRegions calls this on its first paint, when
// LabelFont is still null.
void TMEnvEditor::SetupFonts() {
  const float s = RegionScale(this);
  LabelFont = RegionFont(float(int32_t(11 * s)), 0.1f);
  ValueFont = RegionFont(float(int32_t(12 * s)), 0.5f);
  // PaintRegions takes this as the height of the name band and the handles, so it must be at least
  // one row.
  RegionBandHeight = std::max(LabelFont->GetRowHeight(0.85f), 1);
  GlyphFont = std::make_unique<TQuickFont>();
  GlyphFont->SetName("P_QmGlyphs");
  GlyphFont->SetHeight(std::clamp(float(int32_t(16 * s)), 1.f, 1000.f));
}

// ---- locators ------------------------------------------------------------------------------

void TMEnvEditor::InvalidateLocatorStrip(const TLocator&) {
  // The kept picture is painted again; the view shows the strips that changed.
  fViewValid = false;
  // While redraws are held only the stale flag is set, and no repaint is requested from here.
  if (!fRedrawHeld) EnvVisual->Invalidate();
}

// A locator is identified by its id alone. A known id is updated in place, even when its kind
// changes, and an unknown one is appended, so repeated calls do not pile up entries.
void TMEnvEditor::SetLocator(int32_t kind, int32_t id, int32_t colour, double start, double end) {
  for (TLocator& l : Locators) {
    if (l.Id != id) continue;
    // Setting identical values again leaves the kept picture valid and costs no repaint.
    if (l.Kind == kind && l.Colour == colour && l.Start == start && l.End == end) return;
    InvalidateLocatorStrip(l);
    l = {start, end, kind, id, colour};
    InvalidateLocatorStrip(l);
    return;
  }
  Locators.push_back({start, end, kind, id, colour});
  InvalidateLocatorStrip(Locators.back());
}

// Start and end are equal, so PaintLocators widens the marker to one pixel. The fixed id -2 makes
// each call move the same marker.
void TMEnvEditor::SetInputMarker(double value) { SetLocator(0, -2, -1, value, value); }

void TMEnvEditor::ClearLocators() {
  for (const TLocator& l : Locators) InvalidateLocatorStrip(l);
  Locators.clear();
}

// Draws only locators of kind 0, limited to the columns from x0 up to but not including x1. A
// locator with start and end both at pixel 120 covers 120 to 121.
void TMEnvEditor::PaintLocators(TDIB& dib, int32_t x0, int32_t x1) {
  const int32_t top = Margins[1], bottom = dib.GetHeight() - Margins[3];
  for (const TLocator& l : Locators) {
    if (l.Kind != 0) continue;
    const int64_t a = TimeToX(l.Start);
    const int64_t b = std::max(TimeToX(l.End), a + 1);
    // Clamping happens in 64 bits before narrowing. A locator wholly outside the range collapses
    // to left == right and is skipped by the next test.
    const int32_t left = int32_t(std::clamp<int64_t>(a, x0, x1)), right = int32_t(std::clamp<int64_t>(b, x0, x1));
    if (right > left && bottom > top) dib.OffsetColor({left, top, right, bottom}, 0x303030 + kRegionGrey, kRegionGrey);
  }
}

// ---- regions, markers and the loop ---------------------------------------------------------

void TMEnvEditor::PaintRegions(TDIB& dib) {
  // The list is rebuilt by each paint. It is emptied before the early return, so hidden regions
  // leave no old handle rectangles behind.
  VisRegions.clear();
  if (!fSample || !ViewPointsBtn->Down()) return;
  if (!LabelFont) SetupFonts();
  const float s = RegionScale(this);
  const int32_t H = RegionBandHeight, F = int32_t(4 * s), I = int32_t(3 * s), M = int32_t(16 * s);
  const int32_t w = dib.GetWidth(), h = dib.GetHeight();
  const int64_t limit = std::min<int64_t>(TimeToX(ContentLength) - 1, kRegionLimit);
  const uint32_t dark = SwapRBOpaque(ColorAdd(BaseColour, -112));
  // The right-hand limit for names. Regions are painted from the last index down, so on entry to
  // paintOne this holds the start of the region painted before, the next one along.
  int64_t textLimit = kRegionLimit;
  const auto paintOne = [&](int32_t index, const TWAVRegion& r) {
    const bool hasEnd = index == -1 || r.RegionEnd != kRegionNoEnd;
    // The inner max keeps the upper bound from dropping below the lower one when the content ends
    // far to the left, since std::clamp requires ordered bounds.
    const int64_t x0 = std::clamp<int64_t>(TimeToX(FramesToTime(r.RegionStart)), -kRegionLimit, std::max<int64_t>(limit, -kRegionLimit));
    int64_t x1 = x0;
    // The end is the last pixel inside the region: the position of the frame after its end, less
    // one. The lower bound x0 keeps it from falling before the start.
    if (hasEnd) x1 = std::clamp<int64_t>(TimeToX(FramesToTime(double(fSample->GetRegionEnd(index)) + 1)) - 1, x0, std::max<int64_t>(x0, kRegionLimit));
    const int64_t limitHere = textLimit;
    if (hasEnd) textLimit = std::min(x1 - 3, textLimit);
    // Regions out of view add no entry to VisRegions, so a position in that list is not a region
    // index. Use the entry's Index field, where -1 means the loop.
    if (x1 < -M || x0 > w + M) return;
    // Types above 7 share the last colours: type 9 uses palette entries 17 and 36. The loop counts
    // as type 0, whose band lies at the bottom instead of the top.
    const int32_t type = index == -1 ? 0 : std::min<int32_t>(r.RegionType, 7);
    // Region colours are kept with red and blue exchanged: drawn opaque in bitmap order.
    uint32_t colour = SwapRBOpaque(Palette[size_t(10 + type)]);
    if (Frozen) colour = ColorBlend(colour, dark, 192);
    if (index == DraggedRegion) colour = ColorAdd(colour, 40);
    const uint32_t endColour = SwapRBOpaque(Palette[size_t(29 + type)]);
    const int32_t bandTop = type == 0 ? h - H : 0;
    if (index == DraggedRegion && hasEnd && x1 > x0)
      dib.OffsetColor({int32_t(x0), 0, int32_t(x1), h}, ColorBlend(colour, 0xFF848484, 32) & 0xFFFFFF, kRegionGrey);
    // Start handle: the line over the whole height and a flag that narrows towards the inside.
    const int32_t xs = int32_t(x0);
    dib.FillRect({xs, 0, xs + 1, h}, colour, 256);
    // Each flag takes at most half the width, so the start and end flags don't cross: a region 5
    // pixels wide gets flags of 2. A marker gets the full F.
    const int32_t flag = hasEnd && x1 > x0 ? std::min<int32_t>(F, int32_t((x1 - x0) / 2)) : F;
    for (int32_t k = 1; k <= flag; ++k) {
      const int32_t rows = std::max(H - k, 1);
      if (type == 0) dib.FillRect({xs + k, h - rows, xs + k + 1, h}, colour, 256);
      else dib.FillRect({xs + k, 0, xs + k + 1, rows}, colour, 256);
    }
    TWAVVisRegion vis;
    vis.Index = index;
    vis.Start = {xs, bandTop, xs + flag + 1, bandTop + H};
    // A rectangle no real position reaches, kept for markers and for ends beyond the right edge,
    // which get no end handle.
    vis.End = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    if (hasEnd && x0 < x1 && x1 <= w) {
      const int32_t xe = int32_t(x1);
      const int32_t endFlag = std::min<int32_t>(F, int32_t((x1 - x0) / 2));
      dib.FillRect({xe, 0, xe + 1, h}, endColour, 256);
      for (int32_t k = 1; k <= endFlag; ++k) {
        const int32_t rows = std::max(H - k, 1);
        if (type == 0) dib.FillRect({xe - k, h - rows, xe - k + 1, h}, endColour, 256);
        else dib.FillRect({xe - k, 0, xe - k + 1, rows}, endColour, 256);
      }
      vis.End = {xe - endFlag, bandTop, xe + 1, bandTop + H};
    }
    // The name in the band, faded out when it would run past the next region's start.
    const int64_t room = std::min(limitHere, textLimit) - (x0 + flag + 1);
    // Name and trigger note both need more than M pixels of room; with less, neither is drawn.
    if (room > M) {
      const std::string name = fSample->GetRegionName(index);
      int32_t tw = 0, th = 0;
      LabelFont->MeasureText(name, tw, th, 0);
      int32_t opacity = 256;
      // The opacity grows with the room beyond M. At scale 1, where M is 16, a room of 26 gives 80
      // and a room of 48 or more gives the full 256.
      if (xs + flag + 1 + I + tw > std::min(limitHere, textLimit) - I)
        opacity = int32_t(std::min<double>(std::round(double(room - M) * 8 / s), 256));
      TRect box{xs + flag + 1 + I, bandTop, int32_t(std::min<int64_t>(std::min(limitHere, textLimit) - I, INT32_MAX / 2)), bandTop + H};
      if (opacity > 0 && box.Right > box.Left) dib.DrawText(*LabelFont, name, box, 0x40000, colour, opacity);
      if (index >= 0 && r.TriggerNote >= 0) {
        TRect note{xs + I, h - H, box.Right, h};
        if (note.Right > note.Left)
          dib.DrawText(*ValueFont, NoteTextOf(r.TriggerNote + 1200), note, 0x40000, endColour, opacity);
      }
    }
    VisRegions.push_back(vis);
    // The region painted next, one index lower, must end its name before this start.
    textLimit = x0;
  };
  if (ShowRegions)
    for (int32_t i = int32_t(fSample->Regions.size()) - 1; i >= 0; --i) paintOne(i, fSample->Regions[size_t(i)]);
  // The loop is painted after the regions and so lies over them. A negative start means there is
  // no loop to draw.
  if (ShowLoop && fSample->Loop.RegionStart >= 0) paintOne(-1, fSample->Loop);
}

// ---- the time scroller's overview ----------------------------------------------------------

void TMEnvEditor::TimeScrollerPaintKnob(TObject*, TQuickControlCanvasEx* canvas, const TRect& rect, int32_t drawWhat,
                                        int32_t state) {
  // The default look goes down first. Only parts -1 and -2 then get the waveform on top, -2 being
  // the knob.
  TimeScroller->PaintDefaultPart(drawWhat);
  if (drawWhat != -1 && drawWhat != -2) return;
  TDIB* dib = canvas ? canvas->DIB : nullptr;
  if (!dib || !fSample || !fScope || fSample->Length < 1) return;
  const int32_t track = TimeScroller->TrackLength();
  // The track length is a divisor below, so an empty track stops here.
  if (track < 1) return;
  const bool knob = drawWhat == -2;
  const int32_t border = std::max(int32_t(RegionScale(this)), 1);
  const TRect inner{rect.Left + border, rect.Top + border, rect.Right - border, rect.Bottom - border};
  if (inner.Right <= inner.Left || inner.Bottom <= inner.Top) return;
  // The whole sample spread over the track; the knob shows the part of it under itself.
  const double fpp = double(fSample->Length) / track;
  int64_t left = TimeScroller->TrackStart();
  // Shifts the origin into the knob's own coordinates so its peaks line up with the track's. With
  // the track starting at 10 and the knob at 110, left is -100, and the knob's first pixel shows
  // track pixel 100.
  if (knob) left -= TimeScroller->Knob()->Left();
  // The scrollers take the frame's dark shade of its base colour.
  const uint32_t back = SwapRBOpaque(ColorAdd(BaseColour, -112));
  const uint32_t colour = ColorAdd(back, knob ? 136 : 20);
  // The caller's clip is kept here because the canvas bitmap is shared, and it is put back at the
  // end.
  const TRect kept = dib->GetClipRect();
  dib->SetClipRect(inner);
  const double centre = (inner.Top + inner.Bottom) / 2.0, half = (inner.Bottom - inner.Top) / 2.0;
  fScope->DrawPeaks(*dib, colour, left, fpp, centre, half, 256, 255);
  if (SelStart >= 0) {
    // The floor avoids a division by zero for empty content. With a track of 200 pixels and a
    // length of 10, a selection starting at 2.5 begins 50 pixels in, and it is at least one pixel
    // wide.
    const double pixelsPerTime = track / std::max(ContentLength, 1e-12);
    const int32_t a = int32_t(left + std::llround(SelStart * pixelsPerTime));
    const int32_t b = std::max(int32_t(left + std::llround(SelEnd * pixelsPerTime)), a + 1);
    dib->OffsetColor({std::max(a, inner.Left), inner.Top, std::min(b, inner.Right), inner.Bottom},
                     SwapRB(Palette[8]) & 0xFFFFFF, kRegionGrey);
  }
  if (knob && state > 0) {
    const uint32_t frame = 0xFFFFB870;
    dib->FillRect({rect.Left, rect.Top, rect.Right, rect.Top + border}, frame, 256);
    dib->FillRect({rect.Left, rect.Bottom - border, rect.Right, rect.Bottom}, frame, 256);
    dib->FillRect({rect.Left, rect.Top, rect.Left + border, rect.Bottom}, frame, 256);
    dib->FillRect({rect.Right - border, rect.Top, rect.Right, rect.Bottom}, frame, 256);
  }
  dib->SetClipRect(kept);
}

void TMEnvEditor::TimeScrollerRelease(TObject*) {
  // The end of a scroller drag: the view is drawn in full again.
  SetDraftDrawing(false);
}

// ---- spectrum rows -------------------------------------------------------------------------

void TMEnvEditor::SetupSpectrumAxis(TFreqScale& axis) const {
  // From 0 Hz: a linear part up to the low frequency, curved above it with "Natural scale".
  const double nyquist = fSample ? fSample->SampleRate / 2.0 : 22050.0;
  SetupFreqScale(axis, 0, kSpectrumLowHz, nyquist, SpecNaturalScale ? 1.0 : 0.0);
}

// Turns a height on the spectrum axis, 0 to 1, into text, using the axis set up by
// SetupSpectrumAxis so that both agree on the scale. Values outside the range are clamped, and
// without a sample the text is empty.
std::string TMEnvEditor::SpectrumRowText(double v) const {
  if (!fSample) return std::string();
  const double nyquist = fSample->SampleRate / 2;
  TFreqScale axis;
  SetupSpectrumAxis(axis);
  const double f = FreqScaleToHz(axis, std::clamp(v, 0.0, 1.0));
  // Must come before the logarithm below, which has no finite value at 0 Hz.
  if (f <= 0) return "DC";
  if (f >= nyquist) return "Above Nyquist";
  std::string text;
  // The nearest semitone, counted so that 440 Hz is 57; 65.4064 Hz gives 24. Below 12, about 32
  // Hz, the note name is left out, so 30 Hz reads just "30Hz".
  const int64_t m = std::llround(12 * std::log2(f / 440) + 57);
  if (m > 11) text = NoteTextOf(int32_t(m + 1200)) + " / ";
  return text + std::to_string(std::llround(f)) + "Hz";
}

}  // namespace kw
