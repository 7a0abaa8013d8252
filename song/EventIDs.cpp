#include "song/EventIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio/ChanWAVSample.h"
#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "midi/RemoteControlServices.h"
#include "song/CtrlRecChannel.h"
#include "song/LiveRec.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/editors/EditorServices.h"
#include "ui/main/MainFormServices.h"
#include "ui/main/ValueTexts.h"
#include "ui/mixer/BrowserServices.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/PluginForm.h"
#include "ui/mixer/StepSeqForm.h"

namespace kw {

int32_t MainVolume = 10000;
float MainVolumeGain = MixerVolumeToGain(10000);
int32_t MainPitch = 0;
std::atomic<bool> GUIUpdatesSuspended{false};
int32_t GivenRecordPosition = 0;
TLastTouchedEvent LastTouchedEvent;
std::vector<TEventValueRecord> EventValueQueue;
std::vector<int32_t> AutomationHoldList;
std::vector<int32_t> LinkHoldList;
bool EventNameUnknown = false;

namespace {

// ---- Targets ------------------------------------------------------------------------------

// Mixer parameter numbers.
constexpr int32_t kSlotOn = 0x1F00, kSlotMix = 0x1F01;
constexpr int32_t kSendFirst = 0x1F40, kTrackVolume = 0x1FC0, kTrackPan = 0x1FC1, kTrackSep = 0x1FC2;
constexpr int32_t kEQFirst = 0x1FD0;

// Amount ranges of the envelope/LFO sets: +-64 for panning, +-2400 cents for pitch.
constexpr int32_t kEnvAmountRange[kEnvLFOSets] = {64, 128, 128, 128, 2400};

enum class TRecalc : uint8_t {
  None, Volume, Panning, Sound, Pitch, Timing, Enable, Routing, Layer, Arp, Tracking, Articulator, EnvLFO,
  SlotOn, SlotMix, Send, TrackGains, EQ, MainVolume, MainPitch,
};

enum class TText : uint8_t {
  None, Volume12800, ChannelPanning, PanOffset, DelayPanning, Cents, Time, Steps, Gate, ArpTime, PercentOfControl,
  Percent12800, PercentOf48, CentredPercent, TrackName, TrackPan, Separation, EQGain, EQFreq, EQWidth, Phase, BPM,
};

// What an ID reaches: the stored integer, its range, the control that shows it, what runs
// after an apply and the text shown.
struct TTarget {
  int32_t* Field = nullptr;
  uint8_t* ByteField = nullptr;     // a byte setting instead of Field
  int32_t Offset = 0;               // stored = value + Offset
  bool Boolean = false;             // stored as 0 or 1; normalised values above 0x7FFF are 1
  bool Scaled = true;               // normalised values are scaled into Min..Max
  int32_t Min = 0, Max = 0;
  TValueControl* Control = nullptr; // set with REC_SetControl
  TRecalc Recalc = TRecalc::None;
  TText Text = TText::None;
  int32_t TextMax = 0;              // the range a text is relative to
  bool ShowsText = true;            // mixer EQ texts show only for the selected track
  // Context of the recalculation.
  TPublicChannel* Channel = nullptr;
  TEnvLFOParams* Set = nullptr;
  int32_t EnvParam = 0;
  int32_t Track = 0, Slot = 0, Band = 0;
  bool MixerID = false, SlotSetting = false;
  // Plugin parameters go to the plugin object.
  TDSPPlugin* Holder = nullptr;
  int32_t ParamIndex = 0;
  bool Tempo = false, Swing = false;
};

void UseControl(TTarget& t, TValueControl* range, TValueControl* shown) {
  t.Min = range->Min;
  t.Max = range->Max;
  t.Control = shown;
}

// The plugin parameter L - 0x8000 of a holder; false when it has no plugin or no such
// parameter.
bool PluginTarget(TDSPPlugin* holder, int32_t L, TTarget& t) {
  if (!holder || !holder->Plugin) return false;
  const int32_t index = L - kPluginParamBase;
  if (index >= holder->Plugin->ParamCount()) return false;
  t.Holder = holder;
  t.ParamIndex = index;
  return true;
}

bool ChannelTarget(int32_t id, uint32_t mode, TTarget& t) {
  const int32_t index = id >> 16;
  const int32_t L = id & 0xFFFF;
  if (index == kOmniChannel) return false;
  TPublicChannel* ch = ChanList().GetChannel(index);
  if (!ch) return false;
  t.Channel = ch;
  if (L >= kPluginParamBase) return PluginTarget(ch, L, t);

  // The channel's own editor when it shows and the caller asked for the control or the
  // text; otherwise the shared template supplies the range only.
  TPluginForm* own = ch->Editor && ch->Editor->Visible && (mode & (REC_SetControl | REC_ShowText)) ? ch->Editor : nullptr;
  TPluginForm& form = own ? *own : ChannelTemplateEditor();
  auto control = [&](int32_t key) -> bool {
    TValueControl* c = form.Control(key);
    if (!c) return false;
    UseControl(t, c, own ? c : nullptr);
    return true;
  };
  auto fixed = [&](int32_t min, int32_t max) {
    t.Min = min;
    t.Max = max;
    if (own) t.Control = own->Control(L);
  };

  switch (L) {
    case 0:
      t.Field = &ch->Volume, t.Recalc = TRecalc::Volume, t.Text = TText::Volume12800;
      fixed(0, 12800);
      return true;
    case 1:
      t.Field = &ch->Panning, t.Recalc = TRecalc::Panning, t.Text = TText::ChannelPanning;
      fixed(0, 12800);
      return true;
    case 2:
    case 3:
      t.Field = L == 2 ? &ch->ModX : &ch->ModY, t.Recalc = TRecalc::Sound;
      return control(L);
    case 4:
      t.Field = &ch->Pitch, t.Recalc = TRecalc::Pitch, t.Text = TText::Cents;
      fixed(-4800, 4800);
      return true;
    case 5:
      t.Field = &ch->FilterType;
      return control(L);
    case 6:
      t.Field = &ch->SlideTime, t.Recalc = TRecalc::Timing, t.Text = TText::Time;
      return control(L);
    case 7:
      t.ByteField = &ch->Enabled, t.Boolean = true, t.Recalc = TRecalc::Enable;
      t.Min = 0, t.Max = 1;
      return true;
    case 8:
      t.Field = &ch->MixerTrack, t.Recalc = TRecalc::Routing, t.Text = TText::TrackName;
      return control(L);
    case 9:
      t.Field = &ch->Block.GateTime, t.Recalc = TRecalc::Timing, t.Text = TText::Gate;
      return control(L);
    case 10:
      t.Field = &ch->Block.LayerCrossfade, t.Recalc = TRecalc::Layer;
      return control(L);
    case 11:
      t.Field = &ch->TimeShift, t.Recalc = TRecalc::Timing, t.Text = TText::Time;
      return control(L);
    case 12:
      t.Field = &ch->SwingMix, t.Text = TText::PercentOfControl;
      return control(L);
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      t.Field = &ch->LevelOffsets[L - 16];
      t.Recalc = L == 16 ? TRecalc::Panning : L == 17 ? TRecalc::Volume : TRecalc::Sound;
      t.Text = L == 16 ? TText::PanOffset : L == 17 ? TText::Volume12800 : TText::None;
      if (L == 18) {  // no control: only apply and read back act
        t.Scaled = false;
        return true;
      }
      return control(L);
    default:
      break;
  }
  if (L >= TVorn7Block::kFirst && L <= TVorn7Block::kLast) {
    if (!ch->Vorn7) return false;
    t.Field = &ch->Vorn7->Values[L - TVorn7Block::kFirst];
    if (L == 274 || L == 275) t.Recalc = TRecalc::Sound;
    return control(L);
  }
  if (L >= 512 && L <= 518) {
    int32_t* const fields[] = {&ch->DelayFeedback, &ch->DelayPanning, &ch->DelayPitch, &ch->DelayEchoes,
                               &ch->DelayTime,     &ch->DelayModY,    &ch->DelayModX};
    const TText texts[] = {TText::Percent12800, TText::DelayPanning, TText::Cents,          TText::None,
                           TText::Steps,        TText::CentredPercent, TText::CentredPercent};
    t.Field = fields[L - 512];
    t.Text = texts[L - 512];
    return control(L);
  }
  if (L >= 768 && L <= 773) {
    TChannelBlock& b = ch->Block;
    int32_t* const fields[] = {&b.ArpDirection, &b.ArpRange, &b.ArpChord, &b.ArpTime, &b.ArpGate, &b.ArpRepeat};
    t.Field = fields[L - 768];
    if (L == 770) t.Offset = -2;  // the chord selector's first two rows are not chords
    t.Recalc = L == 771 ? TRecalc::Timing : L == 772 ? TRecalc::None : TRecalc::Arp;
    t.Text = L == 771 ? TText::ArpTime : L == 772 ? TText::PercentOf48 : TText::None;
    return control(L);
  }
  if ((L >= 1280 && L <= 1282) || (L >= 1296 && L <= 1298)) {
    t.Field = &ch->Tracking[(L - 1280) >> 4].Amount[L & 15];
    t.Recalc = TRecalc::Tracking;
    return control(L);
  }
  if (L >= 1536 && L <= 1540) {
    if (!ch->Articulator) return false;
    TACArticulator& a = *ch->Articulator;
    TMLFO& lfo = *a.LFO;
    int32_t* const fields[] = {&lfo.SpeedKnob, &lfo.TensionKnob, &lfo.SkewKnob, &lfo.PulseWidthKnob, &a.LFOLevel};
    t.Field = fields[L - 1536];
    t.Recalc = TRecalc::Articulator;
    t.Text = L == 1536 ? TText::Phase : TText::PercentOfControl;
    return control(L);
  }
  if (L >= kEnvLFOBase && L < kEnvLFOBase + kEnvLFOSets * 256) {
    const int32_t n = (L - kEnvLFOBase) >> 8, p = L & 0xFF;
    if (p >= kEnvLFOParamCount || !ch->Sample) return false;
    TEnvLFOParams& set = ch->Sample->EnvLFO[n];
    t.Set = &set;
    t.EnvParam = p;
    t.Recalc = TRecalc::EnvLFO;
    if (p == 1) t.ByteField = &set.EnvOn;
    else t.Field = EnvLFOParamField(set, p);
    if (p == 8 || p == 11) {
      control(L);
      t.Min = -kEnvAmountRange[n];
      t.Max = kEnvAmountRange[n];
      return true;
    }
    if (p == 0 || p == 1 || p == 13) {  // no control: only apply and read back act
      t.Scaled = false;
      return true;
    }
    return control(L);
  }
  return false;
}

bool MixerTarget(int32_t id, TTarget& t) {
  const int32_t track = (id - kMixerIDBase) >> 22;
  const int32_t slot = (id >> 16) & 63;
  const int32_t L = id & 0xFFFF;
  if (track >= kMixerTrackCount || slot >= kMixerSlots) return false;
  TFXTrack& r = FXTracks[track];
  t.MixerID = true;
  t.Track = track;
  t.Slot = slot;
  if (L >= kPluginParamBase) return PluginTarget(&r.Slots[slot], L, t);

  TFXFormControls& controls = MixerControls();
  const bool shown = track == SelectedTrack;  // the inspector shows the selected track
  auto control = [&](TValueControl& c) { UseControl(t, &c, shown ? &c : nullptr); };
  if (L == kSlotOn || L == kSlotMix) {
    TPluginRack& rack = r.Slots[slot];
    t.SlotSetting = true;
    if (L == kSlotOn) {
      // Any value above 0 is on; normalised values scale into the on button's 0..1.
      t.ByteField = &rack.On, t.Recalc = TRecalc::SlotOn;
      control(controls.SlotOn);
    } else {
      t.Field = &rack.MixLevel, t.Recalc = TRecalc::SlotMix, t.Text = TText::Percent12800;
      control(controls.SlotMix);
    }
    return true;
  }
  if (L >= kSendFirst && L < kSendFirst + kMixerTrackCount) {
    t.Field = &r.Sends[L - kSendFirst].Level, t.Recalc = TRecalc::Send, t.Text = TText::Percent12800;
    t.Band = L - kSendFirst;  // the send's target
    t.Min = 0, t.Max = 16000;
    return true;
  }
  if (L >= kTrackVolume && L <= kTrackSep) {
    static const int32_t kRanges[3][2] = {{0, 16000}, {-6400, 6400}, {-64, 64}};
    int32_t* const fields[] = {&r.Volume, &r.Pan, &r.StereoSep};
    const TText texts[] = {TText::Volume12800, TText::TrackPan, TText::Separation};
    t.Field = fields[L - kTrackVolume];
    t.Text = texts[L - kTrackVolume];
    t.Recalc = TRecalc::TrackGains;
    t.Min = kRanges[L - kTrackVolume][0];
    t.Max = kRanges[L - kTrackVolume][1];
    return true;
  }
  if (L >= kEQFirst && L < kEQFirst + 24) {
    const int32_t c = L - kEQFirst, band = c % 8, kind = c / 8;
    if (band >= kEQBands) return false;
    TFXEQBand& b = r.EQBands[band];
    t.Band = band;
    t.Recalc = TRecalc::EQ;
    t.ShowsText = shown;
    if (kind == 0) t.Field = &b.Gain, t.Text = TText::EQGain, control(controls.EQGain[band]);
    else if (kind == 1) t.Field = &b.Freq, t.Text = TText::EQFreq, control(controls.EQFreq[band]);
    else t.Field = &b.Width, t.Text = TText::EQWidth, control(controls.EQWidth[band]);
    return true;
  }
  return false;
}

bool SongTarget(int32_t id, TTarget& t) {
  switch (id) {
    case kMainVolumeID:
      t.Field = &MainVolume, t.Recalc = TRecalc::MainVolume, t.Text = TText::Volume12800;
      UseControl(t, &MainVolSlider(), &MainVolSlider());
      return true;
    case kMainSwingID:
      t.Field = &MainSwing, t.Swing = true, t.Text = TText::PercentOfControl;
      UseControl(t, &ShuffleSlider(), &ShuffleSlider());
      return true;
    case kMainPitchID:
      t.Field = &MainPitch, t.Recalc = TRecalc::MainPitch, t.Text = TText::Cents;
      UseControl(t, &MainPitchSlider(), &MainPitchSlider());
      return true;
    case kTempoID:
      t.Field = &SongTempoMilli, t.Tempo = true, t.Text = TText::BPM;
      UseControl(t, &TempoSelect(), &TempoSelect());
      return true;
    default:
      return false;
  }
}

bool ResolveTarget(int32_t id, uint32_t mode, TTarget& t) {
  if (id < 0) return false;
  if (id < kChannelIDEnd) return ChannelTarget(id, mode, t);
  if (id >= kMixerIDBase && id < 0x40000000) return MixerTarget(id, t);
  return SongTarget(id, t);
}

// A time parameter on the knob-to-time curve: 1/48 of a step.
int32_t KnobToTime(int32_t v) { return static_cast<int32_t>(std::nearbyint((std::pow(27.0, v / 1024.0) - 1) * 48 / 26)); }

std::string TargetText(const TTarget& t, int32_t v) {
  const double controlMax = t.Control ? t.Control->Max : t.Max;
  switch (t.Text) {
    case TText::Volume12800: return VolumeText(v, 12800);
    case TText::ChannelPanning:
      return t.Channel && t.Channel->Articulator ? FormatPercent(v, 12800) : FormatPanning(v, 12800);
    case TText::PanOffset:
    case TText::TrackPan: return FormatPanning(v + 6400.0, 12800);
    case TText::DelayPanning: return FormatPanning(v, 25600);
    case TText::Cents: return FormatCents(v);
    case TText::Time: return FormatTimeMS(KnobToTime(v));
    case TText::Steps: return FormatTimeMS(v);
    case TText::Gate: return v >= 1447 ? "Off" : FormatTimeMS(KnobToTime(v));
    case TText::ArpTime: return v >= 1447 ? "Hold" : FormatTimeMS(KnobToTime(v));
    case TText::PercentOfControl: return FormatPercent(v, t.Max ? t.Max : controlMax);
    case TText::Percent12800: return FormatPercent(v, 12800);
    case TText::PercentOf48: return FormatPercent(v, 48);
    case TText::CentredPercent: return FormatPercent(v - t.Max / 2.0, t.Max / 2.0);
    case TText::TrackName: return GetMixerTrackName(v);
    case TText::Separation: return StereoSepToText(v / 64.0);
    case TText::EQGain: return FormatFixed(v * 0.01, 1) + "dB";
    case TText::EQFreq: return std::to_string(std::llrint(EQBandFrequencyHz(v))) + "Hz";
    case TText::EQWidth: return FormatFixed(v / 65536.0, 2);
    case TText::Phase: return "Phase: " + ArticulatorPeriodText(v);
    case TText::BPM: return FormatBPM(SongTempo);
    case TText::None: break;
  }
  return std::string();
}

int32_t ReadTarget(const TTarget& t) {
  if (t.ByteField) return *t.ByteField;
  return *t.Field - t.Offset;
}

// Stores the value and runs what depends on it; inside the mixer lock.
void ApplyTarget(const TTarget& t, int32_t v) {
  const int32_t before = ReadTarget(t);
  if (t.ByteField) *t.ByteField = static_cast<uint8_t>(t.Boolean || t.Recalc == TRecalc::SlotOn ? v > 0 : v);
  else if (t.Tempo) SetTempo(v / 1000.0, true);
  else if (t.Swing) SetMainSwing(v);
  else *t.Field = v + t.Offset;

  TPublicChannel* ch = t.Channel;
  switch (t.Recalc) {
    case TRecalc::None: break;
    case TRecalc::Volume: ch->RecalcVolume(); break;
    case TRecalc::Panning: ch->RecalcPanning(); break;
    case TRecalc::Sound: ch->RecalcSoundSettings(); break;
    case TRecalc::Pitch: ch->UpdatePitch(); break;
    case TRecalc::Timing: ch->RecalcTimings(); break;
    case TRecalc::Enable:
      if (ch->Kind == ckVorn7) ch->RecalcAll();
      if (!ch->Enabled) ch->ReleaseVoices();
      break;
    case TRecalc::Routing: RequestGUIUpdate(18); break;
    case TRecalc::Layer: ch->RecalcLayerWeights(); break;
    case TRecalc::Arp: ch->ArpStatesChanged(); break;
    case TRecalc::Tracking: ch->RecalcTracking(); break;
    case TRecalc::Articulator: ch->Articulator->Recalculate(); break;
    case TRecalc::EnvLFO:
      UpdateEnvLFOParams(*t.Set);
      // The flags decide whether the LFO follows the song position.
      if (t.EnvParam == 0) UpdateTempoSyncList(*t.Set);
      break;
    case TRecalc::SlotOn:
      if (before != ReadTarget(t)) FXTracks[t.Track].Slots[t.Slot].ActivityChanged();
      NotifyControllersMixerChanged();
      break;
    case TRecalc::SlotMix: {
      TPluginRack& rack = FXTracks[t.Track].Slots[t.Slot];
      rack.DryLevel = (12800 - rack.MixLevel) / 12800.0f;
      break;
    }
    case TRecalc::Send: UpdateTrackSendRoutes(t.Track, t.Band); break;
    case TRecalc::TrackGains: UpdateTrackGainMatrix(t.Track); break;
    case TRecalc::EQ: UpdateEQBand(t.Track, t.Band); break;
    case TRecalc::MainVolume:
      MainVolumeGain = MixerVolumeToGain(MainVolume);
      NotifyControllersMixerTrack(-2);
      break;
    case TRecalc::MainPitch:
      for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->UpdatePitch();
      break;
  }
}

int32_t ExecuteTarget(const TTarget& t, int32_t value, uint32_t mode) {
  if (t.Holder) {
    t.Holder->LastTweakTimer = 0;
    return t.Holder->Plugin->ProcessParam(t.ParamIndex, value, mode);
  }
  if (mode & REC_Normalized) {
    if (t.Boolean) value = value > 0x7FFF ? 1 : 0;
    else if (t.Scaled) value = ScaleNormValue(value, t.Min, t.Max);
  }
  int32_t result = value;
  if (mode & REC_Apply) ApplyTarget(t, value);
  else if (mode & REC_ReadBack) result = ReadTarget(t);
  if (mode & REC_SetControl) {
    if (t.Control) t.Control->SetValue(result);
    if (t.Recalc == TRecalc::Enable) t.Channel->EnableButtonDown = result != 0;
  }
  if ((mode & REC_ShowText) && t.ShowsText) {
    const std::string text = TargetText(t, result);
    if (!text.empty()) ShowHintBarText(text);
  }
  if (t.MixerID && (mode & REC_Apply) && (mode & (REC_SetControl | REC_ShowText)))
    NotifyControllersMixerTrack(t.SlotSetting ? -1 : t.Track);
  return result;
}

// ---- Song-wide state ------------------------------------------------------------------------

void TouchEvent(int32_t id) {
  if (id == LastTouchedEvent.Last) return;
  LastTouchedEvent.Previous = LastTouchedEvent.Last;
  LastTouchedEvent.Last = id;
}

void AddOnce(std::vector<int32_t>& list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// The value an ID had before recording began, kept at position 0 of InitialEventValues.
void KeepInitialValue(int32_t id) {
  if (!InitialEventValues) return;
  {
    TSongLockScope lock;
    for (int i = 0; i < InitialEventValues->Count; ++i) {
      const TRecEvent* e = InitialEventValues->GetEventAtPos(i);
      if (e->Pos > 0) break;
      if (e->Id == id) return;
    }
  }
  const int32_t v = ProcessEventValue(id, 0, REC_ReadBack);
  if (v == kNoEvent) return;
  TSongLockScope lock;
  InitialEventValues->AddValue(0, id, v);
}

struct TRangeRecord {
  int32_t ID, Min, Max;
  uint8_t Flags;
};
std::vector<TRangeRecord> gRangeCache;  // sorted by ID
std::mutex gRangeLock;

bool RangeLess(const TRangeRecord& r, int32_t id) { return r.ID < id; }

}  // namespace

// ---- The dispatch ---------------------------------------------------------------------------

int32_t ProcessEventValue(int32_t id, int32_t value, uint32_t mode) {
  TMixerLockScope mixer;  // the channel list and every target stay put while they are used
  TTarget target;
  if (!ResolveTarget(id, mode, target)) return kNoEvent;

  bool record = false;
  int32_t recordPos = 0;
  if (mode & (REC_UserChange | REC_RecordStart)) {
    if (!GUIUpdatesSuspended.load()) {
      if (UndoKnobTweaks) KnobTweakUndo(id);
      if (!(mode & REC_KeepLastTouched)) TouchEvent(id);
      if (!(mode & REC_KeepQueued)) {
        TSongLockScope lock;
        std::erase_if(EventValueQueue, [id](const TEventValueRecord& r) { return r.ID == id; });
      }
      if (MultilinkToControllers) AddToMultilinkList(id);
      NotifyValueTouched();
    }
    if (AutomationRecording) {
      record = true;
      recordPos = mode & (REC_KeepQueued | REC_LinksKeepActing) ? GivenRecordPosition : CurrentRecordPosition();
      if ((mode & REC_RecordStart) && !DontInitControls) KeepInitialValue(id);
    }
  }

  const int32_t result = ExecuteTarget(target, value, mode);

  if (record && (mode & REC_UserChange) && RecordedCtrlEvents) {
    TSongLockScope lock;
    UpdateRecordOffset();
    RecordedCtrlEvents->AddValue(recordPos, id, result);
  }
  if (mode & REC_Hold) {
    TSongLockScope lock;
    AddOnce(AutomationHoldList, id);
    if (!(mode & REC_LinksKeepActing)) AddOnce(LinkHoldList, id);
  }
  if (mode & REC_MarkModified) {
    if (!IsProjectModified()) SetProjectModified(true);
    UpdateWorkTime();
  }
  return result;
}

int32_t ScaleNormValue(int32_t v, int32_t min, int32_t max) {
  return min + static_cast<int32_t>(std::nearbyint(v / 65536.0 * (static_cast<double>(max) - min)));
}

TEventValueRecord* FindQueuedEventValue(int32_t id) {
  for (auto it = EventValueQueue.rbegin(); it != EventValueQueue.rend(); ++it)
    if (it->ID == id) return &*it;
  return nullptr;
}

void ClearHoldLists() {
  TSongLockScope lock;
  AutomationHoldList.clear();
  LinkHoldList.clear();
}

bool GetPluginParamHolder(int32_t id, TDSPPlugin*& holder, int32_t& index) {
  if (id < 0 || !(id & kPluginParamBase)) return false;
  TMixerLockScope mixer;
  TTarget t;
  if (!ResolveTarget(id, 0, t) || !t.Holder) return false;
  holder = t.Holder;
  index = t.ParamIndex;
  return true;
}

std::string GetPluginParamName(TDSPPlugin* holder, int32_t index) {
  if (!holder || !holder->Plugin) return std::string();
  std::string name = holder->Plugin->GetName(pnParamName, index, 0);
  if (name.size() > kPluginNameMax) name.resize(kPluginNameMax);
  return name;
}

uint8_t GetEventFlags(int32_t id) {
  TDSPPlugin* holder;
  int32_t index;
  if (GetPluginParamHolder(id, holder, index))
    return static_cast<uint8_t>(holder->Plugin->Dispatch(kPluginMsgParamFlags, index, 0) & 0xFF);
  if (id == kMainPitchID) return EVF_Bipolar;
  const int32_t L = id & 0xFFFF;
  if (id >= kMixerIDBase && id < 0x40000000) return L == kTrackPan || L == kTrackSep ? EVF_Bipolar : 0;
  if (id >= 0 && id < kChannelIDEnd) {
    if (L == 1) {
      TMixerLockScope mixer;
      const TPublicChannel* ch = ChanList().GetChannel(id >> 16);
      return ch && ch->Kind == ckAutomation ? 0 : EVF_Bipolar;
    }
    if (L == 4 || L == 513 || L == 514 || L == 517 || L == 518) return EVF_Bipolar;
  }
  return 0;
}

void GetEventRange(int32_t id, int32_t& min, int32_t& max, uint8_t& flags) {
  {
    std::lock_guard lock(gRangeLock);
    auto it = std::lower_bound(gRangeCache.begin(), gRangeCache.end(), id, RangeLess);
    if (it != gRangeCache.end() && it->ID == id) {
      min = it->Min, max = it->Max, flags = it->Flags;
      return;
    }
  }
  flags = GetEventFlags(id);
  if (flags & EVF_Float) {
    min = 0;
    max = 0x100000;
  } else {
    min = ProcessEventValue(id, 0, REC_Normalized);
    max = ProcessEventValue(id, 65536, REC_Normalized);
    // An ID without a target has no range to keep.
    if (min == kNoEvent) {
      max = min;
      return;
    }
    if (max <= min) max = min + 1;
  }
  std::lock_guard lock(gRangeLock);
  auto it = std::lower_bound(gRangeCache.begin(), gRangeCache.end(), id, RangeLess);
  if (it == gRangeCache.end() || it->ID != id) gRangeCache.insert(it, {id, min, max, flags});
}

void ClearEventRangeCache() {
  std::lock_guard lock(gRangeLock);
  gRangeCache.clear();
}

double GetEventValueNorm(int32_t id, int32_t value, bool pending) {
  if (value == kNoEvent) {
    if (pending) {
      TSongLockScope lock;
      if (const TEventValueRecord* r = FindQueuedEventValue(id)) return r->Target / 65536.0;
    }
    value = ProcessEventValue(id, 0, REC_ReadBack);
    if (value == kNoEvent) return 0;
  }
  int32_t min, max;
  uint8_t flags;
  GetEventRange(id, min, max, flags);
  if (flags & EVF_Float) return EventValueToFloat(value);
  if (max <= min) return 0;
  return (static_cast<double>(value) - min) / (static_cast<double>(max) - min);
}

int32_t GetEventValueNorm16(int32_t id, int32_t value, bool pending) {
  return RoundClampInt32(GetEventValueNorm(id, value, pending) * 65536);
}

std::string GetEventValueText(int32_t id, int32_t value) {
  const int32_t L = id & 0xFFFF;
  if (id >= 0 && id < kChannelIDEnd && L < kPluginParamBase) {
    if (L == 4 || L == 514) return FormatCents(value);
    if (L == 7) return value ? "On" : "Off";
  } else if (id >= kMixerIDBase && id < 0x40000000 && L < kPluginParamBase) {
    if (L == kSlotMix || (L >= kSendFirst && L < kTrackVolume) || L == kTrackVolume) return FormatPercent(value, 12800);
    if (L == kTrackPan) return FormatPercent(value + 6400.0, 12800);
    if (L == kTrackSep) return StereoSepToText(value / 64.0);
    if (L >= kEQFirst && L < kEQFirst + 24 && (L - kEQFirst) % 8 < kEQBands) {
      const int32_t kind = (L - kEQFirst) / 8;
      if (kind == 0) return FormatFixed(value * 0.01, 1) + "dB";
      if (kind == 1) return std::to_string(std::llrint(EQBandFrequencyHz(value))) + "Hz";
      return FormatFixed(value / 65536.0, 2);
    }
  } else if (id == kMainPitchID) {
    return FormatCents(value);
  } else if (id == kTempoID) {
    return FormatBPM(value * 0.001);
  } else if (id == kMainVolumeID) {
    return FormatPercent(value, 12800);
  }
  TDSPPlugin* holder;
  int32_t index;
  if (GetPluginParamHolder(id, holder, index)) {
    std::string text = holder->Plugin->GetName(pnValueText, index, value);
    if (text.size() > kPluginNameMax) text.resize(kPluginNameMax);
    return text;
  }
  return std::string();
}

std::string GetControlHintName(const std::string& hint) {
  const size_t bar = hint.find('|');
  std::string name = StripHintCodes(bar == std::string::npos ? hint : hint.substr(bar + 1));
  const size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::string GetEventName(int32_t id) {
  std::string prefix, name;
  const int32_t L = id & 0xFFFF;
  auto hintOf = [](const TValueControl* c) { return c ? GetControlHintName(c->Hint) : std::string(); };
  if (id >= 0 && id < kChannelIDEnd) {
    const int32_t index = id >> 16;
    TMixerLockScope mixer;
    const TPublicChannel* ch = ChanList().GetChannel(index);
    if (index == kOmniChannel) prefix = "Omni - ";
    else if (ch) prefix = ch->GetName(1) + " - ";
    if (index == kOmniChannel || ch) {
      TPluginForm& form = ChannelTemplateEditor();
      if (L >= kPluginParamBase) {
        if (ch && ch->Plugin) name = StripHintCodes(GetPluginParamName(const_cast<TPublicChannel*>(ch), L - kPluginParamBase));
      } else if (L == 7) {
        name = "Mute / solo";
      } else if (L >= kEnvLFOBase && L < kEnvLFOBase + kEnvLFOSets * 256) {
        const int32_t n = (L - kEnvLFOBase) >> 8, p = L & 0xFF;
        if (p < kEnvLFOParamCount) {
          prefix += std::string(EnvLFOTargetNames[n]) + (p >= 9 && p <= 13 ? " LFO" : " envelope") + " - ";
          name = hintOf(form.Control(L));
        }
      } else if ((L >= 1280 && L <= 1282) || (L >= 1296 && L <= 1298)) {
        prefix += std::string(L < 1296 ? "Velocity" : "Keyboard") + " tracking - ";
        name = hintOf(form.Control(L));
      } else {
        name = hintOf(form.Control(L));
      }
    }
  } else if (id >= kMixerIDBase && id < 0x40000000) {
    const int32_t track = (id - kMixerIDBase) >> 22, slot = (id >> 16) & 63;
    TFXFormControls& controls = MixerControls();
    TMixerLockScope mixer;
    const TPluginRack* rack = track < kMixerTrackCount && slot < kMixerSlots ? &FXTracks[track].Slots[slot] : nullptr;
    if (L >= kPluginParamBase) {
      if (rack && rack->Plugin) {
        prefix = rack->Caption() + " - ";
        name = GetPluginParamName(const_cast<TPluginRack*>(rack), L - kPluginParamBase);
      }
    } else if (L == kSlotOn || L == kSlotMix) {
      if (rack) {
        name = hintOf(L == kSlotOn ? &controls.SlotOn : &controls.SlotMix);
        prefix = rack->Caption() + " - ";
      } else {
        name = L == kSlotOn ? "Mute / solo" : "Mix level";
      }
    } else if (L >= kTrackVolume && L <= kTrackSep) {
      static const char* const kTrackNames[3] = {"Volume", "Panning", "Stereo separation"};
      name = kTrackNames[L - kTrackVolume];
    } else if (L >= kEQFirst && L < kEQFirst + 24 && (L - kEQFirst) % 8 < kEQBands) {
      const int32_t band = (L - kEQFirst) % 8, kind = (L - kEQFirst) / 8;
      name = hintOf(kind == 0 ? &controls.EQGain[band] : kind == 1 ? &controls.EQFreq[band] : &controls.EQWidth[band]);
    } else if (L >= kSendFirst && L < kSendFirst + kMixerTrackCount) {
      name = "To " + GetMixerTrackName(L - kSendFirst);
    }
    if (prefix.empty()) prefix = track < kMixerTrackCount ? GetMixerTrackName(track) + " - " : "Omni - ";
  } else if (id == kMainVolumeID) {
    name = hintOf(&MainVolSlider());
  } else if (id == kMainSwingID) {
    name = hintOf(&ShuffleSlider());
  } else if (id == kMainPitchID) {
    name = hintOf(&MainPitchSlider());
  } else if (id == kTempoID) {
    name = hintOf(&TempoSelect());
  } else if (id == kNoEvent) {
    name = "Invalid event ID";
  }
  EventNameUnknown = name.empty();
  if (EventNameUnknown) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", static_cast<uint32_t>(id));
    name = std::string("Unknown event (#") + hex + ")";
  }
  return prefix + name;
}

void SetEventInitValue(int32_t id, int32_t pattern) {
  const int32_t value = ProcessEventValue(id, 0, REC_ReadBack);
  if (value == kNoEvent) return;
  {
    TSongLockScope lock;
    TCtrlRecChannel* container = pattern < 0 ? InitialEventValues : PatternCtrlChannel(pattern, true);
    if (container) container->AddValue(0, id, value);
  }
  RefreshAllEventEditors();
  if (pattern >= 0) ChannelRackRefresh();
}

// ---- Controllers ------------------------------------------------------------------------------

namespace {

// The link's formula of a 0..1 number (held to 0..1); without a link the number itself.
double Formula(const TRemoteControl* link, double x) {
  if (!link) return x;
  return ApplyFormula(link, static_cast<int32_t>(std::lrint(std::clamp(x, -32768.0, 32767.0) * 65536))) / 65536.0;
}

// Of the formula's outputs for 0 and for 1, the one farther from g (on a tie the one for 1).
double FartherEnd(const TRemoteControl* link, double g) {
  const double o0 = std::clamp(Formula(link, 0), 0.0, 1.0), o1 = std::clamp(Formula(link, 1), 0.0, 1.0);
  return std::fabs(o0 - g) > std::fabs(o1 - g) ? o0 : o1;
}

int32_t SignOf(double f) { return f < 0 ? -1 : 1; }

}  // namespace

int32_t StepEventValue(int32_t id, int32_t step, const TRemoteControl* link, int32_t current, double speed) {
  int32_t min, max;
  uint8_t flags;
  GetEventRange(id, min, max, flags);
  if (min == kNoEvent) return kNoEvent;
  if (current == kNoEvent) current = ProcessEventValue(id, 0, REC_ReadBack);
  if (current == kNoEvent) return kNoEvent;

  if (flags & EVF_Float) {
    const double c = EventValueToFloat(current);
    double r;
    if (step) r = std::clamp(c + step * Formula(link, speed), 0.0, 1.0);
    else if (link) r = FartherEnd(link, c);
    else r = 1 - std::nearbyint(c);
    return FloatToEventValue(static_cast<float>(r));
  }

  const int64_t span = std::max<int64_t>(static_cast<int64_t>(max) - min, 1);
  int64_t positions = span;
  if (span < 64) {
    speed = 1.0 / (span + 1);
    positions = span + 1;
  }
  if (id >= 0 && id < kChannelIDEnd && (id & 0xFFFF) == 770) speed = 1.0 / span;
  else if (id == kTempoID) speed = 100.0 / span;

  if (step) {
    const double f = Formula(link, speed);
    int64_t m = std::llrint(f * positions);
    int64_t r;
    if (span >= 64) {
      if (m == 0) m = SignOf(f);
      r = std::clamp<int64_t>(current + m * step, min, max);
    } else {
      int64_t d = m == 0 ? std::llabs(step) * SignOf(f) : std::clamp<int64_t>(m * step, -positions, positions);
      r = min + (((current - min + d) % positions) + positions) % positions;
    }
    return static_cast<int32_t>(r);
  }
  const double g = (static_cast<double>(current) - min) / span;
  const double taken = link ? FartherEnd(link, g) : 1 - std::nearbyint(g);
  return static_cast<int32_t>(min + std::llrint(span * taken));
}

void ApplyControllerValue(int32_t id, int32_t value, uint32_t mode, const TRemoteControl* link, double speed,
                          int32_t step, bool smoothing) {
  if (id == -32 || id == -31) {
    id = id == -32 ? LastTouchedEvent.Last : LastTouchedEvent.Previous;
    if (id == kNoEvent) return;
    mode |= REC_KeepLastTouched;
  }
  if (!step) {
    if (id >= 0 && id < kChannelIDEnd && (id & 0xFFFF) == 4 && (mode & REC_Normalized)) {
      // The pitch knob reaches its own range of the fixed +-48 semitones.
      TMixerLockScope mixer;
      if (const TPublicChannel* ch = ChanList().GetChannel(id >> 16))
        value = 0x8000 + static_cast<int32_t>(std::lrint((value - 0x8000) * (ch->Block.PitchRange / 48.0)));
    }
    const int32_t v = ApplyFormula(link, value);
    if (!smoothing) {
      ProcessEventValue(id, v, mode);
      return;
    }
    TMixerLockScope mixer;
    SetSmoothedEventValue(id, v, static_cast<int32_t>(std::lrint(speed * 65536)), mode);
    return;
  }
  if (!smoothing) {
    const int32_t raw = StepEventValue(id, step, link, kNoEvent, speed);
    if (raw != kNoEvent) ProcessEventValue(id, raw, mode & ~REC_Normalized);
    return;
  }
  TMixerLockScope mixer;
  int32_t start = kNoEvent;
  {
    TSongLockScope lock;
    if (const TEventValueRecord* r = FindQueuedEventValue(id)) {
      // The pending target back in the value's own range.
      int32_t min, max;
      uint8_t flags;
      GetEventRange(id, min, max, flags);
      start = flags & EVF_Float ? FloatToEventValue(r->Target / 65536.0f)
                                : min + static_cast<int32_t>(std::lrint(r->Target / 65536.0 * (static_cast<double>(max) - min)));
    }
  }
  const int32_t raw = StepEventValue(id, step, link, start, speed);
  if (raw == kNoEvent) return;
  SetSmoothedEventValue(id, GetEventValueNorm16(id, raw, false), static_cast<int32_t>(std::lrint(speed * 65536)),
                        mode);
}

// ---- The song-wide walk -----------------------------------------------------------------------

void WalkEventRangeCache(TEventProc routine) {
  std::lock_guard lock(gRangeLock);
  for (auto& r : gRangeCache)
    if (!WalkLooseId(r.ID, routine)) r.ID = -1;
  std::erase_if(gRangeCache, [](const TRangeRecord& r) { return r.ID == -1; });
  std::sort(gRangeCache.begin(), gRangeCache.end(), [](const TRangeRecord& a, const TRangeRecord& b) { return a.ID < b.ID; });
}

void WalkEventValueQueue(TEventProc routine) {
  TSongLockScope lock;
  for (auto& r : EventValueQueue)
    if (!WalkLooseId(r.ID, routine)) r.ID = -1;
  std::erase_if(EventValueQueue, [](const TEventValueRecord& r) { return r.ID == -1; });
}

void WalkLastTouchedEvents(TEventProc routine) {
  for (int32_t* id : {&LastTouchedEvent.Last, &LastTouchedEvent.Previous})
    if (*id != kNoEvent && !WalkLooseId(*id, routine)) *id = kNoEvent;
}

}  // namespace kw
