// The mixer window's selection and solo commands, its Enter keys and splitters, reached the way
// a user reaches them: F9 in the main window, then the track menu from a strip's right click,
// clicks on strips and mute buttons, and keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/AudioOutput.h"
#include "core/UserFolders.h"
#include "engine/ChannelCommands.h"
#include "engine/MixerParams.h"
#include "engine/FXTrack.h"
#include "engine/MixerGroups.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "support/MenuScript.h"
#include "support/FollowingBrowserHooks.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/settings/SettingsForm.h"
#include "core/QuickRegIniFile.h"
#include "core/HintBar.h"
#include "song/ValueTexts.h"
#include "ui/main/WindowLayout.h"

namespace kw {
namespace {

class MixerCommands : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ResetTracks();
    MainWindowFixture::SetUp();
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    ResetTracks();
  }
  static void ResetTracks() {
    CreateMixerTracks();
    for (TFXTrack& t : FXTracks) {
      t.Selected = 0, t.GroupStart = 0, t.Dock = 1, t.Enabled = 1;
      for (TFXSend& s : t.Sends) s.On = 0;
    }
    SelectedTrack = EngineSelectedTrack = 0;
    ApplyTrackIORouting();
  }
  static void Pump() { Application->ProcessMessages(); }
  static TFXForm* F9() {
    MainForm->SetFocus();
    Pump();
    headless::KeyPress(VK_F1 + 8);
    Pump();
    return FXForm && FXForm->Visible() ? FXForm : nullptr;
  }
  static TPoint Middle(TControl* c) { return {c->Width() / 2, c->Height() / 2}; }
  // F9, the wide layout, insert 4 current and routed to insert 7 by a click on 7's route button.
  static TFXForm* F9WithInsert4SendingTo7() {
    TFXForm* f = F9();
    if (!f) return nullptr;
    f->SetLayoutMode(mlWide);
    Pump();
    f->SelectTrack(4, 0);
    Pump();
    TQuickBtn* route = f->Controls[7].RouteBtn;
    if (route) Press(route, Middle(route), 0);
    return f;
  }
  static void Press(TControl* c, TPoint p, int32_t button, uint32_t modifier = 0) {
    const TPoint s = c->ClientToScreen(p);
    headless::MouseMove(s.X, s.Y);
    Pump();
    if (modifier) headless::Key(modifier, true);
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
    if (modifier) headless::Key(modifier, false);
    Pump();
  }
  static void Key(uint32_t vk, uint32_t modifier = 0) {
    if (modifier) headless::Key(modifier, true);
    headless::KeyPress(vk);
    if (modifier) headless::Key(modifier, false);
    Pump();
  }
  // A strip's right click opens the track menu; the steps click through to the item.
  static void StripMenu(TFXForm* f, int32_t track, const std::vector<std::pair<TMenuItem*, std::string>>& path) {
    TMixerTrackBtn* strip = f->Controls[size_t(track)].Strip;
    ASSERT_NE(strip, nullptr);
    std::vector<std::function<void()>> steps;
    for (const auto& [parent, caption] : path) steps.push_back(test::ClickItemStep(f->EffectsMenu, parent, caption));
    test::RunWhileMenuOpen(f->Handle(), [&] { Press(strip, {strip->Width() / 2, strip->Height() - 4}, 1); }, steps);
    Pump();
  }
  // The caption's menu button opens the same menu without touching the selection.
  static void CaptionMenu(TFXForm* f, const std::vector<std::pair<TMenuItem*, std::string>>& path) {
    std::vector<std::function<void()>> steps;
    for (const auto& [parent, caption] : path) steps.push_back(test::ClickItemStep(f->EffectsMenu, parent, caption));
    test::RunWhileMenuOpen(f->Handle(), [&] { Press(f->MenuBtn, Middle(f->MenuBtn), 0); }, steps);
    Pump();
  }
  static std::string SelectedList() {
    std::string s;
    for (int32_t t = 0; t < kMixerTrackCount; ++t)
      if (FXTracks[t].Selected) s += (s.empty() ? "" : ",") + std::to_string(t);
    return s;
  }
};

TEST_F(MixerCommands, TheSelectItemsMarkTheRoutedTracksAndChannels) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  FXTracks[3].Sends[7].On = 1;
  FXTracks[3].Sends[9].On = 1;
  FXTracks[5].Sends[3].On = 1;
  FXTracks[4].Sends[9].On = 1;  // not part of the selection
  TMenuItem* top = f->EffectsMenu->Items();
  // From insert 3's strip: "&Select" > "Tracks this one is routed to".
  StripMenu(f, 3, {{top, "&Select"}, {f->SelectMenu, "Tracks this one is routed to"}});
  EXPECT_EQ(SelectedTrack, 3) << "the current track stays current";
  EXPECT_EQ(SelectedList(), "7,9");
  EXPECT_TRUE(IsTrackSelected(3));
  // With 3 and 4 taking part, the tracks routing to either of them.
  FXTracks[6].Sends[4].On = 1;
  f->SelectTrack(3, 0);
  f->SetTrackSelected(4, true);
  CaptionMenu(f, {{top, "&Select"}, {f->SelectMenu, "Tracks routed to this one"}});
  EXPECT_EQ(SelectedList(), "5,6");

  // "Channels routed to this track": the channels into 5 or 6 (the selection), all shown.
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  const int32_t tracks[] = {5, 8, 6, 5};
  for (int32_t t : tracks) {
    TPublicChannel* c = AddChannel(-1, 0);
    ASSERT_NE(c, nullptr);
    c->SetMixerTrack(t);
  }
  ShowChannelFilterGroup(0);
  f->SelectTrack(5, 0);
  f->SetTrackSelected(6, true);
  f->SelectMenu->Find("Channels routed to this track")->Click();
  EXPECT_EQ(ShownFilterGroup, -1) << "the rack shows every channel";
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ChanList().GetChannel(i)->Selected, tracks[i] != 8) << i;
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);

  // "Group" moved under "&Select": separators on 4 and 8 make 4..7 a group.
  FXTracks[4].GroupStart = 1;
  FXTracks[8].GroupStart = 1;
  f->RebuildTracks();
  Pump();
  StripMenu(f, 6, {{top, "&Select"}, {f->SelectMenu, "Group"}});
  EXPECT_EQ(SelectedList(), "4,5,6,7");
}

