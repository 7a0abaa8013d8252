// A mobile app project imported into a new song: channels, patterns and playlist tracks per
// known instrument, names, notes with pads and pitch bends, mixer tracks, effect parameters,
// audio track files, and the messages of a failed or incomplete import.
#include "song/MobileImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/PluginObject.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/KwMobileTestFiles.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongFixture.h"
#include "song/SongReset.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using test::TKwmFile;

// The parent folders are created first, because opening an ofstream doesn't create them. Binary
// mode keeps the line ends as they are given.
void WriteText(const std::string& file, const std::string& text) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A plugin that records the parameters it is given.
class TRecordingPlugin : public TStoredPluginObject {
 public:
  TRecordingPlugin() : TStoredPluginObject("recorder") {}
  // Returns the value unchanged and keeps the calls in the order they come, so a test can compare
  // both the parameter indexes and their order. Mode holds what the latest call passed.
  int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) override {
    Set.push_back({index, value});
    Mode = mode;
    return value;
  }
  std::vector<std::pair<int32_t, int32_t>> Set;
  uint32_t Mode = 0;
};

// Runs the imports against a temporary program folder that holds three instrument files and a
// template song. The scripted message boxes take the place of real ones, and what they showed is
// left in boxes.Shown.
class MobileImport : public SongFixture {
 protected:
  // The program folder is a global, so its old value is kept before it is pointed at the temporary
  // one. The instrument ids 100, 300 and 400 written here are the ones the tracks below ask for;
  // 999 has no file and stands for an unknown instrument.
  void SetUp() override {
    SongFixture::SetUp();
    savedProgram = ProgramFolders.Program;
    ProgramFolders.Program = program.Path() + "/";
    const std::string mobile = program.Path() + "/Data/System/Kw Mobile/";
    WriteText(mobile + "Instruments/Piano.ini", "[HEADER]\nid=100\nname=Piano\n");
    WriteText(mobile + "Instruments/Bass.ini", "[HEADER]\nid=300\nname=Bass\n");
    WriteText(mobile + "Instruments/Kit.ini", "[HEADER]\nid=400\nname=Kit\n");
    // The template song holds three channels.
    ClearProject();
    // The template is made from the live song: three channels are added, saved as song.kwp and
    // cleared again. Template names found after an import therefore come from the file and not
    // from leftovers.
    for (int i = 0; i < 3; ++i) AddChannel(-1, 0)->SetName("Template " + std::to_string(i));
    ASSERT_EQ(KwPSaveToFile(mobile + "song.kwp", kwpProject, nullptr, false), kKwPDone);
    ClearProject();
  }
  // Clears the song while the temporary folder is still set, then puts the old folder back before
  // the base fixture is taken down.
  void TearDown() override {
    ClearProject();
    ProgramFolders.Program = savedProgram;
    SongFixture::TearDown();
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete on
  // disk when the path is returned. The file name matters: "song.kwm" gives the project title
  // "song".
  std::string Write(const TKwmFile& file, const std::string& name = "song.kwm") {
    const std::string path = project.File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Out.Bytes.data()), static_cast<long>(file.Out.Bytes.size()));
    return path;
  }
  // The pattern keeps ownership of its notes; the pointer is null for a pattern that has none.
  static TNoteRecChannel* Notes(int pattern) { return PatternTable[pattern].Notes.get(); }

  test::TTempDir program, project;
  test::TScriptedMsgBox boxes;
  std::string savedProgram;
};

