// The mixer tracks' creation, their reset by the new-project routine and the project reader,
// and their release at unload.
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouting.h"
#include "song/EventIDs.h"

namespace kw {

namespace {

// Every field to its unset value; the switches, colour, parameters and sends to the values
// the new-project routine gives them, so that an engine that starts without one mixes sanely.
void ClearTrackRecord(TFXTrack& t) {
  t.Kind = 1;
  t.Name.clear();
  t.Color = kDefaultTrackColour;
  t.Icon = 0;
  t.Enabled = 1;
  t.Selected = t.GroupStart = 0;
  t.Dock = 1;
  // OutBuffer points into the one block GrowMixBuffers deals out, so nothing is freed by dropping
  // it; Buffer keeps its pointer.
  t.OutBuffer = nullptr;
  t.PostProcess = nullptr;
  t.PostTarget = -1;
  t.DelayMs = 0;
  t.DelayPost = 1;
  t.DelaySamples = 0;
  t.DelayLine.reset();
  for (int32_t b = 0; b < kEQBands; ++b) t.EQBands[b] = TFXEQBand();
  t.TailLeft = 0;
  t.OutputTarget = t.AppliedOutputTarget = t.OutputChannel = -1;
  t.OutputBufferL = t.OutputBufferR = nullptr;
  t.InputSource = t.AppliedInputSource = -1;
  t.InputChannels.clear();
  t.InputBufferL = t.InputBufferR = nullptr;
  t.Renderer = nullptr;
  t.AllowThreaded = 1;
  t.RecFileName.clear();
  t.RecStream.reset();
  t.RecFormat = t.RecFrameBytes = 0;
  t.RecDataPos = 0;
  t.RecDataBytes = 0;
  t.RecFull = 0;
  t.RecLevel = 0;
  t.Armed = 0;
  t.ArmedFileName.clear();
  // A negative start makes RecordTrack take SongPosition at the first due tick.
  t.RecStartPos = -1;
  t.RecSkip = 0;
  t.Volume = 12800;
  t.Pan = t.StereoSep = 0;
  t.Polarity = t.SwapLR = 0;
  const float unity[4] = {1, 1, 0, 0};
  // This is the matrix UpdateTrackGainMatrix gives for volume 12800, centred pan and no
  // separation. With both sets equal, ApplyGainMatrix has no ramp to run and returns early.
  for (int i = 0; i < 4; ++i) t.Gains[i] = t.PrevGains[i] = unity[i];
  for (int32_t j = 0; j < kMixerTrackCount; ++j) {
    t.Sends[j].Level = j < kCurrentTrack ? 12800 : 0;
    t.Sends[j].On = 0;
  }
  t.Routes.clear();
  t.Sources.clear();
  t.Destinations.clear();
  ResetAudioMeter(t.Meter);
  for (TPluginRack*& s : t.StripSlots) s = nullptr;
  t.ActiveSlots.clear();
  t.HasEffects = 0;
  t.EffectsEnabled = 1;
  t.DragStartVolume = 0;
  // With no activity, tail or signal the track can count as at rest until a route into it sets
  // Activity to 2.
  t.Activity = t.ActivityBase = 0;
  t.HasSignal = 0;
}

}  // namespace

void CreateMixerTrack(int32_t j) {
  if (j < 0 || j >= kMixerTrackCount) return;
  TFXTrack& t = FXTracks[j];
  {
    TMixerLockScope lock;
    ClearTrackRecord(t);
    t.Kind = j == 0 ? 0 : j == kCurrentTrack ? 3 : 1;
    t.OutputTarget = t.AppliedOutputTarget = j > 0 ? -1 : 0;
    for (int32_t b = 0; b < kEQBands; ++b) {
      t.EQBands[b].Freq = kDefaultBandFreq[0];
      // The band number picks the type, so this depends on the order of the filter type constants.
      // The control sweep resets gain, frequency and width but not the type.
      t.EQBands[b].Filter.FilterType = btLowShelf + b;
    }
    // Track 0 gives 0, track 5 gives 1 and track 100 gives 1 + 1 = 2.
    t.Dock = static_cast<uint8_t>((j > 0) + (j >= 100));
    for (int32_t k = 0; k < kMixerSlots; ++k) {
      TPluginRack& slot = t.Slots[k];
      slot.UnloadPlugin();
      slot.Track = j;
      slot.Slot = k;
      slot.On = slot.Active = 1;
      slot.MixLevel = 128;
      // Both at 0 let ProcessSlots run the plugin in place, without the dry mix or its glide.
      slot.DryLevel = slot.CurDryLevel = 0;
    }
    // Reserved here, so that rebuilding them on the GUI thread never grows them.
    t.Routes.reserve(kMixerTrackCount);
    t.Sources.reserve(kMixerTrackCount + 1);
    t.Destinations.reserve(kMixerTrackCount + 1);
    t.ActiveSlots.reserve(kMixerSlots);
    t.HasEffects = j == 0;
  }
  UpdateTrackEffectList(j);
  SetMixerTrackName(j, std::string());
  // A starting value; ProcessMixerTrack stores the renderer that runs the track.
  t.Renderer = &MainRenderer();
}

void CreateMixerTracks() {
  PreDelayTracks.reserve(kMixerTrackCount);
  for (int32_t j = 0; j < kMixerTrackCount; ++j) CreateMixerTrack(j);
  MixerRateChanged(MixingRate);
}

// One lock spans all tracks, so a sub-block mixed under it never meets a half-released track. The
// sample buffers stay until FreeMixBuffers.
void FreeMixerTracks() {
  TMixerLockScope lock;
  for (TFXTrack& t : FXTracks) {
    for (TPluginRack& slot : t.Slots) slot.UnloadPlugin();
    ClearTrackRecord(t);
    // Clearing a vector keeps its capacity; assigning an empty one gives up the memory reserved at
    // creation.
    t.Routes = std::vector<TFXRouteItem>();
    t.Sources = std::vector<int32_t>();
    t.Destinations = std::vector<int32_t>();
    t.ActiveSlots = std::vector<TPluginRack*>();
    t.InputChannels = std::vector<int32_t>();
  }
  PreDelayTracks = std::vector<int32_t>();
}

// Volume, pan, separation, EQ and sends are left alone here; ResetMixerForNewProject resets them
// around this call.
void ResetMixerTrack(int32_t track) {
  if (track < 0 || track >= kMixerTrackCount) return;
  TFXTrack& t = FXTracks[track];
  {
    TMixerLockScope lock;
    t.Name.clear();
    t.Color = kDefaultTrackColour;
    t.Icon = 0;
    t.Enabled = 1;
    t.EffectsEnabled = 1;
    t.AllowThreaded = 1;
    t.Polarity = t.SwapLR = 0;
    t.DelayMs = 0;
    t.DelayPost = 1;
    t.ArmedFileName.clear();
    t.Dock = track == kCurrentTrack ? 0 : static_cast<uint8_t>((track > 0) + (track >= 100));
    t.GroupStart = 0;
    t.Armed = 0;
    for (TPluginRack& slot : t.Slots) {
      slot.UnloadPlugin();
      slot.UserName.clear();
      slot.SmartDisable = 0;
      slot.ThreadingAllowed = 1;
      slot.EditorFlags = DefaultHolderFlags | 0x100;
    }
  }
  UpdateTrackEffectList(track);
}

// The lock is taken anew for each track, so mixing can run between two tracks of the reset.
void ResetMixerForNewProject() {
  const bool hostDevice = OutputKind() == okHostDevice;
  for (int32_t i = 0; i < kMixerTrackCount; ++i) {
    UpdateTrackControls(i, REC_Apply | REC_SetControl);
    ResetMixerTrack(i);
    TMixerLockScope lock;
    TFXTrack& t = FXTracks[i];
    for (int32_t j = 0; j < kMixerTrackCount; ++j) {
      t.Sends[j].Level = j < kCurrentTrack ? 12800 : 0;
      // Each track but kCurrentTrack starts with one send, to track 0. Track 0 gets it too, and
      // the next loop drops whatever CanRouteTo refuses.
      t.Sends[j].On = j == 0 && i != kCurrentTrack;
    }
    for (int32_t j = 0; j < kMixerTrackCount; ++j)
      if (t.Sends[j].On && !CanRouteTo(i, j)) t.Sends[j].On = 0;
    // On a host device track 7 takes target 7; otherwise track 0 takes 0 and the rest -1.
    t.OutputTarget = hostDevice ? i : i == 0 ? 0 : -1;
    t.InputSource = -1;
  }
  // Runs after the loop, once every track's DelayMs is back to 0.
  UpdateTrackDelays();
  TMixerLockScope lock;
  RebuildInputRoutingMap();
}

}  // namespace kw
