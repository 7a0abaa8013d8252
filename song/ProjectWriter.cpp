// The project writer: one file of the project format on a stream, a whole project or a
// state file, in the fixed order of events the reader expects.
#include <cmath>
#include <cstring>
#include <exception>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/MsgForm.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "midi/RemoteControlServices.h"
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

namespace kw {

namespace {

// The bytes go out as they lie in memory, so the file has the machine's byte order, which the
// reader's memcpy of the same fields relies on.
void WriteU16(TStream& s, uint16_t v) { s.WriteBuffer(&v, 2); }
void WriteU32(TStream& s, uint32_t v) { s.WriteBuffer(&v, 4); }

// The file is built in memory and handed to the target stream in one write: events are
// small, and a file stream would otherwise see several writes per event. The memory is the
// thread's own and kept from one save to the next (up to kKeptBytes), so a save does not
// make the allocator take pages from the system and give them back each time. A save made
// while another runs on the thread (a plugin saving from its state operation) uses its own.
class TByteSink : public TStream {
 public:
  // The flag is tested here, before the body sets it, so the first sink on a thread takes the kept
  // memory and one made while that sink lives falls back to Own. Nested remembers the outcome for
  // the destructor.
  TByteSink() : Bytes(KeptInUse() ? Own : Kept()) {
    Nested = KeptInUse();
    KeptInUse() = true;
    // Drops the bytes of the save before but keeps the capacity, which is the point of keeping the
    // memory.
    Bytes.clear();
  }
  ~TByteSink() override {
    // A nested sink must leave the flag set: the outer sink still uses the kept memory. Own goes
    // away with the object.
    if (Nested) return;
    // Swapping with an empty vector gives the memory back; clear() alone would hold on to the
    // capacity of one very large save.
    if (Bytes.capacity() > kKeptBytes) std::vector<uint8_t>().swap(Bytes);
    KeptInUse() = false;
  }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    Bytes.insert(Bytes.end(), p, p + count);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // Nothing is moved: Write appends wherever a seek went. Current position and end are the same
    // place, so an offset of 0 from either answers the number of bytes written so far.
    return origin == soEnd || origin == soCurrent ? static_cast<int64_t>(Bytes.size()) + offset : offset;
  }
  int64_t Size() override { return static_cast<int64_t>(Bytes.size()); }

 private:
  static constexpr size_t kKeptBytes = size_t(32) << 20;
  static std::vector<uint8_t>& Kept() {
    thread_local std::vector<uint8_t> bytes;
    return bytes;
  }
  static bool& KeptInUse() {
    thread_local bool inUse = false;
    return inUse;
  }
  std::vector<uint8_t> Own;
  bool Nested = false;

