// File > Import > MIDI file... opens the open dialog on its MIDI entry and imports the chosen
// file (written by python3-mido) into the open project: a channel per MIDI channel, put in a
// filter group named after the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/MIDIImport.h"
#include "engine/PublicChannel.h"
#include "gui/vcl/Menus.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/MessageBox.h"
#include "platform/WinHeadless.h"
#include "ui/editors/MIDIImportForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/WAVRenderForm.h"

namespace kw {
namespace {

// Both dialog scripts, KeepProject and the captureless lambda further down, count here, so it sits
// at namespace scope. Set it to zero before each import, or the check for exactly one dialog
// counts earlier ones.
int DialogCalls = 0;
bool KeepProject(TMIDIImportChoices& choices) {
  ++DialogCalls;
  // Several tracks offer a channel per track; this import takes one per MIDI channel.
  EXPECT_TRUE(choices.OneChannelPerTrack);
  choices.OneChannelPerTrack = false;
  // Staying in the open project is what lets the test expect the old channel count plus two.
  choices.NewProject = false;
  return true;
}

// Plays the user at the file dialog: it records the filter entry offered and answers with File.
// Questions it does not override go to the base class.
class TOpenDialogAnswer : public TUserQuestions {
 public:
  std::string File;
  // Stays at -1 if no open dialog was ever asked for.
  int32_t ShownIndex = -1;
  bool FileDialog(bool save, const std::string&, const std::string&, int32_t& filterIndex,
                  std::string& fileName) override {
    if (save) return false;
    // filterIndex is passed by reference; it is only read here, so the caller keeps the entry it
    // proposed.
    ShownIndex = filterIndex;
    fileName = File;
    return true;
  }
};

class MIDIImportMenu : public test::MainWindowFixture {};

TEST_F(MIDIImportMenu, TheImportItemBringsAMIDIFileIntoTheProject) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  test::TTempDir dir;
  TOpenDialogAnswer answer;
  answer.File = dir.File("song.mid");
  int code = -1;
  // Writes an empty first track, then one track for MIDI channel 0 and one for channel 9. Message
  // times are deltas: each note starts at tick 192 and ends 96 ticks later, at 192 ticks per beat.
  test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=192)
f.tracks.append(mido.MidiTrack())
for channel, note in ((0, 60), (9, 36)):
    t = mido.MidiTrack(); f.tracks.append(t)
    t.append(mido.Message('note_on', channel=channel, note=note, velocity=100, time=192))
    t.append(mido.Message('note_off', channel=channel, note=note, velocity=0, time=96))
f.save(sys.argv[1])
)",
                  {answer.File}, &code);
  ASSERT_EQ(code, 0);

  TMenuItem* import = nullptr;
  // Looked up by component name, so that a changed caption fails the caption check below and not
  // the search.
  for (int32_t i = 0; i < MainForm->FileMenu->Count(); ++i)
    if (MainForm->FileMenu->Items(i)->Name() == "ImportMenu") import = MainForm->FileMenu->Items(i);
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->Caption(), "&Import");
  ASSERT_EQ(import->Count(), 1);
  EXPECT_EQ(import->Items(0)->Caption(), "&MIDI file...");

  const int32_t before = ChanList().Count();
  // Emptied first so that the notes counted at the end can only come from this import.
  PatternNoteChannel(CurrentPattern, true)->Clear();
  DialogCalls = 0;
  TMIDIImportDialogScript previousScript = SetMIDIImportDialogScript(KeepProject);
  // The hook points at a local object, so the previous one must be back before the test returns.
  TUserQuestions* previous = SetUserQuestions(&answer);
  import->Items(0)->Click();
  SetUserQuestions(previous);
  SetMIDIImportDialogScript(previousScript);

  EXPECT_EQ(answer.ShownIndex, 3);  // "MIDI file (*.mid)"
  EXPECT_EQ(DialogCalls, 1);
  ASSERT_EQ(ChanList().Count(), before + 2);
  // The new channels follow the MIDI channel order, so channel 9 is the second one. Names count
  // from 1, hence "#10".
  const TPublicChannel* drums = ChanList().GetChannel(before + 1);
  EXPECT_EQ(drums->GetName(0), "Channel #10");
  EXPECT_EQ(GetChannelFilterGroupName(drums->FilterGroup), "song");
  const TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, false);
  int found = 0;
  // A note refers to its channel by HolderID() + 0x4000; the filter passes over the note of MIDI
  // channel 0.
  for (int i = 0; i < notes->Count; ++i)
    if (notes->Note(i)->Id() == drums->HolderID() + 0x4000) {
      ++found;
      // The file has 192 ticks per beat and the project 96, so positions halve: start 192 becomes
      // 96, length 96 becomes 48.
      EXPECT_EQ(notes->Note(i)->Pos, 96);
      EXPECT_EQ(notes->Note(i)->Length, 48);
    }
  // Without this count the loop would pass even if no note matched.
  EXPECT_EQ(found, 1);
  PatternNoteChannel(CurrentPattern, true)->Clear();
}

