// The channel rack on the headless backend: its geometry at 96 and 144 dpi (columns, limits,
// packed collapsed rows, the rows' hit test), then the window opened with F6 and driven by
// injected keys and clicks: a step clicked in the grid becomes a note of the pattern and lights,
// the number keys' mute and solo, the mute button's Ctrl-click solo and the selection keys.
#include <gtest/gtest.h>

#include <vector>

#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/TransportHooks.h"
#include "gui/controls/QuickCombo.h"
#include "song/FilterGroups.h"
#include "gui/base/DispMetrics.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinDropTarget.h"
#include "platform/WinPaint.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/rack/RackLayout.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {
namespace {

// The expected values are written out for each scale instead of being multiplied up, because
// rounding makes them differ: the pan column is 14 at scale 1 but 20 at 1.5, not 21.
TEST(RackLayout, ColumnsRowsAndLimitsAtBothScales) {
  struct {
    float Scale;
    int32_t Row, Step, Columns[rcColumns];  // pan, mute, name, target, grid
    int32_t MinExtra;                       // at 4 steps a beat
    int32_t Select[2], Knob, Compact, Full;
  } const rows[] = {
      {1.f, 30, 16, {14, 0, 53, 145, 161}, 128, {8, 26}, 16, 8, 28},  // 8.5 rounds to even
      {1.5f, 45, 24, {20, 0, 78, 216, 240}, 192, {12, 38}, 24, 13, 42},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Scale);
    const TRackMetrics m = RackMetricsFor(r.Scale);
    EXPECT_EQ(m.RowHeight, r.Row);
    EXPECT_EQ(m.StepWidth, r.Step);
    for (int32_t c = 0; c < rcColumns; ++c) EXPECT_EQ(m.Columns[c], r.Columns[c]) << "column " << c;
    // The narrowest grid is eight steps at 4 steps a beat: 8 * 16 = 128 and 8 * 24 = 192. The last
    // two arguments are plain extra pixels, so 3 and 5 add 8 to the width in the next check.
    EXPECT_EQ(RackMinInnerWidth(m, 4, 0, 0), m.LeftArea() + r.MinExtra);
    EXPECT_EQ(RackMinInnerWidth(m, 4, 3, 5), m.LeftArea() + 8 + r.MinExtra);
    EXPECT_EQ(RackMaxInnerWidth(m, 4, 16, 0, 0), m.LeftArea() + 16 * r.Step);
    // With 3 steps a beat, 64 steps would cut a beat in two, so the limit falls back to 21 beats,
    // 63 steps.
    EXPECT_EQ(RackMaxInnerWidth(m, 3, 64, 0, 0), m.LeftArea() + 63 * r.Step) << "whole beats up to 64 steps";
    EXPECT_EQ(m.SelectWidth, r.Select[0]);
    EXPECT_EQ(m.SelectHeight, r.Select[1]);
    EXPECT_EQ(m.KnobSize, r.Knob);
    EXPECT_EQ(m.CompactHeight, r.Compact);
    EXPECT_EQ(m.NameHeight, r.Full);
  }
}

