#include "ui/editors/EditorDrops.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/SmpLoader.h"
#include "core/FileNames.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ClipChannel.h"
#include "engine/FileLocator.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "platform/WinInput.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/CtrlRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/PLTrackInfo.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/NoteGrid.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

namespace {

TPublicChannel* ChannelOfClipRef(uint32_t ref) {
  return IsChannelClipRef(ref) ? ChanList().GetChannel(RefChannel(ref)) : nullptr;
}

// A channel that plays clips of the file: made from the program's audio track state when
// there is one, else a plain audio clip channel; the file loaded. Null when the list is full
// or the file did not make it an audio clip channel (the channel is gone again then).
TPublicChannel* NewAudioClipChannel(const std::string& fileName) {
  TPublicChannel* c = AddChannel(-1, 0);
  if (!c) return nullptr;
  const std::string track = DataSystemFile("AudioTrack.tst");
  if (track.empty() || !c->LoadFile(track, 0) || c->Kind != ckAudioClip)
    c->SetKind(ckAudioClip, true);
  c->LoadFile(fileName, 7);
  if (c->Kind != ckAudioClip || !c->Sample || c->Sample->Length <= 0) {
    DeleteChannel(c->Index);
    return nullptr;
  }
  // Audio clip channels keep to a filter group of their own.
  c->SetFilterGroup(FindOrAddChannelFilterGroup("Audio"));
  // Its colour comes from the file's name: pale, then darkened.
  c->SetColor(ColorAdd(ColorFromName(std::filesystem::path(fileName).stem().string(), 0.175f), -76));
  return c;
}

// The audio clip channel already playing the file, else null.
TPublicChannel* AudioClipChannelOf(const std::string& fileName) {
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c && c->Kind == ckAudioClip && c->Sample && !c->Sample->FileName.empty() && IsSameSampleFile(*c, fileName))
      return c;
  }
  return nullptr;
}

// The clip template's source becomes the channel: the next clips placed are its clips.
void TakeChannelAsClipTemplate(TPublicChannel* c) {
  SetPlaylistClipTemplate(c->HolderID() + static_cast<int32_t>(kClipRefLow));
  SelectOnlyChannel(c->Index);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

}  // namespace

TMIDIImportEditor MIDIImportTargetOf(const TEventEditForm& editor) {
  TMIDIImportEditor t;
  t.Kind = editor.Kind;
  t.Channel = editor.ChannelIndex;
  if (editor.Kind == kEventEditor && editor.NoteColumn < 0) t.LaneEventID = editor.EditorKey;
  if (editor.EventLane) {
    t.Low = editor.EventLane->LaneMin;
    t.High = editor.EventLane->LaneMax;
    t.FloatValues = editor.EventLane->LaneIsFloat;
  }
  return t;
}

bool ImportMIDIIntoEditor(TEventEditForm& editor, const std::string& fileName) {
  const TMIDIImportEditor target = MIDIImportTargetOf(editor);
  const bool done = ImportMIDIData(fileName, &target, target.Channel, 0);
  if (done) editor.ContentChanged();
  return done;
}

std::string DroppedClipsUndoName(const TEventEditForm& editor) { return editor.UndoPrefix + "add " + editor.ItemWord; }

bool TEventEditForm::DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) {
  TChildVectorForm::DropFiles(files, point, effect);
  if (files.empty() || Detached()) return false;
  bool handled = DropFileOnEditor(files.front());
  if (!handled && Kind == kPlaylistEditor && ClipLanes) {
    const TPoint at = ClipLanes->ScreenToClient(point);
    // Left of the lanes is the track headers' column.
    const bool onLanes = at.X >= 0 && at.X < ClipLanes->Width();
    const bool onHeaders = at.X < 0 && AUTracksPanel && AUTracksPanel->Showing() &&
                           AUTracksPanel->ScreenToClient(point).X >= 0;
    if (onLanes || onHeaders) {
      int32_t rowOffset = 0;
      for (const std::string& file : files)
        handled |= DropFileOnClipLanes(file, onLanes ? at.X : -1, at.Y, rowOffset, files.size() == 1);
    }
  }
  RepaintPanels(true);
  return handled;
}

void TEventEditForm::CreateWnd() {
  TChildVectorForm::CreateWnd();
  DragAcceptFiles(Handle(), true);
}

bool TEventEditForm::DropFileOnEditor(const std::string& fileName) {
  const std::string ext = UpperFileExtension(fileName);
  bool handled = false;
  if (ext == ".TSC") {
    handled = LoadLaneFile(fileName);
  } else if (ext == ".MID") {
    if (Kind != kPlaylistEditor) handled = ImportMIDIIntoEditor(*this, fileName);
  } else if (ext == ".PNG") {
    // One picture behind every editor's lanes.
    handled = SetBackgroundPicture(fileName);
  } else if (Kind != kPlaylistEditor && SourceKindOf(ext) < 0) {
    // Any other channel file loads into the editor's channel.
    if (TPublicChannel* c = ChanList().GetChannel(ChannelIndex)) {
      handled = c->LoadFile(fileName, 7);
      RequestGUIUpdate(TRefresh::ChannelRack);
    }
  } else if (Kind != kPlaylistEditor) {
    // A sample is drawn behind the lanes as the background waveform.
    const bool wasShown = BackgroundWaveform && ReferenceSampleChannel();
    const std::string wasFile = ReferenceSampleFile();
    SetReferenceSampleFile(fileName);
    if (!BackgroundWaveform || !ReferenceSampleChannel()) ShowReferenceSample(true);
    const TChannel* c = ReferenceSampleChannel();
    handled = c && c->Sample && c->Sample->Length > 0;
    // A file that loads no sample leaves the background waveform as it was.
    if (!handled) {
      if (!wasShown) ShowReferenceSample(false);
      SetReferenceSampleFile(wasFile);
    }
  }
  if (handled) ModelHooks().AddRecentFile(fileName);
  return handled;
}

