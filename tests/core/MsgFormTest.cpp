/*
 * Checks the message box form and the functions that open it, without a real window. The fixture
 * installs a scripted presenter that returns fixed measurements and answers the box from a lambda,
 * so sizes and results can be compared with exact numbers. Some tests drive a form by hand: Setup
 * first, then Arrange for the layout or FormShow and AnimTick for the animation. Others go through
 * MsgBox or MsgBoxEx, which reach ShowModal in the presenter and hand back the form's result. The
 * presenter, the remembered-answer key and ident, the settings store and the title window are
 * global state, so the fixture sets or resets them around a test.
 */
#include "core/MsgForm.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/EngineState.h"
#include "core/QuickRegIniFile.h"
#include "core/TitleWindow.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Measures every caption CaptionWidth wide and lets each test answer the box.
class TScriptedPresenter : public TMsgFormPresenter {
 public:
  // The expected sizes build on this width: an error label becomes 21 + 21 / 2 = 31 wide.
  int32_t CaptionWidth = 21;
  // Runs inside ShowModal in place of the user. The default presses Enter, which takes the focused
  // button.
  std::function<void(TMsgForm&)> Answer = [](TMsgForm& f) { f.KeyDown(VK_RETURN); };
  int32_t Shown = 0;
  bool TitleShownAtModal = false;
  int32_t ModalLevelAtModal = 0;
  int32_t TimerAdds = 0, TimerRemoves = 0;

  int32_t TextWidth(const std::string&, const std::string&) override { return CaptionWidth; }
  int32_t FontHeight(const std::string&) override { return 16; }
  int32_t StyleFontSize(const std::string&) override { return 10; }
  void LayoutText(const TMsgForm&, int32_t minWidth, int32_t, int32_t, float, int32_t& w, int32_t& h) override {
    // Taking the minimum width and a fixed height keeps the layout independent of the text, so the
    // height checks can use constants.
    w = minWidth;
    h = 20;
  }
  int32_t CheckBoxHeight() override { return 20; }
  void DesktopSize(int32_t& w, int32_t& h) override {
    w = 1600;
    h = 900;
  }
  double DisplayScale() override { return 1.0; }
  std::string ErrorLabelText(int32_t label) override { return label == 1 ? "ab" : "xyz"; }
  void AnimTimerAdd(TMsgForm&) override { ++TimerAdds; }
  void AnimTimerRemove(TMsgForm&) override { ++TimerRemoves; }
  int32_t ShowModal(TMsgForm& form) override {
    ++Shown;
    // The state is sampled before Answer runs, so it shows what held when the box opened, whatever
    // the answer does to the form.
    TitleShownAtModal = TitleWindowShown();
    ModalLevelAtModal = ModalLevel.load();
    Answer(form);
    return form.ModalResult;
  }
};

// The members are built before SetUp and destroyed after TearDown, so the store is opened and
// freed while Settings exists, and the global presenter pointer is cleared before Presenter goes
// away.
class MsgFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMsgFormPresenter(&Presenter);
    // The last part of the key, DSTITF, is the section under which the tests find the answers in
    // the settings store.
    DontShowKey = "Software\\Quillmark\\Veldane 12\\DSTITF";
    DontShowIdent.clear();
    CreateSettingsStore();
  }
  void TearDown() override {
    // One test frees the store itself, so this call also has to work when the store is already
    // gone.
    FreeSettingsStore();
    SetMsgFormPresenter(nullptr);
    DontShowKey.clear();
    DontShowIdent.clear();
    HideTitleWindow();
  }
  test::TScopedSettingsFile Settings;
  TScriptedPresenter Presenter;
};

// Comparing the whole list checks the number and the order of the buttons at once; a form without
// buttons gives an empty list.
std::vector<int32_t> Results(const TMsgForm& f) {
  std::vector<int32_t> r;
  for (const auto& b : f.Buttons) r.push_back(b.Result);
  return r;
}

