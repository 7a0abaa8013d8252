/*
 * Exercises the project file reader and writer by saving songs to bytes, loading files built event
 * by event, and comparing events, model state and result codes. The song lives in globals such as
 * ChanList, FXTracks, PatternTable and ControllerLinks, so the fixture clears the project before
 * and after each case. Save and Load work on memory streams, while cases about file names,
 * permissions and failed saves use a temporary folder. TKwPBuilder writes test files, KwPEvents
 * splits a file into its events, and the scripted message box supplies answers and records what
 * was shown.
 */
#include "song/ProjectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/DebugLog.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/PluginObject.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"
#include "song/SSGrid.h"
#include "song/SongContainers.h"
#include "song/ModelSwitches.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "song/ModelHooks.h"
#include "song/SongReset.h"
#include "song/ProjectSettings.h"
#include "song/FilterGroups.h"
#include "support/KwPBuilder.h"
#include "SongFixture.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::KwPEvents;
using test::TKwPBuilder;

// Time stands still here, so two saves of the same song cannot differ through the clock.
double FixedClock() { return 45000.25; }

class ProjectFile : public SongFixture {
 protected:
  // The clock is replaced before ClearProject, so a time taken while the project is cleared is
  // already the fixed one.
  void SetUp() override {
    SongFixture::SetUp();
    ProjectClock = FixedClock;
    ClearProject();
  }
  // Undoes SetUp in reverse order. The version text is put back as well, because one case raises
  // it and later cases expect 12.0.0.
  void TearDown() override {
    ClearProject();
    ProjectClock = NowDateTime;
    ProgramVersionText = "12.0.0";
    SongFixture::TearDown();
  }

  // The bytes come back even when the save fails; the result code is seen only through the last
  // argument. The object is untyped and must fit the kind: null for a project, a note container
  // for a score, a channel for a channel state, and a pointer to the track number for a mixer
  // track.
  static std::vector<uint8_t> Save(int32_t kind = kwpProject, void* object = nullptr, int32_t* result = nullptr) {
    TMemoryStream s;
    int32_t r = KwPSaveToStream(s, kind, object);
    if (result) *result = r;
    return s.Bytes();
  }
  // Reads from a copy of the bytes at position 0. For kinds other than a project, object is the
  // thing that is loaded into, with the same pairing of kind and type as in Save.
  static int32_t Load(const std::vector<uint8_t>& bytes, int32_t kind = kwpProject, void* object = nullptr) {
    TMemoryStream s(bytes);
    return KwPLoadFromStream(s, kind, object);
  }
  // Keeps file order and duplicates, so callers can check which event comes first or count
  // repeated ones.
  static std::vector<uint8_t> Ids(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> ids;
    for (const auto& e : KwPEvents(file)) ids.push_back(e.ID);
    return ids;
  }
  static bool Has(const std::vector<uint8_t>& file, uint8_t id) {
    auto ids = Ids(file);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // A song with something in every part the format carries.
  void BuildSong() {
    ProjectSettings.Title = "Night drive";
    ProjectSettings.Genre = "Synthwave";
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // the b and e of "ber" would become part of the escape.
    ProjectSettings.Author = "K. W\xc3\xa9" "ber";
    ProjectSettings.Comments = "line 1\r\nline 2";
    ProjectSettings.WebLink = "https://example.org";
    ProjectSettings.DataFolder = "/data/night";
    ProjectSettings.ShowInfoOnOpening = true;
    ProjectSettings.PlayTruncatedNotes = true;
    ProjectSettings.AutoPDC = true;
    ProjectSettings.Created = 44000.5;
    // Both numbers are exact in binary, so the difference to the fixed clock is exactly 0.125,
    // without rounding.
    ProjectSettings.WorkOrigin = FixedClock() - 0.125;
    PerformanceMode = true;
    SetTimeSignature(3, 4);
    // The tempo is given in thousandths of a BPM: 128500 is 128.5 BPM.
    ProcessEventValue(kTempoID, 128500, REC_Apply);
    SetMainSwing(30);
    MainPitch = -150;
    SetPanLaw(1);
    SetPlayMode(1, 0);
    SetPlaylistTimeSelection(96, 384);
    StoreChannelFilterGroup(0, "Drums");
    StoreChannelFilterGroup(1, "Synths");
    SelectChannelFilterGroup(1);
    ChannelRackHeight = 333;
    InitialEventValues->Append(0, 0x10000 + 0, 7000);

    // Channels are appended, so creation order gives their indexes: kick 0, bass 1, lead 2, layer
    // 3, clip 4. The layer's children and the checks after loading rely on these numbers.
    TPublicChannel* kick = AddChannel(-1, 0);
    kick->SetName("Kick");
    kick->Volume = 9000;
    kick->Panning = 5000;
    kick->DelayPanning = 9000;
    kick->DelayModX = 77;
    kick->Block.ArpTime = 800;
    kick->Block.Spare61 = 9;
    kick->Tracking[1].Amount[2] = -40;
    kick->LPCutoff = 512;
    kick->RingModMix = 3;
    kick->SwapStereo = 1;
    kick->CompactRow = 1;
    kick->FilterGroup = 0;
    kick->Sample->EnvLFO[2].EnvAttack = 1234;
    kick->Sample->RootNote = 50;
    kick->Sample->FineTune = 7;
    kick->Sample->LoopType = 1;
    TWAVSample kickSample(1, kSampleInt16, 100, true);
    // The sample must exist on disk before LoadFile can read it. A fatal assertion here leaves
    // only BuildSong, not the case that called it.
    ASSERT_TRUE(SaveWAVToFile(kickSample, SampleFile));
    kick->LoadFile(SampleFile, 0);
    // Set again after LoadFile, so the values checked later do not depend on what loading a sample
    // does to them.
    kick->Sample->RootNote = 50;
    kick->Sample->FineTune = 7;
    kick->StepGrid->SetStepLineValue(2, 0, 1, kStepSwitchLane);
    kick->StepGrid->SetStepLineValue(2, 3, 72, kNoteLane);
    // Pattern 2, step 5, value 30, lane 2. It is read back as StepLine(2)->At(2, 5), where the
    // lane comes before the step.
    kick->StepGrid->SetStepLineValue(2, 5, 30, 2);

    TPublicChannel* bass = AddChannel(-1, 0);
    bass->SetKind(ckVorn7, false);
    bass->Vorn7->Values[3] = 17;

    TPublicChannel* lead = AddChannel(-1, 0);
    lead->SetKind(ckPlugin, false);
    // Plugins that are not installed: the holders keep name and state.
    lead->KeepMissingPlugin("Synth One", pkNative);
    // The length is passed along because the state is raw bytes, not text: the three bytes are the
    // whole state and the literal's closing zero is not part of it.
    TReadOnlyMemoryStream state("\x01\x02\x03", 3);
    lead->StateObject()->StateOperation(state, psLoad);
    lead->SetName("Lead");
    lead->EditorFlags = 5;
    lead->EditorLeft = 30;
    lead->EditorTop = 40;
    lead->IconIndex = 7;
    lead->SetColor(0x112233);
    lead->MixerTrack = 2;

    TPublicChannel* layer = AddChannel(-1, 0);
    layer->SetKind(ckLayer, false);
    // Children are channel indexes, here the kick and the bass.
    layer->LayerChildren = {0, 1};

    TPublicChannel* clip = AddChannel(-1, 0);
    clip->SetKind(ckAutomation, false);
    clip->Articulator->LFOLevel = 100;
    clip->Articulator->Mode = 0;
    clip->Articulator->LFO->SpeedKnob = 30000;
    clip->Articulator->LFO->Enabled = -1;
    // With this point the envelope is expected to hold three after the round trip.
    clip->Articulator->Envelope->InsertPoint(1.5, 0.8f, 0.25f);

    TNoteRecChannel* notes = PatternNoteChannel(1, false);
    notes->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
    // The channel goes in the upper half of the ID, so this note plays channel 1, the bass, while
    // the one before plays channel 0.
    notes->AddNoteFields(96, (1 << 16) + 0x4000, 24, 36, 0x00400078, DefaultNoteBytes);
    PatternCtrlChannel(1, false)->AddValue(10, 0x10000, 3000);
    SetPatternName(2, "Verse");
    SetPatternColour(2, 0x123456);
    PatternTable[2].BeatsPerBar = 3;
    PatternTable[2].StepLoop = 1;
    AddMarker(PatternTable[2].Markers, 48, "Fill", 2);
    // Pattern 5 has nothing but this marker, so the file must carry a pattern that has neither
    // notes nor a name.
    AddMarker(PatternTable[5].Markers, 0, "Only", 0);
    CurrentPattern = 2;

    // The links are filled in before the move, since the local pointer is empty once the list owns
    // the object.
    auto link = NewRemoteControl(4);
    link->ControllerKey = 4194304 + 7;
    link->EventID = 0x10000;
    link->Formula = AcquireFormula("Input*2");
    ControllerLinks.push_back(std::move(link));
    auto internal = NewRemoteControl(8);
    internal->EventID = 0x20000;
    internal->LinkValue = 0x10001;
    InternalLinks.push_back(std::move(internal));

    SongPlaylist->AddNoteFields(0, static_cast<int32_t>(PatternItemRef(1)), 384, 199 - 3, 0, 0);
    SongPlaylist->AddNoteFields(384, static_cast<int32_t>(kPatternBlockRef), 384, 999 - 2, 0, 0);
    AddMarker(SongMarkers, 768, "Chorus", 0);

    SetPLTrackNameAndColor(5, "Beats", 0x336699);
    // Tracks 40 and 41 each change one field and have no name. A writer that looked only at names
    // would lose them.
    PlaylistTrackTable[40].Motion = 2;
    PlaylistTrackTable[41].Size = 0.5f;

    TFXTrack& bus = FXTracks[1];
    bus.Name = "Bass bus";
    bus.Color = 0x223344;
    bus.Icon = 3;
    bus.DelayMs = 12.5f;
    bus.DelayPost = 0;
    bus.Volume = 10000;
    bus.Pan = -100;
    bus.Sends[3].On = 1;
    bus.Sends[3].Level = 9000;
    bus.EQBands[1].Gain = 300;
    TPluginRack* slot = MixerSlot(1, 0);
    slot->KeepMissingPlugin("Delay X", pkNative);
    TReadOnlyMemoryStream fxState("\x09\x08", 2);
    slot->StateObject()->StateOperation(fxState, psLoad);
    slot->MixLevel = 6400;
    FXTracks[2].InputSource = 3;
    // Track 2 is routed into track 1, which makes its output differ from a plain track's.
    FXTracks[2].OutputTarget = 1;
  }

  test::TTempDir Dir;
  // Members are initialised in the order they are declared, so Dir has to stay above this line.
  std::string SampleFile = Dir.File("kick.wav");
  test::TScriptedMsgBox Box;
};

TEST_F(ProjectFile, ARoundTripIsByteIdentical) {
  BuildSong();
  const std::vector<uint8_t> first = Save();
  uint32_t chunk;
  // Two headers fill the first 22 bytes: the data tag stands at 14 and its length at 18. That
  // length counts only what follows, hence the file size minus 22.
  std::memcpy(&chunk, first.data() + 18, 4);
  EXPECT_EQ(chunk, first.size() - 22);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "Kwhd");
  EXPECT_EQ(std::string(first.begin() + 14, first.begin() + 18), "Kwdt");

