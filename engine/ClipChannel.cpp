#include "engine/ClipChannel.h"

#include <algorithm>
#include <cmath>

#include "audio/Articulator.h"
#include "audio/SoundProcs.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/ChannelLoad.h"
#include "engine/PublicChannel.h"
#include "engine/SongPlayback.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelSwitches.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongReset.h"

namespace kw {

namespace {
int32_t gClipIndex = -1;
// A clip item of the channel being turned off loses its reference (and so is deleted).
void DropClipOfChannel(TEventHead* item) {
  const uint32_t ref = static_cast<uint32_t>(item->Id);
  if (IsChannelClipRef(ref) && RefChannel(ref) == gClipIndex) item->Id = -1;
}
}  // namespace

void SetClipChannel(TPublicChannel* channel, bool on) {
  if (!channel || (channel->ClipChannel != 0) == on) return;
  if (!on) {
    gClipIndex = channel->Index;
    ForEachSongEvent(DropClipOfChannel);
    gClipIndex = -1;
  }
  channel->ClipChannel = on ? 1 : 0;
  RefreshClipItems(channel);
  if (!LoadingProject) RequestGUIUpdate(TRefresh::EventEditors);
  if (on) ModelHooks().SetPlaylistTemplate(channel->HolderID() + 0x5000);
  else ModelHooks().UnbindEnvelopeEditor(channel->Index);
}

void RefreshClipItems(TPublicChannel* channel) {
  if (!channel || !channel->ClipChannel || LoadingProject) return;
  RequestGUIUpdate(TRefresh::TempoLengths);
}

double FirstDownbeatTicks(const TChannel* c) {
  int32_t frame = 0;
  if (c->Kind == ckAutomation || !c->Sample || !c->Sample->GetFirstDownbeat(frame)) return 0;
  return frame * ClipTicksPerFrame(c);
}

int32_t SnapToZeroCrossing(TChannel* c, int32_t frame, int32_t low, int32_t high) {
  if (!c->Sample || c->Sample->IsEmpty()) return frame;
  const int32_t last = c->Sample->Length - 1;
  if (low < 0) {
    low = 0;
    high = last;
  } else {
    high = std::min(high, last);
  }
  const int32_t w = static_cast<int32_t>(std::lround(c->Sample->SampleRate * 0.05));
  const int32_t first = std::max(low, frame - w), final = std::min(high, frame + w);
  if (first > final) return frame;
  return c->Sample->FindZeroCrossing(frame, first, final);
}

double ClipTicksPerFrame(const TChannel* c) {
  if (c->Kind == ckAutomation) {
    const double base = c->Articulator ? c->Articulator->Envelope->TimeBase : 1.0;
    return base != 0 ? 1 / base : 0;
  }
  if (!c->Sample || c->Sample->Length <= 0) return 0;
  if (c->Block.StretchTime != 0) {
    const double content = std::max<double>(1, c->Sample->Length);
    return c->Block.StretchTime / (content * 48) * TicksPerStep * c->TimeFactor;
  }
  // Source frames per song tick: the sample's rate against the mixing rate, the tick's frames.
  double g = c->Sample->SampleRate / std::max(1.0, static_cast<double>(MixingRate)) * SamplesPerTick;
  const double sum = c->PitchValue + 6000.0;
  if (sum != 0) g *= std::exp2(sum / 1200);
  double r = g > 0 ? 1 / g : 0;
  if (c->Block.StretchMode == 0) r *= c->TimeFactor;
  return r;
}

int32_t FindClipRegion(const TChannel* c, const TPLEvent& item) {
  const float start = item.StartOffsetF(), end = item.EndOffsetF();
  if (start < 0) return -1;
  if (!c->Sample) return -2;
  const int64_t a = std::llround(c->Sample->MsToScaledSamples(start));
  const int64_t b = std::llround(c->Sample->MsToScaledSamples(end));
  const auto& regions = c->Sample->Regions;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].RegionStart == a && int64_t(regions[i].RegionEnd) + 1 == b) return static_cast<int32_t>(i);
  return -2;
}

void PlayClipItem(TChannel* c, const TPLEvent& item, int32_t ticksLate, bool always) {
  TQueuedNote e{};
  e.Source = ((199 - item.Key) << 16) + 0x60000000;
  e.Channel = c;
  e.VoiceID = c->CutGroup * 32;
  e.MatchID = c->CutByGroup * 32;
  e.Start = EngineTick - ticksLate;
  e.End = kOpenUntilNoteOff;
  e.Params[npGain] = static_cast<float>(std::sqrt(2.0) / ChannelGainCurve(10000 / 12800.0));
  e.Params[npPitch] = 6000;
  e.Flags = always ? 0 : nfPrecountSilent;
  e.Slot = -1;
  TMixVoice* v = StartVoice(e);
  if (!v) return;
  const float start = item.StartOffsetF(), end = item.EndOffsetF();
  if (start >= 0) {
    if (c->Kind == ckAutomation && c->Articulator) {
      const double base = c->Articulator->Envelope->TimeBase;
      // Without an end offset the clip runs to the articulator's end.
      v->ArtLength = (end >= 0 ? end : c->Articulator->GetLength()) - start;
      if (base != 0) c->Articulator->Advance(v->ArtState, start / base);
    } else if (c->Kind == ckAudioClip && c->Sample && v->Sample) {
      TResampler& r = v->Resampler;
      const int32_t frames = c->Sample->Length;
      const int32_t s = std::max<int32_t>(0, static_cast<int32_t>(std::lround(c->Sample->MsToScaledSamples(start))));
      const int64_t last = std::llround(c->Sample->MsToScaledSamples(end));
      if (last > 0) {
        r.SetLoop(0, static_cast<int32_t>(std::min<int64_t>(frames, last)) - 1, true);
        // Without a declick mode that holds the last value, the clip's end is its own end.
        v->EndsWithoutDeclick = c->Block.DeclickMode < 2;
      }
      r.Position = std::clamp<double>(s, r.StartFrame, std::max(0, r.EndFrame - 1));
      // A clip that starts inside its sample fades in rather than clicking.
      if (v->Declick.Pos0 == kDeclickFinished && v->Declicker && v->Declicker->Sides[0].Mode != 0 &&
          r.Position > r.StartFrame)
        v->Declick.Pos0 = 0;
    }
  }
  SkipVoiceTo(v, ticksLate, PlayPositionResyncing);
}