TEST_F(MixerCommands, SoloItemsAndTheMuteButtonsPresses) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  for (int32_t t = 1; t <= 9; ++t) FXTracks[t].Sends[0].On = 1;
  FXTracks[2].Sends[0].On = 0;
  FXTracks[2].Sends[7].On = 1;  // 2 reaches the master through 7
  ApplyTrackIORouting();
  TMenuItem* top = f->EffectsMenu->Items();
  // "Solo" for 2 and 3: they and what they reach stay on.
  f->SelectTrack(2, 0);
  f->SetTrackSelected(3, true);
  CaptionMenu(f, {{top, "Solo"}});
  for (int32_t t = 0; t <= 9; ++t) EXPECT_EQ(FXTracks[t].Enabled != 0, t == 0 || t == 2 || t == 3 || t == 7) << t;
  EXPECT_FALSE(f->Controls[5].MuteBtn->Down()) << "the mute buttons show it";
  // Again: every track back on.
  f->SelectTrack(2, 0);
  f->SetTrackSelected(3, true);
  CaptionMenu(f, {{top, "Solo"}});
  for (int32_t t = 0; t <= 9; ++t) EXPECT_TRUE(FXTracks[t].Enabled) << t;
  // "Alt solo" of 7 keeps the tracks routing into it too.
  f->SelectTrack(7, 0);
  StripMenu(f, 7, {{top, "Alt solo"}});
  for (int32_t t = 0; t <= 9; ++t) EXPECT_EQ(FXTracks[t].Enabled != 0, t == 0 || t == 2 || t == 7) << t;
  f->SoloSelectedTracks(1);
  for (int32_t t = 0; t <= 9; ++t) EXPECT_TRUE(FXTracks[t].Enabled) << t;

  // A mute button's right press solos its track without toggling it; again, all on.
  TQuickBtn* mute5 = f->Controls[5].MuteBtn;
  Press(mute5, Middle(mute5), 1);
  for (int32_t t = 1; t <= 9; ++t) EXPECT_EQ(FXTracks[t].Enabled != 0, t == 5) << t;
  EXPECT_TRUE(mute5->Down());
  EXPECT_FALSE(f->Controls[4].MuteBtn->Down());
  Press(mute5, Middle(mute5), 0, VK_CONTROL);
  for (int32_t t = 1; t <= 9; ++t) EXPECT_TRUE(FXTracks[t].Enabled) << t;
  EXPECT_TRUE(mute5->Down()) << "Ctrl solos; the press does not toggle the button";
  // Alt: the tracks routing into 7 stay.
  TQuickBtn* mute7 = f->Controls[7].MuteBtn;
  Press(mute7, Middle(mute7), 0, VK_MENU);
  for (int32_t t = 1; t <= 9; ++t) EXPECT_EQ(FXTracks[t].Enabled != 0, t == 2 || t == 7) << t;
  Press(mute7, Middle(mute7), 0, VK_MENU);
  // A plain click mutes.
  Press(mute5, Middle(mute5), 0);
  EXPECT_EQ(FXTracks[5].Enabled, 0);
  EXPECT_FALSE(mute5->Down());
  for (int32_t t : {1, 2, 3, 4, 6, 7}) EXPECT_TRUE(FXTracks[t].Enabled) << t;
}

class TRenameWatch : public TUserQuestions {
 public:
  int32_t Asked = 0;
  bool EditNameColorIcon(int, int, const std::string&, int32_t, const std::string&, uint32_t&, int32_t&,
                         std::string& name) override {
    ++Asked;
    name = "Renamed";
    return true;
  }
};

TEST_F(MixerCommands, StripClicksSelectRangesGroupsAndRename) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  FXTracks[4].GroupStart = 1;
  FXTracks[8].GroupStart = 1;
  f->RebuildTracks();
  Pump();
  TMixerTrackBtn* six = f->Controls[6].Strip;
  TMixerTrackBtn* two = f->Controls[2].Strip;
  const TPoint head{six->Width() / 2, 30};
  // A plain click makes the track current alone.
  Press(two, head, 0);
  EXPECT_EQ(SelectedTrack, 2);
  EXPECT_EQ(SelectedList(), "2");
  // Ctrl and a double click on 6: the first press flags 6 alone, the second its group 4..7.
  {
    const TPoint s = six->ClientToScreen(head);
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::Key(VK_CONTROL, true);
    headless::MouseButton(0, true);
    Pump();
    headless::MouseButton(0, false);
    Pump();
    EXPECT_EQ(SelectedList(), "6") << "Ctrl flags the strip alone";
    headless::MouseButton(0, true);
    Pump();
    headless::MouseButton(0, false);
    Pump();
    headless::Key(VK_CONTROL, false);
    Pump();
  }
  EXPECT_EQ(SelectedList(), "4,5,6,7");
  EXPECT_EQ(SelectedTrack, 2) << "flags only; the current track stays";

  // A Ctrl drag from 2 to 4 flags the range.
  {
    const TPoint a = two->ClientToScreen(head), b = f->Controls[4].Strip->ClientToScreen(head);
    headless::MouseMove(a.X, a.Y);
    Pump();
    headless::Key(VK_CONTROL, true);
    headless::MouseButton(0, true);
    Pump();
    headless::MouseMove(b.X, b.Y);
    Pump();
    headless::MouseButton(0, false);
    headless::Key(VK_CONTROL, false);
    Pump();
  }
  EXPECT_EQ(SelectedList(), "2,3,4");

  // Shift+click renames the track at the strip (never 104).
  TRenameWatch watch;
  TUserQuestions* previous = SetUserQuestions(&watch);
  Press(six, head, 0, VK_SHIFT);
  EXPECT_EQ(watch.Asked, 1);
  EXPECT_EQ(FXTracks[6].Name, "Renamed");
  EXPECT_EQ(SelectedTrack, 6);
  f->SelectTrack(104, kSelectScroll);
  Pump();
  Press(f->Controls[104].Strip, head, 0, VK_SHIFT);
  EXPECT_EQ(watch.Asked, 1) << "track 104 has no name of its own";
  SetUserQuestions(previous);
  FXTracks[6].Name.clear();
}

class THelpWatch : public TTransportHooks {
 public:
  int32_t Context = -1;
  bool ShowHelp(int32_t context) override {
    Context = context;
    return true;
  }
};