// Worked through at scale 1: the full row takes 0 to 30, a packed line is 8 + 3 = 11 high, so the
// collapsed buttons sit at 30, 30 and 41, the last full row at 52, and the total height is 82.
TEST(RackLayout, CollapsedRowsPackAndWrapAndTheHitTestFindsRowsAndGaps) {
  const TRackMetrics m = RackMetricsFor(1.f);
  std::vector<TRackRow> rows;
  // Channel 0 full, 1..3 collapsed in a window narrow enough for two buttons a line, 4 full.
  const int32_t caption = m.Columns[rcName] + 2 * (m.NameWidth + 10) + 22;
  const int32_t height = ArrangeRackRows(m, {0, 1, 2, 3, 4}, {false, true, true, true, false}, caption, rows);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].Top, 30);
  EXPECT_EQ(rows[2].Top, 30) << "packed beside the first";
  EXPECT_EQ(rows[2].Name.Left, rows[1].Name.Right + 10);
  const int32_t line = m.CompactHeight + 3;
  EXPECT_EQ(rows[3].Top, 30 + line) << "wrapped onto a second packed line";
  EXPECT_EQ(rows[3].Name.Left, m.Columns[rcName]);
  EXPECT_EQ(rows[4].Top, 30 + 2 * line) << "a full row starts below the packed lines";
  EXPECT_EQ(height, rows[4].Top + 30);

  // For a point that is not on a row, Channel is the position where something dropped there would
  // be inserted, so 0 with OnRow false means before the first channel and 5 means after channel 4.
  struct {
    TPoint P;
    int32_t Channel;
    bool OnRow;
  } const hits[] = {
      {{100, rows[0].Name.Top + 1}, 0, false},  // a name button's top 3 pixels: before it
      {{100, rows[0].Name.Top + 3}, 0, true},
      {{400, 15}, 0, true},                     // anywhere along the row
      {{rows[2].Name.Left - 2, 33}, 2, false},  // left of a collapsed button
      {{rows[2].Name.Left + 5, 34}, 2, true},
      {{100, height + 50}, 5, false},           // past the last row: after the last channel
  };
  for (const auto& h : hits) {
    // The 9 is deliberately not the number of rows: a point below the last row must answer 5, the
    // last shown channel plus one, and not this argument. The argument is the answer only when
    // there are no rows, as the check after the loop shows.
    const TRackHit hit = HitTestRackRows(rows, h.P, 9);
    EXPECT_EQ(hit.Channel, h.Channel) << h.P.X << "," << h.P.Y;
    EXPECT_EQ(hit.OnRow, h.OnRow) << h.P.X << "," << h.P.Y;
  }
  EXPECT_EQ(HitTestRackRows({}, {5, 5}, 7).Channel, 7) << "no shown channel: the end of the list";
}

// The % operator of C++ keeps the sign of the dividend, so -1 % 5 is -1, while a wrapped index has
// to be 4. A count of 0 answers 0, where a bare remainder would divide by zero.
TEST(RackLayout, WrapIndexIsEuclidean) {
  struct {
    int64_t Index;
    int32_t Count, Expected;
  } const rows[] = {{-1, 5, 4}, {-6, 5, 4}, {5, 5, 0}, {7, 5, 2}, {-10, 5, 0}, {3, 0, 0}};
  for (const auto& r : rows) EXPECT_EQ(WrapIndex(r.Index, r.Count), r.Expected) << r.Index << " mod " << r.Count;
}

