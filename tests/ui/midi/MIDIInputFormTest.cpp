// The link dialogs' windows on the headless backend, opened the way a plugin's parameter menu
// opens them (the plugin host's hooks), driven by injected clicks and keys: the buttons'
// layout for one and for several parameters at 96 and 144 dpi, the formula typed and picked
// from the presets, the controller from its menu, Accept storing the link the model made and
// the system button storing nothing.
#include "ui/midi/MIDIInputForm.h"

#include <gtest/gtest.h>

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

  TLinkFormWindows Win;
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
