// The targets of event IDs: a channel's settings, its plugin's parameters, a mixer track and
// its effect slots, the song's main values; their ranges, controls, recalculation and texts.
#include <cmath>

#include "audio/SoundProcs.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/EngineServices.h"
#include "engine/FXFormControls.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/PluginFormControls.h"
#include "song/EventIDs.h"
#include "song/EventIDsInternal.h"
#include "song/SongClock.h"
#include "song/SongControls.h"
#include "song/ValueTexts.h"

namespace kw::event_targets {

namespace {

// Amount ranges of the envelope/LFO sets: +-64 for panning, +-2400 cents for pitch.
constexpr int32_t kEnvAmountRange[kEnvLFOSets] = {64, 128, 128, 128, 2400};

// The range and the drawn control come separately: a null shown control still gives the target its
// limits but leaves nothing on screen for ExecuteTarget to move.
void UseControl(TTarget& t, TValueControl* range, TValueControl* shown) {
  t.Min = range->Min;
  t.Max = range->Max;
  t.Control = shown;
}

// The plugin parameter L - 0x8000 of a holder; false when it has no plugin or no such
// parameter.
bool PluginTarget(TDSPPlugin* holder, int32_t L, TTarget& t) {
  if (!holder || !holder->Plugin) return false;
  // Both callers have checked that L is at least kPluginParamBase, so the index cannot be negative
  // and only its upper end needs a test.
  const int32_t index = L - kPluginParamBase;
  if (index >= holder->Plugin->ParamCount()) return false;
  t.Holder = holder;
  t.ParamIndex = index;
  return true;
}

// Splits the ID into a channel index in the upper 16 bits and a setting L in the lower 16:
// 0x00030001 is the panning of channel 3. The target is filled as the cases go, so t can be half
// set when the result is false and may be used only after true.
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
  TPluginFormControls* own = ch->Editor && ch->Editor->Visible && (mode & (REC_SetControl | REC_ShowText)) ? ch->Editor : nullptr;
  // Both forms answer to the same setting numbers, so the lambdas below work with either one.
  TPluginFormControls& form = own ? *own : ChannelTemplateEditor();
  auto control = [&](int32_t key) -> bool {
    TValueControl* c = form.Control(key);
    if (!c) return false;
    // The template's control is never handed on as the drawn one, so setting a value cannot move a
    // control shared by all channels.
    UseControl(t, c, own ? c : nullptr);
    return true;
  };
  // For settings whose limits are stated here and not taken from a control; a missing control then
  // does not reject the ID.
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
    case kChannelPitchL:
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
      // No value control is attached; ExecuteTarget sets the channel's enable button itself.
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
      // 16 offsets the panning and 17 the volume, each with its own recalculation; 18 to 20 act on
      // the sound settings.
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
  if (L >= TVorn7::kFirst && L <= TVorn7::kLast) {
    // The block exists only for some channels, and without it these IDs have no target.
    if (!ch->Vorn7) return false;
    t.Field = &ch->Vorn7->Values[L - TVorn7::kFirst];
    if (L == 274 || L == 275) t.Recalc = TRecalc::Sound;
    return control(L);
  }
  if (L >= 512 && L <= 518) {
    // Both tables are indexed by L - 512, so their order is the ID order: 514 is the delay pitch,
    // shown in cents. A new entry has to go into both tables and into the range test above.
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
    // Only the time at 771 affects the timings and the gate at 772 needs no recalculation; the
    // others tell the arpeggiator that its states changed.
    t.Recalc = L == 771 ? TRecalc::Timing : L == 772 ? TRecalc::None : TRecalc::Arp;
    t.Text = L == 771 ? TText::ArpTime : L == 772 ? TText::PercentOf48 : TText::None;
    return control(L);
  }
  if ((L >= 1280 && L <= 1282) || (L >= 1296 && L <= 1298)) {
    // Bit 4 of the offset picks the set and the low four bits the amount: 1297 is
    // Tracking[1].Amount[1].
    t.Field = &ch->Tracking[(L - 1280) >> 4].Amount[L & 15];
    t.Recalc = TRecalc::Tracking;
    return control(L);
  }
  if (L >= 1536 && L <= 1540) {
    // This check also protects ApplyTarget, which uses the articulator without testing it again.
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
    // The sets lie 256 IDs apart: an offset of 0x20B is set 2, parameter 11. p is read from L
    // itself, so it matches the offset only while kEnvLFOBase is a multiple of 256.
    const int32_t n = (L - kEnvLFOBase) >> 8, p = L & 0xFF;
    if (p >= kEnvLFOParamCount || !ch->Sample) return false;
    TEnvLFOParams& set = ch->Sample->EnvLFO[n];
    t.Set = &set;
    t.EnvParam = p;
    t.Recalc = TRecalc::EnvLFO;
    // The envelope switch is a byte, the other parameters are 32-bit fields. ReadTarget and
    // ApplyTarget look at ByteField first.
    if (p == 1) t.ByteField = &set.EnvOn;
    else t.Field = EnvLFOParamField(set, p);
    // The window's envelope controls show one set: the others' values leave them alone.
    const bool shownSet = own && own->EnvTarget == n;
    if (p == 8 || p == 11) {
      // The result is ignored on purpose: the range is set below, so the call matters only for the
      // drawn control, and an amount without one is still a valid target.
      control(L);
      if (!shownSet) t.Control = nullptr;
      t.Min = -kEnvAmountRange[n];
      t.Max = kEnvAmountRange[n];
      return true;
    }
    if (p == 0 || p == 1 || p == 13) {  // no control: only apply and read back act
      t.Scaled = false;
      return true;
    }
    const bool found = control(L);
    if (!shownSet) t.Control = nullptr;
    return found;
  }
  return false;
}

bool MixerTarget(int32_t id, TTarget& t) {
  // Above the base, the track starts at bit 22, the slot takes bits 16 to 21 and the setting the
  // lower 16 bits: an offset of 0x830000 is track 2, slot 3. The slot and the setting are cut from
  // the whole ID, so the base must leave those bits clear.
  const int32_t track = (id - kMixerIDBase) >> 22;
  const int32_t slot = (id >> 16) & 63;
  const int32_t L = id & 0xFFFF;
  // Both indexes come straight from the ID and must be checked before they reach FXTracks and
  // Slots.
  if (track >= kMixerTrackCount || slot >= kMixerSlots) return false;
  TFXTrack& r = FXTracks[track];
  t.MixerID = true;
  t.Track = track;
  t.Slot = slot;
  if (L >= kPluginParamBase) return PluginTarget(&r.Slots[slot], L, t);

  TFXFormControls& controls = MixerControls();
  const bool shown = track == SelectedTrack;  // the inspector shows the selected track
  // For a track that is not selected the inspector's control supplies only the range, since it is
  // showing another track's value.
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
    // ApplyTarget hands Band to UpdateTrackSendRoutes, so for sends it holds a track number and
    // not an EQ band.
    t.Band = L - kSendFirst;  // the send's target
    t.Min = 0, t.Max = 16000;
    return true;
  }
  if (L >= kTrackVolume && L <= kTrackSep) {
    // Rows and columns follow the ID order volume, pan, separation. No control is attached, so
    // ApplyTarget requests a refresh of the mixer view instead.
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
    // Three groups of eight IDs, for gain, frequency and width: an offset of 10 is the frequency
    // of band 2. Places in a group beyond kEQBands are refused.
    const int32_t c = L - kEQFirst, band = c % 8, kind = c / 8;
    if (band >= kEQBands) return false;
    TFXEQBand& b = r.EQBands[band];
    t.Band = band;
    t.Recalc = TRecalc::EQ;
    // Texts for bands of a track that is not selected would describe something not on screen.
    t.ShowsText = shown;
    if (kind == 0) t.Field = &b.Gain, t.Text = TText::EQGain, control(controls.EQGain[band]);
    else if (kind == 1) t.Field = &b.Freq, t.Text = TText::EQFreq, control(controls.EQFreq[band]);
    else t.Field = &b.Width, t.Text = TText::EQWidth, control(controls.EQWidth[band]);
    return true;
  }
  return false;
}