// Later bars stay in the body, a text without a bar serves as both caption and body, and a leading
// bar gives an empty caption.
TEST_F(MsgFormTest, CaptionAndBodySplitAtTheFirstBar) {
  const struct {
    const char* Text;
    const char* Caption;
    const char* Body;
  } cases[] = {
      {"Error|Disk full", "Error", "Disk full"},
      {"Disk full", "Disk full", "Disk full"},
      {"A|b|c", "A", "b|c"},
      {"|only body", "", "only body"},
  };
  for (const auto& c : cases) {
    TMsgForm f;
    f.Setup(c.Text, 0, nullptr);
    EXPECT_EQ(f.Caption, c.Caption) << c.Text;
    EXPECT_EQ(f.MemoText, c.Body) << c.Text;
  }
}

// Without a window the box is its text on standard error, plain: the highlighted name without
// the marks that the window draws.
TEST_F(MsgFormTest, WithoutAWindowTheTerminalShowsThePlainText) {
  SetMsgFormPresenter(nullptr);
  testing::internal::CaptureStderr();
  // The first bar ends the caption, the next two enclose the highlighted name, and the \r comes
  // out as a line break.
  MsgBox("Confirm|Save changes to |untitled.kwp|?\rOr not.", MB_YESNOCANCEL | MB_ICONQUESTION, SetMsgTextHighlighted);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Confirm] Save changes to untitled.kwp?\nOr not.\n");
}

TEST_F(MsgFormTest, ButtonSetsIconsAndCheckBoxFollowTheFlags) {
  const std::string question = "\xEF\x83\x8D";  // U+F0CD
  // The low digit picks the buttons, the next one the icon, and bit 0x20000 adds the check box.
  // 0x23 is thus set 3 (Yes, No, Cancel) with icon 0x20. Set 5 yields Cancel alone and set 2 no
  // button at all. The check box says "ask" instead of "show" when the buttons are Yes and No.
  const struct {
    uint32_t Flags;
    std::vector<int32_t> Results;
    std::string Icon;
    const char* CheckBox;  // null: hidden
  } cases[] = {
      {0x00, {IDOK}, "?", nullptr},
      {0x01, {IDOK, IDCANCEL}, "?", nullptr},
      {0x23, {IDYES, IDNO, IDCANCEL}, question, nullptr},
      {0x34, {IDYES, IDNO}, "\xEF\x83\x8C", nullptr},
      {0x45, {IDCANCEL}, "\xEF\x83\x8B", nullptr},
      {0x02, {}, "?", nullptr},
      {0x20000, {IDOK}, "?", "Don't show this in the future"},
      {0x20004, {IDYES, IDNO}, "?", "Don't ask this in the future"},
  };
  for (const auto& c : cases) {
    TMsgForm f;
    f.Setup("x", c.Flags, nullptr);
    EXPECT_EQ(Results(f), c.Results) << std::hex << c.Flags;
    EXPECT_EQ(f.IconLabel.Text, c.Icon) << std::hex << c.Flags;
    EXPECT_EQ(f.IconLabel.FontName, "P_QmGlyphs");
    EXPECT_GE(f.IconLabel.FontSize, 96);
    EXPECT_EQ(f.CheckBoxVisible, c.CheckBox != nullptr) << std::hex << c.Flags;
    if (c.CheckBox) {
      EXPECT_EQ(f.CheckBoxCaption, c.CheckBox);
    }
  }
  // The error icon stands apart from the table: its font is another one, and its character is
  // picked from GlitchChars, so there is no fixed text to compare.
  TMsgForm error;
  error.Setup("x", MB_ICONHAND, nullptr);
  EXPECT_EQ(error.IconLabel.FontName, "arial");
  EXPECT_TRUE(error.ErLabel1.Visible && error.ErLabel2.Visible);
}