TEST_F(MixerCommands, EnterKeysSplittersAndTheInputHelp) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // Without an input device the input list holds only its none row: a click shows the help.
  THelpWatch help;
  TTransportHooks* previous = SetTransportHooks(&help);
  MixInItems.clear();
  f->FillIOSelectors();
  test::RunWhileMenuOpen(f->Handle(), [&] { Press(f->MixInSelect, Middle(f->MixInSelect), 0); }, {});
  headless::ClearScript();
  SetTransportHooks(previous);
  EXPECT_EQ(help.Context, 69);
  FXTracks[2].Dock = 0;
  FXTracks[9].Dock = 2;
  f->RebuildTracks();
  Pump();
  ASSERT_NE(f->SplitterBoxL, nullptr);
  ASSERT_NE(f->SplitterBoxR, nullptr);
  EXPECT_GT(f->TracksPanelL->Width(), 0);
  EXPECT_EQ(f->SplitterBoxL->Left(), f->TracksPanelL->Left() + f->TracksPanelL->Width())
      << "the left splitter stands right of the left panel";
  EXPECT_EQ(f->SplitterBoxR->Left() + f->SplitterBoxR->Width(), f->TracksPanelR->Left());
  EXPECT_EQ(f->SplitterBoxL->Width(), 8);
  // A click on the left splitter's outer part collapses the left panel only.
  TMixerSplitter* l = f->SplitterBoxL;
  Press(l, {l->Width() / 2, 4}, 0);
  EXPECT_FALSE(f->TracksPanelL->Visible());
  EXPECT_TRUE(f->TracksPanelR->Visible());
  EXPECT_NE(f->FindTrackStripAt(f->Controls[2].Strip->ClientToScreen({2, 2})), 2) << "out of sight";
  Press(l, {l->Width() / 2, 4}, 0);
  EXPECT_TRUE(f->TracksPanelL->Visible());
  // The right button: both side panels together.
  TMixerSplitter* r = f->SplitterBoxR;
  Press(r, {r->Width() / 2, 4}, 1);
  EXPECT_FALSE(f->TracksPanelL->Visible());
  EXPECT_FALSE(f->TracksPanelR->Visible());
  Press(r, {r->Width() / 2, 4}, 1);
  EXPECT_TRUE(f->TracksPanelL->Visible());
  EXPECT_TRUE(f->TracksPanelR->Visible());

  // Shift+Enter acts as that right click; Ctrl+Enter hides and shows the inspector.
  f->SetFocus();
  Pump();
  Key(VK_RETURN, VK_SHIFT);
  EXPECT_FALSE(f->TracksPanelL->Visible());
  EXPECT_FALSE(f->TracksPanelR->Visible());
  Key(VK_RETURN, VK_SHIFT);
  EXPECT_TRUE(f->TracksPanelL->Visible());
  const int32_t middle = f->TracksPanelM->Width();
  Key(VK_RETURN, VK_CONTROL);
  EXPECT_FALSE(f->SharedPanel->Visible());
  EXPECT_FALSE(f->ViewPPanelBtn->Down());
  EXPECT_GT(f->TracksPanelM->Width(), middle) << "the strips take the room";
  // The caption's button does the same.
  Press(f->ViewPPanelBtn, Middle(f->ViewPPanelBtn), 0);
  EXPECT_TRUE(f->SharedPanel->Visible());
  EXPECT_TRUE(f->ViewPPanelBtn->Down());
  EXPECT_EQ(f->TracksPanelM->Width(), middle);
  // Floating, plain Enter maximizes and restores; a held Enter acts once.
  f->SetDetached(true);
  Pump();
  f->MaxBtn->SetVisible(true);
  f->SetFocus();
  Pump();
  headless::Key(VK_RETURN, true);
  Pump();
  EXPECT_TRUE(f->Maximized());
  headless::Key(VK_RETURN, true);  // the key's repeat
  Pump();
  EXPECT_TRUE(f->Maximized());
  headless::Key(VK_RETURN, false);
  Pump();
  Key(VK_RETURN);
  EXPECT_FALSE(f->Maximized());
  f->SetDetached(false);
  Pump();

}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(MixerLayout, TheMetersAspectShortensTheMetersBelowItsDefault) {
  struct {
    double Aspect;
    int32_t Bottom;
  } const cases[] = {{1.0 / 3, 400}, {0.5, 400}, {1, 400}, {2, 400}, {1.0 / 6, 250},
                     {0, 100},       {-1, 100},  {std::nan(""), 400}};
  for (const auto& c : cases) EXPECT_EQ(MeterBottomForAspect(100, 400, c.Aspect), c.Bottom) << c.Aspect;
  EXPECT_EQ(MeterBottomForAspect(100, 90, 1), 100) << "no room: the meter's top";
  // Up is the drag's positive step; a third of the strip height per strip height moved.
  EXPECT_DOUBLE_EQ(DragMetersAspect(0.5, 30, 100), 0.4);
  EXPECT_DOUBLE_EQ(DragMetersAspect(0.5, -30, 100), 0.6);
  EXPECT_DOUBLE_EQ(DragMetersAspect(0.5, 1, 0), -0.5) << "an empty strip counts as one pixel high";
}

// The splitter's grip: the left button drags the meters / controls aspect with the pointer
// hidden, the hint showing it within 0..100 %, clamped on release with the pointer back on the
// grip; the middle button resets it to a half; the layout keeps it.
TEST_F(MixerCommands, TheSplittersGripDragsTheMetersAspect) {
  const double saved = MixerMetersAspect;
  test::TScopeExit restore([saved] { MixerMetersAspect = saved; });
  MixerMetersAspect = kDefaultMetersAspect;
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->RebuildStrips();
  Pump();
  TMixerSplitter* r = f->SplitterBoxR;
  ASSERT_NE(r, nullptr);
  ASSERT_GT(r->GripBottom, r->GripTop);
  TMixerTrackBtn* one = f->Controls[1].Strip;
  ASSERT_NE(one, nullptr);
  const int32_t top = one->MeterRect.Top, full = one->MeterRect.Bottom, h = f->StripAreaHeight();
  auto gripMiddle = [&] { return r->ClientToScreen({r->Width() / 2, (r->GripTop + r->GripBottom) / 2}); };
  // Not dragging, the cursor tells the grip from the outer part.
  const TPoint grip = gripMiddle();
  headless::MouseMove(grip.X, 4 + r->ClientToScreen({0, 0}).Y);
  Pump();
  EXPECT_EQ(r->Cursor(), crHSplit);
  headless::MouseMove(grip.X, grip.Y);
  Pump();
  EXPECT_EQ(r->Cursor(), crVSplit);

  headless::MouseButton(0, true);
  Pump();
  ASSERT_TRUE(r->Dragging);
  headless::MouseMove(grip.X, grip.Y - 30);
  Pump();
  EXPECT_NEAR(MixerMetersAspect, kDefaultMetersAspect - 30.0 / (3 * h), 1e-9);
  EXPECT_EQ(one->MeterRect.Bottom, MeterBottomForAspect(top, full, MixerMetersAspect));
  EXPECT_LT(one->MeterRect.Bottom, full);
  EXPECT_EQ(MainForm->HintText(), FormatPercent(MixerMetersAspect, 1));
  // Far up: below 0 while held, the hint at 0 %; 0 on release, the meters at their least.
  // The hidden pointer wraps at the screen's top edge, so the drag goes on.
  for (int32_t i = 0; i < 16; ++i) {
    TPoint p;
    ASSERT_TRUE(GetCursorPos(p));
    headless::MouseMove(p.X, p.Y - 120);
    Pump();
  }
  EXPECT_LT(MixerMetersAspect, 0);
  EXPECT_EQ(MainForm->HintText(), FormatPercent(0, 1));
  headless::ResetCursorWarps();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_FALSE(r->Dragging);
  EXPECT_EQ(MixerMetersAspect, 0);
  EXPECT_EQ(one->MeterRect.Bottom, top + 8);
  ASSERT_FALSE(headless::Cursor().Warps.empty());
  EXPECT_EQ(headless::Cursor().Warps.back().X, gripMiddle().X);
  EXPECT_EQ(headless::Cursor().Warps.back().Y, gripMiddle().Y) << "the pointer comes back on the grip";
  EXPECT_TRUE(f->TracksPanelL->Visible() && f->TracksPanelR->Visible()) << "the grip collapses nothing";

  // The middle button on the grip: a half, the meters whole again.
  Press(r, r->ScreenToClient(gripMiddle()), 2);
  EXPECT_EQ(MixerMetersAspect, 0.5);
  EXPECT_EQ(one->MeterRect.Bottom, full);

  // The window layout keeps it.
  test::TScopedSettingsFile settingsFile;
  const bool hadStore = SettingsStore != nullptr;
  if (!hadStore) CreateSettingsStore();
  test::TScopeExit freeStore([hadStore] {
    if (!hadStore) FreeSettingsStore();
  });
  MixerMetersAspect = 0.25;
  SaveWindowLayout();
  MixerMetersAspect = 0.9;
  LoadWindowLayout();
  EXPECT_EQ(MixerMetersAspect, 0.25);
  EXPECT_EQ(one->MeterRect.Bottom, MeterBottomForAspect(top, full, 0.25)) << "the strips follow the load";
}

