// The editor frame's axes (time base, grid, value texts, snapping) and its painting: the
// background with its grid, the waveform layers, the curve line and the selection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/FileNames.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

constexpr uint32_t kGrey = 0x808080;

int64_t RoundHalfEven(double v) { return std::llround(std::nearbyint(v)); }

uint32_t Opaque(uint32_t c) { return c | 0xFF000000u; }

std::string FloatToStrF2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Each colour channel times t / 128 (at most 255), in the bitmap's channel order.
uint32_t ColorTint(uint32_t c, int32_t r, int32_t g, int32_t b) {
  // A factor of 128 leaves a channel as it is; 144 turns 200 into 225, and 240 into 270, held at
  // 255 so that it can't carry into the next channel.
  const auto ch = [&](int shift, int32_t t) { return uint32_t(std::min<int32_t>(int32_t((c >> shift) & 0xFF) * t / 128, 255)) << shift; };
  return (c & 0xFF000000u) | ch(16, r) | ch(8, g) | ch(0, b);
}

}  // namespace

// ---- coordinates and time base ---------------------------------------------------------------

int64_t TMEnvEditor::TimeToX(double t) const { return RoundHalfEven(t * PixelsPerTime) - TimeScroll; }

// Rows grow downwards, so the level is subtracted: level 0 lies at LevelOrigin and level 1 lies
// PixelsPerLevel rows above it.
int64_t TMEnvEditor::LevelToY(double v) const { return RoundHalfEven(LevelOrigin - v * PixelsPerLevel); }

// A sample's tempo counts only from 10 to 999, the same range that lets UpdateMetrics treat a
// sample as tempo based. TimeToFrames divides by the result.
double TMEnvEditor::SampleTempo() const {
  if (fSample && fSample->Tempo >= 10 && fSample->Tempo <= 999) return fSample->Tempo;
  return DefaultTempo;
}

// One unit of time is a beat when tempo based and half a second otherwise. At 44100 Hz a unit is
// 22050 frames in plain mode, and the same at tempo 120, but 44100 frames at tempo 60.
double TMEnvEditor::TimeToFrames(double t) const {
  const double rate = fSample ? fSample->SampleRate : 44100;
  if (TempoBased) return t * rate * 60 / SampleTempo();
  return t * 500 * rate * 0.001;
}

// The inverse of TimeToFrames. The rate is a divisor here, so a sample without a positive rate is
// read as 44100 Hz.
double TMEnvEditor::FramesToTime(double frames) const {
  const double rate = fSample && fSample->SampleRate > 0 ? fSample->SampleRate : 44100;
  if (TempoBased) return frames * SampleTempo() / (rate * 60);
  return frames * 1000 / rate * 0.002;
}

// A sample takes precedence over an envelope when both are set. TempoBased has to be settled
// before ContentLength, because FramesToTime reads it.
void TMEnvEditor::UpdateMetrics() {
  if (fSample) {
    TempoBased = fSample->TempoSync && fSample->Tempo >= 10 && fSample->Tempo <= 999;
    // An empty sample counts as one frame, which keeps the content length above zero.
    ContentLength = FramesToTime(std::max(fSample->Length, 1));
    // A map at rest follows the sample's new length; a drawn one keeps its points.
    for (auto& m : VolMaps.Maps) {
      if (m->Length == ContentLength) continue;
      // Asked before the length changes, since the answer decides whether the map is rebuilt or
      // keeps its points.
      const bool rest = m->IsDefault();
      m->Length = ContentLength;
      if (rest) {
        m->Reset();
        m->Recalculate();
      }
    }
  } else if (fEnvelope) {
    TempoBased = (fEnvelope->SyncFlags & kSyncTempo) != 0;
    ContentLength = fEnvelope->GetLength();
    Bipolar = fEnvelope->IsBipolar();
  } else {
    TempoBased = false;
  }
}

// Metrics come first because TempoBased chooses the spans below. Only a musical axis has its spans
// replaced; the origin and the repaint follow for each kind.
void TMEnvEditor::UpdateTimeBase() {
  UpdateMetrics();
  Dispatch(10, 0, 0);
  if (TimeAxis.Kind == kAxisMusical) {
    if (TempoBased) {
      // Whole beats per bar, by integer division: 16 steps per bar and 4 per beat give 4. A
      // StepsPerBeat of zero is taken as 1.
      TimeAxis.BarSpan = double(StepsPerBar / std::max(StepsPerBeat, 1));
      TimeAxis.BeatSpan = 1;
      TimeAxis.BaseStep = 1.0 / std::max(StepsPerBeat, 1);
    } else {
      // Without a tempo the unit is half a second, so 2.0 is one second and the base step of 0.2
      // is a tenth of a second. A BarSpan of 0 makes FormatValue fall back to one beat per bar.
      TimeAxis.BeatSpan = 2.0;
      TimeAxis.BarSpan = 0;
      TimeAxis.BaseStep = TimeAxis.BeatSpan / 10;
    }
    // A positive answer splits the base step into that many parts; zero or less leaves it alone.
    // This has to precede ComputeGrid, which works from the final step.
    const int32_t finer = Dispatch(6, 0, 0);
    if (finer > 0) TimeAxis.BaseStep /= finer;
    ComputeGrid();
  }
  UpdateGridOrigin();
  InvalidateViews();
}