  // Empties the song first, so nothing checked below can be left over from BuildSong.
  ClearProject();
  ASSERT_EQ(ChanList().Count(), 0);
  ASSERT_EQ(Load(first), kKwPDone);
  // The only boxes are the warnings of the plugins that are not installed, one per plugin.
  for (const std::string& shown : Box.Shown) EXPECT_EQ(shown.rfind("Warning|The |", 0), 0u) << shown;
  std::vector<std::string> warned = Box.Shown;
  std::sort(warned.begin(), warned.end());
  // On a sorted list std::unique returns the end only if no two neighbours are equal, so this
  // fails when one plugin is warned about twice.
  EXPECT_EQ(std::unique(warned.begin(), warned.end()), warned.end());
  const std::vector<uint8_t> second = Save();
  const auto a = KwPEvents(first), b = KwPEvents(second);
  // Events are compared up to the shorter list, so a difference is reported by its index and ID.
  // The counts and the raw bytes are compared afterwards and catch extra events and differences
  // outside the events.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ASSERT_EQ(a[i].ID, b[i].ID) << "event " << i;
    ASSERT_EQ(a[i].Value, b[i].Value) << "event " << i << " id " << int(a[i].ID);
    ASSERT_EQ(a[i].Payload, b[i].Payload) << "event " << i << " id " << int(a[i].ID);
  }
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(first == second);

  // What was read is the song that was written.
  ASSERT_EQ(ChanList().Count(), 5);
  EXPECT_EQ(ChanList().GetChannel(0)->UserName, "Kick");
  EXPECT_EQ(ChanList().GetChannel(0)->Volume, 9000);
  EXPECT_EQ(ChanList().GetChannel(0)->Sample->RootNote, 50);
  EXPECT_EQ(ChanList().GetChannel(2)->StoredPluginName(), "Synth One");
  EXPECT_EQ(ChanList().GetChannel(3)->LayerChildren, (std::vector<int32_t>{0, 1}));
  const TACArticulator& art = *ChanList().GetChannel(4)->Articulator;
  EXPECT_EQ(art.LFOLevel, 100);
  EXPECT_EQ(art.LFO->SpeedKnob, 30000);
  EXPECT_EQ(art.Envelope->Points.size(), 3u);
  EXPECT_EQ(PatternTable[2].Name, "Verse");
  EXPECT_EQ(PatternTable[5].Markers.size(), 1u);
  EXPECT_EQ(PatternNoteChannel(1, false)->Count, 2);
  EXPECT_EQ(FXTracks[1].Name, "Bass bus");
  EXPECT_EQ(FXTracks[1].Sends[3].Level, 9000);
  EXPECT_EQ(FXTracks[1].Pan, -100);
  EXPECT_EQ(MixerSlot(1, 0)->MixLevel, 6400);
  EXPECT_EQ(ProjectSettings.Author, "K. W\xc3\xa9" "ber");
  EXPECT_EQ(SongTempoMilli, 128500);
  EXPECT_EQ(BeatsPerBar, 3);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(PlaylistTrackTable[5].Name, "Beats");
  ASSERT_EQ(ControllerLinks.size(), 2u);  // a new project's pitch-bend link, then the song's
  EXPECT_EQ(ControllerLinks[0]->ControllerKey, 255);
  ASSERT_TRUE(ControllerLinks[1]->Formula);
  EXPECT_EQ(ControllerLinks[1]->Formula->Text(), "Input*2");
  EXPECT_EQ(ChanList().GetChannel(0)->StepGrid->StepLine(2)->At(2, 5), 30);
}

