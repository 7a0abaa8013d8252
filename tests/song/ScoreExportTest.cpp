// A channel's notes as a MIDI file, and the score export: its command lines and files with
// stand-in tools, then Debian's midi2ly and lilypond for real, the PDF read with pdftotext.
#include "song/ScoreExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/HintBar.h"
#include "core/ShellTools.h"
#include "platform/Process.h"
#include "song/CtrlRecChannel.h"
#include "song/MidiStream.h"
#include "song/NoteRecChannel.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The channel number sits in the bits from 16 up, so adding 0x10000 to this gives an id of channel
// 4.
constexpr int32_t kIdBase = (3 << 16) + 0x4000;  // the notes of channel 3

// Adds one note in the channel's own event format. InitEvent comes first so that the fields not
// set here hold defined values. The colour goes in through FlagsByte, fine pitch 120 means no
// shift, and the fixed release of 64 is what the tests expect later as the velocity of the
// note-off.
void AddNote(TNoteRecChannel& notes, int32_t pos, int32_t length, int key, int colour, int finePitch = 120,
             int velocity = 100, int32_t id = kIdBase) {
  TNoteEvent n{};
  notes.InitEvent(&n);
  n.Pos = pos;
  n.SetId(id);
  n.Length = length;
  n.Key = static_cast<int16_t>(key);
  n.FinePitch = static_cast<uint8_t>(finePitch);
  n.Velocity = static_cast<uint8_t>(velocity);
  n.Release = 64;
  n.FlagsByte = static_cast<uint8_t>(colour);
  notes.AddEvent(&n);
}

// Parses the written bytes with the program's own MIDI reader, so the tests compare events and not
// raw bytes.
void ReadBack(const TMemoryStream& bytes, TMidiStream& song) {
  TReadOnlyMemoryStream in(bytes.Memory(), static_cast<int64_t>(bytes.Bytes().size()));
  song.LoadFromStream(in);
}

// The cast is unchecked: the caller must name an index that holds a channel event. Track 0 is the
// tempo track, so notes begin at track 1.
TChannelEvent& Event(TMidiStream& song, int track, int index) {
  return static_cast<TChannelEvent&>(*song.GetTracks(track)->GetEvents(index));
}

TEST(NotesToMidi, NoNotesOfTheChannelGiveNoFileAndFalse) {
  test::TTempDir dir;
  TNoteRecChannel notes;
  AddNote(notes, 0, 24, 60, 0, 120, 100, kIdBase + 0x10000);  // another channel's note
  EXPECT_FALSE(SaveNotesAsMidiFile(dir.File("none.mid"), &notes, kIdBase, false, 4, 4, "Lead", 96, 140));
  EXPECT_FALSE(fs::exists(dir.File("none.mid")));
  // With the fourth argument true a file is written even without notes, yet the result is still
  // false: it tells whether notes were found, not whether a file exists.
  EXPECT_FALSE(SaveNotesAsMidiFile(dir.File("empty.mid"), &notes, kIdBase, true, 4, 4, "Lead", 96, 140));
  EXPECT_TRUE(fs::exists(dir.File("empty.mid")));
  TCtrlRecChannel values;
  TMemoryStream out;
  // A controller channel holds no notes, so the conversion gives false and leaves the stream
  // empty.
  EXPECT_FALSE(NotesToMidiStream(out, &values, kIdBase, 140, 96, "Lead", 4, 4));
  EXPECT_EQ(out.Size(), 0);
}

