// The targets an event ID reaches, shared by the value dispatch (EventIDs.cpp) and the
// targets themselves (EventIDTargets.cpp).
#pragma once

#include <cstdint>

#include "engine/MixerParams.h"

namespace kw {

class TDSPPlugin;
class TPublicChannel;
struct TEnvLFOParams;
struct TValueControl;

namespace event_targets {

// Mixer parameter numbers (engine/MixerParams.h).
constexpr int32_t kSlotOn = kSlotOnCode, kSlotMix = kSlotMixCode;
constexpr int32_t kSendFirst = kSendCode, kTrackVolume = kTrackVolumeCode, kTrackPan = kTrackPanCode,
                  kTrackSep = kTrackSepCode;
constexpr int32_t kEQFirst = kEQCode;

enum class TRecalc : uint8_t {
  None, Volume, Panning, Sound, Pitch, Timing, Enable, Routing, Layer, Arp, Tracking, Articulator, EnvLFO,
  SlotOn, SlotMix, Send, TrackGains, EQ, MainVolume, MainPitch,
};

enum class TText : uint8_t {
  None, Volume12800, ChannelPanning, PanOffset, DelayPanning, Cents, Time, Steps, Gate, ArpTime, PercentOfControl,
  Percent12800, PercentOf48, CentredPercent, TrackName, TrackPan, Separation, EQGain, EQFreq, EQWidth, Phase, BPM,
};

// What an ID reaches: the stored integer, its range, the control that shows it, what runs
// after an apply and the text shown.
struct TTarget {
  int32_t* Field = nullptr;
  uint8_t* ByteField = nullptr;     // a byte setting instead of Field
  int32_t Offset = 0;               // stored = value + Offset
  bool Boolean = false;             // stored as 0 or 1; normalised values above 0x7FFF are 1
  bool Scaled = true;               // normalised values are scaled into Min..Max
  int32_t Min = 0, Max = 0;
  TValueControl* Control = nullptr; // set with REC_SetControl
  TRecalc Recalc = TRecalc::None;
  TText Text = TText::None;
  int32_t TextMax = 0;              // the range a text is relative to
  bool ShowsText = true;            // mixer EQ texts show only for the selected track
  // Context of the recalculation.
  TPublicChannel* Channel = nullptr;
  TEnvLFOParams* Set = nullptr;
  int32_t EnvParam = 0;
  int32_t Track = 0, Slot = 0, Band = 0;
  bool MixerID = false, SlotSetting = false;
  // Plugin parameters go to the plugin object.
  TDSPPlugin* Holder = nullptr;
  int32_t ParamIndex = 0;
  bool Tempo = false, Swing = false;
};

// What an ID reaches; false when its channel, track, slot, plugin or parameter does not exist.
bool ResolveTarget(int32_t id, uint32_t mode, TTarget& t);
// Applies, reads back, shows and passes on a value as the mode bits ask.
int32_t ExecuteTarget(const TTarget& t, int32_t value, uint32_t mode);

}  // namespace event_targets
}  // namespace kw
