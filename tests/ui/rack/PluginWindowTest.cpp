// The holders' windows: the sheet and size rules without a window, then the windows opened
// through the holders on the headless main window and driven by injected keys, the wheel and
// dropped files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/MixerFixture.h"
#include "engine/NativePluginApi.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/PluginWindowRules.h"

namespace kw {
namespace {

using test::TFakeEffect;

// The mixer fixture's reset and fake slots, for a window fixture.
struct MixerFixture : test::MixerFixture {
  using test::MixerFixture::LoadFake;
  using test::MixerFixture::Restore;
};

TEST(PluginWindowRules, WindowLimitsAroundAnEditor) {
  struct {
    const char* Name;
    TEditorLimits Editor;
    int32_t OverW, OverH, Need, MinWidth;
    TEditorLimits Expected;
  } const rows[] = {
      // Two widths stay two: 180 and 300.
      {"two widths", {100, 50, 300, 50, 200, 1}, 0, 0, 180, 0, {180, 50, 300, 50, 120, 1}},
      // Any other grid keeps its steps from the editor's minimum.
      {"step 30", {100, 50, 300, 50, 30, 1}, 0, 0, 180, 0, {160, 50, 300, 50, 30, 1}},
      // Two widths whose larger is no wider than the need: one width, a step that still divides.
      {"two narrow", {100, 50, 150, 50, 50, 1}, 0, 0, 180, 0, {180, 50, 180, 50, 1, 1}},
      // A fixed editor with the overheads, the top panel wider than it.
      {"fixed", {240, 120, 240, 120, 1, 1}, 4, 60, 348, 59, {348, 180, 348, 180, 1, 1}},
      // Without a top panel only the least width counts; a step below 1 counts as 1.
      {"no panel", {20, 10, 400, 300, 0, -3}, 0, 0, 0, 59, {59, 10, 400, 300, 1, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TEditorLimits got = EditorWindowLimits(r.Editor, r.OverW, r.OverH, r.Need, r.MinWidth);
    EXPECT_EQ(got.MinWidth, r.Expected.MinWidth);
    EXPECT_EQ(got.MaxWidth, r.Expected.MaxWidth);
    EXPECT_EQ(got.MinHeight, r.Expected.MinHeight);
    EXPECT_EQ(got.MaxHeight, r.Expected.MaxHeight);
    EXPECT_EQ(got.WidthStep, r.Expected.WidthStep);
    EXPECT_EQ(got.HeightStep, r.Expected.HeightStep);
  }
  EXPECT_EQ(SnapEditorSize(275, 180, 300, 120), 180);
  EXPECT_EQ(SnapEditorSize(300, 180, 300, 120), 300);
  EXPECT_EQ(SnapEditorSize(900, 180, 300, 120), 300);
  EXPECT_EQ(SnapEditorSize(90, 180, 300, 0), 180);
}

TEST(PluginWindowRules, SheetsAndTheDefaultOfEachHolder) {
  struct {
    const char* Name;
    THolderTraits Traits;
    uint32_t Sheets;
    int32_t Default;
  } const rows[] = {
      {"sampler", {false, false, false, 0, ckSampler}, 1u << psSmp | 1u << psIns | 1u << psFunc, psSmp},
      {"automation clip", {false, false, false, 0, ckAutomation, 4}, 1u << psFunc, psFunc},
      {"native generator", {false, true, true, 0, ckPlugin}, 1u << psPlugin | 1u << psIns | 1u << psFunc, psPlugin},
      {"generator with samples", {false, true, true, 1 << 3, ckPlugin},
       1u << psPlugin | 1u << psSmp | 1u << psIns | 1u << psFunc, psPlugin},
      {"wrapped", {false, true, true, 1 << 24, ckPlugin},
       1u << psPlugin | 1u << psVST | 1u << psIns | 1u << psFunc, psPlugin},
      {"layer", {false, false, false, 0, ckLayer, 3}, 1u << psFunc, psFunc},
      {"bass synthesizer", {false, false, false, 0, ckVorn7}, 1u << psVorn7 | 1u << psSmp | 1u << psFunc, psVorn7},
      {"effect slot", {true, true, true, 1 << 3, 0}, 1u << psPlugin, psPlugin},
      {"empty slot", {true, false, false, 0, 0}, 0, psPlugin},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(EnabledSheets(r.Traits), r.Sheets);
    EXPECT_EQ(DefaultSheet(r.Traits), r.Default);
  }
}

class PluginWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MixerFixture::Restore();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    ChanList().Clear();
    MixerFixture::Restore();
    SetPluginHostHooks(Previous);
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  static void Key(uint32_t vk, bool ctrl = false) {
    if (ctrl) headless::Key(VK_CONTROL, true);
    headless::KeyPress(vk);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  static TPublicChannel* Generator() {
    TPublicChannel* c = AddChannel(-1, 0);
    c->Plugin = std::make_unique<TFakeEffect>(KW_PLUG_GENERATOR);
    c->PluginKind = pkNative;
    c->Kind = ckPlugin;
    return c;
  }
  // The window of a holder shown as a click on its button shows it, focused.
  static TPluginForm* Open(TDSPPlugin& holder) {
    holder.SetEditorVisible(1);
    Pump();
    TPluginForm* f = PluginFormOf(&holder);
    if (f) f->SetFocus();
    Pump();
    return f;
  }
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(PluginWindow, AHoldersWindowShowsItsDefaultSheetAndClosesWithEscape) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* clip = AddChannel(-1, 0);
  clip->Kind = ckAutomation;
  TPublicChannel* generator = Generator();
  struct {
    TDSPPlugin* Holder;
    int32_t Sheet;
  } const rows[] = {{sampler, psSmp}, {clip, psFunc}, {generator, psPlugin}, {MixerSlot(1, 2), psPlugin}};
  MixerFixture::LoadFake(1, 2);
  for (const auto& r : rows) {
    TPluginForm* f = Open(*r.Holder);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Parent(), MainForm->WorkPanel) << "docked in the work area";
    EXPECT_EQ(f->VisibleSheet(), r.Sheet);
    EXPECT_TRUE(r.Holder->EditorVisible());
    // The focused window names the holder's plugin to the news button and the plugin menus.
    EXPECT_EQ(ActivePluginHolder, r.Holder);
    Key(VK_ESCAPE);
    EXPECT_EQ(PluginFormOf(r.Holder), nullptr) << "Escape closes the window";
    EXPECT_FALSE(r.Holder->EditorVisible());
    EXPECT_NE(ActivePluginHolder, r.Holder);
  }
}

TEST_F(PluginWindow, TheWheelAndTheArrowsStepThroughTheEnabledSheets) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPluginForm* f = Open(*sampler);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->VisibleSheet(), psSmp);
  const TPoint centre = f->ClientToScreen({f->ClientWidth() / 2, f->ClientHeight() - 20});
  headless::MouseMove(centre.X, centre.Y);
  Pump();
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(f->VisibleSheet(), psFunc) << "wheel up: the previous enabled sheet, wrapping";
  headless::Wheel(-120);
  Pump();
  EXPECT_EQ(f->VisibleSheet(), psSmp);
  Key(VK_RIGHT);
  EXPECT_EQ(f->VisibleSheet(), psIns);
  Key(VK_LEFT);
  EXPECT_EQ(f->VisibleSheet(), psSmp);
  // The window's state goes into the holder: its sheet and its place.
  f->SetBounds(30, 40, f->Width(), f->Height());
  sampler->SaveEditorState();
  EXPECT_EQ(sampler->EditorTab, psSmp);
  EXPECT_EQ(sampler->EditorLeft, 30);
  EXPECT_EQ(sampler->EditorTop, 40);
  EXPECT_EQ(sampler->EditorFlags & 0x205, 1) << "visible, docked, not collapsed";
  sampler->SetEditorVisible(-1);
  Pump();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(sampler->EditorFlags & 1, 0);
}

TEST_F(PluginWindow, PageDownOpensTheNextLoadedSlotAndCtrlTheNextChannel) {
  MixerFixture::LoadFake(3, 2);
  MixerFixture::LoadFake(3, 7);
  TPluginForm* f = Open(*MixerSlot(3, 2));
  ASSERT_NE(f, nullptr);
  Key(VK_NEXT);
  TPluginForm* next = PluginFormOf(MixerSlot(3, 7));
  ASSERT_NE(next, nullptr) << "slot 7's window";
  EXPECT_TRUE(next->Visible());
  next->SetFocus();
  Pump();
  Key(VK_NEXT);
  EXPECT_TRUE(MixerSlot(3, 2)->EditorVisible()) << "wrapping back to slot 2";

  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  for (int32_t i = 0; i < 3; ++i) AddChannel(-1, 0);
  TPluginForm* last = Open(*ChanList().GetChannel(2));
  ASSERT_NE(last, nullptr);
  Key(VK_NEXT, true);
  EXPECT_TRUE(ChanList().GetChannel(0)->EditorVisible()) << "after the last channel the first";
  EXPECT_TRUE(ChanList().GetChannel(0)->Selected);
}

TEST_F(PluginWindow, AStateFileOnAnEmptySlotsWindowIsRefused) {
  TPluginForm* f = CreatePluginForm(MixerSlot(2, 4));
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->FilesDropped({"/tmp/some.TST"}));
  EXPECT_FALSE(f->FilesDropped({}));
  MixerSlot(2, 4)->DestroyEditor(false);
  EXPECT_EQ(PluginFormOf(MixerSlot(2, 4)), nullptr);
}