TEST_F(ProjectFile, WrittenVariants) {
  // An empty project still holds the playlist, as an empty event.
  const std::vector<uint8_t> empty = Save();
  // Stays false if the playlist event is absent and also if it has content, so both fail the
  // check.
  bool playlist = false;
  for (const auto& e : KwPEvents(empty))
    if (e.ID == evPlaylist) playlist = e.Payload.empty();
  EXPECT_TRUE(playlist);
  const std::vector<uint8_t> ids = Ids(empty);
  EXPECT_EQ(ids[0], evVersion);
  EXPECT_TRUE(Has(empty, evTempo) && Has(empty, evCurrentPattern));

  // A score file: the header, the chunk header, 199, 65 = 0 and 224.
  TNoteRecChannel score;
  score.AddNoteFields(0, 0x4000, 24, 60, 0x00400078, DefaultNoteBytes);
  const std::vector<uint8_t> scoreFile = Save(kwpScore, &score);
  const auto events = KwPEvents(scoreFile);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].ID, evVersion);
  EXPECT_EQ(events[1].ID, evNewPattern);
  EXPECT_EQ(events[1].Value, 0u);
  EXPECT_EQ(events[2].ID, evPatNotes);
  EXPECT_EQ(events[2].Payload.size(), 24u);
  // The sum is 22 for the headers, 1 + 1 + 7 for the version (ID, length, six characters and a
  // closing zero), 1 + 2 for the pattern number, and 1 + 1 + 24 for the single note: 60 bytes.
  EXPECT_EQ(scoreFile.size(), 22 + 1 + 1 + 7 + 3 + 1 + 1 + 24u);
  TNoteRecChannel none;
  // An empty score leaves the note event out, unlike a project, which writes its empty playlist.
  EXPECT_EQ(Ids(Save(kwpScore, &none)), (std::vector<uint8_t>{evVersion, evNewPattern}));

  // A mixer-track state file has no sends, input or output, nor any route's level, whatever
  // the track routes to; its look is written only where it differs from a new track's.
  int32_t track = 1;
  const struct {
    const char* Name;
    uint32_t Color;
    int32_t Icon;
    bool Routed;
  } looks[] = {{"", uint32_t(kDefaultTrackColour), 0, false}, {"Vox", 0x2040A0, 3, true}};
  // The first round has a new track's look and no routes, the second has both changed. That is why
  // Routed also serves below as the expected presence of the colour, icon and name events.
  for (const auto& l : looks) {
    SCOPED_TRACE(l.Name);
    FXTracks[1].Name = l.Name;
    FXTracks[1].Color = int32_t(l.Color);
    FXTracks[1].Icon = l.Icon;
    for (int32_t to : {4, 7, 9}) {
      FXTracks[1].Sends[to].On = l.Routed;
      // Levels are set in both rounds, so a level on a route that is switched off must not reach
      // the file either.
      FXTracks[1].Sends[to].Level = 1000 * to;
    }
    const std::vector<uint8_t> trackFile = Save(kwpMixerTrackState, &track);
    EXPECT_FALSE(Has(trackFile, evTrackSends) || Has(trackFile, evTrackInput) || Has(trackFile, evTrackOutput));
    for (uint8_t id : {evTrackColour, evTrackIcon, evTrackName}) EXPECT_EQ(Has(trackFile, id), l.Routed) << int(id);
    for (const auto& e : KwPEvents(trackFile)) {
      if (e.ID == evMixerValues) {
        // Each value takes 12 bytes. The 32 values make 384 bytes in both rounds, so the three
        // routes add nothing.
        EXPECT_EQ(e.Payload.size(), (10 * 2 + 3 + 9) * 12u);
      }
    }
  }
  // Puts the track back by hand to a new track's look and routes, so the channel part starts from
  // a plain mixer.
  FXTracks[1].Name.clear();
  FXTracks[1].Color = kDefaultTrackColour;
  FXTracks[1].Icon = 0;
  for (int32_t to : {4, 7, 9}) FXTracks[1].Sends[to] = TFXSend();

  // A layer's channel state: one record per child, no project-only events.
  TPublicChannel* a = AddChannel(-1, 0);
  AddChannel(-1, 0);
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->SetKind(ckLayer, false);
  layer->LayerChildren = {0, 1};
  // The compact row and the step are set only to show that a channel state leaves them out.
  a->CompactRow = 1;
  a->StepGrid->SetStepLineValue(3, 0, 1, kStepSwitchLane);
  const std::vector<uint8_t> state = Save(kwpChannelState, layer);
  const std::vector<uint8_t> stateIds = Ids(state);
  // Three channels are written, the layer and its two children, which takes the place of the child
  // list a project would hold.
  EXPECT_EQ(std::count(stateIds.begin(), stateIds.end(), evNewChannel), 3);
  EXPECT_FALSE(Has(state, evChanCompact) || Has(state, evLayerChild) || Has(state, evStepSwitch) ||
               Has(state, evNewPattern));
}

