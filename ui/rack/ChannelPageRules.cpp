/*
 * Turns the state of a channel into what its pages show: panel sets, wheel looks, captions, snap
 * values and the polylines of the envelope and LFO views. The functions keep no state between
 * calls, so each result depends on the arguments and on the constant tables here. The envelope
 * view is built in two steps: EnvelopeGeometry places the corners in pixels, then EnvelopeShape
 * draws through them and EnvelopeZone finds the segment under the mouse. EnvTargetLook gives both
 * views the amount range that scales their height.
 */
#include "ui/rack/ChannelPageRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/TensionCurve.h"
#include "engine/ChanWAVSample.h"
#include "engine/Channel.h"

namespace kw {

bool IsClipSourceKind(int32_t kind) { return kind == ckAudioClip || kind == ckAutomation; }

// clipSource is separate from the kind because a sampler can be a clip source as well: it then
// keeps the root note and cut boxes but loses the note panels and Loop. A layer is left with Layer
// and OfsLevels, besides FX and Stretch, which stay on for each kind.
TChannelPanels ChannelPanels(int32_t kind, bool clipSource) {
  TChannelPanels p;
  const bool plain = kind != ckLayer && kind != ckAutomation;
  const bool playsNotes = plain && !clipSource;
  p.Pitchable = p.AddToKey = p.Cut = plain;
  p.Poly = p.Time = p.Track = p.Arp = playsNotes;
  p.Echo = playsNotes && kind != ckVorn7;
  p.Layer = kind == ckLayer;
  p.ACLFO = p.ACTools = kind == ckAutomation;
  p.OfsLevels = kind != ckAutomation;
  p.Loop = kind == ckSampler && !clipSource;
  return p;
}

// Fields not set here keep the defaults of the struct. An automation clip therefore has lane
// colour 1 on both wheels, since VolLaneColour is 1 from the start.
TTopWheelLook TopWheelLook(int32_t kind) {
  TTopWheelLook l;
  if (kind == ckAutomation) {
    l.PanHint = "|^b^aOutput min level";
    l.VolHint = "|^b^aOutput max level";
    l.PitchHint = "|^b^aTime stretch";
    l.PanLabel = "MIN", l.VolLabel = "MAX", l.PitchLabel = "TIME";
    l.PanLaneColour = 1;
    l.PanSnapsAtDefault = false, l.PanCentred = false;
    l.PanDefaultIsMin = true;
    l.VolDefaultIsMax = true;
    l.VolFillsFromRight = true;
    return l;
  }
  l.PanHint = "|^b^aChannel panning";
  l.VolHint = "|^b^aChannel volume";
  l.PitchHint = "|^b^aChannel pitch";
  l.PanLabel = "PAN", l.VolLabel = "VOL", l.PitchLabel = "PITCH";
  return l;
}

std::string MixerTrackText(int32_t track) { return track == 0 ? "M" : std::to_string(track); }

// Out-of-range settings are clamped first, so the range is never empty: 0 gives -100..100 with
// notch 1, and 12 gives -1200..1200 with notch 12.
TPitchRange PitchWheelRange(int32_t semitones) {
  const int32_t r = std::clamp(semitones, 1, 48);
  return {-100 * r, 100 * r, r};
}

// The tempo is beats * 60 / seconds, or time / 192 * 60 * mixingRate / length; 60 / 192 is the
// factor 0.3125. A time of 768 over 88200 samples at 44100 gives 120 BPM.
std::string StretchTimeHint(int32_t time, double lengthAtMixingRate, double mixingRate) {
  if (time < 384 || lengthAtMixingRate <= 0) return std::string();
  // 192 time units a beat: the clip lasts time / 192 beats.
  const long tempo = std::lround(time * mixingRate * 0.3125 / lengthAtMixingRate);
  if (tempo < 60 || tempo > 240) return "Unrealistic tempo";
  return "Original clip is " + std::to_string(tempo) + " BPM";
}

// The value is an exponent in ten-thousandths of an octave: 0 gives "100.00%", 10000 gives
// "200.00%" and -10000 gives "50.00%".
std::string StretchMultiplierText(int32_t value) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f%%", 100.0 * std::exp2(value / 10000.0));
  return b;
}

