// Buttons driven the way a user drives them: a button on a shown window under the headless
// backend, pressed with injected mouse and keys, its animation ticked by hand, its picture
// read from the composed screen.
#include "gui/base/QuickBtn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "gui/base/ShownRootFixture.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Menus.h"
#include "gui/base/TouchScreen.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"

namespace kw {
namespace {

// Connects OnClick to its own handler, so clicks are counted through the same event a program
// would use, and logs presses on their way to the base class. Tests compare Clicks, DownAtClick
// and Presses with what the injected input should have caused.
class TProbeBtn : public TQuickBtn {
 public:
  explicit TProbeBtn(TComponent* owner) : TQuickBtn(owner) { OnClick = MakeNotify<&TProbeBtn::Clicked>(this); }
  int32_t Clicks = 0;
  // One entry per click, holding Down() as read inside the click handler. It shows whether the
  // click came before or after the button changed state, which Clicks alone cannot tell.
  std::vector<bool> DownAtClick;
  std::vector<TMouseButton> Presses;
  using TQuickBtn::Loaded;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    // Logged before the base class handles the press, so a button the base does not act on still
    // leaves an entry.
    Presses.push_back(button);
    TQuickBtn::MouseDown(button, shift, x, y);
  }

 private:
  void Clicked(TObject*) {
    ++Clicks;
    DownAtClick.push_back(Down());
  }
};

// A strip of cells, each filled with its own colour (opaque, pixel order).
std::unique_ptr<TDIBmp> MakeStrip(int cells, int w, int h, const std::vector<uint32_t>& colours) {
  auto strip = std::make_unique<TDIBmp>(cells * w, h, 32);
  // Cell i covers x from i * w up to, but not including, (i + 1) * w, so with w = 16 cell 2 fills
  // 32..47. The list must hold at least one colour per cell, as it is indexed without a check.
  for (int i = 0; i < cells; ++i) strip->FillRect({i * w, 0, (i + 1) * w, h}, colours[i], 256);
  // The picture itself is one wide bitmap; this count is what divides it. A strip 64 wide with a
  // count of 4 gives cells of 16.
  strip->SetILCount(cells);
  return strip;
}

class QuickBtn : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    B = new TProbeBtn(Form);
    // The form's client area starts at screen (100, 100), so every screen point used below is the
    // button's own position plus 100 each way.
    B->SetBounds(100, 50, 40, 24);  // screen (200, 150) .. (240, 174)
    B->SetParent(Root);
    ShowForm();
  }
  TProbeBtn* B = nullptr;
};

// Each row sets a start state, presses, may slide off, and releases, with checks both while held
// and after. The rows show that a toggle changes at the press but clicks at the release, that
// sliding off undoes the press and drops the click, and that tbDirectClick moves the click to the
// press without adding one at the release.
TEST_F(QuickBtn, PressesToggleHoldClickOnReleaseOrOnPressAsTheOptionsSay) {
  struct TCase {
    const char* Name;
    bool StayDown;
    TTransBtnOptions Extra;
    bool StartDown;
    bool MoveOut;
    // DownWhileHeld is read after the optional move out and before the release, so the "moved out"
    // rows expect false there although the press had put the button down.
    bool DownWhileHeld, DownAfter;
    int32_t ClicksWhileHeld, ClicksAfter;
  } cases[] = {
      {"toggle on", true, 0, false, false, true, true, 0, 1},
      {"toggle off", true, 0, true, false, false, false, 0, 1},
      {"push", false, 0, false, false, true, false, 0, 1},
      {"push, moved out", false, 0, false, true, false, false, 0, 0},
      {"toggle, moved out", true, 0, false, true, false, false, 0, 0},
      {"no release", true, tbNoRelease, true, false, true, true, 0, 0},
      {"direct click", false, tbDirectClick, false, false, true, false, 1, 1},
      {"direct click, stays down", true, tbDirectClick, false, false, true, true, 1, 1},
  };
  for (const TCase& c : cases) {
    B->SetStayDown(c.StayDown);
    B->SetOptions(TTransBtnOptions(tbHasDownGlyph | tbAutoSize) | c.Extra);
    B->SetDownNow(c.StartDown);
    // Cleared after the setters, so that only the mouse input that follows can count.
    B->Clicks = 0;
    MoveTo(220, 160);
    Button(true);
    // Outside the button, which ends at x 240 and y 174, with the mouse button still held.
    if (c.MoveOut) MoveTo(260, 190);
    EXPECT_EQ(B->Down(), c.DownWhileHeld) << c.Name;
    EXPECT_EQ(B->Clicks, c.ClicksWhileHeld) << c.Name;
    Button(false);
    EXPECT_EQ(B->Down(), c.DownAfter) << c.Name;
    EXPECT_EQ(B->Clicks, c.ClicksAfter) << c.Name;
    EXPECT_EQ(B->Value(), c.DownAfter ? 1 : 0) << c.Name << ": the selector value follows";
    // Takes the pointer off the button, so the next row starts without hover and enters it afresh.
    MoveTo(10, 10);
  }
  // A push button's click comes while it is still down, on the release.
  B->SetStayDown(false);
  B->SetOptions(tbHasDownGlyph);
  B->SetDownNow(false);
  // The table's clicks have filled this list; without clearing it the comparison with a single
  // entry would fail.
  B->DownAtClick.clear();
  ClickAt(220, 160);
  EXPECT_EQ(B->DownAtClick, std::vector<bool>{true});
}