// The unknown track in the middle shows how the two numberings differ. It leaves channel 1 as the
// template had it, so Bass stays on channel 2, but it uses up no pattern, so the Bass notes land
// in pattern 2 and pattern 3 is empty.
TEST_F(MobileImport, TracksOfKnownInstrumentsFillTheirChannelsAndPatterns) {
  TKwmFile file;
  file.Head(4, 48, 192, 130, 3);
  file.Track(1, 0, 100, u"Lead").Notes(1, {{0, 48, 48, 100, {}}});
  file.Track(2, 0, 999, u"Unknown").Notes(2, {{0, 48, 50, 100, {}}});
  file.Track(3, 0, 300, u"Low").Notes(3, {{48, 24, 36, 90, {}}});
  EXPECT_EQ(ImportMobileProject(Write(file)), TMobileImportResult::Imported);
  // The message is evaluated only when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front();
  ASSERT_EQ(ChanList().Count(), 3);
  EXPECT_EQ(ChanList().GetChannel(0)->GetName(1), "Piano");
  EXPECT_EQ(ChanList().GetChannel(1)->GetName(1), "Template 1");
  EXPECT_EQ(ChanList().GetChannel(2)->GetName(1), "Bass");
  ASSERT_TRUE(Notes(1));
  ASSERT_EQ(Notes(1)->Count, 1);
  // A note's ID has the channel in its upper 16 bits and 0x4000 in the lower ones: channel 0 gives
  // 0x4000 and channel 2 gives 0x24000.
  EXPECT_EQ(Notes(1)->Note(0)->Id(), (0 << 16) + 0x4000);
  // File key 48 becomes song key 60, twelve keys higher.
  EXPECT_EQ(Notes(1)->Note(0)->Key, 60);
  ASSERT_TRUE(Notes(2));
  ASSERT_EQ(Notes(2)->Count, 1);
  EXPECT_EQ(Notes(2)->Note(0)->Id(), (2 << 16) + 0x4000);
  // The song takes the PPQ nearest the file's time base; 48 file ticks are one beat.
  EXPECT_EQ(SongPPQ, 48);
  EXPECT_EQ(Notes(2)->Note(0)->Pos, 48);
  EXPECT_EQ(Notes(2)->Note(0)->Length, 24);
  EXPECT_TRUE(!Notes(3) || Notes(3)->Count == 0);
  // Each pattern on its own playlist track, named after its channel.
  ASSERT_EQ(SongPlaylist->Count, 2);
  // Playlist keys count down from 199, so track 1 has key 198 and track 2 has key 197. The sum of
  // 395 holds whichever item stands first.
  EXPECT_EQ(SongPlaylist->Item(0)->Key + SongPlaylist->Item(1)->Key, (199 - 1) + (199 - 2));
  EXPECT_EQ(PlaylistTrackTable[2].Name, "Bass");
  EXPECT_EQ(PlaylistTrackTable[2].LockToContent, 1);
  EXPECT_EQ(ProjectSettings.Title, "song");
  EXPECT_EQ(BeatsPerBar, 3);
  // The tempo is kept in thousandths, so the file's 130 becomes 130000.
  EXPECT_EQ(SongTempoMilli, 130000);
  EXPECT_FALSE(IsProjectModified());
}

TEST_F(MobileImport, NamesOfOneInstrumentAreMadeUnique) {
  TKwmFile file;
  file.Head(4, 48, 0, 120, 4);
  for (uint8_t id = 1; id <= 3; ++id) file.Track(id, 0, 100, u"p");
  ImportMobileProject(Write(file));
  ASSERT_GE(ChanList().Count(), 3);
  EXPECT_EQ(ChanList().GetChannel(0)->GetName(1), "Piano");
  EXPECT_EQ(ChanList().GetChannel(1)->GetName(1), "Piano #2");
  EXPECT_EQ(ChanList().GetChannel(2)->GetName(1), "Piano #3");
}

// The pad of key 24 multiplies velocity 100 by 1.5, and the 150 is held at 128. The pad of key 26
// gives 100 * 0.005 = 0.5, which ends as 0. Pad pans 1 and -1 become 128 and 0.
TEST_F(MobileImport, PadsScaleVelocityAndPanAndPointsBendThePitch) {
  TKwmFile file;
  file.Head(4, 96, 0, 120, 4);
  file.Track(1, kmtDrums, 400, u"Drums", 1.0f, -1.0f);
  file.Notes(1, {{0, 96, 24, 100, {{0, 0}, {48, 16384}, {96, 8192}}}, {96, 96, 26, 100, {}}});
  file.Pads(1, {{24, {1.5f, 1.0f}}, {26, {0.005f, -1.0f}}});
  ImportMobileProject(Write(file));
  TNoteRecChannel* notes = Notes(1);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->Count, 2);
  EXPECT_EQ(notes->Note(0)->Velocity, 128);
  EXPECT_EQ(notes->Note(0)->Pan, 128);
  EXPECT_EQ(notes->Note(0)->FinePitch, 120);
  EXPECT_EQ(notes->Note(0)->Length, 96);  // time base 96: 96 file ticks are one beat
  EXPECT_EQ(notes->Note(1)->Pos, 96);
  EXPECT_EQ(notes->Note(1)->Velocity, 0);
  EXPECT_EQ(notes->Note(1)->Pan, 0);
  TCtrlRecChannel* ctrl = PatternTable[1].Ctrl.get();
  ASSERT_TRUE(ctrl);
  std::vector<std::pair<int32_t, int32_t>> pitch;
  // The control channel can hold events of other IDs too, so the pitch events are picked out by ID
  // 4.
  for (int i = 0; i < ctrl->Count; ++i)
    if (ctrl->GetEventAtPos(i)->Id == 4) pitch.push_back({ctrl->GetEventAtPos(i)->Pos, ctrl->GetEventAtPos(i)->Value});
  // Point value 8192 is the centre and gives 0; the ends 0 and 16384 give -2400 and 2400.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, -2400}, {48, 2400}, {96, 0}};
  EXPECT_EQ(pitch, expected);
  const TPublicChannel* drums = ChanList().GetChannel(0);
  EXPECT_EQ(drums->Volume, 12800);
  EXPECT_EQ(drums->Panning, 0);
}

