// The generating note tools from the piano roll on a real display (the test command's Xvfb at
// 144 dpi): the tools button and its last item, or a right click on the button, map the top-level
// window "Piano roll - riff generator"; "Throw dice" changes the notes on screen, the wheel over
// the dialog steps to the next sheet, whose hint the label shows, Escape leaves the dialog open,
// and the caption's close brings the notes from before back. Alt+A arpeggiates a held triad and
// Alt+R writes a melody whose seed the wheel over the dialog turns.
#include <algorithm>
#include <string>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolArpForm.h"
#include "ui/editors/NoteToolRandomForm.h"
#include "ui/editors/NoteToolRiffForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

using TKeyTick = std::pair<int32_t, int32_t>;
// The steps take several root screenshots (xwd and ImageMagick), slow on a loaded machine.
constexpr int kStepSeconds = 120;
constexpr int kWaitMs = 150000;

class X11NoteRiff : public test::TPianoRollX11Fixture {
 protected:
  void TearDown() override {
    Runner.Stop();
    TPianoRollX11Fixture::TearDown();
  }
  static void MoveAndClick(TPoint p, const char* button = "1") {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", button});
  }
  static TPoint Middle(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  // The piano roll of the lead channel over the left part of the screen, so that a dialog moved
  // right of it hides none of its notes.
  bool OpenRoll() {
    TTarlomixMainForm& f = *MainForm;
    MoveAndClick(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
    PumpFor(100);
    Key("F7");
    if (!PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); })) return false;
    Roll = LastPianoRollForm;
    Roll->SetBounds(0, 0, 600, std::min(800, f.WorkPanel->Height()));
    PumpFor(200);
    Roll->UpdateZoom(1);
    Roll->View.SetScrollTicks(0);
    Roll->RepaintPanels(true);
    PumpFor(300);
    FlushWinBackend();
    PumpFor(200);
    return true;
  }
  // The screen point of a note's left border on its key's row, as the view stands now.
  TPoint NoteLeft(int32_t key, int32_t tick) const {
    const TNoteGrid* model = Roll->SyncNoteGrid();
    const int32_t y = (model->RowToY(key) + model->RowToY(key - 1) - 1) / 2;
    return Roll->PianoPanel->ClientToScreen({Roll->View.PixelOf(tick), y});
  }
  TRect NoteArea() const {
    const TPoint p = Roll->PianoPanel->ClientToScreen({0, 0});
    return TRect{p.X, p.Y, p.X + Roll->PianoPanel->Width(), p.Y + Roll->PianoPanel->Height()};
  }
  // How many pixels of the note area two screenshots differ in.
  int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const {
    if (a.size() != b.size()) return int32_t(std::max(a.size(), b.size()));
    int32_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  std::vector<TKeyTick> Starts() const {
    std::vector<TKeyTick> out;
    for (int i = 0; i < Roll->GridNotes->Count; ++i)
      out.push_back({Roll->GridNotes->Note(i)->Key, Roll->GridNotes->Note(i)->Pos});
    std::sort(out.begin(), out.end());
    return out;
  }
  // The tool window moved right of the piano roll, whole on the screen.
  void MoveToolAside() const {
    if (!OpenNoteTool) return;
    const int32_t left = std::max(Roll->Width() + 8, 1600 - OpenNoteTool->Width());
    OpenNoteTool->SetBounds(left, 40, OpenNoteTool->Width(), OpenNoteTool->Height());
  }
  test::TIdleSteps Runner;
  TEventEditForm* Roll = nullptr;
};