TEST_F(PluginWindow, AFixedEditorIsNotMaximizedAndTheCaptionFoldsIt) {
  TPluginForm* f = Open(*MixerSlot(0, 1));
  MixerFixture::LoadFake(0, 1);
  ASSERT_NE(f, nullptr);
  // What a plugin of one editor size reports.
  f->EditorLimits = {240, 120, 240, 120, 1, 1};
  f->ApplyStyle(2);
  f->SetSizeLimits({300, 200, 300, 200}, {1, 1});
  f->CaptionSize = {200, 30};
  EXPECT_FALSE(f->Maximizable());
  Key(VK_RETURN);
  EXPECT_FALSE(f->Maximized()) << "Enter does nothing";
  f->NewCaption->OnDblClick(f->NewCaption);
  EXPECT_TRUE(f->Captionized());
  f->NewCaption->OnDblClick(f->NewCaption);
  EXPECT_FALSE(f->Captionized());
}

TEST_F(PluginWindow, TheFocusedWindowNamesItsPluginToTheNewsButton) {
  TPublicChannel* c = Generator();
  c->PluginName = "Fat Bass";
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  if (TOnlineButton* b = FindOnlineButton()) {
    EXPECT_EQ(b->NewsKey, "Fat Bass");
    // Another window taking the focus names its own.
    TPluginRack& slot = MixerFixture::LoadFake(1, 0);
    slot.PluginName = "Echo";
    ASSERT_NE(Open(slot), nullptr);
    EXPECT_EQ(b->NewsKey, "Echo");
    EXPECT_EQ(ActivePluginHolder, &slot);
  }
  // The holder going takes its window along.
  DeleteChannel(c->Index);
  Pump();
  EXPECT_EQ(PluginFormOf(c), nullptr);
}

}  // namespace
}  // namespace kw
