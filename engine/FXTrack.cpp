/*
 * Holds the mixer's tracks and the operations on them outside the audio render: naming, selection,
 * effect lists, device routing and delays. Data the audio thread reads is changed under the mixer
 * lock, while slow work and view updates mostly stay outside it. UpdateTrackEffectList derives a
 * track's active slots and activity from its slots, so it has to run after a change that affects
 * them. MixerRateChanged recomputes the lengths and tables that depend on the sample rate.
 */
#include "engine/FXTrack.h"

#include <cmath>

#include "engine/Declicker.h"
#include "engine/LocalRenderer.h"
#include "engine/Vorn7.h"
#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixerRouting.h"
#include "engine/MixerThreading.h"
#include "engine/PublicChannel.h"
#include "song/ModelHooks.h"

namespace kw {

TFXTrack FXTracks[kMixerTrackCount];
int32_t SelectedTrack = 0;
int32_t EngineSelectedTrack = 0;
// Starts as inserts 1 to kLastInsertTrack in turn, with track 0 after them.
std::array<int32_t, kMixerTrackCount - 1> ProcessingOrder = [] {
  std::array<int32_t, kMixerTrackCount - 1> order{};
  for (int32_t i = 0; i < kLastInsertTrack; ++i) order[i] = i + 1;
  order[kLastInsertTrack] = 0;
  return order;
}();
std::vector<int32_t> PreDelayTracks;
// A fifth of a second (8820 frames) and, below, four seconds (176400 frames) at 44100 Hz;
// MixerRateChanged sets both anew for another rate.
int32_t EQTailLength = 44100 / 5;
int32_t SlotSilenceLimit = 4 * 44100;

namespace {

bool ValidTrack(int32_t track) { return track >= 0 && track < kMixerTrackCount; }

}  // namespace

// ---- Slots --------------------------------------------------------------------------------

TPluginRack* MixerSlot(int32_t track, int32_t slot) {
  if (!ValidTrack(track) || slot < 0 || slot >= kMixerSlots) return nullptr;
  return &FXTracks[track].Slots[slot];
}

// ---- Names and curves ---------------------------------------------------------------------

std::string GetMixerTrackName(int32_t track, bool defaultOnly) {
  if (!ValidTrack(track)) return std::string();
  const TFXTrack& r = FXTracks[track];
  if (!defaultOnly && !r.Name.empty()) return r.Name;
  switch (r.Kind) {
    case 0: return "Master";
    // Sends are counted from 1 after the last insert, so track kLastInsertTrack + 1 is "Send 1".
    case 2: return "Send " + std::to_string(track - kLastInsertTrack);
    case 3: return "Current";
    default: return "Insert " + std::to_string(track);
  }
}

std::string WithMixerTrackCaption(const std::string& caption, int32_t track) {
  return caption + "\xEE\x96\xA0 (" + GetMixerTrackName(track) + ")\xEE\x97\xBF";
}

// Consonants and digits survive longest. "Lead Synth" becomes "LedSynth" at 8, where removal stops
// as soon as it fits, and "LdSynt" at 6, where removal was not enough and the end is cut. A
// negative length counts as 0.
std::string ShortenTrackName(const std::string& name, int32_t maxLen) {
  const size_t limit = static_cast<size_t>(std::max(maxLen, 0));
  // Whole characters, never bytes: a name cut inside a letter would not be text any more.
  std::u32string text = CodePointsKeepingBytes(name);
  auto keeps = [](char32_t c) {
    if (c >= '0' && c <= '9') return true;
    // Clearing this bit turns a small ASCII letter into its capital, so one comparison serves both
    // cases.
    const char32_t u = c & ~char32_t(0x20);
    return c < 0x80 && u >= 'A' && u <= 'Z' && u != 'A' && u != 'E' && u != 'I' && u != 'O' && u != 'U';
  };
  // Vowels, blanks, punctuation and other letters go first, from the end, until the name fits.
  for (size_t i = text.size(); i-- > 0 && text.size() > limit;)
    if (!keeps(text[i])) text.erase(i, 1);
  if (text.size() > limit) text.resize(limit);
  std::string out;
  for (char32_t c : text) AppendCodePoint(out, c);
  return out;
}

// An unnamed track starts from a shorter default in capitals before it is shortened: "MASTER"
// becomes "MSTR" at 4.
std::string GetMixerTrackShortName(int32_t track, bool defaultOnly, int32_t maxLen) {
  if (!ValidTrack(track)) return std::string();
  const TFXTrack& r = FXTracks[track];
  std::string name = !defaultOnly && !r.Name.empty() ? r.Name : std::string();
  if (name.empty()) {
    switch (r.Kind) {
      case 0: name = "MASTER"; break;
      case 2: name = "SEND " + std::to_string(track - kLastInsertTrack); break;
      case 3: name = "CUR"; break;
      default: name = "INS " + std::to_string(track); break;
    }
  }
  return ShortenTrackName(name, maxLen);
}

void SetMixerTrackName(int32_t track, const std::string& name) {
  if (!ValidTrack(track)) return;
  FXTracks[track].Name = name;
  // The slots' captions and window titles carry the track's name.
  for (TPluginRack& slot : FXTracks[track].Slots) slot.SetName(slot.UserName);
  NotifyControllersMixerChanged();
  DispatchToNativePlugins(25, 0, 0);
  RequestGUIUpdate(TRefresh::MixerRouting);
  RequestGUIUpdate(TRefresh::MixerNames);
}

// Track -1 means the selection: the dialog shows the values of SelectedTrack, and the other
// selected tracks follow. Nothing is changed when the dialog is cancelled.
bool RenameMixerTrack(int32_t track, int32_t x, int32_t y, int32_t flags) {
  int32_t count = 1;
  if (track == -1) {
    track = std::clamp(SelectedTrack, 0, kMixerTrackCount - 1);
    count = 0;
    // Sends and the current track are not counted, so the count may be 0; below 2 the dialog is
    // the one for a single track.
    for (int32_t i = 0; i <= kLastInsertTrack; ++i) count += IsTrackSelected(i) ? 1 : 0;
  }
  if (!ValidTrack(track)) return false;
  TFXTrack& t = FXTracks[track];
  std::string name = t.Name;
  uint32_t colour = static_cast<uint32_t>(t.Color);
  int32_t icon = t.Icon;
  const std::string caption = count < 2 ? GetMixerTrackName(track, true) + " name"
                                        : "Rename " + std::to_string(count) + " tracks";
  const std::string presets = ProgramFolders.Program + "System/Config/NamePresets_MixerTrack.txt";
  if (!EditNameColorIcon(x, y, caption, flags + 4, presets, colour, icon, name)) return false;
  t.Icon = icon;
  t.Color = static_cast<int32_t>(NormalizeChannelColor(colour & 0xFFFFFF));
  SetMixerTrackName(track, name);
  if (count >= 2) {
    for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
      if (i == track || !IsTrackSelected(i)) continue;
      TFXTrack& other = FXTracks[i];
      // The colour goes to each selected track, but icon and name only fill gaps, so names given
      // earlier are not overwritten.
      other.Color = t.Color;
      if (other.Icon == 0) other.Icon = icon;
      if (other.Name.empty()) other.Name = name;
      SetMixerTrackName(i, other.Name);
    }
  }
  ModelHooks().NotifyPlaylistTracksChanged(3);
  RequestGUIUpdate(TRefresh::MixerView);
  return true;
}

