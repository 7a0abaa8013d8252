/*
 * Checks the title window's life and its animation against a presenter that counts calls and
 * reports fixed sizes. Showing creates the one global AboutForm, placed from the skin, screen and
 * scale figures the presenter gives; hiding clears it and tells the presenter. Frame values are
 * computed straight on the form for chosen times.
 */
#include "core/TitleWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

// Counts the calls; what it is shown it keeps as it came.
class TFadingPresenter : public TTitleWindowPresenter {
 public:
  int32_t Shows = 0, EndDrags = 0;
  bool LoadSkinBitmap(const std::string& name, int32_t& w, int32_t& h) override {
    Loaded = name;
    w = 300;
    h = 150;
    return true;
  }
  void ScreenSize(int32_t& w, int32_t& h) override {
    w = 1920;
    h = 1080;
  }
  double DisplayScale() override { return 1.5; }
  void Show(const TAboutForm& w) override {
    ++Shows;
    ShownWidth = w.Width;
  }
  void EndDrag() override { ++EndDrags; }
  int32_t ShownWidth = 0;
  std::string Loaded;
};

class TitleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTitleWindowPresenter(&Presenter); }
  void TearDown() override {
    // The window must end while the presenter is still set, since hiding calls EndDrag on it.
    HideTitleWindow();
    SetTitleWindowPresenter(nullptr);
  }
  TFadingPresenter Presenter;
};

TEST_F(TitleWindowTest, ShowsCentredAtTheDisplayDensityAndOnlyOnce) {
  ShowTitleWindow();
  ASSERT_NE(AboutForm, nullptr);
  TAboutForm* first = AboutForm;
  EXPECT_EQ(Presenter.Loaded, "Title.png");
  EXPECT_EQ(first->Width, 600);  // 300 x 1.5 x 4/3
  EXPECT_EQ(first->Height, 300);
  // Centred on the 1920 x 1080 screen: (1920 - 600) / 2 = 660 and (1080 - 300) / 2 = 390.
  EXPECT_EQ(first->Left, 660);
  EXPECT_EQ(first->Top, 390);
  EXPECT_EQ(first->StartValue, 8.0f);
  EXPECT_TRUE(first->Threaded && first->Layered);
  EXPECT_EQ(Presenter.ShownWidth, 600);

  // A marker: a second show that rebuilt or reset the form would lose this value.
  first->Tilt = 0.25f;
  ShowTitleWindow();
  EXPECT_EQ(AboutForm, first);
  EXPECT_EQ(Presenter.Shows, 1);
  EXPECT_EQ(first->Tilt, 0.25f);
}

TEST_F(TitleWindowTest, HideEndsTheWindowAtOnceAndTheFadeIsThePresentersAlone) {
  HideTitleWindow();  // no window: nothing
  EXPECT_EQ(Presenter.EndDrags, 0);

  ShowTitleWindow();
  HideTitleWindow();
  EXPECT_EQ(Presenter.EndDrags, 1);
  EXPECT_FALSE(TitleWindowShown());
  EXPECT_EQ(AboutForm, nullptr);
  HideTitleWindow();
  EXPECT_EQ(Presenter.EndDrags, 1);
  // A later start shows it again while the first picture may still be fading.
  ShowTitleWindow();
  EXPECT_EQ(Presenter.Shows, 2);
}

TEST_F(TitleWindowTest, HeadlessWindowShowsNothingAndEnds) {
  SetTitleWindowPresenter(nullptr);
  ShowTitleWindow();
  // The window counts as shown even with no presenter to draw it.
  EXPECT_TRUE(TitleWindowShown());
  HideTitleWindow();
  EXPECT_EQ(AboutForm, nullptr);
  EXPECT_EQ(Presenter.Shows, 0);
}

TEST_F(TitleWindowTest, FrameWobblesAndShrinksOverAMinute) {
  ShowTitleWindow();
  TAboutForm& w = *AboutForm;
  // A time below zero gives the scale of time zero, and from 60000 on the scale stays put; at
  // 10000 it is 250 / 600, about 0.417. The tilt is not held this way and follows the sine at
  // every listed time.
  const struct {
    double T;
    float Scale;
  } cases[] = {{0, 0.5f}, {-5, 0.5f}, {10000, 250.0f / (100.0f + 500.0f)}, {60000, 0.335593f}, {200000, 0.335593f}};
  for (const auto& c : cases) {
    // Cleared so that values left by the previous row cannot pass the checks.
    w.Tilt = 0;
    w.Opacity = 0;
    TitleFrame(w, c.T);
    EXPECT_NEAR(w.ScaleX, c.Scale, 1e-5) << c.T;
    EXPECT_EQ(w.ScaleY, w.ScaleX);
    EXPECT_EQ(w.Opacity, 255);
    EXPECT_NEAR(w.Tilt, 0.04 * std::sin(c.T * 0.000285 + M_PI), 1e-6) << c.T;
    EXPECT_EQ(w.TargetLeft, w.Left);
  }
}

}  // namespace
}  // namespace kw