// Runs each test against a real main window on a simulated 1600 by 900 monitor. Input is injected
// into the headless backend and takes effect when the message queue is pumped, so the helpers pump
// before they return and a test can check state straight after them.
class ChannelRackWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The backend and its monitor have to be in place before the base fixture's SetUp, and the
    // scale is saved before a test can change it.
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    fSavedPPI = MainDispMetrics->PPI;
    MainWindowFixture::SetUp();
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    // The rack goes before the base fixture tears down the main window. The scale is put back last
    // because MainDispMetrics is global and would carry 144 dpi into later tests.
    delete StepSeqForm;
    MainWindowFixture::TearDown();
    MainDispMetrics->SetSinglePPI(fSavedPPI);
  }
  static void Pump() { Application->ProcessMessages(); }
  // Replaces the whole channel list with n new channels, so a TPublicChannel pointer taken earlier
  // must not be used afterwards. Deleting from the end keeps the lower indices unchanged while the
  // loop runs.
  static void Channels(int32_t n) {
    while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
    for (int32_t i = 0; i < n; ++i) AddChannel(-1, 0);
    // An open rack must show the new list before a test asks it for rows, so the shown channels
    // are rebuilt first and the rack is refreshed from them.
    RebuildShownChannels();
    RefreshChannelRack();
  }
  // Focus goes to the main window first, since a key is delivered to whatever has it. The result
  // is null unless the rack is visible, so callers assert on it before they use it.
  static TStepSeqForm* F6() {
    MainForm->SetFocus();
    Pump();
    // The function keys have consecutive virtual key codes, so VK_F1 + 5 is VK_F6.
    headless::KeyPress(VK_F1 + 5);
    Pump();
    return StepSeqForm && StepSeqForm->Visible() ? StepSeqForm : nullptr;
  }
  // Digits can be passed as characters because the virtual key codes of 0 to 9 equal their ASCII
  // codes.
  static void Key(uint32_t vk, bool ctrl = false) {
    if (ctrl) headless::Key(VK_CONTROL, true);
    headless::KeyPress(vk);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  // Takes p in the client coordinates of c. The pointer is moved and pumped before the press, and
  // Ctrl is held from before the press until after the release, so both halves of the click see
  // it.
  static void ClickAt(TControl* c, TPoint p, bool ctrl = false) {
    const TPoint s = c->ClientToScreen(p);
    headless::MouseMove(s.X, s.Y);
    Pump();
    if (ctrl) headless::Key(VK_CONTROL, true);
    headless::MouseButton(0, true);
    Pump();
    headless::MouseButton(0, false);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  static std::vector<int32_t> Enabled() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < ChanList().Count(); ++i) out.push_back(ChanList().GetChannel(i)->Enabled);
    return out;
  }
  int32_t fSavedPPI = 96;
};

TEST_F(ChannelRackWindow, F6ShowsTheRackAndAClickedStepIsANoteThatLights) {
  for (int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    // The window of the previous pass is removed before the scale changes, so the rack F6 shows is
    // built at the scale under test.
    delete StepSeqForm;
    MainDispMetrics->SetSinglePPI(ppi);
    CurrentPattern = 1;
    Channels(3);
    TStepSeqForm* f = F6();
    ASSERT_NE(f, nullptr) << "F6 shows the rack";
    EXPECT_EQ(f->Caption(), "Channel rack");
    EXPECT_EQ(f->Metrics.RowHeight, ppi == 96 ? 30 : 45);
    ASSERT_EQ(f->Places.size(), 3u);
    // Step 5 (index 4) of the second channel.
    const TRect grid = f->GridRect(1);
    ASSERT_GT(grid.Right, grid.Left);
    // The middle of the cell, clear of its edges: 4 * 16 + 8 = 72 pixels into the grid at 96 dpi,
    // 4 * 24 + 12 = 108 at 144.
    const TPoint step{grid.Left + 4 * f->Metrics.StepWidth + f->Metrics.StepWidth / 2, (grid.Top + grid.Bottom) / 2};
    ClickAt(f->Rows, step);
    TPublicChannel* c = ChanList().GetChannel(1);
    EXPECT_EQ(c->Grid()->GetStepState(4), 1);
    const TNoteRecChannel* notes = PatternTable[1].Notes.get();
    ASSERT_NE(notes, nullptr);
    // Counting instead of stopping at the first match also catches a click that adds the same note
    // twice.
    int32_t found = 0;
    for (int32_t i = 0; i < notes->Count; ++i)
      if (notes->Note(i)->Channel == 1 && notes->Note(i)->Pos == 4 * TicksPerStep) ++found;
    EXPECT_EQ(found, 1) << "the step is a note of the pattern";
    // Painting has to reach the simulated screen before its pixels are read. The mask drops the
    // top byte, leaving only the colour to compare.
    FlushWinBackend();
    Pump();
    const TPoint s = f->Rows->ClientToScreen(step);
    EXPECT_EQ(headless::ScreenPixel(s.X, s.Y) & 0xFFFFFF, 0xDCE4E8u) << "the step lights";
    const TPoint off = f->Rows->ClientToScreen({step.X + f->Metrics.StepWidth, step.Y});
    EXPECT_NE(headless::ScreenPixel(off.X, off.Y) & 0xFFFFFF, 0xDCE4E8u) << "its neighbour does not";
    // A second click takes it away again.
    ClickAt(f->Rows, step);
    EXPECT_EQ(c->Grid()->GetStepState(4), 0);
    // Both passes use pattern 1, so it is reset for the next scale.
    ResetPattern(1);
  }
}