namespace {

// The part of the clip channel's 0..1 output range a parameter's own range takes.
void AutomationRange(int32_t eventID, double& low, double& high) {
  low = 0;
  high = 1;
  if (eventID == kTempoID) {
    // The clip spans 60 to 180 BPM of the tempo's range.
    int32_t min, max;
    uint8_t flags;
    GetEventRange(kTempoID, min, max, flags);
    if (max > min) {
      low = (60000.0 - min) / (max - min);
      high = (180000.0 - min) / (max - min);
    }
  } else if (eventID >= 0 && eventID < 0x10000000 && (eventID & 0xFFFF) == 4) {
    // A channel's pitch: the knob's range in semitones out of 48 either way.
    if (const TPublicChannel* target = ChanList().GetChannel(eventID >> 16)) {
      const double g = target->Block.PitchRange / 96.0;
      low = 0.5 - g;
      high = 0.5 + g;
    }
  }
}

}  // namespace

TPublicChannel* CreateAutomationClip(int32_t eventID, const std::string& formula, bool place) {
  const double value = GetEventValueNorm(eventID, kNoEvent, false);
  if (!DontInitControls) SetEventInitValue(eventID, -1);
  // The shipped template at the very end of the list, whatever group the rack shows; a
  // program folder without it gives a plain channel made an automation clip.
  TPublicChannel* channel = AddChannelFromTemplate(-2, DataSystemFile("AutoTrack.tst"));
  if (!channel) return nullptr;
  channel->SetKind(ckAutomation, true);
  const int32_t holder = channel->HolderID();
  {
    TMixerLockScope lock;
    channel->SetFilterGroup(FindOrAddChannelFilterGroup("Automation"));
    const float hue = static_cast<float>(((eventID & 0xFFFF) * 77) % 360) / 360.0f;
    channel->SetColor(ColorAdd(HSLToColor(hue, 0.75f, 0.36f), -72));
    channel->SetName(GetEventName(eventID));
    auto link = NewRemoteControl(8);
    link->ControllerKey = holder;
    link->EventID = eventID;
    if (!formula.empty()) link->Formula = AcquireFormula(formula);
    // The audio thread applies the clip's output through the internal links.
    InternalLinks.push_back(std::move(link));
    SortRemoteControls(InternalLinks);
    double low, high;
    AutomationRange(eventID, low, high);
    ProcessEventValue(holder + 1, static_cast<int32_t>(std::lround(low * 12800)), REC_Apply | REC_SetControl);
    ProcessEventValue(holder, static_cast<int32_t>(std::lround(high * 12800)), REC_Apply | REC_SetControl);
    // A parameter without a range of its own (a pitch knob of range 0) starts in the middle.
    const double level = high > low ? (value - low) / (high - low) : 0.5;
    if (channel->Articulator) {
      channel->Articulator->ResetToLevel(static_cast<float>(level));
      // A centred parameter adds the clip's LFO; any other multiplies by it.
      int32_t min, max;
      uint8_t flags = 0;
      GetEventRange(eventID, min, max, flags);
      channel->Articulator->SetMode((flags & EVF_Bipolar) ? kArtBipolarSum : kArtUnipolarProduct);
    }
    int32_t start, end;
    if (place && ModelHooks().AutomationClipSpan(start, end) && channel->Articulator) {
      TMEnvPoints& points = channel->Articulator->Envelope->Points;
      if (points.size() >= 2) points[1].TimeOffset = static_cast<float>(double(end - start) / std::max(1, SongPPQ));
      channel->Articulator->Envelope->Recalculate();
      ModelHooks().PlaceClipOnMatchingTrack(holder + static_cast<int32_t>(kClipRefLow), start);
    }
  }
  // A rack showing one group shows the new channel's.
  if (ShownFilterGroup >= 0) ShowChannelFilterGroup(channel->FilterGroup);
  channel->RefreshEditor();
  SelectOnlyChannel(channel->Index);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  return channel;
}

void LinkAutomationClip(TPublicChannel* channel, int32_t minimum, int32_t maximum, float value) {
  if (!channel) return;
  channel->SetKind(ckAutomation, true);
  channel->Panning = minimum;
  channel->Volume = maximum;
  if (channel->Articulator) channel->Articulator->ResetToLevel(value);
  channel->RecalcSettings();
}

}  // namespace kw
