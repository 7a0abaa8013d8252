// The project reader: one file of the project format into the song, or a state file into
// the channel, holder, mixer track or container it is given. Every index and length read
// from the file is checked before it is used; a record naming something that does not exist
// is passed over.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/PluginObject.h"
#include "midi/RemoteControlServices.h"
#include "online/OnlineServices.h"
#include "online/RtfParser.h"
#include "platform/CodePage.h"
#include "song/EventIDs.h"
#include "song/FileTools.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"
#include "song/Undo.h"

namespace kw {

namespace {

constexpr int32_t kMaxChannelIndex = 4094;  // indexes stop below the omni channel
constexpr int32_t kNoTrack = kMixerTrackCount;

int32_t V(int a, int b, int c) { return a * 1000000 + b * 1000 + c; }

// State of one read.
struct TReadState {
  int32_t Kind = 0;
  void* Object = nullptr;
  int32_t Result = kKwPDone;
  bool Declined = false;
  bool Ended = false;                // the loop ended early
  TPublicChannel* Channel = nullptr;
  TPublicChannel* GivenChannel = nullptr;  // kind 32
  bool FirstChannelTaken = false;
  int32_t Pattern = 1;
  int32_t Track = 0;
  TDSPPlugin* Holder = nullptr;
  TDSPPlugin* PluginTarget = nullptr;
  std::string PluginName;
  int32_t StateForm = 0;
  int32_t MarkerWord = 0;
  int32_t EnvSetCounter = 0, TrackingCounter = 0, FilterGroupCounter = 0;
  TRemoteControl* LastLink = nullptr;
  int32_t PLTrack = 0;
  bool SampleMissing = false;
  TCtrlRecChannel Values;
  TPLEvent DefaultPLItem{};
  int32_t LoopPosition = 0;
  // Root note and fine tuning read before the sample file, put back after it loads.
  int32_t KeptRootNote = 60;
  double KeptFineTune = 0;
};

// Copies at most the record's size of the payload over the record (the rest stays).
template <class T>
void CopyPayload(T& record, const TEventsHandler_Read& r) {
  std::memcpy(&record, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, sizeof(T))));
}

// Loads a container from a payload; an empty payload leaves it empty with storage.
void LoadContainer(TRecChannel* c, const TEventsHandler_Read& r) {
  if (!c) return;
  if (r.Len <= 0 || r.Len > INT32_MAX) {
    c->Clear();
    return;
  }
  c->LoadFromBuffer(r.Payload(), static_cast<int>(r.Len));
  if (!c->Data) c->Clear();
}

bool ValidPattern(int32_t p) { return p >= 0 && p < kPatternSlots; }

int32_t Signed16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t Signed32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

void ShowPluginLoadError(const std::string& name) {
  MsgBox("Error|The |" + name +
             "| plugin has caused a critical error while loading its state."
             "\r\rIt is strongly advised to close the application and restart it, without trying to save your "
             "project.\rYou will find a backup history of your projects in the |Trash bin| folder.\r\r"
             "Please contact your plugin's manufacturer about this problem.",
         MB_ICONHAND);
}

// The newer-version question; false when the user declines.
bool AskNewerVersion(const std::string& fileVersionText) {
  const int32_t answer = MsgBoxEx(
      "Warning|This project has been created using a more recent version of Veldane (|" + fileVersionText +
          "|) than yours (|" + ProgramVersionText + "|), and is likely not to open correctly.\r\r"
          "You should update to the latest Veldane version.\r\r"
          "Do you want to continue loading this project anyway?",
      MB_YESNO | MB_ICONQUESTION, {"&Get latest version"}, 0);
  if (answer == kMsgExtraButton) OpenNewReleasesPage();
  return answer == IDYES;
}