TEST_F(ProjectFile, ReaderResults) {
  // One byte less than the two headers need.
  EXPECT_EQ(Load(std::vector<uint8_t>(21, 0)), kKwPNotThisFormat);
  EXPECT_EQ(KwPLoadFromFile(Dir.File("missing.kwp"), kwpProject, nullptr), kKwPException);
  std::vector<uint8_t> bad = TKwPBuilder(kwpProject).Version("12.0.0").Done();
  // Byte 15 is inside the data tag, which starts at 14, so the file header is still intact.
  bad[15] = 'x';
  EXPECT_EQ(Load(bad), kKwPNotThisFormat);
  // The second argument is the header's PPQ. Values of 0 and 3 are refused, while the next case
  // reads 16, 48 and 96.
  EXPECT_EQ(Load(TKwPBuilder(kwpProject, 0).Version("12.0.0").Done()), kKwPNotThisFormat);
  EXPECT_EQ(Load(TKwPBuilder(kwpProject, 3).Version("12.0.0").Done()), kKwPNotThisFormat);

  ClearDebugLog();
  EXPECT_EQ(Load(TKwPBuilder(kwpScore).Version("12.0.0").Done(), kwpProject), kKwPKindMismatch);
  EXPECT_EQ(DebugLogLines().back(), "Project format is not compatible with target, aborting");

  // A plugin-state file read as a channel state: an effect's record meets a channel.
  TPublicChannel* channel = AddChannel(-1, 0);
  TKwPPluginRecord rec{};
  rec.PluginKind = 2;
  const auto plugin = TKwPBuilder(kwpPluginState).Version("12.0.0").Utf16(evPluginName, "Fx").Data(evPluginRecord, &rec, 52).Done();
  EXPECT_EQ(Load(plugin, kwpChannelState, channel), kKwPKindMismatch);
  // Although the load is refused, LoadedFileFormat tells the caller that the file held an effect,
  // and the channel is given no plugin.
  EXPECT_EQ(LoadedFileFormat, kwpHoldsEffect);
  EXPECT_EQ(channel->Plugin, nullptr);
}