// Rising goes 85 a step: 144 steps give 12240, short of the 12288 where the blink test below turns
// round, so the 145th step reaches full.
TEST_F(QuickBtn, TheBlendTakesItsStepsUpAndFallsByTheReleaseStep) {
  B->SetFXType(TFXType::FX_Blend);
  B->SetStayDown(false);
  MoveTo(220, 160);
  Button(true);
  ASSERT_EQ(B->Level(), 85) << "the first step runs at the press";
  int32_t steps = 1;
  // Counting starts at 1 because the press already ran a step. The limit of 1000 makes a stalled
  // animation fail the test instead of hanging it.
  while (B->Level() < kBtnLevelFull && steps < 1000) {
    Ticks(1);
    ++steps;
  }
  EXPECT_EQ(steps, 145);
  Button(false);
  EXPECT_EQ(B->Level(), kBtnLevelFull - 64) << "the release starts at full";
  Ticks(1);
  EXPECT_EQ(B->Level(), kBtnLevelFull - 128);
  // From 12288 at 64 a step the fall takes 192 steps. Two are done, so 190 remain, and the extra
  // ticks check that the level stops at 0 rather than going below.
  Ticks(200);
  EXPECT_EQ(B->Level(), 0);
}

// With steps of 4096 the level reaches 12288 on the third step, turns, reaches 0 on the sixth and
// rises again. The first entry is the step made by the press itself, so eight ticks give nine
// levels.
TEST_F(QuickBtn, BlinkOnPressKeepsTheLevelGoingUpAndDownWhileDown) {
  B->SetFXType(TFXType::FX_Blend);
  B->FXBlink = TFXBlink::FX_BlinkOnPress;
  B->FXAttack = 4096;
  B->FXRelease = 4096;
  B->SetStayDown(false);
  MoveTo(220, 160);
  Button(true);
  std::vector<int32_t> levels{B->Level()};
  for (int i = 0; i < 8; ++i) {
    Ticks(1);
    levels.push_back(B->Level());
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{4096, 8192, 12288, 8192, 4096, 0, 4096, 8192, 12288}));
  Button(false);
  // Three steps of 4096 are enough to fall from 12288 to 0; the remaining ticks show that the
  // blink does not start again once the button is up.
  Ticks(10);
  EXPECT_EQ(B->Level(), 0) << "released, it falls and stays";
}

TEST_F(QuickBtn, AStripShowsItsDisabledAndHoverCells) {
  const std::vector<uint32_t> colours{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};  // pixel order
  B->SetStyle(FS_Bitmap);
  // The glyph options say which cells the strip holds, in the order normal, down, disabled, hover.
  // With all three set, the cell indices checked below are 1, 2 and 3.
  B->SetOptions(tbHasDownGlyph | tbHasDisabledGlyph | tbHasOnOverGlyph | tbOnOver | tbAutoSize);
  B->Glyph()->Assign(MakeStrip(4, 16, 16, colours).get());
  ASSERT_EQ(B->Width(), 16) << "auto size takes one cell";
  EXPECT_EQ(B->DownCell(), 1);
  EXPECT_EQ(B->DisabledCell(), 2);
  EXPECT_EQ(B->HoverCell(), 3);
  Settle();
  // The centre of the 16 x 16 button, whose top left corner is still at screen (200, 150).
  EXPECT_EQ(Rgb(208, 158), 0x0000FFu) << "the normal cell";
  MoveTo(208, 158);
  EXPECT_TRUE(B->Hovered());
  EXPECT_EQ(Rgb(208, 158), 0x00FFFFu) << "the fourth cell when hovered";
  // The pointer leaves before the button is disabled, so the hover cell cannot be what is seen
  // next.
  MoveTo(10, 10);
  B->SetEnabled(false);
  Settle();
  EXPECT_EQ(Rgb(208, 158), 0xFF0000u) << "the third cell when disabled";
}