// An exponential curve with 0 giving silence and 12800 giving unity. Half way, at 6400, the gain
// is (sqrt(11) - 1) / 10, about 0.23; values above 12800 amplify.
float MixerVolumeToGain(int32_t volume) {
  const float x = volume / 12800.0f;
  // Returned exactly, so that rounding in exp and log cannot make unity slightly different from 1.
  if (x == 1.0f) return 1.0f;
  return static_cast<float>((std::exp(x * std::log(11.0)) - 1) / 10);
}

// Maps 0 to 10 Hz and 65536 to 16000 Hz exponentially; the middle, 32768, is about 1457 Hz.
double EQBandFrequencyHz(int32_t freq) { return (std::exp(std::log(101.0) * freq / 65536) - 1) * 159.9 + 10; }

// ---- Locks and selection ------------------------------------------------------------------

void EnterTrackLock(int32_t track) { FXTracks[track].Lock.lock(); }
// Has to follow EnterTrackLock on the same thread. Neither checks the track number, so the caller
// must pass a valid one.
void LeaveTrackLock(int32_t track) { FXTracks[track].Lock.unlock(); }

bool IsTrackSelected(int32_t track) {
  // The current track counts as selected even when its own flag is not set.
  return ValidTrack(track) && (FXTracks[track].Selected || track == SelectedTrack);
}

// ---- Effect list, ramps, audio state ------------------------------------------------------

void UpdateTrackEffectList(int32_t track) {
  if (!ValidTrack(track)) return;
  TFXTrack& t = FXTracks[track];
  bool changed;
  {
    TMixerLockScope lock;
    // Emptied and refilled under the mixer lock, because the list holds bare pointers to slots
    // that the audio side walks. The slots keep their order in the rack.
    t.ActiveSlots.clear();
    const uint8_t before = t.HasEffects;
    // Track 0 counts as having effects even with no active slot, so its activity base does not
    // drop to 0.
    t.HasEffects = track == 0;
    for (TPluginRack& slot : t.Slots) {
      if (!slot.EffectiveOn() || !slot.PassesProcessingCheck()) continue;
      t.ActiveSlots.push_back(&slot);
      t.HasEffects = 1;
    }
    changed = before != t.HasEffects;
    t.ActivityBase = t.HasEffects;
    // A value of 2, which RenderGenerator sets when sound was added, is left standing; lower
    // values fall back to the base.
    if (t.Activity < 2) t.Activity = t.HasEffects;
  }
  if (changed) RequestGUIUpdate(TRefresh::MixerRouting);
}

