// Conversions of files written by older versions: values in other units, places or
// numberings are brought to the current form, version by version, oldest first.
#include <algorithm>
#include <cmath>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "midi/LogScales.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

namespace {

// Packs a version into one number that compares in order while the last two parts stay below 1000:
// 3.5.2 becomes 3005002.
int32_t V(int a, int b, int c) { return a * 1000000 + b * 1000 + c; }
constexpr double kPi = 3.14159265358979323846;

// This and the flag below carry arguments to ConvertItem, which the container walks call with the
// item alone.
int32_t gVersion = 0;
bool gValueContainerOnly = false;

bool IsChannelID(int32_t id) { return id >= 0 && id < kChannelIDEnd; }
bool IsMixerID(int32_t id) { return id >= kMixerIDBase && id <= 0x3FFFFFFF; }
int32_t MixerTrackOf(int32_t id) { return (id - kMixerIDBase) >> 22; }
int32_t LowWord(int32_t id) { return id & 0xFFFF; }
int32_t WithLow(int32_t id, int32_t low) { return (id & static_cast<int32_t>(0xFFFF0000u)) | (low & 0xFFFF); }

// One item of the song-wide walk (or of a value container): its ID word, and for controller
// events its value.
void ConvertItem(TEventHead* head) {
  // The item size of the container being walked tells the item's real type, so CurrentRecChannel
  // must be set during the walk; without it only IDs are converted.
  const TRecChannel* c = CurrentRecChannel;
  const bool ctrl = c && c->ItemSize == static_cast<int>(sizeof(TRecEvent));
  const bool notes = c && c->ItemSize >= static_cast<int>(sizeof(TNoteEvent));
  int32_t& id = head->Id;
  int32_t dummy = 0;
  // Items without a controller value write to the dummy, so the branches below may change value
  // without checking the type.
  int32_t& value = ctrl ? reinterpret_cast<TRecEvent*>(head)->Value : dummy;
  const int32_t v = gVersion;
  if (id == -1) return;
  if (!gValueContainerOnly) {
    if (v < V(3, 2, 2)) {
      if (notes && c->ItemSize == static_cast<int>(sizeof(TNoteEvent))) {
        auto* n = reinterpret_cast<TNoteEvent*>(head);
        n->ModY = static_cast<uint8_t>(KwPLegacyModY(n->ModY));
      }
      if (ctrl && IsChannelID(id) && LowWord(id) == 3) value = ClampToInt32(int64_t(value) * 256 / 80);
    }
    if (v < V(3, 3, 1) && ctrl && IsChannelID(id) && LowWord(id) == 514) value = ClampToInt32(int64_t(value) * 10 - 1200);
    if (v < V(3, 5, 2)) {
      if (id >= 0x40000100 && id <= 0x40000104) {
        id = -1;
        return;
      }
      if (IsChannelID(id)) {
        const int32_t L = LowWord(id);
        if (L == 274 || L == 275) {
          // Moves 274 and 275 to 2 and 3. Standing after the scaling of low word 3 above, it keeps
          // a moved 275 from getting that scaling as well.
          id = WithLow(id, L - 272);
          value = ClampToInt32(int64_t(value) * 2);
        } else if (L == 292 || L == 293) {
          id = -1;
          return;
        } else if (ctrl && L == 6) {
          value = LogScale1024(value);
        } else if (ctrl && (L == 9 || L == 771)) {
          value = std::clamp(LogScale1024(value), 450, 1447);
        }
      }
    }
    // Adding 0x0C000000 moves a mixer ID up 48 tracks, so 17 to 20 become 65 to 68; the 8.5.0 step
    // then adds 35 more and they end at 100 to 103.
    if (v < V(3, 6, 4)) {
      if (id == 0x30000000) id = 0x60000000;
      else if (IsMixerID(id) && MixerTrackOf(id) >= 17 && MixerTrackOf(id) <= 20) id += 0x0C000000;
    }
    if (v < V(3, 6, 5) && ctrl && IsChannelID(id) && LowWord(id) == 8) value = ClampToInt32(int64_t(value) + 1);
  }
  // Low word 8000 becomes 8065 here and 8100 in the 8.5.0 step, whereas 8032 becomes 8128, just
  // past that step's range.
  if (v < V(5, 3, 5) && IsMixerID(id) && LowWord(id) >= 8000)
    id = WithLow(id, LowWord(id) + (LowWord(id) < 8032 ? 65 : 96));
  // Tests the low words as just renumbered, so this must stay after the step above.
  if (v < V(5, 3, 7) && ctrl) {
    const int32_t L = LowWord(id);
    if ((IsChannelID(id) && (L == 0 || L == 1 || L == 16 || L == 17 || L == 512 || L == 513)) ||
        (IsMixerID(id) && (L == 7937 || (L >= 8000 && L <= 8129))) || id == kMainVolumeID)
      value = ClampToInt32(int64_t(value) * 100);
  }
  if (v < V(8, 5, 0) && IsMixerID(id)) {
    if (MixerTrackOf(id) >= 65 && MixerTrackOf(id) <= 68) id += 0x08C00000;
    if (LowWord(id) >= 8065 && LowWord(id) <= 8127) id = WithLow(id, LowWord(id) + 35);
  }
  // Value containers stop here; the tempo scaling and ID shifts below apply to song events alone.
  if (gValueContainerOnly) return;
  if (v < V(10, 1, 0) && ctrl) {
    if (id == kTempoID) value = ClampToInt32(int64_t(value) * 1000);
    if (IsChannelID(id) && (LowWord(id) == 0 || LowWord(id) == 1)) {
      const TPublicChannel* ch = ChanList().GetChannel(id >> 16);
      if (ch && ch->Articulator && ch->GetName(1) == "Tempo (coarse)")
        value = RoundClampInt32(value * 4250.0 / 2200.0);
    }
  }
  // Comes last because the tests above expect unshifted low words. Channel words 0x2000 to 0x3FFF
  // land at 0x8000 to 0x9FFF, and the limit of 7935 leaves mixer word 7937 and those from 8000
  // alone.
  if (v < V(11, 5, 6)) {
    if (IsChannelID(id) && LowWord(id) >= 0x2000 && LowWord(id) <= 0x3FFF) id += 0x6000;
    else if (IsMixerID(id) && LowWord(id) <= 7935) id += 0x8000;
  }
}

// Audio clip items of files older than 4.5.4 kept their offsets in ticks.
void ConvertClipOffsets(TEventHead* head) {
  auto* item = reinterpret_cast<TPLEvent*>(head);
  const uint32_t ref = item->Reference();
  if (ref >= 0x50000000u) return;
  auto toSamples = [](int32_t ticks) { return ticks < 0 ? -1.0f : static_cast<float>(TicksToSamplesF(ticks)); };
  const int32_t start = item->StartOffset, end = item->EndOffset;
  item->SetStartOffsetF(toSamples(start));
  item->SetEndOffsetF(toSamples(end));
}

}  // namespace

