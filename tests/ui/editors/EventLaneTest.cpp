// The editor window's event lane on the headless backend, reached as a user reaches it: F7
// opens the piano roll, F steps through the note columns, the mouse draws on the lane. Its
// painting is read from the lane's own picture: bars of an automation ID column by column,
// stems and discs of the notes' properties with their sizes and colours; its damage rectangle,
// the recent-ID list, the value ranges and hints, and the press-and-tap undo swipe.
#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Messages.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/WAVWheel.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

class EventLanes : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    MainSwitches.Snap = snapStep;
    SetCurrentPattern(1);
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetName("Lead");
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == c);
    MainForm->SetFocus();
    Pump();
    Key(VK_F7);
    Roll = LastPianoRollForm;
    ASSERT_NE(Roll, nullptr);
    Lane = Roll->EventLane;
    ASSERT_NE(Lane, nullptr);
    ASSERT_NE(Roll->PianoPanel, nullptr);
    // Within the work panel, whatever height the tool bars above it take: the clicks on the
    // lane at the window's bottom must land on it.
    TWinControl* work = Roll->Parent();
    ASSERT_NE(work, nullptr);
    Roll->SetBounds(0, 0, std::min(1200, work->ClientWidth()), std::min(700, work->ClientHeight()));
    Pump();
  }
  void TearDown() override {
    headless::ClearScript();
    GhostChannels = false;
    Pump();
    MainWindowFixture::TearDown();
    MainSwitches.Snap = 0;
  }
  static void Pump() { Application->ProcessMessages(); }
  static void Key(uint32_t vk) {
    headless::Key(vk, true);
    Pump();
    headless::Key(vk, false);
    Pump();
  }
  void MoveTo(int32_t x, int32_t y) {
    const TPoint p = Lane->ClientToScreen({x, y});
    headless::MouseMove(p.X, p.Y);
    Pump();
  }
  void Button(int32_t button, bool down) {
    headless::MouseButton(button, down);
    Pump();
  }
  // A drag on the lane in a few moves.
  void Drag(int32_t button, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t steps = 8) {
    MoveTo(x0, y0);
    Button(button, true);
    for (int32_t i = 1; i <= steps; ++i) MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    Button(button, false);
  }
  // The lane's picture as painted now.
  std::unique_ptr<TDIB> Picture() {
    auto dib = std::make_unique<TDIB>(Lane->Width(), Lane->Height(), 32);
    dib->FillRect({0, 0, Lane->Width(), Lane->Height()}, 0xFF00FF00u, 256);
    Lane->PaintLane(*dib, {0, 0, Lane->Width(), Lane->Height()});
    return dib;
  }
  int AddNote(int32_t pos, int32_t length, int32_t velocity, int32_t group = 0) {
    const uint32_t b16 = 120u | (64u << 16) | (uint32_t(group) << 24);
    const uint32_t b20 = 64u | (uint32_t(velocity) << 8) | (128u << 16) | (128u << 24);
    return Roll->GridNotes->AddNoteFields(pos, Roll->EditorKey, length, 60, b16, b20);
  }
  void ZoomIn() {
    Roll->UpdateZoom(0.25);  // four pixels a tick
    Roll->View.SetScrollTicks(0);
  }
  TEventEditForm* Roll = nullptr;
  TEventPanel_EE* Lane = nullptr;
};

// An event lane whose paints are counted.
class TCountingLane : public TEventPanel_EE {
 public:
  using TEventPanel_EE::TEventPanel_EE;
  int32_t Paints = 0;

 protected:
  void Paint() override { ++Paints; }
};

TEST_F(EventLanes, TheLaneStandsUnderTheGridAndCollectsItsDamage) {
  EXPECT_TRUE(Lane->Visible());
  EXPECT_EQ(Lane->BoundsRect(), Roll->LaneRect);
  EXPECT_EQ(Roll->PianoPanel->BoundsRect(), Roll->GridRect);
  auto* spy = new TCountingLane(Roll);
  spy->SetBounds(Roll->LaneRect.Left, Roll->LaneRect.Top, 200, 50);
  Pump();
  spy->Paints = 0;
  spy->BeginDamage();
  spy->FlushDamage();
  Pump();
  EXPECT_EQ(spy->Paints, 0) << "nothing invalidated: nothing repaints";
  EXPECT_FALSE(spy->Collecting());
  spy->BeginDamage();
  spy->AddDamage({10, 0, 20, 10});
  spy->AddDamage({40, 5, 50, 20});
  EXPECT_EQ(spy->Damage, (TRect{10, 0, 50, 20})) << "the union of the invalidations";
  spy->FlushDamage();
  Pump();
  EXPECT_GT(spy->Paints, 0);
  delete spy;

  // A lane being detached (low ID -2) paints nothing, not even its background.
  Lane->LowID = Lane->HighID = -2;
  auto dib = Picture();
  for (int32_t x = 0; x < Lane->Width(); x += 7) ASSERT_EQ(dib->GetPixel(x, Lane->Height() / 2) & 0xFFFFFF, 0x00FF00u);
}