void TMEnvEditor::ComputeGrid() {
  ComputeAxisGrid(TimeAxis, PixelsPerTime, 12, true);
  ComputeAxisGrid(LevelAxis, PixelsPerLevel, 8, false);
}

// The grid starts at the first downbeat only for a tempo-based sample that has one, otherwise at
// time 0. Grid lines and grid snapping both count from this origin, and the views are invalidated
// only when it moves.
void TMEnvEditor::UpdateGridOrigin() {
  double origin = 0;
  int32_t start = 0;
  if (fSample && TempoBased && fSample->GetFirstDownbeat(start)) origin = FramesToTime(start);
  if (origin != TimeAxis.GridOrigin) {
    TimeAxis.GridOrigin = origin;
    InvalidateViews();
  }
}

// Axis 0 is time and any other number is the level axis. BarSpan is a first value: UpdateTimeBase
// sets it anew for a musical time axis.
void TMEnvEditor::SetupAxis(int32_t axis, int32_t kind, uint8_t enabled, int32_t majorCount, int32_t minorCount,
                            double baseStep, int32_t valueFormat) {
  TMEAxis& a = axis == 0 ? TimeAxis : LevelAxis;
  SetupAxisRecord(a, kind, enabled, minorCount, baseStep, valueFormat);
  a.BarEvery = majorCount;
  a.BarSpan = baseStep * majorCount;
  ComputeGrid();
}

// Formats 0, 1 and 2 show frames, seconds and bars with beats. Any other value picks bars or
// seconds by whether the content is tempo based.
void TMEnvEditor::SetTimeFormat(int32_t format) {
  TimeFormat = format;
  int32_t valueFormat = 11;
  switch (format) {
    case 0: valueFormat = 4; break;
    case 1: valueFormat = 10; break;
    case 2: valueFormat = 11; break;
    default: {
      // TempoBased may be out of date here, and the next line depends on it.
      UpdateMetrics();
      valueFormat = TempoBased ? 11 : 10;
      break;
    }
  }
  // The base step and the zero bar count only hold until UpdateTimeBase, called next, derives the
  // real spans from the tempo mode.
  SetupAxis(0, kAxisMusical, kGridOn, 0, 4, 0.0625, valueFormat);
  UpdateTimeBase();
  BeginUpdate(MEUpdate_Selection);
  EndUpdate(false);
  Dispatch(4, 0, 0);
}

// Entering draft mode leaves the current picture alone; leaving it forces a repaint, so that a
// coarse picture doesn't stay on screen.
void TMEnvEditor::SetDraftDrawing(bool on) {
  if (FastDrawing == on) return;
  FastDrawing = on;
  UpdateScopeSettings(0);
  if (!on) InvalidateViews();
}

void TMEnvEditor::UpdateScopeSettings(int32_t resolution) {
  if (!fScope) return;
  // Lowered by the limits below. A view 400 rows high without the natural scale gets at most (1200
  // + 3) / 2 = 601 bands, and a draft at most 1024, or 512 with tracked frequencies.
  int32_t bands = SpecBands;
  // Without the natural scale more analysis bins than rows show nothing more.
  if (!SpecNaturalScale) bands = std::min(bands, (EnvVisual->Height() * 3 + 3) / 2);
  // A view being moved is drawn from small analyses; tracked frequencies need half of them.
  if (FastDrawing) bands = std::min(bands, 1024 >> (SpecEnhancedFreq ? 1 : 0));
  // Full quality lets a wide column sum several analyses (16384 frames at most, 1024 in draft).
  fScope->MaxSpread = resolution != 0 ? resolution : SpecQuality != 0 && !FastDrawing ? 16384 : 1024;
  fScope->FreqTracking = SpecEnhancedFreq;
  fScope->Tilt = SpecNatWeight;
  SetupSpectrumAxis(SpecAxis);
  // The analysis is set up once the spectrum can show: in the spectrum view or blended in.
  if (ViewMode != 1 && !DualView) return;
  // Enhanced time: the high bands come from analyses down to a sixteenth of the longest.
  const int32_t smallest = SpecEnhancedTime && !FastDrawing ? std::max(bands / 16, 16) : 0;
  // With enhanced time, 2048 bands give a smallest size of 128, and the size never drops under 16.
  // In draft or without enhanced time 0 is passed.
  fScope->SetFFTSize(bands, smallest);
  fScope->SetBandCurve(SpectrumRows(), &SpecAxis);
}

void TMEnvEditor::ApplyScopeSettings() {
  if (fScope) fScope->HalfSteps = ScopeFancy;
}

