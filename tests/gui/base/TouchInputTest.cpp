// Touch contacts on the headless backend with a scripted digitizer: fingers reach the
// controls under them in one batch per control and frame, a control freed while touched
// loses its contacts, and quick strokes count as flicks by the speed and distance rules at
// 96 and 144 dpi. Without a digitizer nothing registers.
#include "gui/base/TouchInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// A pad that records what the touch engine hands it: one list of contact ids for each DoTouch call
// and one angle for each lifted contact. The tests count the lists to tell a contact that was
// delivered from one that was held back.
class TPad : public TQuickGraphicControl {
 public:
  explicit TPad(TComponent* owner) : TQuickGraphicControl(owner) {}
  std::vector<std::vector<uint32_t>> Calls;  // the contact ids of each call
  std::vector<float> Flicks;

  // The index counts within this pad's own batch, not within TouchEngine->Contacts. With one
  // finger on each pad, B gets a count of 1 and finds contact 2 at index 0.
  void DoTouch(int32_t count) override {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < count; ++i) {
      TTouchContact* c = TouchEngine->GetTouchContact(i);
      ids.push_back(c->Id);
      TouchContactTrackTap(*c);
      // A lifted contact that is no flick is stored as well, as -1, so Flicks grows by one with
      // each up.
      if (TouchContactIsUp(*c)) Flicks.push_back(TouchContactFlickAngle(*c));
    }
    Calls.push_back(ids);
    TQuickGraphicControl::DoTouch(count);
  }
};

class TouchInput : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    Saved = GetScreenConfig();
    TScreenConfig c = Saved;
    c.DigitizerFlags = 0x81;  // ready, integrated touch
    c.MaxTouches = 10;
    SetScreenConfig(c);
    // InitTouch has to follow SetScreenConfig, as it takes the digitizer's kind and contact limit
    // from the scripted screen; TearDown and the last test keep the same order.
    InitTouch();
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 400, 300);
    Root = new TQuickCustomControl(Form);
    Root->SetBounds(0, 0, 400, 300);
    Root->SetParent(Form);
    // The form is borderless at 100, 100, so A lies under screen x 100 to 299 and B under 300 to
    // 499.
    A = Pad({0, 0, 200, 300});
    B = Pad({200, 0, 400, 300});
    Form->Show();
    Application->ProcessMessages();
    EnableControlTouch(A, etOn);
    EnableControlTouch(B, etOn);
  }
  void TearDown() override {
    // The form owns Root and the pads and frees them with it; a pad that a test deleted earlier
    // has already left its owner's list.
    delete Form;
    Application->ProcessMessages();
    SetScreenConfig(Saved);
    InitTouch();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  TPad* Pad(const TRect& r) {
    auto* p = new TPad(Form);
    p->SetBoundsRect(r);
    p->SetParent(Root);
    return p;
  }
  // Takes screen coordinates and one set of flags for all points. The messages are handled before
  // it returns, so a test can check the result at once.
  void Touch(const std::vector<TPoint>& points, uint32_t flags) {
    headless::Touch(points, flags);
    Application->ProcessMessages();
  }
  TScreenConfig Saved;
  TForm* Form = nullptr;
  TQuickCustomControl* Root = nullptr;
  TPad *A = nullptr, *B = nullptr;
};

TEST_F(TouchInput, TwoFingersOnTwoControlsReachEachOnceWithItsOwnContacts) {
  EXPECT_EQ(DigitizerKind, 2);
  EXPECT_EQ(MaxTouches, 10);
  EXPECT_TRUE(IsTouchWindow(Root->Handle(), nullptr)) << "the pads' window registered";
  // Screen x 450 is 350 in the form and 150 in B, which starts at 200; screen x 150 is 50 in A.
  Touch({{150, 150}, {450, 150}}, TOUCHEVENTF_DOWN);
  EXPECT_EQ(A->Calls, (std::vector<std::vector<uint32_t>>{{1}}));
  EXPECT_EQ(B->Calls, (std::vector<std::vector<uint32_t>>{{2}}));
  ASSERT_EQ(TouchEngine->Contacts.size(), 2u);
  EXPECT_EQ(TouchEngine->Contacts[0].X, 50.0f) << "client coordinates of the pad";
  EXPECT_EQ(TouchEngine->Contacts[1].X, 150.0f);
  EXPECT_TRUE(TouchEngine->Contacts[0].Flags & TOUCHEVENTF_MOVE) << "a delivered down becomes a move";
  Touch({{150, 150}, {460, 150}}, TOUCHEVENTF_MOVE);
  EXPECT_EQ(A->Calls.size(), 1u) << "an unchanged contact is not delivered again";
  EXPECT_EQ(B->Calls.size(), 2u);
  Touch({{150, 150}, {460, 150}}, TOUCHEVENTF_UP);
  EXPECT_TRUE(TouchEngine->Contacts.empty()) << "ups are dropped after delivery";
}

