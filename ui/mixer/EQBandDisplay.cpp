/*
 * Draws the response of the selected mixer track's three EQ bands and lets the mouse drag them.
 * Free functions convert between columns and frequencies on an exponential scale and evaluate the
 * filters over a table of it. Paint takes a snapshot of the bands and stores the marker positions,
 * which the mouse methods use to find the nearest band. A drag does not write to the track: it
 * sets the form's sliders and knobs and asks for a repaint.
 */
#include "ui/mixer/EQBandDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/DSP_IPP.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

// Returns n + 1 frequencies from 10 Hz to 20000 Hz, spaced exponentially to give low frequencies
// more room. Entry 0 is 10, the last is 150 * 19990 / 150 + 10 = 20000, and the middle one is
// about 1514.
std::vector<float> BuildEQFrequencyTable(int32_t n) {
  n = std::max(n, 1);
  std::vector<float> t(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) t[size_t(i)] = float((std::pow(151.0, double(i) / n) - 1) * 19990 / 150 + 10);
  return t;
}

float EQFrequencyAt(const std::vector<float>& table, double x) {
  if (table.empty()) return 10;
  // NaN is replaced first because clamp would let it through, and converting it to an index is
  // undefined. Fractions are cut off, not interpolated.
  const double i = std::clamp(std::isnan(x) ? 0.0 : x, 0.0, double(table.size() - 1));
  return table[size_t(i)];
}

// The inverse of the table's formula: 10 Hz gives 0, 20000 Hz gives the full width and 1514 Hz
// about half of it. Frequencies below 10 Hz give a negative position.
double EQFrequencyX(double hz, int32_t width) {
  return width * std::log(1 + (hz - 10) * 150 / 19990) / std::log(151.0);
}

int32_t NearestEQBand(const float markers[3], double x) {
  int32_t best = 0;
  double bestD = std::fabs(x - std::round(markers[0]));
  for (int32_t b = 1; b < 3; ++b) {
    const double d = std::fabs(x - std::round(markers[b]));
    // The strict comparison gives a tie to the lower band: with markers at 50 and 100, x = 75
    // picks band 0.
    if (d < bestD) best = b, bestD = d;
  }
  return best;
}

std::string EQBandLabel(float freqHz, float gainDB) {
  char b[64];
  const long rounded = std::lround(freqHz);
  // The rounded frequency decides the unit: 999.6 Hz reads 1.0 k.
  if (rounded < 1000) std::snprintf(b, sizeof b, "%ld\xEE\x96\xA0Hz", rounded);
  else std::snprintf(b, sizeof b, "%.1f\xEE\x96\xA0k", freqHz / 1000.0);
  char g[32];
  std::snprintf(g, sizeof g, " \xEE\x97\xBF%.1f", gainDB);
  return std::string(b) + g;
}