// Events of the song (version, tempo, settings, information, song-wide containers).
bool HandleSongEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  switch (r.ID) {
    case evVersion: {
      const std::string text = r.GetText();
      FileVersion = VersionStrToInt(text);
      AddDebugLogLine("Loading project: version " + text);
      r.UnicodeText = FileVersion >= V(11, 5, 5);
      if (VersionStrToInt(ProgramVersionText) < FileVersion && !AskNewerVersion(text)) {
        st.Declined = st.Ended = true;
        return true;
      }
      if (st.Kind == kwpProject) {
        if (FileVersion >= V(3, 1, 2)) ResetRemoteLinks(0, false);
        if (FileVersion < V(11, 5, 10))
          for (int32_t t = 0; t < 100; ++t)
            for (int32_t target = 100; target <= 103; ++target) FXTracks[t].Sends[target].Level = 0;
      }
      return true;
    }
    case evTempo:
    case evTempoWholeOld:
    case evTempoAdditionOld:
      if (!ProjectSettings.SlaveTempo) {
        int64_t milli = r.ID == evTempo ? v : r.ID == evTempoWholeOld ? v * 1000 : SongTempoMilli + v;
        ProcessEventValue(kTempoID, static_cast<int32_t>(std::clamp<int64_t>(milli, 10000, 522000)),
                          REC_Apply | REC_SetControl);
      }
      return true;
    case evCurrentPattern:
      // Pattern numbers above the table select its last pattern, as event 65 does.
      CurrentPattern = static_cast<int32_t>(std::min<int64_t>(v, kPatternSlots - 1));
      return true;
    case evSongMode:
      ModelHooks().SetPlayMode(v == 1 ? 1 : 0, 0);
      return true;
    case evShowInfo:
      ProjectSettings.ShowInfoOnOpening = v == 1;
      return true;
    case evMainSwing:
      SetMainSwing(static_cast<int32_t>(v));
      return true;
    case evMainVolumeOld:
      ProcessEventValue(kMainVolumeID, static_cast<int32_t>(FileVersion < V(5, 3, 7) ? v * 100 : v),
                        REC_Apply | REC_SetControl);
      return true;
    case evMainPitch:
      ProcessEventValue(kMainPitchID, Signed16(v), REC_Apply | REC_SetControl);
      return true;
    case evBeatsPerBar:
      BeatsPerBar = std::max<int32_t>(static_cast<int32_t>(v), 1);
      if (FileVersion < V(1, 4, 0)) BeatsPerBar = std::max(BeatsPerBar / std::max(StepsPerBeat, 1), 1);
      return true;
    case evStepsPerBeat:
      StepsPerBeat = std::max<int32_t>(static_cast<int32_t>(v), 1);
      if (FileVersion >= V(1, 4, 0) && FileVersion < V(3, 6, 2) && BeatsPerBar % StepsPerBeat != 0) {
        StepsPerBeat = 1;
        BeatsPerBar = std::max(BeatsPerBar / StepsPerBeat, 1);
      }
      SetTempo(SongTempo, true);
      return true;
    case evTimeSelection:
      if (FileVersion >= V(3, 6, 1) && r.Len >= 8) {
        int32_t sel[2];
        std::memcpy(sel, r.Payload(), 8);
        SetPlaylistTimeSelection(sel[0], sel[1]);
      }
      return true;
    case evPanLaw:
      SetPanLaw(static_cast<int32_t>((v >> 1) & 1));
      return true;
    case evPlayTruncatedNotes:
      ProjectSettings.PlayTruncatedNotes = v >= 1;
      return true;
    case evTitle: ProjectSettings.Title = r.GetText(); return true;
    case evGenre: ProjectSettings.Genre = r.GetText(); return true;
    case evAuthor: ProjectSettings.Author = r.GetText(); return true;
    case evComments: ProjectSettings.Comments = r.GetText(); return true;
    case evWebLink: ProjectSettings.WebLink = r.GetText(); return true;
    case evRtfCommentsOld:
      if (r.Len > 0) {
        try {
          ProjectSettings.Comments =
              RtfToText(AnsiToUtf8(reinterpret_cast<const char*>(r.Payload()), static_cast<size_t>(r.Len)));
        } catch (const std::exception&) {
          MsgBox("Error|Error in the RTF parser.", MB_ICONHAND);
        }
      }
      return true;
    case evDataFolder:
      if (FileVersion >= V(8, 0, 0)) ProjectSettings.DataFolder = r.GetText();
      return true;
    case evWorkTime:
      if (r.Len >= static_cast<int64_t>(sizeof(TKwPWorkTime))) {
        TKwPWorkTime t;
        std::memcpy(&t, r.Payload(), sizeof t);
        ProjectSettings.Created = t.Created;
        ProjectSettings.WorkTime = t.WorkTime;
        ProjectSettings.WorkOrigin = ProjectClock() - t.WorkTime;
      }
      return true;
    case evFilterGroupName: {
      std::string name = r.GetText();
      if (name == "Audio clips") name = "Audio";
      else if (name == "Automation clips") name = "Automation";
      StoreChannelFilterGroup(st.FilterGroupCounter++, name);
      return true;
    }
    case evSelectedFilterGroup:
      SelectChannelFilterGroup(Signed32(v));
      return true;
    case evInitialValues:
      LoadContainer(InitialEventValues, r);
      return true;
    case evLoopPosWordOld:
    case evLoopPosDWordOld:
      st.LoopPosition = Signed32(v);
      return true;
    case evAutoPDC:
      ProjectSettings.AutoPDC = v >= 1;
      return true;
    case evPerformanceMode:
      PerformanceMode = v >= 1;
      return true;
    case evMixerValues:
      LoadContainer(&st.Values, r);
      return true;
    case evRackHeight:
      ChannelRackHeight = Signed32(v);
      return true;
    case evPlaylistEntryOld: {
      if (!SongPlaylist) return true;
      int64_t pos = (v & 0xFFFF) * BeatsPerBar * StepsPerBeat * TicksPerStep;
      if (FileVersion < V(2, 1, 0)) pos = pos * 64 / 96;
      TPLEvent item = st.DefaultPLItem;
      item.Pos = static_cast<int32_t>(std::min<int64_t>(pos, kNoEnd));
      item.Key = static_cast<int16_t>(999 - (v >> 16));
      SongPlaylist->AddEvent(&item);
      return true;
    }
    default:
      return false;
  }
}

TCtrlRecChannel* CtrlTarget(TReadState& st) {
  if (st.Kind == kwpAutomationClip) return static_cast<TCtrlRecChannel*>(st.Object);
  return ValidPattern(st.Pattern) ? PatternCtrlChannel(st.Pattern, false) : nullptr;
}

TNoteRecChannel* NoteTarget(TReadState& st) {
  if (st.Kind == kwpScore) return static_cast<TNoteRecChannel*>(st.Object);
  return ValidPattern(st.Pattern) ? PatternNoteChannel(st.Pattern, false) : nullptr;
}

