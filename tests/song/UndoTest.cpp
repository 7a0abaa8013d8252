#include "song/Undo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "support/ScriptedMsgBox.h"
#include "SongFixture.h"
#include "support/TempDir.h"

namespace kw {
namespace {

uint32_t FakeNow = 0;
uint32_t FakeClock() { return FakeNow; }

class Undo : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetGUIThread();
    ChanList().Clear();
    SetUndoLevels(20);
    UndoClock = FakeClock;
  }
  void TearDown() override {
    UndoClock = TimeGetTime;
    SetUndoLevels(20);
    ChanList().Clear();
    SongFixture::TearDown();
  }
  static int NoteCount() { return PatternTable[CurrentPattern].Notes ? PatternTable[CurrentPattern].Notes->Count : 0; }
  static void AddNote(int32_t pos) {
    PatternNoteChannel(CurrentPattern, false)->AddNoteFields(pos, 0x4000, 24, 60, 0x00400078, DefaultNoteBytes);
  }
};

TEST_F(Undo, RingKeepsTheNewestLevels) {
  for (int i = 1; i <= 25; ++i) {
    SaveUndo("edit " + std::to_string(i), ukPatternNotes);
    AddNote(i * 10);
  }
  EXPECT_EQ(UndoCount(), 20);
  EXPECT_EQ(UndoLevelText(), "1/20");
  EXPECT_EQ(UndoItemAt(0)->Name, "edit 25");
  EXPECT_EQ(UndoItemAt(19)->Name, "edit 6");  // the reset marker and edits 1-5 are gone
  EXPECT_EQ(UndoItemAt(20), nullptr);
  // Undoing as far as the history reaches walks back through the kept steps; the oldest one
  // is the floor the history stops at.
  UndoStep(100);
  EXPECT_EQ(UndoLevel(), 19);
  EXPECT_EQ(NoteCount(), 25 - 19);
  EXPECT_EQ(UndoStep(19), "Nothing to undo");
  UndoStep(0);
  EXPECT_EQ(NoteCount(), 25);
}

TEST_F(Undo, SavingAfterUndoingDropsTheUndoneSteps) {
  for (int i = 1; i <= 5; ++i) {
    SaveUndo("edit " + std::to_string(i), ukPatternNotes);
    AddNote(i * 10);
  }
  EXPECT_EQ(UndoCount(), 6);
  UndoStep(3);
  EXPECT_EQ(NoteCount(), 2);
  SaveUndo("new", ukPatternNotes);
  EXPECT_EQ(UndoLevel(), 0);
  EXPECT_EQ(UndoCount(), 4);
  EXPECT_EQ(UndoItemAt(0)->Name, "new");
  EXPECT_EQ(UndoItemAt(1)->Name, "edit 2");
  EXPECT_EQ(UndoItemAt(3)->Name, "Last reset");
}

TEST_F(Undo, KnobTweaksOfOneIdCoalesceWithin500ms) {
  FakeNow = 1000;
  EXPECT_EQ(KnobTweakUndo(0x10000), 1);
  FakeNow = 1400;
  EXPECT_EQ(KnobTweakUndo(0x10000), 0);  // one step
  EXPECT_EQ(UndoCount(), 2);
  FakeNow = 2000;  // 600 ms after the last tweak
  EXPECT_EQ(KnobTweakUndo(0x10000), 1);
  EXPECT_EQ(UndoCount(), 3);
  EXPECT_EQ(UndoItemAt(0)->Name, "knob tweak");
  EXPECT_EQ(UndoItemAt(0)->Kinds, ukKnobTweak);
  // Another ID makes its own step at once; off the GUI thread nothing is recorded.
  EXPECT_EQ(KnobTweakUndo(0x20000), 1);
  int32_t off = -1;
  std::thread([&] { off = KnobTweakUndo(0x30000); }).join();
  EXPECT_EQ(off, 0);
  EXPECT_EQ(UndoCount(), 4);
}

TEST_F(Undo, StepsFollowAPPQChange) {
  // A note at 10 saved, a second note added, then the song moves to 192 PPQ: the saved
  // copy is re-timed with the song, so undoing brings the note back at its new tick.
  AddNote(10);
  SaveUndo("add", ukPatternNotes | ukPlaylist);
  AddNote(30);
  InternalClipboard.Playlist.AddNoteFields(48, static_cast<int32_t>(kPatternBlockRef), 96, 998, 0, 0);
  ASSERT_TRUE(SetPPQ(192));
  ASSERT_EQ(PatternTable[CurrentPattern].Notes->Note(1)->Pos, 60);
  EXPECT_EQ(InternalClipboard.Playlist.Item(0)->Pos, 96);
  ToggleUndo();
  ASSERT_EQ(NoteCount(), 1);
  EXPECT_EQ(PatternTable[CurrentPattern].Notes->Note(0)->Pos, 20);
  EXPECT_EQ(PatternTable[CurrentPattern].Notes->Note(0)->Length, 48);
  ToggleUndo();
  ASSERT_EQ(NoteCount(), 2);
  EXPECT_EQ(PatternTable[CurrentPattern].Notes->Note(1)->Pos, 60);
  InternalClipboard.Playlist.Reset();
}

