/*
 * Builds a new song from a mobile project, with ImportMobileProject as the driver. The reader
 * holds the parsed file, the instrument list tells which files to load for an instrument ID, and
 * TMobileImport turns one track at a time into a channel, notes and a playlist item. The steps
 * share the global CurrentPattern, which moves on after each imported track, and MissingFileNames,
 * which TakeMissingFiles empties after a load. Automation has to come last, because it needs the
 * filter found by the effects step and the pattern number left free by the tracks.
 */
#include "song/MobileImport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/SmpLoader.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/FileSearch.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/SongTransport.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace kw {

namespace {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) { return FileExistsQuiet(path); }

int32_t RoundByte(float v) { return static_cast<int32_t>(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// A value of 0..1 (anything else held to it; not a number is 0) on a scale.
int32_t Scaled(float v, int32_t scale) {
  // The negated comparison also catches not-a-number, for which every ordinary comparison is
  // false.
  if (!(v > 0.0f)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::min(v, 1.0f) * scale));
}

}  // namespace

const int32_t kPPQSelectorEntries[11] = {24, 48, 72, 96, 120, 144, 168, 192, 384, 768, 960};

TKwMobileInstrumentList& MobileInstruments() {
  static std::unique_ptr<TKwMobileInstrumentList> list = std::make_unique<TKwMobileInstrumentList>();
  return *list;
}

int32_t TMobileImport::MobileTicks(int64_t position) const {
  // File ticks are ticks of the file's time base: p x PPQ / time base.
  const int32_t timeBase = static_cast<int32_t>(std::nearbyint(48.0 / Reader.TickScale));
  if (timeBase <= 0) return 0;
  return ClampToInt32(position * SongPPQ / timeBase);
}

int32_t TMobileImport::MobileTrackMixerTrack(int32_t index, const TKwMobileTrack& track) {
  if (track.Routing == 1) return 3;
  // Index 10 goes to track 15; from index 94 on, such tracks share track 99.
  if (track.Routing == 2) return std::min(index + 5, 99);
  return 4;
}

void TMobileImport::RouteMobileMixerTrack(int32_t mixerTrack) {
  if (mixerTrack <= 4 || mixerTrack > kLastInsertTrack) return;
  TFXSend& send = FXTracks[mixerTrack].Sends[3];
  send.Level = 12800;
  send.On = 1;
}

int32_t TMobileImport::NearestPPQIndex(int32_t v) {
  constexpr int32_t n = static_cast<int32_t>(std::size(kPPQSelectorEntries));
  for (int32_t i = 0; i < n; ++i) {
    const int64_t e = kPPQSelectorEntries[i];
    const int64_t next = i + 1 < n ? kPPQSelectorEntries[i + 1] : 2147483647;
    // A value on the midpoint goes to the upper entry: 100 stays with 96, but 108, halfway to 120,
    // gives 120. Anything below 24 gets the first entry.
    if (v < e + (next - e) / 2) return i;
  }
  return 0;
}

std::string TMobileImport::SharedDataFolder() {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly("Software\\Quillmark\\Shared\\Paths")) return {};
  try {
    std::string folder = registry.ReadString("Shared data");
    // Callers append file and folder names directly, so the result has to end in a separator.
    IncludeBackslash(folder);
    return folder;
  } catch (const ERegistryException&) {
    return {};
  }
}

