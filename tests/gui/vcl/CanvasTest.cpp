// A control's canvas over a window's context on the headless backend: drawing through the
// canvas's bitmap keeps to the context's clip, also where a windowed child cuts a hole in it,
// and lands at the control's place however often it paints.
#include <gtest/gtest.h>

#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/GraphicControl.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// A windowed child that fills itself with one colour.
class TSolidChild : public TCustomControl {
 public:
  TSolidChild(TComponent* owner, TColor colour) : TCustomControl(owner), Colour(colour) {}
  TColor Colour;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect(ClientRect());
  }
};

// A windowless control that draws a disc straight into its canvas's bitmap.
class TDiscControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int32_t Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    if (TDIB* t = Canvas().Target())
      t->FillDiscAA(0xFF0000FFu, float(Width()) / 2, float(Height()) / 2, 0, float(Width()) / 2, 1.0f);
  }
};

class CanvasClip : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 300, 200);
    Form->SetColor(clRed);
  }
  void TearDown() override {
    delete Form;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  TForm* Form = nullptr;
};

TEST_F(CanvasClip, AWindowlessDiscLeavesTheWindowedChildAboveItAndKeepsItsPlaceOnRepaint) {
  auto* child = new TSolidChild(Form, clLime);
  child->SetBounds(60, 60, 40, 40);
  child->SetParent(Form);
  auto* disc = new TDiscControl(Form);
  disc->SetBounds(40, 40, 80, 80);  // the disc covers the whole child
  disc->SetParent(Form);
  Form->Show();
  Application->ProcessMessages();
  ASSERT_EQ(headless::ScreenPixel(180, 180), 0xFF00FF00u) << "the child, client (80, 80)";

  // Only the windowless control repaints: the child is not invalidated, so whatever the
  // disc wrote over it would stay.
  for (int i = 0; i < 2; ++i) {
    disc->Invalidate();
    Form->Update();
    Application->ProcessMessages();
  }
  EXPECT_GE(disc->Paints, 3);
  for (const TPoint p : {TPoint{160, 160}, TPoint{180, 180}, TPoint{199, 199}, TPoint{160, 199}})
    EXPECT_EQ(headless::ScreenPixel(p.X, p.Y), 0xFF00FF00u) << "child pixel " << p.X << "," << p.Y;
  // Around the child the disc is drawn, at the control's place.
  EXPECT_EQ(headless::ScreenPixel(180, 150), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(150, 180), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(210, 180), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(141, 141), 0xFFFF0000u) << "outside the disc's circle";
  EXPECT_EQ(headless::ScreenPixel(230, 180), 0xFFFF0000u) << "right of the control";
}

}  // namespace
}  // namespace kw