TEST(NotesToMidi, EachColourIsATrackOnItsOwnChannel) {
  TNoteRecChannel notes;
  // Colour 3 is added first and the later note of colour 0 before the earlier one's end, so
  // neither tracks nor events can come out right merely by keeping the order of adding.
  AddNote(notes, 96, 48, 62, 3);
  AddNote(notes, 0, 96, 60, 0);
  AddNote(notes, 48, 24, 64, 0, 120, 130);  // velocity above 127
  TMemoryStream out;
  ASSERT_TRUE(NotesToMidiStream(out, &notes, kIdBase, 139.6, 96, "Lead", 3, 4));
  TMidiStream song;
  ReadBack(out, song);
  EXPECT_EQ(song.Division, 96);
  // The tempo is rounded to whole beats per minute, 139.6 to 140.
  EXPECT_EQ(song.TempoList.Find(0)->Tempo, 140);
  EXPECT_EQ(song.TimeSigList.Find(0)->Numerator, 3);
  EXPECT_EQ(song.TimeSigList.Find(0)->Denominator, 4);
  ASSERT_EQ(song.GetTrackCount(), 3);  // the tempo track, then one per colour
  EXPECT_EQ(song.GetTracks(1)->Name, "Lead 1");
  // Track names count colours from 1 while MIDI channels count from 0: colour 3 is "Lead 4" on
  // channel 3.
  EXPECT_EQ(song.GetTracks(2)->Name, "Lead 4");
  // Two notes give four events in time order: on at 0, on at 48, off at 72, off at 96.
  ASSERT_EQ(song.GetTracks(1)->GetEventCount(), 4);
  EXPECT_EQ(Event(song, 1, 0).Status, 0x90);
  EXPECT_EQ(Event(song, 1, 0).Channel, 0);
  EXPECT_EQ(Event(song, 1, 1).Data1, 64);  // sorted by time
  EXPECT_EQ(Event(song, 1, 1).Data2, 127);
  EXPECT_EQ(Event(song, 1, 2).Status, 0x80);  // 64 ends at 72
  EXPECT_EQ(Event(song, 1, 2).Time, 72);
  EXPECT_EQ(Event(song, 1, 2).Data2, 64);
  EXPECT_EQ(Event(song, 2, 0).Channel, 3);
  EXPECT_EQ(Event(song, 2, 1).Time, 144);
}

TEST(NotesToMidi, FinePitchMovesKeysWhichStayInRange) {
  // Ten units of fine pitch are a semitone around 120: 140 moves 60 to 62, 0 moves it to 48, and
  // half a semitone either way leaves 60. Results are held to 0 to 127, so 126 + 12 gives 127 and
  // 5 - 12 gives 0. Velocity 0 becomes 1, because MIDI reads a note-on with velocity 0 as a
  // note-off.
  const struct {
    int Key, FinePitch, Velocity;
    int OutKey, OutVelocity;
  } cases[] = {
      {60, 140, 100, 62, 100}, {60, 115, 100, 60, 100}, {60, 125, 100, 60, 100}, {60, 0, 100, 48, 100},
      {126, 240, 100, 127, 100}, {5, 0, 100, 0, 100},     {60, 120, 0, 60, 1},
  };
  for (const auto& c : cases) {
    TNoteRecChannel notes;
    AddNote(notes, 0, 24, c.Key, 0, c.FinePitch, c.Velocity);
    TMemoryStream out;
    ASSERT_TRUE(NotesToMidiStream(out, &notes, kIdBase, 120, 96, "x", 4, 4));
    TMidiStream song;
  ReadBack(out, song);
    EXPECT_EQ(Event(song, 1, 0).Data1, c.OutKey) << c.Key << " " << c.FinePitch;
    // The note-off must carry the same moved key, or the note would never be ended.
    EXPECT_EQ(Event(song, 1, 1).Data1, c.OutKey);
    EXPECT_EQ(Event(song, 1, 0).Data2, c.OutVelocity);
  }
}

// ---- The export thread with stand-in tools that record what they were given

std::vector<std::string> gOpened;
// Takes the place of the program that opens the finished PDF: keeps the last argument, the file
// name, and reports success without starting anything.
bool RecordOpen(const std::vector<std::string>& argv) {
  gOpened.push_back(argv.back());
  return true;
}

