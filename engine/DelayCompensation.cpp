// Track delays and the automatic compensation computed from the routing graph's latencies.
#include "engine/DelayCompensation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/OutputSettings.h"
#include "engine/PublicChannel.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"

namespace kw {

double MasterLatencyMs = 0;
int32_t PlaybackTrackingOffset = 0;
float PlaybackTrackingFraction = 0;

namespace {

constexpr double kMaxTrackDelayMs = 1000;

void DelayChangedProject() {
  SetProjectModified(true);
  UpdateWorkTime();
}

// The mixer's strips and inspector show the delays again (the window does it on its tick).
void ShowTrackDelays() { RequestGUIUpdate(TRefresh::MixerView); }

// The latency of a channel for the same-track check: one without a loaded plugin counts 0.
int32_t PDCChannelLatency(const TPublicChannel* c) { return c->IsLoaded() ? c->Latency : 0; }

// The output's latency in samples: what the multi-channel device reports, else the stream
// buffer the output was asked for.
int32_t PDCOutputLatencyFrames() {
  if (OutputKind() == okMultiChannel && DeviceOutputLatency.load() > 0) return DeviceOutputLatency.load();
  return OutputSettings.BufferFrames;
}

// The whole text must be a number once trimmed: " 12.5 " gives 12.5, while "12ms", an empty text
// and "inf" give 0.
double ParseDelayNumber(const std::string& text) {
  const std::string t = TrimSpacesAndTabs(text);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end == t.c_str() || *end != 0 || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

std::string FormatMaxDecimals(double value, int32_t decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, value);
  std::string s = b;
  // Zeros are stripped only behind a decimal point, so "100" printed with no decimals stays whole,
  // while "12.50" becomes "12.5" and "3.00" becomes "3".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A small negative value such as -0.001 at two decimals prints as "-0.00" and is stripped to
  // "-0".
  if (s == "-0") s = "0";
  return s;
}

void UpdatePlaybackTrackingOffset() {
  const int32_t buffer = PDCOutputLatencyFrames();
  // Tracking mode 3 leaves out the full buffer but keeps the fraction of it. In the other modes, a
  // master latency of 441 frames, a buffer of 1024 and a fraction of 0.25 give 441 + 1280 = 1721.
  const double k = OutputSettings.PBTrackingMode == 3 ? 0 : 1;
  PlaybackTrackingOffset =
      int32_t(std::lround(MsToFrames(MasterLatencyMs) + (k + PlaybackTrackingFraction) * buffer));
  AllTimingChanged();
  RequestGUIUpdate(TRefresh::TimeDisplay);
}

void UpdateMasterLatency() {
  MasterLatencyMs = TrackInputLatency(0, true);
  UpdatePlaybackTrackingOffset();
}

// The delays go in first, so that the master latency is worked out from the new ones.
void ApplyDelayUpdate() {
  UpdateTrackDelays();
  ShowTrackDelays();
  UpdateMasterLatency();
}

void SetTrackDelay(int32_t track, double ms) {
  if (track < 0 || track >= kMixerTrackCount) return;
  // This has to come before the clamp, which would let a NaN through and turn infinity into the
  // full second. MasterLatencyMs is not refreshed by this method; SetTrackDelayPost and
  // SetDelayFromTrack do that after calling it.
  if (!std::isfinite(ms)) ms = 0;
  FXTracks[track].DelayMs = float(std::clamp(ms, 0.0, kMaxTrackDelayMs));
  UpdateTrackDelays();
  ShowTrackDelays();
  DelayChangedProject();
}

void SetTrackDelayPost(int32_t track, bool post) {
  if (track < 0 || track >= kMixerTrackCount) return;
  FXTracks[track].DelayPost = post ? 1 : 0;
  SetTrackDelay(track, FXTracks[track].DelayMs);  // rebuilds the pre-delay list
  UpdateMasterLatency();
}

bool SetupDelayCompensation(bool ask, bool force) {
  if (ask) {
    // Set for this one box and cleared before either way out, so it doesn't linger for a later
    // box.
    DontShowIdent = "Assisted PDC";
    const int32_t answer = MsgBox(
        "Warning|This will attempt to automatically set up |Plugin Delay Compensation| for all active mixer "
        "tracks.\r\rPlease consider that this may not work in all situations, and you may have to revert to manual "
        "PDC.\rClever manual PDC may also perform more efficiently.\r\rIn some cases, PDC will not be possible at "
        "all. Please consult the manual for more information.",
        MB_ICONEXCLAMATION | MB_OK | MSG_DONTSHOW, SetMsgTextHighlighted);
    DontShowIdent.clear();
    if (answer == IDCANCEL) return false;
  }
  // With automatic compensation off and no force, the delays set by hand stay as they are and only
  // the master latency is renewed.
  if (!force && !ProjectSettings.AutoPDC) {
    UpdateMasterLatency();
    return false;
  }
  if (ask) DelayChangedProject();
  // Old delays would count as latency in the measurements below, so all are cleared first. Delays
  // set by hand are therefore gone even when no latency is found, and every track ends up delaying
  // after its gain.
  for (TFXTrack& t : FXTracks) {
    t.DelayPost = 1;
    t.DelayMs = 0;
  }
  // The largest upstream latency of the master and insert tracks is the arrival time that the
  // others are padded to.
  double lmax = 0;
  for (int32_t t = 0; t <= kLastInsertTrack; ++t) lmax = std::max(lmax, TrackInputLatency(t, true));
  if (lmax <= 0) {
    ApplyDelayUpdate();
    if (ask)
      MsgBox("Warning|Could not find any latency to compensate in any mixer track.\r\rThis project does not appear "
             "to require PDC.",
             MB_ICONEXCLAMATION | MB_OK);
    return true;
  }
  // From the master side back, so that a track's downstream latency holds the delays given
  // to the tracks after it.
  bool problem = false;
  for (int32_t i = int32_t(ProcessingOrder.size()) - 1; i >= 0; --i) {
    const int32_t t = ProcessingOrder[size_t(i)];
    if (IsTrackInUse(t)) {
      // The delay is what a track lacks to reach lmax: with lmax at 20 ms, 5 ms upstream and 3 ms
      // downstream it gets 12 ms. A result of 0.01 ms or less, negative ones included, leaves the
      // 0 set above.
      const double e = std::min(kMaxTrackDelayMs, lmax - TrackInputLatency(t, true) - TrackOutputLatency(t, false));
      if (e > 0.01) FXTracks[t].DelayMs = float(e);
    }
    // A track has a single delay, so channels of different latency feeding it can't all be
    // aligned. Each is compared with the one before; -1 means none yet. Latencies of 0, 256 and
    // 256 raise the problem at the second channel.
    int32_t previous = -1;
    for (int32_t c = 0; c < ChanList().Count(); ++c) {
      const TPublicChannel* ch = ChanList().GetChannel(c);
      if (ch->MixerTrack != t) continue;
      const int32_t latency = PDCChannelLatency(ch);
      if (previous >= 0 && latency != previous) problem = true;
      previous = latency;
    }
  }
  // A problem doesn't undo anything: the delays are applied and the answer is still true. Only the
  // report differs, a log line for an automatic run and a box for the user's command.
  ApplyDelayUpdate();
  if (!ask) {
    AddDebugLogLine(std::string("PDC updated") + (problem ? " (with problems, please revert to manual PDC)" : "") +
                    ". Latency on master: " + FormatMaxDecimals(MasterLatencyMs, 2) + "ms.");
  } else if (problem) {
    MsgBox("Warning|Generators of different latencies appear to be routed to the same mixer track.",
           MB_ICONEXCLAMATION | MB_OK);
  }
  return true;
}

std::string DelayDialogTitle(int32_t unit) {
  switch (unit) {
    case duSamples: return "Delay (samples)";
    case duBeats: return "Delay (beats)";
    default: return "Delay (ms)";
  }
}

std::string DelayToText(int32_t track, int32_t unit) {
  if (track < 0 || track >= kMixerTrackCount) return "0";
  const double ms = FXTracks[track].DelayMs;
  switch (unit) {
    case duSamples: return std::to_string(std::lround(MsToFrames(ms)));
    // Goes through ticks, so the figure follows the song's timing: where a beat lasts 500 ms, a
    // delay of 250 ms reads 0.5.
    case duBeats: return FormatMaxDecimals(MsToTicks(ms) / TicksPerBeat, 6);
    default: return FormatMaxDecimals(ms, 2);
  }
}

// The inverse of DelayToText, without a range check: negative or very long values pass through,
// and SetTrackDelay limits them. At a mixing rate of 44100, 441 samples give 10 ms.
double DelayTextToMs(const std::string& text, int32_t unit) {
  const double v = ParseDelayNumber(text);
  switch (unit) {
    case duSamples: return v * 1000.0 / MixingRate;
    case duBeats: return TicksToMs(v * TicksPerBeat);
    default: return v;
  }
}

std::string DelayLabelCaption(int32_t track) {
  // An exact comparison works because no delay is stored as plain 0.
  if (track < 0 || track >= kMixerTrackCount || FXTracks[track].DelayMs == 0) return "(none)";
  const TFXTrack& t = FXTracks[track];
  return FormatMaxDecimals(t.DelayMs, 2) + "\xEE\x96\xA0" "ms / \xEE\x97\xBF" + std::to_string(t.DelaySamples) +
         "\xEE\x96\xA0" "smp";
}

std::string DelayLabelHint() {
  return std::string("|Track latency compensation (") + (ProjectSettings.AutoPDC ? "automatic)" : "manual)");
}

bool SetDelayFromTrack(int32_t track, int32_t source) {
  if (track < 0 || track >= kMixerTrackCount || source < 0 || source >= kMixerTrackCount) return false;
  // The difference corrects the delay already set, so that delay is added back. With the source at
  // 30 ms and this track at 12 ms with a delay of 2 ms, the new delay is 20 ms.
  const double delay = TrackInputLatency(source, true) - TrackInputLatency(track, true) + FXTracks[track].DelayMs;
  if (delay < 0) {
    MsgBox("Warning|The delay introduced by the current mixer track is |higher| than the delay introduced by the "
           "source mixer track.\r\rThus, a make up delay should be defined in the |source| mixer track instead.",
           MB_ICONEXCLAMATION, SetMsgTextHighlighted);
    return false;
  }
  // Anything above a second is cut by SetTrackDelay, and the answer is still true.
  SetTrackDelay(track, delay);
  UpdateMasterLatency();
  return true;
}

}  // namespace kw