// The song's main values have one control each, so it serves both as the range and as the drawn
// control.
bool SongTarget(int32_t id, TTarget& t) {
  switch (id) {
    case kMainVolumeID:
      t.Field = &MainVolume, t.Recalc = TRecalc::MainVolume, t.Text = TText::Volume12800;
      UseControl(t, &MainVolSlider(), &MainVolSlider());
      return true;
    case kMainSwingID:
      // Field is used only for reading here; the Swing flag sends writes through SetMainSwing.
      t.Field = &MainSwing, t.Swing = true, t.Text = TText::PercentOfControl;
      UseControl(t, &ShuffleSlider(), &ShuffleSlider());
      return true;
    case kMainPitchID:
      t.Field = &MainPitch, t.Recalc = TRecalc::MainPitch, t.Text = TText::Cents;
      UseControl(t, &MainPitchSlider(), &MainPitchSlider());
      return true;
    case kTempoID:
      // Counted in thousandths of a BPM, so 130000 is 130 BPM. Writes go through SetTempo and not
      // into Field.
      t.Field = &SongTempoMilli, t.Tempo = true, t.Text = TText::BPM;
      UseControl(t, &TempoSelect(), &TempoSelect());
      return true;
    default:
      return false;
  }
}

}  // namespace

// Sorts the ID by number range and lets the matching function fill t. Whatever is neither a
// channel nor a mixer ID ends in SongTarget, which accepts just its four IDs and rejects the rest.
// ExecuteTarget expects a t for which this returned true.
bool ResolveTarget(int32_t id, uint32_t mode, TTarget& t) {
  if (id < 0) return false;
  if (id < kChannelIDEnd) return ChannelTarget(id, mode, t);
  if (id >= kMixerIDBase && id < 0x40000000) return MixerTarget(id, t);
  return SongTarget(id, t);
}