// Notes of files older than 8.1.0: 20-byte records.
void LoadOldNotes(TNoteRecChannel* c, const TEventsHandler_Read& r) {
  c->Clear();
  const uint8_t* p = r.Payload();
  for (int64_t off = 0; off + 20 <= r.Len; off += 20) {
    TNoteEvent n;
    c->InitEvent(&n);
    uint8_t* b = reinterpret_cast<uint8_t*>(&n);
    std::memcpy(b, p + off, 12);
    std::memcpy(b + 16, p + off + 12, 8);
    n.Key = b[16];
    b[16] = b[17];
    b[17] = 0;
    c->AppendItem(&n);
  }
}

// Playlist items of files older than 8.1.0: 28-byte records (20 bytes before 3.6.6).
void LoadOldPlaylist(TReadState& st, const TEventsHandler_Read& r) {
  SongPlaylist->Clear();
  const int64_t size = FileVersion < V(3, 6, 6) ? 20 : 28;
  const uint8_t* p = r.Payload();
  for (int64_t off = 0; off + size <= r.Len; off += size) {
    TPLEvent item = st.DefaultPLItem;
    uint8_t* b = reinterpret_cast<uint8_t*>(&item);
    std::memcpy(b, p + off, 12);
    std::memcpy(b + 16, p + off + 12, static_cast<size_t>(size - 12));
    item.Key = static_cast<int16_t>(p[off + 12] + p[off + 14] * 256);
    b[16] = b[17];
    b[17] = b[18] = 0;
    SongPlaylist->AppendItem(&item);
  }
}

bool HandlePatternEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  switch (r.ID) {
    case evNewPattern:
      st.Pattern = static_cast<int32_t>(std::min<int64_t>(v, kPatternSlots - 1));
      return true;
    case evPatCtrlEvents:
      if (TCtrlRecChannel* c = CtrlTarget(st)) {
        LoadContainer(c, r);
        KwPRetimeContainer(c);
      }
      return true;
    case evPatNotes: {
      TNoteRecChannel* c = NoteTarget(st);
      if (!c) return true;
      if (FileVersion >= V(8, 1, 0)) LoadContainer(c, r);
      else LoadOldNotes(c, r);
      KwPRetimeContainer(c);
      for (int i = 0; i < c->Count; ++i) {
        TNoteEvent* n = c->Note(i);
        if (FileVersion < V(5, 3, 0)) {
          if (FileVersion < V(3, 1, 6)) n->FinePitch = 120;
          n->FlagsByte = static_cast<uint8_t>((n->FlagsByte & 0xF0) | (((n->FlagsByte & 0x0F) * 4) & 0xFF));
        }
        if (FileVersion < V(6, 5, 0)) n->Release = 64;
      }
      return true;
    }
    case evPatName:
      if (ValidPattern(st.Pattern)) SetPatternName(st.Pattern, r.GetText());
      return true;
    case evPatColour: {
      if (!ValidPattern(st.Pattern)) return true;
      uint32_t colour = static_cast<uint32_t>(v);
      if (FileVersion < V(8, 1, 0)) colour = colour == 0xC8C1B8 ? 0x565148 : ColorAdd(colour, -112);
      SetPatternColour(st.Pattern, static_cast<int32_t>(colour));
      return true;
    }
    case evPatBeatsPerBar:
      if (ValidPattern(st.Pattern)) PatternTable[st.Pattern].BeatsPerBar = static_cast<int32_t>(v);
      return true;
    case evPatStepLoop:
      if (ValidPattern(st.Pattern)) PatternTable[st.Pattern].StepLoop = v >= 1 ? 1 : 0;
      return true;
    case evMarkerWord:
      st.MarkerWord = Signed32(v);
      return true;
    case evMarkerName: {
      const bool song = st.Pattern < 0 || FileVersion < V(11, 5, 1) || !ValidPattern(st.Pattern);
      TTimeMarkerChan& list = song ? SongMarkers : PatternTable[st.Pattern].Markers;
      AddMarker(list, st.MarkerWord & 0xFFFFFF, r.GetText(), static_cast<uint32_t>(st.MarkerWord) >> 24);
      return true;
    }
    case evControllerLink:
    case evInternalLink: {
      auto link = NewRemoteControl(0);
      TKwPLinkRecord rec{link->ControllerKey, link->LinkValue, link->EventID, link->Flags, link->Speed};
      CopyPayload(rec, r);
      link->ControllerKey = rec.ControllerKey;
      link->LinkValue = rec.LinkValue;
      link->EventID = rec.EventID;
      link->Flags = rec.Flags | (r.ID == evControllerLink ? 4 : 8);
      link->Speed = FileVersion < V(4, 6, 1) ? ClampToInt32(-(int64_t(rec.Speed) * 4)) : rec.Speed;
      st.LastLink = link.get();
      (r.ID == evControllerLink ? ControllerLinks : InternalLinks).push_back(std::move(link));
      return true;
    }
    case evLinkFormula:
      if (st.LastLink) st.LastLink->Formula = AcquireFormula(r.GetText());
      return true;
    case evPlaylist:
      st.Pattern = -1;
      if (!SongPlaylist) return true;
      if (FileVersion >= V(8, 1, 0)) LoadContainer(SongPlaylist, r);
      else LoadOldPlaylist(st, r);
      for (int i = 0; i < SongPlaylist->Count; ++i) {
        TPLEvent* item = SongPlaylist->Item(i);
        if (FileVersion < V(6, 4, 0)) {
          if (item->Reference() == 0x50000000u) item->SetId(static_cast<int32_t>(kPatternBlockRef));
          else if (item->Reference() >= 0x10000000u) item->SetId(-1);
        }
        if (FileVersion < V(10, 8, 0) && item->Reference() != kPatternBlockRef)
          item->Key = static_cast<int16_t>(item->Key + 100);
      }
      SongPlaylist->DeselectAll();
      return true;
    case evPLTrackRecord: {
      TKwPPLTrackRecord rec{};
      CopyPayload(rec, r);
      if (rec.Track < 0 || rec.Track >= kPlaylistTracks || r.Len < 13) {
        st.PLTrack = -1;
        return true;
      }
      st.PLTrack = rec.Track;
      SetPLTrackNameAndColor(rec.Track, std::string(), rec.Colour);
      TPLTrackInfo& t = PlaylistTrackTable[rec.Track];
      t.Icon = rec.Icon;
      t.Enabled = rec.Enabled;
      if (r.Len >= 17 + 4) {
        t.Size = rec.Size;
        t.LockedHeight = rec.LockedHeight;
      }
      if (r.Len >= 22) t.LockToContent = rec.LockToContent;
      if (r.Len >= 46) {
        t.Motion = ClampInt(rec.Motion, 0, kMotionCount - 1);
        t.Press = ClampInt(rec.Press, 0, kPressCount - 1);
        t.TriggerSync = ClampInt(rec.TriggerSync, 0, kSyncCount - 1);
        t.Queue = rec.Queue;
        t.Tolerant = rec.Tolerant;
        t.PositionSync = ClampInt(rec.PositionSync, 0, kSyncCount - 1);
      }
      if (r.Len >= 47) t.Grouped = rec.Grouped;
      return true;
    }
    case evPLTrackName:
      if (st.PLTrack >= 0 && st.PLTrack < kPlaylistTracks)
        SetPLTrackNameAndColor(st.PLTrack, r.GetText(), PlaylistTrackTable[st.PLTrack].Colour);
      return true;
    default:
      return false;
  }
}

