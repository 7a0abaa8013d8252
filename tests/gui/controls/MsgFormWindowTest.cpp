// The message box window on the headless backend, asked the way the program asks (MsgBox,
// MsgBoxEx, the hint box) and answered by scripted keys and clicks: its caption, text, icon
// and buttons, the keys and accelerators, the close button, the remembered check box, extra
// buttons, its size and place at two densities, modal over the window in front, the end of
// the application cancelling it.
#include "gui/controls/MsgFormWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/EngineState.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Screen.h"
#include "platform/CodePage.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// What a box showed while it was open.
struct TSeen {
  std::string Caption, Text, Icon;
  std::vector<std::string> Buttons;
  bool OwnerEnabled = true;
  HWND Owner = 0;
  TRect Bounds;
  int32_t MemoNeeds = 0, MemoHeight = 0;
};

class MsgFormWindowTest : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Owner = new TForm(nullptr);
    Owner->SetBorderStyle(TFormBorderStyle::bsNone);
    Owner->SetBounds(200, 100, 800, 600);
    Owner->Show();
    Application->ProcessMessages();
    InstallMsgFormWindows(true);
    CreateSettingsStore();
    DontShowKey = "Software\\Quillmark\\Veldane 12\\DSTITF";
  }
  void TearDown() override {
    headless::ClearScript();
    InstallMsgFormWindows(false);
    FreeSettingsStore();
    DontShowKey.clear();
    DontShowIdent.clear();
    delete Owner;
    ApplyDispMetrics(0, 0, 0, 0, 0);
    Application->ClearTerminated();
    TWinFixture::TearDown();
  }
  static TMsgFormWindow* Box() { return dynamic_cast<TMsgFormWindow*>(Screen->ActiveCustomForm()); }
  // Steps run while the box waits: the first records what it shows; whatever is still open at
  // the end is cancelled.
  void Steps(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    headless::Script([this] {
      TMsgFormWindow* b = Box();
      ASSERT_NE(b, nullptr);
      Seen = TSeen();
      Seen.Caption = b->Caption();
      Seen.Text = b->MsgMemo->Text();
      Seen.Icon = b->IconLabel->Caption();
      for (TQuickBtn* btn : b->Buttons) Seen.Buttons.push_back(btn->Caption());
      Seen.OwnerEnabled = IsWindowEnabled(Owner->Handle());
      Seen.Owner = GetWindow(b->Handle(), GW_OWNER);
      Seen.Bounds = b->BoundsRect();
      int32_t w = 0;
      b->MsgMemo->MeasureText(w, Seen.MemoNeeds, b->MsgMemo->Width(), 100000);
      Seen.MemoHeight = b->MsgMemo->Height();
    });
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (TMsgFormWindow* b = Box()) b->ModalResult = mrCancel;
    });
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  TForm* Owner = nullptr;
  TSeen Seen;
  test::TScopedSettingsFile Settings;
};

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

TEST_F(MsgFormWindowTest, AQuestionShowsItsPartsAndTheKeysAnswerIt) {
  struct TCase {
    uint32_t Flags;
    std::vector<uint32_t> Keys;
    int32_t Answer;
    std::vector<std::string> Buttons;
    std::string Icon;
  };
  const std::vector<std::string> yesNoCancel{"&Yes", "&No", "&Cancel"};
  const TCase cases[] = {
      {0x23, {VK_RETURN}, IDYES, yesNoCancel, Utf8(kGlyphQuestion)},
      {0x23, {VK_RIGHT, VK_RETURN}, IDNO, yesNoCancel, Utf8(kGlyphQuestion)},
      {0x23, {VK_LEFT, VK_RETURN}, IDCANCEL, yesNoCancel, Utf8(kGlyphQuestion)},
      {0x23, {VK_ESCAPE}, IDCANCEL, yesNoCancel, Utf8(kGlyphQuestion)},
      {0x34, {'N'}, IDNO, {"&Yes", "&No"}, Utf8(kGlyphWarning)},
      {0x41, {'C'}, IDCANCEL, {"&Ok", "&Cancel"}, Utf8(kGlyphInformation)},
      {0x40, {VK_RETURN}, IDOK, {"&Ok"}, Utf8(kGlyphInformation)},
  };
  for (const TCase& c : cases) {
    std::vector<std::function<void()>> steps;
    for (uint32_t key : c.Keys) steps.push_back([key] { headless::KeyPress(key); });
    Steps(steps);
    EXPECT_EQ(MsgBox("Confirm|Save changes to song?", c.Flags), c.Answer) << std::hex << c.Flags;
    EXPECT_EQ(Seen.Caption, "Confirm");
    EXPECT_EQ(Seen.Text, "Save changes to song?");
    EXPECT_EQ(Seen.Buttons, c.Buttons);
    EXPECT_EQ(Seen.Icon, c.Icon);
    EXPECT_FALSE(Seen.OwnerEnabled) << "modal: the window behind waits";
    EXPECT_EQ(Seen.Owner, Owner->Handle()) << "owned by the window in front";
    EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
    EXPECT_EQ(Box(), nullptr) << "gone after the answer";
  }
}

