// "Remote control settings" on a real display at 96 and 144 dpi, opened for a channel's volume
// the way the plugin host's hook opens it: the root screenshot shows the curve of "Input"
// through the plot's centre, xdotool clicks into the formula and types, the curve and the
// message follow, a conflict paints "Remove conflicts" in the error colour and a click on
// Accept removes the other link and closes the window; a second link is picked from the list and
// its note mode set by clicks in the lists' menus while the formula panel collapses.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Application.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteLinkDialog.h"
#include "platform/WinPaint.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/midi/MIDIInputForm.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// The model's surroundings (channels with named parameters) around the display's fixture.
struct TLinkX11Model : test::MappingFixture {
  void TestBody() override {}
  using MappingFixture::SetUp;
  using MappingFixture::TearDown;
};

bool LinkX11Near(uint32_t rgb, TLinkColor c) {
  return std::abs(int32_t((rgb >> 16) & 255) - c.R) <= 8 && std::abs(int32_t((rgb >> 8) & 255) - c.G) <= 8 &&
         std::abs(int32_t(rgb & 255) - c.B) <= 8;
}

class X11LinkDialog : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    Model.SetUp();
    CreateSettingsStore();
    ResetRemoteLinks(1, false);
    SetLinkDialogPresenter(&LinkDialogWindows());
  }
  void TearDown() override {
    Runner.Stop();
    SetLinkDialogPresenter(nullptr);
    ResetRemoteLinks(1, false);
    FreeSettingsStore();
    Model.TearDown();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }

 public:
  // Runs the steps on the dialog while its loop is idle (TIdleSteps).
  void Run(std::vector<std::function<bool(TLinkDialogForm&)>> steps) {
    std::vector<std::function<bool()>> bound;
    for (auto& step : steps)
      bound.push_back([step = std::move(step)] { return step(*LinkDialogWindows().Current); });
    Runner.Start([]() -> TCustomForm* { return LinkDialogWindows().Current; }, std::move(bound));
  }
  static void ClickAt(TControl* c, int32_t x, int32_t y) {
    const TPoint p = c->ClientToScreen({x, y});
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  // The root screenshot's pixel at fractions of the plot's width and height from its top.
  static uint32_t PlotPixel(TLinkDialogForm& f, const std::string& shot, double fx, double fy) {
    TControl* g = reinterpret_cast<TControl*>(f.FGraph);
    const TPoint p = g->ClientToScreen({int32_t(fx * (g->Width() - 1) + 0.5), int32_t(fy * (g->Height() - 1) + 0.5)});
    return RootPixel(shot, p.X, p.Y);
  }
  // Whether a pixel within 1 px of the plot's point is within 8 levels of the colour.
  static bool PlotShows(TLinkDialogForm& f, const std::string& shot, double fx, double fy, TLinkColor c) {
    TControl* g = reinterpret_cast<TControl*>(f.FGraph);
    const TPoint p = g->ClientToScreen({int32_t(fx * (g->Width() - 1) + 0.5), int32_t(fy * (g->Height() - 1) + 0.5)});
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(shot, w, h, rgb)) return false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const size_t i = (size_t(p.Y + dy) * size_t(w) + size_t(p.X + dx)) * 3;
        if (i + 2 < rgb.size() && LinkX11Near((uint32_t(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2], c)) return true;
      }
    return false;
  }
  // Whether any pixel of the control shows the colour in the screenshot.
  static bool ControlShows(TControl* c, const std::string& shot, TLinkColor colour) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(shot, w, h, rgb)) return false;
    const TPoint o = c->ClientToScreen({0, 0});
    for (int y = std::max(0, o.Y); y < std::min(h, o.Y + c->Height()); ++y)
      for (int x = std::max(0, o.X); x < std::min(w, o.X + c->Width()); ++x) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (LinkX11Near((uint32_t(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2], colour)) return true;
      }
    return false;
  }
  // xdotool clicks the item with that caption in the menu open now; false while none is.
  static bool ClickMenuItem(const std::string& caption) {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    TMenuItem* item = m ? m->Items()->Find(caption) : nullptr;
    TQuickPopupMenuWindow* w = item ? m->WindowOf(item) : nullptr;
    if (!w) return false;
    const TRect r = w->ItemScreenRect(item);
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "click", "1"});
    return true;
  }
  void TypeFormula(TLinkDialogForm& f, const std::string& text) {
    ClickAt(f.FormulaEdit, f.FormulaEdit->Width() - 4, f.FormulaEdit->Height() / 2);
    Tool({"xdotool", "key", "--clearmodifiers", "End"});
    for (int i = 0; i < 20; ++i) Tool({"xdotool", "key", "--clearmodifiers", "BackSpace"});
    Tool({"xdotool", "type", "--delay", "20", text});
    Tool({"xdotool", "key", "--clearmodifiers", "Tab"});
  }

  // The panels' states the dialogs keep stay with each test.
  test::TScopedSettingsFile Settings;
  TLinkX11Model Model;
  test::TIdleSteps Runner;
};