// Runs the export thread on temporary folders, with shell scripts in place of the converter and
// the typesetter. Each script writes down its arguments for the test to read, and opened files
// land in gOpened.
class ScoreExport : public ::testing::Test {
 protected:
  void SetUp() override {
    gOpened.clear();
    previousRunner = SetShellRunner(RecordOpen);
    savedOptions = ScoreExportOptions;
    // Zeroed options mean key 0, no preview and empty texts, so a test sets only what it is about.
    // Clearing by memset requires the struct to stay a plain one without owning members.
    std::memset(&ScoreExportOptions, 0, sizeof ScoreExportOptions);
    // File names are appended directly, so both folders need the trailing slash.
    ScoreWorkFolder = work.Path() + "/";
    ScoreToolsFolder = tools.Path() + "/";
    std::string hint;
    // Takes any text left by an earlier test, so that a hint read later comes from this one.
    TakeHintBarText(hint);
  }
  void TearDown() override {
    SetShellRunner(previousRunner);
    ScoreExportOptions = savedOptions;
  }
  // A stand-in tool: records its arguments (and the header it was given), then makes the
  // file a real tool makes in its folder.
  void StandIn(const std::string& name, const std::string& makes, int exitCode = 0) {
    const std::string path = tools.File(name);
    // The output takes the last argument's base name, swaps its extension for the given ending and
    // lands in the current folder: score1.mid with "-midi.ly" gives score1-midi.ly. The header is
    // copied because the thread deletes it afterwards. The output is made before the exit, so a
    // failing tool leaves a file too. The stream is a temporary and closes at the end of the
    // statement, before the script is run.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$@\" > " << tools.File(name + ".args") << "\n"
                        << "for a in \"$@\"; do case \"$a\" in --include-header=*) cp \"${a#--include-header=}\" "
                        << tools.File("header.copy") << ";; esac; done\n"
                        << "last=$(basename \"$(eval echo \\${$#})\")\n"
                        << "touch \"${last%.*}" << makes << "\"\n"
                        << "exit " << exitCode << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string Read(const std::string& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Writes a one-note score1.mid, the base name behind the other file names. The thread deletes
  // its input, so call this again before each run.
  std::string Midi() {
    TNoteRecChannel notes;
    AddNote(notes, 0, 96, 60, 0);
    const std::string file = work.File("score1.mid");
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(SaveNotesAsMidiFile(file, &notes, kIdBase, false, 4, 4, "Lead", 96, 120));
    return file;
  }
  void Run(const std::string& input, const std::string& output, bool useOptions = true) {
    std::unique_ptr<TLilypondThread> t(TLilypondThread::Start(input, useOptions ? &ScoreExportOptions : nullptr,
                                                              true, false, true, 0, nullptr, output));
    ASSERT_TRUE(t);
    // Success is read only after the thread has ended.
    t->WaitFor();
    success = t->Success;
  }
  test::TTempDir work, tools, out;
  TShellRunner previousRunner = nullptr;
  TScoreExportOptions savedOptions;
  bool success = false;
};

TEST_F(ScoreExport, KeyPreviewAndHeaderReachTheConverter) {
  StandIn("midi2ly", "-midi.ly");
  StandIn("lilypond", ".pdf");
  ScoreExportOptions.Key = -3;
  ScoreExportOptions.Mode = 1;
  ScoreExportOptions.Preview = 1;
  SetScoreOptionText(ScoreExportOptions.Title, "Night");
  SetScoreOptionText(ScoreExportOptions.Instrument, "Piano");
  const std::string input = Midi();
  Run(input, out.File("night.pdf"));
  EXPECT_TRUE(success);
  const std::string header = work.File("score1.header");
  EXPECT_EQ(Read(tools.File("midi2ly.args")), "-p\n--key=-3:1\n--include-header=" + header + "\n" + input + "\n");
  EXPECT_EQ(Read(tools.File("header.copy")), "\\header {\n  title = \"Night\"\n  instrument = \"Piano\"\n}\n");
  EXPECT_EQ(Read(tools.File("lilypond.args")), "-dlog-file=score1-midi\n" + work.File("score1-midi.ly") + "\n");
  EXPECT_EQ(gOpened, std::vector<std::string>{out.File("night.pdf")});
  // The thread leaves none of its files behind.
  for (const char* name : {"score1.mid", "score1.header", "score1-midi.ly", "score1-midi.pdf"})
    EXPECT_FALSE(fs::exists(work.File(name))) << name;
}

TEST_F(ScoreExport, KeyZeroAndNoTextsAddNoOptions) {
  StandIn("midi2ly", "-midi.ly");
  StandIn("lilypond", ".pdf");
  ScoreExportOptions.Mode = 1;
  const std::string input = Midi();
  Run(input, "");
  EXPECT_TRUE(success);
  // Mode 1 alone adds nothing: with key 0 no key option is passed, and without texts there is no
  // header.
  EXPECT_EQ(Read(tools.File("midi2ly.args")), input + "\n");
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], work.File("score1-midi.pdf"));  // no output name: the PDF itself
}