TEST_F(ProjectFile, ReaderChecksWhatItReads) {
  // Score positions follow the header's PPQ; 16 stands for the song's.
  for (uint16_t ppq : {16, 48, 96}) {
    TNoteEvent n{};
    n.Pos = 24;
    n.Length = 24;
    n.SetId(0x4000);
    TNoteRecChannel score;
    ASSERT_EQ(Load(TKwPBuilder(kwpScore, ppq).Version("12.0.0").Word(evNewPattern, 0).Data(evPatNotes, &n, 24).Done(),
                   kwpScore, &score),
              kKwPDone);
    ASSERT_EQ(score.Count, 1);
    EXPECT_EQ(score.Note(0)->Pos, ppq == 48 ? 48 : 24) << ppq;
  }

  // Only the first 20 bytes go into the file. They still include the track and slot, so the reader
  // can find the effect's place.
  TKwPPluginRecord shortRec{};
  shortRec.Track = 3;
  shortRec.Slot = 2;
  // All bytes but the first are zero, yet both tensions are expected to read as -101, and of the
  // first byte 0x49 only the lowest bit shows up in EnvFlags.
  uint8_t set[67] = {};
  set[0] = 0x48 | 0x01;
  uint8_t xy[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  TKwPPLTrackRecord far{};
  // Track 200 is outside the playlist table. The name event that follows must be dropped with it
  // rather than land on another track, which the loop at the end checks.
  far.Track = 200;
  far.Colour = 0x111111;
  // Events apply to the pattern, channel or plugin named before them, so their order is part of
  // the test. Out-of-range numbers are clamped for patterns (5000 and 1500 both become 999) and
  // for the time signature (0 becomes 1), while channel 40000 is not created at all.
  const auto file = TKwPBuilder(kwpProject)
                        .Version("12.0.0")
                        .Word(evCurrentPattern, 5000)
                        .Byte(evBeatsPerBar, 0)
                        .Byte(evStepsPerBeat, 0)
                        .Word(evNewPattern, 1500)
                        .Utf16(evPatName, "Far")
                        .Data(245, "xyz", 3)
                        .Utf16(evPatName, "Still far")
                        .Word(evNewChannel, 0)
                        .Data(evEnvLFOSet, set, sizeof set)
                        .Data(evModXYOld, xy, sizeof xy)
                        .Word(evNewChannel, 40000)
                        .Byte(evChanEnabled, 0)
                        .Utf16(evPluginName, "P")
                        .Data(evPluginRecord, &shortRec, 20)
                        .Data(evPLTrackRecord, &far, sizeof far)
                        .Utf16(evPLTrackName, "nowhere")
                        .Done();
  ASSERT_EQ(Load(file), kKwPDone);
  EXPECT_EQ(CurrentPattern, 999);
  EXPECT_EQ(BeatsPerBar, 1);
  EXPECT_EQ(StepsPerBeat, 1);
  EXPECT_EQ(PatternTable[999].Name, "Still far");  // ids 240-255 are passed over
  ASSERT_EQ(ChanList().Count(), 1);
  const TEnvLFOParams& env = ChanList().GetChannel(0)->Sample->EnvLFO[0];
  EXPECT_EQ(env.AttackTension, -101);
  EXPECT_EQ(env.DecayTension, -101);
  EXPECT_EQ(env.EnvFlags, 1);
  EXPECT_EQ(ChanList().GetChannel(0)->ModX, 1);
  EXPECT_EQ(ChanList().GetChannel(0)->ModY, 2);
  EXPECT_EQ(ChanList().GetChannel(0)->Enabled, 1);  // the 40000th channel's record was passed over
  // A plugin record of 20 bytes reads as an effect whose editor is shown.
  EXPECT_EQ(MixerSlot(3, 2)->StoredPluginName(), "P");
  EXPECT_EQ(MixerSlot(3, 2)->EditorFlags, 1);
  for (int t = 0; t < kPlaylistTracks; ++t) EXPECT_NE(PlaylistTrackTable[t].Name, "nowhere");
}

// The song a damaged load must leave alone: its tempo and its channels' names.
struct TSongPrint {
  int32_t TempoMilli;
  std::vector<std::string> Names;
  // Compares the tempo and then the names in order, so a lost, added or renamed channel makes two
  // prints differ.
  bool operator==(const TSongPrint&) const = default;
};

TSongPrint PrintSong() {
  TSongPrint p{SongTempoMilli, {}};
  for (int32_t i = 0; i < ChanList().Count(); ++i) p.Names.push_back(ChanList().GetChannel(i)->UserName);
  return p;
}

TEST_F(ProjectFile, ADamagedFileNeverReplacesTheSong) {
  // The file to damage: a song of two named channels at 99 BPM.
  ProcessEventValue(kTempoID, 99000, REC_Apply);
  AddChannel(-1, 0)->SetName("Other kick");
  AddChannel(-1, 0)->SetName("Other bass");
  // Taken before ClearProject, because the bytes have to hold the 99 BPM song and not the one
  // built next.
  std::vector<uint8_t> good = Save();
  ClearProject();
  // The song before each load: 128.5 BPM, three channels.
  ProcessEventValue(kTempoID, 128500, REC_Apply);
  for (const char* name : {"Kick", "Snare", "Hat"}) AddChannel(-1, 0)->SetName(name);
  const TSongPrint before = PrintSong();

  // Changes only the declared length and leaves the bytes alone. The sum is done in 64 bits, so a
  // delta of -1 does not pass through unsigned arithmetic.
  auto withChunkLength = [&](int64_t delta) {
    std::vector<uint8_t> f = good;
    const uint32_t n = static_cast<uint32_t>(int64_t(f.size()) - 22 + delta);
    std::memcpy(f.data() + 18, &n, 4);
    return f;
  };
  // A last event that says 10 bytes where the chunk holds 3.
  auto withLongEvent = [&] {
    std::vector<uint8_t> f = good;
    f.insert(f.end(), {evTitle, 10, 'a', 0, 0});
    // The chunk length is brought up to date with the five added bytes, so the event's own length
    // is the only thing wrong with this file.
    const uint32_t n = static_cast<uint32_t>(f.size() - 22);
    std::memcpy(f.data() + 18, &n, 4);
    return f;
  };
  // In the three cut files the declared length exceeds the bytes left. The next two have complete
  // bytes but a length off by one, and the last has a correct chunk length around a bad event.
  const struct {
    const char* What;
    std::vector<uint8_t> File;
  } cases[] = {
      {"cut in the data chunk's header", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
      {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
      {"cut one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"a chunk length past the end", withChunkLength(1)},
      {"a chunk end inside an event", withChunkLength(-1)},
      {"an event length past its chunk", withLongEvent()},
  };
  // One name serves all cases: each write truncates the file, and the unnamed stream closes at the
  // end of its statement, so the bytes are on disk before the load opens it.
  const std::string file = Dir.File("damaged.kwp");
  for (const auto& c : cases) {
    // Guards the case itself: if the file were undamaged, the refusal below would mean nothing.
    ASSERT_NE(c.File, good) << c.What;
    // Cleared before each of the two loads, so the count of one box belongs to that load alone.
    Box.Shown.clear();
    EXPECT_EQ(Load(c.File), kKwPNotThisFormat) << c.What;
    EXPECT_EQ(PrintSong(), before) << c.What;
    ASSERT_EQ(Box.Shown.size(), 1u) << c.What;
    EXPECT_NE(Box.Shown[0].find("damaged"), std::string::npos) << c.What;
    // Through the file entry point the message names the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.File.data()), long(c.File.size()));
    Box.Shown.clear();
    EXPECT_EQ(KwPLoadFromFile(file, kwpProject, nullptr), kKwPNotThisFormat) << c.What;
    EXPECT_EQ(PrintSong(), before) << c.What;
    ASSERT_EQ(Box.Shown.size(), 1u) << c.What;
    EXPECT_NE(Box.Shown[0].find(file), std::string::npos) << c.What;
  }
  // Whatever follows the data chunk's declared end is not read.
  std::vector<uint8_t> trailed = good;
  const auto extra = TKwPBuilder(kwpProject).Utf16(evTitle, "Not read").Done();
  // Skips the second file's 22 header bytes and appends only its events. The chunk length of the
  // first file is unchanged, so they lie beyond its declared end.
  trailed.insert(trailed.end(), extra.begin() + 22, extra.end());
  ASSERT_EQ(Load(trailed), kKwPDone);
  EXPECT_EQ(PrintSong(), (TSongPrint{99000, {"Other kick", "Other bass"}}));
  EXPECT_NE(ProjectSettings.Title, "Not read");
  // A state file is checked the same way: the channel keeps its settings.
  TPublicChannel* target = ChanList().GetChannel(0);
  target->Volume = 1234;
  // The state comes from the other channel, whose name and volume differ from the target's, so
  // even a partial read would show.
  std::vector<uint8_t> state = Save(kwpChannelState, ChanList().GetChannel(1));
  state.resize(state.size() - 1);
  EXPECT_EQ(Load(state, kwpChannelState, target), kKwPNotThisFormat);
  EXPECT_EQ(target->Volume, 1234);
  EXPECT_EQ(target->UserName, "Other kick");
}

TEST_F(ProjectFile, PluginStatesOfEveryFormKeepTheirBytes) {
  TKwPPluginRecord params{}, kind1{};
  params.PluginKind = 0;
  params.Flags = kpfChannel;
  kind1.PluginKind = 1;
  kind1.Track = 2;
  kind1.Slot = 3;
  // Twelve bytes of state, read as three 32-bit parameters. Parameter 2 must come back as 700000
  // from the channel's holder, and all twelve bytes must be saved again unchanged.
  const int32_t values[3] = {5, -6, 700000};
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  const auto file = TKwPBuilder(kwpProject)
                        .Version("12.0.0")
                        .Word(evNewChannel, 0)
                        .Byte(evChanKind, ckPlugin)
                        .Utf16(evPluginName, "Old Synth")
                        .Data(evPluginRecord, &params, sizeof params)
                        .Data(evPluginState, values, sizeof values)
                        .Utf16(evPluginName, "Old Delay")
                        .Data(evPluginRecord, &kind1, sizeof kind1)
                        .Data(evPluginState, bytes, sizeof bytes)
                        .Done();
  ASSERT_EQ(Load(file), kKwPDone);
  ASSERT_EQ(ChanList().Count(), 1);
  EXPECT_EQ(ChanList().GetChannel(0)->StateObject()->ProcessParam(2, 0, REC_ReadBack), 700000);
  const std::vector<uint8_t> saved = Save();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;  // plugin kind, state
  const auto events = KwPEvents(saved);
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].ID != evPluginRecord) continue;
    TKwPPluginRecord rec{};
    std::memcpy(&rec, events[i].Payload.data(), sizeof rec);
    // Looks for the state that belongs to this record and stops at the next record, so a plugin
    // without a state is not paired with the state of the one after it.
    size_t k = i + 1;
    while (k < events.size() && events[k].ID != evPluginState && events[k].ID != evPluginRecord) ++k;
    if (k < events.size() && events[k].ID == evPluginState) records.push_back({rec.PluginKind, events[k].Payload});
  }
  ASSERT_EQ(records.size(), 2u);
  // Channel plugins are written before mixer effects, so kind 0 comes first.
  EXPECT_EQ(records[0].first, 0);
  EXPECT_EQ(records[0].second, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(values),
                                                    reinterpret_cast<const uint8_t*>(values) + sizeof values));
  EXPECT_EQ(records[1].first, 1);
  EXPECT_EQ(records[1].second, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
}

TEST_F(ProjectFile, ALinkFormulaAfterALinkResetWritesNowhere) {
  TKwPLinkRecord rec{4194304 + 7, 0, 0x10000, 0, 469};
  const auto file = TKwPBuilder(kwpProject)
                        .Version("12.0.0")
                        .Data(evControllerLink, &rec, sizeof rec)
                        .Utf16(evVersion, "12.0.0")  // a second version text empties the first list
                        .Utf16(evLinkFormula, "Input*2")
                        .Data(evControllerLink, &rec, sizeof rec)
                        .Utf16(evLinkFormula, "1-Input")
                        .Done();
  ASSERT_EQ(Load(file), kKwPDone);
  // The second version text removed the first link, so "Input*2" has no link to go to. Only the
  // link added afterwards remains, and it takes the formula that follows it.
  ASSERT_EQ(ControllerLinks.size(), 1u);
  ASSERT_TRUE(ControllerLinks[0]->Formula);
  EXPECT_EQ(ControllerLinks[0]->Formula->Text(), "1-Input");
}

TEST_F(ProjectFile, LinksRoundTripAsTwentyBytesFollowedByTheirFormulaText) {
  // The fields are key, link value, event ID, flags and speed. This key is expected to read as
  // 16908604, which is 0x1020000 + 316.
  const TKwPLinkRecord full{MakeControllerKey(3, 2, 316), 0x1234, 0x10004, 2 | (lmLatch << 8), 100};
  const int32_t shortLink[2] = {0x20000, 77};  // key and reserved only
  const auto file = TKwPBuilder(kwpProject)
                        .Version("12.0.0")
                        .Utf16(evLinkFormula, "Input*3")  // before any link: ignored
                        .Data(evControllerLink, &full, sizeof full)
                        .Utf16(evLinkFormula, "1-Input")
                        .Data(evInternalLink, shortLink, sizeof shortLink)
                        .Done();
  ASSERT_EQ(Load(file), kKwPDone);
  ASSERT_EQ(ControllerLinks.size(), 1u);
  ASSERT_EQ(InternalLinks.size(), 1u);
  const TRemoteControl& c = *ControllerLinks[0];
  // The flags gain bit 4 on reading, and the internal link below has 8. These are the numbers
  // BuildSong hands to NewRemoteControl for the two lists.
  EXPECT_EQ((std::vector<int32_t>{c.ControllerKey, c.LinkValue, c.EventID, c.Flags, c.Speed}),
            (std::vector<int32_t>{16908604, 0x1234, 0x10004, 2 | 4 | (lmLatch << 8), 100}));
  ASSERT_TRUE(c.Formula);
  EXPECT_EQ(c.Formula->Text(), "1-Input");
  // Only "1-Input" is held. The formula that came before any link left nothing behind.
  EXPECT_EQ(SharedFormulas.size(), 1u);
  const TRemoteControl& i = *InternalLinks[0];
  EXPECT_EQ((std::vector<int32_t>{i.ControllerKey, i.LinkValue, i.EventID, i.Flags, i.Speed}),
            (std::vector<int32_t>{0x20000, 77, 0, 8, 469}));  // the rest as a new link has it

  // Written back: 20 little-endian bytes each, the formula's text after its link.
  std::vector<test::TKwPEvent> links;
  for (const auto& e : KwPEvents(Save()))
    if (e.ID == evControllerLink || e.ID == evInternalLink || e.ID == evLinkFormula) links.push_back(e);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].ID, evControllerLink);
  const int32_t written[5] = {16908604, 0x1234, 0x10004, 2 | 4 | (lmLatch << 8), 100};
  EXPECT_EQ(links[0].Payload, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(written),
                                                   reinterpret_cast<const uint8_t*>(written) + 20));
  EXPECT_EQ(links[1].ID, evLinkFormula);
  EXPECT_EQ(links[2].ID, evInternalLink);
  EXPECT_EQ(links[2].Payload.size(), 20u);

  // Versions below 4.6.1 kept the speed in an older scale.
  for (const char* version : {"4.6.0", "4.6.1"}) {
    const auto old = TKwPBuilder(kwpProject).Version(version).Data(evControllerLink, &full, sizeof full).Done();
    ASSERT_EQ(Load(old), kKwPDone);
    ASSERT_FALSE(ControllerLinks.empty());
    // The loaded link stands last in the list, whatever a new project put there before it. A speed
    // of 100 turns into -400 for 4.6.0 and is kept for 4.6.1.
    EXPECT_EQ(ControllerLinks.back()->Speed, std::string(version) == "4.6.0" ? -400 : 100) << version;
  }
}