TEST_F(X11LinkDialog, TheCurveFollowsTypedFormulasAndAConflictIsRemovedByAccept) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  for (const int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    ApplyDispMetrics(ppi, ppi, 0, ppi, 0);
    ResetRemoteLinks(1, false);
    std::vector<bool> seen;
    int32_t acceptWidth = 0;
    Run({
        [&](TLinkDialogForm& f) {
          acceptWidth = f.OkBtn->Width();
          seen.push_back(PlotShows(f, "link-input", 0.5, 0.5, kCurveDefaultColor));
          TypeFormula(f, "Tension(Input,10)");
          return true;
        },
        [&](TLinkDialogForm& f) {
          if (f.FormulaEdit->Focused()) return false;
          seen.push_back(PlotShows(f, "link-tension", 0.5, 0.23, kCurveFormulaColor));
          TypeFormula(f, "Input+");
          return true;
        },
        [&](TLinkDialogForm& f) {
          if (f.FormulaEdit->Focused()) return false;
          seen.push_back(ControlShows(f.ErrorLabel, "link-error", kLinkErrorColor));
          const uint32_t centre = PlotPixel(f, "link-error", 0.5, 0.5);
          seen.push_back(!LinkX11Near(centre, kCurveDefaultColor) && !LinkX11Near(centre, kCurveFormulaColor));
          ClickAt(f.CloseBtn, f.CloseBtn->Width() / 2, f.CloseBtn->Height() / 2);
          return true;
        },
    });
    PluginWindowHooks().ShowRemoteControlDialog(0);
    EXPECT_EQ(Runner.Done(), 3u) << "every step ran";
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(acceptWidth, ppi == 96 ? 76 : 114);

    // A second parameter's link on the same key: "Remove conflicts" shows it and Accept removes it.
    {
      auto other = NewRemoteControl(lfController);
      other->ControllerKey = MakeControllerKey(0, 0, 7);
      other->EventID = 0;
      ControllerLinks.push_back(std::move(other));
    }
    bool red = false;
    Run({
        [&](TLinkDialogForm& f) {
          f.PortSelect->SetValue(0, true);
          f.CtrlSelect->SetValue(7, true);
          // The box keeps its state from the last OK.
          if (!f.ConflictBox->Checked()) ClickAt(f.ConflictBox, f.ConflictBox->Height() / 2, f.ConflictBox->Height() / 2);
          return true;
        },
        [&](TLinkDialogForm& f) {
          red = ControlShows(f.ConflictBox, "link-conflict", kLinkErrorColor);
          ClickAt(f.OkBtn, f.OkBtn->Width() / 2, f.OkBtn->Height() / 2);
          return true;
        },
    });
    EXPECT_TRUE(ShowRemoteControlDialogFor(1 << 16));
    EXPECT_EQ(LinkDialogWindows().Current, nullptr) << "the window is gone";
    EXPECT_TRUE(red) << "\"Remove conflicts\" in the error colour";
    ASSERT_EQ(ControllerLinks.size(), 1u);
    EXPECT_EQ(ControllerLinks[0]->EventID, 1 << 16) << "the other parameter's link was deleted";
  }
}

TEST_F(X11LinkDialog, ASecondLinkIsPickedAndItsNoteModeSetWhileTheFormulaPanelCollapses) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ApplyDispMetrics(96, 96, 0, 96, 0);
  for (int32_t number : {7, 8}) {
    auto link = NewRemoteControl(lfController);
    link->ControllerKey = MakeControllerKey(0, 0, number);
    link->EventID = 0;
    ControllerLinks.push_back(std::move(link));
  }
  int32_t expanded = 0, collapsed = 0, shownController = 0;
  auto clickCombo = [](TQuickCombo* c) { ClickAt(c, c->Width() / 2, c->Height() / 2); };
  Run({
      [&](TLinkDialogForm& f) {
        expanded = f.ClientHeight();
        const int32_t bar = f.FormulaBox->CaptionRect().Bottom;
        ClickAt(f.FormulaBox, f.FormulaBox->Width() - bar / 2, bar / 2);
        return true;
      },
      [&](TLinkDialogForm& f) {
        if (f.FormulaBox->CollapseProgress() < 1) return false;
        collapsed = f.ClientHeight();
        clickCombo(f.RemoteEntrySelect);
        return true;
      },
      [&](TLinkDialogForm&) { return ClickMenuItem("Link 2"); },
      [&](TLinkDialogForm& f) {
        if (IsQuickPopupOpen()) return false;
        shownController = f.CtrlSelect->Value();
        clickCombo(f.NoteLinkModeBox);
        return true;
      },
      [&](TLinkDialogForm&) { return ClickMenuItem("Hold"); },
      [&](TLinkDialogForm& f) {
        if (IsQuickPopupOpen()) return false;
        ClickAt(f.OkBtn, f.OkBtn->Width() / 2, f.OkBtn->Height() / 2);
        return true;
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(Runner.Done(), 6u) << "every step ran";
  EXPECT_EQ(LinkDialogWindows().Current, nullptr) << "the window is gone";
  EXPECT_LT(collapsed, expanded - 100) << "the window shrank with its formula panel";
  EXPECT_EQ(shownController, 8) << "the second link shows";
  ASSERT_EQ(ControllerLinks.size(), 2u);
  for (const auto& l : ControllerLinks)
    EXPECT_EQ(l->Flags, lfController | (l->ControllerKey == MakeControllerKey(0, 0, 8) ? lmHold << 8 : 0));
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "FormulaBox", -1), 1);
}

}  // namespace
}  // namespace kw
