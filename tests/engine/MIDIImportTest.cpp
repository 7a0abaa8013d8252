// MIDI files written by python3-mido (and, for the headers mido refuses, by python3's struct)
// imported into the song: the options dialog's lists, tempos, channels per MIDI channel or
// track, notes with their fields, pitch bend, controllers into an event lane or through the
// MIDI output plugin's map, markers, realigning, and data that is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/HintBar.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/MIDIImport.h"
#include "engine/PublicChannel.h"
#include "engine/RenderFixture.h"
#include "song/CtrlRecChannel.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// The dialog's script: records what was offered and answers with the test's choices.
int DialogCalls = 0;
// The choices as the import filled them in, copied before the answer changes them, so tests can
// check the lists and defaults the user would see.
TMIDIImportChoices Offered;
// The choices the next dialog call gives back. SetUp resets them, and a test changes just the
// fields it is about.
TMIDIImportChoices Answer;
// Stands in for the dialog. The order matters: Offered is copied first, then the user's choices
// are overwritten while the track lists and other offered fields stay as they came. It works
// through file-level variables because a plain function has no access to the fixture.
bool AnswerDialog(TMIDIImportChoices& choices) {
  ++DialogCalls;
  Offered = choices;
  choices.TrackIndex = Answer.TrackIndex;
  choices.Channels = Answer.Channels;
  choices.Controller = Answer.Controller;
  choices.Blend = Answer.Blend;
  choices.NewProject = Answer.NewProject;
  choices.OneChannelPerTrack = Answer.OneChannelPerTrack;
  choices.Realign = Answer.Realign;
  return true;
}

