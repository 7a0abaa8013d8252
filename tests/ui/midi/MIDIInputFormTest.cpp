// The link dialogs' windows on the headless backend, opened the way a plugin's parameter menu
// opens them (the plugin host's hooks), driven by injected clicks and keys: the buttons'
// layout for one and for several parameters at 96 and 144 dpi, the formula typed and picked
// from the presets, the controller from its menu, Accept storing the link the model made and
// the system button storing nothing.
#include "ui/midi/MIDIInputForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIDevices.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteLinkDialog.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/WinTestFixture.h"
#include "ui/main/PluginWindowHooks.h"

namespace kw {
namespace {

// The window system's fixture inside the mapping's surroundings.
struct TLinkFormWindows : test::TWinFixture {
  void TestBody() override {}
  using TWinFixture::SetUp;
  using TWinFixture::TearDown;
};

class LinkDialogWindowsTest : public test::MappingFixture {
 protected:
  void SetUp() override {
    MappingFixture::SetUp();
    Win.SetUp();
    UseFakeClock(true);
    CreateSettingsStore();
    ResetRemoteLinks(1, false);
    Device.Port = 3;
    SetLinkDialogPresenter(&LinkDialogWindows());
  }
  void TearDown() override {
    SetLinkDialogPresenter(nullptr);
    ResetRemoteLinks(1, false);
    FreeSettingsStore();
    headless::ClearScript();
    Win.TearDown();
    MappingFixture::TearDown();
  }
  static TLinkDialogForm& Form() { return *LinkDialogWindows().Current; }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // The menu item with that caption, chosen in the open menu.
  static void Choose(TQuickPopupMenu* menu, const std::string& caption) {
    for (int32_t i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Caption() == caption) {
        menu->ActivateItem(menu->Items()->Items(i), false, 0);
        return;
      }
    ADD_FAILURE() << caption;
  }
  // Steps run in turn whenever the dialog's loop waits.
  static void Steps(std::initializer_list<std::function<void()>> steps) {
    for (const auto& s : steps) headless::Script(s);
  }

  // Whether a pixel within 1 px of the point is within 8 levels of the colour.
  static bool NearPixel(TPoint p, TLinkColor c) {
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (Close(headless::ScreenPixel(p.X + dx, p.Y + dy), c)) return true;
    return false;
  }
  static bool Close(uint32_t rgb, TLinkColor c) {
    return std::abs(int32_t((rgb >> 16) & 255) - c.R) <= 8 && std::abs(int32_t((rgb >> 8) & 255) - c.G) <= 8 &&
           std::abs(int32_t(rgb & 255) - c.B) <= 8;
  }
  // Whether any pixel of the control shows the colour.
  static bool ShowsColour(TControl* control, TLinkColor c) {
    for (int32_t y = 0; y < control->Height(); ++y)
      for (int32_t x = 0; x < control->Width(); ++x) {
        const TPoint p = control->ClientToScreen({x, y});
        if (Close(headless::ScreenPixel(p.X, p.Y), c)) return true;
      }
    return false;
  }
  // The plot's point at fractions of its width and height from its top left.
  static TPoint PlotPoint(double fx, double fy) {
    TControl* g = reinterpret_cast<TControl*>(Form().FGraph);
    return g->ClientToScreen({int32_t(fx * (g->Width() - 1) + 0.5), int32_t(fy * (g->Height() - 1) + 0.5)});
  }
  static void Settle() {
    AdvanceFakeClockMs(100);
    Application->ProcessMessages();
  }
  void Input(uint32_t message) { Device.InputCallback(message, {}, kPortInputFlags); }

