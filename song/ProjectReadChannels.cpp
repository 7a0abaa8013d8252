// The channel records of a project or a channel state file: the channel a record is about,
// its settings, sample, envelopes and step data.
#include <algorithm>
#include <cstring>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "song/FileTools.h"
#include "song/ModelHooks.h"
#include "midi/LogScales.h"
#include "song/ProjectFile.h"
#include "song/ProjectReaderInternal.h"
#include "song/SSGrid.h"

namespace kw::kwp_read {

namespace {

// Turns the channel events of a project or channel state into settings on TPublicChannel objects.
// A new-channel event picks or creates the channel and stores it in the read state; the events
// after it write into that channel until another such event. The state also holds what the records
// leave unsaid: which tracking or envelope set comes next and which pattern receives step data.
// Order counts: FileVersion must be set beforehand, because many values are converted by it, and
// sample flags, loop settings and envelopes read before the sample file name are carried across
// the load.
constexpr int32_t kMaxChannelIndex = 4094;  // indexes stop below the omni channel

// Event 64: the channel a record is about.
void StartChannelRecord(TReadState& st, int32_t index) {
  // Cleared first, so that the early returns below leave no earlier channel as the target of later
  // name, colour or plugin state events.
  st.Holder = nullptr;
  st.PluginTarget = nullptr;
  // Tracking and envelope records carry no index; their place after this event is the index, so
  // both counts restart here.
  st.EnvSetCounter = st.TrackingCounter = 0;
  st.SampleMissing = false;
  if (st.Kind == kwpChannelState) {
    TPublicChannel* c;
    // In a channel state the first record fills the channel the caller gave, and the index in the
    // event is not used.
    if (!st.FirstChannelTaken) {
      c = st.GivenChannel;
      st.FirstChannelTaken = true;
    } else {
      // A layer child: a new channel after the current one.
      const int32_t at = st.Channel ? st.Channel->Index + 1 : ChanList().Count();
      // A count of 4095 means indexes 0 to 4094 are in use. The null channel makes the child's
      // records be passed over.
      if (ChanList().Count() > kMaxChannelIndex) {
        st.Channel = nullptr;
        return;
      }
      c = AddChannel(at, 0);
      if (st.GivenChannel) st.GivenChannel->LayerChildren.push_back(c->Index);
    }
    if (!c) {
      st.Ended = true;
      return;
    }
    // The reset comes before the channel's records are read, as a later one would wipe what they
    // set.
    c->ResetSettings();
    st.Channel = c;
  } else {
    if (st.Kind == kwpProject) ModelHooks().ShowSongInfoOnOpen();
    // The range is tested before channels are added up to the index. With 4 channels present,
    // index 10 adds 7, while a negative or too large index adds none.
    if (index < 0 || index > kMaxChannelIndex) {
      st.Channel = nullptr;
      return;
    }
    while (index >= ChanList().Count()) AddChannel(-1, 0);
    st.Channel = ChanList().GetChannel(index);
  }
  // Name, icon and colour events go to the holder, which stays this channel until a plugin record
  // chooses another.
  st.Holder = st.Channel;
}

}  // namespace

// Runs two switches over the ID: the first tells channel events from foreign ones, which return
// false so that another handler can take them; the second applies the value. A new event must be
// added to both. Left out of the first it is refused; left out of the second it falls into the
// default branch and is looked up as step data. True means the event was recognised, not that
// something was stored.
bool HandleChannelEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  if (r.ID == evNewChannel) {
    StartChannelRecord(st, static_cast<int32_t>(v));
    return true;
  }
  TPublicChannel* c = st.Channel;
  switch (r.ID) {
    case evChanKind: case evChanEnabled: case evChanVolumeOld: case evChanPanOld: case evMainPitchEnableOld:
    case evChanCompact: case evEchoFlagsOld: case evUseLoopPointsOld: case evPingPong: case evChanMixerTrack:
    case evStretchTimeOld: case evStretchTimeDWordOld: case evRiffNumberOld: case evSampleRateOld:
    case evFeedbackFilter: case evBoost: case evFadeOut: case evFadeIn: case evStereoShift: case evPogo:
    case evSwingMix: case evTimeShift: case evFXCutoff: case evFXResonance: case evFXFlags: case evEchoOld:
    case evRingMod: case evDelayMod: case evReverb: case evCutGroups: case evLayerFlags: case evFilterGroup:
    case evLayerChild: case evEchoDelay: case evVorn7Block: case evChannelBlock: case evSoundSettings:
    case evModXYOld: case evLevelOffsets: case evPolyphony: case evTracking: case evEnvLFOSet:
    case evArticulatorState: case evSampleFlags: case evRootNote: case evFineTune: case evSampleFileName:
    case evStepsOld: case evStepPan: case evStepVelocity: case evStepModX: case evStepModY: case evStepFinePitch:
    case evStepShift: case evStepNote: case evStepSwitch: case evStepRelease:
      break;
    default:
      return false;
  }
  if (!c) return true;  // a record of no channel is passed over
  TChanWAVSample& s = *c->Sample;
  // Two 16-bit numbers share one value: 0x00030002 gives low 2 and high 3.
  auto low = [v] { return static_cast<int32_t>(v & 0xFFFF); };
  auto high = [v] { return static_cast<int32_t>((static_cast<uint64_t>(v) >> 16) & 0xFFFF); };
  switch (r.ID) {
    case evChanKind:
      c->SetKind(static_cast<int32_t>(v), false);
      break;
    case evChanEnabled:
      c->Enabled = v == 1 ? 1 : 0;
      c->EnableButtonDown = v == 1;
      break;
    case evChanVolumeOld:
      // Files before 5.3.7 hold a hundredth of the present scale, so a stored 100 becomes 10000.
      c->Volume = static_cast<int32_t>(FileVersion < V(5, 3, 7) ? v * 100 : v);
      break;
    case evChanPanOld:
      c->Panning = static_cast<int32_t>(FileVersion < V(5, 3, 7) ? v * 100 : v);
      break;
    case evMainPitchEnableOld:
      c->Block.MainPitchOn = v == 1 ? 1 : 0;
      break;
    case evChanCompact:
      // The event's presence is enough; its value is not looked at.
      c->CompactRow = 1;
      break;
    case evEchoFlagsOld:
      c->Block.EchoFlags = static_cast<uint8_t>(v);
      break;
    case evUseLoopPointsOld:
      s.LoopOn = true;
      break;
    case evPingPong:
      // The type stays as it is when it already agrees with the event and looping is off. So type
      // 2 with a value of 0 remains 2 while LoopOn is false, but becomes 0 while it is true.
      if ((s.LoopType == 1) != (v != 0) || s.LoopOn) s.LoopType = v != 0 ? 1 : 0;
      break;
    case evChanMixerTrack: {
      if (KeepChannelMixerTrack) break;
      // Files before 3.6.5 number the tracks one lower, so a stored -1 means track 0. A number
      // outside the mixer leaves the channel's track unchanged.
      int64_t t = FileVersion < V(3, 6, 5) ? v + 1 : v;
      if (t >= 0 && t < kMixerTrackCount) c->MixerTrack = static_cast<int32_t>(t);
      break;
    }
    case evStretchTimeOld:
    case evStretchTimeDWordOld:
      // Before 4.5.3 the time is in units 48 times larger: 10 becomes 480. The product is formed
      // in 64 bits and then clamped to fit the setter.
      c->SetStretchTime(ClampToInt32(FileVersion < V(4, 5, 3) ? v * 48 : v), false);
      break;
    case evRiffNumberOld:
      c->Block.RiffNumber = Signed32(v);
      break;
    case evSampleRateOld:
      c->SampleRateValue = Signed32(v);
      break;
    case evFeedbackFilter: c->Tone = static_cast<int32_t>(v); break;
    case evBoost: c->Boost = static_cast<int32_t>(v); break;
    case evFadeOut: c->FadeOut = static_cast<int32_t>(v); break;
    case evFadeIn: c->FadeIn = static_cast<int32_t>(v); break;
    case evStereoShift: c->StereoShift = static_cast<int32_t>(v); break;
    case evPogo: c->Pogo = static_cast<int32_t>(v); break;
    case evSwingMix: c->SwingMix = static_cast<int32_t>(v); break;
    case evTimeShift:
      c->TimeShift = FileVersion < V(3, 5, 2) ? LogScale1024(static_cast<int32_t>(v)) : static_cast<int32_t>(v);
      break;
    case evFXCutoff:
      // The clamp follows the conversion, since its limits are on the present scale.
      c->LPCutoff = std::clamp(KwPConvertFXCutoff(static_cast<int32_t>(v), FileVersion), 16, 1024);
      break;
    case evFXResonance:
      c->LPResonance = std::min(KwPConvertFXResonance(static_cast<int32_t>(v), FileVersion), 640);
      break;
    case evFXFlags:
      // Three switches sit in bits 0, 1 and 8, so 0x103 turns them all on.
      c->FadeStereo = v & 1;
      c->Reverse = (v >> 1) & 1;
      c->SwapStereo = (v >> 8) & 1;
      break;
    case evEchoOld:
      // Zero echoes leave the delay settings alone. For 0x03200003 there are 3 echoes, feedback is
      // 128 / 4 * 3 = 96 and the time is 800 >> 3 = 100.
      if (low() != 0) {
        c->DelayEchoes = low();
        c->DelayFeedback = (128 / (c->DelayEchoes + 1)) * c->DelayEchoes;
        c->DelayTime = high() >> 3;
      }
      break;
    case evRingMod:
      c->RingModMix = low();
      c->RingModFreq = high();
      break;
    case evDelayMod:
      c->DelayModY = low();
      c->DelayModX = high();
      break;
    case evReverb:
      c->ReverbAmount = low();
      c->ReverbType = high();
      break;
    case evCutGroups:
      c->CutGroup = low();
      c->CutByGroup = high();
      // Tested after both halves are stored. Equal groups other than 0 mean that the channel cuts
      // itself; a project keeps the numbers as read.
      if (st.Kind == kwpChannelState && c->CutGroup == c->CutByGroup && c->CutGroup != 0) SetCutBySelf(c, true, false);
      break;
    case evLayerFlags:
      c->LayerFlags = static_cast<uint8_t>(v);
      break;
    case evFilterGroup:
      if (st.Kind == kwpProject) c->FilterGroup = Signed32(v);
      break;
    case evLayerChild:
      c->LayerChildren.push_back(static_cast<int32_t>(v));
      break;
    case evEchoDelay: {
      // Prefilled with the channel's own values for fields a short payload does not reach. Pan is
      // centred on 0 in the record but on 6400 in the channel, hence the offset here and its
      // return below.
      TKwPEchoDelay e{c->DelayFeedback, ClampToInt32(int64_t(c->DelayPanning) - 6400), c->DelayPitch,
                      c->DelayEchoes, c->DelayTime};
      CopyPayload(e, r);
      int64_t pitch = e.Pitch, feedback = e.Feedback, pan = e.Pan;
      // Old pitch steps are ten times coarser and start at -1200: a stored 120 becomes 0.
      if (FileVersion < V(3, 3, 1)) pitch = pitch * 10 - 1200;
      if (FileVersion < V(5, 3, 7)) {
        feedback *= 100;
        pan *= 100;
      }
      c->DelayFeedback = ClampToInt32(feedback);
      c->DelayPanning = ClampToInt32(pan + 6400);
      c->DelayPitch = ClampToInt32(pitch);
      c->DelayEchoes = e.Echoes;
      c->DelayTime = e.Time;
      break;
    }
    case evVorn7Block:
      if (c->Vorn7) {
        std::memcpy(c->Vorn7->Values, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, kKwPVorn7Bytes)));
        // Older files hold this value mirrored: 100 becomes 28.
        if (FileVersion < V(3, 2, 91)) c->Vorn7->Values[16] = 128 - c->Vorn7->Values[16];
      }
      break;
    case evChannelBlock:
      CopyPayload(c->Block, r);
      // The conversion works on the block in the channel, so the payload must be copied there
      // first.
      KwPConvertChannelBlock(c, FileVersion);
      break;
    case evSoundSettings: {
      TKwPSoundSettings s2{c->Panning, c->Volume, c->Pitch, c->ModX, c->ModY, c->FilterType};
      CopyPayload(s2, r);
      c->Panning = s2.Pan, c->Volume = s2.Volume, c->Pitch = s2.Pitch;
      c->ModX = s2.ModX, c->ModY = s2.ModY, c->FilterType = s2.FilterType;
      break;
    }
    case evModXYOld: {
      int32_t xy[2] = {c->ModX, c->ModY};
      std::memcpy(xy, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, sizeof xy)));
      c->ModX = xy[0];
      // Old files use 80 where 256 is used now, so 40 becomes 128.
      c->ModY = FileVersion < V(3, 2, 2) ? ClampToInt32(int64_t(xy[1]) * 256 / 80) : xy[1];
      break;
    }
    case evLevelOffsets:
      std::memcpy(c->LevelOffsets, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, sizeof c->LevelOffsets)));
      // Just the first two offsets changed scale; the others are kept as read.
      if (FileVersion < V(5, 3, 7)) {
        c->LevelOffsets[0] = ClampToInt32(int64_t(c->LevelOffsets[0]) * 100);
        c->LevelOffsets[1] = ClampToInt32(int64_t(c->LevelOffsets[1]) * 100);
      }
      break;
    case evPolyphony: {
      TKwPPolyphony p{c->MaxPolyphony, c->SlideTime, c->PolyFlags};
      CopyPayload(p, r);
      c->MaxPolyphony = p.MaxPoly;
      c->SlideTime = FileVersion < V(3, 5, 2) ? LogScale1024(p.SlideTime) : p.SlideTime;
      c->PolyFlags = p.Flags;
      break;
    }
    case evTracking:
      // The channel has room for two tracking records. Further ones are counted but not stored,
      // which keeps the array index in range.
      if (st.TrackingCounter < 2) {
        TChannelTracking& t = c->Tracking[st.TrackingCounter];
        TKwPTracking rec{t.Middle, t.Amount[0], t.Amount[1], t.Amount[2]};
        CopyPayload(rec, r);
        t.Middle = rec.Middle, t.Amount[0] = rec.ToPan, t.Amount[1] = rec.ToModX, t.Amount[2] = rec.ToModY;
      }
      ++st.TrackingCounter;
      break;
    case evEnvLFOSet:
      if (st.EnvSetCounter < kEnvLFOSets) {
        TEnvLFOParams& set = s.EnvLFO[st.EnvSetCounter];
        std::memcpy(&set, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, kKwPEnvLFOSetBytes)));
        if (r.Len < kKwPEnvLFOSetBytes) {
          // Sets of older files carry two tensions as flag bits.
          uint8_t* bytes = reinterpret_cast<uint8_t*>(&set);
          if (bytes[0] & 0x08) set.AttackTension = -101;
          if (bytes[0] & 0x40) set.DecayTension = -101;
          // The two bits are removed once they are moved into the tension fields: 0x4B leaves
          // 0x03.
          bytes[0] &= static_cast<uint8_t>(~0x48);
        }
        // The derived values are refreshed last, after the set has its final tensions and flags.
        UpdateEnvLFOParams(set);
        UpdateTempoSyncList(set);
      }
      ++st.EnvSetCounter;
      break;
    case evArticulatorState:
      if (c->Articulator) {
        TReadOnlyMemoryStream state(r.Payload(), r.Len);
        c->Articulator->Stream(state, 0);
      }
      break;
    case evSampleFlags:
      s.ResampleToMixRate = v & 1;
      s.StreamFromDisk = (v >> 8) & 1;
      // Bits 1 and 2 are read from 4.5.5 on; for older files the region and slice settings keep
      // their values.
      if (FileVersion >= V(4, 5, 5)) {
        s.LoadRegions = (v >> 1) & 1;
        s.LoadSlices = (v >> 2) & 1;
      }
      s.LoopOn = (v >> 3) & 1;
      break;
    case evRootNote:
      s.RootNote = Signed32(v);
      break;
    case evFineTune:
      s.FineTune = Signed32(v);
      break;
    case evSampleFileName: {
      const std::string name = r.GetText();
      // The sample object is replaced by the load; its settings read so far go with it.
      const int32_t root = s.RootNote;
      const double fine = s.FineTune;
      const bool resample = s.ResampleToMixRate, disk = s.StreamFromDisk, regions = s.LoadRegions,
                 slices = s.LoadSlices, loopOn = s.LoopOn;
      const uint8_t loopType = s.LoopType;
      TEnvLFOParams sets[kEnvLFOSets];
      for (int i = 0; i < kEnvLFOSets; ++i) sets[i] = s.EnvLFO[i];
      const bool loaded = c->LoadFile(name, 0);
      // A new reference is needed, because s was bound to the sample held before the load.
      TChanWAVSample& n = *c->Sample;
      for (int i = 0; i < kEnvLFOSets; ++i) n.EnvLFO[i] = sets[i];
      UpdateAllEnvLFOSets(n);
      n.ResampleToMixRate = resample, n.StreamFromDisk = disk, n.LoadRegions = regions, n.LoadSlices = slices;
      n.LoopOn = loopOn, n.LoopType = loopType;
      if (!loaded) {
        // The flag in the read state makes a later colour event repaint the channel in this same
        // warning colour instead of the one in the file.
        st.SampleMissing = true;
        c->SampleMissing = true;
        c->SetColor(0x4040B0);
        AddDebugLogLine("Sample not found: " + name);
        NoteMissingSample(name);
      }
      // Restored last and also after a failed load, so the project's tuning wins over whatever the
      // new sample object starts with.
      n.RootNote = root;
      n.FineTune = fine;
      break;
    }
    case evStepsOld:
      // One bit for each of 16 steps: 0x0011 switches on steps 0 and 4. Clear bits write nothing.
      if (TSSGrid* g = c->Grid(); g && ValidPattern(st.Pattern))
        for (int step = 0; step < 16; ++step)
          if (v & (1 << step)) g->SetStepLineValue(st.Pattern, step, 1, kStepSwitchLane);
      break;
    default: {
      // Step data: value << 8 + step.
      // The release lane (96) is read back too, so that no step value written is lost.
      static const uint8_t* const kLanes = kStepLaneEvents;
      int lane = -1;
      // The lane number is the position of the event's ID in the table.
      for (int i = 0; i < kNoteParamLanes; ++i)
        if (kLanes[i] == r.ID) lane = i;
      TSSGrid* g = c->Grid();
      if (lane < 0 || !g || !ValidPattern(st.Pattern)) break;
      // For 0x6403 the step is 3 and the value before conversion is 0x64, or 100.
      const int32_t value = KwPConvertStepValue(r.ID, static_cast<int32_t>((v >> 8) & 0xFF), c->Kind, FileVersion);
      g->SetStepLineValue(st.Pattern, static_cast<int>(v & 0xFF), value, lane);
      break;
    }
  }
  return true;
}

}  // namespace kw::kwp_read
