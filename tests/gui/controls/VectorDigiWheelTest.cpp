// Number boxes on a shown window: digits typed while the box is held, wheel notches, the
// null value's squares, per-digit dragging, the repeat timing and boxes that never press.
#include "gui/controls/VectorDigiWheel.h"

#include <gtest/gtest.h>

#include "ShownControlFixture.h"

namespace kw {
namespace {

// Drives a 60 by 20 TVectorMultiDigiWheel with synthetic mouse and keyboard input and checks the
// value, caption and pixels that result. SetUp routes OnChange into Changed, which logs each
// reported value in Seen, so a test can compare the whole sequence and not just the final number.
// PressBox leaves the button down until the test calls Button(false), and Type and DragUp act on
// that held state. Input helpers settle after each event, so an expectation that follows sees the
// control's reaction.
class DigiWheel : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    D = Place<TVectorMultiDigiWheel>(40, 40, 60, 20);
    // The first argument picks the bound, 0 for the minimum and 1 for the maximum, so the box
    // accepts 0 to 999.
    D->SetRange(0, 0);
    D->SetRange(1, 999);
    D->OnChange = MakeNotify<&DigiWheel::Changed>(this);
    Form->SetFocus();
    Settle();
  }
  void Changed(TObject*) {
    ++Changes;
    Seen.push_back(D->Value());
  }
  // x and y count from the box's corner. The added 40 is the position given in SetUp, so a test
  // that resizes the box must keep its left and top.
  void PressBox(int32_t x = 30, int32_t y = 10) {
    Hover(40 + x, 40 + y);
    Button(true);
  }
  void Type(char c) {
    headless::KeyPress(uint32_t(c));
    Settle();
  }
  // The cursor is read afresh for each pixel, so a step stays one pixel up even if the control has
  // moved the pointer in between.
  void DragUp(int32_t pixels) {
    for (int32_t i = 0; i < pixels; ++i) {
      TPoint p;
      GetCursorPos(p);
      headless::MouseMove(p.X, p.Y - 1);
      Settle();
    }
  }
  TVectorMultiDigiWheel* D = nullptr;
  int32_t Changes = 0;
  std::vector<int32_t> Seen;
};

TEST_F(DigiWheel, DigitsTypedWhileHeldMakeOneNumberAndANewPressStartsAnother) {
  PressBox();
  ASSERT_TRUE(D->Pressed());
  for (char c : {'1', '2', '8'}) Type(c);
  // Each digit shifts the number by ten and reports at once: 1, then 1 x 10 + 2 = 12, then 12 x 10
  // + 8 = 128.
  EXPECT_EQ(Seen, (std::vector<int32_t>{1, 12, 128}));
  EXPECT_EQ(D->Caption(), "128");
  Button(false);
  PressBox();
  Type('7');
  Button(false);
  EXPECT_EQ(D->Value(), 7) << "a new number";
  Type('5');
  EXPECT_EQ(D->Value(), 7) << "not held: the digit goes nowhere";
}

TEST_F(DigiWheel, NotchesStepOneAndShiftTwo) {
  // The plain box takes the same place, so the fixture's box must not be there to catch the wheel.
  D->SetVisible(false);
  auto* plain = Place<TVectorDigiWheel>(40, 40, 60, 20);
  plain->SetRange(1, 999);
  plain->SetValueProp(50);
  // The cases build on each other and can't be reordered: 50 + 1 = 51, + 1 with Ctrl = 52, + 2
  // with Shift = 54, - 1 = 53.
  struct TCase {
    uint32_t Key;
    int32_t Delta, Expected;
  } cases[] = {{0, 120, 51}, {VK_CONTROL, 120, 52}, {VK_SHIFT, 120, 54}, {0, -120, 53}};
  for (const TCase& c : cases) {
    Hover(70, 50);
    if (c.Key) headless::Key(c.Key, true);
    headless::Wheel(c.Delta);
    if (c.Key) headless::Key(c.Key, false);
    Settle();
    EXPECT_EQ(plain->Value(), c.Expected) << c.Key;
  }
}

TEST_F(DigiWheel, TheNullValueShowsThreeSquaresAndItsOwnCaption) {
  D->SetRange(0, -1);
  D->SetValueProp(-1);
  EXPECT_EQ(D->Caption(), "\xE2\x8B\xAF");
  D->Style = TVectorDigiWheelStyle::VDWS_Transparent;
  D->ArrowStyle = TVectorDigiWheelArrowStyle::VDWA_None;
  D->QuickFont().SetHeight(80);
  D->QuickFont().SetColor(0);
  D->SetBounds(40, 40, 120, 40);
  TDIB dib(120, 40, 32);
  PaintInto(D, dib);
  // Walks the middle row and counts changes from empty to ink. The transparent style matters here,
  // because any pixel with a nonzero alpha counts as ink.
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < 120; ++x) {
    const bool ink = (Pixel(dib, x, 20) >> 24) != 0;
    if (ink && !inside) ++runs;
    inside = ink;
  }
  EXPECT_EQ(runs, 3);
  // A text of the window's own replaces the squares.
  struct TNamer {
    void Name(TObject*, int32_t v, std::string& t) { t = v < 0 ? "none" : t; }
  } namer;
  D->OnGetText = MakeEvent<&TNamer::Name>(&namer);
  D->UpdateDigitText();
  EXPECT_EQ(D->Caption(), "none");
}