// Safe to call again: the old items and both lists go first. Each new item's Tag is an index into
// GradientFiles, so items and list must be rebuilt together.
void TMEnvEditor::BuildGradientMenu() {
  for (TMenuItem* item : GradientMenus) delete item;
  GradientMenus.clear();
  GradientFiles.clear();
  const std::string folder = EditorDataFolder() + "Spectrum gradients";
  std::error_code ec;
  // The error code overloads don't throw, so a missing or unreadable folder just ends the loop,
  // and with no files found no heading is added either.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (UpperFileExtension(name) == ".BMP" && it->is_regular_file(ec)) GradientFiles.push_back(name);
  }
  if (GradientFiles.empty()) return;
  // Directory order is unspecified. Sorting must come before the items are made, since their tags
  // are positions in the sorted list.
  std::sort(GradientFiles.begin(), GradientFiles.end());
  GradientMenus.push_back(AddEditorMenuItem(WAVOptionsMenu, ViewMenu, "-Spectrum gradient", 0, scNone, TNotifyEvent()));
  for (size_t i = 0; i < GradientFiles.size(); ++i) {
    const std::string& f = GradientFiles[i];
    // The extension test above let only names ending in a dot and three letters through, so
    // cutting four characters leaves the bare name. SpecGradient holds names in this form.
    TMenuItem* item = AddEditorMenuItem(WAVOptionsMenu, ViewMenu, f.substr(0, f.size() - 4), intptr_t(i), scNone,
                                        MakeNotify<&TMEnvEditor::GradientMenuClick>(this));
    item->SetRadioItem(true);
    item->SetGroupIndex(3);
    item->SetChecked(item->Caption() == SpecGradient);
    GradientMenus.push_back(item);
  }
}

// Returns false without a scope, without a chosen name, or when the name isn't in GradientFiles,
// so BuildGradientMenu has to have filled that list first.
bool TMEnvEditor::LoadGradient() {
  if (!fScope || SpecGradient.empty()) return false;
  // The listed file of that name, whatever the case of its extension.
  for (const std::string& f : GradientFiles)
    if (f.substr(0, f.size() - 4) == SpecGradient) {
      fScope->LoadPaletteFromBitmap(EditorDataFolder() + "Spectrum gradients/" + f);
      return true;
    }
  return false;
}

void TMEnvEditor::GradientMenuClick(TObject* sender) {
  // A negative Tag becomes a huge unsigned number, so the single bound check below rejects it too.
  const auto i = size_t(static_cast<TMenuItem*>(sender)->Tag);
  if (i >= GradientFiles.size()) return;
  SpecGradient = GradientFiles[i].substr(0, GradientFiles[i].size() - 4);
  LoadGradient();
  InvalidateViews();
  // Picking a gradient also switches to the spectrum, where it can be seen. The palette is loaded
  // by then.
  if (ViewMode != 1) SetViewMode(1);
}

// Rows from just under level 1 down to the bottom edge, with the same top as in PaintWaveform.
// With level 1 at row 9 in a view of 300 rows, 290 remain.
int32_t TMEnvEditor::SpectrumRows() const {
  return std::max(EnvVisual->Height() - (int32_t(LevelToY(1)) + 1), 0);
}

void TMEnvEditor::SetViewMode(int32_t mode) {
  ViewMode = mode;
  if (fSample) {
    if (fScope) fScope->SetSpectrumView(mode);
    // ViewMode must already hold the new mode, because this call sets up the analysis only for the
    // spectrum view or the dual view.
    UpdateScopeSettings(0);
    // The waveform's level axis: quarter steps read as decibels; the spectrum's as frequency.
    SetupAxis(1, kAxisPlain, kGridOn, 0, 4, 0.25, mode == 1 ? 7 : 5);
    Dispatch(4, 0, 0);
  }
  // Only the sign of the smoothing time changes between modes. Taking the magnitude first keeps
  // repeated switches from flipping it back and forth.
  const int32_t mag = std::abs(TimeScroller->SmoothingTime());
  TimeScroller->SetSmoothingTime(SmoothScrolling && mode != 1 && !DualView ? -mag : mag);
  VisModeBtn->SetDown(mode == 1);
  InvalidateViews();
}