 public:
  // Refers to either the thread's kept vector or Own. It is open to KwPSaveToStream, which fills
  // in the data chunk's header in place once the length is known.
  std::vector<uint8_t>& Bytes;
};

// Events' bytes; with alwaysWrite an empty event stands for no storage.
void WriteEventBytes(TEventsHandler_Write& w, uint8_t id, const void* data, uint64_t size, bool alwaysWrite) {
  // Gives the zero-length event a valid address to point at. Null data without alwaysWrite writes
  // no event at all.
  static const uint8_t kDummy = 0;
  if (data) w.WriteData(id, data, size);
  else if (alwaysWrite) w.WriteData(id, &kDummy, 0);
}

// The events of a container.
void WriteContainer(TEventsHandler_Write& w, uint8_t id, const TRecChannel* c, bool alwaysWrite) {
  // A missing container and one without storage are treated alike: both pass null, and alwaysWrite
  // decides whether an empty event appears.
  WriteEventBytes(w, id, c ? c->Data : nullptr, c && c->Data ? static_cast<uint64_t>(c->DataSize()) : 0, alwaysWrite);
}

template <class T>
void WriteRecord(TEventsHandler_Write& w, uint8_t id, const T& record) {
  // The record goes out as its memory image, so the order, types and padding of T's fields are the
  // file format. CopyPayload on the reading side copies at most the record's size and leaves the
  // rest as it was, so a field may be added at the end but not moved.
  w.WriteData(id, &record, sizeof(T));
}

// A pattern's information is written when it differs from a fresh pattern's.
bool PatternInfoNotDefault(int n) {
  // This test has to cover each field WritePatternInfo stores; one missing here would be lost for
  // a pattern that differs in nothing else.
  const TPatInfo& p = PatternTable[n];
  return !p.Name.empty() || p.Colour != kDefaultPatternColour || p.BeatsPerBar != 0 || p.StepLoop != 0 ||
         !p.Markers.empty();
}

void WritePatternInfo(TEventsHandler_Write& w, int n) {
  const TPatInfo& p = PatternTable[n];
  if (!p.Name.empty()) w.WriteText(evPatName, p.Name);
  // The colour is written even when it is the default one, unlike the other fields, which are left
  // out at their empty or zero value.
  w.WriteFixed(evPatColour, static_cast<uint32_t>(p.Colour));
  if (p.BeatsPerBar != 0) w.WriteFixed(evPatBeatsPerBar, static_cast<uint32_t>(p.BeatsPerBar));
  if (p.StepLoop) w.WriteFixed(evPatStepLoop, 1);
  KwPWriteMarkers(w, p.Markers);
}

// Pattern information and step data of a channel record, pattern by pattern.
void WriteChannelPatterns(TEventsHandler_Write& w, TPublicChannel* channel, bool withInfo) {
  // A null channel writes pattern information only. For a real one, IsStepLineDefault must answer
  // true when there is no grid or step line, because both are used below without a check.
  const TSSGrid* grid = channel ? channel->Grid() : nullptr;
  for (int n = 1; n < kPatternSlots; ++n) {
    const bool info = withInfo && PatternInfoNotDefault(n);
    const bool steps = channel && !IsStepLineDefault(channel, n);
    if (!info && !steps) continue;
    // The events that follow carry no pattern number, so this one has to come before them.
    w.WriteFixed(evNewPattern, static_cast<uint32_t>(n));
    if (steps) {
      const TStepLine* line = grid->StepLine(n);
      for (int s = 0; s < kStepLineSteps; ++s)
        for (int lane = 0; lane < kNoteParamLanes; ++lane) {
          const uint8_t v = line->At(lane, s);
          // The value sits above the low byte and the step in it: value 100 at step 3 gives 100 *
          // 256 + 3 = 25603. A step must therefore stay below 256. Values equal to the lane's
          // default are left out.
          if (v != NoteParamLanes[lane].Default) w.WriteFixed(kStepLaneEvents[lane], (uint32_t(v) << 8) + uint32_t(s));
        }
    }
    if (info) WritePatternInfo(w, n);
  }
}

void WriteLinks(TEventsHandler_Write& w) {
  for (int list = 0; list < 2; ++list)
    for (const auto& link : list == 0 ? ControllerLinks : InternalLinks) {
      const TKwPLinkRecord r{link->ControllerKey, link->LinkValue, link->EventID, link->Flags, link->Speed};
      WriteRecord(w, list == 0 ? evControllerLink : evInternalLink, r);
      // The formula's text does not say which link it belongs to, so it must come directly after
      // that link's record.
      if (link->Formula) w.WriteText(evLinkFormula, link->Formula->Text());
    }
}

void WriteProject(TEventsHandler_Write& w, int32_t& result) {
  // Collects the main volume and then the values of each mixer track, and is written as one event
  // after the last track.
  TCtrlRecChannel values;
  // A gesture's passing mutes and modes (the playlist's scrub) stay out of the file.
  TModelHooks::TSongAsSaved asSaved;
  // When the hook answers true, song mode, playlist and performance mode are taken from asSaved
  // below; everything else still comes from the live song.
  const bool passing = ModelHooks().SongAsSaved(asSaved);
  w.WriteFixed(evTempo, static_cast<uint32_t>(SongTempoMilli));
  w.WriteFixed(evCurrentPattern, static_cast<uint32_t>(CurrentPattern));
  w.WriteFixed(evSongMode, (passing ? asSaved.SongMode : SongMode) ? 1 : 0);
  w.WriteFixed(evMainSwing, static_cast<uint32_t>(MainSwing));
  w.WriteFixed(evMainPitch, static_cast<uint32_t>(MainPitch));
  w.WriteFixed(evBeatsPerBar, static_cast<uint32_t>(BeatsPerBar));
  w.WriteFixed(evStepsPerBeat, static_cast<uint32_t>(StepsPerBeat));
  int32_t selStart, selEnd;
  GetPlaylistTimeSelection(selStart, selEnd);
  // A negative start means there is no selection, and then no event is written.
  if (selStart >= 0) {
    const int32_t sel[2] = {selStart, selEnd};
    w.WriteData(evTimeSelection, sel, sizeof sel);
  }
  w.WriteFixed(evPanLaw, static_cast<uint32_t>(PanLaw * 2));
  if (ProjectSettings.PlayTruncatedNotes) w.WriteFixed(evPlayTruncatedNotes, 1);
  w.WriteFixed(evShowInfo, ProjectSettings.ShowInfoOnOpening ? 1 : 0);
  w.WriteText(evTitle, ProjectSettings.Title);
  w.WriteText(evGenre, ProjectSettings.Genre);
  w.WriteText(evAuthor, ProjectSettings.Author);
  w.WriteText(evDataFolder, ProjectSettings.DataFolder);
  w.WriteText(evComments, ProjectSettings.Comments);
  if (!ProjectSettings.WebLink.empty()) w.WriteText(evWebLink, ProjectSettings.WebLink);
  // CurrentWorkTime is worked out at the moment of saving: with a WorkOrigin of 45000.25 and a
  // clock at 45000.75 it stores 0.5 days, twelve hours. With a WorkOrigin of 0 it stores WorkTime
  // unchanged.
  WriteRecord(w, evWorkTime, TKwPWorkTime{ProjectSettings.Created, CurrentWorkTime()});
  for (int32_t g = 0; g < ChannelFilterGroupCount(); ++g) w.WriteText(evFilterGroupName, GetChannelFilterGroupName(g));
  w.WriteFixed(evSelectedFilterGroup, static_cast<uint32_t>(SelectedFilterGroup));
  WriteContainer(w, evInitialValues, InitialEventValues, false);
  // Only controller events and notes go here. Step data and pattern information come with the
  // channels, so the same pattern number can be announced again later in the file.
  for (int n = 1; n < kPatternSlots; ++n) {
    const TPatInfo& p = PatternTable[n];
    const bool ctrl = p.Ctrl && p.Ctrl->Count > 0, notes = p.Notes && p.Notes->Count > 0;
    if (!ctrl && !notes) continue;
    w.WriteFixed(evNewPattern, static_cast<uint32_t>(n));
    if (ctrl) WriteContainer(w, evPatCtrlEvents, p.Ctrl.get(), false);
    if (notes) WriteContainer(w, evPatNotes, p.Notes.get(), false);
  }
  WriteLinks(w);
  for (int32_t i = 0; i < ChanList().Count(); ++i) KwPWriteChannel(w, ChanList().GetChannel(i), true);
  // Pattern information travels with the first channel's record; a song without channels
  // still keeps it.
  if (ChanList().Count() == 0) WriteChannelPatterns(w, nullptr, true);
  // Both ways pass alwaysWrite, so an empty playlist still gets its event, with length zero.
  if (passing)
    WriteEventBytes(w, evPlaylist, asSaved.Playlist.empty() ? nullptr : asSaved.Playlist.data(),
                    asSaved.Playlist.size() * sizeof(TPLEvent), true);
  else WriteContainer(w, evPlaylist, SongPlaylist, true);
  // These are the same events that a pattern's markers use, and they name no owner; only their
  // place in the file tells the two apart.
  KwPWriteMarkers(w, SongMarkers);
  for (int32_t t = 1; t < kPlaylistTracks; ++t) {
    if (IsTrackDefault(t)) continue;
    const TPLTrackInfo& i = PlaylistTrackTable[t];
    const TKwPPLTrackRecord r{t,        i.Colour, i.Icon,        i.Enabled,     i.Size,  i.LockedHeight,
                              i.LockToContent, i.Motion, i.Press, i.TriggerSync, i.Queue, i.Tolerant,
                              i.PositionSync, i.Grouped};
    // The record carries its track number, so leaving out default tracks does not shift the
    // others. The name carries none and has to follow its record.
    WriteRecord(w, evPLTrackRecord, r);
    if (!i.Name.empty()) w.WriteText(evPLTrackName, i.Name);
  }
  KwPCollectValue(values, kMainVolumeID);
  w.WriteFixed(evAutoPDC, ProjectSettings.AutoPDC ? 1 : 0);
  w.WriteFixed(evPerformanceMode, (passing ? asSaved.PerformanceMode : PerformanceMode) ? 1 : 0);
  for (int32_t t = 0; t < kMixerTrackCount; ++t) KwPWriteMixerTrack(w, t, values, true);
  // Must come after the loop over the tracks, which fills the container.
  WriteContainer(w, evMixerValues, &values, true);
  w.WriteFixed(evRackHeight, static_cast<uint32_t>(ChannelRackHeight));
  (void)result;
}

}  // namespace

