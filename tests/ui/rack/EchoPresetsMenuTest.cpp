// The echo presets of a channel's window, headless: the "Presets" button of the miscellaneous
// page opens the presets menu, and a click on each item sets the channel's echo as its row
// says (feedback and pan as value × 100), with fat mode and ping pong.
#include <gtest/gtest.h>

#include <string>

#include "engine/ChanList.h"
#include "engine/MixerFixture.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/PluginWindowRules.h"
#include "support/MenuScript.h"
#include "support/ScopeExit.h"

namespace kw {
namespace {

// The mixer fixture's reset, for a window fixture.
struct MixerReset : test::MixerFixture {
  using test::MixerFixture::Restore;
};

class EchoPresetsMenu : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MixerReset::Restore();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    headless::ClearScript();
    ChanList().Clear();
    MixerReset::Restore();
    SetPluginHostHooks(Previous);
    MainWindowFixture::TearDown();
  }
  // Clicks the window's "Presets" button and, in the menu it opens, the item of that caption.
  static void ChoosePreset(TPluginForm& f, const std::string& caption) {
    bool chosen = false;
    headless::Script([&] {
      TQuickPopupMenu* m = GetOpenQuickPopup();
      TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
      ASSERT_NE(w, nullptr) << "the presets menu is open";
      EXPECT_EQ(m, f.FatModeMenu);
      TMenuItem* item = nullptr;
      for (int32_t k = 0; k < w->ShownItem()->Count(); ++k)
        if (w->ShownItem()->Items(k)->Caption() == caption) item = w->ShownItem()->Items(k);
      if (!item) {
        CloseOpenQuickPopup();
        return;
      }
      const TRect r = w->ItemScreenRect(item);
      headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      chosen = true;
    });
    TQuickBtn* btn = f.DelayMenuBtn;
    const TPoint p = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
    headless::Click(p.X, p.Y);
    Application->ProcessMessages();
    EXPECT_TRUE(chosen) << caption;
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_EQ(GetOpenQuickPopup(), nullptr);
  }
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(EchoPresetsMenu, EachItemSetsTheChannelsEchoAsItsRowSays) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  c->SetEditorVisible(1);
  Application->ProcessMessages();
  TPluginForm* f = PluginFormOf(c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);
  Application->ProcessMessages();
  ASSERT_TRUE(f->DelayMenuBtn->Visible());

  struct TRow {
    const char* Caption;
    int32_t Feedback, Pan, Pitch, Time, Echoes;
    bool Fat, PingPong;
  } const rows[] = {
      {"Echo - ping pong", 6400, 0, 0, 144, 4, false, true},
      {"Fat - detuned", 22400, 16000, 3, 0, 2, true, false},
      {"Fat - more detuned", 22400, 16000, 6, 0, 2, true, false},
      {"Fat - detuned + time offset", 22400, 16000, 3, 1, 2, true, false},
      {"Fat - 8 voices", 22400, 14400, 2, 0, 4, true, false},
      {"Echo - classic", 6400, 12800, 0, 144, 4, false, false},
      {"Reset", 0, 12800, 0, 144, 4, false, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Caption);
    // Mono and glide on before each preset: fat mode releases them.
    c->PolyFlags = 3;
    ChoosePreset(*f, r.Caption);
    EXPECT_EQ(c->DelayFeedback, r.Feedback);
    EXPECT_EQ(c->DelayPanning, r.Pan);
    EXPECT_EQ(c->DelayPitch, r.Pitch);
    EXPECT_EQ(c->DelayTime, r.Time);
    EXPECT_EQ(c->DelayEchoes, r.Echoes);
    EXPECT_EQ((c->Block.EchoFlags & 4) != 0, r.Fat);
    EXPECT_EQ((c->Block.EchoFlags & 2) != 0, r.PingPong);
    EXPECT_EQ(f->FatDelayBox->Down(), r.Fat);
    EXPECT_EQ(f->PingPongDelayBox->Down(), r.PingPong);
    EXPECT_EQ(c->PolyFlags, r.Fat ? 0 : 3);
  }
}

// The misc page's two drop-down buttons open their menus flush below them: at the button's
// bottom when the window and the menus are drawn at one density, lowered by what the window's
// lines are thicker than the menus' otherwise.
TEST_F(EchoPresetsMenu, TheMenuButtonsDropTheirMenusFlushBelowThem) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->Kind = ckLayer;
  ASSERT_NE(MainForm->ChannelMenus, nullptr);
  const int32_t keptPPI = PopupDispMetrics->PPI, keptTrue = PopupDispMetrics->TruePPI;
  const test::TScopeExit restore([&] { PopupDispMetrics->SetPPI(keptPPI, keptTrue); });
  struct {
    const char* Name;
    TPublicChannel* Channel;
    bool Layer;
    int32_t PopupPPI;
  } const rows[] = {
      {"presets, one density", sampler, false, 96},
      {"presets, menus at 192", sampler, false, 192},
      {"layer menu, one density", layer, true, 96},
      {"layer menu, menus at 192", layer, true, 192},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    PopupDispMetrics->SetSinglePPI(r.PopupPPI);
    r.Channel->SetEditorVisible(1);
    Application->ProcessMessages();
    TPluginForm* f = PluginFormOf(r.Channel);
    ASSERT_NE(f, nullptr);
    f->SelectSheet(psFunc);
    // At the top of the work area, so that each menu has the room below its button.
    f->SetBounds(0, 0, f->Width(), f->Height());
    Application->ProcessMessages();
    TQuickBtn* btn = r.Layer ? f->LayerMenuBtn : f->DelayMenuBtn;
    TQuickPopupMenu* menu = r.Layer ? MainForm->ChannelMenus->LayerMenu : f->FatModeMenu;
    ASSERT_TRUE(btn->Visible());
    const TPoint bottom = btn->ClientToScreen({0, btn->Height()});
    const int32_t lower = ControlDispMetrics(f).LineWidth - PopupDispMetrics->LineWidth;
    EXPECT_EQ(lower, r.PopupPPI == 96 ? 0 : -1);
    TPoint corner{-1, -1};
    test::RunWhileMenuOpen(f->Handle(),
                           [&] {
                             const TPoint c = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
                             headless::Click(c.X, c.Y);
                           },
                           {[&] {
                             TQuickPopupMenu* m = GetOpenQuickPopup();
                             if (m == menu && m->TopWindow())
                               corner = {m->TopWindow()->Left(), m->TopWindow()->Top()};
                           }});
    EXPECT_EQ(corner.X, bottom.X);
    EXPECT_EQ(corner.Y, bottom.Y + lower);
    EXPECT_EQ(GetOpenQuickPopup(), nullptr);
    r.Channel->SetEditorVisible(0);
    Application->ProcessMessages();
  }
}

}  // namespace
}  // namespace kw