// The value is clamped, then OnGetValueHint may supply the text; an empty answer falls through to
// the axis's own format. The handler sees the plain 0 to 1 level, before any bipolar mapping.
std::string TMEnvEditor::FormatValue(int32_t axis, bool relative, double value) const {
  value = std::clamp(value, 0.0, axis == 0 ? std::max(ContentLength, 0.0) : 1.0);
  if (OnGetValueHint) {
    std::string text;
    OnGetValueHint(const_cast<TMEnvEditor*>(this), value, axis, text);
    if (!text.empty()) return text;
  }
  const TMEAxis& a = axis == 0 ? TimeAxis : LevelAxis;
  double v = value;
  // Maps 0 to 1 onto -1 to 1, so the middle level 0.5 reads as 0.
  if (axis == 1 && Bipolar) v = 2 * v - 1;
  const int32_t beatsPerBar =
      int32_t(std::max<int64_t>(RoundHalfEven(TimeAxis.BeatSpan > 0 ? TimeAxis.BarSpan / TimeAxis.BeatSpan : 0), 1));
  switch (a.ValueFormat) {
    case 0: return std::to_string(RoundHalfEven(v * 100)) + "%";
    case 1: return FloatToStrF2(v);
    case 3: {
      const double c = axis == 1 ? 1 : ContentLength;
      // The lower limit keeps a grid step of zero from becoming a division by zero.
      const double step = std::max(a.GridStep, 0.0001);
      return NoteTextOf(int32_t(RoundHalfEven(c * v / step)) + 1200);
    }
    case 4: return std::to_string(RoundHalfEven(TimeToFrames(v)));
    case 5:
    case 6: {
      // Format 6 puts full gain at the middle: 0.5 reads as 0.00dB and 1.00, while format 5 shows
      // the same value as -6.02dB and 0.50. Zero is caught before the logarithm.
      const double w = a.ValueFormat == 6 ? 2 * v : v;
      const std::string db = w == 0 ? std::string("-inf") : FloatToStrF2(20 * std::log10(std::fabs(w)));
      return db + "dB  " + FloatToStrF2(w);
    }
    case 7: return SpectrumRowText(v);
    case 8: {
      // The rounded number is tested, so 0.004 already reads as centered, and -0.25 gives 25%
      // left.
      const int64_t p = RoundHalfEven(v * 100);
      if (p == 0) return "Centered";
      return std::to_string(std::llabs(p)) + "% " + (p < 0 ? "left" : "right");
    }
    case 10: {
      const double rate = fSample ? fSample->SampleRate : 44100;
      return FormatSecondsMS(TimeToFrames(v) / rate);
    }
    case 11: {
      const double rate = fSample ? fSample->SampleRate : 44100;
      // In tempo mode this round trip gives back v itself. In plain mode it turns half seconds
      // into beats: at tempo 120, v = 1 is half a second and so one beat.
      const double beats = TimeToFrames(v) / rate * SampleTempo() / 60;
      return FormatBarBeatTick(beats, beatsPerBar, relative);
    }
    default: {
      // A level is spread over the whole content before it is shown as a time: 0.5 with a length
      // of 8 reads as time 4.
      if (axis == 1) v *= ContentLength;
      std::string text = TempoBased ? FormatBarBeatTick(v - TimeAxis.GridOrigin, beatsPerBar, relative)
                                    : FormatSecondsMS(v / 2);
      // The percentage uses the clamped value, not v, which may have been stretched to the content
      // length.
      if (a.ValueFormat == 9) text += " - " + std::to_string(RoundHalfEven(value * 100)) + "%";
      return text;
    }
  }
}

std::string TMEnvEditor::FormatPointHint(const std::string& prefix, double level, double time) const {
  const std::string t = FormatValue(0, false, time);
  if (t.empty()) return std::string();
  return "^^" + FormatValue(1, false, level) + "^" + prefix + t;
}

void TMEnvEditor::ShowSelectionHint() {
  // A negative start means that there is no selection.
  if (SelStart < 0) return;
  std::string length;
  // In frames the length is the difference of the two rounded ends: 10.4 to 20.6 gives 21 - 10 =
  // 11, where rounding the difference would give 10. It is at least 1.
  if (TimeAxis.ValueFormat == 4)
    length = std::to_string(std::max<int64_t>(
        RoundHalfEven(TimeToFrames(SelEnd)) - RoundHalfEven(TimeToFrames(SelStart)), 1));
  else
    length = FormatValue(0, true, SelEnd - SelStart);
  DoShowHint("^^" + length + "^" + FormatValue(0, false, SelStart) + " to " + FormatValue(0, false, SelEnd));
}

// Returns the nearest edge within 12 pixels, or t itself if none is that close. As the reach is in
// pixels, it covers less time the further the view is zoomed in.
double TMEnvEditor::SnapToRegions(double t, int32_t draggedRegion) const {
  if (!fSample) return t;
  double best = t, bestD = 12.0 * TimePerPixel;
  bool found = false;
  const auto consider = [&](double c) {
    const double d = std::fabs(c - t);
    // The shrinking distance makes the nearest edge win, and of two equally near edges the later
    // one.
    if (d <= bestD) {
      bestD = d;
      best = c;
      found = true;
    }
  };
  consider(0);
  consider(ContentLength);
  // Index -1 stands for the loop, so a dragged region of -1 leaves out the loop's own edges. A
  // value such as -2 leaves out nothing.
  for (int32_t i = -1; i < int32_t(fSample->Regions.size()); ++i) {
    if (i == draggedRegion) continue;
    const TWAVRegion* r = i < 0 ? (fSample->Loop.RegionStart >= 0 ? &fSample->Loop : nullptr) : &fSample->Regions[size_t(i)];
    if (!r) continue;
    consider(FramesToTime(r->RegionStart));
    // RegionEnd is the last frame inside the region, so its edge is one frame later: an end of 99
    // snaps to frame 100.
    if (r->RegionEnd != kRegionNoEnd) consider(FramesToTime(double(r->RegionEnd) + 1));
  }
  return found ? best : t;
}