TEST_F(QuickBtn, AnAcceleratorClicksUnlessTheKeyIs255) {
  B->SetCaption("&Open");
  // With 255 neither letter clicks, not even the O marked in the caption. With 'X' both do: "o"
  // through the caption and "x" through AccelKey, hence 2.
  for (uint8_t accel : {uint8_t(255), uint8_t('X')}) {
    B->AccelKey = accel;
    B->Clicks = 0;
    B->SetDownNow(false);
    headless::TypeText("o");
    Settle();
    headless::TypeText("x");
    Settle();
    EXPECT_EQ(B->Clicks, accel == 255 ? 0 : 2) << int(accel) << ": the key and the caption's letter";
    EXPECT_EQ(B->Down(), false) << "toggled twice";
  }
}

TEST_F(QuickBtn, ACaptionlessTransparentButtonShrinksToItsGlyphWhichStaysPut) {
  // From either transparent style the shrunk button is an opaque bitmap button drawn on its canvas.
  for (TBtnFrameStyle style : {FS_Transparent, FS_VectorTransparent}) {
    SCOPED_TRACE(int(style));
    // The shrink changes bounds, style and options, so the second style needs a new button that
    // starts from 40 x 40 again.
    delete B;
    B = new TProbeBtn(Form);
    B->SetParent(Root);
    B->SetBounds(100, 50, 40, 40);
    B->SetOptions(tbTransparent | tbHasDownGlyph);
    B->SetStyle(style);
    // Assigned last, when bounds, options and style are already in place, since the checks right
    // after it expect the shrink to have happened.
    B->Glyph()->Assign(MakeStrip(2, 16, 16, {0xFFFF0000, 0xFF00FF00}).get());
    EXPECT_TRUE(B->BoundsLocked());
    // (40 - 16) / 2 = 12, so the left edge is 100 + 12 = 112 and the top 50 + 12 = 62; adding 16
    // gives 128 and 78.
    EXPECT_EQ(B->BoundsRect(), (TRect{112, 62, 128, 78})) << "the glyph was centred in 40 x 40";
    EXPECT_EQ(B->Style(), FS_Bitmap);
    EXPECT_FALSE(B->Options() & tbTransparent);
    EXPECT_EQ(B->QuickFlags() & (qcNoCanvasHandle | qcTransparent), 0u);
    Settle();
    // The glyph covers screen (212, 162) up to (227, 177). Its first and last pixels must be red
    // and their diagonal neighbours outside must show the white background, which catches a shift
    // of a single pixel.
    EXPECT_EQ(Rgb(212, 162), 0xFF0000u) << "the glyph where it was";
    EXPECT_EQ(Rgb(211, 161), 0xFFFFFFu);
    EXPECT_EQ(Rgb(227, 177), 0xFF0000u);
    EXPECT_EQ(Rgb(228, 178), 0xFFFFFFu);
  }
}

TEST_F(QuickBtn, ACaptionIsDrawnInTheFontColour) {
  B->SetStyle(FS_Plain);
  B->SetColor(clWhite);
  B->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  B->QuickFont().SetHeight(16);
  B->QuickFont().SetColor(clBlack);
  B->SetBounds(60, 40, 120, 30);
  Settle();
  // Counts pixels with a low blue channel over the button's whole screen area, (160, 140) to (280,
  // 170).
  auto darkPixels = [&] {
    int n = 0;
    for (int y = 140; y < 170; ++y)
      for (int x = 160; x < 280; ++x) n += (Rgb(x, y) & 0xFF) < 0x60;
    return n;
  };
  // Counted before the caption is set, so dark pixels of the button itself are not taken for text.
  const int before = darkPixels();
  B->SetCaption("Caption");
  Settle();
  EXPECT_GT(darkPixels(), before + 30) << "the text's ink appears";
}