// A white grid: its lines saturate into the background, so a row of the lane is one colour.
void PlainLaneBackground(TEventEditForm* roll) {
  roll->GridColor = 0xFFFFFF;
  roll->InvGrid = false;
  roll->TimeSeg = 0;
}

TEST_F(EventLanes, AutomationBarsStartAtTheFirstEventAndMarkTheEventColumns) {
  PlainLaneBackground(Roll);
  Lane->SelectEventID(kMainVolumeID);
  ASSERT_EQ(Lane->LowID, kMainVolumeID);
  ASSERT_LT(Lane->LaneMin, Lane->LaneMax);
  ZoomIn();
  TCtrlRecChannel* events = Roll->LaneEvents;
  ASSERT_NE(events, nullptr);
  auto raw = [&](int32_t v) { return Lane->LaneIsFloat ? FloatToEventValue(float(v) / 1048576.0f) : v; };
  events->AddValue(48, kMainVolumeID, raw(Lane->LaneMax));
  events->AddValue(96, kMainVolumeID, raw(Lane->LaneMin + (Lane->LaneMax - Lane->LaneMin) / 2));
  auto dib = Picture();
  const int32_t y = Lane->Height() - 3;
  const uint32_t bg = dib->GetPixel(2, y);
  const int32_t first = Roll->View.PixelOf(48), second = Roll->View.PixelOf(96);
  for (int32_t x = 2; x < first; ++x) ASSERT_EQ(dib->GetPixel(x, y), bg) << "no value before the first event, x " << x;
  // The event's own column is drawn at 220, the others at 160: further from the background.
  auto distance = [&](int32_t x) {
    const uint32_t p = dib->GetPixel(x, y);
    int32_t d = 0;
    for (int s = 0; s < 24; s += 8) d += std::abs(int32_t((p >> s) & 255) - int32_t((bg >> s) & 255));
    return d;
  };
  EXPECT_GT(distance(first), distance(first + 1));
  EXPECT_GT(distance(first + 1), 0);
  EXPECT_EQ(distance(first + 1), distance(second - 1));
  EXPECT_GT(distance(second), distance(second + 1));
  // The full value reaches the top; half the value half the height.
  EXPECT_NE(dib->GetPixel(first + 1, 2), dib->GetPixel(2, 2));
  EXPECT_EQ(dib->GetPixel(second + 1, 2), dib->GetPixel(2, 2));
}

TEST_F(EventLanes, FStepsThroughTheNoteColumnsWithTheirRanges) {
  struct {
    int32_t Presses;
    int32_t Column, Max;
    const char* Name;
  } cases[] = {{1, 1, 128, "Note velocity"}, {1, 2, 128, "Note release"}, {1, 3, 256, nullptr},
               {1, 4, 256, nullptr},          {1, 5, 240, "Note fine pitch"}, {1, 0, 128, "Note pan"}};
  Roll->SetFocus();
  for (const auto& c : cases) {
    for (int32_t i = 0; i < c.Presses; ++i) Key('F');
    EXPECT_EQ(Roll->NoteColumn, c.Column);
    EXPECT_EQ(Lane->LaneMin, 0) << c.Column;
    EXPECT_EQ(Lane->LaneMax, c.Max) << c.Column;
    // The per-note parameters are named by the channel (a filter's, or its plugin's).
    if (c.Name) EXPECT_EQ(Roll->CtrlSelect->Caption(), c.Name);
    else EXPECT_EQ(Roll->CtrlSelect->Caption(), Lane->ColumnNames[c.Column][1]);
    EXPECT_EQ(Lane->GridMinor, c.Column == 5 ? 24 : 16);
  }
}

// The caption names the piano roll's own channel's IDs without the channel; other IDs in full.
TEST_F(EventLanes, TheCaptionShortensOnlyTheOwnChannelsIds) {
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(other, nullptr);
  other->SetName("Bass");
  int32_t otherIndex = -1;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (ChanList().GetChannel(i) == other) otherIndex = i;
  ASSERT_GE(otherIndex, 0);
  const int32_t own = Roll->ChannelIndex << 16, foreign = otherIndex << 16;
  const std::string ownName = GetEventName(own), foreignName = GetEventName(foreign);
  ASSERT_EQ(ownName.rfind("Lead - ", 0), 0u) << ownName;
  ASSERT_EQ(foreignName.rfind("Bass - ", 0), 0u) << foreignName;
  struct {
    int32_t Id;
    std::string Caption;
  } cases[] = {{own, ownName.substr(7)}, {foreign, foreignName}, {kTempoID, GetEventName(kTempoID)}};
  for (const auto& c : cases) {
    Lane->SelectEventID(c.Id);
    Roll->UpdateSelectorTexts();
    EXPECT_EQ(Roll->CtrlSelect->Caption(), c.Caption) << std::hex << c.Id;
  }
  // An event editor names every ID in full.
  EXPECT_EQ(EventCaptionName(own, -1), ownName);
}

