#include "engine/MixerParams.h"

#include <algorithm>
#include <cmath>

#include "audio/Biquad.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerRouting.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"

namespace kw {

namespace {

bool ValidTrack(int32_t track) { return track >= 0 && track < kMixerTrackCount; }

// A switch the user changed: the project is modified and the work time counts.
void MarkMixerChanged() {
  if (!IsProjectModified()) SetProjectModified(true);
  UpdateWorkTime();
}

}  // namespace

// ---- What follows a stored value ----------------------------------------------------------

void UpdateTrackGainMatrix(int32_t track) {
  if (!ValidTrack(track)) return;
  TFXTrack& t = FXTracks[track];
  const int32_t V = t.Volume, P = t.Pan, S = t.StereoSep;
  float g[4] = {0, 0, 0, 0};  // LL, RR, RL, LR
  if (V == 12800 && P == 0 && S == 0) {
    g[0] = g[1] = t.Polarity ? -1.0f : 1.0f;
  } else if (V != 0) {
    float gain = MixerVolumeToGain(V);
    if (t.Polarity) gain = -gain;
    // Both pan laws give the volume x sin 45 degrees per side at the centre: scaled up, the
    // centre keeps the track's gain.
    float ll = 0, rr = 0;
    PanToGains(ll, rr, std::clamp(P / 6400.0f, -1.0f, 1.0f), gain * SoundConstants.InvSin45);
    // How much of the other input each side takes: panning moves the input of the side that
    // drops into the other; separation narrows (to mono at 64) or widens (negative).
    float a = P > 0 ? 1 - ll / gain : 0;
    float b = P < 0 ? 1 - rr / gain : 0;
    if (S != 0) {
      const float w = S > 0 ? (std::exp(S / 64.0f * std::log(5.0f)) - 1) / 4 : S / 64.0f;
      a = std::min(a + w, 1.0f);
      b = std::min(b + w, 1.0f);
    }
    g[2] = ll * (b / 2);
    g[0] = ll * (1 - b / 2);
    g[3] = rr * (a / 2);
    g[1] = rr * (1 - a / 2);
  }
  TMixerLockScope lock;
  if (t.SwapLR) {
    t.Gains[0] = g[3], t.Gains[1] = g[2], t.Gains[2] = g[1], t.Gains[3] = g[0];
  } else {
    std::copy(g, g + 4, t.Gains);
  }
}

void UpdateEQBand(int32_t track, int32_t band) {
  if (!ValidTrack(track) || band < 0 || band >= kEQBands) return;
  const TBiquad filter = EQBandFilter(track, band);
  TMixerLockScope lock;
  TFXEQBand& b = FXTracks[track].EQBands[band];
  b.Filter.Frequency = filter.Frequency;
  b.Filter.Width = filter.Width;
  b.Filter.Gain = filter.Gain;
  b.Filter.B0 = filter.B0, b.Filter.B1 = filter.B1, b.Filter.B2 = filter.B2;
  b.Filter.A1 = filter.A1, b.Filter.A2 = filter.A2;
  // A band with gain runs always; set back to 0 dB it rings out its tail and then stops.
  b.BandTail = b.Gain != 0 ? -1 : EQTailLength;
}

TBiquad EQBandFilter(int32_t track, int32_t band) {
  const TFXEQBand& b = FXTracks[track].EQBands[band];
  TBiquad f;
  f.FilterType = b.Filter.FilterType;
  f.Frequency = static_cast<float>(EQBandFrequencyHz(b.Freq));
  f.Width = b.Width / 65536.0f;
  f.Gain = b.Gain * 0.01f;
  ComputeBiquad(f, MainRenderer());
  return f;
}

void UpdateTrackSendRoutes(int32_t track, int32_t target) {
  if (!ValidTrack(track) || !ValidTrack(target)) return;
  TMixerLockScope lock;
  TFXTrack& t = FXTracks[track];
  for (TFXRouteItem& r : t.Routes)
    if (r.Target == target) r.Level = MixerVolumeToGain(t.Sends[target].Level);
}

void UpdateTrackControls(int32_t track, uint32_t mode) {
  if (!ValidTrack(track)) return;
  const int32_t base = kMixerIDBase + (track << 22);
  for (int32_t k = 0; k < kMixerSlots; ++k) {
    ProcessEventValue(base + (k << 16) + kSlotOnCode, 1, mode);
    ProcessEventValue(base + (k << 16) + kSlotMixCode, 12800, mode);
  }
  ProcessEventValue(base + kTrackVolumeCode, 12800, mode);
  ProcessEventValue(base + kTrackPanCode, 0, mode);
  ProcessEventValue(base + kTrackSepCode, 0, mode);
  for (int32_t b = 0; b < kEQBands; ++b) {
    ProcessEventValue(base + kEQCode + b, 0, mode);
    ProcessEventValue(base + kEQCode + 8 + b, kDefaultBandFreq[b], mode);
    ProcessEventValue(base + kEQCode + 16 + b, kDefaultBandWidth, mode);
  }
}

// ---- Switches -----------------------------------------------------------------------------

void SetTrackEnabled(int32_t track, int32_t value) {
  if (!ValidTrack(track)) return;
  {
    TMixerLockScope lock;
    TFXTrack& t = FXTracks[track];
    t.Enabled = value < 0 ? !t.Enabled : value > 0;
  }
  RequestGUIUpdate(TRefresh::MixerView);
  UpdateTrackControls(track, REC_ReadBack | REC_PassOn | REC_SetControl);
  MarkMixerChanged();
  NotifyControllersMixerChanged();
}

bool ApplySolo(int32_t track, int32_t mode, int32_t alt) {
  TTrackSet audible;
  if (mode == 0) {
    audible.set();
  } else {
    auto keep = [&](int32_t s) {
      audible.set(s);
      audible |= TracksReachedFrom(s);
      if (alt == 1) audible |= TracksReaching(s);
    };
    if (track >= 0) {
      if (ValidTrack(track)) keep(track);
    } else {
      for (int32_t j = 0; j <= kLastInsertTrack; ++j)
        if (IsTrackSelected(j)) keep(j);
    }
  }
  // Single flags the engine reads at block start: no mixer lock.
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (mode >= 0) FXTracks[i].Enabled = audible[i];
    else if ((FXTracks[i].Enabled != 0) != audible[i]) return false;
  }
  return true;
}

