// The time marker commands as the user reaches them: the editor menu's "Time &markers"
// submenu on the playlist and the piano roll, its keys, and the marker menu a right click on
// the ruler's marker row opens; every change with its undo step.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/QuickPaintBox.h"
#include "song/NoteRecChannel.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "support/MenuScript.h"
#include "ui/editors/EditorMarkers.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// Answers the name questions in order; nullopt cancels.
class TNameAnswers : public TUserQuestions {
 public:
  // The object installs itself as the handler for name questions and keeps the one it replaced,
  // which the destructor puts back. Two of these must therefore end in reverse order of creation,
  // as locals in nested scopes do.
  TNameAnswers() { Previous = SetUserQuestions(this); }
  ~TNameAnswers() override { SetUserQuestions(Previous); }
  bool EditText(const std::string& caption, std::string& text) override { return Answer(caption, text); }
  bool EditTextAt(int, int, const std::string& caption, std::string& text) override { return Answer(caption, text); }
  // Both question forms end here. An exhausted list and a nullopt both return false with the text
  // untouched, but the nullopt is used up, so the next question gets the entry after it.
  bool Answer(const std::string& caption, std::string& text) {
    // Recorded before an answer is looked up, so a cancelled question is listed too, together with
    // the text it proposed.
    Asked.push_back(caption + "|" + text);
    if (Names.empty()) return false;
    // A copy, because the erase on the next line destroys the front element.
    const std::optional<std::string> next = Names.front();
    Names.erase(Names.begin());
    if (!next) return false;
    text = *next;
    return true;
  }
  std::vector<std::optional<std::string>> Names;
  std::vector<std::string> Asked;
  TUserQuestions* Previous = nullptr;
};

// Opens a piano roll and the playlist side by side and starts each test with no song markers and
// an empty undo history. The helpers drive the real menus with scripted steps, and the tests then
// read the marker list and the newest undo name.
class MarkerCommands : public test::PianoRollFixture {
 protected:
  void SetUp() override {
    PianoRollFixture::SetUp();
    Roll = OpenPianoRollOfNewChannel();
    ASSERT_NE(Roll, nullptr);
    // F5 is sent as a key press, so the main form takes the focus from the new piano roll first.
    MainForm->SetFocus();
    Pump();
    PressKey(VK_F5);
    Pl = PlaylistForm;
    ASSERT_NE(Pl, nullptr);
    ASSERT_TRUE(Pl->Visible());
    // The song's marker list is global: it is emptied here and again in TearDown so that no test
    // sees another's markers.
    SongMarkers.clear();
    ResetUndoHistory();
  }
  void TearDown() override {
    // Steps capture locals of the test body by reference, and those are gone when TearDown runs,
    // so the script is cleared before the windows are taken down.
    headless::ClearScript();
    SongMarkers.clear();
    PianoRollFixture::TearDown();
  }
  // A step that clicks the item in whichever of the two menus shows it.
  static std::function<void()> ClickStep(TMenuItem* parent, const std::string& caption) {
    // Only the root of the marker menu selects that menu. Any other parent, submenus included, is
    // looked for in the editor menu.
    TQuickPopupMenu* menu =
        parent == EditorMenus->EEMarkerMenu->Items() ? EditorMenus->EEMarkerMenu : EditorMenus->EEMenu;
    return test::ClickItemStep(menu, parent, caption);
  }
  static void WhileOpen(const std::function<void()>& open, const std::vector<std::function<void()>>& steps) {
    test::RunWhileMenuOpen(MainForm->Handle(), open, steps);
  }
  // An item of the editor menu's submenu, chosen in the submenu opened alone.
  static void Choose(TEventEditForm* e, TMenuItem* parent, const std::string& caption) {
    // Opens the given submenu as the root at a fixed screen point, so the single step can click
    // its item without walking through the parent menus. The caption has to match with its
    // ampersand.
    WhileOpen([&] { EditorMenus->Popup(e, {300, 300}, parent); }, {ClickStep(parent, caption)});
  }
  // The interval items such as "Bar" and "4 bars" sit one level below the other marker commands,
  // so this item is the parent to pass to Choose.
  static TMenuItem* EveryMenu() { return EditorMenus->EETimeMarkersMenu->Find("Add one &every"); }
  // A right click on the ruler's marker row at the tick: the marker menu, with the steps run
  // while it is open.
  static void RightClickRuler(TEventEditForm* e, int32_t tick, const std::vector<std::function<void()>>& steps) {
    // Tests may have written the marker list directly, so the ruler is measured again before its
    // height is used for the click.
    e->MeasureMarkers();
    Pump();
    // Three pixels right of the tick and three above the ruler's lower edge, to land inside the
    // marker row and not on a border. A test that expects a tick from this click must add the same
    // three pixels.
    const int32_t x = e->View.PixelOf(tick) + 3;
    const int32_t y = e->TimePanel->Height() - 3;
    const TPoint p = e->TimePanel->ClientToScreen({x, y});
    WhileOpen([&] { headless::Click(p.X, p.Y, 1); }, steps);
  }
  static std::string LastUndo() { return UndoCount() > 0 ? GetUndoItemName(UndoItemAt(0)) : std::string(); }
  // Gives the first marker of that name, or null. The pointer goes into the list itself, so look
  // it up again after each command that may change the list.
  static const TTimeMarker* Find(const TTimeMarkerChan& list, const std::string& name) {
    for (const TTimeMarker& m : list)
      if (m.Name == name) return &m;
    return nullptr;
  }
  static int32_t CountKind(const TTimeMarkerChan& list, int32_t kind) {
    int32_t n = 0;
    for (const TTimeMarker& m : list) n += m.Kind == kind;
    return n;
  }
  TEventEditForm *Roll = nullptr, *Pl = nullptr;
};