TEST_F(DigiWheel, ArrowsDrawInTheirColumnAndAPressMovesTheBackgroundAwayFromTheText) {
  D->SetValueProp(42);
  D->QuickFont().SetColor(0);
  D->SetColor(0x808080);
  TDIB dib(60, 20, 32);
  D->ArrowStyle = TVectorDigiWheelArrowStyle::VDWA_None;
  PaintInto(D, dib);
  const std::vector<uint32_t> plain = Pixels(dib);
  for (auto style : {TVectorDigiWheelArrowStyle::VDWA_Default, TVectorDigiWheelArrowStyle::VDWA_Hollow}) {
    D->ArrowStyle = style;
    PaintInto(D, dib);
    const TRect changed = Difference(plain, Pixels(dib), 60);
    EXPECT_GT(changed.Width(), 0) << int(style);
    // The text moves left of the column; the arrows stay in the right-hand 9 + 2 pixels.
    const std::vector<uint32_t> now = Pixels(dib);
    int inColumn = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 49; x < 59; ++x) inColumn += now[size_t(y * 60 + x)] != plain[size_t(y * 60 + x)];
    EXPECT_GT(inColumn, 4) << int(style);
  }
  // Dark text on grey: the pressed box lightens by 20.
  D->Style = TVectorDigiWheelStyle::VDWS_Simple;
  D->ArrowStyle = TVectorDigiWheelArrowStyle::VDWA_None;
  PaintInto(D, dib);
  const uint32_t up = Pixel(dib, 5, 10);
  PressBox(30, 10);
  PaintInto(D, dib);
  const uint32_t down = Pixel(dib, 5, 10);
  Button(false);
  // The background is grey, so one channel is enough to measure the change.
  EXPECT_EQ(int(down & 0xFF) - int(up & 0xFF), 20) << std::hex << up << " " << down;
}

TEST_F(DigiWheel, TheGrabbedDigitSetsTheStepOfTheDrag) {
  // Moved is the whole part of Pixels x Speed / 16, times the increment of 10: 3 x 16 / 16 = 3
  // steps give 30, while 15 x 1 / 16 stays below one step and gives 0.
  struct TCase {
    int32_t Speed, Pixels, Moved;
  } cases[] = {{16, 3, 30}, {1, 16, 10}, {1, 15, 0}, {1, 32, 20}};
  struct TGrab {
    int32_t Speed = 16;
    void Increment(TObject*, int32_t, int32_t& inc, int32_t& speed) {
      inc = 10;
      speed = Speed;
    }
  } grab;
  D->OnGetIncrement = MakeEvent<&TGrab::Increment>(&grab);
  for (const TCase& c : cases) {
    grab.Speed = c.Speed;
    D->SetValueProp(100);
    PressBox();
    EXPECT_EQ(D->GetActiveIncrement(), 10);
    DragUp(c.Pixels);
    Button(false);
    EXPECT_EQ(D->Value(), 100 + c.Moved) << c.Speed << " over " << c.Pixels;
    EXPECT_EQ(D->MoveSpeed, 16) << "back after the drag";
    EXPECT_EQ(D->GetActiveIncrement(), -1);
  }
}

TEST_F(DigiWheel, IncrementZonesRepeatEverySixtyMsAfterTwoHundredFortyAtAnyRange) {
  D->SetOptions(D->Options() | wwIncMode);
  D->SetRange(1, 100000);
  D->SetValueProp(500);
  D->MoveSpeed = 16;  // one value a step
  D->SetBounds(40, 40, 60, 60);
  PressBox(30, 6);  // one step a repeat: the zone's slowest row
  const int32_t first = D->Value();
  EXPECT_EQ(first, 501) << "one step at the press";
  // The waits straddle both deadlines. Counted from the press they end at 239 and 241 ms around
  // the first repeat at 240, then at 299 and 301 around the second at 240 + 60 = 300.
  Wait(239);
  EXPECT_EQ(D->Value(), first);
  Wait(2);
  EXPECT_EQ(D->Value(), first + 1);
  Wait(58);
  EXPECT_EQ(D->Value(), first + 1);
  Wait(2);
  EXPECT_EQ(D->Value(), first + 2);
  Button(false);
}

TEST_F(DigiWheel, NoPressNeverShowsPressed) {
  D->SetOptions(D->Options() | wwNoPress);
  PressBox();
  EXPECT_FALSE(D->Pressed());
  Type('4');
  EXPECT_EQ(D->Value(), 0) << "typing needs the held look";
  Button(false);
}

}  // namespace
}  // namespace kw
