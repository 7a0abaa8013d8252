// The parameter menu's target: which parameter an automatable control stands for, from its tag
// and where the control sits. Windows know their parameters by local IDs (a channel window's
// page of envelopes, the mixer's track panel); the song knows them by full IDs.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace kw {

class TControl;

// Where a control sits, as far as its ID depends on it.
struct TParamMenuPlace {
  bool OnChannelParamPanel = false;  // the channel rack's parameter panel: tags are full IDs
  bool InMixer = false;              // the mixer window
  bool InMixerTrackPanel = false;    // inside the mixer's track panel
  bool InChannelWindow = false;      // a channel's or plugin's window
  int32_t Page1 = 0, Page2 = 0;      // that window's first and second page index
  int32_t Channel = 0;               // that window's channel index
  int32_t SelectedTrack = 0;         // the mixer's selected track
};

// The local and the full event ID of a control's tag at its place (0x7FFFFFFF: none).
void ResolveParamMenuTarget(int32_t tag, const TParamMenuPlace& place, int32_t& localID, int32_t& fullID);

// The place of a control of the program's windows.
TParamMenuPlace ParamMenuPlaceOf(const TControl* control);

// The value 1024 x ln(1 + 26t/48) / ln 27 that an arpeggiator time control takes for t ticks.
int32_t ArpTimeValue(int32_t ticks);

// A humanized value: value plus offset, 0 when not above 0, 65536 when above it.
int32_t HumanizedValue(int32_t value, int32_t offset);

// The generator of the multilink randomize and humanize commands; tests seed it.
std::mt19937& MultilinkRandom();

// The multilink menu's heading for a count of parameters (in multilink mode or of the last
// tweaked ones).
std::string MultilinkCaption(int32_t count, bool multilinkMode);

}  // namespace kw
