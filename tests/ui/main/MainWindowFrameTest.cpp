// The main window's own frame and panels, headless: the window buttons at the control tool
// bar's end maximize, restore and show it in their glyph, a right press maximizes over the
// whole monitor; the tool bars' grips are drawn flat when locked, shaded otherwise, darker while
// dragged; the CPU panel shows a measured load in its gauge, colour and history; a middle
// drag on the empty work panel pans its channel and plugin windows until released or until
// another window takes the mouse; the work panel's messages are taken; the font table is sized
// at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/ColorTools.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/AudioOutput.h"
#include "engine/MixThread.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/base/VectorForm.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickGauge.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "song/SongClock.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainFonts.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowsInPlace.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"

namespace kw {
namespace test {
TPoint FreeWorkPanelPoint(TWinControl& panel);
}  // namespace test

namespace {

int64_t gNow = 0;
int64_t FakeCounter() { return gNow; }

class MainWindowFrame : public ::testing::Test {
 protected:
  void SetUp() override { test::StartHeadlessMainWindow(); }
  void TearDown() override {
    SetRenderTimingCounter(nullptr);
    test::EndMainWindow();
  }
  std::vector<uint32_t> Pixels(TControl* c) {
    const TPoint at = c->ClientToScreen({0, 0});
    Application->ProcessMessages();
    return headless::ComposeScreen({at.X, at.Y, at.X + c->Width(), at.Y + c->Height()});
  }
  static size_t Count(const std::vector<uint32_t>& pixels, uint32_t rgb) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & 0xFFFFFF) == rgb; }));
  }
  void ClickOn(TControl* c, int32_t button = 0) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y, button);
    Application->ProcessMessages();
  }
  // One render block: busy of every period ticks.
  void RenderBlock(int64_t period, int64_t busy) {
    BeginRenderTiming();
    gNow += busy;
    MeasureRenderLoad();
    gNow += period - busy;
  }
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
};

TEST_F(MainWindowFrame, TheWindowButtonsMaximizeAndRestoreShowingItInTheGlyph) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.MaxBtn, nullptr);
  // At the control tool bar's right end one above the other, close on top, over none of its
  // other controls.
  EXPECT_LT(f.CloseBtn->Top(), f.MaxBtn->Top());
  EXPECT_LT(f.MaxBtn->Top(), f.MinBtn->Top());
  for (TControl* b : {(TControl*)f.MinBtn, (TControl*)f.MaxBtn}) EXPECT_EQ(b->Left(), f.CloseBtn->Left());
  EXPECT_LE(f.MinBtn->BoundsRect().Bottom, f.ControlToolBar->Height());
  EXPECT_LE(f.CloseBtn->BoundsRect().Right, f.ControlToolBar->Width());
  EXPECT_LE(f.InfoBox->BoundsRect().Right, f.MinBtn->Left());
  f.SetMaximized(false);
  Application->ProcessMessages();
  EXPECT_EQ(f.MaxBtn->Caption(), "o");
  ClickOn(f.MaxBtn);
  EXPECT_TRUE(f.Maximized());
  EXPECT_EQ(f.MaxBtn->Caption(), "p");
  ClickOn(f.MaxBtn);
  EXPECT_FALSE(f.Maximized());
  EXPECT_EQ(f.MaxBtn->Caption(), "o");
  // A double click on the caption label switches too.
  f.CaptionBoxMouseDown(f.CaptionLabel, TMouseButton::mbLeft, TShiftState(ssLeft | ssDouble), 4, 4);
  EXPECT_TRUE(f.Maximized());
  // A right press on the maximize button: the whole monitor, the taskbar's part included.
  f.SetMaximized(false);
  Application->ProcessMessages();
  const TPoint p = f.MaxBtn->ClientToScreen({f.MaxBtn->Width() / 2, f.MaxBtn->Height() / 2});
  headless::Click(p.X, p.Y, 1);
  Application->ProcessMessages();
  EXPECT_TRUE(f.Maximized());
  EXPECT_EQ(f.BoundsRect(), (TRect{0, 0, 1920, 1080}));
  // Restored and maximized again: the work area.
  ClickOn(f.MaxBtn);
  ClickOn(f.MaxBtn);
  EXPECT_EQ(f.BoundsRect(), (TRect{0, 0, 1920, 1040}));
}