TEST_F(EventLanes, NoteStemsDiscsSizesAndColours) {
  Lane->SelectNoteColumn(1);
  ZoomIn();
  const uint32_t group0 = NoteGroupColour(0);
  AddNote(24, 48, 128);
  AddNote(120, 48, 0);
  AddNote(216, 0, 64);  // a step note
  auto dib = Picture();
  const int32_t h = Lane->Height();
  ASSERT_GT(h, 100);
  const int32_t x1 = Roll->View.PixelOf(24), x2 = Roll->View.PixelOf(120), x3 = Roll->View.PixelOf(216);
  const int32_t row = h - 12;
  // A stem three pixels wide at 96 dpi zoomed in, in the group colour lightened by 40 at full velocity.
  const int32_t bgx = 10;
  EXPECT_EQ(dib->GetPixel(x1 - 2, row) & 0xFFFFFF, dib->GetPixel(bgx, row) & 0xFFFFFF);
  for (int32_t dx = -1; dx <= 1; ++dx)
    EXPECT_EQ(dib->GetPixel(x1 + dx, row) & 0xFFFFFF, SwapRB(ColorAdd(group0, 40)) & 0xFFFFFF) << dx;
  EXPECT_EQ(dib->GetPixel(x1 + 2, row) & 0xFFFFFF, dib->GetPixel(bgx, row) & 0xFFFFFF);
  // Velocity 0: darkened by 60 (its length line at its value's y, past the disc).
  EXPECT_EQ(dib->GetPixel(x2 + 10, h - 1) & 0xFFFFFF, SwapRB(ColorAdd(group0, -60)) & 0xFFFFFF);
  // The disc of radius 4 at the value: covered at 3 pixels, not at 5.
  EXPECT_NE(dib->GetPixel(x1 - 3, 0), dib->GetPixel(x1 - 6, 0));
  EXPECT_EQ(dib->GetPixel(x1 - 5, 0), dib->GetPixel(x1 - 6, 0));
  // The step note's stem stands in the middle of its box, at its position.
  for (int32_t dx = -1; dx <= 1; ++dx) EXPECT_NE(dib->GetPixel(x3 + dx, row), dib->GetPixel(bgx, row)) << dx;
  EXPECT_EQ(dib->GetPixel(x3 + 2, row), dib->GetPixel(bgx, row));
  EXPECT_EQ(dib->GetPixel(x3 - 2, row), dib->GetPixel(bgx, row));

  // Two notes of one start and value: two stems, one disc (its rim no denser than one disc's).
  const int32_t vy = (h - 1) - int32_t(std::lround(64.0 * (h - 1) / 128));
  const uint32_t single = dib->GetPixel(x3 + 3, vy);
  AddNote(216, 0, 64);
  auto twice = Picture();
  EXPECT_EQ(twice->GetPixel(x3 + 3, vy), single);
}

TEST_F(EventLanes, AGhostNotesDiscCoversCairosArcOfItsCentreAndRadius) {
  GhostChannels = true;
  Lane->SelectNoteColumn(1);
  ZoomIn();
  // A note of another channel: a ghost, in the ghost colour and without an inner disc.
  Roll->GridNotes->AddNoteFields(96, Roll->EditorKey + 0x10000, 0, 60, 120u | (64u << 16),
                                 64u | (64u << 8) | (128u << 16) | (128u << 24));
  auto dib = Picture();
  const int32_t hh = Lane->Height() - 1;
  const int32_t cx = Roll->View.PixelOf(96), cy = hh - int32_t(std::lround(64.0 * hh / 128));
  const float r = 4;  // zoomed in at 96 dpi
  const uint32_t grid3 = ColorAdd(Roll->GridColor, ColorLuma(Roll->GridColor) * 448 / 256);
  const uint32_t ghost = SwapRB(ColorBlend(grid3, Roll->GridColor, 64));
  const int32_t box = 8;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 2 * box, 2 * box);
  cairo_t* cr = cairo_create(s);
  // Pixel centres sit at +0.5 in cairo's space.
  cairo_arc(cr, box + 0.5, box + 0.5, r, 0, 2 * 3.14159265358979323846);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const uint8_t* a = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // The upper half only: the stem runs down from the centre.
  double ours = 0, theirs = 0, diff = 0;
  for (int32_t dy = -box; dy < 0; ++dy)
    for (int32_t dx = -box; dx < box; ++dx) {
      const uint32_t p = dib->GetPixel(cx + dx, cy + dy), bg = dib->GetPixel(cx + dx, cy - box - 2);
      int best = 0;
      double cov = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        const int c = int((ghost >> sh) & 255) - int((bg >> sh) & 255);
        if (std::abs(c) > std::abs(best)) {
          best = c;
          cov = double(int((p >> sh) & 255) - int((bg >> sh) & 255)) / c;
        }
      }
      const double want = a[(dy + box) * stride + dx + box] / 255.0;
      ours += cov;
      theirs += want;
      diff += std::abs(cov - want);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  ASSERT_GT(theirs, 10);
  EXPECT_NEAR(ours / theirs, 1.0, 0.02) << "the same area";
  EXPECT_LT(diff / theirs, 0.1) << "at the same places";
}

