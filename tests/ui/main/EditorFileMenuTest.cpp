// The editor menu's "&File" items as the user reaches them: the dialogs each save and open
// item asks with, the score and automation files they write and read back, the MIDI file
// mido reads, the score sheet LilyPond typesets, and the save item dragged out of the menu.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/ShellTools.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "platform/Clipboard.h"
#include "platform/TempFolder.h"
#include "platform/WinDropTarget.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ScoreExport.h"
#include "song/SongClock.h"
#include "support/FakeDragOut.h"
#include "support/ForeignTools.h"
#include "support/MidoRead.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/ExportScoreForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// Answers the file dialogs: records what each asked, then chooses the file and filter.
class TFileAnswers : public TUserQuestions {
 public:
  // Takes over the program's file questions for the object's lifetime and puts the former answerer
  // back at the end, so nested answerers must go in reverse order of their making.
  TFileAnswers() { Previous = SetUserQuestions(this); }
  ~TFileAnswers() override { SetUserQuestions(Previous); }
  bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t& filterIndex,
                  std::string& fileName) override {
    // Recorded before anything is overwritten, so Asked holds the name and filter the caller
    // offered, not the ones answered.
    Asked.push_back({save, caption, filter, filterIndex, fileName});
    // An empty File plays the user who cancels: the question is still recorded, but name and
    // filter stay as they came.
    if (File.empty()) return false;
    fileName = File;
    // Filters count from 1, so an Index of 0 means that the offered filter is kept.
    if (Index > 0) filterIndex = Index;
    return true;
  }
  struct TAsk {
    bool Save;
    std::string Caption, Filter;
    int32_t Index;
    std::string FileName;
  };
  std::vector<TAsk> Asked;
  std::string File;
  int32_t Index = 0;
  TUserQuestions* Previous = nullptr;
};

// Accepts the score export form at once with OK, without showing it, and restores the former
// presenter when it goes.
class TSheetDialog : public TExportScoreFormPresenter {
 public:
  TSheetDialog() { Previous = SetExportScoreFormPresenter(this); }
  ~TSheetDialog() override { SetExportScoreFormPresenter(Previous); }
  int32_t ShowModal(TExportScoreForm&) override { return mrOk; }
  TExportScoreFormPresenter* Previous;
};

// Guards gOpened: the sheet test only sleeps and polls while it waits, so the opening is recorded
// from another thread.
std::mutex gOpenedLock;
std::vector<std::string> gOpened;
// Takes the shell runner's place: nothing is started, the last argument (the file to open) is kept
// and success is reported. argv must hold at least one entry.
bool RecordOpen(const std::vector<std::string>& argv) {
  std::lock_guard<std::mutex> lock(gOpenedLock);
  gOpened.push_back(argv.back());
  return true;
}

// Opens the piano roll of a new channel named "Bass" for each test. Tempo and program folders are
// globals that outlive a test, so they are saved in SetUp and put back in TearDown.
class EditorFiles : public test::PianoRollFixture {
 protected:
  void SetUp() override {
    PianoRollFixture::SetUp();
    Roll = OpenPianoRollOfNewChannel();
    ASSERT_NE(Roll, nullptr);
    Channel = ChanList().GetChannel(Roll->ChannelIndex);
    Channel->SetName("Bass");
    // The lowest note ID of the channel. The tests count a note as the channel's own when its ID
    // lies in Id..Id + 31.
    Id = Roll->SyncNoteGrid()->IdLow;
    SavedTempo = SongTempoMilli;
    // Thousandths of a BPM: 120000 is 120 BPM, so a beat lasts 60,000,000 / 120 = 500,000
    // microseconds, the tempo expected in the exported MIDI file.
    SongTempoMilli = 120000;
    SavedFolders = ProgramFolders;
  }
  void TearDown() override {
    headless::ClearScript();
    SongTempoMilli = SavedTempo;
    ProgramFolders = SavedFolders;
    PianoRollFixture::TearDown();
  }
  // Adds a note straight to the roll's data, not through the mouse. Ticks are at PPQ 96, so a
  // length of 96 is one beat; fields not set here keep what InitEvent gives them.
  void AddNote(int32_t pos, int32_t length, int16_t key, bool selected) {
    TNoteEvent n;
    Roll->GridNotes->InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = key;
    n.SetId(Id);
    if (selected) n.FlagsByte |= kNoteSelected;
    Roll->GridNotes->AddEvent(&n);
  }
  // An item of the "&File" submenu opened alone, clicked.
  static void Choose(TEventEditForm* e, const std::string& caption) {
    TMenuItem* parent = EditorMenus->EEFileMenu;
    // The click is handed over as a step because it has to happen while the popup is open; the
    // commands' own dialogs are answered by whatever answerer the test has installed.
    test::RunWhileMenuOpen(MainForm->Handle(), [&] { EditorMenus->Popup(e, {300, 300}, parent); },
                           {test::ClickItemStep(EditorMenus->EEMenu, parent, caption)});
  }
  TEventEditForm* Roll = nullptr;
  TPublicChannel* Channel = nullptr;
  int32_t Id = 0, SavedTempo = 0;
  TProgramFolders SavedFolders;
  // gtest builds a new fixture object for each test, so files of one test are not seen by the
  // next.
  test::TTempDir Dir;
};