// A test writes a MIDI file with Mido, sets Answer, runs the import and reads the result back from
// the current pattern through CtrlValue and NotesOf.
class MIDIImport : public RenderFixture {
 protected:
  void SetUp() override {
    if (!PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
    RenderFixture::SetUp();
    // The expected positions rest on 96 song ticks a beat: a file at 480 ticks a beat has its
    // times divided by 5, so 960 becomes 192.
    ASSERT_EQ(SongPPQ, 96);
    // Filter groups are looked up by name, so one left by an earlier test could be mistaken for
    // the import's own.
    ClearChannelFilterGroups();
    // The tests count events and look for the first match, so leftovers in the current pattern
    // would change their results.
    PatternCtrlChannel(CurrentPattern, false)->Clear();
    PatternNoteChannel(CurrentPattern, false)->Clear();
    DialogCalls = 0;
    Answer = TMIDIImportChoices();
    // Imports stay in the present song unless a test asks for a new project.
    Answer.NewProject = false;
    // The script is shared by the whole program, so the one found here is kept for TearDown to put
    // back.
    PreviousScript = SetMIDIImportDialogScript(AnswerDialog);
  }
  void TearDown() override {
    SetMIDIImportDialogScript(PreviousScript);
    PatternCtrlChannel(CurrentPattern, false)->Clear();
    PatternNoteChannel(CurrentPattern, false)->Clear();
    RenderFixture::TearDown();
  }
  // A file written by mido: body is Python with f (the file, type and resolution set) and
  // mido in scope.
  std::string Mido(const std::string& name, int type, int resolution, const std::string& body) {
    const std::string file = Dir.File(name);
    // The body is put between the creation of the file object and its saving, so it must start its
    // statements at the left margin. The target path arrives as the first argument rather than
    // inside the script text.
    const std::string script = "import sys, mido\nf = mido.MidiFile(type=" + std::to_string(type) +
                               ", ticks_per_beat=" + std::to_string(resolution) + ")\n" + body +
                               "\nf.save(sys.argv[1])\n";
    // Starts at a failing value, so a Python that did not run at all is not taken for success.
    int code = -1;
    const std::string out = RunPython(script, {file}, &code);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_EQ(code, 0) << out;
    return file;
  }
  static TCtrlRecChannel* Ctrl() { return PatternCtrlChannel(CurrentPattern, false); }
  static TNoteRecChannel* Notes() { return PatternNoteChannel(CurrentPattern, false); }
  // The value of the first controller event of an ID at or after a tick; -999999 when none.
  static int32_t CtrlValue(int32_t id, int32_t tick = -1) {
    for (int i = 0; i < Ctrl()->Count; ++i) {
      const auto* e = reinterpret_cast<const TRecEvent*>(Ctrl()->Head(i));
      // A negative tick matches the first event of the ID wherever it stands; otherwise the
      // position must be equal to the tick.
      if (e->Id == id && (tick < 0 || e->Pos == tick)) return e->Value;
    }
    // Lies outside the values these tests expect, so they also compare with it to show that an
    // event is absent.
    return -999999;
  }
  // A channel's notes carry its holder ID plus 0x4000. The pointers come from the pattern's own
  // list, so they have to be fetched after the import and not kept across a later change of that
  // list.
  static std::vector<const TNoteEvent*> NotesOf(const TPublicChannel* c) {
    std::vector<const TNoteEvent*> out;
    for (int i = 0; i < Notes()->Count; ++i)
      if (Notes()->Note(i)->Id() == c->HolderID() + 0x4000) out.push_back(Notes()->Note(i));
    return out;
  }
  TTempDir Dir;
  TMIDIImportDialogScript PreviousScript = nullptr;
};

// Two notes on MIDI channel 9 (the drums), one on channel 2, a tempo track with two tempos.
const char* kThreeTracks = R"(
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(140), time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=100000, time=960))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.MetaMessage('track_name', name='Drums', time=0))
t1.append(mido.MetaMessage('marker', text='Verse', time=0))
t1.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=0))
t1.append(mido.Message('note_off', channel=9, note=36, velocity=30, time=240))
t1.append(mido.Message('note_on', channel=9, note=38, velocity=90, time=0))
t1.append(mido.Message('note_on', channel=9, note=38, velocity=0, time=480))
t1.append(mido.Message('pitchwheel', channel=9, pitch=8191, time=0))
t1.append(mido.Message('pitchwheel', channel=9, pitch=-8192, time=96))
t1.append(mido.MetaMessage('marker', text='Chorus', time=1440))
t2 = mido.MidiTrack(); f.tracks.append(t2)
t2.append(mido.MetaMessage('track_name', name='Bass', time=0))
t2.append(mido.Message('note_on', channel=2, note=40, velocity=127, time=480))
t2.append(mido.Message('note_off', channel=2, note=40, velocity=0, time=480))
)";