// Event 64: the channel a record is about.
void StartChannelRecord(TReadState& st, int32_t index) {
  st.Holder = nullptr;
  st.PluginTarget = nullptr;
  st.EnvSetCounter = st.TrackingCounter = 0;
  st.SampleMissing = false;
  if (st.Kind == kwpChannelState) {
    TPublicChannel* c;
    if (!st.FirstChannelTaken) {
      c = st.GivenChannel;
      st.FirstChannelTaken = true;
    } else {
      // A layer child: a new channel after the current one.
      const int32_t at = st.Channel ? st.Channel->Index + 1 : ChanList().Count();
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
    c->ResetSettings();
    st.Channel = c;
  } else {
    if (st.Kind == kwpProject) ModelHooks().ShowSongInfoOnOpen();
    if (index < 0 || index > kMaxChannelIndex) {
      st.Channel = nullptr;
      return;
    }
    while (index >= ChanList().Count()) AddChannel(-1, 0);
    st.Channel = ChanList().GetChannel(index);
  }
  st.Holder = st.Channel;
}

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
      c->Volume = static_cast<int32_t>(FileVersion < V(5, 3, 7) ? v * 100 : v);
      break;
    case evChanPanOld:
      c->Panning = static_cast<int32_t>(FileVersion < V(5, 3, 7) ? v * 100 : v);
      break;
    case evMainPitchEnableOld:
      c->Block.MainPitchOn = v == 1 ? 1 : 0;
      break;
    case evChanCompact:
      c->CompactRow = 1;
      break;
    case evEchoFlagsOld:
      c->Block.EchoFlags = static_cast<uint8_t>(v);
      break;
    case evUseLoopPointsOld:
      s.LoopOn = true;
      break;
    case evPingPong:
      if ((s.LoopType == 1) != (v != 0) || s.LoopOn) s.LoopType = v != 0 ? 1 : 0;
      break;
    case evChanMixerTrack: {
      if (KeepChannelMixerTrack) break;
      int64_t t = FileVersion < V(3, 6, 5) ? v + 1 : v;
      if (t >= 0 && t < kMixerTrackCount) c->MixerTrack = static_cast<int32_t>(t);
      break;
    }
    case evStretchTimeOld:
    case evStretchTimeDWordOld:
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
      c->TimeShift = FileVersion < V(3, 5, 2) ? LegacyLogScale1024(static_cast<int32_t>(v)) : static_cast<int32_t>(v);
      break;
    case evFXCutoff:
      c->LPCutoff = std::clamp(KwPConvertFXCutoff(static_cast<int32_t>(v), FileVersion), 16, 1024);
      break;
    case evFXResonance:
      c->LPResonance = std::min(KwPConvertFXResonance(static_cast<int32_t>(v), FileVersion), 640);
      break;
    case evFXFlags:
      c->FadeStereo = v & 1;
      c->Reverse = (v >> 1) & 1;
      c->SwapStereo = (v >> 8) & 1;
      break;
    case evEchoOld:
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
      TKwPEchoDelay e{c->DelayFeedback, ClampToInt32(int64_t(c->DelayPanning) - 6400), c->DelayPitch,
                      c->DelayEchoes, c->DelayTime};
      CopyPayload(e, r);
      int64_t pitch = e.Pitch, feedback = e.Feedback, pan = e.Pan;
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
        if (FileVersion < V(3, 2, 91)) c->Vorn7->Values[16] = 128 - c->Vorn7->Values[16];
      }
      break;
    case evChannelBlock:
      CopyPayload(c->Block, r);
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
      c->ModY = FileVersion < V(3, 2, 2) ? ClampToInt32(int64_t(xy[1]) * 256 / 80) : xy[1];
      break;
    }
    case evLevelOffsets:
      std::memcpy(c->LevelOffsets, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, sizeof c->LevelOffsets)));
      if (FileVersion < V(5, 3, 7)) {
        c->LevelOffsets[0] = ClampToInt32(int64_t(c->LevelOffsets[0]) * 100);
        c->LevelOffsets[1] = ClampToInt32(int64_t(c->LevelOffsets[1]) * 100);
      }
      break;
    case evPolyphony: {
      TKwPPolyphony p{c->MaxPolyphony, c->SlideTime, c->PolyFlags};
      CopyPayload(p, r);
      c->MaxPolyphony = p.MaxPoly;
      c->SlideTime = FileVersion < V(3, 5, 2) ? LegacyLogScale1024(p.SlideTime) : p.SlideTime;
      c->PolyFlags = p.Flags;
      break;
    }
    case evTracking:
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
          bytes[0] &= static_cast<uint8_t>(~0x48);
        }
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
      TChanWAVSample& n = *c->Sample;
      for (int i = 0; i < kEnvLFOSets; ++i) n.EnvLFO[i] = sets[i];
      n.ResampleToMixRate = resample, n.StreamFromDisk = disk, n.LoadRegions = regions, n.LoadSlices = slices;
      n.LoopOn = loopOn, n.LoopType = loopType;
      if (!loaded) {
        st.SampleMissing = true;
        c->SampleMissing = true;
        c->SetColor(0x4040B0);
        AddDebugLogLine("Sample not found: " + name);
        NoteMissingSample(name);
      }
      n.RootNote = root;
      n.FineTune = fine;
      break;
    }
    case evStepsOld:
      if (TSSGrid* g = c->Grid(); g && ValidPattern(st.Pattern))
        for (int step = 0; step < 16; ++step)
          if (v & (1 << step)) g->SetStepLineValue(st.Pattern, step, 1, kStepSwitchLane);
      break;
    default: {
      // Step data: value << 8 + step.
      // The release lane (96) is read back too, so that no step value written is lost.
      static const uint8_t* const kLanes = kStepLaneEvents;
      int lane = -1;
      for (int i = 0; i < kNoteParamLanes; ++i)
        if (kLanes[i] == r.ID) lane = i;
      TSSGrid* g = c->Grid();
      if (lane < 0 || !g || !ValidPattern(st.Pattern)) break;
      const int32_t value = KwPConvertStepValue(r.ID, static_cast<int32_t>((v >> 8) & 0xFF), c->Kind, FileVersion);
      g->SetStepLineValue(st.Pattern, static_cast<int>(v & 0xFF), value, lane);
      break;
    }
  }
  return true;
}