TEST_F(EditorFiles, TheSaveAndOpenDialogsAndTheScoreTheyWrite) {
  // Tick 384 is the start of the second bar (4 beats of 96). One note is selected and the other is
  // not, and both are expected in the file: the selection does not limit the export.
  AddNote(384, 96, 60, true);
  AddNote(480, 48, 64, false);
  // A note of another channel stays out of the score.
  TNoteEvent other;
  Roll->GridNotes->InitEvent(&other);
  other.Pos = 0;
  other.Length = 24;
  other.Key = 40;
  // Id + 32 is the first ID past the channel's range. At tick 0 this note would also upset the
  // shift if it counted: the channel's notes would then keep 384 and 480 instead of moving to 0
  // and 96.
  other.SetId(Id + 32);
  Roll->GridNotes->AddEvent(&other);

  TFileAnswers files;
  // Given without an extension: the file is looked for below as "chosen.tsc", the extension of the
  // filter chosen.
  files.File = Dir.File("chosen");
  files.Index = 1;
  Choose(Roll, "&Export as MIDI file...");
  ASSERT_EQ(files.Asked.size(), 1u);
  EXPECT_TRUE(files.Asked[0].Save);
  EXPECT_EQ(files.Asked[0].Index, 2) << "the MIDI filter first";
  EXPECT_EQ(files.Asked[0].Filter,
            "Veldane score file (*.tsc)|*.tsc|MIDI file (*.mid)|*.mid|Score sheet file (*.pdf)|*.pdf");
  // Filter 1 chosen in the dialog: a score.
  TNoteRecChannel score;
  ASSERT_EQ(KwPLoadFromFile(Dir.File("chosen.tsc"), kwpScore, &score), kKwPDone);
  ASSERT_EQ(score.Count, 2);
  // The earliest note's 384 ticks are taken off both notes: 384 becomes 0 and 480 becomes 96, so
  // their distance is kept.
  EXPECT_EQ(score.Note(0)->Pos, 0) << "moved to start at 0";
  EXPECT_EQ(score.Note(1)->Pos, 96);
  for (int i = 0; i < score.Count; ++i) {
    EXPECT_EQ(score.Note(i)->Id(), Id);
    EXPECT_FALSE(score.Note(i)->FlagsByte & kNoteSelected) << "none selected";
  }

  // Opening it: the dialog starts from the remembered name; the notes replace the channel's.
  files.File = Dir.File("chosen.tsc");
  files.Index = 0;
  Choose(Roll, "&Open score...");
  ASSERT_EQ(files.Asked.size(), 2u);
  EXPECT_FALSE(files.Asked[1].Save);
  EXPECT_EQ(files.Asked[1].Index, 1);
  // The remembered name has the extension, though the save dialog was answered with the bare
  // "chosen".
  EXPECT_EQ(files.Asked[1].FileName, Dir.File("chosen.tsc"));
  int32_t mine = 0;
  for (int i = 0; i < Roll->GridNotes->Count; ++i) {
    const TNoteEvent* n = Roll->GridNotes->Note(i);
    // The other channel's note at tick 0 is still in the grid, so it has to be left out of the
    // count.
    if (n->Id() >= Id && n->Id() <= Id + 31) {
      ++mine;
      EXPECT_LT(n->Pos, 384) << "the score's notes from tick 0";
    }
  }
  // Two and not four: the loaded notes took the place of those at 384 and 480 instead of joining
  // them.
  EXPECT_EQ(mine, 2);

  // The event editor: only the score filter, captions by its lane, an automation file of the
  // lane's ID holding its values as 0..1, which "&Open automation..." brings back raw.
  TEventEditForm* events = OpenEventEdit(Channel->HolderID(), kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->LaneEvents, nullptr);
  const int32_t lane = events->EventLane->LowID;
  // The values below are whole numbers scaled by the lane's range, which makes sense only for a
  // lane that does not hold floats.
  ASSERT_FALSE(events->EventLane->LaneIsFloat);
  const int32_t low = events->EventLane->LaneMin, high = events->EventLane->LaneMax;
  // Two values well inside the range and away from its ends. In a lane of 0 to 100 they would be
  // 25 and 80, saved as 0.25 and 0.8.
  const int32_t quarter = low + (high - low) / 4, most = high - (high - low) / 5;
  // Holds only when the range spans at least 4; in a narrower one the quarter would round down to
  // low and the scaling would not show.
  ASSERT_LT(low, quarter);
  events->LaneEvents->AddValue(192, lane, quarter);
  events->LaneEvents->AddValue(384, lane, most);
  // An event of the neighbouring ID at the same tick: it must stay out of the file, which is why
  // two events are expected there and not three.
  events->LaneEvents->AddValue(384, lane + 1, 50);
  // Sets up the items for this editor without opening the menu, so the captions can be looked up
  // directly.
  EditorMenus->PrepareFor(events, true);
  EXPECT_NE(EditorMenus->EEFileMenu->Find("&Save automation as..."), nullptr);
  EXPECT_NE(EditorMenus->EEFileMenu->Find("&Open automation..."), nullptr);
  files.File = Dir.File("lane.tsc");
  // The dialog lists a single filter, so this answer lies past its end; the file must be an
  // automation file all the same.
  files.Index = 2;
  Choose(events, "&Save automation as...");
  ASSERT_EQ(files.Asked.size(), 3u);
  EXPECT_EQ(files.Asked[2].Filter, "Veldane score file (*.tsc)|*.tsc");
  EXPECT_EQ(files.Asked[2].Index, 1);
  TCtrlRecChannel automation;
  ASSERT_EQ(KwPLoadFromFile(Dir.File("lane.tsc"), kwpAutomationClip, &automation), kKwPDone);
  ASSERT_EQ(automation.Count, 2);
  for (int i = 0; i < automation.Count; ++i) EXPECT_EQ(automation.GetEventAtPos(i)->Id, lane);
  // Automation is shifted like a score: the first event goes from tick 192 to 0, and the second
  // from 384 to 192.
  EXPECT_EQ(automation.GetEventAtPos(0)->Pos, 0);
  // The file holds (value - low) / (high - low) as a float. The comparison allows for the last
  // bits lost in rounding.
  EXPECT_FLOAT_EQ(EventValueToFloat(automation.GetEventAtPos(0)->Value), float(double(quarter - low) / (high - low)));
  EXPECT_FLOAT_EQ(EventValueToFloat(automation.GetEventAtPos(1)->Value), float(double(most - low) / (high - low)));

  {
    // The song's events are changed under the song lock, which the block releases before the menu
    // command runs.
    TSongLockScope song;
    events->LaneEvents->DeleteInRange(lane, lane, kNoPosition, kNoEnd);
    // A marker at a tick and value that the file does not hold: if opening merged instead of
    // replacing, it would still be there in the list below.
    events->LaneEvents->AddValue(96, lane, low);
  }
  files.Index = 0;
  Choose(events, "&Open automation...");
  ASSERT_EQ(files.Asked.size(), 4u);
  EXPECT_FALSE(files.Asked[3].Save);
  std::vector<std::pair<int32_t, int32_t>> back;
  for (int i = 0; i < events->LaneEvents->Count; ++i) {
    const TRecEvent* e = events->LaneEvents->GetEventAtPos(i);
    // The event of lane + 1 was not deleted, so the lane's own events are picked out by ID.
    if (e->Id == lane) back.emplace_back(e->Pos, e->Value);
  }
  // The ticks are those of the file, starting at 0, while the values are whole lane values again,
  // equal to the ones first added.
  EXPECT_EQ(back, (std::vector<std::pair<int32_t, int32_t>>{{0, quarter}, {192, most}}));
}