bool IsSoloState(int32_t track, int32_t alt) { return ApplySolo(track, -1, alt); }

void SoloTrack(int32_t track, int32_t mode, int32_t alt) {
  if (mode < 0) mode = IsSoloState(track, alt) ? 0 : 1;
  ApplySolo(track, mode, alt);
  RequestGUIUpdate(TRefresh::MixerView);
  MarkMixerChanged();
}

void SetTrackEffectsEnabled(int32_t track, bool value) {
  if (!ValidTrack(track)) return;
  {
    TMixerLockScope lock;
    TFXTrack& t = FXTracks[track];
    t.EffectsEnabled = value;
    for (TPluginRack& slot : t.Slots) slot.SetActive(slot.Active);
  }
  RequestGUIUpdate(TRefresh::MixerView);
}

// ---- The bands in the block ---------------------------------------------------------------

bool ProcessTrackEQ(int32_t track, float* buffer, int32_t frames) {
  // The running bands in one pass over the block, in band order.
  TBiquad* chain[kMaxChainBands];
  int bands = 0;
  for (TFXEQBand& b : FXTracks[track].EQBands) {
    if (b.BandTail == 0) continue;
    if (bands == kMaxChainBands) {
      BiquadStereoChain(chain, bands, buffer, frames);
      bands = 0;
    }
    chain[bands++] = &b.Filter;
  }
  BiquadStereoChain(chain, bands, buffer, frames);
  bool ran = false;
  for (TFXEQBand& b : FXTracks[track].EQBands) {
    if (b.BandTail == 0) continue;
    ran = true;
    if (b.BandTail > 0) {
      b.BandTail -= frames;
      if (b.BandTail < 1) {
        b.BandTail = 0;
        b.Filter.State = TBiquadState();
      }
    }
  }
  return ran;
}

}  // namespace kw