// Event 212: chooses the holder the plugin record is about and loads its plugin.
void HandlePluginRecord(TReadState& st, TEventsHandler_Read& r) {
  TKwPPluginRecord rec{};
  CopyPayload(rec, r);
  uint32_t flags = r.Len > 20 ? rec.Flags : 1;
  st.StateForm = rec.PluginKind;
  int32_t missingFlag = static_cast<int8_t>(rec.PluginKind & 0xFF);
  if (FileVersion < V(2, 5, 2)) missingFlag = (flags >> 16) & 1;
  const bool channelRecord = flags & kpfChannel;
  TDSPPlugin* target = nullptr;
  if (st.Kind == kwpPluginState) {
    target = static_cast<TDSPPlugin*>(st.Object);
  } else if (st.Kind == kwpChannelState) {
    if (channelRecord) {
      TPublicChannel* c = st.Channel ? st.Channel : st.GivenChannel;
      if (c && !st.PluginName.empty()) c->SetKind(ckPlugin, false);
      target = c;
    } else {
      st.Result = kKwPKindMismatch;
      LoadedFileFormat = kwpHoldsEffect;
    }
  } else if (channelRecord && st.Channel) {
    target = st.Channel;
  } else if (!channelRecord) {
    int32_t track = st.Kind == kwpMixerTrackState ? st.Track : rec.Track;
    if (st.Kind != kwpMixerTrackState) {
      if (FileVersion < V(3, 6, 4) && track >= 17) track += 48;
      if (FileVersion < V(8, 5, 0) && track >= 65) track += 35;
    }
    target = MixerSlot(track, rec.Slot);
  }
  st.Holder = target;
  st.PluginTarget = nullptr;
  st.SampleMissing = false;
  if (!target) return;
  if ((st.Kind == kwpChannelState || st.Kind == kwpPluginState) && target->PluginKind >= 0 &&
      target->PluginName == kPluginChainingName && st.PluginName != kPluginChainingName) {
    st.Result = kKwPKindMismatch;
    LoadedFileFormat = kwpHoldsOtherPlugin;
    return;
  }
  const bool isChannel = !target->IsEffect();
  if ((isChannel && !channelRecord) || (!isChannel && channelRecord)) {
    st.Result = kKwPKindMismatch;
    LoadedFileFormat = channelRecord ? kwpHoldsGenerator : kwpHoldsEffect;
    st.Holder = nullptr;
    return;
  }
  PauseOutputAndLock();
  if (!st.PluginName.empty()) {
    TPluginID id;
    id.Name = st.PluginName;
    if (target->LoadPlugin(id) >= 1 || !target->Plugin) {
      if (missingFlag != -1) {
        ReportMissingPlugin(st.PluginName);
        if (st.Kind == kwpPluginState) st.Result = kKwPPluginFailed;
      }
      target = nullptr;
    }
  }
  if (target && st.Kind != kwpChannelState && st.Kind != kwpPluginState) {
    target->SmartDisable = (flags & kpfActivityWatch) ? 1 : 0;
    if (FileVersion < V(6, 1, 6)) flags |= kpfThreaded;
    target->ThreadingAllowed = (flags & kpfThreaded) ? 1 : 0;
    int32_t values[4] = {rec.EditorValues[0], rec.EditorValues[1], rec.EditorValues[2], rec.EditorValues[3]};
    if (FileVersion < V(2, 5, 2)) {
      int32_t words[13];
      std::memcpy(words, &rec, sizeof words);
      values[0] = words[2];
      values[1] = words[3];
      values[2] = (flags & (1u << 17)) ? words[9] : target->EditorWidth;
      values[3] = (flags & (1u << 17)) ? words[10] : target->EditorHeight;
    }
    target->EditorLeft = values[0];
    target->EditorTop = values[1];
    target->EditorWidth = values[2];
    target->EditorHeight = values[3];
    target->EditorFlags = static_cast<int32_t>(flags & kpfHolderFlagsMask);
    target->EditorTab = rec.EditorPage;
  } else if (target && target->Plugin) {
    target->SetEditorVisible(1);
  }
  ResumeOutputAndUnlock();
  st.PluginTarget = target;
}