TEST_F(EditorFiles, TheExportedMidiFileReadsInMido) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido is not installed";
  AddNote(0, 96, 60, false);
  AddNote(192, 48, 67, false);
  TFileAnswers files;
  // Index stays 0, so the MIDI filter that the export offers is the one used.
  files.File = Dir.File("bass.mid");
  Choose(Roll, "&Export as MIDI file...");
  ASSERT_TRUE(std::filesystem::exists(Dir.File("bass.mid")));
  const std::string out = test::MidoFacts(Dir.File("bass.mid"));
  // The file's ticks per beat equal the song's PPQ, so note positions appear in it unscaled: the
  // second note is still at 192.
  EXPECT_NE(out.find("tpb 96"), std::string::npos) << out;
  EXPECT_NE(out.find("tempo 500000"), std::string::npos) << out;
  EXPECT_NE(out.find("name Bass 1"), std::string::npos) << out;
  EXPECT_NE(out.find("note 0 60"), std::string::npos) << out;
  EXPECT_NE(out.find("note 192 67"), std::string::npos) << out;
}

// What the piano roll exports as MIDI comes back through "&Import MIDI file..." (the open
// dialog at its MIDI filter), and what it copies to the MIDI clipboard through "&Paste from
// MIDI clipboard...", which is offered only while the clipboard holds MIDI data.
// An export whose file cannot be written (its folder missing, or a file where the folder
// should be) says so, with notes or without.
TEST_F(EditorFiles, AMidiExportThatWritesNothingSaysSo) {
  std::ofstream(Dir.File("plain")) << "not a folder";
  // The empty roll has to come first, because the note added in the second round stays for both
  // targets.
  for (const bool notes : {false, true}) {
    if (notes) AddNote(0, 96, 60, false);
    for (const std::string& target : {Dir.File("missing/bass.mid"), Dir.File("plain/bass.mid")}) {
      // Made anew for each target, so the count of one message belongs to this export alone.
      test::TScriptedMsgBox box;
      TFileAnswers files;
      files.File = target;
      Choose(Roll, "&Export as MIDI file...");
      ASSERT_EQ(box.Shown.size(), 1u) << target << " notes " << notes;
      EXPECT_EQ(box.Shown[0], "Error|The file could not be saved.");
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
  // An empty roll still writes its file, without a word.
  Roll->GridNotes->Clear();
  test::TScriptedMsgBox box;
  TFileAnswers files;
  files.File = Dir.File("empty.mid");
  Choose(Roll, "&Export as MIDI file...");
  EXPECT_TRUE(box.Shown.empty());
  EXPECT_TRUE(std::filesystem::exists(Dir.File("empty.mid")));
}

TEST_F(EditorFiles, TheMidiImportAndPasteBringTheNotesBack) {
  AddNote(0, 96, 60, false);
  AddNote(192, 48, 67, false);
  TFileAnswers files;
  files.File = Dir.File("riff.mid");
  Choose(Roll, "&Export as MIDI file...");
  ASSERT_TRUE(std::filesystem::exists(Dir.File("riff.mid")));
  // The channel's notes as sorted pairs of tick and key, so the order in which they were brought
  // back does not matter. Lengths are not compared.
  auto keysAndTicks = [&] {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < Roll->GridNotes->Count; ++i) {
      const TNoteEvent* n = Roll->GridNotes->Note(i);
      if (n->Id() >= Id && n->Id() <= Id + 31) out.push_back({n->Pos, n->Key});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 60}, {192, 67}};
  // Emptied first, so that whatever is found afterwards can only have come from the file; the same
  // is done before each paste.
  Roll->GridNotes->Clear();
  Choose(Roll, "&Import MIDI file...");
  ASSERT_FALSE(files.Asked.empty());
  EXPECT_EQ(files.Asked.back().Index, 2);
  EXPECT_FALSE(files.Asked.back().Save);
  EXPECT_EQ(keysAndTicks(), expected);

  SetClipboardData(RegisterClipboardFormat("text/plain"), "x", 1);
  // The item's enabled state is worked out when the menu is prepared, so this is called again
  // after the clipboard changes.
  EditorMenus->PrepareFor(Roll, true);
  EXPECT_FALSE(EditorMenus->EEFileMenu->Find("&Paste from MIDI clipboard...")->Enabled());
  Choose(Roll, "&Copy to MIDI clipboard...");
  Roll->GridNotes->Clear();
  EditorMenus->PrepareFor(Roll, true);
  EXPECT_TRUE(EditorMenus->EEFileMenu->Find("&Paste from MIDI clipboard...")->Enabled());
  Choose(Roll, "&Paste from MIDI clipboard...");
  EXPECT_EQ(keysAndTicks(), expected);

  // The focused piano roll's keys: Ctrl+Shift+V pastes, Ctrl+M asks for a MIDI file.
  Roll->GridNotes->Clear();
  Roll->SetFocus();
  Pump();
  // Modifiers go down before the key and come up after it, with the messages handled in between,
  // so the key is seen with them held.
  const auto withKeys = [](std::vector<uint32_t> modifiers, uint32_t vk) {
    for (uint32_t m : modifiers) headless::Key(m, true);
    Pump();
    PressKey(vk);
    for (uint32_t m : modifiers) headless::Key(m, false);
    Pump();
  };
  withKeys({VK_CONTROL, VK_SHIFT}, 'V');
  EXPECT_EQ(keysAndTicks(), expected);
  const size_t asked = files.Asked.size();
  // Makes the next dialog a cancelled one: Ctrl+M only has to ask, and no file is read.
  files.File.clear();
  withKeys({VK_CONTROL}, 'M');
  ASSERT_EQ(files.Asked.size(), asked + 1);
  EXPECT_EQ(files.Asked.back().Index, 2);
}

TEST_F(EditorFiles, TheScoreSheetMessagesAndThePdf) {
  TSheetDialog dialog;
  test::TScriptedMsgBox boxes;
  TFileAnswers files;
  files.File = Dir.File("sheet.pdf");
  // No notes; then no temporary file (the run's folder gone).
  Choose(Roll, "&Export as score sheet...");
  // The file is asked for even when there are no notes; the complaint comes after the answer.
  ASSERT_EQ(files.Asked.size(), 1u);
  EXPECT_EQ(files.Asked[0].Index, 3);
  AddNote(0, 96, 60, false);
  std::error_code ec;
  // The error code overload reports a failure through ec instead of throwing.
  std::filesystem::remove_all(RunTempFolder(), ec);
  Choose(Roll, "&Export as score sheet...");
  RemoveRunTempFolder();
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0], "Error|There were no notes to be saved as a sheet file.");
  EXPECT_EQ(boxes.Shown[1], "Error|The sheet file could not be created.");

  // The two messages above need neither tool, so they are checked before the test can be skipped.
  if (!std::filesystem::exists(std::string(kDebianScoreTools) + "lilypond") ||
      test::ToolOutput({"pdftotext", "-v"}).empty())
    GTEST_SKIP() << "LilyPond or poppler-utils are not installed";
  // Installed before the export starts, so the finished sheet is recorded and no viewer is
  // launched.
  const TShellRunner previous = SetShellRunner(RecordOpen);
  Choose(Roll, "&Export as score sheet...");
  bool opened = false;
  // Waits at most 1200 times 100 ms, two minutes, and stops at the first recorded opening. The
  // lock is taken after the sleep, so the recording thread is not held up by it.
  for (int i = 0; i < 1200 && !opened; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(gOpenedLock);
    opened = !gOpened.empty();
  }
  // Put back before the assertion, which would leave the test early and keep the recorder
  // installed.
  SetShellRunner(previous);
  ASSERT_TRUE(opened) << "the sheet is opened once typeset";
  EXPECT_NE(test::ToolOutput({"pdfinfo", Dir.File("sheet.pdf")}).find("Pages:"), std::string::npos);
  EXPECT_NE(test::ToolOutput({"pdftotext", Dir.File("sheet.pdf"), "-"}).find("Bass"), std::string::npos);
}