double TMEnvEditor::SnapTime(double t, int32_t draggedRegion) const {
  const double origin = TimeAxis.GridOrigin;
  switch (SnapMode) {
    case 0: {
      const double g = TimeAxis.GridStep;
      if (!(g > 0) || !TimeAxis.Snap) return t;
      // Steps are counted from the origin: with origin 0.5, step 1 and t = 2.2, 1.7 steps round to
      // 2 and the result is 2.5.
      return origin + g * std::nearbyint((t - origin) / g);
    }
    case 1:
      // While Slide is on, only callers that pass -2 still snap to region edges.
      if (draggedRegion != -2 && Slide) return t;
      return SnapToRegions(t, draggedRegion);
    case 2: {
      const double one = FramesToTime(1);
      return one > 0 ? origin + one * std::nearbyint((t - origin) / one) : t;
    }
    case 3: {
      if (!fSample || fSample->Length < 1) return t;
      const int64_t f = RoundHalfEven(TimeToFrames(t));
      // The search takes a frame index, so a time before or after the sample is returned
      // unchanged.
      if (f < 0 || f >= fSample->Length) return t;
      return FramesToTime(fSample->FindNearestZeroCrossing(int32_t(f)));
    }
    case 4: {
      if (!fSample) return t;
      const double period = FramesToTime(fSample->GetRootPeriod());
      // Periods are counted from time 0, not from the grid origin.
      return period > 0 ? period * std::nearbyint(t / period) : t;
    }
    default:
      return t;
  }
}

// ---- colours -------------------------------------------------------------------------------

void TMEnvEditor::ComputeColours() {
  Background = ColorAdd(BaseColour, GridStyle * 11 - 112);
  Palette[0] = 0xFFC82828;
  Palette[1] = ColorAdd(Palette[0], 32);
  Palette[2] = Opaque(SwapRB(BaseColour));
  Palette[3] = 0xFFFF983D;
  Palette[4] = ColorAdd(Palette[3], 32);
  Palette[5] = ColorAdd(Palette[2], 48);
  Palette[6] = Opaque(SwapRB(ColorAdd(BaseColour, 56)));
  Palette[7] = 0xFF344CA8;
  Palette[8] = 0xB07070;
  Palette[9] = 0x7C947C;
  static const uint32_t kRegions[7] = {0xFFFF0000, 0xFF71B8FF, 0xFFFFB871, 0xFFB8FF71,
                                       0xFFED71FF, 0xFF71FFF1, 0xFFF1FF71};
  for (int i = 0; i < 7; ++i) Palette[size_t(10 + i)] = Opaque(SwapRB(kRegions[i]));
  Palette[17] = Opaque(SwapRB(Palette[3]));
  const uint32_t dark = Opaque(SwapRB(ColorAdd(BaseColour, -112)));
  // Entries 19 to 25 are the first seven colours blended with the dark one. Two of them are then
  // overwritten, so those copies must come after this loop.
  for (int i = 0; i < 7; ++i) Palette[size_t(19 + i)] = ColorBlend(Palette[size_t(i)], dark, 192);
  Palette[20] = Palette[19];
  Palette[23] = Palette[22];
  // Covers entries 10 to 17, so the region colours and entry 17 have to be set before it.
  for (int k = 0; k < 8; ++k) Palette[size_t(29 + k)] = ColorBlend(Palette[size_t(10 + k)], dark, 128);
  Palette[38] = 19;
  ApplyCurveColourSet();
  InvalidateViews();
}

// ---- painting ------------------------------------------------------------------------------

void TMEnvEditor::ScrollView(int64_t dx) {
  // A scroll within the bitmap moves its pixels at the next paint; a larger one repaints.
  fPendingScroll += dx;
  // While redraws are held the distance is only added up and no repaint is requested.
  if (!fRedrawHeld) EnvVisual->Invalidate();
}

// Copies the kept picture to the control. Without a target bitmap, or with a view of zero width or
// height, nothing is drawn.
void TMEnvEditor::PaintVisual(TObject*) {
  TDIB* target = EnvVisual->Canvas().DIB;
  if (!target) return;
  if (TDIB* bmp = UpdateViewBitmap()) bmp->CopyRectTo(*target, 0, 0, 0, 0, bmp->GetWidth(), bmp->GetHeight());
}

// Repaints fully when the picture is invalid or scrolled by a full width or more, shifts it for
// smaller scrolls, and otherwise returns it as it is. A change other than scrolling or resizing
// shows only once fViewValid has been cleared.
TDIB* TMEnvEditor::UpdateViewBitmap() {
  const int32_t w = EnvVisual->Width(), h = EnvVisual->Height();
  if (w <= 0 || h <= 0) return nullptr;
  if (!fViewBmp) fViewBmp = std::make_unique<TDIB>();
  TDIB& bmp = *fViewBmp;
  if (bmp.GetWidth() != w || bmp.GetHeight() != h) {
    bmp.SetSizeAndDepth(w, h, 32);
    fViewValid = false;
    if (OnViewResize) OnViewResize(this);
  }
  // Measured from the scroll position last painted, so several scrolls between two paints are
  // handled as one move.
  const int64_t dx = TimeScroll - fPaintedScroll;
  if (!fViewValid || std::llabs(dx) >= w) {
    PaintView(bmp);
  } else if (dx != 0) {
    // Move the kept picture and paint only the uncovered strip.
    const int32_t n = int32_t(std::llabs(dx));
    // A scroll of 10 in a view 200 wide moves 190 pixels of 4 bytes to the left and leaves columns
    // 190 to 199 to paint. Source and target overlap, hence memmove.
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = bmp.RowAddress(y);
      if (dx > 0) std::memmove(row, row + size_t(n) * 4, size_t(w - n) * 4);
      else std::memmove(row + size_t(n) * 4, row, size_t(w - n) * 4);
    }
    if (dx > 0) PaintRange(bmp, w - n, w);
    else PaintRange(bmp, 0, n);
    ++ScrollPaints;
  }
  fPaintedScroll = TimeScroll;
  fPendingScroll = 0;
  fViewValid = true;
  return &bmp;
}