TEST(EventLaneNames, APluginsNameIsCutAtTheFirstZeroTo260BytesOfUtf8) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct {
    std::string Raw, Want;
  } cases[] = {
      {std::string("Cutoff\0garbage", 14), "Cutoff"},
      {std::string(300, 'a'), std::string(260, 'a')},
      {std::string(259, 'a') + euro, std::string(259, 'a')},  // not cut inside the character
      {std::string(257, 'a') + euro + "b", std::string(257, 'a') + euro},
      {"Q \xFF", "Q \xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PluginNameText(c.Raw), c.Want) << c.Raw.size();
}

TEST_F(EventLanes, TheRecentIdListKeepsFiftyNewestFirst) {
  for (int32_t i = 0; i < 51; ++i) Lane->SelectEventID(kMainVolumeID + 0x10 + i);
  ASSERT_EQ(Lane->RecentEventIDs.size(), 50u);
  EXPECT_EQ(Lane->RecentEventIDs.front(), kMainVolumeID + 0x10 + 50);
  EXPECT_EQ(std::count(Lane->RecentEventIDs.begin(), Lane->RecentEventIDs.end(), kMainVolumeID + 0x10), 0)
      << "the oldest dropped";
  Lane->SelectEventID(kMainVolumeID + 0x20);
  EXPECT_EQ(Lane->RecentEventIDs.size(), 50u);
  EXPECT_EQ(Lane->RecentEventIDs.front(), kMainVolumeID + 0x20) << "a listed ID goes first";
}

TEST_F(EventLanes, DrawAndPaintToolsWriteStepsAndTicksAndShiftHoldsTheValue) {
  ZoomIn();
  TCtrlRecChannel* events = Roll->LaneEvents;
  // Every written event is kept (thinning would merge equal neighbours).
  events->AutoThinning = false;
  auto eventsIn = [&](int32_t a, int32_t b) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < events->Count; ++i) {
      const TRecEvent* e = events->GetEventAtPos(i);
      if (e->Id == kMainVolumeID && e->Pos >= a && e->Pos <= b) out.push_back({e->Pos, e->Value});
    }
    return out;
  };
  struct {
    int32_t Tool;
    bool Shift;
  } cases[] = {{etDraw, false}, {etPaint, false}, {etPaint, true}};
  for (const auto& c : cases) {
    Lane->SelectEventID(kMainVolumeID);
    events->Clear();
    for (int32_t t = 0; t < 200; ++t) events->AddValue(t, kMainVolumeID, Lane->LaneMin);
    Roll->Tool = c.Tool;
    const int32_t x0 = Roll->View.PixelOf(30), x1 = Roll->View.PixelOf(80);
    const int32_t y0 = Lane->Height() / 4, y1 = Lane->Height() / 4 + (c.Tool == etDraw ? 0 : 30);
    int32_t v0 = 0;
    ASSERT_TRUE(Lane->ValueAtY(y0, v0));
    MoveTo(x0, y0);
    Button(0, true);
    if (c.Shift) headless::Key(VK_SHIFT, true);
    for (int32_t i = 1; i <= 25; ++i) MoveTo(x0 + (x1 - x0) * i / 25, y0 + (y1 - y0) * i / 25);
    if (c.Shift) headless::Key(VK_SHIFT, false);
    Button(0, false);
    const auto got = eventsIn(1, 95);
    if (c.Tool == etDraw) {
      // Each step touched keeps one event at its snapped start.
      std::vector<int32_t> at;
      for (auto& e : got) at.push_back(e.first);
      EXPECT_EQ(at, (std::vector<int32_t>{24, 48, 72}));
    } else {
      for (int32_t t = 30; t <= 80; ++t) {
        auto it = std::find_if(got.begin(), got.end(), [t](auto& e) { return e.first == t; });
        ASSERT_NE(it, got.end()) << "an event at every tick, " << t;
        if (c.Shift) {
          EXPECT_EQ(it->second, v0) << "Shift holds the value";
        }
      }
    }
    EXPECT_EQ(eventsIn(0, 0).size(), 1u) << "before the stroke untouched";
  }
}

TEST_F(EventLanes, TheSelectToolOnTheLaneSelectsTimeAsTheRulerDoes) {
  ZoomIn();
  Lane->SelectNoteColumn(1);
  AddNote(24, 24, 50);
  Roll->Tool = etSelect;
  Drag(0, Roll->View.PixelOf(30), 20, Roll->View.PixelOf(100), 40);
  EXPECT_EQ(Roll->TimeSelStart(), Roll->View.SnapTick(30, false));
  EXPECT_EQ(Roll->TimeSelEnd(), Roll->View.SnapTick(100, false));
  EXPECT_EQ(Roll->GridNotes->Note(0)->Velocity, 50) << "no value written";
  EXPECT_EQ(Lane->MouseMode, 0);
}