TEST_F(EditorFiles, TheDraggedFileIsNamedAfterThePatternAndMadeUnique) {
  SetPatternName(CurrentPattern, "Verse");
  // The folder is joined to the rest of the path as it stands, so it needs its closing slash.
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string folder = Dir.Path() + "/Data/Patches/Sliced beats/";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(EditorDragFileName(CurrentPattern), folder + "Verse.tsc");
  { std::ofstream(folder + "Verse.tsc") << "x"; }
  EXPECT_EQ(EditorDragFileName(CurrentPattern), folder + "Verse_2.tsc");
  SetPatternName(CurrentPattern, "/:*?");
  EXPECT_EQ(EditorDragFileName(CurrentPattern), folder + "Score.tsc") << "nothing valid remains";
}

// "&Save score as..." dragged out of the menu: onto a window of the program, or another
// program that takes files, the score is written to the offered name before it is read there;
// dropped outside or refused, nothing is written.
TEST_F(EditorFiles, DraggingTheSaveItemWritesTheScoreOnlyWhenItDrops) {
  AddNote(96, 48, 60, false);
  SetPatternName(CurrentPattern, "Verse");
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string file = Dir.Path() + "/Data/Patches/Sliced beats/Verse.tsc";
  std::filesystem::create_directories(Dir.Path() + "/Data/Patches/Sliced beats");
  auto* target = new TExtraQuickCustomControl(MainForm);
  target->SetBounds(900, 500, 100, 100);
  target->SetParent(MainForm);
  // Receives the drop event of the target window and keeps the files of the latest drop.
  struct TDrops {
    std::vector<std::string> Files;
    void Dropped(TObject*, const std::vector<std::string>& files, TPoint) { Files = files; }
  } drops;
  target->SetOnDropFiles(MakeEvent<&TDrops::Dropped>(&drops));
  Pump();
  const TPoint onTarget = target->ClientToScreen({50, 50});
  // The name expected in the last case, because the case before it has already written Verse.tsc
  // to the same folder.
  const std::string second = Dir.Path() + "/Data/Patches/Sliced beats/Verse_2.tsc";
  test::TFakeDragOut bridge;
  // The cases depend on their order: the first two must leave the folder without Verse.tsc, the
  // third writes it, and the fourth then has to take the next free name.
  struct TCase {
    const char* Name;
    TPoint Drop;
    bool Bridge, Takes;
    const std::string* Written;  // the file written (null none)
    bool Delivered;              // a window of the program got it
  } cases[] = {{"dropped outside", {5, 895}, false, false, nullptr, false},
               {"dropped on another program that refuses files", {5, 895}, true, false, nullptr, false},
               {"dropped on a window of the program", onTarget, false, false, &file, true},
               {"dropped on another program that takes files", {5, 895}, true, true, &second, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    drops.Files.clear();
    bridge = test::TFakeDragOut{};
    bridge.Takes = c.Takes;
    // A null bridge stands for no other program under the pointer; the former one is kept and put
    // back after the case.
    TFileDragOut* kept = SetFileDragOut(c.Bridge ? &bridge : nullptr);
    TMenuItem* parent = EditorMenus->EEFileMenu;
    TPoint start;
    headless::ClearScript();
    // The steps run one by one while Popup below waits. They share start by reference: the first
    // fills it with the item's centre, and the later ones move from there.
    headless::Script([&] {
      TMenuItem* item = parent->Find("&Save score as...");
      TQuickPopupMenuWindow* w = item ? EditorMenus->EEMenu->WindowOf(item) : nullptr;
      ASSERT_TRUE(w);
      const TRect r = w->ItemScreenRect(item);
      start = {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
      headless::MouseMove(start.X, start.Y);
    });
    headless::Script([] { headless::MouseButton(0, true); });
    // A short move with the button held begins the drag near the item; the next step carries it to
    // the drop point.
    headless::Script([&] { headless::MouseMove(start.X + 12, start.Y); });
    headless::Script([&] { headless::MouseMove(c.Drop.X, c.Drop.Y); });
    headless::Script([] { headless::MouseButton(0, false); });
    // Closes the menu if the drag has left it open, so that Popup returns in the refused cases
    // too.
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog dog(MainForm->Handle());
      EditorMenus->Popup(Roll, {300, 300}, parent);
      Pump();
    }
    headless::ClearScript();
    Pump();
    SetFileDragOut(kept);
    // Tells whether Verse.tsc exists by now, not whether this case wrote it: in the last case it
    // is still there from the third. The next check looks at the case's own file.
    EXPECT_EQ(std::filesystem::exists(file), c.Written != nullptr);
    if (c.Written) EXPECT_TRUE(std::filesystem::exists(*c.Written));
    EXPECT_EQ(drops.Files, c.Delivered ? std::vector<std::string>{file} : std::vector<std::string>{});
    if (c.Bridge) {
      // Another program reads the file at the drop: it is written before it is told.
      EXPECT_EQ(bridge.Dropped, c.Takes);
      EXPECT_EQ(bridge.ExistedAtDrop, c.Takes);
      // Checked for the refusing program too: what is offered is a copy, whatever the answer.
      EXPECT_EQ(bridge.Offered, kDropEffectCopy);
    }
  }
  EXPECT_TRUE(std::filesystem::exists(second));
  TNoteRecChannel score;
  ASSERT_EQ(KwPLoadFromFile(file, kwpScore, &score), kKwPDone);
  ASSERT_EQ(score.Count, 1);
  EXPECT_EQ(score.Note(0)->Pos, 0);
  // The hint left by the last case already shows the unique name, not the pattern's plain
  // "Verse.tsc".
  EXPECT_EQ(MainForm->HintText(), "Dragging Verse_2.tsc");
  // Its drop event points at the local drops, so the control must not outlive this test inside the
  // main window.
  delete target;
}

}  // namespace
}  // namespace kw