TEST_F(QuickBtn, TheExtraMouseButtonsArriveAsButtonsThreeAndFour) {
  MoveTo(220, 160);
  Button(true, 3);
  Button(false, 3);
  Button(true, 4);
  Button(false, 4);
  // Only presses are logged, so the two press and release pairs leave two entries.
  EXPECT_EQ(B->Presses, (std::vector<TMouseButton>{TMouseButton(3), TMouseButton(4)}));
  EXPECT_FALSE(B->Down()) << "only the left button presses the button";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Records where and how the button opened it, instead of showing a menu.
class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // Must be set before the menu opens, because Popup reads the button's state through it.
  TQuickBtn* Button = nullptr;
  std::vector<TPoint> Points;
  std::vector<bool> DownWhileOpen;
  std::vector<uint8_t> CornersWhileOpen;
  // Runs while the button is still opening the menu, so it sees the temporary look. Each call adds
  // one point, one down state and four corners; nothing is cleared between calls.
  void Popup(int32_t x, int32_t y) override {
    Points.push_back({x, y});
    DownWhileOpen.push_back(Button->Down());
    for (int i = 0; i < 4; ++i) CornersWhileOpen.push_back(Button->Corner(i));
  }
};

TEST_F(QuickBtn, AMenuButtonOpensItsMenuBelowItselfWithSquareLowerCornersMeanwhile) {
  TRecordingMenu menu(Form);
  menu.Button = B;
  B->SetStyle(FS_Sober);
  B->SetAllCorners(BC_Rounded_Medium);
  B->SetOptions(B->Options() | tbFlatCornersOnPopup);
  B->PopupAlign = TPopupAlign::Popup_Bottom;
  B->SetPopupMenu(&menu);
  ClickAt(220, 160, 1);
  ASSERT_EQ(menu.Points.size(), 1u);
  int32_t offset = 0, width = 0;
  // The left offset depends on the style's frame, so it is asked from the button instead of being
  // written as a number. The y of 174 is the top at 150 plus the height of 24.
  B->GetPopupSpan(TPopupAlign::Popup_Bottom, offset, width);
  EXPECT_EQ(menu.Points[0], (TPoint{200 + offset, 174})) << "below the button, at its content's left";
  EXPECT_EQ(menu.DownWhileOpen, std::vector<bool>{true});
  // Corners 0 and 1 are the upper ones and keep their rounding; 2 and 3 are the lower ones, next
  // to the menu.
  EXPECT_EQ(menu.CornersWhileOpen,
            (std::vector<uint8_t>{BC_Rounded_Medium, BC_Rounded_Medium, BC_Square, BC_Square}));
  EXPECT_FALSE(B->Down()) << "back up afterwards";
  EXPECT_EQ(B->Corner(2), BC_Rounded_Medium) << "and its corners restored";
  EXPECT_EQ(B->Clicks, 0);
  B->PopupAlign = TPopupAlign::Popup_Right;
  ClickAt(220, 160, 1);
  ASSERT_EQ(menu.Points.size(), 2u);
  EXPECT_EQ(menu.Points[1].X, 240) << "to the right of the button";
  // The menu is a local that is destroyed at the end of this test, while the button lives on until
  // the fixture is torn down, so the button must let go of it first.
  B->SetPopupMenu(nullptr);
}