// The multi-touch button: touch input for the panels and scroll arrows three times as wide;
// off, the panels take the system's gestures: a pan scrolls the middle panel, a two-finger
// tap flags the strip under it, a wide one acts as Shift+Enter.
TEST_F(MixerCommands, MultiTouchAndThePanelsGestures) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->MultiTouchBtn, nullptr);
  EXPECT_EQ(f->MultiTouchBtn->Hint(), "|Multi-touch control");
  ASSERT_NE(f->TracksPanelM->Scroller(0), nullptr);
  EXPECT_EQ(f->TracksPanelM->Scroller(0)->ArrowsWidth(), 19);
  EXPECT_EQ(f->TracksPanelM->Touch.InteractiveGestures, igPan | igTwoFingerTap | igPressAndTap);
  Press(f->MultiTouchBtn, Middle(f->MultiTouchBtn), 0);
  EXPECT_TRUE(f->MultiTouch);
  EXPECT_EQ(f->TracksPanelM->Scroller(0)->ArrowsWidth(), 57);
  EXPECT_EQ(f->TracksPanelM->Touch.InteractiveGestures, 0u);
  Press(f->MultiTouchBtn, Middle(f->MultiTouchBtn), 0);
  EXPECT_FALSE(f->MultiTouch);
  EXPECT_EQ(f->TracksPanelM->Scroller(0)->ArrowsWidth(), 19);

  TMixerTrackBtn* three = f->Controls[3].Strip;
  ASSERT_NE(three, nullptr);
  const TPoint at = three->ClientToScreen({three->Width() / 2, 40});
  auto gesture = [&](uint32_t id, TPoint p, uint64_t arguments, uint32_t flags) {
    headless::Gesture(id, p.X, p.Y, arguments, flags);
    Pump();
  };
  gesture(GID_TWOFINGERTAP, at, 100, GF_BEGIN | GF_END);
  EXPECT_TRUE(IsTrackSelected(3));
  EXPECT_TRUE(f->TracksPanelL->Visible() && f->TracksPanelR->Visible());
  gesture(GID_TWOFINGERTAP, at, 100, GF_BEGIN | GF_END);
  EXPECT_FALSE(IsTrackSelected(3));
  gesture(GID_TWOFINGERTAP, at, 150, GF_BEGIN | GF_END);
  EXPECT_TRUE(f->SidePanelCollapsed[0] && f->SidePanelCollapsed[1]);
  gesture(GID_TWOFINGERTAP, at, 150, GF_BEGIN | GF_END);
  EXPECT_FALSE(f->SidePanelCollapsed[0] || f->SidePanelCollapsed[1]);
  EXPECT_FALSE(IsTrackSelected(3));

  // A pan 100 px to the left scrolls the strips 100 px on.
  TMixerTrackBtn* eight = f->Controls[8].Strip;
  ASSERT_NE(eight, nullptr);
  const TPoint from = eight->ClientToScreen({eight->Width() / 2, 40});
  const int32_t before = f->TracksPanelM->HPos();
  gesture(GID_PAN, from, 0, GF_BEGIN);
  gesture(GID_PAN, {from.X - 100, from.Y}, 0, 0);
  EXPECT_EQ(f->TracksPanelM->HPos(), before + 100) << f->TracksPanelM->Scroller(0)->Position();
  gesture(GID_PAN, {from.X - 100, from.Y}, 0, GF_END);
  EXPECT_EQ(f->TracksPanelM->HPos(), before + 100) << f->TracksPanelM->Scroller(0)->Position();
}

// The wheel over a strip's fader band turns the fader and leaves the panel where it is; over
// the strip's header the panel scrolls.
TEST_F(MixerCommands, TheWheelTurnsAFaderOverItsBandAndScrollsThePanelElsewhere) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TVectorPanel* panel = f->TracksPanelM;
  auto settle = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (panel->Scroller(0) && panel->Scroller(0)->SmoothScrollRunning() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Pump();
    }
  };
  // The strips scrolled a little way first, so the wheel may move them either way.
  panel->SetScrollPos(0, 200, 0);
  Pump();
  settle();
  TVectorSlider* fader = f->Controls[20].Fader;
  TMixerTrackBtn* strip = f->Controls[20].Strip;
  ASSERT_NE(fader, nullptr);
  ASSERT_NE(strip, nullptr);
  const int32_t volume = FXTracks[20].Volume, before = panel->HPos();
  ASSERT_EQ(before, 200);
  // The wheel goes to the window in front: a click on the strip's header brings the mixer there.
  Press(strip, {strip->Width() / 2, 3}, 0);
  const TPoint band = fader->ClientToScreen(Middle(fader));
  headless::MouseMove(band.X, band.Y);
  Pump();
  headless::Wheel(-120);
  Pump();
  settle();
  EXPECT_LT(FXTracks[20].Volume, volume) << "the fader took the wheel";
  EXPECT_EQ(FXTracks[20].Volume, fader->Value());
  EXPECT_EQ(panel->HPos(), before) << "the panel stayed";
  const TPoint header = strip->ClientToScreen({strip->Width() / 2, 3});
  ASSERT_LT(header.Y, fader->ClientToScreen({0, 0}).Y) << "the header is above the fader band";
  headless::MouseMove(header.X, header.Y);
  Pump();
  const int32_t turned = FXTracks[20].Volume;
  headless::Wheel(-120);
  Pump();
  settle();
  EXPECT_NE(panel->HPos(), before) << "the panel scrolled";
  EXPECT_EQ(FXTracks[20].Volume, turned);
}