TEST_F(ChannelRackWindow, NumberKeysMuteAndSoloTheFirstTenChannels) {
  Channels(9);
  TStepSeqForm* f = F6();
  ASSERT_NE(f, nullptr);
  // Key 0 stands for the tenth channel, index 9, which does not exist yet.
  Key('0', true);
  EXPECT_EQ(Enabled(), std::vector<int32_t>(9, 1)) << "with nine channels Ctrl+0 does nothing";
  Channels(10);
  Key('0', true);
  std::vector<int32_t> solo(10, 0);
  solo[9] = 1;
  EXPECT_EQ(Enabled(), solo) << "Ctrl+0 solos the tenth";
  // The solo above left the third channel muted, so toggling it enables it and the tenth stays
  // enabled too.
  Key('3');
  solo[2] = 1;
  EXPECT_EQ(Enabled(), solo) << "3 toggles the third's mute";

  // Ctrl-click on one of four mutes leaves it alone enabled; again, all four.
  Channels(4);
  // The row is looked up after the list was replaced, because the rows of the former ten channels
  // no longer apply.
  const TRackMetrics& m = f->Metrics;
  const TRackRow* row = f->PlaceOf(2);
  ASSERT_NE(row, nullptr);
  const TPoint mute{m.Columns[rcMute] + m.MuteWidth / 2, row->Top + m.RowHeight / 2};
  ClickAt(f->Rows, mute, true);
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{0, 0, 1, 0}));
  ClickAt(f->Rows, mute, true);
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{1, 1, 1, 1}));
  ClickAt(f->Rows, mute);
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{1, 1, 0, 1})) << "a plain click mutes";
}

TEST_F(ChannelRackWindow, UpAndDownStepTheSelectionWrappingAndSkippingCollapsed) {
  Channels(5);
  ChanList().GetChannel(4)->CompactRow = 1;
  TStepSeqForm* f = F6();
  ASSERT_NE(f, nullptr);
  SelectOnlyChannel(0);
  // One up from 0 wraps to 4, which is collapsed, so the search goes on to 3. Down from 3 passes
  // over 4 in the same way and lands on 0.
  Key(VK_UP);
  EXPECT_EQ(GetSelectedChannelNum(1, 0), 3) << "Up from the first wraps to the last, skipping the collapsed";
  Key(VK_DOWN);
  EXPECT_EQ(GetSelectedChannelNum(1, 0), 0);
  DeselectAllChannels();
  EXPECT_EQ(SelectNextChannel(1), -1) << "nothing selected: nothing";

  // Page Down and Page Up cycle the filter groups through "All"; the rows follow.
  ClearChannelFilterGroups();
  const int32_t drums = StoreChannelFilterGroup(-1, "Drums");
  StoreChannelFilterGroup(-1, "Bass");
  // Drums was group 0 only while it was alone. Storing Bass puts it in front, so Drums is now 1:
  // the first two channels are Drums and the other three Bass.
  for (int32_t i = 0; i < 5; ++i) ChanList().GetChannel(i)->SetFilterGroup(i < 2 ? 1 : 0);
  EXPECT_EQ(drums, 0);
  // The cycle runs -1, 0, 1 and back to -1, where -1 is All. Three presses of Page Down therefore
  // go once round, and one Page Up from All lands on 1.
  Key(VK_NEXT);
  EXPECT_EQ(SelectedFilterGroup, 0);
  EXPECT_EQ(f->Places.size(), 3u) << "the Bass channels";
  EXPECT_EQ(f->FilterSelect->Caption(), "Bass");
  Key(VK_NEXT);
  EXPECT_EQ(SelectedFilterGroup, 1);
  EXPECT_EQ(f->Places.size(), 2u);
  Key(VK_NEXT);
  EXPECT_EQ(SelectedFilterGroup, -1) << "round to All";
  EXPECT_EQ(f->Places.size(), 5u);
  Key(VK_PRIOR);
  EXPECT_EQ(SelectedFilterGroup, 1) << "Page Up from All goes to the last group";
  // Takes the filter off again, since a selected group would hide channels from whatever runs
  // next.
  ShowChannelFilterGroup(-1);
}

