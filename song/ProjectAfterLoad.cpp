// The after-load step: once the records are read, the song is converted from older versions,
// recalculated and brought in line with the engine and the views; the user hears of what
// was repaired or is missing.
#include <cmath>

#include "core/AllTools.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "engine/DelayCompensation.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/PatternClips.h"
#include "engine/SongTransport.h"
#include "midi/RemoteControlServices.h"
#include "online/OnlineServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectReaderInternal.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace kw::kwp_read {

namespace {

// Repairs an audio clip item whose offsets are no numbers or lie before the clip.
TPLEvent* gRepairedItem = nullptr;
std::string gRepairChannel;
// Called per playlist item from AfterProject; only items whose reference, shifted down 16 bits,
// finds an audio clip channel are touched.
void RepairPlaylistItem(TEventHead* head) {
  TPLEvent* item = reinterpret_cast<TPLEvent*>(head);
  const uint32_t ref = item->Reference();
  if (ref >= 0x50000000u) return;
  const TPublicChannel* c = ChanList().GetChannel(static_cast<int32_t>(ref >> 16));
  if (!c || c->Kind != ckAudioClip) return;
  const float a = item->StartOffsetF(), b = item->EndOffsetF();
  // -1 is the lowest offset accepted, and one bad offset resets both.
  if (std::isfinite(a) && std::isfinite(b) && a >= -1.0f && b >= -1.0f) return;
  item->SetStartOffsetF(-1.0f);
  item->SetEndOffsetF(-1.0f);
  // Later items are still repaired, but the message names only the channel of the first.
  if (!gRepairedItem) {
    gRepairedItem = item;
    gRepairChannel = c->GetName(1);
  }
}

}  // namespace

// Order matters: events and stored values get their current IDs and units before timing is set,
// channels are recalculated before the stored values are applied, and messages to the user come
// last.
void AfterProject(TReadState& st) {
  if (SongPlaylist) SongPlaylist->DeleteMarked();
  if (FileVersion < V(2, 1, 0)) {
    SongPPQ = 64;
    SetPPQ(96);
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      // Scales by 48/256, so 256 becomes 48; the 64-bit product keeps a huge stored value from
      // overflowing before the clamp.
      c->TimeShift = ClampToInt32(int64_t(c->TimeShift) * 48 / 256);
      c->DelayTime = ClampToInt32(int64_t(c->DelayTime) * 3);
    }
  }
  // Running before KwPConvertSongEvents means the moved values already sit in a pattern when the
  // song's events are walked. The container is then emptied over the full time range, which leaves
  // no second copy.
  if (FileVersion <= V(2, 8, 0) && InitialEventValues && InitialEventValues->Count > 0) {
    const int n = NameMainAutomationPattern();
    PatternCtrlChannel(n, false)->AddEvents(InitialEventValues, 0);
    InitialEventValues->DeleteInRange(INT32_MIN, INT32_MAX, 1, INT32_MAX);
  }
  KwPConvertSongEvents(FileVersion);
  // Must precede the loop that applies st.Values, because that loop hands each value to
  // ProcessEventValue under the ID it finds.
  KwPConvertValueContainer(st.Values, FileVersion);
  DispatchToNativePlugins(27, 0, 0);
  StepsPerBar = BeatsPerBar * StepsPerBeat;
  SetTimeSignature(BeatsPerBar, StepsPerBeat);
  SetPPQ(SongPPQ);
  UpdateAllPatternLengths();
  SetTempo(SongTempo, true);
  if (FileVersion < V(3, 6, 0)) {
    // Files before 3.6.0 count the loop position in bars, so it is multiplied up here, after the
    // time signature and PPQ are set; 4 bars at 384 ticks per bar become 1536.
    st.LoopPosition = ClampToInt32(int64_t(st.LoopPosition) * TicksPerBar);
    UpdatePlaylistItemLengths(7);
  }
  // Tests the position already in ticks; zero or less adds no marker.
  if (st.LoopPosition >= 1 && FileVersion < V(9, 6, 0)) AddMarker(SongMarkers, st.LoopPosition, " ", 4);
  RebuildChannelKindLists();
  for (int32_t i = ChanList().Count() - 1; i >= 0; --i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    // Defaults go in before RecalcAll so that the recalculation works from them.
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
  RebuildInputRoutingMap();  // the route flags read
  UpdateMasterLatency();     // from the routes and delays just read
  NotifyControllersMixerChanged();
  NotifyControllerValuesChanged();
  SetSongPosition(0, StoredSongPos);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  bool first = true;
  // Channels with editor bit 0 set are shown, and the first of them becomes the sole selected
  // channel; with none, this loop leaves the selection alone.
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
  // Repair runs before ConvertSongInstancesToClips, so the conversion meets corrected offsets.
  // gRepairedItem is only compared with null, never dereferenced, so it does not matter if packing
  // or converting moves the item.
  if (SongPlaylist) SongPlaylist->ForEachAndPack(RepairPlaylistItem);
  // Older songs arrange pattern instances: they become pattern clips on tracks. A song of the
  // current format (11.5.13, the last that changed it, or newer) keeps its instances as they
  // are: recording places them, and performance mode plays them as they stand.
  if (FileVersion < V(11, 5, 13)) ConvertSongInstancesToClips();
  if (gRepairedItem)
    MsgBox("Warning|Invalid data has been spotted in the playlist of this song, and has been corrected.\r\r"
           "The problem was found in channel " + gRepairChannel + ".",
           MB_ICONEXCLAMATION);
  gRepairedItem = nullptr;
  OfferMissingContent(MissingFileNames, "an older version of the program",
                      "Note: you will have to reopen this project once all the data has been found.");
}

// The loop recalculates every channel but the given one, which follows separately because it may
// need the old-version defaults before its own RecalcAll. With no given channel the loop covers
// them all.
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
    // Keeps bits 0 to 21 of the stored ID and puts the target track above them, so a state saved
    // from one track can load into another: track 3 with stored bits 0x20005 gives 0xC20005 plus
    // kMixerIDBase.
    const int32_t id = static_cast<int32_t>((static_cast<uint32_t>(track) << 22) | (e->Id & 0x003F0000) |
                                            (e->Id & 0xFFFF)) + kMixerIDBase;
    ProcessEventValue(id, e->Value, REC_Apply | REC_SetControl);
  }
  if (track >= 0 && track < kMixerTrackCount) SetMixerTrackName(track, FXTracks[track].Name);
  UpdateTrackDelays();
  RebuildInputRoutingMap();  // the route flags read; rebuilds the threading map too
}

}  // namespace kw::kwp_read

namespace kw {

void OfferMissingContent(const std::vector<std::string>& names, const std::string& source, const std::string& note) {
  if (names.empty()) return;
  const bool one = names.size() == 1;
  std::string text = std::string("Warning|Some |data ") + (one ? "file" : "files") +
                     "| required by this project could not be located.\r\r";
  for (size_t i = 0; i < names.size() && i < 10; ++i) text += names[i] + "\r";
  text += std::string("\rWould you like to have the |content library| find ") + (one ? "that" : "those") + " missing " +
          (one ? "file" : "files") + ", which may come from " + source + "?\r\r" + note;
  // The text lists ten names at most, but a yes passes the whole list on.
  if (MsgBox(text, MB_YESNO | MB_ICONEXCLAMATION, SetMsgTextHighlighted) == IDYES) FetchMissingContent(names);
}

}  // namespace kw