namespace {

// A time parameter on the knob-to-time curve: 1/48 of a step.
int32_t KnobToTime(int32_t v) { return static_cast<int32_t>(std::nearbyint((std::pow(27.0, v / 1024.0) - 1) * 48 / 26)); }

std::string TargetText(const TTarget& t, int32_t v) {
  const double controlMax = t.Control ? t.Control->Max : t.Max;
  switch (t.Text) {
    case TText::Volume12800: return FormatPercent(v, 12800);
    case TText::ChannelPanning:
      return t.Channel && t.Channel->Articulator ? FormatPercent(v, 12800) : FormatPan(v, 12800);
    case TText::PanOffset:
    // Shifts -6400..6400 to 0..12800, so a stored 0 reads as the centre.
    case TText::TrackPan: return FormatPan(v + 6400.0, 12800);
    case TText::DelayPanning: return FormatPan(v, 25600);
    case TText::Cents: return FormatCents(v);
    case TText::Time: return FormatTimeMS(KnobToTime(v));
    case TText::Steps: return FormatTimeMS(v);
    case TText::Gate: return v >= 1447 ? "Off" : FormatTimeMS(KnobToTime(v));
    case TText::ArpTime: return v >= 1447 ? "Hold" : FormatTimeMS(KnobToTime(v));
    case TText::PercentOfControl: return FormatPercent(v, t.Max ? t.Max : controlMax);
    case TText::Percent12800: return FormatPercent(v, 12800);
    case TText::PercentOf48: return FormatPercent(v, 48);
    // Counted from the middle of the range: with a Max of 256, a value of 192 is 64 out of 128.
    case TText::CentredPercent: return FormatPercent(v - t.Max / 2.0, t.Max / 2.0);
    case TText::TrackName: return GetMixerTrackName(v);
    // Turns the stored -64..64 into -1..1.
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

// Takes back the offset that ApplyTarget adds: with the chord's offset of -2, a value of 2 is
// stored as 0 and read as 2 again.
int32_t ReadTarget(const TTarget& t) {
  if (t.ByteField) return *t.ByteField;
  return *t.Field - t.Offset;
}

// The mixer window shows the current track's sends, EQ and slot switches and mixes from the
// model: a change the dispatch sets no drawn control of (automation, a controller, undo) asks
// for the window's refresh, as the faders' and knobs' changes do.
void RequestCurrentTrackView(int32_t track) {
  if (track == SelectedTrack) RequestGUIUpdate(TRefresh::MixerView);
}

// Stores the value and runs what depends on it; inside the mixer lock.
void ApplyTarget(const TTarget& t, int32_t v) {
  // Read before the store, because the slot switch below needs to know whether its state changed.
  const int32_t before = ReadTarget(t);
  // Switches store 0 or 1 whatever the size of v. Tempo and swing have setters of their own;
  // everything else is written straight into its field.
  if (t.ByteField) *t.ByteField = static_cast<uint8_t>(t.Boolean || t.Recalc == TRecalc::SlotOn ? v > 0 : v);
  else if (t.Tempo) SetTempo(v / 1000.0, true);
  else if (t.Swing) SetMainSwing(v);
  else *t.Field = v + t.Offset;

  TPublicChannel* ch = t.Channel;
  // The value has to be stored by now, since cases such as the slot mix and the main volume derive
  // their results from the model and not from v.
  switch (t.Recalc) {
    case TRecalc::None: break;
    case TRecalc::Volume: ch->RecalcVolume(); break;
    case TRecalc::Panning: ch->RecalcPanning(); break;
    case TRecalc::Sound: ch->RecalcSoundSettings(); break;
    case TRecalc::Pitch: ch->UpdatePitch(); break;
    case TRecalc::Timing: ch->RecalcTimings(); break;
    case TRecalc::Enable:
      if (ch->Kind == ckVorn7) ch->RecalcAll();
      // A channel that has just been switched off lets go of its voices.
      if (!ch->Enabled) ch->ReleaseVoices();
      break;
    case TRecalc::Routing: RequestGUIUpdate(TRefresh::MixerRouting); break;
    case TRecalc::Layer: ch->RecalcLayerWeights(); break;
    case TRecalc::Arp: ch->ArpStatesChanged(); break;
    case TRecalc::Tracking: ch->RecalcTracking(); break;
    case TRecalc::Articulator:
      ch->Articulator->Recalculate();
      ch->RecalcArticulator();
      break;
    case TRecalc::EnvLFO:
      // Set is filled for every target with this recalculation, so it needs no null test.
      UpdateEnvLFOParams(*t.Set);
      // The flags decide whether the LFO follows the song position.
      if (t.EnvParam == 0) UpdateTempoSyncList(*t.Set);
      break;
    case TRecalc::SlotOn:
      // Switching on a slot that is already on does not call SetActive again; the notifications
      // below go out either way.
      if (before != ReadTarget(t)) FXTracks[t.Track].Slots[t.Slot].SetActive(true);
      NotifyControllersMixerChanged();
      RequestCurrentTrackView(t.Track);
      break;
    case TRecalc::SlotMix: {
      TPluginRack& rack = FXTracks[t.Track].Slots[t.Slot];
      // The dry part is what the mix leaves over: a level of 3200 gives 0.75, and 12800 gives 0.
      rack.DryLevel = (12800 - rack.MixLevel) / 12800.0f;
      RequestCurrentTrackView(t.Track);
      break;
    }
    case TRecalc::Send:
      UpdateTrackSendRoutes(t.Track, t.Band);
      RequestCurrentTrackView(t.Track);
      break;
    case TRecalc::TrackGains:
      UpdateTrackGainMatrix(t.Track);
      // Automation, controllers and undo change faders and knobs the dispatch sets no control of.
      RequestGUIUpdate(TRefresh::MixerView);
      break;
    case TRecalc::EQ:
      UpdateEQBand(t.Track, t.Band);
      RequestCurrentTrackView(t.Track);
      break;
    case TRecalc::MainVolume:
      // The gain is derived from the volume and has to be renewed with each change.
      MainVolumeGain = MixerVolumeToGain(MainVolume);
      NotifyControllersMixerTrack(-2);
      break;
    case TRecalc::MainPitch:
      // The main pitch concerns all channels, so each one updates its pitch.
      for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->UpdatePitch();
      break;
  }
}

}  // namespace

// Carries out one request on a resolved target in a fixed order: scale a normalised value, apply
// or read, then move the control, show the text and notify controllers. The later steps use the
// result in the target's own units. Apply wins over read back when both are set; with neither, the
// converted value comes back and the model stays as it is. A call with REC_Apply needs the mixer
// lock that ApplyTarget relies on.
int32_t ExecuteTarget(const TTarget& t, int32_t value, uint32_t mode) {
  if (t.Holder) {
    // Plugin parameters leave here: the plugin gets the value and the mode unchanged, so scaling
    // and reading back are its own work.
    t.Holder->LastTweakTimer = 0;
    return t.Holder->Plugin->ProcessParam(t.ParamIndex, value, mode);
  }
  if (mode & REC_Normalized) {
    // Switches flip at the middle: 0x7FFF is off, 0x8000 is on.
    if (t.Boolean) value = value > 0x7FFF ? 1 : 0;
    else if (t.Scaled) value = ScaleNormValue(value, t.Min, t.Max);
  }
  int32_t result = value;
  if (mode & REC_Apply) ApplyTarget(t, value);
  else if (mode & REC_ReadBack) result = ReadTarget(t);
  if (mode & REC_SetControl) {
    if (t.Control) t.Control->SetValue(result);
    // The enable switch has no control in t, so its button follows the result here.
    if (t.Recalc == TRecalc::Enable) t.Channel->EnableButtonDown = result != 0;
  }
  if ((mode & REC_ShowText) && t.ShowsText) {
    const std::string text = TargetText(t, result);
    // Targets without a text format yield an empty string, which leaves the hint bar as it was.
    if (!text.empty()) ShowHintBarText(text);
  }
  // Controllers hear of a change here only when the caller also asked for the control or the text;
  // a bare apply skips this. Slot settings report -1 in place of a track number.
  if (t.MixerID && (mode & REC_Apply) && (mode & (REC_SetControl | REC_ShowText)))
    NotifyControllersMixerTrack(t.SlotSetting ? -1 : t.Track);
  return result;
}

}  // namespace kw::event_targets