// The rack is opened through the hooks here, not with F6, and a relative step may be larger than
// the list: from 0, -4 among 3 channels gives 2.
TEST_F(ChannelRackWindow, ControlSurfacesShowTheRackAndStepItsSelection) {
  Channels(3);
  TTransportHooks& h = TransportHooks();
  EXPECT_FALSE(h.ChannelRackShown());
  h.ShowChannelRack();
  Pump();
  EXPECT_TRUE(h.ChannelRackShown());
  SelectOnlyChannel(2);
  h.SelectChannelRelative(1);
  EXPECT_EQ(GetSelectedChannelNum(1, 0), 0) << "past the last wraps to the first";
  h.SelectChannelRelative(-4);
  EXPECT_EQ(GetSelectedChannelNum(1, 0), 2) << "(0 - 4) mod 3 is 2";
}

TEST_F(ChannelRackWindow, FilesDroppedBetweenRowsLoadIntoNewChannelsThere) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  std::vector<std::string> files;
  for (int32_t i = 0; i < 3; ++i) {
    files.push_back(dir.File("tone" + std::to_string(i) + ".wav"));
    std::string out;
    // Each file is a tenth of a second of sine at its own pitch, 300, 500 and 700 Hz, so the
    // samples differ in content as well as in name.
    ASSERT_TRUE(test::RunToolOutput("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", files.back(), "synth",
                                            "0.1", "sine", std::to_string(300 + 200 * i)},
                                    out));
  }
  Channels(4);
  TStepSeqForm* f = F6();
  ASSERT_NE(f, nullptr);
  // The pointer is kept to recognise the channel by identity once its index has moved from 2 to 5.
  TPublicChannel* third = ChanList().GetChannel(2);
  // Between rows 2 and 3: the third name button's top pixels.
  const TRackRow* row = f->PlaceOf(2);
  ASSERT_NE(row, nullptr);
  // One pixel below the top of the name lies in the 3 pixel band that counts as before the row.
  // Row positions do not include scrolling, so ScrollY is taken off to get a point of the control.
  const TPoint at = f->Rows->ClientToScreen({row->Name.Left + 10, row->Name.Top + 1 - f->ScrollY});
  headless::DropFiles(at.X, at.Y, files);
  Pump();
  ASSERT_EQ(ChanList().Count(), 7);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(2 + i), files[size_t(i)])) << "channel " << 3 + i;
  EXPECT_EQ(ChanList().GetChannel(5), third) << "the old third channel follows the new ones";
  EXPECT_EQ(GetSelectedChannelNum(1, 0), 2);

  // On a row's name the first file replaces that channel's sample, the rest follow it.
  const TRackRow* first = f->PlaceOf(0);
  // The middle of the name is well below that band, so the drop lands on the row. Two files then
  // add only one channel, 7 to 8, because the first reuses channel 0.
  const TPoint on = f->Rows->ClientToScreen({first->Name.Left + 10, (first->Name.Top + first->Name.Bottom) / 2});
  headless::DropFiles(on.X, on.Y, {files[2], files[1]});
  Pump();
  ASSERT_EQ(ChanList().Count(), 8);
  EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(0), files[2]));
  EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(1), files[1]));
}