  TLinkFormWindows Win;
  TMIDIInDevice Device;
  test::TScopedSettingsFile Settings;
};

TEST_F(LinkDialogWindowsTest, OneParameterIsLinkedFromTheTypedFormulaPresetAndControllerMenu) {
  const int32_t volume0 = 0;
  std::vector<int32_t> widths;
  bool skipShown = true;
  std::string typedMessage, caption;
  std::string typedText;
  Steps({
      [&] {
        caption = Form().Caption();
        skipShown = Form().SkipBtn->Visible();
        widths = {Form().OkBtn->Width(), Form().ResetBtn->Width()};
        ClickOn(Form().FormulaEdit);
        headless::KeyPress(VK_END);
        for (int i = 0; i < 5; ++i) headless::KeyPress(VK_BACK);
        headless::TypeText("Input*2");
        headless::KeyPress(VK_TAB);
      },
      [&] {
        typedMessage = Form().ErrorLabel->Caption();
        typedText = Form().FormulaEdit->Text();
        ClickOn(Form().PresetsMenuBtn);
      },
      [&] { Choose(Form().FormulaMenu, "Log scale"); },
      [&] {
        const TPoint p = Form().CtrlSelect->ClientToScreen({4, 4});
        headless::Click(p.X, p.Y, 1);
      },
      [&] { Choose(Form().CtrlMenu, "&Pitch bend wheel"); },
      [&] { ClickOn(Form().OkBtn); },
  });
  PluginWindowHooks().ShowRemoteControlDialog(volume0);
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(caption, "Remote control settings");
  EXPECT_FALSE(skipShown);
  EXPECT_EQ(widths, (std::vector<int32_t>{76, 76}));
  EXPECT_EQ(typedText, "Input*2");
  EXPECT_FALSE(typedMessage.empty()) << "leaving the edit compiled it";
  ASSERT_EQ(ControllerLinks.size(), 1u);
  const TRemoteControl& link = *ControllerLinks[0];
  EXPECT_EQ(link.EventID, volume0);
  EXPECT_EQ(link.ControllerKey, MakeControllerKey(-1, 0, 255));
  ASSERT_NE(link.Formula, nullptr);
  EXPECT_EQ(link.Formula->Text(), "Tension(Input,10)");
}

TEST_F(LinkDialogWindowsTest, TheCurveFollowsTheFormulaInItsColours) {
  std::vector<bool> seen;
  std::string hover;
  auto type = [&](const std::string& text) {
    ClickOn(Form().FormulaEdit);
    headless::KeyPress(VK_END);
    for (int i = 0; i < 20; ++i) headless::KeyPress(VK_BACK);
    headless::TypeText(text);
    headless::KeyPress(VK_TAB);
  };
  Steps({
      [&] {
        Settle();
        seen.push_back(NearPixel(PlotPoint(0.5, 0.5), kCurveDefaultColor));
        const TPoint centre = PlotPoint(0.5, 0.5);
        headless::MouseMove(centre.X, centre.Y);
        Application->ProcessMessages();
        hover = Form().GraphHint();
        type("Tension(Input,10)");
      },
      [&] {
        Settle();
        seen.push_back(NearPixel(PlotPoint(0.5, 0.23), kCurveFormulaColor));
        seen.push_back(!NearPixel(PlotPoint(0.5, 0.5), kCurveFormulaColor));
        type("Input+");
      },
      [&] {
        Settle();
        seen.push_back(ShowsColour(Form().ErrorLabel, kLinkErrorColor));
        const uint32_t centre = [] {
          const TPoint p = PlotPoint(0.5, 0.5);
          return headless::ScreenPixel(p.X, p.Y);
        }();
        seen.push_back(!Close(centre, kCurveDefaultColor) && !Close(centre, kCurveFormulaColor));
        ClickOn(Form().CloseBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(hover, "^^In: 0.50 out: 0.50^");
}

TEST_F(LinkDialogWindowsTest, AConflictShowsAndIsRemovedAtAccept) {
  TRemoteControl* other = nullptr;
  {
    auto link = NewRemoteControl(lfController);
    link->ControllerKey = MakeControllerKey(0, 0, 7);
    link->EventID = 1 << 16;
    other = link.get();
    ControllerLinks.push_back(std::move(link));
  }
  bool red = false, redBefore = true;
  Steps({
      [&] {
        Settle();
        redBefore = ShowsColour(Form().ConflictBox, kLinkErrorColor);
        ClickOn(Form().ConflictBox);
        Form().PortSelect->SetValue(0, true);
        Form().CtrlSelect->SetValue(7, true);
      },
      [&] {
        Settle();
        red = ShowsColour(Form().ConflictBox, kLinkErrorColor);
        ClickOn(Form().OkBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u) << "Accept closed the window";
  EXPECT_FALSE(redBefore);
  EXPECT_TRUE(red) << "\"Remove conflicts\" in the error colour";
  ASSERT_EQ(ControllerLinks.size(), 1u);
  EXPECT_NE(ControllerLinks[0].get(), other);
  EXPECT_EQ(ControllerLinks[0]->EventID, 0);
}

TEST_F(LinkDialogWindowsTest, AMovedControllerFillsTheDialogAndAutomaticAcceptClosesIt) {
  std::vector<int32_t> shown;
  Steps({
      [&] { ClickOn(Form().AutoUpdateBox); },
      [&] { Input(0x404AB2); },  // controller 74 on MIDI channel 3
      [&] {
        Settle();
        shown = {Form().PortSelect->Value(), Form().ChanSelect->Value(), Form().CtrlSelect->Value()};
        ClickOn(Form().CloseBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 3, 74}));
  EXPECT_TRUE(ControllerLinks.empty());

  Focus.AutoAccept = true;
  Steps({
      [&] {
        if (!Form().AutoUpdateBox->Checked()) ClickOn(Form().AutoUpdateBox);
      },
      [&] { Input(0x404AB2); },
      [&] { Settle(); },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  ASSERT_EQ(ControllerLinks.size(), 1u);
  EXPECT_EQ(ControllerLinks[0]->ControllerKey, MakeControllerKey(3, 2, 74));
}

TEST_F(LinkDialogWindowsTest, PanelStatesSurviveOKAndOmniFollowsTheTarget) {
  bool omniUsable = true, autoAgain = false;
  Steps({
      [&] {
        omniUsable = Form().OmniBox->Enabled();
        ClickOn(Form().AutoUpdateBox);
        ClickOn(Form().OkBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0x20000000 | 7935));
  EXPECT_FALSE(omniUsable) << "a mixer parameter at low bits 7935";
  Steps({
      [&] {
        omniUsable = Form().OmniBox->Enabled();
        autoAgain = Form().AutoUpdateBox->Checked();
        ClickOn(Form().CloseBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_TRUE(omniUsable) << "a channel parameter";
  EXPECT_TRUE(autoAgain);
}

TEST_F(LinkDialogWindowsTest, TheParameterMenusGenericCommandOpensGenericLinkSettings) {
  WriteFile("local", "Port 3.kwmapping", Doc(LinkXml(7, "channelsettings", 0, 2, 0, "")));
  MIDIInDevices.push_back(std::make_unique<TMIDIInDevice>());
  MIDIInDevices.back()->Port = 3;
  ReloadGenericMapping(false);
  std::string caption;
  std::vector<int32_t> shown;
  Steps({[&] {
    caption = Form().Caption();
    shown = {Form().PortSelect->Value(), Form().ChanSelect->Value(), Form().CtrlSelect->Value()};
    ClickOn(Form().CloseBtn);
  }});
  PluginWindowHooks().ShowGenericLinkDialog(0);
  EXPECT_EQ(caption, "Generic link settings");
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 1, 7}));
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Key, MakeControllerKey(3, 0, 7)) << "closed: unchanged";

  // Accept stores the shown controller as the parameter's generic link.
  Steps({
      [&] { Form().CtrlSelect->SetValue(9, true); },
      [&] { ClickOn(Form().OkBtn); },
  });
  PluginWindowHooks().ShowGenericLinkDialog(0);
  EXPECT_EQ(headless::ScriptLeft(), 0u) << "Accept closed the window";
  ASSERT_NE(FindLinkByWindowParam("channelsettings", 0), nullptr);
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Key, MakeControllerKey(3, 0, 9));
  MIDIInDevices.clear();
}

TEST_F(LinkDialogWindowsTest, TheSystemButtonStoresNothing) {
  Steps({
      [&] { Form().CtrlSelect->SetValue(7, true); },
      [&] { ClickOn(Form().CloseBtn); },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_TRUE(ControllerLinks.empty());
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "AutoUpdateBox", -1), -1)
      << "the panel states are kept only after OK";
}

TEST_F(LinkDialogWindowsTest, ThreeParametersAreWalkedByAcceptAtThePopupScale) {
  struct TCase {
    int32_t PPI, Wide;
  };
  for (const TCase& c : {TCase{96, 76}, TCase{144, 114}}) {
    SCOPED_TRACE(c.PPI);
    PopupDispMetrics->SetSinglePPI(c.PPI);
    std::vector<std::string> shown;
    bool skipShown = false;
    int32_t oneWide = 0;
    auto accept = [&] {
      shown.push_back(Form().EventLabel->Caption());
      skipShown = Form().SkipBtn->Visible();
      ClickOn(Form().OkBtn);
    };
    Steps({accept, accept, accept});
    EXPECT_TRUE(ShowRemoteControlDialog({0, 1, 2}, 2));
    EXPECT_EQ(headless::ScriptLeft(), 0u) << "the dialog closed after the third";
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NE(shown[i].find(std::to_string(i + 1) + "/3"), std::string::npos) << shown[i];
    EXPECT_TRUE(skipShown);
    Steps({[&] {
      oneWide = Form().OkBtn->Width();
      ClickOn(Form().CloseBtn);
    }});
    ShowRemoteControlDialogFor(0);
    EXPECT_EQ(oneWide, c.Wide);
  }
  PopupDispMetrics->SetSinglePPI(96);
}

}  // namespace
}  // namespace kw
