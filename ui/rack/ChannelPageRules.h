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

// ---- The envelope / LFO / filter page.
struct TEnvLFOParams;
// The envelope/LFO targets: 0 panning, 1 volume, 2 modulation X, 3 modulation Y, 4 pitch.
constexpr int32_t kEnvTargetCount = 5;
extern const char* const kEnvTargetTabs[kEnvTargetCount];
// What a target gives the page's knobs: the amount knobs' range (+-Max) and their wheel
// increment in sixteenths per notch, the release tension's default, whether the envelope
// panel and the amount knob show, and the note-parameter lane that colours the target.
struct TEnvTargetLook {
  int32_t AmountMax, NotchSixteenths, ReleaseTensionDefault;
  bool EnvPanel, AmountKnob;
  int32_t Lane;
};
TEnvTargetLook EnvTargetLook(int32_t target);
// The envelope view's geometry in an area (pixels): the five corner x positions (end of the
// delay, attack, hold, decay, release), the baseline, the peak's and the sustain's y.
struct TEnvelopeGeometry {
  float X[5];
  float Y0, PeakY, SustainY;
};
TEnvelopeGeometry EnvelopeGeometry(const TEnvLFOParams& set, int32_t target, float left, float top, float width,
                                   float height, float lineWidth);
// The zone of the envelope view under x: 0 before the attack, then 1 attack, 2 hold, 3 decay,
// 4 release.
int32_t EnvelopeZone(float x, const float xs[5]);
// The shape drawn for a set: straight and tension-curved segments through the corners,
// points closer than 0.1 pixel in both x and y to the last one skipped.
struct TViewPoint {
  float X, Y;
};
std::vector<TViewPoint> EnvelopeShape(const TEnvLFOParams& set, const TEnvelopeGeometry& g);
// The LFO view's wave: 4 points a pixel from the area's left, flat at the middle during the
// delay, then the wave table scaled by the amount and faded in by the attack.
std::vector<TViewPoint> LFOViewPath(const TEnvLFOParams& set, int32_t target, float left, float top, float width,
                                    float height, float scale, float lineWidth);

}  // namespace kw