TEST_F(MsgFormTest, EscapeAndTheCloseButtonAnswerCancel) {
  Presenter.Answer = [](TMsgForm& f) { f.KeyDown(VK_ESCAPE); };
  EXPECT_EQ(MsgBox("Save?|Save changes?", 0x23), IDCANCEL);
  Presenter.Answer = [](TMsgForm& f) { f.Close(); };
  // Flags 0x04 give Yes and No without a Cancel button, yet closing the box still answers
  // IDCANCEL.
  EXPECT_EQ(MsgBox("Save?|Save changes?", 0x04), IDCANCEL);
  Presenter.Answer = [](TMsgForm&) {};  // closed without a result
  EXPECT_EQ(MsgBox("x", 0), IDCANCEL);
  // Focus starts on Yes, so one step right and Enter answer No.
  Presenter.Answer = [](TMsgForm& f) {
    f.KeyDown(VK_RIGHT);
    f.KeyDown(VK_RETURN);
  };
  EXPECT_EQ(MsgBox("Save?|Save changes?", 0x23), IDNO);
  // The level is 1 while the box is open and must be back at 0 afterwards, or later code would
  // still believe a box is open.
  EXPECT_EQ(Presenter.ModalLevelAtModal, 1);
  EXPECT_EQ(ModalLevel.load(), 0);
  EXPECT_EQ(Presenter.TimerAdds, Presenter.TimerRemoves);
}

TEST_F(MsgFormTest, ExtraButtonsAnswer256Up) {
  // The last argument of MsgBoxEx is the index of the last extra button, not a count: 1 takes the
  // first two and leaves the third out.
  const std::vector<std::string> extra = {"&Search", "&Ignore", "unused"};
  Presenter.Answer = [](TMsgForm& f) { f.ButtonClick(1); };
  // Button 0 is Cancel, so button 1 is the first extra one. Extra results count from
  // kMsgExtraButton by position among the extra buttons, not in the whole row.
  EXPECT_EQ(MsgBoxEx("Missing|Plugin not found", 0x05, extra, 1), kMsgExtraButton);
  Presenter.Answer = [](TMsgForm& f) { f.ButtonClick(2); };
  EXPECT_EQ(MsgBoxEx("Missing|Plugin not found", 0x05, extra, 1), kMsgExtraButton + 1);
  Presenter.Answer = [](TMsgForm& f) {
    // A failing ASSERT here leaves just the lambda; the test itself goes on.
    ASSERT_EQ(f.Buttons.size(), 3u);  // Cancel and the two extra ones
    f.ButtonClick(0);
  };
  EXPECT_EQ(MsgBoxEx("Missing|Plugin not found", 0x05, extra, 1), IDCANCEL);
}

TEST_F(MsgFormTest, RememberedAnswers) {
  // No ident: not shown at all.
  EXPECT_EQ(MsgBox("Tip|Something", MSG_DONTSHOW), kMsgNotShown);
  EXPECT_EQ(Presenter.Shown, 0);

  // Shown while unticked; the tick is stored and answers 512 from then on.
  DontShowIdent = "NoobRec";
  Presenter.Answer = [](TMsgForm& f) {
    f.CheckBoxChecked = true;
    f.KeyDown(VK_RETURN);
  };
  EXPECT_EQ(MsgBox("Tip|Something", MSG_DONTSHOW), IDOK);
  EXPECT_EQ(Presenter.Shown, 1);
  EXPECT_TRUE(SettingsStore->ReadBool("DSTITF", "NoobRec", false));
  EXPECT_EQ(MsgBox("Tip|Something", MSG_DONTSHOW), kMsgNotShown);
  EXPECT_EQ(Presenter.Shown, 1);

  // Without the option bit the stored answer does not matter.
  EXPECT_EQ(MsgBox("Tip|Something", 0), IDOK);

  // A value of another type reads as false: the box shows.
  SettingsStore->WriteFloat("DSTITF", "Odd", 1.0);
  DontShowIdent = "Odd";
  // Replaces the answer that ticks the check box, so this box is confirmed without storing
  // anything.
  Presenter.Answer = [](TMsgForm& f) { f.KeyDown(VK_RETURN); };
  EXPECT_EQ(MsgBox("Tip|Something", MSG_DONTSHOW), IDOK);
  // The three are the first tip, the box without the option bit and this one.
  EXPECT_EQ(Presenter.Shown, 3);
}