TEST_F(TouchInput, AControlFreedWhileTouchedLosesItsContactsAtTheNextDispatch) {
  Touch({{150, 150}, {450, 150}}, TOUCHEVENTF_DOWN);
  ASSERT_EQ(TouchEngine->Contacts.size(), 2u);
  // Deleting the pad clears only the contact's Control; the entry stays in the list, hence still
  // two, until the next touch message sorts it out.
  delete A;
  ASSERT_EQ(TouchEngine->Contacts.size(), 2u);
  EXPECT_EQ(TouchEngine->Contacts[0].Control, nullptr) << "forgotten at once";
  Touch({{151, 150}, {455, 150}}, TOUCHEVENTF_MOVE);
  ASSERT_EQ(TouchEngine->Contacts.size(), 1u) << "and deleted at the next dispatch";
  EXPECT_EQ(TouchEngine->Contacts[0].Control, B);
  EXPECT_EQ(B->Calls.size(), 2u);
}

TEST_F(TouchInput, AQuickStrokeIsAFlickByItsSpeedAndLength) {
  // Speed is length / (ms x scale), and each failing row breaks one rule alone: 100 px in 176 ms
  // is 0.57 and 11 px in 20 ms is 0.55, both fast enough, so only the time limit and the minimum
  // length can refuse them.
  struct TCase {
    int32_t Dpi;
    int32_t Length, Ms;
    bool Flick;
  } cases[] = {
      {96, 40, 100, true},    // 0.4 px per ms
      {96, 40, 170, false},   // about 0.235
      {96, 100, 176, false},  // never at 176 ms or more
      {96, 11, 20, false},    // shorter than 12
      {144, 17, 20, false},   // shorter than 18 at TrueScale 1.5
      {144, 40, 100, true},   // 40 / (100 x 1.5) = 0.27
  };
  for (const TCase& c : cases) {
    ApplyDispMetrics(c.Dpi, 0, 0, c.Dpi, 0);
    A->Flicks.clear();
    Touch({{120, 150}}, TOUCHEVENTF_DOWN);
    AdvanceFakeClockMs(c.Ms);
    // The longest stroke ends at screen x 220, still over A, so the up reaches the pad that got
    // the down.
    Touch({{120 + c.Length, 150}}, TOUCHEVENTF_UP);
    ASSERT_EQ(A->Flicks.size(), 1u);
    // A stroke to the right is reported as a full turn, not as 0.
    if (c.Flick) EXPECT_NEAR(A->Flicks[0], 2 * 3.14159265f, 1e-4) << c.Dpi << " dpi, " << c.Length << " px, " << c.Ms << " ms";
    else EXPECT_EQ(A->Flicks[0], -1) << c.Dpi << " dpi, " << c.Length << " px, " << c.Ms << " ms";
  }
}

TEST_F(TouchInput, WithoutADigitizerNothingRegisters) {
  TScreenConfig none = Saved;
  none.DigitizerFlags = 0;
  SetScreenConfig(none);
  InitTouch();
  EXPECT_FALSE(TouchAvailable());
  auto* c = Pad({0, 0, 10, 10});
  // Needs a window of its own, because Root was already registered in SetUp while the digitizer
  // was present.
  auto* window = new TQuickCustomControl(Form);
  window->SetBounds(300, 200, 50, 50);
  window->SetParent(Form);
  Application->ProcessMessages();
  EnableControlTouch(window, etOn);
  EnableControlTouch(c, etOn);
  EXPECT_FALSE(TouchEngine->HandlesTouch(c));
  EXPECT_FALSE(IsTouchWindow(window->Handle(), nullptr));
}

}  // namespace
}  // namespace kw