// Imports the three-track file with a channel per MIDI channel and follows it through the dialog's
// lists, the tempo events, the new channels and the fields of their notes.
TEST_F(MIDIImport, AProjectImportMakesAChannelPerMIDIChannelWithTemposAndMarkers) {
  const std::string file = Mido("song.mid", 1, 480, kThreeTracks);
  ASSERT_TRUE(ImportMIDIData(file, nullptr, ChanList().Count(), mifProject | mifNotes));
  ASSERT_EQ(DialogCalls, 1);
  // The tempo track is not offered.
  EXPECT_EQ(Offered.TrackItems, (std::vector<std::string>{"All tracks", "-", "Drums", "Bass"}));
  // Drums counts 8, its six channel messages and two markers, and Bass counts 2. Track names are
  // not counted, and the tempo track is in neither figure.
  EXPECT_EQ(Offered.TrackDetails[0], "10 total events in 2 tracks");
  EXPECT_EQ(Offered.TrackDetails[3], "2 events in track");
  EXPECT_TRUE(Offered.ProjectImport);
  EXPECT_FALSE(Offered.LaneImport);
  EXPECT_FALSE(Offered.QuorinAvailable);
  // This is the state offered to the user; the answer then turns it off, which is why the channels
  // below are named after MIDI channels.
  EXPECT_TRUE(Offered.OneChannelPerTrack);
  // 140 BPM, and 600 BPM held to 522, at song ticks (960 file ticks at 480 = 192).
  EXPECT_EQ(CtrlValue(0x40000005, 0), 140000);
  // Tempo events hold beats per minute times 1000.
  EXPECT_EQ(CtrlValue(0x40000005, 192), 522000);
  ASSERT_EQ(ChanList().Count(), 2);
  TPublicChannel* drums = ChanList().GetChannel(0);
  TPublicChannel* bass = ChanList().GetChannel(1);
  // MIDI channels are counted from 0 in the file and from 1 in the name, so 9 becomes #10 and 2
  // becomes #3.
  EXPECT_EQ(drums->GetName(0), "Channel #10");
  EXPECT_EQ(bass->GetName(0), "Channel #3");
  // Looks up the group named after the file without its extension. Had the import not made it,
  // this call would add a new one, which would not be the selected group.
  const int32_t group = FindOrAddChannelFilterGroup("song");
  EXPECT_EQ(group, SelectedFilterGroup);
  EXPECT_EQ(drums->FilterGroup, group);
  EXPECT_EQ(bass->FilterGroup, group);
  // Of the new channels the first is left selected and the second is not.
  EXPECT_TRUE(drums->Selected);
  EXPECT_FALSE(bass->Selected);
  std::string pattern;
  GetPatternName(CurrentPattern, pattern, false);
  EXPECT_EQ(pattern, "song");

  // Notes: a note-off and a velocity-0 note-on both end notes; their fields.
  const auto d = NotesOf(drums);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]->Pos, 0);
  // 240 file ticks / 5 = 48, ended by a real note-off whose velocity 30 becomes the release.
  EXPECT_EQ(d[0]->Length, 48);
  EXPECT_EQ(d[0]->Key, 36);
  EXPECT_EQ(d[0]->Release, 30);
  EXPECT_EQ(d[1]->Pos, 48);
  // 480 file ticks / 5 = 96, ended by the note-on with velocity 0.
  EXPECT_EQ(d[1]->Length, 96);
  // Fields a MIDI note does not carry get fixed defaults, and a project import leaves the notes
  // unselected, unlike a paste into the piano roll.
  for (const TNoteEvent* n : d) {
    EXPECT_EQ(n->FinePitch, 120);
    EXPECT_EQ(n->Pan, 64);
    EXPECT_EQ(n->ModX, 128);
    EXPECT_EQ(n->ModY, 128);
    EXPECT_EQ(n->FlagsByte & 0x0F, 9);  // the MIDI channel's colour
    EXPECT_FALSE(IsEventSelected(n));
  }
  EXPECT_EQ(d[0]->Velocity, 100);
  // Pitch bend in cents on the channel's pitch event.
  EXPECT_EQ(CtrlValue(drums->HolderID() + 4, 144), 199);
  // The second bend is at file tick 240 + 480 + 96 = 816, and 816 / 5 = 163.2 drops to 163. The
  // full range of 8192 stands for 200 cents, so -8192 gives -200, while 8191 gives 199.98, cut to
  // 199.
  EXPECT_EQ(CtrlValue(drums->HolderID() + 4, 163), -200);
  const auto b = NotesOf(bass);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]->Pos, 96);
  EXPECT_EQ(b[0]->Velocity, 127);
  // Markers only into a new project: none here.
  EXPECT_TRUE(SongMarkers.empty());
  EXPECT_EQ(HintBarText(), "Done.");
}