TEST_F(MixerCommands, StereoControlsFollowTheViewButtonAndChangeWhatTheTrackSends) {
  const test::TScopeExit restore([] {
    FXTracks[3].SwapLR = FXTracks[3].Polarity = 0;
    FXTracks[3].StereoSep = 0;
    UpdateTrackGainMatrix(3);
  });
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetLayoutMode(mlWide);
  Pump();
  TFXTrackControls& c = f->Controls[3];
  ASSERT_NE(c.SepKnob, nullptr) << "the wide layouts show the stereo controls";
  ASSERT_NE(c.SwapBtn, nullptr);
  ASSERT_NE(c.PolarityBtn, nullptr);
  EXPECT_EQ(c.SwapBtn->Tag, 3 + 0x10000);
  EXPECT_EQ(c.PolarityBtn->Tag, 3);
  EXPECT_EQ(c.SepKnob->Tag, kMixerBase + (3 << 22) + kTrackSepCode);
  EXPECT_TRUE(c.SepKnob->Visible());
  EXPECT_LT(c.SepKnob->Top() + c.SepKnob->Height(), c.MuteBtn->Top()) << "above the mute button";
  EXPECT_GT(c.SepKnob->Top(), c.PanKnob->Top()) << "under the pan knob";

  // Polarity: both sides inverted; swap: each side takes the other's input.
  SetProjectModified(false);
  Press(c.PolarityBtn, Middle(c.PolarityBtn), 0);
  EXPECT_EQ(FXTracks[3].Polarity, 1);
  EXPECT_TRUE(c.PolarityBtn->Down());
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[0], -1.f);
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[1], -1.f);
  EXPECT_TRUE(IsProjectModified());
  Press(c.SwapBtn, Middle(c.SwapBtn), 0);
  EXPECT_EQ(FXTracks[3].SwapLR, 1);
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[0], 0.f);
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[1], 0.f);
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[2], -1.f) << "the right input reaches the left output";
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[3], -1.f);
  Press(c.PolarityBtn, Middle(c.PolarityBtn), 0);
  EXPECT_EQ(FXTracks[3].Polarity, 0);
  EXPECT_FLOAT_EQ(FXTracks[3].Gains[2], 1.f);
  // The mixer's refresh (the last click asked for one) coming between a press and its release
  // leaves the press alone: the click still applies it.
  {
    const TPoint s = c.PolarityBtn->ClientToScreen(Middle(c.PolarityBtn));
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    RefreshMixerWindow(TRefresh::MixerView);
    EXPECT_TRUE(c.PolarityBtn->Down());
    headless::MouseButton(0, false);
    Pump();
    EXPECT_EQ(FXTracks[3].Polarity, 1);
    Press(c.PolarityBtn, Middle(c.PolarityBtn), 0);
    EXPECT_EQ(FXTracks[3].Polarity, 0);
  }

  // A drag up on the separation knob narrows the track: each side takes some of the other.
  {
    const TPoint s = c.SepKnob->ClientToScreen(Middle(c.SepKnob));
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    for (int32_t i = 1; i <= 4; ++i) {
      headless::MouseMove(s.X, s.Y - 10 * i);
      Pump();
    }
    headless::MouseButton(0, false);
    Pump();
  }
  EXPECT_GT(FXTracks[3].StereoSep, 0);
  EXPECT_EQ(FXTracks[3].StereoSep, c.SepKnob->Value());
  EXPECT_GT(FXTracks[3].Gains[0], 0.f) << "swapped: the left output takes some of the left input";
  // A change the dispatch makes (automation, a controller, undo) reaches the knob.
  ProcessEventValue(kMixerBase + (3 << 22) + kTrackSepCode, -32, REC_Apply);
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(c.SepKnob->Value(), -32);

  // The caption's button hides them on every strip and brings them back with the track's state.
  Press(f->ViewSSBtn, Middle(f->ViewSSBtn), 0);
  EXPECT_FALSE(f->ViewSSBtn->Down());
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    EXPECT_EQ(f->Controls[size_t(t)].SepKnob, nullptr) << t;
    EXPECT_EQ(f->Controls[size_t(t)].PolarityBtn, nullptr) << t;
  }
  Press(f->ViewSSBtn, Middle(f->ViewSSBtn), 0);
  EXPECT_TRUE(f->ViewSSBtn->Down());
  ASSERT_NE(f->Controls[3].SwapBtn, nullptr);
  EXPECT_TRUE(f->Controls[3].SwapBtn->Down());
  EXPECT_FALSE(f->Controls[3].PolarityBtn->Down());
  EXPECT_EQ(f->Controls[3].SepKnob->Value(), -32);
  // The waveforms' button and menu item switch the same option and show it both ways.
  const bool waves = f->ShowWaveforms;
  Press(f->ViewWaveBtn, Middle(f->ViewWaveBtn), 0);
  EXPECT_EQ(f->ShowWaveforms, !waves);
  EXPECT_EQ(f->ViewWaveBtn->Down(), f->ShowWaveforms);
  EXPECT_EQ(f->ViewWaveMenu->Checked(), f->ShowWaveforms);
  f->ViewWaveMenu->Click();
  EXPECT_EQ(f->ShowWaveforms, waves);
  EXPECT_EQ(f->ViewWaveBtn->Down(), waves);
  EXPECT_EQ(f->ViewWaveMenu->Checked(), waves);
  // The compact layouts show them only where the strips are tall enough.
  f->SetLayoutMode(mlCompact);
  Pump();
  const int32_t h = f->Controls[3].Strip->Height();
  EXPECT_EQ(f->Controls[3].SepKnob != nullptr, StripHasStereoControls(true, mlCompact, h, 1.f));
  EXPECT_FALSE(StripHasStereoControls(true, mlCompact, 460, 1.f));
  EXPECT_TRUE(StripHasStereoControls(true, mlCompact, 461, 1.f));
  EXPECT_FALSE(StripHasStereoControls(true, mlCompact, 690, 1.5f));
  EXPECT_TRUE(StripHasStereoControls(true, mlWide, 100, 1.f));
  EXPECT_FALSE(StripHasStereoControls(false, mlExtraLarge, 2000, 1.f));
}

// "Auto select linked modules": the stereo buttons' clicks and a left press on the fader or a
// knob make the strip's track current, keeping a selection it belongs to; off, nothing moves.
TEST_F(MixerCommands, StripControlsMakeTheirTrackCurrentWithAutoSelect) {
  // The store over the fixture's settings file, as the program's start-up opens it.
  const bool ownStore = SettingsStore == nullptr;
  if (ownStore) CreateSettingsStore();
  const test::TScopeExit freeStore([ownStore] {
    if (ownStore) FreeSettingsStore();
  });
  ASSERT_NE(SettingsStore, nullptr);
  const test::TScopeExit restore([] {
    SettingsStore->WriteInteger(kSettingsSection, "AutoSelectBox", 1);
    FXTracks[3].SwapLR = FXTracks[3].Polarity = 0;
    UpdateTrackGainMatrix(3);
  });
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetLayoutMode(mlWide);
  Pump();
  TFXTrackControls& c = f->Controls[3];
  ASSERT_NE(c.SwapBtn, nullptr);
  struct TRow {
    const char* Name;
    TControl* Control;
    int32_t Button;
    bool Setting;
    int32_t Current;
  };
  const TRow rows[] = {
      {"swap", c.SwapBtn, 0, true, 3},          {"swap again", c.SwapBtn, 0, true, 3},
      {"polarity", c.PolarityBtn, 0, true, 3},  {"polarity again", c.PolarityBtn, 0, true, 3},
      {"pan knob", c.PanKnob, 0, true, 3},      {"separation knob", c.SepKnob, 0, true, 3},
      {"fader", c.Fader, 0, true, 3},           {"fader, right button", c.Fader, 1, true, 0},
      {"swap, setting off", c.SwapBtn, 0, false, 0}, {"fader, setting off", c.Fader, 0, false, 0},
      {"pan knob, setting off", c.PanKnob, 0, false, 0},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    SettingsStore->WriteInteger(kSettingsSection, "AutoSelectBox", r.Setting ? 1 : 0);
    f->SelectTrack(0, 0);
    Pump();
    // A right press opens the fader's parameter menu: the script closes it.
    test::RunWhileMenuOpen(f->Handle(), [&] { Press(r.Control, Middle(r.Control), r.Button); }, {});
    headless::ClearScript();
    ASSERT_TRUE(f->Visible());
    EXPECT_EQ(SelectedTrack, r.Current);
    EXPECT_EQ(SelectedList(), std::to_string(r.Current));
  }
  EXPECT_EQ(FXTracks[3].SwapLR, 1) << "the three clicks still did their work";
  EXPECT_EQ(FXTracks[3].Polarity, 0);
  // A track of the selection becomes current within it.
  SettingsStore->WriteInteger(kSettingsSection, "AutoSelectBox", 1);
  f->SelectTrack(2, 0);
  f->SetTrackSelected(3, true);
  Pump();
  Press(c.Fader, Middle(c.Fader), 0);
  EXPECT_EQ(SelectedTrack, 3);
  EXPECT_EQ(SelectedList(), "2,3");
}