// A MIDI file opened through the main window's open path (as the File menu, a drop on the
// main window and the command line do), written by python3-mido in each layout that carries a
// single MIDI channel: the notes land on a new channel of the open project.
TEST_F(MIDIImportMenu, OpeningAOneChannelMIDIFileImportsItsNotes) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  struct TCase {
    const char* Name;
    // Each snippet must leave the file in f and its note track, already appended, in t, because
    // the shared script text goes on with those two names.
    const char* Layout;  // python: the tracks of f
    bool NewProject;
  } cases[] = {
      {"format 0", "f = mido.MidiFile(type=0, ticks_per_beat=192); t = mido.MidiTrack(); f.tracks.append(t)", false},
      {"format 1, one track", "f = mido.MidiFile(type=1, ticks_per_beat=192); t = mido.MidiTrack(); f.tracks.append(t)",
       false},
      {"format 1, tempo track and one track",
       "f = mido.MidiFile(type=1, ticks_per_beat=192); f.tracks.append(mido.MidiTrack([mido.MetaMessage('set_tempo', "
       "tempo=500000)])); t = mido.MidiTrack(); f.tracks.append(t)",
       false},
      {"format 0 as a new project",
       "f = mido.MidiFile(type=0, ticks_per_beat=192); t = mido.MidiTrack(); f.tracks.append(t)", true},
      {"format 1, tempo track and one track as a new project",
       "f = mido.MidiFile(type=1, ticks_per_beat=192); f.tracks.append(mido.MidiTrack([mido.MetaMessage('set_tempo', "
       "tempo=500000)])); t = mido.MidiTrack(); f.tracks.append(t)",
       true},
  };
  test::TTempDir dir;
  // New channels come from the program folder's MIDI channel template, which the build writes.
  const std::string savedProgram = ProgramFolders.Program;
  ProgramFolders.Program = std::string(KW_PROGRAM_DIR) + "/";
  // Checked up front, so that a missing template is reported by its name and not as a puzzling
  // import failure.
  for (const char* name : {"MIDITrack.tst", "AudioTrack.tst", "Empty.kwp"})
    EXPECT_TRUE(std::filesystem::is_regular_file(ProgramFolders.Program + "Data/System/" + name)) << name;
  // Static, so the dialog script below can read it without a capture; it is set anew for each
  // case.
  static bool NewProject = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("one.mid");
    int code = -1;
    // The first note starts at 0 and each later one 96 ticks after the previous release: 0, then
    // 96 + 96 = 192, then 384. That is one note per beat at 192 ticks per beat.
    test::RunPython(std::string("import sys, mido\n") + c.Layout + R"(
t.append(mido.MetaMessage('track_name', name='Lead'))
for i, note in enumerate((60, 64, 67)):
    t.append(mido.Message('note_on', channel=2, note=note, velocity=90, time=0 if i == 0 else 96))
    t.append(mido.Message('note_off', channel=2, note=note, velocity=0, time=96))
f.save(sys.argv[1])
)",
                    {file}, &code);
    ASSERT_EQ(code, 0);
    PatternNoteChannel(CurrentPattern, true)->Clear();
    // Taken again for each case, since imports into the open project pile up channels.
    const int32_t before = ChanList().Count();
    DialogCalls = 0;
    NewProject = c.NewProject;
    TMIDIImportDialogScript previousScript = SetMIDIImportDialogScript([](TMIDIImportChoices& choices) {
      ++DialogCalls;
      choices.NewProject = NewProject;
      return true;
    });
    // A new project asks first whether the last import is to be saved: "No".
    test::TScriptedMsgBox boxes;
    // Declared inside the loop, so Shown holds just this case's boxes: one for a new project, none
    // otherwise.
    boxes.Default = IDNO;
    EXPECT_TRUE(MainForm->OpenFile(file));
    // Runs what the open left queued while the dialog script is still in place.
    Application->ProcessMessages();
    SetMIDIImportDialogScript(previousScript);
    EXPECT_EQ(boxes.Shown.size(), c.NewProject ? 1u : 0u);
    EXPECT_EQ(DialogCalls, 1);
    // Into the open project a channel is added after the others; a new project's first
    // channel takes the notes.
    if (!c.NewProject) ASSERT_EQ(ChanList().Count(), before + 1);
    const TPublicChannel* lead = nullptr;
    // Earlier cases may have left a "Channel #3" in the same project. The loop does not stop at
    // the first match, so the last one, the newest, wins; MIDI channel 2 gives "#3".
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      if (ChanList().GetChannel(i)->GetName(0) == "Channel #3") lead = ChanList().GetChannel(i);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->Index, c.NewProject ? 0 : before);
    const TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, false);
    ASSERT_NE(notes, nullptr);
    std::vector<int32_t> positions;
    for (int i = 0; i < notes->Count; ++i)
      if (notes->Note(i)->Id() == lead->HolderID() + 0x4000) positions.push_back(notes->Note(i)->Pos);
    // The file's ticks 0, 192 and 384 are beats 0, 1 and 2, whatever SongPPQ is.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, SongPPQ, 2 * SongPPQ}));
  }
  ProgramFolders.Program = savedProgram;
  PatternNoteChannel(CurrentPattern, true)->Clear();
}