// Computes the combined response of bands first to last, one value per table entry. scratch must
// hold six times the table's size and out one times. A result of 1 stands for +18 dB, 0 for 0 dB
// and -1 for -18 dB.
void EQResponse(const TEQBandSnapshot bands[3], int32_t first, int32_t last, const std::vector<float>& table,
                double sampleRate, int32_t band2Column, float* scratch, float* out) {
  const int32_t n = int32_t(table.size());
  float* w = scratch;
  float* c1 = scratch + n;
  float* s1 = scratch + 2 * n;
  float* c2 = scratch + 3 * n;
  float* s2 = scratch + 4 * n;
  float* gain = scratch + 5 * n;
  const float k = float(2 * M_PI / std::max(sampleRate, 1.0));
  for (int32_t j = 0; j < n; ++j) w[j] = table[size_t(j)];
  // Puts the middle band's exact frequency into its column, so that a narrow peak is not missed
  // between two table entries.
  if (band2Column >= 0 && band2Column < n) w[band2Column] = bands[1].FreqHz;
  // The angles and their sines and cosines for all columns at once.
  const bool vector = ippsMulC_32f_I && ippsSin_32f_A24 && ippsCos_32f_A24 && ippsLog10_32f_A24;
  if (vector) {
    ippsMulC_32f_I(k, w, n);
    ippsCos_32f_A24(w, c1, n);
    ippsSin_32f_A24(w, s1, n);
    // w already holds the angle, and doubling it in place gives the second-order term; the first
    // cosine and sine must therefore be taken before this.
    ippsMulC_32f_I(2.f, w, n);
    ippsCos_32f_A24(w, c2, n);
    ippsSin_32f_A24(w, s2, n);
  } else {
    for (int32_t j = 0; j < n; ++j) {
      const float a = w[j] * k;
      c1[j] = std::cos(a), s1[j] = std::sin(a), c2[j] = std::cos(2 * a), s2[j] = std::sin(2 * a);
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    double g = 1;
    for (int32_t b = first; b <= last; ++b) {
      const TEQBandSnapshot& q = bands[b];
      // Real and imaginary parts of the filter's numerator, then its denominator. The sign of the
      // imaginary parts is dropped because they are squared.
      const double nr = q.B0 + q.B1 * c1[j] + q.B2 * c2[j], ni = q.B1 * s1[j] + q.B2 * s2[j];
      const double dr = 1 + q.A1 * c1[j] + q.A2 * c2[j], di = q.A1 * s1[j] + q.A2 * s2[j];
      // Multiplying the squared magnitudes adds the bands in decibels. The tiny lower bounds here
      // and below prevent a division by zero and the logarithm of zero.
      g *= (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
    }
    gain[j] = float(std::max(g, 1e-30));
  }
  if (vector) ippsLog10_32f_A24(gain, out, n);
  else
    for (int32_t j = 0; j < n; ++j) out[j] = std::log10(gain[j]);
  // Ten times the logarithm of a squared magnitude is decibels, and 18 is the display's range: +9
  // dB becomes 0.5.
  for (int32_t j = 0; j < n; ++j) out[j] = out[j] * 10 / 18;
}

// ---- the display ---------------------------------------------------------------------------------

TBandVisual::TBandVisual(TComponent* owner) : TQuickGraphicControl(owner) {
  SetName("BandVisual");
  SetSolid(true);
  SetCursor(crCross);
}

void TBandVisual::Resize() {
  TQuickGraphicControl::Resize();
  // The table has one entry more than the width, so a resize that changes just the height keeps
  // it.
  if (int32_t(Table.size()) != Width() + 1) Table = BuildEQFrequencyTable(std::max(1, Width()));
}

namespace {

// Takes 40 from each colour channel, stopping at 0, and keeps the alpha: 0xFF3E474C becomes
// 0xFF161F24.
uint32_t Darker40(uint32_t c) {
  uint32_t out = c & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) out |= uint32_t(std::max(0, int32_t((c >> sh) & 0xFF) - 40)) << sh;
  return out;
}

}  // namespace

void TBandVisual::Paint() {
  TDIB* dib = Canvas().DIB;
  TFXForm* form = FXForm;
  if (!dib || !form) return;
  const int32_t track = std::clamp(SelectedTrack, 0, kMixerTrackCount - 1);
  // The response is computed here from the bands' settings, as the engine computes its
  // filters: painting never waits for the mixer lock the audio thread takes.
  for (int32_t b = 0; b < 3; ++b) {
    const TFXEQBand& band = FXTracks[track].EQBands[b];
    // A band at 0 dB passes everything.
    if (band.Gain == 0) {
      Bands[b] = TEQBandSnapshot{0, float(EQBandFrequencyHz(band.Freq))};
      continue;
    }
    const TBiquad f = EQBandFilter(track, b);
    Bands[b] = {f.Gain, f.Frequency, f.B0, f.B1, f.B2, f.A1, f.A2};
  }
  if (Bands[0].FreqHz == 0) return;
  const TDispMetrics& m = ControlDispMetrics(this);
  const float s = m.Scale;
  const int32_t W = Width(), H = Height(), bw = std::max(1, m.LineWidth);
  dib->FillRect({0, 0, W, H}, 0xFF5F686D, 256);
  dib->FillRect({bw, bw, W - bw, H - bw}, 0xFF3E474C, 256);
  // The large-EQ handle: a small triangle in the bottom-right corner.
  const int32_t t = MixerScaled(11.f, s);
  // Column i from the right edge is t - i high, so with t = 11 the columns shrink from 11 to 1.
  for (int32_t i = 0; i < t; ++i) dib->FillRect({W - bw - i, H - bw - (t - i), W - bw - i + 1, H - bw}, 0xFF576065, 256);
  // Markers, the 0 dB line and the response.
  for (int32_t b = 0; b < 3; ++b) {
    // Kept for the mouse methods, which choose a band by the positions last painted.
    Markers[b] = float(EQFrequencyX(Bands[b].FreqHz, W));
    const float x = Markers[b], half = 2.f / 3.f * s;
    dib->FillRectAA({x - half + 0.5f, float(bw), x + half + 0.5f, float(H - bw)}, b == EditedBand ? 0xFF3E474C : 0xFF576065,
                    256, 0);
  }
  dib->FillRect({bw, H / 2 - bw / 2, W - bw, H / 2 - bw / 2 + bw}, 0xFF3E474C, 256);
  const int32_t n = int32_t(Table.size());
  std::vector<float> scratch(size_t(6) * size_t(n)), values(static_cast<size_t>(n));
  const double rate = MainRenderer().SampleRate;
  const int32_t column = int32_t(std::lround(Markers[1]));
  // Draws one curve from left to right. Value 1 lies at the top, 0 in the middle and -1 at the
  // bottom, so +9 dB in a display 80 high is at y = 20.
  auto stroke = [&](int32_t first, int32_t last, uint32_t colour, float width) {
    EQResponse(Bands, first, last, Table, rate, column, scratch.data(), values.data());
    const float mid = H * 0.5f;
    float px = 0.5f, py = mid * (1 - values[0]);
    for (int32_t j = 1; j < n; ++j) {
      const float x = j + 0.5f, y = mid * (1 - values[size_t(j)]);
      dib->DrawThickLineAA(colour, 0, px, py, x, y, width / 2, 1.f);
      px = x, py = y;
    }
  };
  int32_t active = 0;
  for (const TEQBandSnapshot& b : Bands) active += b.GainDB != 0;
  // The edited band's own curve is drawn only when several bands are active; otherwise it would
  // coincide with the total, which is drawn over it next.
  if (EditedBand >= 0 && active > 1) stroke(EditedBand, EditedBand, 0xFF3E474C, 4.f / 3.f * s);
  stroke(0, 2, EditedBand >= 0 ? 0xFFFFBE5D : 0xFFBFC8CD, 8.f / 3.f * s);
  // Labels of the active or edited bands: band 1 on the third line, band 3 on the first.
  TQuickFont& font = QuickFont();
  // The font height can be negative, as in Windows fonts, so its size is taken without the sign.
  const int32_t line = int32_t(1.25f * float(std::abs(font.Height())));
  for (int32_t b = 0; b < 3; ++b) {
    if (Bands[b].GainDB == 0 && b != EditedBand) continue;
    const int32_t top = (2 - b) * line;
    const int32_t gap = MixerScaled(3.f, s), x = int32_t(Markers[b]);
    // A marker in the left half has its label on the right, and the other way round, where there
    // is more room.
    const bool right = Markers[b] < W / 2.f;
    TRect r = right ? TRect{x + gap, top, W, top + line} : TRect{0, top, x - gap, top + line};
    dib->DrawText(font, EQBandLabel(Bands[b].FreqHz, Bands[b].GainDB), r, right ? 0x18u | 0x8000 : 0x1Au | 0x8000,
                  Darker40(b == EditedBand ? 0xFF3E474C : 0xFF576065), 256);
  }
}

void TBandVisual::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TFXForm* form = FXForm;
  if (!form) return;
  const float s = ControlDispMetrics(this).Scale;
  const int32_t corner = MixerScaled(10.f, s);
  if (button == TMouseButton::mbLeft && x >= Width() - corner && y >= Height() - corner) {
    form->LargeEQ = !form->LargeEQ;
    form->LayoutSlotPanel();
    return;
  }
  const int32_t band = NearestEQBand(Markers, x);
  if ((shift & ssAlt) || button == TMouseButton::mbMiddle) {
    // Back to the band's defaults: level 0, its frequency, the default width.
    for (TCustomSelector* c : {static_cast<TCustomSelector*>(form->EQLevelSliders[band]),
                               static_cast<TCustomSelector*>(form->EQFreqKnobs[band]),
                               static_cast<TCustomSelector*>(form->EQWidthKnobs[band])})
      if (c && c->DefaultValue() != kNoDefaultValue) c->SetValue(c->DefaultValue(), true);
    Invalidate();
    return;
  }
  // The vertical movement drags the level, the horizontal one the companion knob: the width
  // for the right button or with Shift, else the frequency.
  fWidthCompanion = button == TMouseButton::mbRight || (shift & ssShift);
  // An EditedBand of 0 or more is what tells MouseMove that a drag is running.
  EditedBand = band;
  fDragX = x, fDragY = y;
  // Each move is measured from these start values, so rounding errors do not add up.
  fStartLevel = form->EQLevelSliders[band]->Value();
  fStartCompanion = (fWidthCompanion ? form->EQWidthKnobs[band] : form->EQFreqKnobs[band])->Value();
  Invalidate();
}