bool TEventEditForm::DropFileOnClipLanes(const std::string& fileName, int32_t x, int32_t y, int32_t& rowOffset,
                                         bool single) {
  if (!SongPlaylist || !ClipLanes || SourceKindOf(UpperFileExtension(fileName)) < 0) return false;
  if (y < 0 || y >= ClipLanes->Height()) return false;
  const int32_t track = std::clamp(ClipLanes->TrackAtY(y) - rowOffset, kFirstPlaylistTrack, kLastPlaylistTrack);
  // One file on a clip of a channel: that channel loads it, and no clip is added.
  if (single && x >= 0) {
    const int32_t hit = ClipLanes->ClipAt(x, y);
    if (hit >= 0) {
      const uint32_t ref = SongPlaylist->Item(hit)->Reference();
      if (IsPatternItemRef(ref)) return false;
      if (TPublicChannel* c = ChannelOfClipRef(ref)) {
        c->LoadFile(fileName, 7);
        ContentChanged();
        ModelHooks().AddRecentFile(fileName);
        return true;
      }
    }
  }
  TPublicChannel* c = AudioClipChannelOf(fileName);
  if (!c) c = NewAudioClipChannel(fileName);
  if (!c) return false;
  TakeChannelAsClipTemplate(c);
  SaveUndo(DroppedClipsUndoName(*this), ItemUndoKind);
  int32_t tick;
  if (x < 0 && Sel.Exists()) tick = Sel.Start;
  else tick = std::max(0, SnapTick(View.TickAt(std::max(0, x)), TShiftState()));
  // A sample whose first downbeat comes after its start lands with that downbeat on the tick
  // (within the bar), a bar later when that would start it before the song.
  const int32_t bar = std::max(1, View.BarTicks);
  tick -= int32_t(std::lround(FirstDownbeatTicks(c))) % bar;
  if (tick < 0) tick += bar;
  const int32_t index = ClipLanes->PlaceClip(tick, track);
  if (index >= 0 && x < 0) {
    // Files dropped on the track headers name their tracks and group them with the first.
    if (PlaylistTrackTable[track].Name.empty()) AutoNamePlaylistTrack(track);
    if (rowOffset < 0) PlaylistTrackTable[track].Grouped = 1;
    ModelHooks().NotifyPlaylistTracksChanged(0);
  }
  ModelHooks().AddRecentFile(fileName);
  --rowOffset;
  return index >= 0;
}

int32_t TEventEditForm::LaneFileEventID() const {
  if (!EventLane || NoteColumn >= 0 || EventLane->LowID < 0 || EventLane->LowID == kNoLaneId) return -1;
  return EventLane->LowID;
}

bool TEventEditForm::LoadLaneFile(const std::string& fileName) {
  const int32_t id = LaneFileEventID();
  TCtrlRecChannel loaded;
  // A lane that shows no controller takes no automation: the file counts as a score then.
  const int32_t result = id >= 0 && LaneEvents ? KwPLoadFromFile(fileName, kwpAutomationClip, &loaded) : kKwPKindMismatch;
  if (result == kKwPDone) {
    SaveUndo(UndoPrefix + "automation loading", ItemUndoKind);
    loaded.SetEventIds(id);
    // Automation files hold 0..1 values; a lane of float values takes them as they are.
    if (!EventLane->LaneIsFloat) loaded.ScaleValues(EventLane->LaneMin, EventLane->LaneMax, false);
    {
      TMixerLockScope mixer;
      TSongLockScope song;
      LaneEvents->DeleteInRange(id, id, kNoPosition, kNoEnd);
      LaneEvents->AddEvents(&loaded, 0);
      LaneEvents->TRecChannel::DeleteMarked();
    }
    ContentChanged();
    return true;
  }
  if (result != kKwPKindMismatch || Kind != kPianoRoll) return false;
  TPublicChannel* c = ChanList().GetChannel(ChannelIndex);
  if (!c || !LoadScoreIntoChannel(c, fileName)) return false;
  if (TNoteGrid* g = SyncNoteGrid()) g->BuildVisibleNotes();
  ContentChanged();
  return true;
}

TPublicChannel* TEventEditForm::AddAudioClipChannel(const std::string& fileName) {
  if (fileName.empty() || !SongPlaylist || !ClipLanes) return nullptr;
  TPublicChannel* c = NewAudioClipChannel(fileName);
  if (!c) return nullptr;
  TakeChannelAsClipTemplate(c);
  TPLEvent clip{};
  clip.SetId(PlaylistClipTemplate);
  clip.Pos = Sel.Exists() ? Sel.Start : 0;
  InitPLEventOffsets(&clip);
  clip.Length = std::max(1, GetClipLength(&clip));
  // The first track from the top where it overlaps no clip.
  int32_t track = kFirstPlaylistTrack;
  for (; track < kLastPlaylistTrack; ++track) {
    bool free = true;
    for (int32_t i = 0; i < SongPlaylist->Count && free; ++i) {
      const TPLEvent* other = SongPlaylist->Item(i);
      free = ClipTrack(other) != track || other->Pos >= clip.Pos + clip.Length || other->Pos + other->Length <= clip.Pos;
    }
    if (free) break;
  }
  ClipLanes->PlaceClip(clip.Pos, track);
  return c;
}

}  // namespace kw