// The folder is cut off before the dot is searched, so a dot in a folder name is not taken for an
// extension. A name whose only dot comes first, such as ".kick", has no extension and is returned
// whole.
std::string SampleFileCaption(const std::string& fileName) {
  if (fileName.empty()) return "(none)";
  const size_t slash = fileName.find_last_of('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  // U+E5A0 makes the text renderer draw the extension in its secondary style.
  return name.substr(0, dot) + "\xEE\x96\xA0" + name.substr(dot);
}

// Rows and hints share their index, so a row added to one table needs its partner in the other and
// a new kStretchModeRowCount. A row is not a mode value: counted without the "-" rows, Resample is
// 0 and Auto is 5, as in the mode constants.
const char* const kStretchModeRows[kStretchModeRowCount] = {
    "-Realtime", "Resample",   "-Elastique",        "e3 generic",   "e3 mono",
    "-Special",  "Slice stretch", "Slice map",      "-",            "Auto",
    "-Legacy elastique", "e2 generic", "e2 transient", "e2 mono",   "e2 speech"};
const char* const kStretchModeHints[kStretchModeRowCount] = {
    "", "Basic realtime resampling", "", "elastique version 3, default mode", "elastique version 3, monophonic mode",
    "", "Elastique / slicing combo mode", "Slice map mode", "", "Best mode", "",
    "elastique version 2, default mode", "elastique version 2, transient mode",
    "elastique version 2, monophonic mode", "elastique version 2, speech mode"};

int32_t StretchModeAfterPitchShift(int32_t mode) { return mode < 1 ? kStretchAuto : mode; }

const char* const kDeclickModeRows[6] = {"Out only (no bleeding)", "Transient (no bleeding)", "Transient (bleeding)",
                                         "Generic (bleeding)", "Smooth (bleeding)", "Crossfade (bleeding)"};

std::vector<int32_t> PitchShiftPauses() {
  std::vector<int32_t> v;
  for (int32_t c = -1100; c <= 1100; c += 100) v.push_back(c);
  return v;
}

// The maximum itself is left out: 3072 gives 768, 1536 and 2304, and a maximum of 768 or less
// gives an empty list.
std::vector<int32_t> StretchTimePauses(int32_t maximum) {
  std::vector<int32_t> v;
  for (int32_t t = 768; t < maximum; t += 768) v.push_back(t);
  return v;
}

std::string NoteName(int32_t note) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int32_t n = std::max(0, note);
  return kNames[n % 12] + std::to_string(n / 12);
}

// A zone open at one end still names both ends, so low 36 with high 256 reads "C3 to E21".
std::string RootNoteCaption(int32_t root, int32_t zoneLow, int32_t zoneHigh) {
  std::string s = "Root note: " + (root < 0 ? std::string("Default") : NoteName(root));
  if (zoneLow > 0 || zoneHigh < 256) s += " / zone: " + NoteName(zoneLow) + " to " + NoteName(zoneHigh);
  return s;
}

// The columns follow the fields of TEchoPreset, with the two flags last, and not the order in
// which the controls are set.
const TEchoPreset kEchoPresets[7] = {
    {"Reset", 0, 12800, 0, 144, 4, false, false},
    {"Echo - classic", 6400, 12800, 0, 144, 4, false, false},
    {"Echo - ping pong", 6400, 0, 0, 144, 4, false, true},
    {"Fat - detuned", 22400, 16000, 3, 0, 2, true, false},
    {"Fat - more detuned", 22400, 16000, 6, 0, 2, true, false},
    {"Fat - detuned + time offset", 22400, 16000, 3, 1, 2, true, false},
    {"Fat - 8 voices", 22400, 14400, 2, 0, 4, true, false},
};

TTrackingMiddle TrackingMiddle(int32_t target) {
  return target == 0 ? TTrackingMiddle{128, 100, 8, 0} : TTrackingMiddle{120, 60, 4, 10};
}

const char* const kEnvTargetTabs[kEnvTargetCount] = {"Panning", "Volume", "Mod X", "Mod Y", "Pitch"};

TEnvTargetLook EnvTargetLook(int32_t target) {
  static constexpr int32_t kMax[kEnvTargetCount] = {64, 128, 128, 128, 2400};
  static constexpr int32_t kLane[kEnvTargetCount] = {0, 1, 3, 4, 5};
  // Clamping before the tables are read keeps the index valid: -1 looks like panning and 9 like
  // pitch.
  target = std::clamp(target, 0, kEnvTargetCount - 1);
  TEnvTargetLook l;
  l.AmountMax = kMax[target];
  l.NotchSixteenths = target == 0 ? 8 : target == 4 ? 64 : 16;
  l.ReleaseTensionDefault = target == 1 ? -101 : 0;
  l.EnvPanel = target > 0;
  l.AmountKnob = target != 1;
  l.Lane = kLane[target];
  return l;
}