// Without a drag this just updates the cursor and the hint; during one it sets the level and the
// companion knob.
void TBandVisual::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TFXForm* form = FXForm;
  if (!form) return;
  if (EditedBand < 0) {
    const float s = ControlDispMetrics(this).Scale;
    const int32_t corner = MixerScaled(10.f, s);
    SetCursor(x >= Width() - corner && y >= Height() - corner ? crSizeNWSE : crCross);
    ShowHintBarText("^d^^Tweak band " + std::to_string(NearestEQBand(Markers, x) + 1) + "^" +
                    std::to_string(std::lround(EQFrequencyAt(Table, x))) + "Hz");
    return;
  }
  // 3600 hundredths of a dB over three heights of the display; the companion's 65536 over
  // three widths.
  const int32_t level = std::clamp(fStartLevel + (fDragY - y) * 3600 / std::max(1, 3 * Height()), -1800, 1800);
  // Moving 10 pixels right in a display 200 wide adds 655360 / 600 = 1092.
  const int32_t comp = std::clamp(fStartCompanion + (x - fDragX) * 65536 / std::max(1, 3 * Width()), 0, 65536);
  form->EQLevelSliders[EditedBand]->SetValue(level, true);
  (fWidthCompanion ? form->EQWidthKnobs[EditedBand] : form->EQFreqKnobs[EditedBand])->SetValue(comp, true);
  Invalidate();
}

// Ends the drag; MouseMove has already applied the values.
void TBandVisual::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  EditedBand = -1;
  Invalidate();
}

}  // namespace kw