void KwPCollectValue(TCtrlRecChannel& values, int32_t eventID) {
  // The value is read back through its event ID, and the entry keeps the full ID, so a collected
  // value does not depend on its place in the container.
  values.Append(0, eventID, ProcessEventValue(eventID, 0, REC_ReadBack));
}

void KwPWriteMarkers(TEventsHandler_Write& w, const TTimeMarkerChan& markers) {
  for (const TTimeMarker& m : markers) {
    // The kind takes the top 8 bits and the position the low 24: kind 1 at position 384 gives
    // 0x01000180. The mask keeps a position above 0xFFFFFF, or a negative one, from spilling into
    // the kind.
    w.WriteFixed(evMarkerWord, (static_cast<uint32_t>(m.Kind) << 24) | (static_cast<uint32_t>(m.Pos) & 0xFFFFFF));
    w.WriteText(evMarkerName, m.Name);
  }
}

namespace {
// Carries a plugin's failure from KwPWritePluginRecord to KwPSaveToStream, since the channel and
// mixer functions between them ignore the returned bool.
int32_t gSaveResult = kKwPDone;
}  // namespace

// Writes name, record, the holder's own properties and last the plugin's state. False means only
// that saving the state raised: the events before it are already in the file. A holder with no
// state to write answers true.
bool KwPWritePluginRecord(TEventsHandler_Write& w, TDSPPlugin* holder) {
  w.WriteText(evPluginName, holder->StoredPluginName());
  // Has to run before the editor flags, page and position are read below, so that the record gets
  // what it leaves in them.
  holder->StoreEditorState();
  TKwPPluginRecord r{};
  uint32_t flags = static_cast<uint32_t>(holder->EditorFlags) & kpfHolderFlagsMask;
  // Relies on each holder that answers IsEffect being a TPluginRack. For a channel, Track and Slot
  // stay 0 and the channel flag marks the record.
  if (holder->IsEffect()) {
    const auto* slot = static_cast<const TPluginRack*>(holder);
    r.Track = slot->Track;
    r.Slot = slot->Slot;
  } else {
    flags |= kpfChannel;
  }
  if (holder->SmartDisable) flags |= kpfActivityWatch;
  if (holder->ThreadingAllowed) flags |= kpfThreaded;
  r.PluginKind = holder->StoredPluginKind();
  r.Flags = flags;
  r.EditorPage = static_cast<uint8_t>(holder->EditorTab);
  r.EditorValues[0] = holder->EditorLeft;
  r.EditorValues[1] = holder->EditorTop;
  r.EditorValues[2] = holder->EditorWidth;
  r.EditorValues[3] = holder->EditorHeight;
  WriteRecord(w, evPluginRecord, r);
  if (!holder->UserName.empty()) w.WriteText(evHolderName, holder->UserName);
  w.WriteFixed(evHolderIcon, static_cast<uint32_t>(holder->IconIndex));
  w.WriteFixed(evHolderColour, holder->Color);
  const int32_t form = holder->StoredPluginKind();
  TNativePluginObject* plugin = holder->StateObject();
  // Without a plugin object, or with a kind outside 0 to pkNative, the record stands without a
  // state event.
  if (form < 0 || form > pkNative || !plugin) return true;
  // The state is gathered apart from the file, so a plugin that raises halfway leaves no partial
  // state behind, and the event's length is known before it is written.
  TMemoryStream state;
  try {
    if (form == 0) {
      // The state form of parameter values: every parameter's value, parameter 0 first.
      for (int32_t i = 0; i < plugin->ParamCount(); ++i) {
        // Four bytes for each parameter with no count or index, so 10 parameters give 40 bytes and
        // the order alone identifies them.
        const int32_t value = plugin->ProcessParam(i, 0, REC_ReadBack);
        state.WriteBuffer(&value, 4);
      }
    } else {
      plugin->StateOperation(state, psSave);
    }
  } catch (...) {
    MsgBox("Error|The |" + holder->StoredPluginName() +
               "| plugin has caused a critical error while saving its state.\r"
               "There are chances that your project hasn't been saved correctly."
               "\r\rIt is strongly advised to close the application and restart it, without trying to save your "
               "project.\rYou will find a backup history of your projects in the |Trash bin| folder.\r\r"
               "Please contact your plugin's manufacturer about this problem.",
           MB_ICONHAND, SetMsgTextHighlighted);
    // The failure is noted and the save goes on with the remaining parts; KwPSaveToStream returns
    // this code at the end.
    gSaveResult = kKwPPluginFailed;
    return false;
  }
  static const uint8_t kDummy = 0;
  w.WriteData(evPluginState, state.Size() > 0 ? state.Memory() : &kDummy, static_cast<uint64_t>(state.Size()));
  return true;
}

