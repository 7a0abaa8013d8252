// The song and pattern records of a project: version, tempo, settings, information and the
// song-wide containers; patterns, their notes and controller events, markers, links, the
// playlist and its tracks.
#include <algorithm>
#include <cstring>
#include <exception>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/DebugLog.h"
#include "core/MsgForm.h"
#include "engine/FXTrack.h"
#include "engine/SongTransport.h"
#include "midi/RemoteControlServices.h"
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
#include "song/ProjectReaderInternal.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw::kwp_read {

namespace {

// Loads a container from a payload; an empty payload leaves it empty with storage.
void LoadContainer(TRecChannel* c, const TEventsHandler_Read& r) {
  if (!c) return;
  // The length must also fit the int that LoadFromBuffer is given. A larger payload is treated
  // like an empty one.
  if (r.Len <= 0 || r.Len > INT32_MAX) {
    c->Clear();
    return;
  }
  c->LoadFromBuffer(r.Payload(), static_cast<int>(r.Len));
  // A load that leaves no storage is turned into an empty container, so callers can go on to walk
  // it.
  if (!c->Data) c->Clear();
}

// Keeps the low 16 bits and reads them as signed: 65436 becomes -100.
int32_t Signed16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

// Events of the song (version, tempo, settings, information, song-wide containers).
bool HandleSongEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  switch (r.ID) {
    case evVersion: {
      const std::string text = r.GetText();
      // The version must be read before the events whose values depend on it, since their
      // conversions test FileVersion as they arrive.
      FileVersion = VersionStrToInt(text);
      AddDebugLogLine("Loading project: version " + text);
      // Set after the version text has been fetched, so the new text form applies from the next
      // text event on.
      r.UnicodeText = FileVersion >= V(11, 5, 5);
      if (st.Kind == kwpProject) {
        if (FileVersion >= V(3, 1, 2)) {
          ResetRemoteLinks(0, false);
          st.LastLink = nullptr;  // the reset freed it
        }
        // For older files the sends from tracks 0 to 99 into tracks 100 to 103 start at level 0.
        if (FileVersion < V(11, 5, 10))
          for (int32_t t = 0; t < 100; ++t)
            for (int32_t target = 100; target <= 103; ++target) FXTracks[t].Sends[target].Level = 0;
      }
      return true;
    }
    case evTempo:
    case evTempoWholeOld:
    case evTempoAdditionOld:
      // While the tempo is slaved, the file's tempo is ignored.
      if (!ProjectSettings.SlaveTempo) {
        // Tempo is kept in thousandths. The old form splits it: a whole part of 140 gives 140000,
        // and the addition is added to the tempo in force, so it has to follow the whole part.
        int64_t milli = r.ID == evTempo ? v : r.ID == evTempoWholeOld ? v * 1000 : SongTempoMilli + v;
        // The limits are 10 and 522 in whole units. Clamping in 64 bits comes before the narrowing
        // cast.
        ProcessEventValue(kTempoID, static_cast<int32_t>(std::clamp<int64_t>(milli, 10000, 522000)),
                          REC_Apply | REC_SetControl);
      }
      return true;
    case evCurrentPattern:
      // Pattern numbers above the table select its last pattern, as event 65 does.
      CurrentPattern = static_cast<int32_t>(std::min<int64_t>(v, kPatternSlots - 1));
      return true;
    case evSongMode:
      SetPlayMode(v == 1 ? 1 : 0, 0);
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
      // Files before 1.4.0 store steps per bar here. With 4 steps per beat a value of 16 becomes 4
      // beats; the divisor is the StepsPerBeat in force when this event arrives.
      if (FileVersion < V(1, 4, 0)) BeatsPerBar = std::max(BeatsPerBar / std::max(StepsPerBeat, 1), 1);
      return true;
    case evStepsPerBeat:
      StepsPerBeat = std::max<int32_t>(static_cast<int32_t>(v), 1);
      if (FileVersion >= V(1, 4, 0) && FileVersion < V(3, 6, 2) && BeatsPerBar % StepsPerBeat != 0) {
        StepsPerBeat = 1;
        BeatsPerBar = std::max(BeatsPerBar / StepsPerBeat, 1);
      }
      // The unchanged tempo is applied again once StepsPerBeat has its final value.
      SetTempo(SongTempo, true);
      return true;
    case evTimeSelection:
      // Two 32-bit numbers are needed; a shorter payload or an older file leaves the selection
      // alone.
      if (FileVersion >= V(3, 6, 1) && r.Len >= 8) {
        int32_t sel[2];
        std::memcpy(sel, r.Payload(), 8);
        SetPlaylistTimeSelection(sel[0], sel[1]);
      }
      return true;
    case evPanLaw:
      // The law is bit 1 of the value, so 2 and 3 select law 1, while 0 and 1 select law 0.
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
        // The text is assigned after the conversion has succeeded, so a parser error shows a
        // message and leaves the earlier comments in place.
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
        // The origin is set back by the time already worked, so clock minus origin carries on from
        // it. With the clock at 100 and 5 worked, the origin is 95.
        ProjectSettings.WorkOrigin = ProjectClock() - t.WorkTime;
      }
      return true;
    case evFilterGroupName: {
      std::string name = r.GetText();
      // These two older group names are shortened; other names pass through unchanged.
      if (name == "Audio clips") name = "Audio";
      else if (name == "Automation clips") name = "Automation";
      // The record has no group number: its place among the name events is the number, so the
      // counter moves on with every one.
      LoadChannelFilterGroup(st.FilterGroupCounter++, name);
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
      // Held in the read state and not applied here.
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
      // The low half is a bar number. With 4 beats, 4 steps and 24 ticks per step, bar 2 starts at
      // tick 768; before 2.1.0 the tick is then scaled by 64 / 96 to 512. The metre must therefore
      // be known before these events.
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

namespace {

// Chooses the container for controller events: the caller's object when a clip file is read,
// otherwise that of the current pattern. Null means there is no valid pattern, and the event is
// then dropped. The cast relies on st.Kind telling the true type of st.Object.
TCtrlRecChannel* CtrlTarget(TReadState& st) {
  if (st.Kind == kwpAutomationClip) return static_cast<TCtrlRecChannel*>(st.Object);
  return ValidPattern(st.Pattern) ? PatternCtrlChannel(st.Pattern, false) : nullptr;
}

// Works like CtrlTarget, but for notes and with a score file as the case that brings its own
// container.
TNoteRecChannel* NoteTarget(TReadState& st) {
  if (st.Kind == kwpScore) return static_cast<TNoteRecChannel*>(st.Object);
  return ValidPattern(st.Pattern) ? PatternNoteChannel(st.Pattern, false) : nullptr;
}

// Notes of files older than 8.1.0: 20-byte records.
void LoadOldNotes(TNoteRecChannel* c, const TEventsHandler_Read& r) {
  c->Clear();
  const uint8_t* p = r.Payload();
  // An incomplete record at the end is ignored: 50 bytes give two notes.
  for (int64_t off = 0; off + 20 <= r.Len; off += 20) {
    TNoteEvent n;
    // Supplies the fields the old record lacks. The copies below leave bytes 12 to 15 as set here.
    c->InitEvent(&n);
    uint8_t* b = reinterpret_cast<uint8_t*>(&n);
    std::memcpy(b, p + off, 12);
    std::memcpy(b + 16, p + off + 12, 8);
    // The key must be taken from byte 16 before the next line overwrites it with the byte that
    // follows.
    n.Key = b[16];
    b[16] = b[17];
    b[17] = 0;
    c->AppendItem(&n);
  }
}

// Playlist items of files older than 8.1.0: 28-byte records (20 bytes before 3.6.6).
void LoadOldPlaylist(TReadState& st, const TEventsHandler_Read& r) {
  SongPlaylist->Clear();
  // The size decides both the stride and how much of the item is filled; with 20-byte records the
  // rest keeps the defaults.
  const int64_t size = FileVersion < V(3, 6, 6) ? 20 : 28;
  const uint8_t* p = r.Payload();
  for (int64_t off = 0; off + size <= r.Len; off += size) {
    TPLEvent item = st.DefaultPLItem;
    uint8_t* b = reinterpret_cast<uint8_t*>(&item);
    std::memcpy(b, p + off, 12);
    // What follows the first 12 bytes lands 4 bytes further on, because the present item has an
    // extra field's width in between.
    std::memcpy(b + 16, p + off + 12, static_cast<size_t>(size - 12));
    // The key is split over bytes 12 and 14 of the record, low byte first: 231 and 3 give 231 +
    // 768 = 999. Byte 13 lies between them and is moved down to b[16] below.
    item.Key = static_cast<int16_t>(p[off + 12] + p[off + 14] * 256);
    b[16] = b[17];
    b[17] = b[18] = 0;
    SongPlaylist->AppendItem(&item);
  }
}

}  // namespace

bool HandlePatternEvent(TReadState& st, TEventsHandler_Read& r) {
  const int64_t v = r.Value;
  switch (r.ID) {
    case evNewPattern:
      // Later pattern events and the channels' step events go to this pattern, until another such
      // event or the playlist changes it. Numbers above the table mean its last slot.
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
      // Runs for both record forms, and before the repairs below walk the notes.
      KwPRetimeContainer(c);
      for (int i = 0; i < c->Count; ++i) {
        TNoteEvent* n = c->Note(i);
        if (FileVersion < V(5, 3, 0)) {
          // The version tests add up: a file older than 3.1.6 gets all three repairs, one from 6.4
          // just the release.
          if (FileVersion < V(3, 1, 6)) n->FinePitch = 120;
          // The low four bits are multiplied by 4 and joined to the untouched high four: 0x12
          // becomes 0x18.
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
      // One exact colour is replaced by a fixed one; the others are shifted by -112.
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
      // Kept until the marker's name arrives, which is when the marker is added, so this event has
      // to come first.
      st.MarkerWord = Signed32(v);
      return true;
    case evMarkerName: {
      // Markers belong to a pattern from 11.5.1 on and while a valid pattern is current. Otherwise
      // they go to the song, and the pattern table is not indexed.
      const bool song = st.Pattern < 0 || FileVersion < V(11, 5, 1) || !ValidPattern(st.Pattern);
      TTimeMarkerChan& list = song ? SongMarkers : PatternTable[st.Pattern].Markers;
      // The low 24 bits are the position and the top 8 a separate number: 0x01000180 gives 384 and
      // 1. The unsigned cast keeps a set top bit from spreading in the shift.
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
      // Bit 4 or 8 is added to match the list the link is put into.
      link->Flags = rec.Flags | (r.ID == evControllerLink ? 4 : 8);
      // Older speeds have the opposite sign and a coarser unit: 5 becomes -20.
      link->Speed = FileVersion < V(4, 6, 1) ? ClampToInt32(-(int64_t(rec.Speed) * 4)) : rec.Speed;
      // The address is taken before the move below empties the local pointer. The list owns the
      // link; LastLink just lets a following formula event find it.
      st.LastLink = link.get();
      (r.ID == evControllerLink ? ControllerLinks : InternalLinks).push_back(std::move(link));
      return true;
    }
    case evLinkFormula:
      // Only a link still in a list is written through: resets and walks free links.
      if (st.LastLink && LinkIsListed(st.LastLink)) {
        ReleaseFormula(st.LastLink->Formula);
        st.LastLink->Formula = AcquireFormula(r.GetText());
      }
      return true;
    case evPlaylist:
      // Ends the run of pattern events: marker names from here on belong to the song.
      st.Pattern = -1;
      if (!SongPlaylist) return true;
      if (FileVersion >= V(8, 1, 0)) LoadContainer(SongPlaylist, r);
      else LoadOldPlaylist(st, r);
      for (int i = 0; i < SongPlaylist->Count; ++i) {
        TPLEvent* item = SongPlaylist->Item(i);
        if (FileVersion < V(6, 4, 0)) {
          // The exact value is tested first, as it would also pass the wider test below, which
          // gives the item the ID -1.
          if (item->Reference() == 0x50000000u) item->SetId(static_cast<int32_t>(kPatternBlockRef));
          else if (item->Reference() >= 0x10000000u) item->SetId(-1);
        }
        // Follows the ID repair, so a pattern block that was just given its new reference is left
        // out too. Other items move up by 100: key 899 becomes 999.
        if (FileVersion < V(10, 8, 0) && item->Reference() != kPatternBlockRef)
          item->Key = static_cast<int16_t>(item->Key + 100);
      }
      SongPlaylist->DeselectAll();
      return true;
    case evPLTrackRecord: {
      TKwPPLTrackRecord rec{};
      CopyPayload(rec, r);
      if (rec.Track < 0 || rec.Track >= kPlaylistTracks || r.Len < 13) {
        // With no track selected, a name event after this record is ignored.
        st.PLTrack = -1;
        return true;
      }
      st.PLTrack = rec.Track;
      // The name is emptied until a name event supplies it; that event passes the colour stored
      // here back unchanged.
      SetPLTrackNameAndColor(rec.Track, std::string(), rec.Colour);
      TPLTrackInfo& t = PlaylistTrackTable[rec.Track];
      t.Icon = rec.Icon;
      t.Enabled = rec.Enabled;
      // The record grew over time, so its length tells which fields exist. A 22-byte record sets
      // size, locked height and the lock to content, while motion and the fields after it keep
      // their present values.
      if (r.Len >= 17 + 4) {
        t.Size = rec.Size;
        t.LockedHeight = rec.LockedHeight;
      }
      if (r.Len >= 22) t.LockToContent = rec.LockToContent;
      if (r.Len >= 46) {
        // Choices are limited to the known ones, so a larger number selects the last.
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

}  // namespace kw::kwp_read