TEST_F(MsgFormTest, RememberedAnswersWithoutTheOpenStore) {
  // With the store freed, writing and reading a remembered answer have to work without the global
  // SettingsStore.
  FreeSettingsStore();
  DontShowIdent = "SBAddToPDB";
  WriteDontShowAnswer("SBAddToPDB", true);
  EXPECT_TRUE(ReadDontShowAnswer("SBAddToPDB"));
  EXPECT_EQ(MsgBox("x", MSG_DONTSHOW), kMsgNotShown);
  DontShowKey.clear();  // no key: nothing remembered
  EXPECT_FALSE(ReadDontShowAnswer("SBAddToPDB"));
}

TEST_F(MsgFormTest, ButtonsGoInARowUnlessWideOrAsked) {
  // A button is its caption plus 20, at least 64: 40 gives 64, 129 gives 149. A row adds 6 between
  // buttons, so five narrow ones take 5 x 64 + 4 x 6 = 344. A stack is one button wide and steps
  // by 32 + 6 = 38.
  const struct {
    const char* Name;
    int32_t CaptionWidth;
    int32_t Count;
    uint32_t Flags;
    int32_t ButtonWidth, RowWidth;
    bool Stacked;
  } cases[] = {
      {"five narrow", 40, 5, 0, 64, 344, false},
      {"one wide", 200, 1, 0, 220, 220, true},
      {"just below the stack width", 129, 2, 0, 149, 304, false},
      {"asked to stack", 40, 3, MSG_STACKED, 64, 64, true},
  };
  for (const auto& c : cases) {
    Presenter.CaptionWidth = c.CaptionWidth;
    TMsgForm f;
    f.Setup("Caption|Body", 0x02 | c.Flags, nullptr);  // no standard button
    for (int i = 0; i < c.Count; ++i) f.AddButton("b", kMsgExtraButton + i);
    // Arrange has to come after the buttons are added, since it sizes and places the ones present.
    f.Arrange();
    EXPECT_EQ(f.ButtonWidth, c.ButtonWidth) << c.Name;
    EXPECT_EQ(f.ButtonHeight, 32) << c.Name;
    EXPECT_EQ(f.RowWidth, c.RowWidth) << c.Name;
    EXPECT_EQ(f.Stacked, c.Stacked) << c.Name;
    EXPECT_EQ(f.Width % 2, 1) << c.Name;
    EXPECT_GE(f.MemoWidth, f.RowWidth + 32) << c.Name;
    // text 28 + caption bar 30 + 50 + button 32 + 29, plus the stack
    EXPECT_EQ(f.Height, 169 + (c.Stacked ? (c.Count - 1) * 38 : 0)) << c.Name;
    const TMsgButton& last = f.Buttons.back();
    if (c.Stacked) {
      EXPECT_EQ(last.Left, (f.Width - f.ButtonWidth) / 2) << c.Name;
      EXPECT_EQ(last.Top - f.Buttons.front().Top, (c.Count - 1) * 38) << c.Name;
    } else {
      // A row is aligned to the right, ending 8 before the window's edge, while a stack is
      // centred.
      EXPECT_EQ(last.Left + last.Width, f.Width - 8) << c.Name;
      EXPECT_EQ(f.Buttons.front().Left, f.Width - 8 - f.RowWidth) << c.Name;
    }
    EXPECT_EQ(f.ScreenLeft, (1600 - f.Width) / 2) << c.Name;
  }
}