TEST_F(ProjectFile, MixerTrackRecordsStopAtTheLastTrack) {
  TKwPBuilder b(kwpProject);
  b.Version("12.0.0");
  // The output event ends a track's group, so name n goes to track n. The names T105 to T109 have
  // no track left and must not overwrite the last one, 104.
  for (int t = 0; t < 110; ++t) b.Utf16(evTrackName, "T" + std::to_string(t)).DWord(evTrackOutput, 0xFFFFFFFF);
  ASSERT_EQ(Load(b.Done()), kKwPDone);
  EXPECT_EQ(FXTracks[0].Name, "T0");
  EXPECT_EQ(FXTracks[104].Name, "T104");
}

TEST_F(ProjectFile, ANewerFileAsksBeforeAnythingChanges) {
  BuildSong();
  const std::vector<uint8_t> before = Save();
  // The version comes after a channel and a title, so a reader that applied events as it met them
  // would already have changed the song before asking.
  const auto file = TKwPBuilder(kwpProject).Word(evNewChannel, 0).Ansi(evTitle, "Newer").Version("12.0.1").Done();
  Box.Answers = {IDNO};
  // An arbitrary value that differs from the 31 a finished read leaves, so it shows whether the
  // declined load touched the flags.
  WalkFlags = 7;
  EXPECT_EQ(Load(file), kKwPDeclined);
  ASSERT_EQ(Box.Shown.size(), 1u);
  EXPECT_NE(Box.Shown[0].find("more recent version of Veldane (|12.0.1|) than yours (|12.0.0|)"), std::string::npos);
  EXPECT_EQ(Save(), before);  // the version stands after other records: the question still came first
  EXPECT_EQ(WalkFlags, 7);
  // A channel's state of a newer version is declined the same way.
  Box.Answers = {IDNO};
  const auto state = TKwPBuilder(kwpChannelState).Version("13.0.0").Utf16(evHolderName, "Other").Done();
  EXPECT_EQ(Load(state, kwpChannelState, ChanList().GetChannel(0)), kKwPDeclined);
  EXPECT_EQ(Save(), before);
  Box.Answers = {IDYES};
  EXPECT_EQ(Load(file), kKwPDone);
  EXPECT_EQ(ProjectSettings.Title, "Newer");
  // Once the program is as new as the file no question is due, so no answer is scripted and the
  // box must stay unused.
  ProgramVersionText = "12.0.1";
  Box.Shown.clear();
  EXPECT_EQ(Load(file), kKwPDone);
  EXPECT_TRUE(Box.Shown.empty());
}