TEnvelopeGeometry EnvelopeGeometry(const TEnvLFOParams& set, int32_t target, float left, float top, float width,
                                   float height, float lineWidth) {
  TEnvelopeGeometry g;
  const float third = width / 3;
  // A stage value of 100 has no width and 65636 takes a third of the view; in a view 300 wide,
  // 32868 is 50 pixels. Five stages can thus run past the right edge.
  auto span = [&](int32_t v) { return float(v - 100) * third / 65536.f; };
  const float sustain = float(std::clamp(set.EnvSustain, 0, 128));
  g.X[0] = left + lineWidth / 2 + span(set.EnvDelay);
  g.X[1] = g.X[0] + span(set.EnvAttack);
  g.X[2] = g.X[1] + span(set.EnvHold);
  // The decay is shortened by how far it has to fall: at sustain 64 it takes half its width, at
  // 128 none.
  g.X[3] = g.X[2] + span(set.EnvDecay) * (128 - sustain) / 128;
  g.X[4] = g.X[3] + span(set.EnvRelease);
  g.Y0 = top + height - lineWidth / 2;
  float a = g.Y0 - top - lineWidth / 2;
  // Other targets draw their height by the amount: a modulation's reach, not a level.
  if (target != 1) a *= float(std::abs(set.EnvAmount)) / float(EnvTargetLook(target).AmountMax);
  // With top 0, height 100 and line width 2, Y0 is 99 and the full reach 98. Panning at amount 32
  // of 64 halves it, so PeakY is 50; a negative amount draws the same height.
  g.PeakY = g.Y0 - a;
  g.SustainY = g.Y0 - a * sustain / 128;
  return g;
}

// The last corner at or before x wins, so a stage of no width cannot be hit. With corners 10, 20,
// 30, 40, 50, x = 25 gives 2; beyond 50 it stays 4.
int32_t EnvelopeZone(float x, const float xs[5]) {
  if (x < xs[0]) return 0;
  int32_t j = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (x >= xs[k]) j = k;
  return 1 + j;
}

std::vector<TViewPoint> EnvelopeShape(const TEnvLFOParams& set, const TEnvelopeGeometry& g) {
  std::vector<TViewPoint> points{{g.X[0], g.Y0}};
  auto add = [&](float x, float y) {
    const TViewPoint& last = points.back();
    if (std::fabs(x - last.X) <= 0.1f && std::fabs(y - last.Y) <= 0.1f) return;
    points.push_back({x, y});
  };
  // A falling segment runs the curve backwards, as the engine's decay and release do.
  auto curve = [&](float xb, float yb, const TTensionCurve& c, bool rising) {
    const float xa = points.back().X, ya = points.back().Y;
    // One and a half steps a pixel, 30 for a width of 20. The minimum of one step keeps a stage
    // without width as a vertical line.
    const int32_t n = std::max(1, int32_t((xb - xa) * 1.5f));
    for (int32_t i = 1; i <= n; ++i) {
      const float u = float(i) / float(n);
      const float y = rising ? ya + (yb - ya) * TensionCurveValue(c, u) : yb + (ya - yb) * TensionCurveValue(c, 1 - u);
      add(xa + (xb - xa) * u, y);
    }
  };
  TTensionCurve attack, decay, release;
  EnvTensionCurve(attack, set.AttackTension);
  EnvTensionCurve(decay, set.DecayTension);
  EnvTensionCurve(release, set.ReleaseTension);
  // Each segment starts at the last point kept, so these calls must stay in time order.
  curve(g.X[1], g.PeakY, attack, true);
  add(g.X[2], g.PeakY);
  curve(g.X[3], g.SustainY, decay, false);
  curve(g.X[4], g.Y0, release, false);
  return points;
}

std::vector<TViewPoint> LFOViewPath(const TEnvLFOParams& set, int32_t target, float left, float top, float width,
                                    float height, float scale, float lineWidth) {
  const float mid = top + height / 2;
  // Delay, period and attack are counted in points, four to a pixel. At scale 1 a speed of 8192
  // gives a period of 64 points, or 16 pixels; an attack of 100 makes the ramp full at the first
  // point after the delay.
  const double d = (double(set.LFODelay) - 100) / 256 * scale;
  const double p = double(1 << 30) / ((double(set.LFOSpeed) / 256 + 32) * scale);
  const double a = 1 / (scale * (double(set.LFOAttack) - 100) / 256 + 1);
  // The sign of the amount is kept, so a negative amount turns the wave over, unlike in the
  // envelope view.
  const double h = (double(height) - lineWidth) * set.LFOAmount / (2.0 * 2.0 * EnvTargetLook(target).AmountMax);
  const float* table = set.LFOTable ? set.LFOTable : LFOShapeTable(set.LFOShape);
  std::vector<TViewPoint> points{{left, mid}};
  double phase = 0, ramp = 0;
  const int32_t count = int32_t(4 * width);
  for (int32_t i = 0; i <= count; ++i) {
    const float x = left + float(i) / 4;
    float y = mid;
    if (i >= d) {
      phase = std::fmod(phase + p, double(1 << 30));
      // The phase runs over 2^30, so dividing by 65536 gives the 16384 table positions.
      const double v = table[std::clamp(int32_t(phase / 65536), 0, 16383)];
      ramp = std::min(1.0, ramp + a);
      y = float(mid - h * v * ramp);
    }
    points.push_back({x, y});
  }
  return points;
}

}  // namespace kw