// Event 213: the plugin's state.
void HandlePluginState(TReadState& st, TEventsHandler_Read& r) {
  TDSPPlugin* target = st.PluginTarget;
  if (r.Len <= 0 || !target || !target->Plugin) return;
  target->BeginStateLoad();
  try {
    if (st.StateForm == 1 || st.StateForm == 2) {
      TReadOnlyMemoryStream state(r.Payload(), r.Len);
      target->Plugin->StateOperation(state, st.StateForm == 1 ? psLoadKind1 : psLoad);
    } else if (st.StateForm == 0) {
      const int64_t n = std::min<int64_t>(r.Len / 4, target->Plugin->ParamCount());
      for (int64_t i = 0; i < n; ++i) {
        int32_t word;
        std::memcpy(&word, r.Payload() + i * 4, 4);
        target->Plugin->ProcessParam(static_cast<int32_t>(i), word, REC_Apply | REC_SetControl);
      }
    }
  } catch (...) {
    ShowPluginLoadError(st.PluginName);
    if (st.Kind == kwpPluginState) st.Result = kKwPPluginFailed;
  }
  target->EndStateLoad();
  if (FileVersion < V(11, 5, 12) && target->IsEffect()) target->ClearDefaultHolderName();
  target->RefreshEditor();
}

bool HandlePluginEvent(TReadState& st, TEventsHandler_Read& r) {
  switch (r.ID) {
    case evPluginName:
      st.PluginName = r.GetText();
      return true;
    case evPluginRecord:
      HandlePluginRecord(st, r);
      return true;
    case evPluginState:
      HandlePluginState(st, r);
      return true;
    case evHolderNameOld:
    case evHolderName:
      if (st.Holder) st.Holder->SetName(r.GetText());
      return true;
    case evHolderIcon:
      if (st.Holder) st.Holder->IconIndex = Signed32(r.Value);
      return true;
    case evHolderColour:
      if (st.Holder) {
        if (st.SampleMissing) st.Holder->SetColor(0x4040B0);
        else if (FileVersion >= V(3, 5, 4)) st.Holder->SetColor(static_cast<uint32_t>(r.Value));
      }
      return true;
    default:
      return false;
  }
}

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
      if (r.Len == 5) {
        std::memcpy(&t.DelayMs, r.Payload(), 4);
        t.DelayPost = r.Payload()[4] ? 1 : 0;
      } else {
        TKwPTrackDelay d{t.DelayMs, 0};
        CopyPayload(d, r);
        const uint32_t f = d.Flags;
        const float delay = d.DelayMs;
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
        if (FileVersion < V(8, 5, 0) && target > 64) target += 35;
        if (target < kMixerTrackCount) t.Sends[target].On = r.Payload()[i] != 0 ? 1 : 0;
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
        t.Sends[0].On = 0;
        if (value <= 64) {
          if (value < kMixerTrackCount) t.Sends[value].On = 1;
          value = -1;
        } else {
          value -= 65;
        }
      }
      t.OutputTarget = ClampToInt32(std::max<int64_t>(value, -1));
      ++st.Track;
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

