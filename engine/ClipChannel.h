// Clip channels: audio clips (kind 4) whose sample playlist clips play from an offset, and
// automation clips (kind 5) whose articulator drives a parameter; the clip flag, clip
// lengths and how a playlist clip starts a voice.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TChannel;
class TPublicChannel;
struct TPLEvent;

// Turning the flag off deletes the channel's playlist clips.
void SetClipChannel(TPublicChannel* channel, bool on);
// The playlist recomputes the lengths of the channel's clips (not while a project loads).
void RefreshClipItems(TPublicChannel* channel);
// Song ticks per frame of the channel's source (automation clips: per tick of the
// envelope's time); 0 for an empty sample.
double ClipTicksPerFrame(const TChannel* channel);
// Where the sample's first downbeat lies in song ticks (0 without one, and for automation
// clips).
double FirstDownbeatTicks(const TChannel* channel);
// The zero crossing of the channel's sample nearest frame, searched 50 ms either side within
// low..high (the whole sample for a negative low); frame itself without a sample.
int32_t SnapToZeroCrossing(TChannel* channel, int32_t frame, int32_t low, int32_t high);
// -1 when the item has no start offset; the index of the sample region the item's offsets
// match exactly; -2 when none does.
int32_t FindClipRegion(const TChannel* channel, const TPLEvent& item);
// Starts the item's clip on the channel, ticksLate ticks into it (render step and the
// playlist's preview); silent during the precount unless always.
void PlayClipItem(TChannel* channel, const TPLEvent& item, int32_t ticksLate, bool always);
// A new automation clip channel for a parameter event ID: its output range from the
// parameter's minimum and maximum, its envelope flat at the current value (0..1).
void LinkAutomationClip(TPublicChannel* channel, int32_t minimum, int32_t maximum, float value);
// A new automation clip channel driving a parameter: an internal link from the channel's
// output to the event ID, through the formula when one is given; in the "Automation" group,
// coloured and named after the parameter, its range the parameter's (the tempo: 60..180 BPM),
// its envelope flat at the parameter's value. With place, a clip of it goes on the playlist
// over the time selection (or from the song start marker on). Null when the list is full.
TPublicChannel* CreateAutomationClip(int32_t eventID, const std::string& formula = std::string(), bool place = false);

}  // namespace kw