// Hooks whose play-mode button raises, as a window might while a project is read.
class TRaisingHooks : public TTransportHooks {
 public:
  // Called when the song mode event is applied, so the exception leaves from the middle of the
  // read.
  void ShowPlayMode(bool) override { throw std::runtime_error("the window went away"); }
};

TEST_F(ProjectFile, AReadThatRaisesLeavesUpdatesAndWalksAsAfterAnyRead) {
  TRaisingHooks hooks;
  TTransportHooks* previous = SetTransportHooks(&hooks);
  const auto file = TKwPBuilder(kwpProject).Version("12.0.0").Byte(evSongMode, 1).Done();
  EXPECT_THROW(Load(file), std::runtime_error);
  // The hooks object is local, so the earlier hooks must be back before it goes out of scope.
  // EXPECT_THROW does not end the case, so this line is reached even if the check fails.
  SetTransportHooks(previous);
  EXPECT_FALSE(GUIUpdatesSuspended.load());
  EXPECT_EQ(WalkFlags, 31);
}

TEST_F(ProjectFile, AnOlderProjectWithAnsiTextsKeepsItsPlaylistItems) {
  const std::string path = KW_TEST_DATA_DIR "/projects/older-ansi-texts.kwp";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(KwPLoadFromFile(path, kwpProject, nullptr), kKwPDone);
  // Returns an empty list when there is no playlist event. The size checks below then fail instead
  // of comparing nothing with nothing.
  auto playlist = [](const std::vector<uint8_t>& file) {
    for (const auto& e : KwPEvents(file))
      if (e.ID == evPlaylist) return e.Payload;
    return std::vector<uint8_t>();
  };
  const std::vector<uint8_t> before = playlist(original), after = playlist(Save());
  ASSERT_EQ(after.size(), before.size());
  // At least one 32-byte item is needed, otherwise the loop would pass without checking anything.
  ASSERT_GE(before.size(), 32u);
  for (size_t item = 0; item < before.size() / 32; ++item) {
    int32_t lengthBefore, lengthAfter;
    // An item's length is the 32-bit number at offset 8. Lengths are compared one by one first, so
    // a failure names the item before the whole payloads are compared.
    std::memcpy(&lengthBefore, before.data() + item * 32 + 8, 4);
    std::memcpy(&lengthAfter, after.data() + item * 32 + 8, 4);
    EXPECT_EQ(lengthAfter, lengthBefore) << "item " << item;
  }
  EXPECT_EQ(after, before);
}

TEST_F(ProjectFile, OlderFilesAreConverted) {
  // The three pairs fit y * 256 / 160 with a cap at 255: 80 gives 128, and 160 would give 256 but
  // is held at 255.
  EXPECT_EQ(KwPLegacyModY(80), 128);
  EXPECT_EQ(KwPLegacyModY(0), 0);
  EXPECT_EQ(KwPLegacyModY(160), 255);

  struct Case {
    const char* version;
    int32_t volume, stretchMode;
    int32_t sendTarget;  // the track the send L 8002 of track 1 reaches
    int32_t sendLevel;
  };
  // Each file holds volume 100, stretch mode 12 and a send to track 2. Below 5.3.7 the volume and
  // the send level become 100 * 100 = 10000, and below 11.5.13 the mode becomes 5. Only the oldest
  // version moves the send, to 2 + 65 + 35 = 102.
  const Case cases[] = {
      {"5.3.4", 10000, 5, 102, 10000},  // 5.3.5: + 65, then 8.5.0: + 35; 5.3.7: times 100
      {"5.3.6", 10000, 5, 2, 10000},    // 5.3.7 but not 5.3.5
      {"11.5.12", 100, 5, 2, 100},
      {"11.5.13", 100, 12, 2, 100},     // nothing
  };
  for (const Case& c : cases) {
    // Clears the send levels of the case before, which could otherwise satisfy the check on
    // another target.
    ClearProject();
    TChannelBlock block;
    block.StretchMode = 12;
    TKwPSoundSettings sound{64, 100, 0, 256, 0, 0};
    // The ID is built from parts: 1 << 22 selects mixer track 1, and 8002 is its send to track 2.
    const TRecEvent send{0, kMixerIDBase + (1 << 22) + 8002, 100};
    const auto file = TKwPBuilder(kwpProject)
                          .Version(c.version)
                          .Word(evNewChannel, 0)
                          .Data(evSoundSettings, &sound, sizeof sound)
                          .Data(evChannelBlock, &block, sizeof block)
                          .Data(evMixerValues, &send, sizeof send)
                          .Done();
    ASSERT_EQ(Load(file), kKwPDone) << c.version;
    const TPublicChannel* ch = ChanList().GetChannel(0);
    EXPECT_EQ(ch->Volume, c.volume) << c.version;
    EXPECT_EQ(ch->Block.StretchMode, c.stretchMode) << c.version;
    EXPECT_EQ(FXTracks[1].Sends[c.sendTarget].Level, c.sendLevel) << c.version;
  }
}