std::string TMobileImport::ResolveAudioFile(const std::string& name) const {
  std::string file = name;
  // Mobile projects may name a file with either separator. Only the last part is kept, so
  // "Loops\\kick.wav" becomes "kick.wav" and the search stays inside the folders below.
  std::replace(file.begin(), file.end(), '\\', '/');
  file = fs::path(file).filename().string();
  // Only a sample: a state or project file named here is never loaded.
  if (file.empty() || file == "." || file == ".." || GetSampleFileType(file) < 0) return {};
  std::string folder = ProjectFolder;
  IncludeBackslash(folder);
  // The project's own folder wins over the libraries, and it is not searched in depth.
  if (!folder.empty() && FileExists(folder + file)) return folder + file;
  std::vector<std::string> libraries = {DataSystemPath("Kw Mobile/")};
  const std::string shared = SharedDataFolder();
  if (!shared.empty()) libraries.push_back(shared + "Kw Mobile Samples/");
  const std::string wanted = LowerCaseAscii(file);
  for (const std::string& library : libraries) {
    std::error_code ec;
    if (library.empty() || !fs::is_directory(library, ec)) continue;
    // Subfolders are searched too, ignoring case, and the first match in directory order is taken.
    // An error ends the walk of this library only; the next one is still tried.
    for (fs::recursive_directory_iterator it(library, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      if (LowerCaseAscii(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path().string();
  }
  return {};
}

void TMobileImport::TakeMissingFiles() {
  // Moves the names gathered by the last load into this import's list, each once. The global list
  // is then cleared so that the next load starts empty.
  for (const std::string& name : MissingFileNames)
    if (std::find(MissingFiles.begin(), MissingFiles.end(), name) == MissingFiles.end()) MissingFiles.push_back(name);
  MissingFileNames.clear();
}

void TMobileImport::ImportTrack(int32_t index, const TKwMobileTrack& track, const TKwMobileInstrument& instrument) {
  std::string state, program;
  if (track.Kind == kmtAudio) {
    state = ResolveAudioFile(track.Name);
    std::string file = track.Name;
    std::replace(file.begin(), file.end(), '\\', '/');
    file = fs::path(file).filename().string();
    if (state.empty() && !file.empty() && GetSampleFileType(file) >= 0) MissingFiles.push_back(file);
  } else {
    const std::string base = instrument.Folder + instrument.Title;
    state = base + ".tst";
    const std::string tessel = DataSystemPath("Kw Mobile/Tessel.tst");
    // Without a .tst file of its own, the instrument is played by the Tessel template with a
    // program file loaded into it. When both program files exist, .instr is found first, and .TSL
    // is passed over because the template now stands in state.
    for (const char* ext : {".instr", ".TSL"}) {
      if (!FileExists(state) && FileExists(base + ext)) {
        program = base + ext;
        state = tessel;
      }
    }
    // A program is of no use without the template that would load it.
    if (!FileExists(state)) program.clear();
  }
  // Channels that came with the template song are reused by index; new ones are added only past
  // their end.
  TPublicChannel* channel = ChanList().GetChannel(index);
  if (!channel) channel = AddChannel(-1, 0);
  if (FileExists(state)) {
    MissingFileNames.clear();
    channel->LoadFile(state, 2);
    if (channel->EditorVisible()) channel->SetEditorVisible(-1);
    if (channel->Plugin && FileExists(program)) {
      // Held in a named local so that the pointer handed to Dispatch stays valid through the call.
      const std::string path = Utf8ToAnsi(program);
      channel->Plugin->Dispatch(18, 0, reinterpret_cast<intptr_t>(path.c_str()));
    }
    // The track's saved synth settings go in after the state and program files; loaded earlier,
    // they could be overwritten by them. The plugin reads from a copy because the reader's data is
    // const.
    if (channel->Plugin && !track.SynthState.Bytes().empty()) {
      TMemoryStream copy(track.SynthState.Bytes());
      try {
        channel->Plugin->StateOperation(copy, psLoad);
      } catch (...) {
        // A plugin that refuses the state keeps its own.
      }
    }
    TakeMissingFiles();
  }
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->Selected = 0;
  channel->Selected = 1;
  std::string name = instrument.Name;
  // Repeated instruments are numbered from 2: "Piano", "Piano #2", "Piano #3". The name must be
  // added to the sorted list, or the next track would not see it as taken.
  for (int n = 2; ChannelNames.FindSorted(name) >= 0; ++n) name = instrument.Name + " #" + std::to_string(n);
  ChannelNames.AddSorted(name);
  channel->SetName(name);
  // Red is the lowest byte: red 1, green 0.5 and blue 0 give 0x0080FF.
  channel->SetColor(static_cast<uint32_t>(RoundByte(track.Red) | RoundByte(track.Green) << 8 | RoundByte(track.Blue) << 16));
  channel->Volume = Scaled(track.Volume, 12800);
  // Pan runs from -1 to 1, so the centre, 0, becomes 6400.
  channel->Panning = Scaled((track.Pan + 1.0f) / 2.0f, 12800);
  channel->Enabled = track.Muted ? 0 : 1;
  channel->EnableButtonDown = !track.Muted;
  channel->MixerTrack = MobileTrackMixerTrack(index, track);
  RouteMobileMixerTrack(channel->MixerTrack);
  ImportMobileTrackNotes(*channel, track, state);
  channel->RecalcAll();
  // The notes must be in the pattern by now, because its length decides the length of the playlist
  // item.
  PlaceMobilePattern(channel, name);
  ++CurrentPattern;
}

void TMobileImport::ImportMobileTrackNotes(TPublicChannel& channel, const TKwMobileTrack& track,
                                           const std::string& stateFile) {
  // Once the pattern slots run out, a track still gets its channel, but no notes and no envelope
  // settings.
  if (CurrentPattern < 1 || CurrentPattern >= kPatternSlots) return;
  TCtrlRecChannel* ctrl = PatternCtrlChannel(CurrentPattern, false);
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, false);
  const int32_t id = channel.HolderID();
  // The filter spans the channel's whole id range at any time, so notes of this channel already in
  // the pattern are dropped before the new ones go in.
  SetEventIdFilter(id, id + 0xFFFF);
  ClearEventTimeFilter();
  notes->ForEachAndPack(MarkEventInFilter);
  for (const TKwMobileTrackNote& note : track.Notes) {
    float factor = 1.0f, pan = 0.0f;
    // The first pad with the note's key supplies a velocity factor and a pan; a note without a pad
    // keeps factor 1 and the centre.
    for (const TKwMobilePad& pad : track.Pads)
      if (pad.Key == note.Key) {
        factor = pad.Values[0];
        pan = pad.Values[1];
        break;
      }
    // Velocity 100 with factor 0.5 gives 50, and with factor 2 it is held at 128. A product that
    // rounds below 1, or is not a number, gives 0.
    const double v = std::nearbyint(note.Velocity * static_cast<double>(factor));
    const uint8_t velocity = !(v >= 1.0) ? 0 : static_cast<uint8_t>(std::min(v, 128.0));
    const uint8_t panByte = static_cast<uint8_t>(Scaled((pan + 1.0f) / 2.0f, 128));
    const int32_t at = MobileTicks(note.Position);
    // Pitch values belong to the channel, not to a note, so each note first sets the bend to 0;
    // otherwise a bend left by the note before would carry on.
    ctrl->AddValue(at, id + 4, 0);
    uint32_t tail = DefaultNoteTail(velocity);
    // The low byte of the tail holds the pan, with 64 as the centre; the other bytes keep their
    // defaults and the velocity.
    tail = (tail & 0xFFFFFF00u) | panByte;
    TNoteEvent defaults{};
    notes->InitEvent(&defaults);
    defaults.FinePitch = 120;
    notes->AddNoteFields(at, id + 0x4000, MobileTicks(note.Length), note.Key, defaults.Bytes16(), tail);
    for (const TKwMobilePoint& point : note.Points) {
      // 8192 means no bend: 12288 gives 1200 cents, and 0 gives -2400, two octaves down.
      const int32_t cents = static_cast<int32_t>(std::nearbyint((point.Value - 8192.0) / 8192.0 * 2400.0));
      // Offsets count from the start of the note. The sum is made in 64 bits so that it cannot
      // overflow before the conversion.
      ctrl->AddValue(MobileTicks(static_cast<int64_t>(note.Position) + point.Offset), id + 4, cents);
    }
  }
  ApplyMobileEnvelopeInfo(channel, track, stateFile);
}

void TMobileImport::PlaceMobilePattern(TPublicChannel* channel, const std::string& name) {
  const int32_t p = CurrentPattern;
  if (p < 1 || p >= kPatternSlots) return;
  SetEventInitValue(static_cast<int32_t>(PatternItemRef(p)), -1);
  // The playlist track of the pattern's own number; there are 200 of them.
  if (p < kPlaylistTracks && SongPlaylist) {
    // Must run before the length is read from PatternTable below.
    UpdatePatternLength(p);
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.Pos = 0;
    item.SetId(static_cast<int32_t>(PatternItemRef(p)));
    // Keys count down from the top track: pattern 1 gets key 198, pattern 2 gets 197.
    item.Key = static_cast<int16_t>(199 - p);
    InitPLEventOffsets(&item);
    item.Length = PatternTable[p].Length;
    item.Length = GetClipLength(&item);
    SongPlaylist->AddEvent(&item);
    RequestGUIUpdate(TRefresh::EventEditors);
    if (channel && !name.empty()) SetPLTrackNameAndColor(p, name, static_cast<int32_t>(channel->Color));
    PlaylistTrackTable[p].Icon = 0;
    PlaylistTrackTable[p].LockToContent = 1;
  }
  if (!IsProjectModified()) SetProjectModified(true);
  UpdateWorkTime();
}

TMobileImportResult ImportMobileProject(const std::string& fileName) {
  SetTransportState(0, 0);
  if (ModelHooks().AskSaveChanges() == 2) return TMobileImportResult::Cancelled;
  // The whole file is read and checked before the song is touched: a file that fails leaves
  // the song as it was.
  TKwMobileFileReader reader;
  {
    // The inner block ends the wait cursor before a message box can appear.
    TWaitCursorScope wait;
    reader.LoadFromFile(fileName);
  }
  if (!reader.Loaded || reader.Damaged) {
    MsgBox("Error|Couldn't import the file.\r\rThis song might have been saved with an older version of Kw Mobile.\r"
           "In this case just re-save it using the latest version.",
           MB_ICONHAND);
    return TMobileImportResult::Failed;
  }
  // Without a usable template song the import goes on from a cleared project.
  if (!LoadEmptyProject(DataSystemPath("Kw Mobile/song.kwp"))) ClearProject();
  ShowHintBarText("Processing file...");
  const std::string folder = fs::path(fileName).parent_path().string();
  TKwMobileInstrumentList& instruments = MobileInstruments();
  instruments.LoadFromFolder(folder.empty() ? std::string(".") : folder, false);
  const std::string library = DataSystemPath("Kw Mobile/Instruments/");
  if (!library.empty()) instruments.LoadFromFolder(library, true);
  const std::string shared = TMobileImport::SharedDataFolder();
  if (!shared.empty() && DirExists(shared)) instruments.LoadFromFolder(shared + "Kw Mobile Samples/", true);

  TMobileImport import(reader, folder);
  {
    // Held over the whole rebuild, so that the mixer does not run on a half-made song.
    TMixerLockScope lock;
    if (SongPlaylist) SongPlaylist->Clear();
    ProcessEventValue(kTempoID, reader.Tempo * 1000, REC_Apply | REC_SetControl);
    ModelHooks().SetMetronome(reader.Metronome.MetronomeOn);
    CurrentPattern = 1;
    for (int32_t i = 0; i < reader.GetTrackCount(); ++i) {
      const TKwMobileTrack& track = *reader.GetTracks(i);
      // A track whose instrument is unknown is left out and uses up no pattern, so the pattern
      // numbers stay without gaps.
      if (const TKwMobileInstrument* instrument = instruments.FindByID(track.InstrumentID))
        import.ImportTrack(i, track, *instrument);
    }
    import.ImportMobileEffects();
    import.ImportMobileAutomation();
    ProjectSettings.Title = fs::path(fileName).stem().string();
    ProjectSettings.Comments.clear();
    ProjectSettings.WebLink.clear();
    SetTimeSignature(reader.BeatsPerBar, StepsPerBeat);
    // The same time base as in MobileTicks: scale 0.5 gives 96, which is entry 3 of the selector.
    const int32_t timeBase = static_cast<int32_t>(std::nearbyint(48.0 / reader.TickScale));
    SetPPQ(kPPQSelectorEntries[TMobileImport::NearestPPQIndex(timeBase)]);
    RequestGUIUpdate(TRefresh::SettingsPPQ);
    RebuildInputRoutingMap();
    for (int pass = 0; pass < 2; ++pass)
      for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->RecalcAll();
  }
  ModelHooks().SelectPattern(1);
  RequestGUIUpdate(TRefresh::ChannelRack);
  // Placing the patterns has marked the project as modified; a fresh import starts out unmodified.
  if (IsProjectModified()) SetProjectModified(false);
  UpdateWorkTime();
  RequestGUIUpdate(TRefresh::PatternSelector);
  PatternDataChanged();
  SetSongPosition(0, 0);
  // ImportTrack left the last imported channel selected; the user starts on the first one.
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->Selected = i == 0 ? 1 : 0;
  SetPlayMode(1, 0);
  RequestGUIUpdate(TRefresh::EventEditors);
  OfferMissingContent(import.MissingFiles, "the optional Kw Mobile sample set",
                      "Note: you will have to reopen this project once all data has been found.");
  return TMobileImportResult::Imported;
}

}  // namespace kw