TEST_F(MainWindowFrame, GripsAreFlatWhenLockedShadedOtherwiseAndDarkerWhileDragged) {
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar& bar = *f.TransportToolBar;
  ASSERT_TRUE(bar.Visible());
  const uint32_t back = 0x757067;
  auto rgb = [](uint32_t bgr) { return SwapRBOpaque(bgr) & 0xFFFFFF; };
  const uint32_t grip = rgb(ColorAdd(back, -64)), shade = rgb(ColorAdd(ColorAdd(back, -64), 24)),
                 dragged = rgb(ColorAdd(back, -112));
  f.ApplyToolBarLock(false);
  bar.Invalidate();
  std::vector<uint32_t> px = Pixels(&bar);
  EXPECT_GT(Count(px, grip), 4u);
  EXPECT_GT(Count(px, shade), 4u) << "shaded";
  EXPECT_GT(Count(px, rgb(back)), px.size() / 2) << "the bar's colour around it";
  bar.SetDragging(true);
  px = Pixels(&bar);
  EXPECT_GT(Count(px, dragged), 4u);
  EXPECT_EQ(Count(px, grip), 0u);
  bar.SetDragging(false);
  f.ApplyToolBarLock(true);
  px = Pixels(&bar);
  EXPECT_GT(Count(px, grip), 4u);
  EXPECT_EQ(Count(px, shade), 0u) << "flat";
}

TEST_F(MainWindowFrame, TheCPUPanelShowsTheMeasuredLoad) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.CPUGauge, nullptr);
  // The output's own thread times its blocks too: closed, only the blocks below count.
  CloseAudioOutput();
  SetRenderTimingCounter(&FakeCounter);
  const int32_t savedMeasure = LoadMeasureOn;
  LoadMeasureOn = 0;
  struct TCase {
    int64_t Busy;
    const char* Text;
    int32_t Blend;
  };
  for (const TCase c : {TCase{850, "85", 64}, TCase{800, "80", 0}, TCase{400, "40", 0}}) {
    SCOPED_TRACE(c.Text);
    RenderBlock(1000, c.Busy);
    // A first period: what came before is not this one's.
    f.Tick.MeterCountdown = 0;
    f.GUITick();
    RenderBlock(1000, c.Busy);
    RenderBlock(1000, c.Busy);
    f.Tick.MeterCountdown = 0;
    f.GUITick();
    EXPECT_EQ(f.CPUGauge->ValueText(), c.Text);
    EXPECT_EQ(f.CPUGauge->Value(), int32_t(c.Busy));
    EXPECT_EQ(uint32_t(f.CPUGauge->Color()), ColorBlend(0x6080FF, 0xECE8E0, c.Blend));
  }
  LoadMeasureOn = savedMeasure;
  // The history's newest column stands at the right: 40 % of the chart's height.
  TQuickPaintBox& chart = *f.CPUChartBox;
  const std::vector<uint32_t> px = Pixels(&chart);
  const int32_t w = chart.Width(), h = chart.Height();
  int32_t filled = 0;
  for (int32_t y = 0; y < h; ++y) filled += (px[size_t(y * w + w - 1)] & 0xFFFFFF) == 0xD0D8DC;
  EXPECT_NEAR(filled, 0.4 * h, 1.0);
  EXPECT_GE(f.CPUHistory.size(), size_t(std::max(w + 2, 16)));
  // The memory gauge and the voices.
  EXPECT_GT(f.MemGauge->Max(), 0);
  EXPECT_EQ(f.PolyDigiLabel->Caption(), "0");
  EXPECT_EQ(MemoryUseColour(100, 100), ColorBlend(0x6080FF, 0xECE8E0, 256));
  EXPECT_EQ(MemoryUseColour(50, 100), 0xECE8E0u);
}