// Routing 1 goes to track 3 and routing 0 to the index plus 4. Routing 2 goes to the index plus 5,
// held at 99: index 94 gives 99 exactly, and 97 would give 102.
TEST_F(MobileImport, RoutingChoosesTheMixerTrack) {
  TKwMobileTrack track;
  const struct {
    uint8_t Routing;
    int32_t Index, Track;
  } cases[] = {{1, 0, 3}, {0, 0, 4}, {2, 0, 5}, {2, 94, 99}, {2, 97, 99}, {2, 150, 99}};
  for (const auto& c : cases) {
    track.Routing = c.Routing;
    EXPECT_EQ(TMobileImport::MobileTrackMixerTrack(c.Index, track), c.Track);
  }
  // The send is switched off first, so that finding it on shows the call's own work. Track 4 gets
  // the same treatment and has to stay off.
  FXTracks[7].Sends[3].On = 0;
  TMobileImport::RouteMobileMixerTrack(7);
  EXPECT_EQ(FXTracks[7].Sends[3].On, 1);
  EXPECT_EQ(FXTracks[7].Sends[3].Level, 12800);
  FXTracks[4].Sends[3].On = 0;
  TMobileImport::RouteMobileMixerTrack(4);
  EXPECT_EQ(FXTracks[4].Sends[3].On, 0);
  const struct {
    int32_t V, Index;
  } ppq[] = {{48, 1}, {96, 3}, {59, 1}, {60, 2}, {10, 0}, {5000, 10}};
  // Between 59 and 60 the answer steps from entry 1 to entry 2. Values far outside still give a
  // usable index: 10 gives 0 and 5000 gives 10.
  for (const auto& p : ppq) EXPECT_EQ(TMobileImport::NearestPPQIndex(p.V), p.Index) << p.V;
}

TEST_F(MobileImport, EffectParametersReachTheLastPluginOfTheTrack) {
  TKwMobileFileReader reader;
  TMobileImport import(reader, project.Path());
  auto* recorder = new TRecordingPlugin();
  // The slot takes ownership; the raw pointer is kept just to read the record and is valid until
  // the reset at the end of the test.
  FXTracks[5].Slots[2].Plugin.reset(recorder);
  EXPECT_EQ(TMobileImport::LastOccupiedSlot(5), &FXTracks[5].Slots[2]);
  EXPECT_EQ(TMobileImport::LastOccupiedSlot(6), nullptr);
  TKwMDelay delay;
  delay.B1 = 8;
  delay.B2 = 3;
  delay.Dry = 1.0f;
  delay.Wet = 0.5f;
  TMobileImport::SetMobileEffectParams(FXTracks[5].Slots[2], delay);
  // Levels are scaled by 65536: wet 0.5 arrives as 32768 in parameter 2 and dry 1.0 as 65536 in
  // parameter 3.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 6554}, {1, 16384}, {2, 32768}, {3, 65536}};
  EXPECT_EQ(recorder->Set, expected);
  EXPECT_EQ(recorder->Mode, 49u);
  TKwMLimiter limiter;
  EXPECT_EQ(TMobileImport::EffectTargetTrack(limiter), 1);
  delay.BusKind = 4;
  delay.BusIndex = 2;
  // Bus kind 4 adds 5 to the index, so 2 gives track 7. An index of 500 gives -1 instead of being
  // held at the last track, unlike the track routing.
  EXPECT_EQ(TMobileImport::EffectTargetTrack(delay), 7);
  delay.BusIndex = 500;
  EXPECT_EQ(TMobileImport::EffectTargetTrack(delay), -1);
  FXTracks[5].Slots[2].Plugin.reset();
}