void TMEnvEditor::PaintView(TDIB& dib) {
  ++FullPaints;
  PaintRange(dib, 0, dib.GetWidth());
}

// Paints the layers from back to front for columns x0 up to but not including x1. Both the full
// paint and the scrolled strip come through here, so a layer has to look the same either way.
void TMEnvEditor::PaintRange(TDIB& dib, int32_t x0, int32_t x1) {
  const TRect kept = dib.GetClipRect();
  // PaintWaveform and the gradient ignore the column range and draw across the view; the clip is
  // what confines them to the strip.
  dib.SetClipRect({x0, 0, x1, dib.GetHeight()});
  PaintGrid(dib, x0, x1);
  if (!Locators.empty()) PaintLocators(dib, x0, x1);
  // An amp envelope over the audio: the audio and its regions dimmed under the curves.
  const bool overAudio = fSample && fEnvelope;
  std::unique_ptr<TDIB> background;
  // Taken after the grid and locators but before the audio. Blending it back over the audio and
  // its regions later is what dims them.
  if (overAudio) background = std::make_unique<TDIB>(dib, true);
  if (fSample) PaintWaveform(dib, x0, x1);
  else if (!overAudio) PaintBackgroundGradient(dib);
  if (overAudio) PaintRegions(dib);
  if (fSample) PaintAmpGhosts(dib, x0, x1);
  if (overAudio) {
    background->BlendTo(dib, 0, 0, dib.GetClipRect(), 198);
    // PaintWaveform leaves the gradient out when there is an envelope, so it is added here, after
    // the dimming.
    PaintBackgroundGradient(dib);
  }
  if (fEnvelope) PaintCurve(dib, x0, x1);
  PaintSelection(dib, x0, x1);
  if (fSample && NoiseMarkShown && ViewMode == 0) {
    // The band of levels the noise commands treat as silence, around the waveform's centre.
    const int64_t top = LevelToY((NoiseThreshold + 1) / 2), bottom = LevelToY((1 - NoiseThreshold) / 2) + 1;
    // Clamped while still 64 bits wide, since rows far outside the view might not fit the narrower
    // type. A threshold of 0.5 marks levels 0.25 to 0.75.
    const int32_t a = int32_t(std::clamp<int64_t>(top, 0, dib.GetHeight()));
    const int32_t b = int32_t(std::clamp<int64_t>(bottom, 0, dib.GetHeight()));
    if (b > a) dib.OffsetColor({x0, a, x1, b}, SwapRB(Palette[9]), kGrey);
  }
  // With a curve the regions were already painted beneath the dimming; without one they go on top
  // of everything.
  if (fSample && !overAudio) PaintRegions(dib);
  dib.SetClipRect(kept);
}

// Fills one brightness offset per row, falling exponentially from about 7 at the top to about -11.
// A bipolar frame mirrors the upper half, so it is darkest in the middle. Under two rows the table
// stays empty and nothing is painted.
void TMEnvEditor::BuildBackgroundGradient(int32_t height) {
  // A frozen or disabled frame gets a steeper curve: the light stays near the top.
  const double c = Frozen || !Enabled() ? 4.0 : 1.5;
  // Kept, with the bipolar flag and the row count, so that PaintBackgroundGradient can tell when
  // the table has to be rebuilt.
  GradientCurve = c;
  GradientBipolar = Bipolar;
  GradientRows.clear();
  if (height < 2) return;
  GradientRows.resize(size_t(height));
  const int32_t b = Bipolar ? (height + 1) / 2 : height;
  const double span = std::max(b - 1, 1), lnc = std::log(c + 1);
  for (int32_t i = 0; i < b; ++i) {
    const float g = float(18 / c * (std::exp(double(b - i) / span * lnc) - 1) - 11);
    GradientRows[size_t(i)] = g;
    if (Bipolar) GradientRows[size_t(height - 1 - i)] = g;
  }
}

void TMEnvEditor::PaintBackgroundGradient(TDIB& dib) {
  if (!ViewSetting("ViewGradient")) return;
  const int32_t h = dib.GetHeight();
  const double c = Frozen || !Enabled() ? 4.0 : 1.5;
  if (int32_t(GradientRows.size()) != h || c != GradientCurve || Bipolar != GradientBipolar) BuildBackgroundGradient(h);
  if (GradientRows.empty()) return;
  const int kept = dib.DrawMode();
  dib.SetPatternOrigin(0, 0);
  for (int32_t y = 0; y < h; ++y) {
    const float g = GradientRows[size_t(y)];
    // The alpha byte's -1 keeps the dither from touching it.
    const float offset[4] = {std::fabs(g), std::fabs(g), std::fabs(g), -1.0f};
    // The sign picks the draw mode and the magnitude is the amount: -11 subtracts 11 from each
    // colour channel. The caller's mode is restored after the loop.
    dib.SetDrawMode(g >= 0 ? DrawModeAdd : DrawModeSubtract);
    dib.FillRectDithered({0, y, dib.GetWidth(), y + 1}, offset, 256);
  }
  dib.SetDrawMode(kept);
  dib.ResetPatternOrigin();
}