// Values the dispatch changes (automation, controllers, undo) show at once, not after a glide:
// on the strips' knobs, on the send knob of a route from the current track and on the
// inspector's EQ controls and slot rows.
TEST_F(MixerCommands, ReadBackValuesShowOnTheStripKnobsAtOnce) {
  const test::TScopeExit restore([] {
    TFXTrack& r = FXTracks[4];
    r.StereoSep = 0, r.Pan = 0, r.Sends[7].Level = 12800;
    for (TFXEQBand& b : r.EQBands) b.Gain = 0;
    r.EQBands[0].Freq = kDefaultBandFreq[0];
    r.Slots[2].On = 1, r.Slots[2].MixLevel = 128;
    UpdateTrackGainMatrix(4);
  });
  TFXForm* f = F9WithInsert4SendingTo7();
  ASSERT_NE(f, nullptr);
  TFXTrackControls& c = f->Controls[4];
  ASSERT_NE(f->Controls[7].RouteBtn, nullptr);
  ASSERT_TRUE(FXTracks[4].Sends[7].On);
  TVectorWheel* send = f->Controls[7].SendKnob;
  ASSERT_NE(send, nullptr);
  ASSERT_NE(c.SepKnob, nullptr);
  ASSERT_TRUE(c.SepKnob->Options() & wwSmoothing) << "the knobs glide when the user turns them";
  ASSERT_TRUE(send->Options() & wwSmoothing);
  const int32_t id = kMixerBase + (4 << 22);
  // A normalised value is a controller's (0..65536 over the target's range).
  const struct {
    const char* Name;
    int32_t Code, Value;
    uint32_t Mode;
    TCustomWheel* Knob;  // or the button
    TQuickBtn* Button;
    int32_t Shown;
    double Position;
  } rows[] = {
      {"pan", kTrackPanCode, 3200, REC_Apply, c.PanKnob, nullptr, 3200, 0.75},
      {"separation", kTrackSepCode, -32, REC_Apply, c.SepKnob, nullptr, -32, 0.25},
      {"pan, far left", kTrackPanCode, -6400, REC_Apply, c.PanKnob, nullptr, -6400, 0.0},
      {"send", kSendCode + 7, 4000, REC_Apply, send, nullptr, 4000, 0.25},
      {"send, controller", kSendCode + 7, 65536, REC_Apply | REC_Normalized, send, nullptr, 16000, 1.0},
      {"EQ band 2 gain", kEQCode + 1, 900, REC_Apply, f->EQLevelSliders[1], nullptr, 900, 0.75},
      {"EQ band 1 freq", kEQCode + 8, 16384, REC_Apply, f->EQFreqKnobs[0], nullptr, 16384, 0.25},
      {"slot 3 mix", (2 << 16) + kSlotMixCode, 3200, REC_Apply, f->SlotRows[2].MixKnob, nullptr, 3200, 0.25},
      {"slot 3 off", (2 << 16) + kSlotOnCode, 0, REC_Apply, nullptr, f->SlotRows[2].OnBtn, 0, 0},
      {"slot 3 on, controller", (2 << 16) + kSlotOnCode, 65536, REC_Apply | REC_Normalized, nullptr,
       f->SlotRows[2].OnBtn, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    ProcessEventValue(id + r.Code, r.Value, r.Mode);
    MainForm->ProcessMessageQueue();
    if (r.Button) {
      EXPECT_EQ(r.Button->Down(), r.Shown != 0);
      continue;
    }
    ASSERT_NE(r.Knob, nullptr);
    EXPECT_EQ(r.Knob->Value(), r.Shown);
    EXPECT_NEAR(r.Knob->DisplayPos(), r.Position, 1e-9);
  }
  EXPECT_EQ(FXTracks[4].Sends[7].Level, 16000);
  EXPECT_EQ(FXTracks[4].EQBands[1].Gain, 900);
  EXPECT_EQ(FXTracks[4].Slots[2].MixLevel, 3200);
}

// A turn of the user's is an undo step: Ctrl+Z undoes it and, pressed again, redoes it; the send
// knob and the inspector's controls show each value at once.
TEST_F(MixerCommands, UndoneTurnsShowOnTheSendKnobAndInTheInspector) {
  const test::TScopeExit restore([] {
    TFXTrack& r = FXTracks[4];
    r.Sends[7].Level = 12800, r.EQBands[0].Gain = 0, r.Slots[0].MixLevel = 128;
    UndoClock = TimeGetTime;
    ResetUndoHistory();
  });
  // The undo clock stands still: each drag's steps make one undo step however slowly they run.
  UndoClock = [] { return 100000u; };
  ResetUndoHistory();
  TFXForm* f = F9WithInsert4SendingTo7();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->Controls[7].SendKnob, nullptr);
  TFXTrack& r = FXTracks[4];
  const struct {
    const char* Name;
    TCustomWheel* Knob;
    int32_t* Field;
  } rows[] = {
      {"send knob", f->Controls[7].SendKnob, &r.Sends[7].Level},
      {"EQ band 1 level", f->EQLevelSliders[0], &r.EQBands[0].Gain},
      {"slot 1 mix", f->SlotRows[0].MixKnob, &r.Slots[0].MixLevel},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const int32_t before = *row.Field;
    // The user drags the control down.
    const TPoint s = row.Knob->ClientToScreen(Middle(row.Knob));
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    for (int32_t i = 1; i <= 4; ++i) {
      headless::MouseMove(s.X, s.Y + 10 * i);
      Pump();
    }
    headless::MouseButton(0, false);
    Pump();
    const int32_t after = *row.Field;
    ASSERT_NE(after, before) << "the drag turned it";
    EXPECT_EQ(row.Knob->Value(), after);
    Key('Z', VK_CONTROL);
    MainForm->ProcessMessageQueue();
    EXPECT_EQ(*row.Field, before) << "undone";
    EXPECT_EQ(row.Knob->Value(), before);
    const double at = double(before - row.Knob->Min()) / (row.Knob->Max() - row.Knob->Min());
    EXPECT_NEAR(row.Knob->DisplayPos(), at, 1e-9) << "shown at once";
    Key('Z', VK_CONTROL);
    MainForm->ProcessMessageQueue();
    EXPECT_EQ(*row.Field, after) << "redone";
    EXPECT_EQ(row.Knob->Value(), after);
  }
}