// The same file with a channel per track, imported once whole and once with a single track picked.
TEST_F(MIDIImport, OneChannelPerTrackNamesChannelsAfterTracksAndTakesOneTrack) {
  const std::string file = Mido("song.mid", 1, 480, kThreeTracks);
  struct TCase {
    int32_t TrackIndex;
    // The index counts entries of the offered list: 0 is "All tracks", 1 the separator, 2 Drums
    // and 3 Bass.
    std::vector<std::string> Names;
  } cases[] = {{0, {"Drums", "Bass"}}, {3, {"Bass"}}};
  for (const TCase& c : cases) {
    // Both the channels and their notes go between cases, so the count below is that of one
    // import.
    ChanList().Clear();
    Notes()->Clear();
    Answer.OneChannelPerTrack = true;
    Answer.TrackIndex = c.TrackIndex;
    ASSERT_TRUE(ImportMIDIData(file, nullptr, 0, mifProject | mifNotes));
    ASSERT_EQ(ChanList().Count(), static_cast<int32_t>(c.Names.size()));
    for (size_t i = 0; i < c.Names.size(); ++i)
      EXPECT_EQ(ChanList().GetChannel(static_cast<int32_t>(i))->GetName(0), c.Names[i]);
  }
}

TEST_F(MIDIImport, AOneEventTrackMakesNoChannelAndFilteredChannelsAreSkipped) {
  const std::string file = Mido("lone.mid", 1, 96, R"(
f.tracks.append(mido.MidiTrack())
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', channel=1, note=60, velocity=100, time=0))
t.append(mido.Message('note_off', channel=1, note=60, velocity=0, time=96))
t.append(mido.Message('note_on', channel=2, note=62, velocity=100, time=0))
t.append(mido.Message('note_off', channel=2, note=62, velocity=0, time=96))
)");
  // Channels is indexed by the MIDI channel counted from 0, so this drops the one that would have
  // been named "Channel #3".
  Answer.Channels[2] = false;
  ASSERT_TRUE(ImportMIDIData(file, nullptr, 0, mifProject | mifNotes));
  // Entry 2 is the first real track, after "All tracks" and the separator.
  EXPECT_EQ(Offered.TrackDetails[2], "1 event in track");
  // A track without a name in the file is listed by number.
  EXPECT_EQ(Offered.TrackItems[2], "Track 1");
  // mido's end-of-track is not an event: the lone note-on track makes no channel; MIDI
  // channel 2 is filtered out.
  ASSERT_EQ(ChanList().Count(), 1);
  // The name counts from 1: this is MIDI channel 1, not the filtered channel 2.
  EXPECT_EQ(ChanList().GetChannel(0)->GetName(0), "Channel #2");
  EXPECT_EQ(NotesOf(ChanList().GetChannel(0)).size(), 1u);
}

// With one track and one MIDI channel there is nothing to choose, so the import runs without the
// dialog and takes its target from the editor it was called for.
TEST_F(MIDIImport, AOneTrackOneChannelPasteIntoThePianoRollAsksNothingAndReplacesTheNotes) {
  const std::string file = Mido("one.mid", 0, 480, R"(
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', channel=4, note=60, velocity=100, time=1920))
t.append(mido.Message('note_off', channel=4, note=60, velocity=0, time=480))
t.append(mido.Message('pitchwheel', channel=4, pitch=8191, time=0))
)");
  TPublicChannel* target = AddChannel(-1, 1);
  TPublicChannel* other = AddChannel(-1, 1);
  // One old note on each channel: the target's must be replaced and the other channel's must
  // survive.
  Notes()->AddNoteFields(0, target->HolderID() + 0x4000, 10, 50, 0, 0);
  Notes()->AddNoteFields(0, other->HolderID() + 0x4000, 10, 50, 0, 0);
  TMIDIImportEditor pianoRoll;
  pianoRoll.Kind = ekPianoRoll;
  pianoRoll.Channel = target->Index;
  // The channel argument is -1 and no flags are given, so the piano roll's Channel decides where
  // the notes go.
  ASSERT_TRUE(ImportMIDIData(file, &pianoRoll, -1, 0));
  EXPECT_EQ(DialogCalls, 0);
  EXPECT_EQ(ChanList().Count(), 2);
  const auto n = NotesOf(target);
  // A count of one shows that the old note is gone as well as that the new one arrived.
  ASSERT_EQ(n.size(), 1u);
  // 1920 file ticks / 5 = 384.
  EXPECT_EQ(n[0]->Pos, 384);
  EXPECT_EQ(n[0]->Key, 60);
  // Pasted notes arrive selected.
  EXPECT_TRUE(IsEventSelected(n[0]));
  EXPECT_EQ(NotesOf(other).size(), 1u);
  // No pitch bend for a single-channel import; the step is undoable.
  EXPECT_EQ(CtrlValue(target->HolderID() + 4), -999999);
  // Checked first because the next line reads the item's name.
  ASSERT_NE(CurrentUndoItem(), nullptr);
  EXPECT_EQ(CurrentUndoItem()->Name, "MIDI import");
}

