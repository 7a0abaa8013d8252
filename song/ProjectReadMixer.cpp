// The mixer records of a project or a mixer track state file: each track's colour, icon,
// name, flags, delay, sends and routing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "song/FileTools.h"
#include "song/ProjectFile.h"
#include "song/ProjectReaderInternal.h"

namespace kw::kwp_read {

namespace {

// Writes mixer track events into the FXTracks entry numbered by st.Track. The events carry no
// track number: those of one track follow one another, and the output event ends the track by
// moving st.Track on, so it must come last. That counter stops at this constant, one past the last
// index, where further track events are accepted but dropped.
constexpr int32_t kNoTrack = kMixerTrackCount;

}  // namespace

bool HandleMixerEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  switch (r.ID) {
    case evTrackColour: case evTrackIcon: case evTrackName: case evTrackFlagsOld: case evTrackDelay:
    case evTrackSends: case evTrackInput: case evTrackOutput:
      break;
    default:
      return false;
  }
  // Records beyond the last track name no track.
  if (st.Track < 0 || st.Track >= kMixerTrackCount) return true;
  TFXTrack& t = FXTracks[st.Track];
  switch (r.ID) {
    case evTrackColour: {
      uint32_t colour = static_cast<uint32_t>(v);
      // Colours from before 4.0.1 are discarded for the default; those up to 11.5.9 are shifted by
      // 36.
      if (FileVersion < V(4, 0, 1)) colour = kDefaultTrackColour;
      else if (FileVersion < V(11, 5, 9)) colour = ColorAdd(colour, 36);
      t.Color = static_cast<int32_t>(colour);
      break;
    }
    case evTrackIcon:
      t.Icon = static_cast<int32_t>(v);
      break;
    case evTrackName:
      t.Name = r.GetText();
      break;
    case evTrackFlagsOld:
      t.Polarity = v & 1;
      t.SwapLR = (v >> 1) & 1;
      t.EffectsEnabled = (v >> 2) & 1;
      t.Enabled = (v >> 3) & 1;
      t.AllowThreaded = !((v >> 4) & 1);
      break;
    case evTrackDelay:
      // A payload of exactly 5 bytes is a float and one flag byte; other lengths use the full
      // record, whose flags replace the track's switches too.
      if (r.Len == 5) {
        std::memcpy(&t.DelayMs, r.Payload(), 4);
        t.DelayPost = r.Payload()[4] ? 1 : 0;
      } else {
        TKwPTrackDelay d{t.DelayMs, 0};
        CopyPayload(d, r);
        const uint32_t f = d.Flags;
        const float delay = d.DelayMs;
        // NaN and infinity become 0 before the clamp is tried.
        t.DelayMs = std::isfinite(delay) ? ClampSingle(delay, 0.0f, 1000.0f) : 0.0f;
        t.Polarity = f & tfPolarity ? 1 : 0;
        t.SwapLR = f & tfSwap ? 1 : 0;
        t.EffectsEnabled = f & tfEffectsOn ? 1 : 0;
        t.Enabled = f & tfEnabled ? 1 : 0;
        t.AllowThreaded = f & tfNoThreading ? 0 : 1;
        t.DelayPost = f & tfDelayPost ? 1 : 0;
        t.Dock = static_cast<uint8_t>((f >> tfGroupShift) & 3);
        t.GroupStart = f & tfSeparator ? 1 : 0;
      }
      break;
    case evTrackSends:
      for (int64_t i = 0; i <= std::min<int64_t>(r.Len - 1, kMixerTrackCount - 1); ++i) {
        int64_t target = i;
        // Before 8.5.0 the tracks after 64 were numbered 35 lower: byte 65 is for track 100.
        if (FileVersion < V(8, 5, 0) && target > 64) target += 35;
        if (target < kMixerTrackCount) SetRouteFlagChecked(st.Track, static_cast<int32_t>(target), r.Payload()[i] != 0);
      }
      break;
    case evTrackInput:
      t.InputSource = std::max(Signed32(v), -1);
      break;
    case evTrackOutput: {
      int64_t value = Signed32(v);
      if (FileVersion < V(3, 6, 3) && value >= 0) {
        value += 65;
        if (st.Track == 0) value = std::max<int64_t>(value, 65);
      }
      if (FileVersion < V(5, 3, 5) && value >= 0) {
        // One number served for both routes and outputs: 3 becomes a route to track 3 with no
        // output, while 67 becomes output 2.
        t.Sends[0].On = 0;
        if (value <= 64) {
          if (value < kMixerTrackCount) SetRouteFlagChecked(st.Track, static_cast<int32_t>(value), true);
          value = -1;
        } else {
          value -= 65;
        }
      }
      t.OutputTarget = ClampToInt32(std::max<int64_t>(value, -1));
      ++st.Track;
      // The two jumps must run in this order: in files before 3.6.4 track 16 is followed by 17,
      // which becomes 65 and then 100.
      if (FileVersion < V(3, 6, 4) && st.Track == 17) st.Track = 65;
      if (FileVersion < V(8, 5, 0) && st.Track == 65) st.Track = 100;
      st.Track = std::min(st.Track, kNoTrack);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace kw::kwp_read