// With projectParts off, as for a channel state file, the parts that only make sense inside this
// project are left out: the compact row, the layer's child indices and the pattern data.
void KwPWriteChannel(TEventsHandler_Write& w, TPublicChannel* c, bool projectParts) {
  w.WriteFixed(evNewChannel, static_cast<uint32_t>(c->Index));
  w.WriteFixed(evChanKind, static_cast<uint32_t>(c->Kind));
  KwPWritePluginRecord(w, c);
  w.WriteFixed(evChanEnabled, c->Enabled ? 1 : 0);
  // The file keeps the echo panning centred on 0: 6400 is stored as 0 and 12800 as 6400.
  // Subtracting in 64 bits and then clamping avoids overflow at the lowest values.
  const TKwPEchoDelay echo{c->DelayFeedback, ClampToInt32(int64_t(c->DelayPanning) - 6400), c->DelayPitch,
                          c->DelayEchoes, c->DelayTime};
  WriteRecord(w, evEchoDelay, echo);
  if (c->Vorn7) w.WriteData(evVorn7Block, c->Vorn7->Values, kKwPVorn7Bytes);
  // Packs two 16-bit values into one event. The mask on the low half keeps a negative number out
  // of the high one: low -1 with high 2 gives 0x0002FFFF.
  auto word2 = [](int32_t low, int32_t high) { return (uint32_t(low) & 0xFFFF) | (uint32_t(high) << 16); };
  w.WriteFixed(evDelayMod, word2(c->DelayModY, c->DelayModX));
  w.WriteFixed(evReverb, word2(c->ReverbAmount, c->ReverbType));
  w.WriteFixed(evTimeShift, static_cast<uint32_t>(c->TimeShift));
  w.WriteFixed(evSwingMix, static_cast<uint32_t>(c->SwingMix));
  w.WriteFixed(evFeedbackFilter, static_cast<uint32_t>(c->Tone));
  w.WriteFixed(evPogo, static_cast<uint32_t>(c->Pogo));
  w.WriteFixed(evFXCutoff, static_cast<uint32_t>(c->LPCutoff));
  w.WriteFixed(evFXResonance, static_cast<uint32_t>(c->LPResonance));
  w.WriteFixed(evBoost, static_cast<uint32_t>(c->Boost));
  w.WriteFixed(evFadeOut, static_cast<uint32_t>(c->FadeOut));
  w.WriteFixed(evFadeIn, static_cast<uint32_t>(c->FadeIn));
  w.WriteFixed(evStereoShift, static_cast<uint32_t>(c->StereoShift));
  w.WriteFixed(evRingMod, word2(c->RingModMix, c->RingModFreq));
  w.WriteFixed(evFXFlags, (c->FadeStereo ? 1u : 0u) | (c->Reverse ? 2u : 0u) | (c->SwapStereo ? 0x100u : 0u));
  w.WriteFixed(evChanMixerTrack, static_cast<uint32_t>(c->MixerTrack));
  if (projectParts) {
    if (c->CompactRow) w.WriteFixed(evChanCompact, 1);
    // The children are stored as channel indices, which hold only within this project. For a state
    // file, KwPSaveToStream writes the child channels themselves instead.
    for (int32_t child : c->LayerChildren) w.WriteFixed(evLayerChild, static_cast<uint32_t>(child));
  }
  const TKwPSoundSettings sound{c->Panning, c->Volume, c->Pitch, c->ModX, c->ModY, c->FilterType};
  WriteRecord(w, evSoundSettings, sound);
  const TKwPLevelOffsets offsets{c->LevelOffsets[0], c->LevelOffsets[1], c->LevelOffsets[2], c->LevelOffsets[3],
                                 c->LevelOffsets[4]};
  WriteRecord(w, evLevelOffsets, offsets);
  WriteRecord(w, evPolyphony, TKwPPolyphony{c->MaxPolyphony, c->SlideTime, c->PolyFlags});
  WriteRecord(w, evChannelBlock, c->Block);
  if (c->Kind != ckLayer) w.WriteFixed(evCutGroups, word2(c->CutGroup, c->CutByGroup));
  w.WriteFixed(evLayerFlags, c->LayerFlags);
  w.WriteFixed(evFilterGroup, static_cast<uint32_t>(c->FilterGroup));
  if (c->Articulator) {
    TMemoryStream state;
    c->Articulator->Stream(state, -1);
    static const uint8_t kDummy = 0;
    w.WriteData(evArticulatorState, state.Size() > 0 ? state.Memory() : &kDummy, static_cast<uint64_t>(state.Size()));
  }
  // Neither these records nor the envelope sets below carry an index, so their order in the file
  // is what identifies them.
  for (const TChannelTracking& t : c->Tracking)
    WriteRecord(w, evTracking, TKwPTracking{t.Middle, t.Amount[0], t.Amount[1], t.Amount[2]});
  // Every channel written must have a Sample, whatever its kind, because the pointer is used
  // unchecked.
  const TChanWAVSample& s = *c->Sample;
  // Just the first kKwPEnvLFOSetBytes bytes of each set are stored, so the fields that belong in
  // the file must stay at the front of the struct.
  for (const TEnvLFOParams& set : s.EnvLFO) w.WriteData(evEnvLFOSet, &set, kKwPEnvLFOSetBytes);
  // Four switches take bits 0 to 3 and streaming takes bit 8: a looped, streamed sample with the
  // others off gives 0x108.
  const uint32_t options = (s.ResampleToMixRate ? 1u : 0u) | (s.LoadRegions ? 2u : 0u) | (s.LoadSlices ? 4u : 0u) |
                           (s.LoopOn ? 8u : 0u) | (s.StreamFromDisk ? 0x100u : 0u);
  w.WriteFixed(evSampleFlags, options);
  w.WriteFixed(evPingPong, s.LoopType == 1 ? 1 : 0);
  if (!s.FileName.empty()) w.WriteText(evSampleFileName, s.FileName);
  // Root note 60 and fine tuning 0 are left out; they are the values a read starts from in
  // TReadState.
  if (s.RootNote != 60) w.WriteFixed(evRootNote, static_cast<uint32_t>(s.RootNote));
  // The test is on the rounded value, so a fine tuning of 0.3 becomes 0 and writes nothing.
  const int32_t fine = RoundClampInt32(s.FineTune);
  if (fine != 0) w.WriteFixed(evFineTune, static_cast<uint32_t>(fine));
  // Pattern information belongs to the song, so only channel 0 carries it, and it is written once;
  // each channel adds its own steps.
  if (projectParts) WriteChannelPatterns(w, c, c->Index == 0);
}