// Loading a file into a channel recognises a MIDI file, here with its extension in capitals, and
// imports its notes into that channel without asking. The file has 96 ticks a beat like the song,
// so positions and lengths carry over unchanged.
TEST_F(MIDIImport, AChannelLoadsAMIDIFileAsItsNotes) {
  const std::string file = Mido("Tune.MID", 0, 96, R"(
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', channel=0, note=67, velocity=80, time=96))
t.append(mido.Message('note_off', channel=0, note=67, velocity=0, time=48))
)");
  TPublicChannel* target = AddChannel(-1, 1);
  EXPECT_TRUE(target->LoadFile(file, 7));
  EXPECT_EQ(DialogCalls, 0);
  const auto n = NotesOf(target);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->Pos, 96);
  EXPECT_EQ(n[0]->Length, 48);
  EXPECT_EQ(n[0]->Key, 67);
}

// Two tracks play on the same MIDI channel and both land in the one target channel. Realigning
// moves them by the same amount, which keeps the distance between them.
TEST_F(MIDIImport, RealignMovesTheFirstNoteToTheStart) {
  const std::string file = Mido("late.mid", 1, 480, R"(
f.tracks.append(mido.MidiTrack())
f.tracks.append(mido.MidiTrack())
f.tracks.append(mido.MidiTrack())
f.tracks[1].append(mido.Message('note_on', channel=0, note=60, velocity=100, time=1920))
f.tracks[1].append(mido.Message('note_off', channel=0, note=60, velocity=0, time=480))
f.tracks[2].append(mido.Message('note_on', channel=0, note=64, velocity=100, time=2400))
f.tracks[2].append(mido.Message('note_off', channel=0, note=64, velocity=0, time=480))
)");
  TPublicChannel* target = AddChannel(-1, 1);
  Answer.Realign = true;
  ASSERT_TRUE(ImportMIDIData(file, nullptr, target->Index, mifNotes));
  // More than one track holds events, so the dialog is asked even though the target channel is
  // given.
  EXPECT_EQ(DialogCalls, 1);
  EXPECT_TRUE(Offered.BlendShown);
  const auto n = NotesOf(target);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->Pos, 0);   // 1920 file ticks = 384 song ticks earlier
  // 2400 / 5 = 480, less the shift of 384, leaves 96. Aligning each track by itself would have put
  // this note at 0 too.
  EXPECT_EQ(n[1]->Pos, 96);
}