TEST_F(QuickBtn, AVectorButtonPaintsItsFrameAndCaption) {
  B->SetStyle(FS_Sober);
  B->SetColor(TColor(0x808080));
  B->SetBounds(60, 40, 120, 30);  // screen (160, 140)
  B->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  B->QuickFont().SetHeight(16);
  B->QuickFont().SetColor(clWhite);
  Settle();
  const uint32_t body = Rgb(165, 155);
  EXPECT_NE(body, 0xFFFFFFu) << "the frame's body covers the button";
  // Counts nearly white pixels in an area set in from the button's edges, so the white background
  // around it stays out of the count.
  auto lightPixels = [&] {
    int n = 0;
    for (int y = 142; y < 168; ++y)
      for (int x = 170; x < 270; ++x) n += (Rgb(x, y) & 0xFF) > 0xE0;
    return n;
  };
  const int before = lightPixels();
  B->SetCaption("Caption");
  Settle();
  EXPECT_GT(lightPixels(), before + 30) << "the caption's ink";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickBtn, TheCaptionFollowsTheStateThroughOnGetText) {
  B->OnGetText = TGetTextEvent{[](void*, TObject*, int32_t value, std::string& text) { text = value ? "On" : "Off"; }, nullptr};
  // Called by hand because this button is not loaded from a form resource. It makes the caption
  // take its text from the event before any state change.
  B->Loaded();
  EXPECT_EQ(B->Caption(), "Off");
  ClickAt(220, 160);
  EXPECT_EQ(B->Caption(), "On");
  EXPECT_EQ(B->Value(), 1);
  // Takes the path a program uses to set the state: the button rises and the caption is fetched
  // again, but Clicks stays at the 1 from the mouse click.
  B->SetValueProp(0);
  EXPECT_EQ(B->Caption(), "Off");
  EXPECT_FALSE(B->Down());
  EXPECT_EQ(B->Clicks, 1) << "writing the value never clicks";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The same button on a screen with a touch digitizer, taking touch itself.
class QuickBtnTouch : public QuickBtn {
 protected:
  // The touch screen is scripted before the base class builds and shows the form, so the window is
  // created with the digitizer present. Touch can be enabled only afterwards, when B exists.
  void SetUp() override {
    Saved = test::ScriptTouchScreen();
    QuickBtn::SetUp();
    EnableControlTouch(B, etOn);
  }
  // The form goes first, while the scripted screen is still in force. Then the saved configuration
  // is put back and InitTouch runs again, so that later tests do not inherit the touch state.
  void TearDown() override {
    QuickBtn::TearDown();
    SetScreenConfig(Saved);
    InitTouch();
  }
  void Touch(int32_t x, int32_t y, uint32_t flags) {
    headless::Touch({{x, y}}, flags);
    Settle();
  }
  TScreenConfig Saved;
};

TEST_F(QuickBtnTouch, AFingerPressesLikeTheLeftButtonAndLeavesNoHover) {
  B->SetStayDown(false);
  Touch(220, 160, TOUCHEVENTF_DOWN);
  EXPECT_TRUE(B->Down());
  EXPECT_TRUE(B->Hovered());
  Touch(220, 160, TOUCHEVENTF_UP);
  EXPECT_FALSE(B->Down());
  EXPECT_EQ(B->Clicks, 1);
  EXPECT_FALSE(B->Hovered()) << "a finger leaves no hover behind";
  Touch(220, 160, TOUCHEVENTF_DOWN);
  // Past the button's right edge at x 240. The button rises during the move, and lifting the
  // finger out there adds no click to the 1 from the first tap.
  Touch(300, 190, TOUCHEVENTF_MOVE);
  EXPECT_FALSE(B->Down()) << "slid off";
  Touch(300, 190, TOUCHEVENTF_UP);
  EXPECT_EQ(B->Clicks, 1);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickBtn, ACheckBoxIsAPlainToggleWithItsGlyphOnTheLeft) {
  auto* box = new TQuickCheckBox(Form);
  box->SetBounds(100, 100, 80, 20);  // screen (200, 200)
  box->SetParent(Root);
  EXPECT_EQ(box->Style(), FS_Plain);
  EXPECT_EQ(box->TextAlign(), ttaBitmapRight);
  EXPECT_EQ(box->Spacing(), 4);
  EXPECT_EQ(box->PopupAlign, TPopupAlign::Popup_Normal);
  Settle();
  // The box starts unchecked, so three clicks must give checked, unchecked, checked, with Value
  // following as 1, 0, 1.
  for (bool expected : {true, false, true}) {
    ClickAt(210, 210);
    EXPECT_EQ(box->Checked(), expected);
    EXPECT_EQ(box->Value(), expected ? 1 : 0);
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// A stay-down outline button as the tool bars make them: clicked down, the pointer taken away
// so no hover look is left, its outline and caption must tell down from up.
TEST_F(QuickBtn, AStayDownOutlineButtonShowsItsDownStateWithThePointerAway) {
  B->SetStyle(FS_SoberOutlineTransparent);
  B->SetStayDown(true);
  B->SetColor(TColor(0x2080E0));  // orange: red high, blue low
  B->SetBounds(60, 40, 120, 30);  // screen (160, 140) .. (280, 170)
  B->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  B->QuickFont().SetHeight(16);
  B->QuickFont().SetColor(clBlack);
  B->SetCaption("QUEUE");
  Settle();
  struct TLook {
    std::vector<uint32_t> Edge;  // the top row
    int Ink = 0, TintedInk = 0;  // caption pixels: dark ones, and orange ones
  };
  // Red must exceed blue by more than 0x30. The button colour passes with 0xE0 against 0x20, while
  // black, white and greys fail because their channels are equal.
  auto orange = [](uint32_t c) { return (c >> 16) > (c & 0xFF) + 0x30; };
  // Reads the top row without two pixels at each end, 116 in all, and counts caption pixels inside
  // the frame, so the outline is never counted as ink.
  auto look = [&] {
    TLook l;
    for (int x = 162; x < 278; ++x) l.Edge.push_back(Rgb(x, 140));
    for (int y = 144; y < 166; ++y)
      for (int x = 166; x < 274; ++x) {
        const uint32_t c = Rgb(x, y);
        l.Ink += (c >> 16) < 0x60 && (c & 0xFF) < 0x60;
        l.TintedInk += orange(c);
      }
    return l;
  };
  const TLook up = look();
  EXPECT_EQ(std::count_if(up.Edge.begin(), up.Edge.end(), orange), 0) << "up: no outline";
  EXPECT_GT(up.Ink, 30) << "the caption shows in the font colour";
  EXPECT_EQ(up.TintedInk, 0);

  // Each round clicks the button down and then up again, so the second effect setting also starts
  // from the up state. The outline must show under both settings, while the tinted caption is
  // checked only for FX_OnOver.
  for (TFXWhen when : {TFXWhen::FX_OnPress, TFXWhen::FX_OnOver}) {
    B->FXWhen = when;
    ClickAt(220, 155);
    MoveTo(130, 250);
    ASSERT_TRUE(B->Down());
    ASSERT_FALSE(B->Hovered());
    const TLook down = look();
    EXPECT_NE(down.Edge, up.Edge) << "down: the outline";
    EXPECT_GT(std::count_if(down.Edge.begin(), down.Edge.end(), orange), 100) << "the outline in the button colour";
    if (when == TFXWhen::FX_OnOver) {
      EXPECT_GT(down.TintedInk, 30) << "the caption takes the button colour";
    }
    ClickAt(220, 155);
    MoveTo(130, 250);
    ASSERT_FALSE(B->Down());
    EXPECT_EQ(look().Edge, up.Edge) << "up again";
  }
}

// Setting what a button already has repaints nothing (the mixer sets every route button's look
// at each selection change); a change does, and the transparent option still makes the button
// transparent through its style's recompute.
TEST_F(QuickBtn, UnchangedLooksRepaintNothingAndTheTransparentOptionStillApplies) {
  B->SetStyle(FS_SoberOutlineTransparent);
  B->SetTextAlign(ttaLeft);
  Settle();
  // Asks the parent's window for a pending update region. GetUpdateRect with false neither erases
  // nor validates it, so asking does not use up the answer; only Settle clears it.
  const auto pending = [&] {
    TRect r;
    return GetUpdateRect(Root->Handle(), &r, false);
  };
  ASSERT_FALSE(pending());
  B->SetStyle(FS_SoberOutlineTransparent);
  B->SetTextAlign(ttaLeft);
  B->BringToFront();
  EXPECT_FALSE(pending()) << "the same style, alignment and place";
  B->SetTextAlign(ttaRight);
  EXPECT_TRUE(pending()) << "a new alignment";
  // Paints what the alignment change left pending; otherwise the next check would pass without the
  // style change doing anything.
  Settle();
  B->SetStyle(FS_SoberOutlineFill);
  EXPECT_TRUE(pending()) << "a new style";
  Settle();
  // Starts from a style that is not transparent by itself, so the flag can only come from the
  // option set next.
  B->SetStyle(FS_Bitmap);
  EXPECT_EQ(B->QuickFlags() & qcTransparent, 0u);
  B->SetOptions(B->Options() | tbTransparent);
  EXPECT_NE(B->QuickFlags() & qcTransparent, 0u) << "the option makes it transparent";
  B->SetOptions(B->Options() & ~tbTransparent);
  EXPECT_EQ(B->QuickFlags() & qcTransparent, 0u);
  Settle();
}

}  // namespace
}  // namespace kw
