#include "ui/rack/ChannelPageRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Channel.h"

namespace kw {

bool IsClipSourceKind(int32_t kind) { return kind == ckAudioClip || kind == ckAutomation; }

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

TPitchRange PitchWheelRange(int32_t semitones) {
  const int32_t r = std::clamp(semitones, 1, 48);
  return {-100 * r, 100 * r, r};
}

std::string StretchTimeHint(int32_t time, double lengthAtMixingRate, double mixingRate) {
  if (time < 384 || lengthAtMixingRate <= 0) return std::string();
  // 192 time units a beat: the clip lasts time / 192 beats.
  const long tempo = std::lround(time * mixingRate * 0.3125 / lengthAtMixingRate);
  if (tempo < 60 || tempo > 240) return "Unrealistic tempo";
  return "Original clip is " + std::to_string(tempo) + " BPM";
}

std::string StretchMultiplierText(int32_t value) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f%%", 100.0 * std::exp2(value / 10000.0));
  return b;
}

std::string SampleFileCaption(const std::string& fileName) {
  if (fileName.empty()) return "(none)";
  const size_t slash = fileName.find_last_of('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  // U+E5A0 makes the text renderer draw the extension in its secondary style.
  return name.substr(0, dot) + "\xEE\x96\xA0" + name.substr(dot);
}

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

std::string RootNoteCaption(int32_t root, int32_t zoneLow, int32_t zoneHigh) {
  std::string s = "Root note: " + (root < 0 ? std::string("Default") : NoteName(root));
  if (zoneLow > 0 || zoneHigh < 256) s += " / zone: " + NoteName(zoneLow) + " to " + NoteName(zoneHigh);
  return s;
}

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

}  // namespace kw