// Imports controllers from two MIDI channels into one event lane, with whole or float values and
// with or without a filter on the controller number.
TEST_F(MIDIImport, ControllersFillAnEventLaneScaledToItsRange) {
  const std::string file = Mido("cc.mid", 0, 96, R"(
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', channel=0, control=1, value=64, time=0))
t.append(mido.Message('control_change', channel=1, control=7, value=127, time=96))
t.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))
)");
  struct TCase {
    bool Float;
    int32_t Controller;
    // The values expected at ticks 0 and 96. On the 0 to 12800 range, 64 gives 64 / 127 x 12800 =
    // 6450.4, cut to 6450, and 127 gives the top. A float lane stores the fraction itself.
    // Controller -1 takes both events; 7 leaves out controller 1, so nothing is found at tick 0.
    int32_t At0, At96;
  } cases[] = {
      {false, -1, 6450, 12800},
      {true, -1, FloatToEventValue(64.0f / 127.0f), FloatToEventValue(1.0f)},
      {false, 7, -999999, 12800},
  };
  TPublicChannel* channel = AddChannel(-1, 1);
  for (const TCase& c : cases) {
    // Events of the case before would otherwise be found at the same ticks.
    Ctrl()->Clear();
    Ctrl()->AddValue(500, 0x1234, 1);  // the lane's old events go
    TMIDIImportEditor lane;
    lane.Kind = ekEventEditor;
    lane.Channel = channel->Index;
    lane.LaneEventID = 0x1234;
    lane.Low = 0;
    lane.High = 12800;
    lane.FloatValues = c.Float;
    Answer.Controller = c.Controller;
    // As with the piano roll, the target is described by the editor, and the channel argument
    // stays at -1.
    ASSERT_TRUE(ImportMIDIData(file, &lane, -1, 0));
    EXPECT_TRUE(Offered.LaneImport);
    EXPECT_EQ(CtrlValue(0x1234, 0), c.At0);
    EXPECT_EQ(CtrlValue(0x1234, 96), c.At96);
    EXPECT_EQ(CtrlValue(0x1234, 500), -999999);
  }
}

// The channel with the MIDI output plugin takes the first MIDI channel of the file. The plugin is
// told that channel's number, and its controllers and program change become events of the channel.
TEST_F(MIDIImport, TheMIDIOutputPluginGetsItsChannelControllersAndPrograms) {
  const std::string file = Mido("out.mid", 0, 96, R"(
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', channel=5, control=7, value=100, time=0))
t.append(mido.Message('control_change', channel=5, control=91, value=33, time=0))
t.append(mido.Message('control_change', channel=5, control=3, value=9, time=0))
t.append(mido.Message('program_change', channel=5, program=5, time=0))
t.append(mido.Message('note_on', channel=5, note=60, velocity=100, time=0))
t.append(mido.Message('note_on', channel=6, note=60, velocity=100, time=0))
)");
  // Keeps the value sent with message 16 at index 0, which is how the test sees the MIDI channel
  // the plugin was given.
  struct TOutPlugin : TVoiceLogPlugin {
    intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override {
      if (message == 16 && index == 0) Channel = static_cast<int32_t>(value);
      return 0;
    }
    // Starts at -1, which is no MIDI channel, so a plugin that was not told stands out.
    int32_t Channel = -1;
  };
  TPublicChannel* out = AddChannel(-1, 1);
  out->Plugin = std::make_unique<TOutPlugin>();
  out->SetReportedName("MIDI out");
  ASSERT_TRUE(ImportMIDIData(file, nullptr, 0, mifProject | mifNotes));
  // The plugin gets the number as it is in the file, counted from 0.
  EXPECT_EQ(static_cast<TOutPlugin*>(out->Plugin.get())->Channel, 5);
  // Controller 7 lands on the channel's own event ID, its value 100 scaled by 100.
  EXPECT_EQ(CtrlValue(out->HolderID()), 10000);
  // Controller 91 keeps its plain value of 33.
  EXPECT_EQ(CtrlValue(out->HolderID() + 0x8005), 33);
  // Programs are counted from 0 in the file and from 1 here, so 5 becomes 6.
  EXPECT_EQ(CtrlValue(out->ParamEventIDBase()), 6);
  // Controller 3 has no place in the map; the next MIDI channel got a channel of its own.
  for (int i = 0; i < Ctrl()->Count; ++i) EXPECT_NE(reinterpret_cast<const TRecEvent*>(Ctrl()->Head(i))->Value, 9);
  // The output channel itself and one new channel for MIDI channel 6.
  EXPECT_EQ(ChanList().Count(), 2);
}