// Just the last part of a phone path is looked up, after a slash or a backslash. The sample folder
// is searched through its subfolders without regard to case, so hat.wav finds Drums/Hat.WAV. The
// choice goes by file name: loop.wav is accepted though it holds plain text, and evil.tst is
// refused though it exists.
TEST_F(MobileImport, AudioTracksLoadOnlySamplesFromTheirFolders) {
  TKwMobileFileReader reader;
  TMobileImport import(reader, project.Path());
  WriteText(project.File("loop.wav"), "not really audio");
  WriteText(project.File("evil.tst"), "a state file");
  WriteText(program.Path() + "/Data/System/Kw Mobile/Samples/Drums/Hat.WAV", "x");
  EXPECT_EQ(import.ResolveAudioFile("/var/mobile/Documents/loop.wav"), project.File("loop.wav"));
  EXPECT_EQ(import.ResolveAudioFile("C:\\phone\\hat.wav"), program.Path() + "/Data/System/Kw Mobile/Samples/Drums/Hat.WAV");
  EXPECT_EQ(import.ResolveAudioFile("evil.tst"), "");
  EXPECT_EQ(import.ResolveAudioFile("../../song.kwp"), "");
  EXPECT_EQ(import.ResolveAudioFile("missing.wav"), "");
  // A sample found nowhere is offered for download.
  TKwmFile file;
  file.Head(4, 48, 0, 120, 4);
  file.Track(1, kmtAudio, 100, u"C:\\phone\\gone.wav");
  file.Track(2, kmtAudio, 100, u"/phone/project.kwp");
  // The answer has to be queued before the import asks. One question is expected, and it names
  // gone.wav but not the .kwp path.
  boxes.Answers = {IDNO};
  ImportMobileProject(Write(file));
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_NE(boxes.Shown[0].find("gone.wav"), std::string::npos) << boxes.Shown[0];
  EXPECT_EQ(boxes.Shown[0].find("project.kwp"), std::string::npos);
  EXPECT_NE(boxes.Shown[0].find("optional Kw Mobile sample set"), std::string::npos);
}

// Returns the same time on each call, so two saves of an unchanged song give equal bytes.
double FixedClock() { return 45000.25; }

// The song gets a channel name and a tempo of its own, then is saved to memory. After each failed
// import it is saved again and compared byte for byte, which also covers settings no check names.
TEST_F(MobileImport, AFileThatDoesNotLoadLeavesTheSongAsItWas) {
  ProjectClock = FixedClock;  // the saved work time stays put
  AddChannel(-1, 0)->SetName("Mine");
  ProcessEventValue(kTempoID, 133000, REC_Apply | REC_SetControl);
  TMemoryStream before;
  ASSERT_EQ(KwPSaveToStream(before, kwpProject, nullptr), kKwPDone);
  TKwmFile whole;
  whole.Head(4, 48, 192, 90, 3);
  whole.Track(1, 0, 100, u"Lead").Notes(1, {{0, 48, 48, 100, {}}, {48, 48, 50, 100, {}}});
  const std::vector<uint8_t>& bytes = whole.Out.Bytes;
  TKwmFile badCount;
  badCount.Head(4, 48, 192, 90, 3);
  // The chunk has twelve bytes and announces 200 notes, with four bytes left after the count.
  badCount.Track(1, 0, 100, u"Lead").Chunk("TNOT", {1, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0});
  const struct {
    const char* Why;
    std::vector<uint8_t> Bytes;
  } cases[] = {{"no project", {'n', 'o', 'p', 'e', 0, 0, 0, 0}},
               {"cut in the last chunk", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5)},
               {"cut in a chunk header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8 + 43 + 3)},
               {"note count past the chunk", badCount.Out.Bytes}};
  for (const auto& c : cases) {
    boxes.Shown.clear();
    // Opening for output empties the file, so a short case leaves no tail of a longer one before
    // it.
    std::ofstream(project.File("bad.kwm"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.Bytes.data()), static_cast<long>(c.Bytes.size()));
    EXPECT_EQ(ImportMobileProject(project.File("bad.kwm")), TMobileImportResult::Failed) << c.Why;
    ASSERT_EQ(boxes.Shown.size(), 1u) << c.Why;
    // A search backwards from position 0 can match at the start alone, so this tests how the
    // message begins.
    EXPECT_EQ(boxes.Shown[0].rfind("Error|Couldn't import the file.", 0), 0u);
    TMemoryStream after;
    ASSERT_EQ(KwPSaveToStream(after, kwpProject, nullptr), kKwPDone);
    EXPECT_EQ(after.Bytes(), before.Bytes()) << c.Why;
  }
  EXPECT_EQ(ImportMobileProject(Write(whole)), TMobileImportResult::Imported);  // the whole file still imports
  EXPECT_EQ(SongTempoMilli, 90000);
  ProjectClock = NowDateTime;
}

}  // namespace
}  // namespace kw
