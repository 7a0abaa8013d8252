// The channel pages' rules that need no window: which panels a channel's pages show, how the
// top panel's three wheels are labelled for a channel and for an automation clip, and the
// target mixer track's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// The panels of the channel pages shown for a channel.
struct TChannelPanels {
  bool Pitchable = false, AddToKey = false, Cut = false;   // the root-note panel's boxes, the cut groups
  bool Poly = false, Time = false, Track = false, Arp = false, Echo = false;
  bool Layer = false, ACLFO = false, ACTools = false, OfsLevels = false;
  bool FX = true, Stretch = true, Loop = false;
};
// Audio and automation clip channels are clip sources.
bool IsClipSourceKind(int32_t kind);
TChannelPanels ChannelPanels(int32_t kind, bool clipSource);

// How the top panel's panning, volume and pitch wheels look for a channel kind: an automation
// clip's wheels set its output range and time stretch.
struct TTopWheelLook {
  std::string PanHint, VolHint, PitchHint;
  std::string PanLabel, VolLabel, PitchLabel;
  int32_t PanLaneColour = 0, VolLaneColour = 1;
  bool PanSnapsAtDefault = true, PanCentred = true;
  bool PanDefaultIsMin = false;  // else PanDefault
  int32_t PanDefault = 6400;
  bool VolDefaultIsMax = false;  // else VolDefault
  int32_t VolDefault = 10000;
  bool VolFillsFromRight = false;
};
TTopWheelLook TopWheelLook(int32_t kind);

// The target mixer track as its selector shows it: the master track as "M".
std::string MixerTrackText(int32_t track);
// The pitch wheel's range and notch for a pitch knob range in semitones (1..48).
struct TPitchRange {
  int32_t Min, Max, Notch;
};
TPitchRange PitchWheelRange(int32_t semitones);

// ---- The sample page.
// The stretch time's hint: the clip's original tempo when the time is at least two beats (384)
// and the sample has a length in mixing-rate samples; "Unrealistic tempo" outside 60..240 BPM.
std::string StretchTimeHint(int32_t time, double lengthAtMixingRate, double mixingRate);
// The stretch multiplier as a percentage of the original time, two decimals.
std::string StretchMultiplierText(int32_t value);
// The sample file row's caption: "(none)", or the title, the secondary-style mark and the
// extension.
std::string SampleFileCaption(const std::string& fileName);
// The stretch methods' rows ("-" starts a heading), their hints, and the row that starts the
// list's second column.
extern const char* const kStretchModeRows[];
extern const char* const kStretchModeHints[];
constexpr int32_t kStretchModeRowCount = 15, kStretchModeBreakRow = 10;
// Stretch mode values: 0 resample, 5 automatic.
constexpr int32_t kStretchResample = 0, kStretchAuto = 5;
// Pitch shifting in the resampling mode picks the automatic method.
int32_t StretchModeAfterPitchShift(int32_t mode);
extern const char* const kDeclickModeRows[6];
// Snap values of the pitch shift (every semitone inside the range) and the stretch time (every
// bar of 768 below the maximum).
std::vector<int32_t> PitchShiftPauses();
std::vector<int32_t> StretchTimePauses(int32_t maximum);

// ---- The miscellaneous page.
// A note's name: the letter, "#" for a sharp, the octave (note 60 is "C5").
std::string NoteName(int32_t note);
// The root-note panel's caption: the target's note ("Default" when negative) and the key zone
// when it is limited (low above 0 or high below 256).
std::string RootNoteCaption(int32_t root, int32_t zoneLow, int32_t zoneHigh);
// The echo presets: each sets the echo controls in the order fat box, feedback, panning, pitch,
// time, echoes, ping-pong box.
struct TEchoPreset {
  const char* Name;
  int32_t Feedback, Panning, Pitch, Time, Echoes;
  bool Fat, PingPong;
};
extern const TEchoPreset kEchoPresets[7];
// The tracking middle slider per target (0 velocity, 1 key): maximum, default, wheel
// increment in sixteenths per notch, ruler small steps.
struct TTrackingMiddle {
  int32_t Max, Default, Notch, Ruler;
};
TTrackingMiddle TrackingMiddle(int32_t target);

}  // namespace kw