void TMEnvEditor::PaintGrid(TDIB& dib, int32_t x0, int32_t x1) {
  const int32_t h = dib.GetHeight();
  const uint32_t back = SwapRBOpaque(Background);
  dib.FillRect({x0, 0, x1, h}, back, 256);
  // The picture is copied without scaling, so it is used only when its size matches the view
  // exactly.
  if (BackPicture && !fSample && BackPicture->GetWidth() == dib.GetWidth() && BackPicture->GetHeight() == h) {
    BackPicture->CopyRectTo(dib, x0, 0, x0, 0, x1 - x0, h);
  }
  // Offsets for steps, beats and bars in that order, as indexed by GridLineKind: lighter than the
  // background for style 0, darker otherwise.
  static const int32_t kOffsets[2][3] = {{8, 24, 52}, {-8, -18, -36}};
  const int32_t* off = kOffsets[GridStyle ? 1 : 0];
  const uint32_t colours[3] = {ColorAdd(back, off[0]), ColorAdd(back, off[1]), ColorAdd(back, off[2])};
  // Horizontal lines of the level axis.
  if (LevelAxis.Enabled != kGridOff && LevelAxis.Kind == kAxisPlain && LevelAxis.DisplayStep > 0 &&
      LevelAxis.DisplayStep * PixelsPerLevel >= 2) {
    const double step = LevelAxis.DisplayStep;
    // Starts with the line at or below the bottom edge and works upwards. Lines still below the
    // view are skipped, and the first one above the top ends the loop.
    int64_t i = int64_t(std::floor((YToLevel(h) - LevelAxis.GridOrigin) / step));
    for (int32_t guard = 0; guard < 100000; ++guard, ++i) {
      const int64_t y = LevelToY(LevelAxis.GridOrigin + double(i) * step);
      if (y < 0) break;
      if (y >= h) continue;
      const int32_t kind = GridLineKind(LevelAxis, i);
      dib.FillRect({x0, int32_t(y), x1, int32_t(y) + 1}, colours[kind], 256);
    }
  }
  // Vertical lines: steps at once, beats and bars over them with their glow.
  if (TimeAxis.Enabled == kGridOff || TimeAxis.Kind >= kAxisOwnerPainted || !(TimeAxis.DisplayStep > 0)) return;
  const double step = TimeAxis.DisplayStep, origin = TimeAxis.GridOrigin;
  // Starts two pixels early, because a beat or bar line just left of the range still throws its
  // glow into it. For the same reason a line exactly at x1 is drawn.
  int64_t i = RoundHalfEven((XToTime(x0 - 2) - origin) / step);
  for (int32_t guard = 0; guard < 100000; ++guard, ++i) {
    const int64_t x = TimeToX(origin + double(i) * step);
    if (x > x1) break;
    const int32_t kind = GridLineKind(TimeAxis, i);
    const int32_t strength = kind == 2 ? TimeAxis.BarStrength : kind == 1 ? TimeAxis.BeatStrength : 0;
    if (kind > 0 && strength > 0) {
      dib.FillRect({int32_t(x) - 1, 0, int32_t(x), h}, colours[kind], strength);
      dib.FillRect({int32_t(x) + 1, 0, int32_t(x) + 2, h}, colours[kind], strength);
    }
    dib.FillRect({int32_t(x), 0, int32_t(x) + 1, h}, colours[kind], 256);
  }
}

// Works out each layer's opacity out of 256 from fpp, the frames per pixel. As the view zooms in,
// peaks give way to a smooth curve and then to dots.
TMELayers EditorLayerOpacities(double fpp, int32_t viewMode, bool dualView, bool twoChannels, bool tempoDrag) {
  TMELayers l;
  l.Spectrum = viewMode == 1 ? 256 : 0;
  l.Waveform = viewMode == 1 ? 0 : (tempoDrag ? 160 : 256);
  if (dualView) {
    // Zoomed in to two or fewer frames per pixel the spectrum gives way to the waveform.
    const double f = std::clamp(2 / fpp, 0.0, 1.0);
    // At 4 frames per pixel f is 0.5: the waveform gets 92 + 82 = 174, and the spectrum 128 in its
    // own view or 46 when only blended in.
    l.Waveform = 92 + int32_t(RoundHalfEven(164 * f));
    l.Spectrum = viewMode == 1 ? 256 - int32_t(RoundHalfEven(256 * f)) : 92 - int32_t(RoundHalfEven(92 * f));
  }
  const int32_t W = l.Waveform;
  // Rises from 0 at 0.15 frames per pixel to 256 at 0.1125, where the peaks are gone altogether.
  l.DotFade = fpp < 0.15 ? int32_t(RoundHalfEven((0.15 - std::max(fpp, 0.1125)) * 6826.667)) : 0;
  l.Peaks = W * (256 - l.DotFade) / 256;
  // Two channels are drawn over each other, so each is made fainter: a full 256 becomes 144.
  if (twoChannels) l.Peaks = l.Peaks * 144 / 256;
  if (fpp < 0.4) {
    // Grows from 0 at 0.4 frames per pixel to the waveform's full opacity at 0.3; 0.35 gives half.
    l.Smooth = W * int32_t(RoundHalfEven((0.4 - std::max(fpp, 0.3)) * 2560)) / 256;
    if (twoChannels) l.Smooth = l.Smooth * 180 / 256;
  }
  if (l.DotFade > 0) {
    l.Dots = l.DotFade * W / 256;
    if (twoChannels) l.Dots = l.Dots * 180 / 256;
  }
  return l;
}