void ReadEvents(TReadState& st, TEventsHandler_Read& r) {
  if (st.Kind == kwpProject) {
    SetPPQ(FilePPQ);
    FilePPQ = SongPPQ;
    ClearSong();
    WalkFlags = kWalkSong | kWalkLinkTargets;
  } else if (st.Kind == kwpMixerTrackState) {
    ResetMixerTrack(st.Track);
    UpdateTrackControls(st.Track, 17);
  }
  FileVersion = 0;
  if (SongPlaylist) SongPlaylist->InitEvent(&st.DefaultPLItem);
  st.DefaultPLItem.SetId(static_cast<int32_t>(kPatternBlockRef));
  while (!st.Ended && !r.AtEnd()) {
    if (!r.Next()) break;
    if (r.ID < 240 && !HandleSongEvent(st, r) && !HandlePatternEvent(st, r) && !HandleChannelEvent(st, r) &&
        !HandlePluginEvent(st, r))
      HandleMixerEvent(st, r);
    r.SkipPayload();
  }
}

// Repairs an audio clip item whose offsets are no numbers or lie before the clip.
TPLEvent* gRepairedItem = nullptr;
std::string gRepairChannel;
void RepairPlaylistItem(TEventHead* head) {
  TPLEvent* item = reinterpret_cast<TPLEvent*>(head);
  const uint32_t ref = item->Reference();
  if (ref >= 0x50000000u) return;
  const TPublicChannel* c = ChanList().GetChannel(static_cast<int32_t>(ref >> 16));
  if (!c || c->Kind != ckAudioClip) return;
  const float a = item->StartOffsetF(), b = item->EndOffsetF();
  if (std::isfinite(a) && std::isfinite(b) && a >= -1.0f && b >= -1.0f) return;
  item->SetStartOffsetF(-1.0f);
  item->SetEndOffsetF(-1.0f);
  if (!gRepairedItem) {
    gRepairedItem = item;
    gRepairChannel = c->GetName(1);
  }
}

void AfterProject(TReadState& st) {
  if (SongPlaylist) SongPlaylist->DeleteMarked();
  if (FileVersion < V(2, 1, 0)) {
    SongPPQ = 64;
    SetPPQ(96);
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      c->TimeShift = ClampToInt32(int64_t(c->TimeShift) * 48 / 256);
      c->DelayTime = ClampToInt32(int64_t(c->DelayTime) * 3);
    }
  }
  if (FileVersion <= V(2, 8, 0) && InitialEventValues && InitialEventValues->Count > 0) {
    const int n = NameMainAutomationPattern();
    PatternCtrlChannel(n, false)->AddEvents(InitialEventValues, 0);
    InitialEventValues->DeleteInRange(INT32_MIN, INT32_MAX, 1, INT32_MAX);
  }
  KwPConvertSongEvents(FileVersion);
  KwPConvertValueContainer(st.Values, FileVersion);
  DispatchToNativePlugins(27, 0, 0);
  StepsPerBar = BeatsPerBar * StepsPerBeat;
  SetTimeSignature(BeatsPerBar, StepsPerBeat);
  SetPPQ(SongPPQ);
  UpdateAllPatternLengths();
  SetTempo(SongTempo, true);
  if (FileVersion < V(3, 6, 0)) {
    st.LoopPosition = ClampToInt32(int64_t(st.LoopPosition) * TicksPerBar);
    UpdatePlaylistItemLengths(7);
  }
  if (st.LoopPosition >= 1 && FileVersion < V(9, 6, 0)) AddMarker(SongMarkers, st.LoopPosition, " ", 4);
  RebuildChannelKindLists();
  for (int32_t i = ChanList().Count() - 1; i >= 0; --i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (FileVersion < V(3, 5, 1)) c->ApplySynthDefaults();
    c->RecalcAll();
  }
  ValidateChannelLinks();
  for (int i = 0; i < st.Values.Count; ++i) {
    const TRecEvent* e = st.Values.GetEventAtPos(i);
    ProcessEventValue(e->Id, e->Value, REC_Apply | REC_SetControl);
  }
  SortRemoteControls(ControllerLinks);
  SortRemoteControls(InternalLinks);
  RequestGUIUpdate(TRefresh::ChannelRack);
  for (int32_t id : {kMainVolumeID, kMainSwingID, kMainPitchID})
    ProcessEventValue(id, 0, REC_ReadBack | REC_PassOn | REC_SetControl);
  UpdateTrackDelays();
  NotifyControllersMixerChanged();
  NotifyControllerValuesChanged();
  ModelHooks().SetSongPosition(0, StoredSongPos);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  bool first = true;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (!(c->EditorFlags & 1)) continue;
    c->SetEditorVisible(1);
    if (first) {
      for (int32_t k = 0; k < ChanList().Count(); ++k) ChanList().GetChannel(k)->Selected = 0;
      c->Selected = 1;
      first = false;
    }
  }
  for (TFXTrack& t : FXTracks)
    for (TPluginRack& slot : t.Slots)
      if (slot.EditorFlags & 1) slot.SetEditorVisible(1);
  gRepairedItem = nullptr;
  if (SongPlaylist) SongPlaylist->ForEachAndPack(RepairPlaylistItem);
  if (gRepairedItem)
    MsgBox("Warning|Invalid data has been spotted in the playlist of this song, and has been corrected.\r\r"
           "The problem was found in channel " + gRepairChannel + ".",
           MB_ICONEXCLAMATION);
  gRepairedItem = nullptr;
  if (!MissingFileNames.empty()) {
    const bool one = MissingFileNames.size() == 1;
    std::string text = std::string("Warning|Some |data ") + (one ? "file" : "files") +
                       "| required by this project could not be located.\r\r";
    for (size_t i = 0; i < MissingFileNames.size() && i < 10; ++i) text += MissingFileNames[i] + "\r";
    text += std::string("\rWould you like to have the |content library| find ") + (one ? "that" : "those") +
            " missing " + (one ? "file" : "files") +
            ", which may come from an older version of the program?\r\r"
            "Note: you will have to reopen this project once all the data has been found.";
    if (MsgBox(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) FetchMissingContent(MissingFileNames);
  }
}