TEST_F(X11NoteRiff, TheToolsButtonOpensTheRiffGeneratorWhoseDiceWheelAndCloseShowOnScreen) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  const std::vector<TKeyTick> before = {{60, 0}, {64, 96}, {67, 192}};
  for (const TKeyTick& n : before) notes->AddNoteFields(n.second, id, 96, n.first, 120u | (64u << 16), 0x00806440u);
  ASSERT_TRUE(OpenRoll());
  const test::TScreenShot firstShot = RootShot("riff-first");
  const uint32_t border = firstShot.Pixel(NoteLeft(60, 0).X, NoteLeft(60, 0).Y);
  const std::vector<uint32_t> first = firstShot.Crop(NoteArea());

  bool found = false, playing = false, stopped = false, closeMissed = false;
  int32_t diceChange = 0, labelChange = 0;
  std::string hintBefore, hintAfter;
  std::vector<uint32_t> preview, labelBefore;
  auto riff = [] { return dynamic_cast<TPRScoreCreatorForm*>(OpenNoteTool); };
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  found = !WindowsNamed("^Piano roll - riff generator$", true).empty();
                  playing = PlayState != 0;
                  MoveToolAside();
                  // Space in the dialog goes to the transport: the pattern stops, and with it the
                  // position line over the notes.
                  Tool({"xdotool", "key", "--clearmodifiers", "space"});
                  return true;
                },
                [&] {
                  stopped = PlayState == 0;
                  preview = RootShot("riff-preview").Crop(NoteArea());
                  MoveAndClick(Middle(riff()->RandBtn));
                  return true;
                },
                [&] {
                  const test::TScreenShot shot = RootShot("riff-dice");
                  diceChange = Differing(preview, shot.Crop(NoteArea()));
                  TQuickLabel* label = riff()->SheetLabel;
                  hintBefore = label->Caption();
                  const TPoint p = label->ClientToScreen({0, 0});
                  labelBefore = shot.Crop({p.X, p.Y, p.X + label->Width(), p.Y + label->Height()});
                  // One notch down over the label, which takes no wheel of its own.
                  MoveAndClick(Middle(label), "5");
                  return true;
                },
                [&] {
                  TQuickLabel* label = riff()->SheetLabel;
                  hintAfter = label->Caption();
                  const TPoint p = label->ClientToScreen({0, 0});
                  labelChange = Differing(
                      labelBefore,
                      RootShot("riff-label-next").Crop({p.X, p.Y, p.X + label->Width(), p.Y + label->Height()}));
                  MoveAndClick(Middle(OpenNoteTool->CloseBtn));
                  return true;
                },
                [&] { return closeMissed = true; }},
               kStepSeconds);
  const int32_t undo = UndoCount();
  // The riff generator is the menu's last item, chosen by the keyboard once the menu shows.
  Tool({"sh", "-c", "(sleep 1.5; xdotool key End Return) >/dev/null 2>&1 &"});
  MoveAndClick(Middle(Roll->ToolsBtn));
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() >= Runner.Count() - 1 && !OpenNoteTool; }, kWaitMs));
  Runner.Stop();
  EXPECT_FALSE(closeMissed) << "the caption's close button closes the window";
  EXPECT_TRUE(found) << "the riff generator is a top-level window of its caption";
  EXPECT_TRUE(playing) << "opening plays the pattern";
  EXPECT_TRUE(stopped);
  EXPECT_GT(diceChange, 100) << "the dice change the notes on screen";
  EXPECT_EQ(hintBefore, "Creates the progression");
  EXPECT_EQ(hintAfter, "Turns into chord progression");
  EXPECT_GT(labelChange, 20) << "the label shows the next sheet's hint";
  EXPECT_EQ(Starts(), before) << "the caption's close gives the notes back";
  EXPECT_EQ(UndoCount(), undo);
  for (int i = 0; i < Roll->GridNotes->Count; ++i) EXPECT_FALSE(IsEventSelected(Roll->GridNotes->Note(i)));
  FlushWinBackend();
  PumpFor(300);
  const test::TScreenShot closed = RootShot("riff-closed");
  for (const TKeyTick& n : before) {
    const TPoint p = NoteLeft(n.first, n.second);
    EXPECT_EQ(closed.Pixel(p.X, p.Y), border) << n.first << " at " << n.second;
  }
  if (Roll->View.PixelsPerTick == 1.0 && Roll->View.ScrollTicks == 0) {
    EXPECT_LT(Differing(first, closed.Crop(NoteArea())), 50) << "the first screenshot's notes";
  }

  // A right click on the tools button goes straight to the riff generator. Escape typed in it
  // changes nothing: the window stays mapped on its riff until the caption's close. The space
  // typed after it stops the pattern the dialog started, which shows that both keys arrived.
  found = false;
  bool mappedAfterEscape = false;
  std::vector<TKeyTick> riffNotes, afterEscape;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  found = !WindowsNamed("^Piano roll - riff generator$", true).empty();
                  riffNotes = Starts();
                  Tool({"xdotool", "key", "--clearmodifiers", "Escape", "space"});
                  return true;
                },
                [&] {
                  if (PlayState != 0) return false;
                  mappedAfterEscape = OpenNoteTool && !WindowsNamed("^Piano roll - riff generator$", true).empty();
                  afterEscape = Starts();
                  if (OpenNoteTool) MoveAndClick(Middle(OpenNoteTool->CloseBtn));
                  return true;
                }});
  MoveAndClick(Middle(Roll->ToolsBtn), "3");
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, kWaitMs));
  Runner.Stop();
  EXPECT_TRUE(found) << "the right click maps the riff generator";
  EXPECT_TRUE(mappedAfterEscape) << "Escape does not close the riff generator";
  EXPECT_EQ(afterEscape, riffNotes) << "nor changes the riff";
  EXPECT_EQ(Starts(), before);
  if (PlayState != 0) Key("space");
}