TEST_F(MarkerCommands, TheTimeMarkerItemsOnThePlaylist) {
  TMenuItem* tm = EditorMenus->EETimeMarkersMenu;
  ASSERT_NE(tm, nullptr);
  // A selection of -1 to -1 means none. Names are the answers in the order the questions come, and
  // Undo is the name expected on the newest undo step.
  struct TCase {
    const char* Name;
    std::vector<TTimeMarker> Before;
    int32_t SelStart, SelEnd;
    std::vector<std::optional<std::string>> Names;
    std::function<void()> Run;
    std::vector<TTimeMarker> After;  // in position order
    const char* Undo;
  };
  // Ranges leave out their end. Every 4 bars from 0 to 6144 gives ticks 0, 1536, 3072 and 4608 but
  // not 6144; 3072 is taken by "Bridge", which stays yet still uses up number 3, so the last one
  // is "Verse #4". Likewise, deleting from 384 to 1152 removes "a" and "b" and spares "c".
  const std::vector<TCase> cases = {
      {"place loop twice at one tick", {}, 768, 1536, {}, [&] {
         // The command toggles: the first choice leaves one marker of kind 4, and the second at
         // the same tick removes it, so the expected list is empty.
         Choose(Pl, tm, "Place &loop");
         ASSERT_EQ(CountKind(SongMarkers, 4), 1);
         Choose(Pl, tm, "Place &loop");
       }, {}, "playlist place song loop marker"},
      {"every 4 bars keeps the marker at bar 8", {{3072, 0, "Bridge"}}, 0, 16 * 384, {"Verse"},
       [&] { Choose(Pl, EveryMenu(), "4 bars"); },
       {{0, 0, "Verse #1"}, {1536, 0, "Verse #2"}, {3072, 0, "Bridge"}, {4608, 0, "Verse #4"}}, "playlist add markers"},
      {"every bar: a cancelled name keeps the undo step", {}, 0, 1536, {std::nullopt},
       [&] { Choose(Pl, EveryMenu(), "Bar"); }, {}, "playlist add markers"},
      {"two with a base", {}, 384, 1152, {"Chorus"}, [&] { Choose(Pl, tm, "Add &two..."); },
       {{384, 0, "Chorus - start"}, {1152, 0, "Chorus - end"}}, "playlist add two markers"},
      {"two without a base", {}, 384, 1152, {""}, [&] { Choose(Pl, tm, "Add &two..."); },
       {{384, 0, "start"}, {1152, 0, "end"}}, "playlist add two markers"},
      {"song time change without a selection", {}, -1, -1, {}, [&] { Choose(Pl, tm, "Add song time change"); },
       {{0, 2, " "}, {384, 0, " "}}, "playlist add song time change marker"},
      {"delete in range spares the selection's end", {{384, 0, "a"}, {768, 0, "b"}, {1152, 0, "c"}}, 384, 1152, {},
       [&] { Choose(Pl, tm, "&Delete"); }, {{1152, 0, "c"}}, "playlist delete all markers"},
      {"change to marker loop", {{384, 0, "a"}, {1152, 0, "c"}}, 0, 768, {},
       [&] { Choose(Pl, tm, "Change to &marker loop"); }, {{384, 1, "a"}, {1152, 0, "c"}},
       "playlist make all markers loop"},
      {"add one at the selection start", {}, 768, 1152, {"Intro"}, [&] { Choose(Pl, tm, "&Add one..."); },
       {{768, 0, "Intro"}}, "playlist add marker"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SongMarkers = c.Before;
    // The list was assigned directly and is compared by index below, so it has to be in position
    // order before the command runs.
    Pl->SortTimeMarkers();
    Pl->SetTimeSelection(c.SelStart, c.SelEnd, false);
    // Reset after the preparation, so that the undo name read at the end can only come from the
    // command.
    ResetUndoHistory();
    // Made anew for each case, so an answer left over from one cannot reach the next.
    TNameAnswers names;
    names.Names = c.Names;
    c.Run();
    // A size mismatch ends the test here, before the loop could index past a shorter list.
    ASSERT_EQ(SongMarkers.size(), c.After.size());
    for (size_t i = 0; i < c.After.size(); ++i) {
      EXPECT_EQ(SongMarkers[i].Pos, c.After[i].Pos) << i;
      EXPECT_EQ(SongMarkers[i].Kind, c.After[i].Kind) << i;
      EXPECT_EQ(SongMarkers[i].Name, c.After[i].Name) << i;
    }
    EXPECT_EQ(LastUndo(), c.Undo);
  }
  Pl->SetTimeSelection(-1, -1, false);
}

TEST_F(MarkerCommands, TheKeysOfTheFocusedEditor) {
  TNameAnswers names;
  // One name is queued, for Alt+T. The two keys after it find no answer left, so their markers
  // have to appear without one.
  names.Names = {"Top"};
  Pl->SetTimeSelection(384, 768, false);
  Pl->SetFocus();
  Pump();
  // The modifier is pumped before the key goes down, so that it already counts as held, and is
  // released only after the key has been handled.
  const auto withKey = [](uint32_t modifier, uint32_t vk) {
    headless::Key(modifier, true);
    Pump();
    PressKey(vk);
    headless::Key(modifier, false);
    Pump();
  };
  withKey(VK_MENU, 'T');
  ASSERT_NE(Find(SongMarkers, "Top"), nullptr) << "Alt+T asks a name";
  EXPECT_EQ(Find(SongMarkers, "Top")->Pos, 384);
  ASSERT_FALSE(names.Asked.empty());
  // Nothing follows the bar, since the question proposes an empty text.
  EXPECT_EQ(names.Asked[0], "Marker name|");
  withKey(VK_SHIFT, 'T');
  EXPECT_EQ(CountKind(SongMarkers, 4), 1) << "Shift+T places the loop";
  withKey(VK_CONTROL, 'T');
  EXPECT_NE(Find(SongMarkers, "Auto"), nullptr) << "Ctrl+T adds the automatic marker";
  EXPECT_EQ(LastUndo(), "playlist auto marker");
  Pl->SetTimeSelection(-1, -1, false);
}

TEST_F(MarkerCommands, TheMarkerMenuOfTheRuler) {
  TEditorMenus& m = *EditorMenus;
  TMenuItem* root = m.EEMarkerMenu->Items();
  // The label and the actions on the playlist; "Start" on a second marker.
  SongMarkers = {{0, 5, "Intro"}, {1536, 0, "Verse"}};
  Pl->SortTimeMarkers();
  // Each flag starts with the value its check rejects, so a step that did not run makes the test
  // fail.
  bool label = false, visual = true, loopShown = false;
  RightClickRuler(Pl, 1536, {[&] {
                    // Read while the menu is open and checked after it closes. Tick 1536 is four
                    // whole bars of 384, and bars count from 1, hence 5:01:00.
                    label = root->Find("-Verse at 5:01:00") && root->Find("-Verse at 5:01:00")->Visible();
                    visual = root->Find("Visual length")->Visible();
                    loopShown = root->Find("Place &loop")->Visible();
                  },
                  ClickStep(root, "Start")});
  EXPECT_TRUE(label);
  EXPECT_FALSE(visual) << "the playlist offers kinds 0 to 5";
  EXPECT_TRUE(loopShown);
  EXPECT_EQ(SongMarkers[0].Kind, 0) << "the first start marker became normal";
  EXPECT_EQ(SongMarkers[1].Kind, 5);
  EXPECT_EQ(LastUndo(), "playlist change marker");

  // An empty place of the row: the marker items stay hidden; "&Add marker..." adds at the
  // snapped tick under the pointer.
  TNameAnswers names;
  names.Names = {"Chorus"};
  bool deleteShown = true;
  RightClickRuler(Pl, 3072, {[&] { deleteShown = root->Find("&Delete")->Visible(); }, ClickStep(root, "&Add marker...")});
  EXPECT_FALSE(deleteShown);
  ASSERT_NE(Find(SongMarkers, "Chorus"), nullptr);
  // The expected tick is worked out from the clicked pixel and not written as 3072, because the
  // three extra pixels stand for a different number of ticks at each zoom.
  EXPECT_EQ(Find(SongMarkers, "Chorus")->Pos, Pl->View.SnapTick(Pl->View.TickAt(Pl->View.PixelOf(3072) + 3), false));
  EXPECT_EQ(LastUndo(), "playlist marker edit");

  // The piano roll: only "None" and "Visual length"; "Move content right" off on the last;
  // "Move content left" on the first trades the part before it with its own segment.
  TNoteRecChannel* notes = Roll->GridNotes;
  ASSERT_NE(notes, nullptr);
  // The notes must carry the ID of the channel shown in the roll to count as its content.
  const int32_t id = Roll->SyncNoteGrid()->IdLow;
  // One note in each segment: key 60 in the part from 0 to 384, before marker "A", and key 62 in
  // the part from 384 to 768, between "A" and "B".
  for (const auto& [pos, key] : {std::pair<int32_t, int16_t>{0, 60}, {384, 62}}) {
    TNoteEvent n;
    notes->InitEvent(&n);
    n.Pos = pos;
    n.Length = 96;
    n.Key = key;
    n.SetId(id);
    notes->AddEvent(&n);
  }
  // The playlist was opened after the roll, and the right click goes to a screen point, so the
  // roll has to be in front.
  Roll->ShowAndActivate();
  Pump();
  Roll->AddTimeMarker(384, "A", 0);
  Roll->AddTimeMarker(768, "B", 0);
  bool none = false, start = true, visualRoll = false, rightEnabled = true;
  RightClickRuler(Roll, 768, {[&] {
    none = root->Find("None")->Visible();
    start = root->Find("Start")->Visible();
    visualRoll = root->Find("Visual length")->Visible();
    rightEnabled = root->Find("Move content right")->Enabled();
  }});
  EXPECT_TRUE(none);
  EXPECT_FALSE(start);
  EXPECT_TRUE(visualRoll);
  EXPECT_FALSE(rightEnabled) << "the last marker has no segment after it";
  RightClickRuler(Roll, 384, {ClickStep(root, "Move content left")});
  EXPECT_EQ(LastUndo(), "piano roll move marker content left");
  // -1 is no key, so a note missing from either position fails. After the trade, key 62 sits at 0
  // and key 60 at 384.
  int32_t at0 = -1, at384 = -1;
  for (int i = 0; i < notes->Count; ++i) {
    if (notes->Note(i)->Pos == 0) at0 = notes->Note(i)->Key;
    if (notes->Note(i)->Pos == 384) at384 = notes->Note(i)->Key;
  }
  EXPECT_EQ(at0, 62);
  EXPECT_EQ(at384, 60);
}

}  // namespace
}  // namespace kw