void AfterChannelState(TReadState& st) {
  RebuildChannelKindLists();
  for (int32_t i = ChanList().Count() - 1; i >= 0; --i)
    if (ChanList().GetChannel(i) != st.GivenChannel) ChanList().GetChannel(i)->RecalcAll();
  if (TPublicChannel* c = st.GivenChannel) {
    if (FileVersion < V(3, 5, 1)) c->ApplySynthDefaults();
    c->RecalcAll();
    if (c->Sample->LoopOn || c->Vorn7 || c->Kind == ckLayer) SetCutBySelf(c, true, false);
  }
  ValidateChannelLinks();
  RequestGUIUpdate(TRefresh::ChannelRack);
}

void AfterMixerTrackState(TReadState& st) {
  KwPConvertValueContainer(st.Values, FileVersion);
  const int32_t track = st.Track;
  for (int i = 0; i < st.Values.Count; ++i) {
    const TRecEvent* e = st.Values.GetEventAtPos(i);
    const int32_t id = static_cast<int32_t>((static_cast<uint32_t>(track) << 22) | (e->Id & 0x003F0000) |
                                            (e->Id & 0xFFFF)) + kMixerIDBase;
    ProcessEventValue(id, e->Value, REC_Apply | REC_SetControl);
  }
  if (track >= 0 && track < kMixerTrackCount) SetMixerTrackName(track, FXTracks[track].Name);
  UpdateTrackDelays();
  RebuildMixerThreadingMap();
}

}  // namespace

int32_t KwPLoadFromStream(TStream& stream, int32_t kind, void* object) {
  ResetFPU();
  SetSSEFlushToZero();
  TEventsHandler_Read r(stream);
  if (r.Size < kKwPMinFileSize || std::memcmp(r.Buffer(), kKwPHeaderMagic, 4) != 0) return kKwPNotThisFormat;
  uint32_t headerLength;
  uint16_t fileKind, ppq;
  std::memcpy(&headerLength, r.Buffer() + 4, 4);
  std::memcpy(&fileKind, r.Buffer() + 8, 2);
  std::memcpy(&ppq, r.Buffer() + 12, 2);
  LoadedFileFormat = fileKind;
  if (fileKind != kind && !(fileKind == kwpPluginState && kind == kwpChannelState)) {
    AddDebugLogLine("Project format is not compatible with target, aborting");
    return kKwPKindMismatch;
  }
  const int64_t dataPos = 8 + int64_t(headerLength);
  // A PPQ below the song clock's least cannot place a single step.
  const int32_t filePPQ = ppq == 16 ? SongPPQ : ppq;
  if (filePPQ < kMinPPQ) return kKwPNotThisFormat;
  if (dataPos + 8 > r.Size || std::memcmp(r.Buffer() + dataPos, kKwPDataMagic, 4) != 0) return kKwPNotThisFormat;
  uint32_t dataLength;
  std::memcpy(&dataLength, r.Buffer() + dataPos + 4, 4);
  r.Pos = dataPos + 8;
  r.DataEnd = std::min<int64_t>(r.Pos + dataLength, r.Size);
  FilePPQ = filePPQ;

  TReadState st;
  st.Kind = kind;
  st.Object = object;
  if (kind == kwpChannelState) {
    st.GivenChannel = static_cast<TPublicChannel*>(object);
    if (!st.GivenChannel) return kKwPKindMismatch;
  }
  if (kind == kwpMixerTrackState) {
    st.Track = object ? *static_cast<int32_t*>(object) : -1;
    if (st.Track < 0 || st.Track >= kMixerTrackCount) return kKwPKindMismatch;
  }
  if (kind == kwpPluginState && !object) return kKwPKindMismatch;
  MissingPluginNames.clear();
  MissingFileNames.clear();
  GUIUpdatesSuspended = true;
  ReadEvents(st, r);
  GUIUpdatesSuspended = false;
  AddDebugLogLine("---");
  if (st.Declined) {
    if (kind == kwpProject) LoadEmptyProject();
  } else {
    switch (kind) {
      case kwpProject: AfterProject(st); break;
      case kwpChannelState: AfterChannelState(st); break;
      case kwpPluginState:
        ValidateChannelLinks();
        RebuildMixerThreadingMap();
        break;
      case kwpMixerTrackState: AfterMixerTrackState(st); break;
      default: break;
    }
  }
  WalkFlags = 31;
  return st.Declined ? kKwPDone : st.Result;
}

}  // namespace kw