// The user's own turn glides on through the strip refresh it asks for, on its strip and on others.
TEST_F(MixerCommands, AUsersTurnStillGlidesAfterTheStripsRefresh) {
  const test::TScopeExit restore([] {
    FXTracks[4].StereoSep = 0, FXTracks[4].Pan = 0, FXTracks[5].Pan = 0;
    UpdateTrackGainMatrix(4);
    UpdateTrackGainMatrix(5);
  });
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetLayoutMode(mlWide);
  Pump();
  TVectorWheel* pan4 = f->Controls[4].PanKnob;
  TVectorWheel* pan5 = f->Controls[5].PanKnob;
  ASSERT_NE(pan4, nullptr);
  ASSERT_NE(pan5, nullptr);
  // Both knobs start a glide as the user turns them; each turn asks for the strips' refresh.
  pan5->SetValue(-6400, true);
  pan4->SetValue(3200, true);
  ASSERT_EQ(FXTracks[4].Pan, 3200);
  ASSERT_EQ(FXTracks[5].Pan, -6400);
  MainForm->ProcessMessageQueue();
  f->Refresh(TRefresh::MixerView);
  for (const auto& [knob, target] : {std::pair{pan4, 0.75}, std::pair{pan5, 0.0}}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(knob->Value(), target == 0.75 ? 3200 : -6400);
    EXPECT_GT(std::fabs(knob->DisplayPos() - target), 1e-3) << "the glide was cut short";
  }
  // The glide ends on the value.
  for (TVectorWheel* k : {pan4, pan5}) k->FinishSmoothing();
  EXPECT_NEAR(pan4->DisplayPos(), 0.75, 1e-9);
  EXPECT_NEAR(pan5->DisplayPos(), 0.0, 1e-9);
}

// A press on a strip the panel shows only in part selects its track without moving the panel
// under the pointer.
TEST_F(MixerCommands, APressOnAPartlyShownStripLeavesThePanelWhereItIs) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetLayoutMode(mlWide);
  Pump();
  TWinControl* panel = f->TracksPanelM;
  ASSERT_NE(panel, nullptr);
  const TPoint p0 = panel->ClientToScreen({0, 0});
  const int32_t right = p0.X + panel->ClientWidth();
  int32_t track = -1;
  for (int32_t t = 1; t < kMixerTrackCount && track < 0; ++t) {
    TVectorSlider* fader = f->Controls[size_t(t)].Fader;
    if (!fader || !fader->Visible()) continue;
    const int32_t left = fader->ClientToScreen({0, 0}).X;
    if (left < right - 2 && left + fader->Width() > right) track = t;
  }
  ASSERT_GT(track, 0) << "a fader crosses the panel's right edge";
  ASSERT_NE(SelectedTrack, track);
  TVectorSlider* fader = f->Controls[size_t(track)].Fader;
  const int32_t before = f->TracksPanelM->HPos();
  const int32_t x = (right - fader->ClientToScreen({0, 0}).X) / 2;
  Press(fader, {x, fader->Height() / 2}, 0);
  EXPECT_EQ(SelectedTrack, track);
  EXPECT_EQ(f->TracksPanelM->HPos(), before) << "the panel stays under the pointer";
}

// Pixels of a band of rows across a strip's name area that differ from the header's fill.
int32_t NameInk(TMixerTrackBtn* b, int32_t top, int32_t bottom) {
  const TPoint o = b->ClientToScreen({0, 0});
  const uint32_t fill = headless::ScreenPixel(o.X + b->NameRect.Left, o.Y + b->NameRect.Top);
  int32_t ink = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = b->NameRect.Left; x < b->NameRect.Right; ++x) ink += headless::ScreenPixel(o.X + x, o.Y + y) != fill;
  return ink;
}

TEST_F(MixerCommands, NamesAtTopAndTheInspectorsSideFromTheMenuAndTheButton) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  FXTracks[3].Name = "Keys";
  f->Refresh(TRefresh::MixerNames);
  Pump();
  TMixerTrackBtn* strip = f->Controls[3].Strip;
  const TRect n = strip->NameRect;
  ASSERT_GT(n.Bottom - n.Top, 40);
  const int32_t band = (n.Bottom - n.Top) / 4;
  EXPECT_EQ(NameInk(strip, n.Top + 1, n.Top + band), 0) << "names start at the bottom";
  EXPECT_GT(NameInk(strip, n.Bottom - band, n.Bottom), 0);
  CaptionMenu(f, {{f->EffectsMenu->Items(), "Names at top"}});
  EXPECT_TRUE(f->NamesAtTop);
  Pump();
  EXPECT_GT(NameInk(strip, n.Top + 1, n.Top + band), 0) << "the name moved to the top";
  EXPECT_EQ(NameInk(strip, n.Bottom - band, n.Bottom), 0);

  // The inspector moves to the left of every track panel and back.
  EXPECT_GT(f->SharedPanel->Left(), f->TracksPanelM->Left());
  CaptionMenu(f, {{f->EffectsMenu->Items(), "Track inspector on left side"}});
  EXPECT_TRUE(f->InspectorOnLeft);
  EXPECT_EQ(f->SharedPanel->Left(), 0);
  EXPECT_LT(f->SharedPanel->Left(), f->TracksPanelL->Left() + 1);
  EXPECT_LT(f->SharedPanel->Left(), f->TracksPanelM->Left());
  EXPECT_TRUE(f->NamesAtTop) << "each item keeps the other's state";
  // The inspector button's right press clicks the item.
  Press(f->ViewPPanelBtn, Middle(f->ViewPPanelBtn), 1);
  EXPECT_FALSE(f->InspectorOnLeft);
  EXPECT_GT(f->SharedPanel->Left(), f->TracksPanelM->Left());
  EXPECT_TRUE(f->SharedPanel->Visible()) << "the right press does not hide the inspector";
  CaptionMenu(f, {{f->EffectsMenu->Items(), "Names at top"}});
  EXPECT_FALSE(f->NamesAtTop);
  FXTracks[3].Name.clear();
}

TEST_F(MixerCommands, TheMainWindowsKeysWorkInTheMixerDockedAndFloating) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "floating" : "docked");
    if (detached) {
      CaptionMenu(f, {{f->EffectsMenu->Items(), "&Detached"}});
      ASSERT_TRUE(f->Detached());
    }
    f->SetFocus();
    Pump();
    ASSERT_TRUE(f->Focused());
    // Space plays and stops; the mixer's own keys stay its own.
    Key(VK_SPACE);
    EXPECT_TRUE(MainForm->StartBtn->Down());
    Key(VK_SPACE);
    EXPECT_FALSE(MainForm->StartBtn->Down());
    const int32_t before = SelectedTrack;
    Key(VK_RIGHT);
    EXPECT_EQ(SelectedTrack, before + 1);
    EXPECT_TRUE(f->Visible());
  }
  CaptionMenu(f, {{f->EffectsMenu->Items(), "&Detached"}});
  EXPECT_FALSE(f->Detached());
}