TEST_F(MainWindowFrame, AMiddleDragOnTheEmptyWorkPanelPansItsChannelAndPluginWindows) {
  TTarlomixMainForm& f = *MainForm;
  TWPControl& panel = *f.WorkPanel;
  // An editor-like child window stays; a channel or plugin window moves.
  auto* editor = new TChildVectorForm(&f);
  editor->SetParent(&panel);
  editor->SetBounds(40, 40, 200, 150);
  editor->SetVisible(true);
  auto* plugin = new TPluginForm(&f);
  plugin->SetParent(&panel);
  plugin->SetBounds(300, 60, 220, 160);
  plugin->SetVisible(true);
  // A channel's own window, shown the user's way; its holder keeps the place the pan leaves.
  test::TPluginWindowsInPlace windows;
  TPublicChannel* channel = AddChannel(-1, 0);
  ASSERT_NE(channel, nullptr);
  channel->SetEditorVisible(1);
  Application->ProcessMessages();
  TPluginForm* channelWindow = PluginFormOf(channel);
  ASSERT_NE(channelWindow, nullptr);
  ASSERT_EQ(channelWindow->Parent(), &panel);
  channelWindow->SetBounds(560, 90, channelWindow->Width(), channelWindow->Height());
  Application->ProcessMessages();
  const TRect editorBefore = editor->BoundsRect();
  std::vector<std::pair<TControl*, TRect>> others;
  for (TControl* c : f.WorkPanelWindows())
    if (c != editor && c != plugin) others.emplace_back(c, c->BoundsRect());
  const TPoint at = panel.ClientToScreen(test::FreeWorkPanelPoint(panel));
  headless::MouseMove(at.X, at.Y);
  headless::MouseButton(2, true);
  Application->ProcessMessages();
  EXPECT_TRUE(f.Panning());
  headless::MouseMove(at.X - 30, at.Y - 20);
  Application->ProcessMessages();
  headless::MouseButton(2, false);
  Application->ProcessMessages();
  EXPECT_FALSE(f.Panning());
  EXPECT_EQ(plugin->Left(), 300 - 30);
  EXPECT_EQ(plugin->Top(), 60 - 20);
  EXPECT_EQ(channelWindow->Left(), 560 - 30);
  EXPECT_EQ(channelWindow->Top(), 90 - 20);
  EXPECT_EQ(channel->EditorLeft, 560 - 30) << "the release stores the moved window's place";
  EXPECT_EQ(channel->EditorTop, 90 - 20);
  EXPECT_EQ(editor->BoundsRect(), editorBefore) << "an editor window is not panned";
  for (const auto& [c, r] : others)
    if (!dynamic_cast<TPluginForm*>(c)) EXPECT_EQ(c->BoundsRect(), r) << c->Name();
  // A left press does not pan with a mouse.
  headless::Click(at.X, at.Y, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(f.Panning());

  // Another window taking the mouse ends the pan: later moves shift nothing.
  headless::MouseMove(at.X, at.Y);
  headless::MouseButton(2, true);
  Application->ProcessMessages();
  ASSERT_TRUE(f.Panning());
  headless::MouseMove(at.X + 10, at.Y);
  Application->ProcessMessages();
  EXPECT_EQ(plugin->Left(), 300 - 30 + 10);
  SetCapture(editor->Handle());
  Application->ProcessMessages();
  EXPECT_FALSE(f.Panning()) << "a lost capture ends the pan";
  EXPECT_EQ(GetCapture(), editor->Handle()) << "the new owner keeps the mouse";
  ReleaseCapture();
  headless::MouseMove(at.X + 50, at.Y + 40);
  Application->ProcessMessages();
  EXPECT_EQ(plugin->Left(), 300 - 30 + 10);
  EXPECT_EQ(plugin->Top(), 60 - 20);
  headless::MouseButton(2, false);
  Application->ProcessMessages();
  delete plugin;
  delete editor;
}

TEST_F(MainWindowFrame, TheWorkPanelsMessagesAreTaken) {
  TTarlomixMainForm& f = *MainForm;
  f.MultiLinkBtn->SetDown(true);
  GUIUpdateFlags.fetch_and(~(uint64_t(1) << int32_t(TRefresh::Multilink)));
  SendMessage(f.Handle(), WM_ENDMULTILINK, 0, 0);
  EXPECT_FALSE(f.MultiLinkBtn->Down());
  EXPECT_NE(GUIUpdateFlags.load() & (uint64_t(1) << int32_t(TRefresh::Multilink)), 0u);

  // Keep the active child in view: a plugin window past the right and bottom edges comes back
  // to 32 and 16 pixels beyond them.
  auto* plugin = new TPluginForm(&f);
  plugin->SetParent(f.WorkPanel);
  const int32_t w = f.WorkPanel->ClientWidth(), h = f.WorkPanel->ClientHeight();
  plugin->SetBounds(w - 100, h - 50, 300, 200);
  plugin->SetVisible(true);
  Application->ProcessMessages();
  SendMessage(plugin->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_TRUE(plugin->Active());
  SendMessage(f.Handle(), WM_KEEPCHILDINVIEW, 0, 0);
  EXPECT_EQ(plugin->BoundsRect().Right, w + 32);
  EXPECT_EQ(plugin->BoundsRect().Bottom, h + 16);
  delete plugin;

  // Set the song position: the flags and the tick.
  SendMessage(f.Handle(), WM_SETSONGPOSITION, 0, 24);
  EXPECT_DOUBLE_EQ(StoredSongPos, 24.0);
  SendMessage(f.Handle(), WM_SETSONGPOSITION, 0, 0);
  EXPECT_DOUBLE_EQ(StoredSongPos, 0.0);
}

// The main window answers the application's idle event: with "Force refreshes" pacing a
// compositor the tick arms the one-pixel repaint and the idle event spends it; without, nothing.
TEST_F(MainWindowFrame, TheIdleEventSpendsTheForcedRefreshTheTickArms) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_TRUE(Application->OnIdle == MakeEvent<&TTarlomixMainForm::AppIdle>(&f));
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    f.ForceRefreshes = force;
    f.Tick.PumpDue = true;
    f.GUITick();
    EXPECT_EQ(f.IdleRedrawCounter, force ? 1 : 0);
    bool done = true;
    Application->OnIdle(Application, done);
    EXPECT_EQ(f.IdleRedrawCounter, 0);
  }
  f.ForceRefreshes = false;
}