TEST_F(X11NoteRiff, AltAArpeggiatesATriadAndAltRWritesAMelodyTheWheelReseeds) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  for (int key : {60, 64, 67}) notes->AddNoteFields(0, id, 384, key, 120u | (64u << 16), 0x00806440u);
  ASSERT_TRUE(OpenRoll());
  ASSERT_NEAR(Roll->View.PixelsPerTick, 1.0, 1e-9) << "one tick a pixel";
  const uint32_t border = RootPixel("arp-before", NoteLeft(60, 0).X, NoteLeft(60, 0).Y);
  EXPECT_NE(RootPixel("arp-before", NoteLeft(64, 24).X, NoteLeft(64, 24).Y), border) << "no note starts at 24 yet";

  // The shipped pattern plays the triad upwards in sixteenths.
  bool arpFound = false;
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                 arpFound = !WindowsNamed("^Piano roll - arpeggiator$", true).empty();
                 Tool({"xdotool", "key", "--clearmodifiers", "Return"});
                 return true;
               }});
  const int32_t undo = UndoCount();
  Roll->SetFocus();
  PumpFor(200);
  Tool({"xdotool", "key", "--clearmodifiers", "alt+a"});
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenNoteTool; }, kWaitMs));
  Runner.Stop();
  EXPECT_TRUE(arpFound);
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll arpeggiator");
  FlushWinBackend();
  PumpFor(300);
  for (const TKeyTick& n : std::vector<TKeyTick>{{60, 0}, {64, 24}, {67, 48}, {60, 72}, {64, 96}}) {
    const TPoint p = NoteLeft(n.first, n.second);
    EXPECT_EQ(RootPixel("arp-after", p.X, p.Y), border) << n.first << " at " << n.second;
  }

  // The randomizer: its preview writes a melody over the bar; a wheel notch over the dialog
  // turns the seed, which redraws the melody; the caption's close gives the arpeggio back.
  const std::vector<TKeyTick> arpeggio = Starts();
  bool randomFound = false, closeMissed = false;
  uint32_t seedBefore = 0, seedAfter = 0;
  int32_t reseedChange = 0;
  std::vector<TKeyTick> melody, reseeded;
  std::vector<uint32_t> shot;
  auto random = [] { return dynamic_cast<TPRRandomForm*>(OpenNoteTool); };
  Runner.Start([]() -> TCustomForm* { return OpenNoteTool; },
               {[&] {
                  randomFound = !WindowsNamed("^Piano roll - randomizer$", true).empty();
                  MoveToolAside();
                  return true;
                },
                [&] {
                  melody = Starts();
                  seedBefore = random()->PatternSeed;
                  shot = RootShot("random-preview").Crop(NoteArea());
                  // Over the dialog's empty corner, away from its own wheels.
                  MoveAndClick(OpenNoteTool->ClientToScreen({4, OpenNoteTool->Height() - 4}), "4");
                  return true;
                },
                [&] {
                  reseeded = Starts();
                  seedAfter = random()->PatternSeed;
                  reseedChange = Differing(shot, RootShot("random-reseeded").Crop(NoteArea()));
                  MoveAndClick(Middle(OpenNoteTool->CloseBtn));
                  return true;
                },
                [&] { return closeMissed = true; }},
               kStepSeconds);
  Roll->SetFocus();
  PumpFor(200);
  Tool({"xdotool", "key", "--clearmodifiers", "alt+r"});
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() >= Runner.Count() - 1 && !OpenNoteTool; }, kWaitMs));
  Runner.Stop();
  EXPECT_FALSE(closeMissed) << "the caption's close button closes the window";
  EXPECT_TRUE(randomFound) << "the randomizer is a top-level window of its caption";
  EXPECT_NE(melody, arpeggio) << "the preview writes a melody";
  EXPECT_NE(seedAfter, seedBefore) << "the wheel turns the seed";
  EXPECT_NE(reseeded, melody);
  EXPECT_GT(reseedChange, 100) << "the new melody shows";
  EXPECT_EQ(Starts(), arpeggio) << "the caption's close gives the arpeggio back";
  EXPECT_EQ(UndoCount(), undo + 1);
}

}  // namespace
}  // namespace kw