TEST_F(ScoreExport, AFailedToolOpensNothingAndSaysSo) {
  StandIn("midi2ly", "-midi.ly");
  StandIn("lilypond", ".pdf", 1);
  std::ofstream(out.File("old.pdf")) << "a PDF of an earlier export";
  Run(Midi(), out.File("old.pdf"));
  EXPECT_FALSE(success);
  EXPECT_TRUE(gOpened.empty());
  std::string hint;
  EXPECT_TRUE(TakeHintBarText(hint));
  EXPECT_EQ(hint, "The score sheet could not be made.");
  // Tools that are not there at all.
  ScoreToolsFolder = work.Path() + "/none/";
  Run(Midi(), out.File("old.pdf"));
  EXPECT_FALSE(success);
  EXPECT_TRUE(gOpened.empty());
}

TEST_F(ScoreExport, HeaderTextsCannotLeaveTheirStrings) {
  // Quotes and backslashes are escaped, while the newline and the DEL character are dropped; #(x)
  // may stay, as it has no effect inside a string.
  EXPECT_EQ(LilyPondStringText("a \"b\" \\c\n#(x)\x7F"), "a \\\"b\\\" \\\\c#(x)");
  char field[512];
  // The field holds 511 bytes and a terminator. After 510 letters only one of the two bytes of the
  // last character would fit, so it is left out whole.
  SetScoreOptionText(field, std::string(510, 'a') + "\xC3\xA9");  // é would be cut in two
  EXPECT_EQ(std::string(field).size(), 510u);
}

// As a new user would: Debian's tools make a PDF whose title is the one given.
TEST_F(ScoreExport, DebianToolsTypesetAScoreWithItsTitle) {
  if (!ProgramAvailable("/usr/bin/midi2ly") || !ProgramAvailable("/usr/bin/lilypond") ||
      !ProgramAvailable("pdftotext"))
    GTEST_SKIP() << "lilypond or poppler-utils missing";
  ScoreToolsFolder = kDebianScoreTools;
  SetScoreOptionText(ScoreExportOptions.Title, "a \"b\" \\c");
  SetScoreOptionText(ScoreExportOptions.Instrument, "Keys");
  TNoteRecChannel notes;
  // Eight notes of 48 ticks fill exactly one 4/4 bar of 384 ticks, with keys 60, 62, 64, 66 twice.
  for (int i = 0; i < 8; ++i) AddNote(notes, i * 48, 48, 60 + 2 * (i % 4), 0);
  const std::string input = work.File("tune.mid");
  // A channel name that would end the converter's string, made safe as the command does.
  ASSERT_TRUE(SaveNotesAsMidiFile(input, &notes, kIdBase, false, 4, 4, LilyPondStringText("Lead \" #(exit 3)"), 96, 120));
  Run(input, out.File("tune.pdf"));
  ASSERT_TRUE(success);
  ASSERT_EQ(gOpened, std::vector<std::string>{out.File("tune.pdf")});
  const std::string text = test::ToolOutput({"pdftotext", out.File("tune.pdf"), "-"});
  // The title comes back as typed, which shows that the escaping was undone by the typesetter and
  // not printed.
  EXPECT_NE(text.find("a \"b\" \\c"), std::string::npos) << text;
  EXPECT_NE(text.find("Keys"), std::string::npos) << text;
}

}  // namespace
}  // namespace kw