TEST_F(EventLanes, AltClickCentresAndRightDragRampsInOneUndoStep) {
  ZoomIn();
  for (int32_t i = 0; i < 4; ++i) AddNote(24 + 48 * i, 24, 10 + 10 * i);
  struct {
    int32_t Column, Byte, Centre;
  } cases[] = {{1, 5, 100}, {0, 4, 64}};
  for (const auto& c : cases) {
    Lane->SelectNoteColumn(c.Column);
    MoveTo(Roll->View.PixelOf(24) + 2, 5);
    headless::Key(VK_MENU, true);
    Button(0, true);
    Button(0, false);
    headless::Key(VK_MENU, false);
    Pump();
    EXPECT_EQ(Roll->GridNotes->Note(0)->ParamBytes()[c.Byte], c.Centre);
  }
  Lane->SelectNoteColumn(1);
  const int32_t before = UndoCount();
  const int32_t x0 = Roll->View.PixelOf(24), x1 = Roll->View.PixelOf(24 + 48 * 3);
  const int32_t y0 = Lane->Height() - 10, y1 = 10;
  int32_t v0 = 0, v1 = 0;
  ASSERT_TRUE(Lane->ValueAtY(y0, v0));
  ASSERT_TRUE(Lane->ValueAtY(y1, v1));
  Drag(1, x0, y0, x1, y1, 12);
  EXPECT_EQ(UndoCount(), before + 1) << "one undo step";
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t pos = 24 + 48 * i;
    EXPECT_EQ(Roll->GridNotes->Note(i)->Velocity, v0 + (pos - 24) * (v1 - v0) / (48 * 3)) << i;
  }
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_EQ(undo, "Undo note velocity edit");
}

// The playback tool on the lane plays the notes the pointer passes, moves the scrub marker,
// edits nothing, and stops the notes and the marker at the release.
TEST_F(EventLanes, ThePlaybackToolScrubsTheNotesThePointerPasses) {
  ZoomIn();
  for (int32_t i = 0; i < 3; ++i) AddNote(24 + 48 * i, 24, 50);
  Lane->SelectNoteColumn(1);
  Roll->Tool = etPlayback;
  const int32_t before = UndoCount();
  MoveTo(Roll->View.PixelOf(0), 10);
  Button(0, true);
  TNoteGrid* grid = Roll->SyncNoteGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->PreviewVoices.empty());
  const struct {
    int32_t Tick;
    std::vector<int32_t> Sounding;
  } steps[] = {{30, {0}}, {40, {0}}, {60, {0}}, {70, {}}, {80, {1}}, {130, {1, 2}}, {100, {1, 2}}};
  for (const auto& s : steps) {
    MoveTo(Roll->View.PixelOf(s.Tick), 10 + s.Tick / 10);
    std::vector<int32_t> sounding;
    for (const TNoteGrid::TPreviewVoice& v : grid->PreviewVoices) sounding.push_back(v.Index);
    EXPECT_EQ(sounding, s.Sounding) << s.Tick;
    EXPECT_EQ(Roll->ScrubMarker(), s.Tick);
  }
  Button(0, false);
  EXPECT_TRUE(grid->PreviewVoices.empty());
  EXPECT_EQ(Roll->ScrubMarker(), -1);
  EXPECT_EQ(UndoCount(), before) << "scrubbing edits nothing";
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Roll->GridNotes->Note(i)->Velocity, 50);
  Roll->Tool = etDraw;
}

// A scrub that ends without its release (the mouse taken elsewhere, the editor hidden) stops
// its notes and takes the marker away; either button's scrub keeps the mouse until then.
TEST_F(EventLanes, AScrubEndedWithoutAReleaseLeavesNoNoteSounding) {
  ZoomIn();
  AddNote(24, 24, 50);
  Lane->SelectNoteColumn(1);
  Roll->Tool = etPlayback;
  enum { kCaptureLost, kHidden };
  const struct {
    int32_t Button, How;
  } cases[] = {{0, kCaptureLost}, {1, kCaptureLost}, {0, kHidden}, {1, kHidden}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.Button << " how " << c.How);
    if (!Roll->Visible()) Roll->Show();
    Pump();
    MoveTo(Roll->View.PixelOf(0), 10);
    Button(c.Button, true);
    MoveTo(Roll->View.PixelOf(30), 12);
    TNoteGrid* grid = Roll->SyncNoteGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->PreviewVoices.size(), 1u) << "the note sounds";
    EXPECT_TRUE(Lane->MouseCapture()) << "the scrub holds the mouse";
    if (c.How == kCaptureLost) SetCapture(MainForm->Handle());
    else Roll->Hide();
    Pump();
    EXPECT_TRUE(grid->PreviewVoices.empty());
    EXPECT_EQ(Roll->ScrubMarker(), -1);
    EXPECT_FALSE(Lane->PlaybackScrub);
    ReleaseCapture();
    Button(c.Button, false);
  }
  Roll->Show();
  Pump();
  Roll->Tool = etDraw;
}