// The dialog window on the headless display, whose script answers it.
class MIDIImportDialog : public test::MainWindowFixture {
 protected:
  // The headless display and its monitor are set up before the base fixture, which makes the main
  // window.
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // A script captures locals of the test by reference, so it must not outlive the test body.
    headless::ClearScript();
    MainWindowFixture::TearDown();
  }
};

TEST_F(MIDIImportDialog, TheDialogShowsTheOfferAndAnswersWhatWasChosen) {
  TMIDIImportChoices offer;
  // TrackItems and TrackDetails run in parallel: entry 3, "Bass", goes with "2 events in track".
  // Entry 1 is a separator with an empty detail.
  offer.TrackItems = {"All tracks", "-", "Drums", "Bass"};
  offer.TrackDetails = {"6 total events in 2 tracks", "", "4 events in track", "2 events in track"};
  offer.ProjectImport = true;
  offer.OneChannelPerTrack = true;
  struct TCase {
    bool Accept;
    bool Answered;
  } cases[] = {{true, true}, {false, false}};
  for (const TCase& c : cases) {
    TMIDIImportChoices choices = offer;
    std::string detail;
    // Each flag starts at the opposite of what is expected, so the checks fail if the script never
    // runs.
    bool quorinGreyed = false, ctrlShown = true, blendShown = true;
    // Runs while the dialog call below is waiting. It finds the form through Screen, changes some
    // controls and ends the dialog by clicking a button; the outer variables carry out what it
    // saw.
    headless::Script([&] {
      TMIDIImportForm* f = nullptr;
      for (int32_t i = 0; i < Screen->FormCount(); ++i)
        if (auto* form = dynamic_cast<TMIDIImportForm*>(Screen->Forms(i))) f = form;
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Caption(), "Import MIDI data");
      EXPECT_EQ(f->OkBtn->Caption(), "Accept");
      quorinGreyed = !f->QuorinBox->Enabled() && !f->QuorinBox->Checked();
      ctrlShown = f->CtrlSelect != nullptr;
      blendShown = f->BlendBox->Visible();
      f->TrackSelect->SetItemIndex(3);
      // The handler is called directly, so the detail text does not depend on SetItemIndex raising
      // a change event.
      f->TrackSelectChange(f);
      detail = f->TrackDetail->Caption();
      // Only channel 9 is cleared; channel 8 is checked later to show that its neighbour kept its
      // tick.
      f->ChanFilterSelect[9]->SetChecked(false);
      f->ForceStartBox->SetChecked(true);
      (c.Accept ? f->OkBtn : f->CancelBtn)->Click();
    });
    EXPECT_EQ(MainWindowQuestions().MIDIImportDialog(choices), c.Answered);
    headless::ClearScript();
    EXPECT_TRUE(quorinGreyed);
    EXPECT_FALSE(ctrlShown);
    EXPECT_FALSE(blendShown);
    EXPECT_EQ(detail, "2 events in track");
    // After a cancel only the false answer counts; the contents of choices are not examined.
    if (!c.Accept) continue;
    EXPECT_EQ(choices.TrackIndex, 3);
    EXPECT_FALSE(choices.Channels[9]);
    EXPECT_TRUE(choices.Channels[8]);
    // This is the answer of ForceStartBox, ticked by the script.
    EXPECT_TRUE(choices.Realign);
    EXPECT_TRUE(choices.NewProject);
    EXPECT_TRUE(choices.OneChannelPerTrack);
    EXPECT_FALSE(choices.Quorin);
    // The form made no controller selector, and -1 is the answer that goes with that.
    EXPECT_EQ(choices.Controller, -1);
  }
}

}  // namespace
}  // namespace kw