TEST_F(ProjectFile, AChannelClonesThroughAMemoryStream) {
  TPublicChannel* source = AddChannel(-1, 0);
  source->SetKind(ckPlugin, false);
  source->KeepMissingPlugin("Synth One", pkNative);
  TReadOnlyMemoryStream state("\x05\x06", 2);
  source->StateObject()->StateOperation(state, psLoad);
  source->Volume = 7777;
  source->Block.ArpRepeat = 4;
  source->MixerTrack = 9;
  source->CompactRow = 1;
  TMemoryStream stream;
  ASSERT_EQ(KwPSaveToStream(stream, kwpChannelState, source), kKwPDone);
  TPublicChannel* clone = AddChannel(-1, 0);
  // Saving leaves the stream at its end, so it has to be rewound before it can be read.
  stream.SetPosition(0);
  ASSERT_EQ(KwPLoadFromStream(stream, kwpChannelState, clone), kKwPDone);
  EXPECT_EQ(clone->Kind, ckPlugin);
  EXPECT_EQ(clone->Volume, 7777);
  EXPECT_EQ(clone->Block.ArpRepeat, 4);
  EXPECT_EQ(clone->MixerTrack, 9);
  EXPECT_EQ(clone->CompactRow, 0);  // a project-only setting
  TMemoryStream cloneState;
  clone->StateObject()->StateOperation(cloneState, psSave);
  // The state bytes travel with the clone even though the plugin is not installed.
  EXPECT_EQ(cloneState.Bytes(), (std::vector<uint8_t>{5, 6}));

  // A layer brings its children along as new channels after it.
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->SetKind(ckLayer, false);
  layer->LayerChildren = {0};
  TMemoryStream layerStream;
  ASSERT_EQ(KwPSaveToStream(layerStream, kwpChannelState, layer), kKwPDone);
  TPublicChannel* target = AddChannel(-1, 0);
  layerStream.SetPosition(0);
  // A global switch, so it is turned off again after the load. While it is on, the target keeps
  // its own mixer track 4 instead of the one in the file.
  KeepChannelMixerTrack = true;  // the channel's own loader keeps its mixer track
  target->MixerTrack = 4;
  ASSERT_EQ(KwPLoadFromStream(layerStream, kwpChannelState, target), kKwPDone);
  KeepChannelMixerTrack = false;
  EXPECT_EQ(target->MixerTrack, 4);
  ASSERT_EQ(ChanList().Count(), 5);
  EXPECT_EQ(target->Kind, ckLayer);
  // Channels 0 to 3 are the source, the clone, the layer and the target. The child is created
  // after them as channel 4, and the target lists that copy instead of the old child 0.
  EXPECT_EQ(target->LayerChildren, (std::vector<int32_t>{4}));
  EXPECT_EQ(ChanList().GetChannel(4)->Volume, 7777);
}

// A plugin that fails while saving its state.
class TThrowingPlugin : public TStoredPluginObject {
 public:
  TThrowingPlugin() : TStoredPluginObject("Broken") {}
  // Only saving fails; other modes go to the stored plugin's own code, so the object can otherwise
  // be used like any holder.
  void StateOperation(TStream& stream, int32_t mode) override {
    if (mode == psSave) throw std::runtime_error("plugin crashed");
    TStoredPluginObject::StateOperation(stream, mode);
  }
};

// A file that cannot be opened reads as an empty string, so callers must check the size before
// they rely on a comparison.
std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(ProjectFile, SavesNeverDamageThePreviousFile) {
  const std::string file = Dir.File("song.kwp");
  ASSERT_EQ(KwPSaveToFile(file, kwpProject, nullptr, true), kKwPDone);
  const std::string before = ReadFile(file);
  // Requires more than the bare headers. Two failed reads would also compare equal at the end of
  // the case.
  ASSERT_GT(before.size(), 22u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);  // no temporary file left
  ASSERT_EQ(KwPLoadFromFile(file, kwpProject, nullptr), kKwPDone);

  // A private project stays private when it is saved again.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A save writes a new file that takes the place of the old one, so the narrower permissions
  // survive only if they are carried over.
  ASSERT_EQ(KwPSaveToFile(file, kwpProject, nullptr, true), kKwPDone);
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A folder where nothing can be created: result 3.
  std::ofstream(Dir.File("blocker")) << "x";
  // "blocker" is a plain file, so no path below it can be created, whatever rights the user
  // running the test has.
  EXPECT_EQ(KwPSaveToFile(Dir.File("blocker/song.kwp"), kwpProject, nullptr, true), kKwPException);

  // A plugin that fails: result 4, the new file stays beside the old one, which is untouched.
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckPlugin, false);
  // Put in directly, together with its kind and name, so that the save meets a loaded plugin whose
  // state call throws.
  c->Plugin = std::make_unique<TThrowingPlugin>();
  c->PluginKind = pkNative;
  c->PluginName = "Broken";
  EXPECT_EQ(KwPSaveToFile(file, kwpProject, nullptr, true), kKwPPluginFailed);
  // Exactly one box in the whole case, so neither the successful saves nor the failed folder
  // showed any.
  ASSERT_EQ(Box.Shown.size(), 1u);
  EXPECT_NE(Box.Shown[0].find("The |Broken| plugin has caused a critical error while saving its state."),
            std::string::npos);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 3);  // the file, the blocker, the new file
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(ProjectFile, APluginThatIsNotInstalledKeepsItsRecordAndState) {
  // Starts with all fields zero, so the comparison with the saved record covers the fields that
  // are not set here too.
  TKwPPluginRecord rec{};
  rec.PluginKind = 2;
  rec.Track = 4;
  rec.Slot = 1;
  rec.Flags = 0x100;
  const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
  const auto file = TKwPBuilder(kwpProject)
                        .Version("12.0.0")
                        .Utf16(evPluginName, "Not Installed")
                        .Data(evPluginRecord, &rec, sizeof rec)
                        .Utf16(evHolderName, "My delay")
                        .Data(evPluginState, bytes, sizeof bytes)
                        .Done();
  ASSERT_EQ(Load(file), kKwPDone);
  TPluginRack* slot = MixerSlot(4, 1);
  // The slot counts as not loaded and has no plugin object, yet it keeps the plugin's name, the
  // user's name and, as the save below shows, the state.
  EXPECT_FALSE(slot->IsLoaded());
  EXPECT_EQ(slot->Plugin, nullptr);
  EXPECT_EQ(slot->StoredPluginName(), "Not Installed");
  EXPECT_EQ(slot->UserName, "My delay");
  ASSERT_EQ(Box.Shown.size(), 1u);  // the missing plugin's warning
  EXPECT_NE(Box.Shown[0].find("|Not Installed| plugin could not be found."), std::string::npos);
  const auto events = KwPEvents(Save());
  int found = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].ID != evPluginRecord) continue;
    TKwPPluginRecord saved{};
    std::memcpy(&saved, events[i].Payload.data(), sizeof saved);
    // Other plugin records in the file are passed over; only the effect in track 4, slot 1 is
    // compared.
    if (saved.Track != 4 || saved.Slot != 1) continue;
    ++found;
    // The whole record must come back byte for byte, including the flag 0x100, although no plugin
    // was there to interpret it.
    EXPECT_EQ(std::memcmp(&saved, &rec, sizeof rec), 0);
    size_t k = i + 1;
    while (k < events.size() && events[k].ID != evPluginState) ++k;
    // Must be fatal, since k is used as an index on the next line.
    ASSERT_LT(k, events.size());
    EXPECT_EQ(events[k].Payload, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  }
  // Without this count the case would pass if the record had not been written at all. It also
  // rules out a second copy.
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace kw
