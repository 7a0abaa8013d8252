// The ruler's marker menu on a real display (the test command's Xvfb at 144 dpi), driven by
// xdotool: a right click on the playlist's marker row at bar 5 maps the marker menu, "&Add
// marker...", a typed name and Return add a normal marker there, whose tag (its lit edge) the
// root screenshot shows at bar 5's x; a right click on the tag and "Start" make it the start
// marker. The piano roll's notes copied to the MIDI clipboard reach xclip as audio/midi, which
// mido reads.
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/TimeMarkerChan.h"
#include "support/ForeignTools.h"
#include "support/MidoRead.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/EditorMenu.h"
#include "x11/PianoRollX11Fixture.h"

namespace kw {
namespace {

class X11MarkerMenu : public test::TPianoRollX11Fixture {
 protected:
  void TearDown() override {
    Application->OnIdle = {};
    SetUserQuestions(Previous);
    SongMarkers.clear();
    TPianoRollX11Fixture::TearDown();
  }

 public:
  // While the marker menu is up: its name, then a click on the wanted item.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open || Clicked) return;
    TMenuItem* item = open->Items()->Find(Wanted);
    TQuickPopupMenuWindow* w = item ? open->WindowOf(item) : nullptr;
    if (!w || !w->Visible()) return;
    FlushWinBackend();
    MenuName = open->Name();
    const TRect r = w->ItemScreenRect(item);
    Clicked = true;
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "sleep", "0.1", "click", "1"});
  }

 protected:
  void RightClickAndChoose(TPoint p, const std::string& item) {
    Wanted = item;
    Clicked = false;
    MenuName.clear();
    Application->OnIdle = MakeEvent<&X11MarkerMenu::Idle>(this);
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
    ASSERT_EQ(Tool({"xdotool", "click", "3"}).ExitCode, 0);
    PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000);
    Application->OnIdle = {};
    PumpFor(200);
  }
  std::string Wanted, MenuName;
  bool Clicked = false;
  TUserQuestions* Previous = nullptr;
};

TEST_F(X11MarkerMenu, ARightClickOnTheRulerAddsAMarkerAndMakesItTheStart) {
  int32_t id = 0;
  StartWithLeadChannel(id);
  ASSERT_NE(MainForm, nullptr);
  Previous = SetUserQuestions(&ControlQuestions());
  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  if (!PlaylistForm || !PlaylistForm->Visible()) Key("F5");
  ASSERT_TRUE(PumpUntil([] { return PlaylistForm && PlaylistForm->Visible(); }));
  TEventEditForm* p = PlaylistForm;
  // A marker at the start gives the ruler its marker row.
  SongMarkers.clear();
  p->AddTimeMarker(0, "Intro", 0);
  PumpFor(300);
  const int32_t row = p->TimePanel->Height() - 6;
  const int32_t x5 = p->View.PixelOf(1536);
  ASSERT_LT(x5 + 4, p->TimePanel->Width()) << "bar 5 in view";

  // The name dialog gets "Verse" and Return once it is on the screen.
  std::thread typist([] {
    Tool({"sh", "-c",
          "xdotool search --sync --onlyvisible --name '^Marker name$' >/dev/null; sleep 0.3; "
          "xdotool type --delay 40 Verse; sleep 0.3; xdotool key Return"},
         "", false, 20000);
  });
  RightClickAndChoose(p->TimePanel->ClientToScreen({x5 + 1, row}), "&Add marker...");
  PumpUntil([] { return SongMarkers.size() == 2; }, 15000);
  typist.join();
  EXPECT_EQ(MenuName, "EEMarkerMenu");
  ASSERT_EQ(SongMarkers.size(), 2u);
  EXPECT_EQ(SongMarkers[1].Name, "Verse");
  EXPECT_EQ(SongMarkers[1].Pos, 1536);
  EXPECT_EQ(SongMarkers[1].Kind, 0);

  // The tag starts at bar 5's x: its body set off from the shaded ruler row before it, its left
  // edge lit.
  FlushWinBackend();
  PumpFor(300);
  const int32_t edgeX = p->View.PixelOf(1536), low = p->TimePanel->Height() - 3;
  const auto at = [&](int32_t x) {
    const TPoint s = p->TimePanel->ClientToScreen({x, low});
    return RootPixel("marker-tag", s.X, s.Y);
  };
  const uint32_t edge = at(edgeX), body = at(edgeX + 4), before = at(edgeX - 3);
  const auto luma = [](uint32_t c) { return int32_t((c >> 16) & 255) + int32_t((c >> 8) & 255) + int32_t(c & 255); };
  EXPECT_GT(std::abs(luma(body) - luma(before)), 10) << std::hex << body << " against " << before;
  EXPECT_GT(luma(edge), luma(body)) << std::hex << edge << " against " << body;
  EXPECT_GT(luma(edge), luma(before)) << std::hex << edge << " against " << before;

  // A right click on the tag and "Start".
  RightClickAndChoose(p->TimePanel->ClientToScreen({edgeX + 6, row}), "Start");
  EXPECT_EQ(SongMarkers[1].Kind, 5);
}

TEST_F(X11MarkerMenu, TheMidiClipboardReachesXclipAsAudioMidi) {
  if (!HasTool("xclip") || !test::PythonHasModule("mido")) GTEST_SKIP() << "xclip or python3-mido is not installed";
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  notes->AddNoteFields(0, id, 96, 60, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16) | (128u << 24));
  notes->AddNoteFields(192, id, 48, 67, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16) | (128u << 24));
  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
  TEventEditForm* roll = LastPianoRollForm;
  ChanList().GetChannel(roll->ChannelIndex)->SetName("Bass");
  EditorMenus->PrepareFor(roll, true);
  MakeCurrentEditor(roll);
  TMenuItem* copy = EditorMenus->EEFileMenu->Find("&Copy to MIDI clipboard...");
  ASSERT_NE(copy, nullptr);
  copy->Click();
  PumpFor(200);
  test::TTempDir dir;
  const std::string file = dir.File("clip.mid");
  test::TToolResult got;
  std::thread reader([&] {
    got = Tool({"sh", "-c", "xclip -selection clipboard -t audio/midi -o > '" + file + "'"}, "", true, 10000);
  });
  PumpFor(1500);
  reader.join();
  ASSERT_EQ(got.ExitCode, 0) << got.Out;
  const std::string out = test::MidoFacts(file);
  EXPECT_NE(out.find("tpb 96"), std::string::npos) << out;
  EXPECT_NE(out.find("name Bass 1"), std::string::npos) << out;
  EXPECT_NE(out.find("note 0 60"), std::string::npos) << out;
  EXPECT_NE(out.find("note 192 67"), std::string::npos) << out;
}

}  // namespace
}  // namespace kw