TEST_F(MsgFormTest, CheckBoxAddsOneAndAHalfOfItsHeightAndTheHeightStaysOnTheDesktop) {
  TMsgForm f;
  f.Setup("x", MSG_DONTSHOW, nullptr);
  f.Arrange();
  EXPECT_EQ(f.Height, 169 + 30);
  EXPECT_EQ(f.CanResizeHeight(2000), 855);  // 95% of 900
  EXPECT_EQ(f.CanResizeHeight(300), 300);
}

TEST_F(MsgFormTest, NavigationMessagesBecomeKeys) {
  // Code 7 takes its direction from Param, 0 for left and 1 for right. The other mapped codes need
  // a positive Param: 41 with 5 still moves left, 43 with -1 and 10 with 0 do nothing. Key 0 means
  // the message was not turned into a key.
  const struct {
    int32_t Code, Param;
    uint16_t Key;
  } cases[] = {
      {7, 0, VK_LEFT}, {7, 1, VK_RIGHT}, {10, 1, VK_RETURN}, {10, 0, 0},   {11, 1, VK_ESCAPE},
      {13, 1, VK_LEFT}, {41, 5, VK_LEFT}, {42, 1, VK_LEFT}, {14, 1, VK_RIGHT}, {40, 1, VK_RIGHT},
      {43, 1, VK_RIGHT}, {43, -1, 0},     {12, 1, 0},       {3, 1, 0},
  };
  for (const auto& c : cases) {
    // A new form for each row, because a message can move the focus or close the form.
    TMsgForm f;
    f.Setup("x", 0x03, nullptr);
    EXPECT_EQ(f.NavMessage(c.Code, c.Param), c.Key) << c.Code << " " << c.Param;
  }
  TMsgForm f;
  f.Setup("x", 0x03, nullptr);
  // The messages also act on the form: two steps right go from Yes over No to Cancel, and code 10
  // presses it.
  f.NavMessage(14, 1);
  f.NavMessage(14, 1);
  f.NavMessage(10, 1);
  EXPECT_EQ(f.ModalResult, IDCANCEL);
}

TEST_F(MsgFormTest, FadeCovers99PercentInOnePointTwoSeconds) {
  TMsgForm f;
  f.Setup("x", MB_ICONQUESTION, nullptr);
  f.FormShow();
  // 60 ticks of 20 ms make the 1.2 seconds; the second argument is the running time in
  // milliseconds.
  for (int i = 0; i < 60; ++i) f.AnimTick(20, i * 20);
  EXPECT_NEAR(f.Fade, 0.99, 1e-5);
  EXPECT_EQ(f.IconLabel.OffsetX, static_cast<int32_t>(std::lround(6 * (f.Fade - 1))));
  // 0.99 x 256 = 253.4, stored as 253; full opacity is 256.
  EXPECT_EQ(f.IconLabel.Opacity, 253);
  EXPECT_TRUE(f.AnimRegistered);
  // 255/256 takes 60 x ln 256 / ln 100 = 72.2 frames, then the fade snaps to 1 and stops.
  for (int i = 60; i < 72; ++i) f.AnimTick(20, i * 20);
  // After 72 frames the fade is 1 - 100^(-72/60), about 0.99602, still just below 255/256 =
  // 0.99609. The next frame crosses it.
  EXPECT_LT(f.Fade, 1.0f);
  f.AnimTick(20, 72 * 20);
  EXPECT_EQ(f.Fade, 1.0f);
  EXPECT_FALSE(f.AnimRegistered);
  EXPECT_EQ(f.IconLabel.Opacity, 256);
  EXPECT_EQ(f.IconLabel.OffsetX, 0);
}