// Maps the range 0 to a onto itself along a logarithmic curve: v = a gives a, and v = 0 gives 0.
// The early return avoids dividing by zero.
int32_t KwPScaleLegacy(int32_t v, int32_t a) {
  if (a == 0) return 0;
  const double x = 1 - std::cos((a - v) * kPi / (2.0 * a));
  return RoundClampInt32(a - a * std::log(1 + 600 * x) / std::log(601.0));
}

// Moves the centre from 80 to 128 and holds the result to 0 to 255: 0 gives 0, 120 gives 192, 160
// gives 255.
int32_t KwPLegacyModY(int32_t a) {
  const int64_t d = ((int64_t(a) - 80) * 128) / 80;
  if (d <= -128) return 0;
  if (d < 128) return static_cast<int32_t>(d + 128);
  return 255;
}

// The stages are cumulative, so a file before 1.3.61 passes through both. The second reverses the
// direction: 0 becomes 1024 and 1024 becomes 0.
int32_t KwPConvertFXCutoff(int32_t v, int32_t version) {
  if (version < V(1, 3, 61)) {
    const int32_t c = 256 - v;
    const double x = std::min((1 - std::cos(c * kPi / 512)) * 2, 1.0);
    v = RoundClampInt32(std::asin(std::clamp(x - 1, -1.0, 1.0)) * 2048 / kPi) - 1024;
  }
  if (version < V(2, 0, 1)) v = 1024 - KwPScaleLegacy(v, 1024);
  return v;
}

int32_t KwPConvertFXResonance(int32_t v, int32_t version) {
  if (version < V(1, 3, 61)) v = RoundClampInt32(std::asin(std::clamp(-v / 256.0, -1.0, 1.0)) * 2048 / kPi) - 1024;
  if (version < V(2, 0, 1)) v = KwPScaleLegacy(v, 1024);
  if (version < V(3, 2, 2)) v = KwPLegacyModY(v);
  return v;
}