void TMEnvEditor::PaintWaveform(TDIB& dib, int32_t, int32_t) {
  if (!fScope || fSample->Length < 1) {
    if (!fEnvelope) PaintBackgroundGradient(dib);
    return;
  }
  const double fpp = FramesPerPixel;
  // A stereo sample shows both channels, one of them, or one mixed set.
  const bool stereo = fSample->Channels == 2 && ScopeChannels >= 1 && ScopeChannels <= 3;
  const bool two = stereo && ScopeChannels == 1;
  const TMELayers l = EditorLayerOpacities(fpp, ViewMode, DualView, two, DragState == 6);
  const int64_t left = TimeToX(0);
  if (l.Spectrum > 0) {
    const int32_t top = int32_t(LevelToY(1)) + 1, rows = dib.GetHeight() - top;
    // A resized view keeps its rows on the frequency axis.
    if (int32_t(fScope->BandTable.size()) != rows && fScope->FFTBank) fScope->SetBandCurve(rows, &SpecAxis);
    fScope->PaintSpectrum(dib, top, left, fpp, rows, l.Spectrum);
  }
  // Under a curve the gradient comes after the dimmed audio; an opaque spectrum hides it.
  if (!fEnvelope && l.Spectrum < 256) PaintBackgroundGradient(dib);
  if (l.Waveform <= 0) return;
  const double centre = double(LevelToY(0.5));
  const double half = 0.5 * PixelsPerLevel;
  const uint32_t colour = Palette[6];
  for (int32_t c = 0; c < 2; ++c) {
    // One mixed set needs a single pass with channel number 255. In stereo, setting 2 skips the
    // second channel, 3 skips the first and 1 draws both.
    if (stereo ? (ScopeChannels == 2 && c == 1) || (ScopeChannels == 3 && c == 0) : c == 1) continue;
    const uint8_t ch = stereo ? uint8_t(c) : 255;
    const uint32_t tinted =
        stereo ? (c == 0 ? ColorTint(colour, 144, 112, 112) : ColorTint(colour, 133, 140, 140)) : colour;
    if (l.Peaks > 0) fScope->DrawPeaks(dib, tinted, left, fpp, centre, half, l.Peaks, ch);
    if (l.Smooth > 0) fScope->DrawCurve(dib, Palette[7], left, fpp, centre, half, l.Smooth, ch);
    // The ring size grows with the zoom but not below 2: at 0.05 frames per pixel it is 5.
    if (l.Dots > 0) fScope->DrawSampleRings(dib, tinted, left, fpp, centre, half, std::max(0.25 / fpp, 2.0), l.Dots, ch);
  }
}

void TMEnvEditor::PaintAmpGhosts(TDIB& dib, int32_t x0, int32_t x1) {
  // Every amp envelope moved away from rest, other than the one being edited, as a thin line
  // in its own colour.
  for (int32_t i = 0; i < int32_t(VolMaps.Maps.size()); ++i) {
    const TVolMap* m = VolMaps.Map(i);
    if (!m || m == fEnvelope || m->IsDefault()) continue;
    const uint32_t colour = TEditVol::MapColour(i);
    // A negative value means there is no earlier column to join to, as at the start and wherever
    // the time leaves the map.
    int64_t last = -1;
    for (int32_t x = x0; x < x1; ++x) {
      const double t = XToTime(x);
      if (t < 0 || t > m->Length) {
        last = -1;
        continue;
      }
      const int64_t y = LevelToY(m->GetValueAt(t) + m->Center);
      // Each column is filled from the previous height to its own, so steep parts stay connected:
      // after row 40, a value at row 55 fills rows 40 to 55.
      const int64_t a = last < 0 ? y : std::min(y, last), b = last < 0 ? y : std::max(y, last);
      dib.FillRect({x, int32_t(a), x + 1, int32_t(b) + 1}, colour, 256);
      last = y;
    }
  }
}

void TMEnvEditor::PaintSelection(TDIB& dib, int32_t x0, int32_t x1) {
  if (SelStart < 0) return;
  const int64_t a = TimeToX(SelStart);
  // Even a selection without length shows as a line one pixel wide.
  const int64_t b = std::max(TimeToX(SelEnd), a + 1);
  const int32_t l = int32_t(std::clamp<int64_t>(a, x0, x1)), r = int32_t(std::clamp<int64_t>(b, x0, x1));
  if (r > l) dib.OffsetColor({l, 0, r, dib.GetHeight()}, SwapRB(Palette[8]), kGrey);
}

}  // namespace kw