TEST_F(Undo, StepsFollowAChannelRemoval) {
  for (int32_t i = 0; i < 3; ++i) AddChannel(-1, 0);
  ChanList().GetChannel(1)->SetKind(ckAutomation, false);  // it keeps articulator states
  for (int32_t i = 0; i < 3; ++i) ChanList().GetChannel(i)->Volume = 1000 * (i + 1);
  FakeNow = 1000;
  // A tweak of channel 1's volume, then one of channel 2's, then channel 1 goes.
  ASSERT_EQ(KnobTweakUndo(1 << 16), 1);
  ChanList().GetChannel(1)->Volume = 2500;
  FakeNow = 3000;
  ASSERT_EQ(KnobTweakUndo(2 << 16), 1);
  ChanList().GetChannel(2)->Volume = 3500;
  SaveChannelUndo("channel state", ChanList().GetChannel(1));
  DeleteChannel(1);
  ASSERT_EQ(ChanList().Count(), 2);
  ASSERT_EQ(ChanList().GetChannel(1)->Volume, 3500);
  // The tweak of the old channel 2 follows it to index 1; the steps of the removed channel
  // lose what named it.
  EXPECT_EQ(UndoItemAt(1)->ValueID, 1 << 16);
  EXPECT_FALSE(UndoItemAt(2)->Kinds & ukKnobTweak);
  EXPECT_FALSE(UndoItemAt(0)->Kinds & ukArticulators);
  UndoStep(2);  // the newest two steps
  EXPECT_EQ(ChanList().GetChannel(1)->Volume, 3000);
  EXPECT_EQ(ChanList().GetChannel(0)->Volume, 1000);
  UndoStep(3);  // the removed channel's tweak changes no other channel
  EXPECT_EQ(ChanList().GetChannel(0)->Volume, 1000);
  EXPECT_EQ(ChanList().GetChannel(1)->Volume, 3000);
}

TEST_F(Undo, ToggleTwiceRestoresTheData) {
  struct Case {
    const char* what;
    int32_t kinds;
    void (*change)();
    int32_t (*probe)();
  };
  const Case cases[] = {
      {"notes", ukPatternNotes, [] { AddNote(5); }, [] { return int32_t(NoteCount()); }},
      {"controller events", ukPatternCtrl, [] { PatternCtrlChannel(CurrentPattern, false)->AddValue(0, 7, 9); },
       [] { return int32_t(PatternTable[CurrentPattern].Ctrl ? PatternTable[CurrentPattern].Ctrl->Count : 0); }},
      {"playlist", ukPlaylist, [] { SongPlaylist->AddNoteFields(0, 0x60000000, 96, 998, 0, 0); },
       [] { return int32_t(SongPlaylist->Count); }},
      {"song markers", ukSongMarkers, [] { AddMarker(SongMarkers, 96, "m", 0); },
       [] { return int32_t(SongMarkers.size()); }},
      {"pattern markers", ukPatternMarkers, [] { AddMarker(PatternTable[CurrentPattern].Markers, 9, "p", 0); },
       [] { return int32_t(PatternTable[CurrentPattern].Markers.size()); }},
  };
  for (const Case& c : cases) {
    const int32_t before = c.probe();
    SaveUndo(c.what, c.kinds);
    c.change();
    const int32_t after = c.probe();
    ASSERT_NE(before, after) << c.what;
    EXPECT_EQ(ToggleUndo(), std::string("^^Level 2/") + std::to_string(UndoCount()) + "^Undone " + c.what);
    EXPECT_EQ(c.probe(), before) << c.what;
    EXPECT_EQ(ToggleUndo(), std::string("^^Level 1/") + std::to_string(UndoCount()) + "^Redone " + c.what);
    EXPECT_EQ(c.probe(), after) << c.what;
  }
}

TEST_F(Undo, ChannelSettingsSwapAndMenuTexts) {
  TPublicChannel* ch = AddChannel(-1, 0);
  ch->Volume = 5000;
  FakeNow = 100;
  EXPECT_EQ(PluginTweakUndo("Sampler - volume", ch), 1);
  EXPECT_EQ(PluginTweakUndo("Sampler - volume", ch), 0);
  ch->Volume = 9000;
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo Sampler - volume");
  EXPECT_EQ(redo, "");
  ToggleUndo();
  EXPECT_EQ(ch->Volume, 5000);
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Redo Sampler - volume");
  ToggleUndo();
  EXPECT_EQ(ch->Volume, 9000);
}

TEST_F(Undo, EventValuesThroughTheClipboard) {
  TPublicChannel* ch = AddChannel(-1, 0);
  ch->Volume = 6400;
  CopyEventValue(0);  // channel 0's volume
  ch->Volume = 0;
  PasteEventValue(0);
  EXPECT_EQ(ch->Volume, 6400);
  FakeNow = 50000;
  KnobTweakUndo(0);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "knob tweak - " + GetEventName(0));
}

TEST_F(Undo, RecordedAudioIsDeletedOnlyAfterConfirming) {
  test::TTempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  const std::string file = dir.File("take1.wav");
  std::ofstream(file) << "RIFF";
  SaveUndo("recorded stuff", 0);
  AddRecordedFileUndo(file);
  test::TScriptedMsgBox box;
  box.Answers = {IDCANCEL, IDOK};
  ToggleUndo();  // cancelled: the file stays and the step asks again next time
  ToggleUndo();
  EXPECT_TRUE(std::filesystem::exists(file));
  ToggleUndo();  // confirmed
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(dir.File("data/Trash/files/take1.wav")));
  EXPECT_EQ(UndoItemAt(0)->Kinds & ukRecordedFiles, 0);
  ToggleUndo();
  ToggleUndo();
  ASSERT_EQ(box.Shown.size(), 2u);
  EXPECT_NE(box.Shown[0].find("This last recorded audio file is about to be deleted (no redo):"), std::string::npos);
  EXPECT_NE(box.Shown[0].find("take1.wav"), std::string::npos);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kw