// One channel short of the limit, three files dropped on the first row: the row takes the
// first, the one channel made the second, and the third loads nowhere: the channel after them
// keeps what it had.
TEST_F(ChannelRackWindow, AtTheChannelLimitADropLoadsOnlyIntoTheChannelsItMade) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  std::vector<std::string> files;
  // Three tones are for the drop. The fourth is loaded beforehand into the second channel, as a
  // mark that shows whether the drop overwrote it.
  for (int32_t i = 0; i < 4; ++i) {
    files.push_back(dir.File("tone" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", files.back(), "synth", "0.1",
                                      "sine", std::to_string(300 + 200 * i)}));
  }
  {
    // The block closes the batch before the channels are used below.
    TChannelListBatch batch;
    Channels(kMaxChannelCount - 1);
  }
  TPublicChannel* second = ChanList().GetChannel(1);
  ASSERT_TRUE(second->LoadFile(files[3], 7));
  TStepSeqForm* f = F6();
  ASSERT_NE(f, nullptr);
  const TRackRow* first = f->PlaceOf(0);
  ASSERT_NE(first, nullptr);
  const TPoint on = f->Rows->ClientToScreen({first->Name.Left + 10, (first->Name.Top + first->Name.Bottom) / 2});
  headless::DropFiles(on.X, on.Y, {files[0], files[1], files[2]});
  Pump();
  ASSERT_EQ(ChanList().Count(), kMaxChannelCount);
  EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(0), files[0]));
  EXPECT_TRUE(ChannelUsesSample(ChanList().GetChannel(1), files[1]));
  // The single new channel went in at index 1 and pushed the old second channel to 2, right where
  // a third file would have landed.
  ASSERT_EQ(ChanList().GetChannel(2), second);
  EXPECT_TRUE(ChannelUsesSample(second, files[3])) << "the channel after the drop keeps its sample";
  Channels(0);
}

// A drag from another program ends on the rack: on a row the rack takes the file and the drop
// answers a copy; on the rack outside its rows it takes nothing, and the drop answers so.
TEST_F(ChannelRackWindow, ADropTheRackRefusesIsNotTaken) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", "0.1", "sine", "500"}));
  Channels(2);
  TStepSeqForm* f = F6();
  ASSERT_NE(f, nullptr);
  const TRackRow* row = f->PlaceOf(1);
  ASSERT_NE(row, nullptr);
  const TPoint onRow = f->Rows->ClientToScreen({row->Name.Left + 10, (row->Name.Top + row->Name.Bottom) / 2 - f->ScrollY});
  const TPoint offRows = f->ClientToScreen({f->ClientWidth() / 2, 2});
  const TPoint local = f->Rows->ScreenToClient(offRows);
  // Guards the test itself: if the layout changed and this point fell on the rows control, the
  // refusal case would prove nothing.
  ASSERT_TRUE(local.Y < 0 || local.Y >= f->Rows->Height()) << "a point of the rack outside its rows";
  struct {
    const char* Name;
    TPoint At;
    int32_t Effect;
    // The refused case has to come first. Once the file is loaded into channel 1 it stays there,
    // and the check that it is not loaded could no longer hold.
    bool Loaded;
  } const cases[] = {{"outside the rows", offRows, DROPEFFECT_NONE, false}, {"on a row", onRow, DROPEFFECT_COPY, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeviceDragEnter({file});
    // Hovering is accepted in both cases, so the refusal shows only in the effect that the drop
    // itself returns.
    EXPECT_NE(DeviceDragOver(c.At, DROPEFFECT_COPY), DROPEFFECT_NONE) << "the rack takes files";
    EXPECT_EQ(DeviceDragDrop(c.At, DROPEFFECT_COPY), c.Effect);
    Pump();
    // The count is 2 even after the accepted drop, because a single file on a row goes into that
    // row's channel and makes no new one.
    EXPECT_EQ(ChanList().Count(), 2);
    EXPECT_EQ(ChannelUsesSample(ChanList().GetChannel(1), file), c.Loaded);
  }
}

}  // namespace
}  // namespace kw