// IDs that need a closer look open the lane zoomed in.
TEST_F(EventLanes, TheZoomWheelTakesThePresetOfTheShownId) {
  ASSERT_NE(Roll->EventZoomSelect, nullptr);
  const struct {
    int32_t Id, Zoom;
  } cases[] = {{0x40000005, 7}, {0x00030004, 20}, {0x00000004, 20}, {0x0FFF0004, 20},
               {0x10000004, 1}, {0x00030005, 1},  {0x40000004, 1}};
  for (const auto& c : cases) {
    Lane->SelectEventID(c.Id);
    EXPECT_EQ(Roll->EventZoomSelect->Value(), c.Zoom) << std::hex << c.Id;
    EXPECT_EQ(Lane->Zoom, c.Zoom) << std::hex << c.Id;
  }
}

// The zoom wheel beside the lane stretches its value area; the wheel over the lane, and the
// lane's scroll bar beside it, scroll through it.
TEST_F(EventLanes, TheZoomedValueAreaScrollsByTheWheelAndTheLanesBar) {
  PlainLaneBackground(Roll);
  Lane->SelectNoteColumn(1);
  ZoomIn();
  AddNote(24, 48, 64);
  TNumBar* bar = Lane->ScrollBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Left(), Lane->Left() + Lane->Width()) << "beside the lane";
  EXPECT_EQ(bar->Top() + bar->Height(), Lane->Top() + Lane->Height());
  ASSERT_TRUE(Roll->EventZoomSelect->Visible());
  EXPECT_EQ(Roll->EventZoomSelect->Top() + Roll->EventZoomSelect->Height(), bar->Top()) << "the wheel over the bar";
  const int32_t h = Lane->Height(), x = Roll->View.PixelOf(24), probe = h / 2 + 5;
  ASSERT_GT(h, 60);
  EXPECT_EQ(bar->GetMax(), 0) << "nothing to scroll at zoom 1";
  const uint32_t background = Picture()->GetPixel(x + 40, probe);
  EXPECT_NE(Picture()->GetPixel(x, probe), background) << "the stem reaches half way";

  Roll->EventZoomSelect->SetValue(2, true);
  EXPECT_EQ(Lane->LaneHeight(), 2 * (h - 1) + 1);
  EXPECT_EQ(bar->GetMax(), h - 1);
  EXPECT_EQ(Lane->ScrollOffset, 0) << "a value from 0 starts at the top";
  EXPECT_EQ(Picture()->GetPixel(x, probe), background) << "half way is now at the bottom";
  // The wheel down over the lane scrolls down a twentieth of the range a notch, to the end.
  MoveTo(x + 40, probe);
  headless::Wheel(-120);
  Pump();
  EXPECT_EQ(Lane->ScrollOffset, -std::max((h - 1) / 20, 1));
  EXPECT_EQ(bar->GetPosition(), -Lane->ScrollOffset);
  for (int32_t i = 0; i < 30; ++i) {
    headless::Wheel(-120);
    Pump();
  }
  EXPECT_EQ(Lane->ScrollOffset, -(h - 1));
  EXPECT_NE(Picture()->GetPixel(x, probe), background) << "scrolled down, the stem stands again";
  int32_t v = 0;
  ASSERT_TRUE(Lane->ValueAtY(h - 1, v));
  EXPECT_EQ(v, 0) << "the bottom row is the lowest value";
  // The bar itself moves the area back up.
  bar->ScrollTo(0, 0);
  Pump();
  EXPECT_EQ(Lane->ScrollOffset, 0);
  // A bipolar column at a fresh zoom starts in the middle.
  Roll->EventZoomSelect->SetValue(1, true);
  Lane->SelectNoteColumn(0);
  Roll->EventZoomSelect->SetValue(4, true);
  EXPECT_EQ(Lane->ScrollOffset, -(Lane->LaneHeight() - h) / 2);
}