TEST_F(MsgFormWindowTest, AClickAnswersAndTheCloseButtonAndTheNavigationMessageToo) {
  Steps({[] { ClickOn(Box()->Buttons[1]); }});
  EXPECT_EQ(MsgBox("Confirm|Replace it?", MB_YESNO | MB_ICONQUESTION), IDNO);
  Steps({[] { ClickOn(Box()->CloseBtn); }});
  EXPECT_EQ(MsgBox("Confirm|Replace it?", MB_YESNO | MB_ICONQUESTION), IDCANCEL);
  // A controller's navigation: right (code 14), then enter (code 10).
  Steps({[] { SendMessage(Box()->Handle(), WM_NAVIGATION, 14, 1); },
         [] { SendMessage(Box()->Handle(), WM_NAVIGATION, 10, 1); }});
  EXPECT_EQ(MsgBox("Confirm|Replace it?", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  // The hint box shows as the same window while the windows answer.
  Steps({[] { headless::KeyPress(VK_RETURN); }});
  TControlQuestions questions;
  TUserQuestions* previous = SetUserQuestions(&questions);
  EXPECT_EQ(HintMessageBox("Error|Couldn't create the song.wav file.", MB_ICONHAND), IDOK);
  SetUserQuestions(previous);
  EXPECT_EQ(Seen.Caption, "Error");
  EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"&Ok"}));
}

TEST_F(MsgFormWindowTest, ExtraButtonsAndTheRememberedCheckBox) {
  Steps({[] { ClickOn(Box()->Buttons[3]); }});
  EXPECT_EQ(MsgBoxEx("Missing|Plugin not found", MB_OKCANCEL, {"&Search", "&Ignore"}, 1), kMsgExtraButton + 1);
  EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"&Ok", "&Cancel", "&Search", "&Ignore"}));

  DontShowIdent = "NoobRec";
  Steps({[] { ClickOn(Box()->DSTITFBox); }, [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(MsgBox("Recording|Arm recording?", MB_YESNO | MB_ICONQUESTION | MSG_DONTSHOW), IDYES);
  EXPECT_TRUE(ReadDontShowAnswer("NoobRec"));
  headless::ClearScript();
  EXPECT_EQ(MsgBox("Recording|Arm recording?", MB_YESNO | MB_ICONQUESTION | MSG_DONTSHOW), kMsgNotShown);
}

// At 96 and 144 dpi the box takes its laid-out size times the scale, stands in the middle of
// the work area and shows every line of a long text.
TEST_F(MsgFormWindowTest, TheBoxIsScaledCentredAndShowsAllOfALongText) {
  std::string text = "Error|";
  for (int i = 0; i < 40; ++i) text += "The project could not be written to the folder you chose. ";
  for (const int32_t dpi : {96, 144}) {
    headless::SetSingleMonitor(1920, 1080, dpi, 60, 40);
    ApplyDispMetrics(dpi, dpi, 0, dpi, 0);
    TMsgForm box;
    box.Setup(text, MB_ICONHAND, nullptr);
    box.Arrange();
    Steps({[] { headless::KeyPress(VK_RETURN); }});
    EXPECT_EQ(MsgBox(text, MB_ICONHAND), IDOK);
    const double scale = dpi / 96.0;
    EXPECT_NEAR(Seen.Bounds.Width(), box.Width * scale, 2 * scale) << dpi;
    // Below its own caption bar the box's panels at their laid-out height (or more, for the
    // text's lines).
    EXPECT_GE(Seen.Bounds.Height(), int32_t((box.Height - 30) * scale)) << dpi;
    EXPECT_NEAR((Seen.Bounds.Left + Seen.Bounds.Right) / 2, 960, 1) << dpi;
    EXPECT_NEAR((Seen.Bounds.Top + Seen.Bounds.Bottom) / 2, (1080 - 40) / 2, 1) << dpi;
    EXPECT_LE(Seen.MemoNeeds, Seen.MemoHeight) << dpi << ": every line shows";
  }
}

// The end of the application (a termination request) ends an open box as cancelled; a box
// asked after it answers cancel at once.
TEST_F(MsgFormWindowTest, TheApplicationsEndCancelsTheBox) {
  Steps({[] { Application->Terminate(); }});
  EXPECT_EQ(MsgBox("Confirm|Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
  headless::ClearScript();
  EXPECT_EQ(MsgBox("Confirm|Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
  EXPECT_EQ(ModalLevel.load(), 0);
}

}  // namespace
}  // namespace kw