// Colour, icon, name, delay, sends, input and output name no track, so a project has to write its
// tracks in order. The values go into the caller's container, which the caller must write
// afterwards.
void KwPWriteMixerTrack(TEventsHandler_Write& w, int32_t t, TCtrlRecChannel& values, bool projectParts) {
  const TFXTrack& r = FXTracks[t];
  if (r.Color != kDefaultTrackColour) w.WriteFixed(evTrackColour, static_cast<uint32_t>(r.Color));
  if (r.Icon > 0) w.WriteFixed(evTrackIcon, static_cast<uint32_t>(r.Icon));
  if (!r.Name.empty()) w.WriteText(evTrackName, r.Name);
  // Threading is stored the other way round: the bit is set when it is not allowed. Dock is cut to
  // two bits so that it cannot reach the flags above it.
  uint32_t flags = (r.Polarity ? uint32_t(tfPolarity) : 0u) | (r.SwapLR ? uint32_t(tfSwap) : 0u) | (r.EffectsEnabled ? uint32_t(tfEffectsOn) : 0u) |
                   (r.Enabled ? uint32_t(tfEnabled) : 0u) | (r.AllowThreaded ? 0u : uint32_t(tfNoThreading)) |
                   (r.DelayPost ? uint32_t(tfDelayPost) : 0u) | ((uint32_t(r.Dock) & 3) << tfGroupShift) |
                   (r.GroupStart ? uint32_t(tfSeparator) : 0u);
  WriteRecord(w, evTrackDelay, TKwPTrackDelay{r.DelayMs, flags});
  // An ID is the base plus track << 22, slot << 16 and a number within the slot: track 2, slot 3,
  // number 0x1F00 gives the base plus 0x831F00.
  const int32_t base = kMixerIDBase + (t << 22);
  for (int32_t s = 0; s < kMixerSlots; ++s) {
    TPluginRack* slot = MixerSlot(t, s);
    // An empty slot gets no plugin record, but its two values are collected all the same.
    if (slot->PluginKind >= 0 || slot->StateObject()) KwPWritePluginRecord(w, slot);
    KwPCollectValue(values, base + (s << 16) + 0x1F00);
    KwPCollectValue(values, base + (s << 16) + 0x1F01);
  }
  for (int32_t l = 0x1FC0; l <= 0x1FC2; ++l) KwPCollectValue(values, base + l);
  // The three kinds lie 8 IDs apart, so kind 2, band 1 is 0x1FE1. More than 8 bands would run into
  // the next kind.
  for (int32_t kind = 0; kind < 3; ++kind)
    for (int32_t band = 0; band < kEQBands; ++band) KwPCollectValue(values, base + 0x1FD0 + kind * 8 + band);
  // A track's state file ends here, since sends, input and output concern the track's place in
  // this project.
  if (!projectParts) return;
  for (int32_t target = 0; target < kMixerTrackCount; ++target)
    if (r.Sends[target].Level != 12800) KwPCollectValue(values, base + 0x1F40 + target);
  uint8_t sends[kKwPTrackSendBytes];
  // The loop fills kMixerTrackCount bytes while the event takes the whole array, so
  // kKwPTrackSendBytes has to equal that count.
  for (int32_t target = 0; target < kMixerTrackCount; ++target) sends[target] = r.Sends[target].On ? 1 : 0;
  w.WriteData(evTrackSends, sends, sizeof sends);
  w.WriteFixed(evTrackInput, static_cast<uint32_t>(r.InputSource));
  w.WriteFixed(evTrackOutput, static_cast<uint32_t>(r.OutputTarget));
}