// The note grid's scroll bar beside it follows every vertical scroll; the wheel over the grid
// and the Up and Down keys move it a row.
TEST_F(EventLanes, TheGridsScrollBarFollowsTheRowsAndTheWheelAndKeysMoveIt) {
  TEventPanel_PR* grid = Roll->PianoPanel;
  TNumBar* bar = grid->ScrollBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Left(), grid->Left() + grid->Width());
  EXPECT_EQ(bar->Top(), grid->Top());
  EXPECT_EQ(bar->Height(), grid->Height());
  TNoteGrid& g = *Roll->SyncNoteGrid();
  EXPECT_EQ(bar->GetMax(), (g.HighestRow + 1) * g.RowHeight - grid->Height());
  EXPECT_EQ(bar->GetPosition(), g.View.VScroll);
  const int32_t start = g.View.VScroll;
  ASSERT_GT(start, g.RowHeight);
  const TPoint p = grid->ClientToScreen({grid->Width() / 2, grid->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(g.View.VScroll, start - g.RowHeight) << "wheel up: a row up";
  EXPECT_EQ(bar->GetPosition(), g.View.VScroll);
  Roll->SetFocus();
  Pump();
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(g.View.VScroll, start + g.RowHeight);
  // A row zoom moves the rows; the bar takes the new range and place.
  Roll->VZoomSelect->SetValue(Roll->VZoomSelect->Value() + 4, true);
  Pump();
  EXPECT_EQ(bar->GetMax(), (g.HighestRow + 1) * g.RowHeight - grid->Height());
  EXPECT_EQ(bar->GetPosition(), g.View.VScroll);
  bar->ScrollTo(0, 0);
  Pump();
  EXPECT_EQ(g.View.VScroll, 0) << "the bar scrolls the rows to the top";
  EXPECT_EQ(g.YToRow(0), g.HighestRow);
}

// The time scroller moved by less than the lane's width: the lane's picture moves in the
// window's buffer and only the uncovered strip paints; what the window shows is what a full
// repaint shows.
TEST_F(EventLanes, AHorizontalScrollShowsWhatAFullRepaintShows) {
  Lane->SelectNoteColumn(1);
  ZoomIn();
  for (int32_t i = 0; i < 40; ++i) AddNote(24 * i, 12, 8 + 3 * i, i % 4);
  const TPoint a = Lane->ClientToScreen({0, 0}), b = Lane->ClientToScreen({Lane->Width(), Lane->Height()});
  const TRect area{a.X, a.Y, b.X, b.Y};
  ASSERT_GT(area.Right - area.Left, 200);
  auto repaintAll = [&] {
    Lane->Invalidate();
    Pump();
    return headless::ComposeScreen(area);
  };
  Roll->ScrollUpdate(true, false);
  repaintAll();
  for (int32_t pixels : {37, 80, -25, 150, -110}) {
    SCOPED_TRACE(pixels);
    const int32_t before = Roll->View.ScrollPixels;
    Roll->TimeScroller->SetPosition(Roll->TimeScroller->Position() + pixels * Roll->View.TicksPerPixel);
    Pump();
    Roll->ScrollUpdate(true, false);
    Pump();
    ASSERT_NE(Roll->View.ScrollPixels, before) << "the lane scrolled";
    ASSERT_LT(std::abs(Roll->View.ScrollPixels - before), Lane->Width());
    const std::vector<uint32_t> scrolled = headless::ComposeScreen(area);
    const std::vector<uint32_t> full = repaintAll();
    ASSERT_EQ(scrolled.size(), full.size());
    int32_t differing = 0, firstX = -1;
    for (size_t i = 0; i < full.size(); ++i)
      if (scrolled[i] != full[i]) {
        if (firstX < 0) firstX = static_cast<int32_t>(i % size_t(area.Right - area.Left));
        ++differing;
      }
    EXPECT_EQ(differing, 0) << "first at column " << firstX << " of the lane";
  }
}

TEST_F(EventLanes, HintsRangesAndAValueAreaOfOneRow) {
  // A bipolar lane's percentage: -100% at the bottom row, 100% at the top.
  Lane->LowID = Lane->HighID = kNoLaneId;
  Lane->LaneBipolar = true;
  Roll->NoteColumn = -1;
  if (GetEventValueText(kNoLaneId, 0).empty()) {
    EXPECT_EQ(Lane->ValueText(Lane->Height() - 1, 0), "-100%");
    EXPECT_EQ(Lane->ValueText(0, 0), "100%");
  } else {
    ADD_FAILURE() << "an ID with a value text";
  }
  // An ID without a range shows nothing and keeps one step of range.
  int32_t lo = 0, hi = 0;
  uint8_t flags = 0;
  GetEventRange(0x0FFFFFF0, lo, hi, flags);
  ASSERT_EQ(lo, hi) << "an ID that nothing answers";
  Lane->SelectEventID(0x0FFFFFF0);
  EXPECT_EQ(Lane->LowID, kNoLaneId);
  EXPECT_EQ(Lane->LaneMax, Lane->LaneMin + 1);
  Roll->LaneEvents->AddValue(0, 0x0FFFFFF0, 5);
  const auto empty = Picture();
  EXPECT_EQ(empty->GetPixel(Lane->Width() / 2, Lane->Height() - 2), empty->GetPixel(Lane->Width() / 3, Lane->Height() - 2))
      << "nothing drawn";
  // One row: no value, no percentage, no division by zero.
  Lane->SelectNoteColumn(1);
  Lane->SetBounds(Lane->Left(), Lane->Top(), Lane->Width(), 1);
  int32_t v = -5;
  EXPECT_FALSE(Lane->ValueAtY(0, v));
  EXPECT_EQ(v, -5);
  Lane->LastHint = "x";
  Lane->MouseMove(0, 10, 0);
  EXPECT_EQ(Lane->LastHint, "");
  auto dib = Picture();
  EXPECT_EQ(dib->GetWidth(), Lane->Width());
}

TEST_F(EventLanes, AnEventEditorsLaneShowsItsIdAndAPinchZoomsAroundTheFingers) {
  TEventEditForm* e = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->EventLane, nullptr);
  EXPECT_EQ(e->PianoPanel, nullptr);
  EXPECT_EQ(e->EventLane->LowID, kTempoID);
  EXPECT_EQ(e->NoteColumn, -1);
  EXPECT_EQ(e->EventLane->RecentEventIDs.front(), kTempoID);
  EXPECT_EQ(e->EventLane->BoundsRect(), e->LaneRect);
  // Two fingers 100 pixels apart moving to 200: half the ticks in view, the tick between
  // the fingers kept under them.
  e->SetBounds(0, 0, 900, 500);
  Pump();
  TEventPanel_EE* lane = e->EventLane;
  const double span = e->TimeScroller->SelLength();
  const int32_t x = 300;
  const double anchor = (e->View.ScrollPixels + x) * e->View.TicksPerPixel;
  TGestureEventInfo g;
  g.GestureID = GID_ZOOM;
  g.Flags = GF_BEGIN;
  g.Location = {x, 20};
  g.Distance = 100;
  EXPECT_NE(lane->Perform(CM_GESTURE, 0, intptr_t(&g)), 0);
  EXPECT_EQ(lane->DragMode, dmPinch);
  g.Flags = 0;
  g.Distance = 200;
  lane->Perform(CM_GESTURE, 0, intptr_t(&g));
  g.Flags = GF_END;
  lane->Perform(CM_GESTURE, 0, intptr_t(&g));
  Pump();
  e->ScrollUpdate(true, false);
  EXPECT_NEAR(e->TimeScroller->SelLength(), span / 2, span / 100);
  EXPECT_NEAR((e->View.ScrollPixels + x) * e->View.TicksPerPixel, anchor, 2 * e->View.TicksPerPixel);
  EXPECT_EQ(lane->DragMode, 0);
  e->CloseEditor();
  Pump();
}

