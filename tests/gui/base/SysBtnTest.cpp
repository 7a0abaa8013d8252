// The caption bar's system buttons, the vector check box and the focusable button on the
// headless backend, from injected clicks and keys: window commands on the form that owns the
// button, the system-menu button's double click, the check cell's automatic size, and a
// focusable button recoloured by tabbing and clicked by Space.
#include <gtest/gtest.h>

#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "core/VorirArevUdaruLibrary.h"
#include "gui/base/QuickFont.h"
#include "gui/base/SysBtn.h"
#include "gui/base/VectorForm.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class SysButtons : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
  }
  void TearDown() override {
    // Newest first; the forms have no owner, so this list alone frees them. The queue is then
    // emptied before the fixture goes down.
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) delete *it;
    Made.clear();
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  template <class F>
  F* Form(const TRect& r) {
    auto* f = new F(nullptr);
    Made.push_back(f);
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    return f;
  }
  TSysBtn* Button(TCustomForm* f, TSysCommand command) {
    auto* b = new TSysBtn(f);
    // Automatic sizing is turned off before the bounds are set, so the button keeps its 21 by 21
    // pixels.
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetBounds(10, 10, 21, 21);
    b->SetSysCommand(command);
    b->SetParent(f);
    return b;
  }
  void Flush() { Application->ProcessMessages(); }
  // Clicks the middle of the control. For a double click both clicks are injected before the queue
  // is handled and the fake clock does not move between them, so they count as one pair.
  void ClickAt(TControl* c, bool twice = false) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
    if (twice) headless::Click(p.X, p.Y);
    Flush();
  }
  std::vector<TCustomForm*> Made;
};

// The same command on two kinds of form: the plain TForm must stay normal, while the TVectorForm
// is maximized.
TEST_F(SysButtons, MaximizeActsOnlyOnAToolkitForm) {
  auto* plain = Form<TForm>({100, 100, 400, 300});
  TSysBtn* b = Button(plain, TSysCommand::scMaximize);
  plain->Show();
  Flush();
  ClickAt(b);
  EXPECT_EQ(plain->WindowState(), TWindowState::wsNormal) << "a form that is no toolkit form";
  auto* vector = Form<TVectorForm>({500, 100, 800, 300});
  TSysBtn* v = Button(vector, TSysCommand::scMaximize);
  vector->Show();
  Flush();
  ClickAt(v);
  EXPECT_TRUE(vector->Maximized());
}

TEST_F(SysButtons, TheSystemMenuButtonIgnoresAClickAndClosesOnADoubleClick) {
  auto* f = Form<TVectorForm>({100, 100, 400, 300});
  TSysBtn* b = Button(f, TSysCommand::scSystemMenu);
  f->Show();
  Flush();
  ClickAt(b);
  EXPECT_TRUE(f->Visible());
  // Moves the clock on by a second so that the next click is not paired with the single one before
  // it.
  AdvanceFakeClockMs(1000);
  ClickAt(b, true);
  EXPECT_FALSE(f->Visible());
}

TEST_F(SysButtons, TheDialogTemplateShowsOnlyItsCloseButtonWhichAClickOrEscapeRuns) {
  auto* f = Form<TKwBaseVectorForm>({100, 100, 422, 353});
  f->Show();
  Flush();
  // The four other buttons exist but start hidden; further down two of them are shown to check
  // their places in the bar.
  for (TSysBtn* b : {f->MaxBtn, f->MinBtn, f->MenuBtn, f->CaptionizeBtn}) EXPECT_FALSE(b->Visible()) << b->Name();
  ASSERT_TRUE(f->CloseBtn->Visible());
  EXPECT_EQ(f->CloseBtn->Left() + f->CloseBtn->Width(), f->NewCaption->Width() - f->NewCaption->Padding().Right())
      << "at the bar's right edge";
  f->MaxBtn->Show();
  f->CaptionizeBtn->Show();
  Flush();
  // Shown buttons line up to the left of the close button: captionize, maximize, close.
  EXPECT_LT(f->MaxBtn->Left(), f->CloseBtn->Left());
  EXPECT_LT(f->CaptionizeBtn->Left(), f->MaxBtn->Left());
  ClickAt(f->CloseBtn);
  EXPECT_FALSE(f->Visible());
  // Closing only hid the form, so the same object can be shown again for the Escape key.
  f->Show();
  Flush();
  headless::KeyPress(VK_ESCAPE);
  Flush();
  EXPECT_FALSE(f->Visible()) << "Escape is the close button's key";
}

