/*
 * Turns a parsed MIDI stream into pattern notes, controller events, tempo events and time markers.
 * ImportMIDIData does the parsing, ImportMIDIStream settles the flags and target channel from the
 * editor, and a TImport built for that one call does the rest. Its Run checks the input, obtains
 * the choices, prepares the pattern and hands the chosen tracks one by one to ImportTrack, which
 * calls TargetFor when a message needs a channel that has none yet. Without the notes flag, only
 * controller values for the editor's lane are taken. The order in Run matters: the pattern's event
 * channels are fetched after a possible new project, and Offset is set before any tick is
 * converted.
 */
#include "engine/MIDIImport.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "song/CtrlRecChannel.h"
#include "song/FilterGroups.h"
#include "song/MidiStream.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongReset.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"

namespace kw {
namespace {

constexpr int32_t kTempoEventID = 0x40000005;
// Serves as the open end of delete ranges, as "no note found" in FirstNoteTick and as the ceiling
// in MIDIImportTick.
constexpr int32_t kAllTicks = 0x7FFFFFFF;

// MIDI controller number -> offset from the channel's event ID, for project imports; -1 for
// controllers that are not imported.
int32_t ControllerTarget(int32_t controller) {
  switch (controller) {
    case 7: return 0;
    case 10: return 1;
    case 1: return 0x8001;
    case 2: return 0x8002;
    case 4: return 0x8003;
    case 5: return 0x8004;
    case 91: return 0x8005;
    case 93: return 0x8006;
    // Controllers 64 to 69 map to consecutive offsets, so 66 gives 0x800C. The caller scales
    // values for offsets 0 and 1 differently from the rest, so a new entry there changes its value
    // range too.
    default: return controller >= 64 && controller <= 69 ? 0x800A + controller - 64 : -1;
  }
}

std::string Plural(int32_t n, const std::string& word) { return std::to_string(n) + " " + word + (n > 1 ? "s" : ""); }

// Whether every channel message of the track uses one MIDI channel.
bool UsesOneMIDIChannel(const TMidiTrack& track) {
  // -1 means no channel message seen yet; a track without any also counts as using one channel.
  int32_t seen = -1;
  for (const auto& e : track.Events) {
    if (e->Kind != mekChannel) continue;
    const int32_t ch = static_cast<const TChannelEvent&>(*e).Channel;
    if (seen >= 0 && ch != seen) return false;
    seen = ch;
  }
  return true;
}

// The smallest tick of the first note-on or note-off of each track (0 when none).
int32_t FirstNoteTick(const TMidiStream& song, const std::vector<int32_t>& tracks) {
  int32_t first = kAllTicks;
  for (int32_t t : tracks)
    for (const auto& e : song.GetTracks(t)->Events) {
      if (e->Kind != mekChannel) continue;
      // Status holds only the message kind; the MIDI channel is kept apart in Channel, so no
      // masking is needed.
      const uint8_t status = static_cast<const TChannelEvent&>(*e).Status;
      if (status == 0x80 || status == 0x90) {
        first = std::min(first, e->Time);
        // One note message per track is enough: the search stops at the first in list order and
        // moves on to the next track.
        break;
      }
    }
  return first == kAllTicks ? 0 : first;
}

// A channel made from the import's channel state file (a plain new channel while the
// program folder has none).
TPublicChannel* AddImportChannel() {
  const std::string state = DataSystemFile("MIDITrack.tst");
  return state.empty() ? AddChannel(-1, 1) : AddChannelWithFile(-1, state);
}

// The state of a single import. It keeps a reference to the stream and the bare editor pointer, so
// both must outlive Run.
class TImport {
 public:
  TImport(TMidiStream& song, const std::string& name, const TMIDIImportEditor* editor, int32_t firstChannel,
          int32_t flags)
      : Song(song), Name(name), Editor(editor), FirstChannel(firstChannel), Flags(flags) {}
  bool Run();

 private:
  bool Project() const { return (Flags & mifProject) != 0; }
  bool Notes() const { return (Flags & mifNotes) != 0; }
  bool SingleChannel() const { return Notes() && !Project(); }
  bool AskOptions(int32_t firstTrack);
  int32_t Tick(int32_t tick) const { return MIDIImportTick(tick, Offset, SongPPQ, Song.Division); }
  TPublicChannel* TargetFor(int32_t trackIndex, const TMidiTrack& track, int32_t midiChannel);
  void ImportTrack(int32_t trackIndex);