TEST_F(MsgFormTest, ErrorIconKeepsGlitchingInsideTheWindow) {
  TMsgForm f;
  f.Setup("Error|Broken", MB_ICONHAND, nullptr);
  // A fixed seed makes the random glyphs and jumps the same in every run; it has to be set before
  // FormShow starts the animation.
  f.SeedRandom(7);
  f.Arrange();
  f.FormShow();
  EXPECT_EQ(f.ErLabel1.Text, "ab");
  EXPECT_EQ(f.GlitchText, "xyz");
  EXPECT_EQ(f.ErLabel1.Width, 21 + 10);  // widened by half
  size_t pos = 0;
  const char32_t icon = NextUtf8(f.IconLabel.Text, pos);
  EXPECT_NE(std::find(std::begin(GlitchChars), std::end(GlitchChars), icon), std::end(GlitchChars));
  // Three seconds outlast the roughly 1.44 seconds the fade needs, so what still moves afterwards
  // is the glitch alone.
  for (uint32_t t = 0; t < 3000; t += 16) f.AnimTick(16, t);
  EXPECT_EQ(f.Fade, 1.0f);
  EXPECT_TRUE(f.AnimRegistered);  // the error icon keeps animating
  const int32_t grid = f.Height / 40;
  f.AnimTick(16, 256);  // blink phase 1: the last character is hidden
  EXPECT_EQ(f.ErLabel1.Opacity, 256);
  EXPECT_EQ(f.ErLabel2.Text, "xy");
  EXPECT_EQ(f.ErLabel2.Opacity, 100);
  // Jumps go in whole grid steps, so the remainder is 0 for offsets to the left as well.
  EXPECT_EQ(f.ErLabel2.OffsetX % grid, 0);
  EXPECT_LE(std::abs(f.ErLabel2.OffsetY), 2 * grid);
  f.AnimTick(16, 512);
  EXPECT_EQ(f.ErLabel1.Opacity, 100);
  EXPECT_EQ(f.ErLabel2.Text, "xyz");
  // The offset follows the running time in integer arithmetic: 7680 / 800 gives 9.
  EXPECT_EQ(f.ErLabel1.OffsetX, 512 * 15 / 800);
}

TEST_F(MsgFormTest, HighlightCallbackTurnsBarPairsIntoSpans) {
  TMsgForm f;
  f.Setup("Caption|Press |Enter| or |Esc|.", 0, SetMsgTextHighlighted);
  // Opening and closing bars become different marks. The literals are split before "Enter" and
  // "Esc" because E is a hex digit and would otherwise be read as part of the \x91 escape.
  EXPECT_EQ(f.MemoText, "Press \xEE\x90\x91" "Enter\xEE\x93\xBF or \xEE\x90\x91" "Esc\xEE\x93\xBF.");
}

TEST_F(MsgFormTest, AMessageBoxDuringStartUpRemovesTheTitleWindowFirst) {
  ShowTitleWindow();
  ASSERT_TRUE(TitleWindowShown());
  MsgBox("Error|Something failed", MB_ICONHAND);
  // TitleShownAtModal starts out false, so the check below means something only if the presenter
  // really ran.
  EXPECT_EQ(Presenter.Shown, 1);
  EXPECT_FALSE(Presenter.TitleShownAtModal);
  EXPECT_FALSE(TitleWindowShown());

  // Also when the box is not shown at all.
  ShowTitleWindow();
  // The ident is empty here, so MsgBox returns without reaching the presenter, but the title
  // window has to go all the same.
  EXPECT_EQ(MsgBox("x", MSG_DONTSHOW), kMsgNotShown);
  EXPECT_FALSE(TitleWindowShown());
}

TEST_F(MsgFormTest, HeadlessPresenterMeasuresAndAnswersWithTheFocusedButton) {
  // With no presenter set, the form falls back on built-in measurements, and Execute returns at
  // once with the focused button, here the first one, Yes.
  SetMsgFormPresenter(nullptr);
  TMsgForm f;
  f.Setup("Question|" + std::string(100, 'w'), 0x24, nullptr);
  f.Arrange();
  EXPECT_EQ(f.ButtonWidth, 64);
  EXPECT_FALSE(f.Stacked);
  EXPECT_EQ(f.MemoWidth, 448);  // wrapped at the narrow width
  EXPECT_GT(f.MemoHeight, 16);
  EXPECT_EQ(f.Execute(), IDYES);
}

}  // namespace
}  // namespace kw