// Makes the last levels equal to the targets, so the next block starts there instead of gliding
// from old values.
void ResetTrackRamps(int32_t track) {
  TFXTrack& t = FXTracks[track];
  for (int i = 0; i < 4; ++i) t.PrevGains[i] = t.Gains[i];
  for (TFXRouteItem& r : t.Routes) r.CurLevel = r.Level.load();
}

// Drops what earlier audio left behind in the track: dry levels in mid-ramp, the delay line's
// contents, filter memory and running EQ tails.
void ResetTrackAudioState(int32_t track) {
  if (!ValidTrack(track)) return;
  TFXTrack& t = FXTracks[track];
  ResetTrackRamps(track);
  for (TPluginRack* slot : t.ActiveSlots) slot->CurDryLevel = slot->DryLevel;
  if (t.DelayLine) t.DelayLine->Clear();
  for (TFXEQBand& band : t.EQBands) {
    // Only a running tail is ended; zero and negative values keep their meaning.
    if (band.BandTail > 0) band.BandTail = 0;
    band.Filter.State = TBiquadState();
  }
}

// ---- Device routing, rate, delays ---------------------------------------------------------

void ApplyTrackIORouting() {
  BeginWaitCursor();
  bool changed = false;
  for (TFXTrack& t : FXTracks) {
    // Compares with what was last applied, so that the device is reopened only for a real change,
    // and only if it was open.
    if (t.AppliedOutputTarget != t.OutputTarget || t.AppliedInputSource != t.InputSource) changed = true;
    t.AppliedOutputTarget = t.OutputTarget;
    t.AppliedInputSource = t.InputSource;
  }
  if (changed && AudioOutputOpen()) {
    CloseAudioOutput();
    OpenAudioOutput();
  }
  {
    // Closing the device clears its mapping; the tracks are routed afresh either way.
    TMixerLockScope lock;
    RebuildInputRoutingMap();
  }
  EndWaitCursor();
  RequestGUIUpdate(TRefresh::MixerRouting);
}

void MixerRateChanged(int32_t rate) {
  if (rate < 1) return;
  TMixerLockScope lock;
  // The main renderer takes the rate first, since the workers and the declickers are set up from
  // it.
  MainRenderer().SetSampleRate(rate);
  SetWorkerRates(MainRenderer());
  BuildDeclickers(MainRenderer());
  // At 48000 Hz this is 9600 frames, and the silence limit is 192000.
  EQTailLength = rate / 5;
  SlotSilenceLimit = 4 * rate;
  InitVorn7Tables(rate);
  // A meter step of 1/110 s, a release of 500 ms and a hold of 2.5 s.
  for (TFXTrack& t : FXTracks) SetupAudioMeter(t.Meter, MainRenderer(), 9.090909f, 500, 2500);
}

void UpdateTrackDelays() {
  // The lines are made before the lock and the old ones freed after it: under the lock the
  // audio thread waits only for them to trade places.
  int32_t samples[kMixerTrackCount];
  std::unique_ptr<TBasicDelay_32FS> lines[kMixerTrackCount];
  for (int32_t i = 0; i < kMixerTrackCount; ++i) {
    const TFXTrack& t = FXTracks[i];
    // Rounded to whole frames, with negative delays taken as 0: 10 ms at 44100 Hz gives 441.
    samples[i] = std::max(0, static_cast<int32_t>(std::nearbyint(MsToFrames(t.DelayMs))));
    // A line of the right length stays in place with its contents, so an unchanged delay is not
    // interrupted.
    if (samples[i] > 0 && (!t.DelayLine || t.DelayLine->GetLength() != samples[i])) {
      lines[i] = std::make_unique<TBasicDelay_32FS>();
      lines[i]->SetLength(samples[i]);
    }
  }
  {
    TMixerLockScope lock;
    PreDelayTracks.clear();  // its room for every track is kept from the mixer's reset
    for (int32_t i = 0; i < kMixerTrackCount; ++i) {
      TFXTrack& t = FXTracks[i];
      t.DelaySamples = samples[i];
      // For a delay of 0 the new line is null, so the swap takes the old one out of the track. The
      // array then owns it and frees it when the function returns.
      if (samples[i] == 0 || lines[i]) std::swap(t.DelayLine, lines[i]);
      // Only delays applied before the track's processing are listed; DelayPost tracks have a line
      // but no entry.
      if (samples[i] > 0 && !t.DelayPost) PreDelayTracks.push_back(i);
    }
  }
  for (int32_t i = 0; i < kMixerTrackCount; ++i) UpdateTrackEffectList(i);
}

}  // namespace kw