// A glyph cache whose text is 4.8 pixels high: rows of 12 pixels.
struct TTwelvePixelRows {
  struct TFont final : IQFFont {
    // Each Acquire creates a new font, so releasing one frees just that one.
    void Release() override { delete this; }
    void DrawText(TQFTextRequest&) override {}
    void GetMetrics(TQFMetrics& m) override {
      m = TQFMetrics{};
      m.TextHeight = 4.8f;
    }
  };
  static IQFFont* Acquire(const char*, const TQFFontParams*) { return new TFont; }
};

TEST_F(SysButtons, AnAutomaticCheckCellFollowsTheHeightAndTheFontsRow) {
  const TFontCache_AcquireFont saved = FontCache_AcquireFont;
  // Replaced before the check box is made, so its font comes from here and the row height does not
  // depend on installed fonts.
  FontCache_AcquireFont = &TTwelvePixelRows::Acquire;
  auto* f = Form<TForm>({100, 100, 400, 300});
  auto* box = new TVectorCheckBox(f);
  box->SetParent(f);
  ASSERT_EQ(box->QuickFont().GetRowHeight(1), 12);
  struct TCase {
    int32_t Height, CheckSize, Cell;
  };
  // With a CheckSize of 0 the cell is at least the font's row of 12 pixels: at height 40 a quarter
  // would be only 10, at 100 it is 25. It never exceeds the box, hence 8 at height 8. A CheckSize
  // of 17 is taken as it is.
  const TCase cases[] = {{40, 0, 12}, {100, 0, 25}, {8, 0, 8}, {40, 17, 17}};
  for (const TCase& c : cases) {
    box->CheckSize = c.CheckSize;
    box->SetBounds(0, 0, 120, c.Height);
    EXPECT_EQ(box->CheckCellSize(), c.Cell) << "height " << c.Height << ", CheckSize " << c.CheckSize;
  }
  box->CheckSize = 10;
  // Scales by 3/2, so a CheckSize of 10 becomes 15.
  box->ChangeScale(3, 2);
  EXPECT_EQ(box->CheckCellSize(), 15) << "CheckSize scales with the box";
  // Deleted here rather than in TearDown, so the box goes while the test's font source is still in
  // place. Clearing the list keeps TearDown from deleting the form again.
  delete f;
  Made.clear();
  FontCache_AcquireFont = saved;
}

TEST_F(SysButtons, TabbingToAFocusButtonRecoloursItAndSpaceClicksIt) {
  auto* f = Form<TForm>({100, 100, 400, 300});
  auto* first = new TQuickFocusBtn(f);
  first->SetBounds(10, 10, 80, 24);
  first->SetParent(f);
  auto* second = new TQuickFocusBtn(f);
  second->SetBounds(10, 50, 80, 24);
  second->SetParent(f);
  // A colour of its own, different from the focus colour, so that its return after the second Tab
  // can be seen.
  second->Btn()->SetColor(0x123456);
  struct TClicks {
    int32_t Count = 0;
    void Clicked(TObject*) { ++Count; }
  } clicks;
  second->Btn()->OnClick = MakeEvent<&TClicks::Clicked>(&clicks);
  f->Show();
  Flush();
  // Focus starts on the first button, so a single Tab leads to the second.
  first->SetFocus();
  Flush();
  headless::KeyPress(VK_TAB);
  Flush();
  ASSERT_TRUE(second->Focused());
  EXPECT_EQ(second->Btn()->Color(), second->FocusColor);
  // The key goes to the focused outer control, but the click is counted on the inner button, where
  // OnClick is set.
  headless::KeyPress(VK_SPACE);
  Flush();
  EXPECT_EQ(clicks.Count, 1);
  headless::KeyPress(VK_TAB);
  Flush();
  EXPECT_EQ(second->Btn()->Color(), 0x123456) << "its own colour back once it loses the focus";
}

}  // namespace
}  // namespace kw