TEST_F(MainWindowFrame, TheFontTableIsSizedAtStartUp) {
  for (const int32_t i : {0, 10, 20}) {
    SCOPED_TRACE(i);
    ASSERT_NE(MainFont(i), nullptr);
    EXPECT_EQ(MainFont(i)->Name(), "Share-Regular.ttf");
    EXPECT_FLOAT_EQ(MainFont(i)->Height(), MainFontHeight(i, 1.0));
  }
  EXPECT_FLOAT_EQ(MainFontHeight(0, 1.0), 12.0f);
  EXPECT_FLOAT_EQ(MainFontHeight(20, 1.5), 58.0f);
  EXPECT_FLOAT_EQ(MainFontHeight(20, 100.0), 1000.0f);
  EXPECT_EQ(MainFont(21), nullptr);
}


// The window buttons and the menu bar's pages leave the tool bars their rows: on a 1600-pixel
// screen at 96 dpi the pattern bar still stands in the first row beside the control, transport
// and snap bars and the dock keeps two rows; at 144 dpi the transport bar beside the control bar.
// The bars' text labels are drawn in the size table's first font at the start's scale.
TEST(MainWindowToolBarRows, TheControlBarsExtrasKeepTheBarsInTheirRowsAndTheLabelsTheFirstFont) {
  const struct {
    int32_t Dpi;
    bool Hosted;
    std::vector<int32_t> FirstRow;
  } cases[] = {{96, false, {0, 1, 2, 3}}, {96, true, {0, 1, 2, 3}}, {144, false, {0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dpi);
    SCOPED_TRACE(c.Hosted);
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, c.Dpi, 60, 40);
    test::TScopedSettingsFile settings;
    test::TScopedHome home;
    test::StartMainWindowAs(c.Hosted);
    ASSERT_NE(MainForm, nullptr);
    MainForm->ProcessMessageQueue();
    MainForm->Show();
    Application->ProcessMessages();
    TTarlomixMainForm& f = *MainForm;
    for (const int32_t tag : c.FirstRow) EXPECT_EQ(f.ToolBars[tag]->Top(), 0) << "bar " << tag;
    if (c.Dpi == 96) EXPECT_EQ(f.TopDockSite->Height(), 2 * f.TopDockSite->RowSize);
    EXPECT_LE(f.InfoBox->BoundsRect().Right, f.MinBtn->Left());
    EXPECT_LE(f.MinBtn->BoundsRect().Bottom, f.ControlToolBar->Height());
    const float height = 12.0f * float(c.Dpi) / 96.0f;
    ASSERT_NE(MainFont(0), nullptr);
    EXPECT_FLOAT_EQ(MainFont(0)->Height(), height);
    for (const char* name : {"SnapLabel", "PolyDigiLabel", "CaptionLabel"}) {
      auto* label = dynamic_cast<TQuickLabel*>(f.FindComponent(name));
      ASSERT_NE(label, nullptr) << name;
      EXPECT_EQ(label->QuickFont().Name(), "Share-Regular.ttf") << name;
      EXPECT_FLOAT_EQ(label->QuickFont().Height(), height) << name;
    }
    test::EndMainWindow();
  }
}

}  // namespace
}  // namespace kw