// Sets up a song with one note and a known undo count, then checks after each refused import that
// neither has changed.
TEST_F(MIDIImport, RefusedDataLeavesTheSongAsItWas) {
  // A resolution of 0 and a frame-based one, which mido does not write.
  const char* kHeader = R"(
import struct, sys
track = bytes([0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
data = b'MThd' + struct.pack('>IHHH', 6, 0, 1, int(sys.argv[2], 16)) + b'MTrk' + struct.pack('>I', len(track)) + track
open(sys.argv[1], 'wb').write(data)
)";
  TPublicChannel* target = AddChannel(-1, 1);
  Notes()->AddNoteFields(0, target->HolderID() + 0x4000, 10, 50, 0, 0);
  const int32_t undoBefore = UndoCount();
  // Hexadecimal, as the script reads them. E728 has its top bit set, which in a MIDI header means
  // ticks per frame instead of ticks per beat.
  for (const char* division : {"0", "E728"}) {
    const std::string file = Dir.File(std::string("d") + division + ".mid");
    int code = -1;
    RunPython(kHeader, {file, division}, &code);
    // Without a written file the import would fail for the wrong reason and the checks below would
    // still pass.
    ASSERT_EQ(code, 0);
    EXPECT_FALSE(ImportMIDIData(file, nullptr, target->Index, mifNotes));
    EXPECT_EQ(HintBarText(), kMIDIParseError);
    EXPECT_EQ(NotesOf(target).size(), 1u);
    EXPECT_EQ(UndoCount(), undoBefore);
  }
  // A single-channel import without a channel changes nothing either.
  const std::string file = Mido("ok.mid", 0, 96, "t = mido.MidiTrack(); f.tracks.append(t)\n"
                                                 "t.append(mido.Message('note_on', note=60, velocity=9, time=0))");
  // The file is valid this time, but the song has one channel and index 7 is not among them.
  EXPECT_FALSE(ImportMIDIData(file, nullptr, 7, mifNotes));
  EXPECT_EQ(ChanList().Count(), 1);
  EXPECT_EQ(UndoCount(), undoBefore);
}

// Markers are taken over when the import opens a new project, which the hook here imitates.
TEST_F(MIDIImport, ANewProjectTakesTheMarkers) {
  const std::string file = Mido("song.mid", 1, 480, kThreeTracks);
  Answer.NewProject = true;
  struct TNewProjectHooks : TModelHooks {
    // Leaves the channel list as a fresh project would, with one channel, and counts its calls so
    // the test can tell that the project was opened once.
    bool OpenNewProjectForImport() override {
      ++Opened;
      ChanList().Clear();
      AddChannel(-1, 1);
      return true;
    }
    int Opened = 0;
  } hooks;
  // The hooks object lives on this function's stack, so the previous hooks go back before the
  // first ASSERT, which could leave the function early.
  TModelHooks* previous = SetModelHooks(&hooks);
  // Channel 5 is passed in, but the new project has just channel 0, and the import starts there.
  const bool imported = ImportMIDIData(file, nullptr, 5, mifProject | mifNotes);
  SetModelHooks(previous);
  ASSERT_TRUE(imported);
  EXPECT_EQ(hooks.Opened, 1);
  // The new project's channel 0 takes the first MIDI channel.
  ASSERT_EQ(ChanList().Count(), 2);
  // The drums fill the channel the new project came with; the bass gets the one added after it.
  EXPECT_EQ(NotesOf(ChanList().GetChannel(0)).size(), 2u);
  ASSERT_EQ(SongMarkers.size(), 2u);
  EXPECT_EQ(SongMarkers[0].Name, "Verse");
  EXPECT_EQ(SongMarkers[0].Pos, 0);
  EXPECT_EQ(SongMarkers[1].Name, "Chorus");
  // The sum is 2256 file ticks, and 2256 x 96 / 480 = 451.2 drops to 451 in whole-number division.
  // The marker's time builds on the notes and bends before it in the track.
  EXPECT_EQ(SongMarkers[1].Pos, (240 + 480 + 96 + 1440) * 96 / 480);
}

}  // namespace
}  // namespace kw::test