  TMidiStream& Song;
  std::string Name;
  const TMIDIImportEditor* Editor;
  int32_t FirstChannel, Flags;
  TMIDIImportChoices Choices;
  std::vector<int32_t> Tracks;
  // Inclusive range used by lane imports; choosing one controller in the dialog sets both ends to
  // it.
  int32_t ControllerLow = 0, ControllerHigh = 127;
  int32_t Offset = 0;
  int32_t NextChannel = 0;
  // The group is kept by name: adding a channel may sort a new group before it.
  std::string FilterGroupName;
  // Channel index for each MIDI channel, -1 until one is needed. It lasts for the whole import, so
  // two tracks on the same MIDI channel share a target.
  std::array<int32_t, 16> ChannelTargets{};
  // The counterpart for one channel per track; ImportTrack resets it at the start of every track.
  int32_t TrackTarget = -1;
  // Both belong to the current pattern and are set in Run; NoteEvents stays null in a lane import.
  TCtrlRecChannel* Ctrl = nullptr;
  TNoteRecChannel* NoteEvents = nullptr;
};

bool TImport::AskOptions(int32_t firstTrack) {
  int32_t total = 0;
  for (int32_t t = firstTrack; t < Song.GetTrackCount(); ++t) total += Song.GetTracks(t)->GetEventCount();
  const int32_t importable = Song.GetTrackCount() - firstTrack;
  // These two entries come before the tracks, which is why a single track's TrackIndex starts at
  // 2.
  Choices.TrackItems = {"All tracks", "-"};
  Choices.TrackDetails = {std::to_string(total) + " total events in " + Plural(importable, "track"), ""};
  for (int32_t t = firstTrack; t < Song.GetTrackCount(); ++t) {
    const TMidiTrack* track = Song.GetTracks(t);
    Choices.TrackItems.push_back(track->Name.empty() ? "Track " + std::to_string(t) : track->Name);
    Choices.TrackDetails.push_back(Plural(track->GetEventCount(), "event") + " in track");
  }
  Choices.LaneImport = !Notes();
  Choices.ProjectImport = Project();
  Choices.BlendShown = Notes() && !Project();
  // The mixer option loads "MIDIImportTrack.tst" into insert track 1's first slot. The file
  // is not shipped and effect slots load no state files until the mixer's slot loader
  // exists, so the option stays off and greyed.
  Choices.QuorinAvailable = false;
  Choices.Quorin = false;
  Choices.OneChannelPerTrack = importable > 1;
  if (!MIDIImportDialog(Choices)) return false;
  Tracks.clear();
  // With firstTrack 1, TrackIndex 3 picks file track 2. The separator and out-of-range answers
  // fall through to all tracks.
  if (Choices.TrackIndex >= 2 && Choices.TrackIndex - 2 < importable) {
    Tracks.push_back(firstTrack + Choices.TrackIndex - 2);
  } else {
    for (int32_t t = firstTrack; t < Song.GetTrackCount(); ++t) Tracks.push_back(t);
  }
  if (Choices.Controller >= 0) ControllerLow = ControllerHigh = std::min(Choices.Controller, 127);
  // NewProject is preset to true and its option is shown only for project imports, so it must be
  // cleared here or a plain note import would open a new project.
  if (!Project()) Choices.NewProject = Choices.OneChannelPerTrack = false;
  if (!Choices.NewProject || !Choices.QuorinAvailable) Choices.Quorin = false;
  return true;
}

// Finds or creates the channel for a message and remembers it through the reference, so later
// messages get the same one. A single-channel import sends every MIDI channel to FirstChannel;
// otherwise targets are handed out in order of first use. From index 0, MIDI channels 0 and 9 land
// on channels 0 and 1. Returns null when the track has fewer than two events or no channel could
// be added.
TPublicChannel* TImport::TargetFor(int32_t trackIndex, const TMidiTrack& track, int32_t midiChannel) {
  int32_t& target = Choices.OneChannelPerTrack ? TrackTarget : ChannelTargets[static_cast<size_t>(midiChannel)];
  if (target >= 0) return ChanList().GetChannel(target);
  if (track.GetEventCount() < 2) return nullptr;
  target = SingleChannel() ? FirstChannel : NextChannel;
  TPublicChannel* channel = ChanList().GetChannel(target);
  if (!channel) {
    channel = AddImportChannel();
    if (!channel) {
      // Forgets the index tried, so no later message takes it for a valid target.
      target = -1;
      return nullptr;
    }
    // The new channel's real index replaces the one asked for, as the two can differ.
    target = channel->Index;
  }
  if (Project()) {
    const std::string name = Choices.OneChannelPerTrack ? track.Name : "Channel #" + std::to_string(midiChannel + 1);
    if (!name.empty()) channel->SetName(name);
    if (!FilterGroupName.empty()) channel->SetFilterGroup(FindOrAddChannelFilterGroup(FilterGroupName));
    // The MIDI output plugin sends on the file's MIDI channel.
    if (IsMIDIOutChannel(channel)) channel->Plugin->Dispatch(16, 0, midiChannel);
  }
  NextChannel = target + 1;
  if (Choices.OneChannelPerTrack) ShowHintBarText("Processing track #" + std::to_string(trackIndex));
  return channel;
}

void TImport::ImportTrack(int32_t trackIndex) {
  const TMidiTrack& track = *Song.GetTracks(trackIndex);
  TrackTarget = -1;
  for (const auto& e : track.Events) {
    if (e->Kind == mekMarker) {
      // Markers are added only with a new project, so importing into an existing song leaves its
      // markers as they are.
      if (Choices.NewProject && Notes()) {
        AddMarker(SongMarkers, Tick(e->Time), static_cast<const TMarkerEvent&>(*e).Text, 0);
      }
      continue;
    }
    if (e->Kind != mekChannel) continue;
    const auto& m = static_cast<const TChannelEvent&>(*e);
    if (m.Channel > 15 || !Choices.Channels[m.Channel]) continue;
    const int32_t tick = Tick(m.Time);
    if (!Notes()) {
      if (m.Status != 0xB0 || m.Data1 < ControllerLow || m.Data1 > ControllerHigh) continue;
      // Scales the 7-bit value to the lane. With Low 0 and High 12800, 64 gives 6450 (truncated)
      // and 127 gives 12800; the 64-bit product cannot overflow for wide lanes.
      const int32_t value =
          Editor->FloatValues
              ? FloatToEventValue(static_cast<float>(m.Data2) / 127.0f)
              : static_cast<int32_t>(Editor->Low + static_cast<int64_t>(m.Data2) * (Editor->High - Editor->Low) / 127);
      Ctrl->AddValue(tick, Editor->LaneEventID, value);
      continue;
    }
    TPublicChannel* channel = nullptr;
    // Pitch bend and the remaining kinds do not create a channel: a bend that arrives before its
    // target exists is dropped.
    const bool opens = m.Status == 0x80 || m.Status == 0x90 || m.Status == 0xB0 || m.Status == 0xC0;
    const int32_t& known = Choices.OneChannelPerTrack ? TrackTarget : ChannelTargets[m.Channel];
    if (known >= 0) channel = ChanList().GetChannel(known);
    else if (opens) channel = TargetFor(trackIndex, track, m.Channel);
    if (!channel) continue;
    const int32_t noteID = channel->HolderID() + 0x4000;
    switch (m.Status) {
      case 0x90:
        // A note-on with velocity 0 is a note-off in MIDI and falls through to that case.
        if (m.Data2 > 0) {
          const uint8_t colour = static_cast<uint8_t>(m.Channel | (SingleChannel() ? kNoteSelected : 0));
          // Fine pitch 120, release 64, colour, pan 64, velocity, both modulations 128.
          const uint32_t head = 120u | (64u << 16) | (static_cast<uint32_t>(colour) << 24);
          // Velocity 100 gives 0x80806440: release in the lowest byte is 64, then velocity 100,
          // then the two modulations.
          const uint32_t tail = 64u | (static_cast<uint32_t>(m.Data2) << 8) | (128u << 16) | (128u << 24);
          // The length is unknown until the note ends, so the field holds kHeldLength plus the
          // MIDI channel; the note-off case passes the same channel and key to CloseHeldNote.
          NoteEvents->AddNoteFields(tick, noteID, kHeldLength + m.Channel, m.Data1, head, tail);
          break;
        }
        [[fallthrough]];
      case 0x80:
        NoteEvents->CloseHeldNote(tick, noteID, m.Channel, m.Data1, m.Data2, 1);
        break;
      case 0xB0: {
        // The controller map is the project import's; other imports leave controllers out.
        if (!Project() || !IsMIDIOutChannel(channel)) break;
        const int32_t offset = ControllerTarget(m.Data1);
        if (offset < 0) break;
        // Offsets 0 and 1 store hundredths, so 127 becomes 12700; the others keep the 7-bit value.
        const int32_t value = offset <= 1 ? m.Data2 * 100 : m.Data2;
        Ctrl->AddValue(tick, channel->HolderID() + offset, value);
        break;
      }
      case 0xC0:
        // Stored one higher than the file's program number: program 0 becomes 1.
        if (IsMIDIOutChannel(channel)) Ctrl->AddValue(tick, channel->ParamEventIDBase(), m.Data1 + 1);
        break;
      case 0xE0:
        // Data1 holds the low seven bits and Data2 the high seven; 0 and 64 make 8192, the centre,
        // which is 0 cents.
        if (!SingleChannel()) Ctrl->AddValue(tick, channel->HolderID() + 4, MIDIBendCents(m.Data1 | (m.Data2 << 7)));
        break;
      default:
        break;
    }
  }
}

bool TImport::Run() {
  const bool laneImport = !Notes();
  if (laneImport && (!Editor || Editor->LaneEventID < 0)) return false;
  // A single-channel import names its channel; without a valid one nothing is imported.
  if (SingleChannel() && !ChanList().GetChannel(FirstChannel)) return false;
  if (Song.GetTrackCount() == 0 || Song.Division == 0 || (Song.Division & 0x8000) != 0) {
    // Without tracks, or with a resolution the ticks cannot be converted by (none, or a
    // frame-based one), there is nothing to import.
    ShowHintBarText(kMIDIParseError);
    return false;
  }
  // In a format 1 file the first track conventionally carries the tempo map, so import starts at
  // track 1. The upper bound keeps a format 1 file with a single track importable, from track 0.
  const int32_t firstTrack = std::min(Song.Format == 1 ? 1 : 0, Song.GetTrackCount() - 1);
  const bool oneTrack = Song.GetTrackCount() - firstTrack == 1;
  // With one track on one MIDI channel there is nothing to choose, so the dialog is skipped and
  // the preset new-project option is switched off.
  if (SingleChannel() && oneTrack && UsesOneMIDIChannel(*Song.GetTracks(firstTrack))) {
    Tracks = {firstTrack};
    Choices.NewProject = Choices.Quorin = false;
  } else if (!AskOptions(firstTrack)) {
    return false;
  }

  if (Choices.NewProject) {
    if (!ModelHooks().OpenNewProjectForImport()) return false;
    FirstChannel = 0;
    const std::string state = DataSystemFile("MIDITrack.tst");
    // The new project's first channel is reused as a target, so it gets the state that
    // AddImportChannel gives to added ones.
    if (TPublicChannel* first = ChanList().GetChannel(0); first && !state.empty()) first->LoadFile(state, 0);
  } else {
    SetProjectModified(true);
  }
  if (!Project()) {
    SaveUndo("MIDI import", ukPatternCtrl | ukPatternNotes);
  } else {
    FilterGroupName = Name.empty() ? "MIDI from clipboard" : ExtractFileTitle(Name);
    FindOrAddChannelFilterGroup(FilterGroupName);
  }
  ChannelTargets.fill(-1);
  NextChannel = std::max(FirstChannel, 0);
  {
    TWaitCursorScope wait;
    TPauseOutputScope paused;
    Ctrl = PatternCtrlChannel(CurrentPattern, true);
    NoteEvents = Notes() ? PatternNoteChannel(CurrentPattern, true) : nullptr;
    if (!Ctrl || (Notes() && !NoteEvents)) return false;
    if (NoteEvents) NoteEvents->DeselectAll();
    // The editor's lane is emptied over the whole pattern first, also when a note import comes
    // from an editor that has a lane.
    if (Editor && Editor->LaneEventID >= 0) Ctrl->DeleteInRange(Editor->LaneEventID, Editor->LaneEventID, 0, kAllTicks);
    if (Notes() && !Choices.Blend)
      if (const TPublicChannel* first = ChanList().GetChannel(FirstChannel))
        NoteEvents->DeleteInRange(first->HolderID() + 0x4000, first->HolderID() + 0x401F, 0, kAllTicks);
    // Must precede the first Tick call, the tempo loop's included, so that tempo, notes and
    // markers shift together.
    Offset = Choices.Realign ? FirstNoteTick(Song, Tracks) : 0;
    if (Project()) {
      Ctrl->DeleteInRange(kTempoEventID, kTempoEventID, 0, kAllTicks);
      for (TMIDNode* node = Song.TempoList.First(); node; node = Song.TempoList.NextOf(node)) {
        const TMidTempo* tempo = TMidTempoList::Entry(node);
        // Tempo is stored in thousandths after limiting: 120 becomes 120000, and 600 is held at
        // 522000.
        Ctrl->AddValue(Tick(tempo->Time), kTempoEventID, std::clamp(tempo->Tempo, 10, 522) * 1000);
      }
      if (!Name.empty()) SetPatternName(CurrentPattern, ExtractFileTitle(Name));
    }
    for (int32_t t : Tracks) ImportTrack(t);
    Ctrl->DeleteMarked();
    if (NoteEvents) NoteEvents->DeleteMarked();
  }
  PatternDataChanged();
  if (Project()) {
    // Markers are appended track by track, so they need sorting by position before the editors are
    // refreshed.
    std::sort(SongMarkers.begin(), SongMarkers.end(),
              [](const TTimeMarker& a, const TTimeMarker& b) { return a.Pos < b.Pos; });
    RefreshMarkerEditors(SongMarkers);
    SetSongPosition(0, 0);
    SelectOnlyChannel(std::max(FirstChannel, 0));
    if (!FilterGroupName.empty()) SelectChannelFilterGroup(FindOrAddChannelFilterGroup(FilterGroupName));
  }
  ShowHintBarText("Done.");
  return true;
}

}  // namespace

bool IsMIDIOutChannel(const TPublicChannel* channel) {
  return channel && channel->Plugin && channel->GetPluginName() == kMIDIOutPluginName;
}

int32_t MIDIImportTick(int32_t tick, int32_t offset, int32_t songPPQ, int32_t resolution) {
  if (resolution <= 0) return 0;
  // Widened to 64 bits because tick times PPQ can exceed 32. Tick 960 with offset 480, PPQ 96 and
  // resolution 480 gives 96.
  const int64_t t = std::max<int64_t>(static_cast<int64_t>(tick) - offset, 0);
  return static_cast<int32_t>(std::min<int64_t>(t * songPPQ / resolution, kAllTicks));
}

// Truncates toward zero: 0 gives -200 and 16383 gives 199, so the top value stays just short of
// 200.
int32_t MIDIBendCents(int32_t value14) { return (value14 - 8192) * 200 / 8192; }

bool ImportMIDIStream(TMidiStream& song, const std::string& name, const TMIDIImportEditor* editor,
                      int32_t firstChannel, int32_t flags) {
  if (editor) {
    if (editor->Kind == ekPianoRoll || editor->Kind == ekPlaylist) flags |= mifNotes;
    // Replaces the caller's channel even when the editor has none (-1); Run then refuses a
    // single-channel import.
    firstChannel = editor->Channel;
  }
  return TImport(song, name, editor, firstChannel, flags).Run();
}

bool ImportMIDIData(const std::string& fileName, const TMIDIImportEditor* editor, int32_t firstChannel,
                    int32_t flags) {
  ShowHintBarText("Parsing MIDI data...");
  TMidiStream song;
  {
    TWaitCursorScope wait;
    try {
      // An unreadable source ends in false whether the parser reports it or throws a standard
      // exception, and the song is still untouched.
      if (!(fileName.empty() ? song.LoadFromClipboard() : song.LoadFromFile(fileName))) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  ShowHintBarText("");
  return ImportMIDIStream(song, fileName, editor, firstChannel, flags);
}

}  // namespace kw