// A browser that follows the focused window shows the mixer's states folder when F9 activates
// the mixer, and again when it is shown again; one that does not follow, or held updates, stay.
TEST_F(MixerCommands, ActivatingTheMixerShowsItsStatesFolderInABrowserThatFollowsTheFocus) {
  test::TBrowseRecorder browse;
  test::TFollowingBrowser follow;
  TPluginHostHooks* keptHost = SetPluginHostHooks(&browse);
  TModelHooks* keptModel = SetModelHooks(&follow);
  const test::TScopeExit restore([keptHost, keptModel] {
    GUIUpdatesSuspended = false;
    SetModelHooks(keptModel);
    SetPluginHostHooks(keptHost);
  });
  EXPECT_EQ(MixerStatesFolder(), UserDataFolder() + "Data/Patches/Mixer presets/");
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  Pump();
  ASSERT_FALSE(browse.Browsed.empty()) << "F9 activates the window";
  for (const std::string& folder : browse.Browsed) EXPECT_EQ(folder, MixerStatesFolder());
  // Hidden by F9 and shown again, the window is activated again.
  size_t before = browse.Browsed.size();
  Key(VK_F1 + 8);
  EXPECT_FALSE(f->Visible());
  Key(VK_F1 + 8);
  ASSERT_TRUE(f->Visible());
  Pump();
  EXPECT_GT(browse.Browsed.size(), before);
  EXPECT_EQ(browse.Browsed.back(), MixerStatesFolder());
  // Not while the browser keeps its own pane.
  follow.Follows = false;
  before = browse.Browsed.size();
  Key(VK_F1 + 8);
  Key(VK_F1 + 8);
  ASSERT_TRUE(f->Visible());
  Pump();
  EXPECT_EQ(browse.Browsed.size(), before) << "a browser that does not follow stays";
  // Not while updates are held, even when the message was posted before.
  PostMessage(f->Handle(), kMixerBrowseStates, 0, 0);
  GUIUpdatesSuspended = true;
  Pump();
  GUIUpdatesSuspended = false;
  EXPECT_EQ(browse.Browsed.size(), before) << "nothing while updates are held";
}

// The screen's pixels of the middle panel's cable layer over the columns x0..x1 (box
// coordinates).
std::vector<uint32_t> CablePixels(TCablesBox* box, int32_t x0, int32_t x1) {
  std::vector<uint32_t> px;
  const TPoint o = box->ClientToScreen({0, 0});
  for (int32_t y = 0; y < box->Height(); ++y)
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, box->Width() - 1); ++x)
      px.push_back(headless::ScreenPixel(o.X + x, o.Y + y));
  return px;
}

// The cable layer's pixels once they stop changing: the window's focus fade and the strips'
// highlights move for a while after each menu command.
std::vector<uint32_t> SettledCablePixels(TCablesBox* box, int32_t x0, int32_t x1) {
  std::vector<uint32_t> last = CablePixels(box, x0, x1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Application->ProcessMessages();
    std::vector<uint32_t> now = CablePixels(box, x0, x1);
    if (now == last) break;
    last = std::move(now);
  }
  return last;
}

TEST_F(MixerCommands, TrackRoutingAndRoutingCablesFromTheCaptionMenu) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  const int32_t animations = FancyAnimationsLevel;
  test::TScopeExit restore([animations] { FancyAnimationsLevel = animations; });
  FancyAnimationsLevel = 1;  // still cables: the same route draws the same pixels
  TMenuItem* items = f->EffectsMenu->Items();

  // Current 2 with 5 and 6 selected: "Route this track to selected" sends 2 to both.
  f->SelectTrack(2, 0);
  f->SetTrackSelected(5, true);
  f->SetTrackSelected(6, true);
  CaptionMenu(f, {{items, "&Track routing"}, {f->TrackRoutingMenu, "Route this track to selected"}});
  for (int32_t t : {5, 6}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(FXTracks[2].Sends[t].On);
    EXPECT_EQ(FXTracks[2].Sends[t].Level, 12800);
    EXPECT_NE(f->Controls[size_t(t)].SendKnob, nullptr) << "the send knob shows on the target's strip";
  }
  EXPECT_FALSE(FXTracks[2].Sends[0].On) << "only the selected targets are added";
  TCablesBox* box = f->CablesBoxes[1];
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->Cables.size(), 2u) << "a cable to each target";
  int32_t x0 = box->Width(), x1 = 0;
  for (const TCablePoints& c : box->Cables)
    x0 = std::min(x0, int32_t(std::min(c.X0, c.X3)) - 2), x1 = std::max(x1, int32_t(std::max(c.X0, c.X3)) + 2);
  const std::vector<uint32_t> shown = SettledCablePixels(box, x0, x1);

  // "Routing cables" hides them: none computed, and the layer's pixels change; again shows
  // the same picture.
  CaptionMenu(f, {{items, "Routing cables"}});
  EXPECT_FALSE(f->ShowCables);
  EXPECT_TRUE(box->Cables.empty());
  const std::vector<uint32_t> hidden = SettledCablePixels(box, x0, x1);
  ASSERT_EQ(hidden.size(), shown.size());
  size_t changed = 0;
  for (size_t i = 0; i < shown.size(); ++i) changed += shown[i] != hidden[i];
  EXPECT_GT(changed, 40u) << "the two cables left the screen";
  EXPECT_TRUE(FXTracks[2].Sends[5].On) << "hiding cables keeps the routes";
  CaptionMenu(f, {{items, "Routing cables"}});
  EXPECT_TRUE(f->ShowCables);
  EXPECT_EQ(box->Cables.size(), 2u);
  const std::vector<uint32_t> again = SettledCablePixels(box, x0, x1);
  ASSERT_EQ(again.size(), shown.size());
  size_t off = 0;
  for (size_t i = 0; i < shown.size(); ++i) off += shown[i] != again[i];
  EXPECT_LT(off, changed / 4) << "the cables are drawn again where they were";

  // Current 9: "Sidechain selected to this track" adds a route at level 0 from 5 and 6.
  f->SelectTrack(9, 0);
  f->SetTrackSelected(5, true);
  f->SetTrackSelected(6, true);
  CaptionMenu(f, {{items, "&Track routing"}, {f->TrackRoutingMenu, "Sidechain selected to this track"}});
  for (int32_t t : {5, 6}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(FXTracks[t].Sends[9].On);
    EXPECT_EQ(FXTracks[t].Sends[9].Level, 0) << "a sidechain";
  }
  EXPECT_FALSE(FXTracks[2].Sends[9].On) << "an unselected track is left alone";
}

}  // namespace
}  // namespace kw