TEST_F(EventLanes, ADiagonalPressAndTapUndoesForwardAndBackward) {
  AddNote(24, 24, 100);
  SaveUndo("first", 2);
  SaveUndo("second", 2);
  SaveUndo("third", 2);
  const int32_t notes = Roll->GridNotes->Count;
  const int32_t level = UndoLevel();
  TGestureEventInfo g;
  g.GestureID = GID_PRESSANDTAP;
  g.Flags = GF_BEGIN;
  g.Location = {100, 100};
  g.TapLocation = {180, 170};
  Roll->PianoPanel->Perform(CM_GESTURE, 0, intptr_t(&g));
  EXPECT_EQ(UndoLevel(), level + 1) << "to the lower right: a step undone";
  g.TapLocation = {20, 30};
  Roll->PianoPanel->Perform(CM_GESTURE, 0, intptr_t(&g));
  EXPECT_EQ(UndoLevel(), level + 2) << "to the upper left: undone backwards";
  EXPECT_EQ(Roll->GridNotes->Count, notes) << "no note touched";
  EXPECT_EQ(Roll->PianoPanel->DragMode, 0);
  // The event lane takes no press-and-tap.
  EXPECT_EQ(Lane->Perform(CM_GESTURE, 0, intptr_t(&g)), 0);
}

// The grid's mouse tools as the press-and-tap sees them.
struct TTouchLog {
  int32_t Phase = -1, Button = -1, Tool = -1;
  uint16_t Shift = 0;
  TPoint Point;
};
TTouchLog gTouch;

TEST_F(EventLanes, APressAndTapBecomesThePressTheGridsToolsTake) {
  TEventPanel::TouchMouse = [](TEventPanel* lane, int32_t phase, int32_t button, uint16_t shift, TPoint p) {
    if (phase == 0) gTouch = {phase, button, lane->Window->Tool, shift, p};
  };
  struct {
    TPoint Tap;
    uint16_t Shift;
    int32_t Button, Tool;
    bool AtTap;
  } cases[] = {
      {{110, 150}, kTouchBelow, 0, etDraw, false},  // below the finger: pressed where it is
      {{110, 60}, kTouchSlice, 0, etSlice, true},   // above: a slice from the tap
      {{20, 160}, kTouchPress, 1, etDraw, true},    // far to the lower left: the right button
      {{190, 40}, kTouchPress, 0, etDraw, true},    // far to the upper right: the left button
  };
  Roll->Tool = etDraw;
  for (const auto& c : cases) {
    gTouch = {};
    TGestureEventInfo g;
    g.GestureID = GID_PRESSANDTAP;
    g.Flags = GF_BEGIN;
    g.Location = {100, 100};
    g.TapLocation = c.Tap;
    EXPECT_NE(Roll->PianoPanel->Perform(CM_GESTURE, 0, intptr_t(&g)), 0);
    EXPECT_EQ(gTouch.Phase, 0);
    EXPECT_EQ(gTouch.Shift, c.Shift);
    EXPECT_EQ(gTouch.Button, c.Button);
    EXPECT_EQ(gTouch.Tool, c.Tool);
    EXPECT_EQ(gTouch.Point, c.AtTap ? c.Tap : g.Location);
    EXPECT_EQ(Roll->Tool, etDraw) << "the tool comes back";
    EXPECT_TRUE(Roll->PianoPanel->TouchDrag);
    g.Flags = GF_END;
    Roll->PianoPanel->Perform(CM_GESTURE, 0, intptr_t(&g));
    EXPECT_FALSE(Roll->PianoPanel->TouchDrag);
  }
  TEventPanel::TouchMouse = nullptr;
}

}  // namespace
}  // namespace kw