// Steps chain from the oldest version on. A ModY value of 128 from before 2.0.1 stays 128, becomes
// 144, then 230; a ModX value of 10 on a kind 1 channel becomes 118, then 138.
int32_t KwPConvertStepValue(uint8_t eventId, int32_t value, int32_t channelKind, int32_t version) {
  switch (eventId) {
    case evStepModY:
      if (version < V(2, 0, 1)) value = KwPScaleLegacy(value, 128);
      if (version < V(2, 2, 0)) value = (value >> 1) + 80;
      if (version < V(3, 2, 2)) value = KwPLegacyModY(value);
      break;
    case evStepModX:
      if (version < V(2, 0, 1)) value = channelKind == 1 ? 128 - value : 128 - KwPScaleLegacy(value, 128);
      if (version < V(2, 2, 0) && channelKind == 1) value = 256 - value;
      break;
    case evStepShift:
      if (version < V(2, 1, 0)) value = value * 48 / 255;
      break;
    default:
      break;
  }
  return std::clamp(value, 0, 255);
}

void KwPConvertChannelBlock(TPublicChannel* c, int32_t version) {
  TChannelBlock& b = c->Block;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&b);
  if (version < V(2, 2, 0)) {
    int32_t word;
    // These four bytes must be read before the 6.4.1 step below clears them.
    std::memcpy(&word, bytes + 4, 4);
    if (word != 255) {
      TEnvLFOParams& set = c->Sample->EnvLFO[elVolume];
      set.EnvOn = 0xFF;
      std::fill(std::begin(set.EnvOnPad), std::end(set.EnvOnPad), 0xFF);
      set.EnvAttack = set.EnvHold = 0;
      set.EnvSustain = 128;
      const double ticks = SamplesToSongTicks(word) * 140 * 2 / SongTempo;
      set.EnvRelease = EnvTimeToParam(RoundClampInt32(ticks));
    }
  }
  if (version < V(3, 3, 4)) {
    bytes[61] = bytes[62] = bytes[63] = 0;
    bytes[60] = bytes[60] != 0 ? 1 : 0;
  }
  if (version < V(3, 5, 2)) {
    b.ArpTime = std::clamp(LogScale1024(b.ArpTime), 450, 1447);
    b.GateTime = std::clamp(LogScale1024(b.GateTime), 450, 1447);
    if (c->Vorn7) {
      b.FullPorta = 1;
      // Overrides the gate time converted above, since these channels take it from the Vorn7
      // values.
      b.GateTime = LogScale1024(ClampToInt32(int64_t(c->Vorn7->Values[33]) * 48 / 256));
      c->ModX = ClampToInt32(int64_t(c->Vorn7->Values[15]) * 2);
      c->ModY = ClampToInt32(int64_t(c->Vorn7->Values[16]) * 2);
    }
  }
  if (version < V(5, 3, 7)) {
    c->Volume = ClampToInt32(int64_t(c->Volume) * 100);
    c->Panning = ClampToInt32(int64_t(c->Panning) * 100);
  }
  // Works together with the table below: old mode 1 becomes 3 and then 7, while old mode 3 becomes
  // 7 and then 3.
  if (version < V(6, 1, 5)) {
    if (b.StretchMode >= 3) b.StretchMode = ClampToInt32(int64_t(b.StretchMode) + 4);
    else if (b.StretchMode >= 1) b.StretchMode += 2;
  }
  if (version < V(6, 4, 1)) bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;
  if (version < V(11, 5, 13)) {
    static const int32_t kModes[10] = {0, 6, 6, 7, 7, 8, 9, 3, 4, 5};
    b.StretchMode = kModes[std::clamp(b.StretchMode, 0, 9)];
  }
}

// Returns early from 11.5.13 on, as the steps reached from here all test for an older version.
void KwPConvertSongEvents(int32_t version) {
  if (version >= V(11, 5, 13)) return;
  gVersion = version;
  gValueContainerOnly = false;
  const int32_t flags = WalkFlags;
  WalkFlags = kWalkReading;
  ForEachSongEvent(ConvertItem);
  WalkFlags = flags;
  if (version < V(4, 5, 4) && SongPlaylist) {
    CurrentRecChannel = SongPlaylist;
    SongPlaylist->ForEach(ConvertClipOffsets);
    CurrentRecChannel = nullptr;
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      c->SampleRateValue = RoundClampInt32(c->Sample->SampleRate);
    }
  }
  if (version < V(11, 5, 12))
    for (TFXTrack& t : FXTracks)
      for (TPluginRack& slot : t.Slots) slot.ClearDefaultHolderName();
}

// The 8.5.0 limit matches the last step ConvertItem performs before it stops for containers; a
// newer step added there needs this limit raised too.
void KwPConvertValueContainer(TCtrlRecChannel& values, int32_t version) {
  if (version >= V(8, 5, 0)) return;
  gVersion = version;
  gValueContainerOnly = true;
  CurrentRecChannel = &values;
  values.ForEach(ConvertItem);
  CurrentRecChannel = nullptr;
  gValueContainerOnly = false;
}

}  // namespace kw