// Builds header, data chunk and events in memory, then writes them to the stream in one go. A null
// object, or a mixer track out of range, still gives a complete file, with few or no events after
// the version.
int32_t KwPSaveToStream(TStream& stream, int32_t kind, void* object) {
  gSaveResult = kKwPDone;
  TByteSink sink;
  TEventsHandler_Write w(sink);
  sink.WriteBuffer(kKwPHeaderMagic, 4);
  // The reader looks for the data chunk at 8 plus this length, so it must be the size of the three
  // 16-bit fields below, 6 bytes, which puts the chunk at 14.
  WriteU32(sink, kKwPHeaderLength);
  WriteU16(sink, static_cast<uint16_t>(kind));
  WriteU16(sink, static_cast<uint16_t>(ChanList().Count()));
  WriteU16(sink, static_cast<uint16_t>(SongPPQ));
  const size_t chunkPos = sink.Bytes.size();
  // Holds the place of the chunk's magic and length, which are filled in after the events, when
  // the length is known.
  const uint8_t zero[8] = {};
  sink.WriteBuffer(zero, 8);
  // Written before UnicodeText is set, so this is the one text that switch does not affect.
  w.WriteText(evVersion, ProgramVersionText);
  w.UnicodeText = true;
  switch (kind) {
    case kwpProject:
      WriteProject(w, gSaveResult);
      break;
    case kwpScore:
      w.WriteFixed(evNewPattern, 0);
      WriteContainer(w, evPatNotes, static_cast<TRecChannel*>(object), false);
      break;
    case kwpAutomationClip:
      w.WriteFixed(evNewPattern, 0);
      WriteContainer(w, evPatCtrlEvents, static_cast<TRecChannel*>(object), false);
      break;
    case kwpChannelState: {
      auto* channel = static_cast<TPublicChannel*>(object);
      if (!channel) break;
      KwPWriteChannel(w, channel, false);
      // A layer's children follow it as full channel records. Indices that lead to no channel, or
      // back to the layer itself, are passed over, and the children of a child layer are not
      // followed.
      if (channel->Kind == ckLayer)
        for (int32_t child : channel->LayerChildren)
          if (TPublicChannel* c = ChanList().GetChannel(child); c && c != channel) KwPWriteChannel(w, c, false);
      break;
    }
    case kwpPluginState:
      if (object) KwPWritePluginRecord(w, static_cast<TDSPPlugin*>(object));
      break;
    case kwpMixerTrackState: {
      // The object is a pointer to the track's number here, not to a track.
      const int32_t track = object ? *static_cast<int32_t*>(object) : -1;
      if (track < 0 || track >= kMixerTrackCount) break;
      TCtrlRecChannel values;
      KwPWriteMixerTrack(w, track, values, false);
      WriteContainer(w, evMixerValues, &values, true);
      break;
    }
    default:
      break;
  }
  // The chunk's own 8 bytes do not count: with the chunk at 14 and 114 bytes in all, the length is
  // 92. The reader adds it to the position of the first event to find the end.
  const uint32_t dataLength = static_cast<uint32_t>(sink.Bytes.size() - chunkPos - 8);
  std::memcpy(&sink.Bytes[chunkPos], kKwPDataMagic, 4);
  std::memcpy(&sink.Bytes[chunkPos + 4], &dataLength, 4);
  // The file may begin anywhere in the stream, so the final position is reckoned from here and not
  // from 0.
  const int64_t start = stream.Position();
  stream.WriteBuffer(sink.Bytes.data(), static_cast<int64_t>(sink.Bytes.size()));
  // The stream is left just behind the data chunk's length, as the format's writers leave it.
  stream.Seek(start + static_cast<int64_t>(chunkPos) + 8, soBeginning);
  // Either kKwPDone or kKwPPluginFailed; in both cases the file has been written.
  return gSaveResult;
}

}  // namespace kw
