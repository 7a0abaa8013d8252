// The control bar's band layout on the headless backend: bands pushed along their row, back
// to their wanted place when room returns, wrapped to the next row or sticking out, rows as
// high as the tallest band, nothing while the form is minimized, and a band dragged by the
// injected mouse below the last row starting a row of its own.
#include <gtest/gtest.h>

#include "gui/base/DIB.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickDockForm.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/ShownRootFixture.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "support/TempDir.h"

namespace kw {
namespace {

class QuickControlBar : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    Form->SetBounds(100, 100, 300, 200);
    Root->SetBounds(0, 0, 300, 200);
    Bar = new TQuickControlBar(Form);
    Bar->SetParent(Root);
    Bar->SetAlign(TAlign::alTop);
  }
  TWPControl* Band(int32_t width, int32_t height) {
    auto* c = new TWPControl(Form);
    c->SetBounds(0, 0, width, height);
    c->SetParent(Bar);
    return c;
  }
  void Show() { ShowForm(); }
  // The mouse at a client point of the form, and the left button pressed (1) or released (0).
  void Mouse(int32_t x, int32_t y, int down = -1) {
    MoveTo(100 + x, 100 + y);
    if (down >= 0) Button(down != 0);
  }
  TQuickControlBar* Bar = nullptr;
};

TEST_F(QuickControlBar, BandsArePushedAlongTheirRowWrappedOrLeftStickingOut) {
  auto* a = Band(100, 26);
  auto* b = Band(120, 26);
  Show();
  ASSERT_EQ(Bar->Width(), 300);
  struct TStep {
    const char* What;
    void (*Change)(TWPControl* a, TWPControl* b);
    TRect A, B;
    int32_t BarHeight;
  };
  const TStep steps[] = {
      {"both want x 0: the second follows the first", [](TWPControl*, TWPControl*) {}, {0, 0, 100, 26},
       {100, 0, 220, 26}, 26},
      {"the first hidden: the second is back at its wanted x", [](TWPControl* a, TWPControl*) { a->SetVisible(false); },
       {0, 0, 100, 26}, {0, 0, 120, 26}, 26},
      {"too wide for the rest of the row: the next row, every row 30 high",
       [](TWPControl* a, TWPControl* b) {
         a->SetVisible(true);
         b->SetBounds(b->Left(), b->Top(), 250, 30);
       },
       {0, 0, 100, 26}, {0, 30, 250, 60}, 60},
      {"wider than the bar: stays in its row and sticks out",
       [](TWPControl*, TWPControl* b) { b->SetBounds(b->Left(), b->Top(), 350, 30); }, {0, 0, 100, 26},
       {100, 0, 450, 30}, 30},
  };
  for (const TStep& s : steps) {
    s.Change(a, b);
    Application->ProcessMessages();
    if (a->Visible()) EXPECT_EQ(a->BoundsRect(), s.A) << s.What;
    EXPECT_EQ(b->BoundsRect(), s.B) << s.What;
    EXPECT_EQ(Bar->Height(), s.BarHeight) << s.What;
  }
}

TEST_F(QuickControlBar, NothingIsLaidOutWhileTheFormIsMinimized) {
  auto* a = Band(100, 26);
  auto* b = Band(120, 26);
  Show();
  ASSERT_EQ(b->Left(), 100);
  Form->SetWindowState(TWindowState::wsMinimized);
  Application->ProcessMessages();
  a->SetVisible(false);
  Application->ProcessMessages();
  EXPECT_EQ(b->Left(), 100) << "minimized";
  Form->SetWindowState(TWindowState::wsNormal);
  Bar->Realign();
  Application->ProcessMessages();
  EXPECT_EQ(b->Left(), 0) << "restored";
}

TEST_F(QuickControlBar, ABandDroppedBelowTheLastRowStartsARowKeptAsItsWantedPlace) {
  Bar->BandInsetRight = 10;
  auto* a = Band(100, 26);
  auto* b = Band(100, 26);
  Show();
  ASSERT_EQ(a->BoundsRect(), (TRect{0, 0, 100, 26}));
  ASSERT_EQ(b->BoundsRect(), (TRect{110, 0, 210, 26}));
  Mouse(105, 10, 1);  // the band's own part of the bar, right of its control
  ASSERT_TRUE(Bar->DragBand());
  Mouse(108, 20);
  Mouse(110, 40);
  Mouse(110, 40, 0);
  EXPECT_EQ(a->BoundsRect(), (TRect{5, 26, 105, 52}));
  EXPECT_EQ(b->BoundsRect(), (TRect{0, 0, 100, 26})) << "room returns: back at its wanted x";
  EXPECT_EQ(Bar->Height(), 52);
  const TControlBand* band = Bar->FindBand(a);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->Wanted, (TPoint{5, 26}));
  EXPECT_TRUE(band->Break);
  RebuildBands(Bar);
  Bar->Realign();
  Application->ProcessMessages();
  EXPECT_EQ(b->BoundsRect(), (TRect{0, 0, 100, 26}));
}

TEST_F(QuickControlBar, APlainBarIsFilledWithItsColourInsideADarkerFrame) {
  Bar->SetColor(TColor(0x808080));
  Band(100, 26);
  Show();
  TDIB dib(300, 26, 32);
  PaintControlInto(Bar, dib, 0, 0);
  auto px = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(dib.GetScanLine(y))[x] & 0xFFFFFF; };
  EXPECT_EQ(px(150, 13), 0x808080u);
  EXPECT_EQ(px(150, 0), 0x606060u) << "0x80 less 64 x 128 / 256";
  EXPECT_EQ(px(299, 13), 0x606060u);
}

TEST_F(QuickControlBar, AToolBarsHandlesMoveItAsABandSizeItRestoreItsWidthAndHideIt) {
  auto* t = new TQuickToolBar(Form);
  t->SetBounds(0, 0, 100, 26);
  t->Options = qtbHSizable;
  t->StoredWidth = 100;
  t->SetParent(Bar);
  auto* other = Band(80, 26);
  int dragChanges = 0;
  t->OnDragChanged = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int*>(d); }, &dragChanges};
  Show();
  ASSERT_EQ(other->Left(), 100);
  // The drag handle: the press goes to the control bar as a band drag, below the last row.
  Mouse(3, 10, 1);
  Mouse(10, 20);
  Mouse(40, 40);
  Mouse(40, 40, 0);
  EXPECT_EQ(t->BoundsRect(), (TRect{37, 26, 137, 52})) << "a row of its own";
  EXPECT_EQ(other->Left(), 0);
  EXPECT_EQ(dragChanges, 2) << "dragging set and cleared";
  // The size handle: dragged 30 to the right, then restored by a double click and by a middle press.
  const int32_t y = 26 + 10, right = 137 - 3;
  Mouse(right, y, 1);
  Mouse(right + 30, y);
  Mouse(right + 30, y, 0);
  EXPECT_EQ(t->Width(), 130);
  AdvanceFakeClockMs(1000);
  Mouse(right + 30, y, 1);
  Mouse(right + 30, y, 0);
  Mouse(right + 30, y, 1);
  Mouse(right + 30, y, 0);
  EXPECT_EQ(t->Width(), 100) << "double click on the size handle";
  t->SetBounds(t->Left(), t->Top(), 150, 26);
  Application->ProcessMessages();
  headless::MouseMove(100 + t->Left() + 147, 100 + t->Top() + 10);
  headless::MouseButton(2, true);
  headless::MouseButton(2, false);
  Application->ProcessMessages();
  EXPECT_EQ(t->Width(), 100) << "middle press on the size handle";
  // Shift and a press on the drag handle hide it.
  AdvanceFakeClockMs(1000);
  headless::Key(VK_SHIFT, true);
  Mouse(t->Left() + 3, t->Top() + 10, 1);
  Mouse(t->Left() + 3, t->Top() + 10, 0);
  headless::Key(VK_SHIFT, false);
  EXPECT_FALSE(t->Visible());
  t->ChangeScale(144, 96);
  EXPECT_EQ(t->HandleSize, 12);
}

TEST_F(QuickControlBar, AToolBarDraggedOffTheBarFloatsInAWindowOfItsOwnThatGoesWhenItDocksBack) {
  auto* t = new TQuickToolBar(Form);
  t->SetBounds(0, 0, 100, 26);
  t->SetParent(Bar);
  auto* other = Band(80, 26);
  Show();
  // Off the bar by the drag handle: the band drag becomes a dock drag with a snapping image.
  Mouse(3, 10, 1);
  Mouse(10, 15);
  Mouse(150, 120);
  auto* drag = dynamic_cast<TDragDockObjectEx_AlphaBlend*>(DockDragObject());
  ASSERT_TRUE(drag);
  EXPECT_TRUE(drag->ImageWindow()->Visible());
  EXPECT_EQ(drag->ImageWindow()->BoundsRect(), (TRect{247, 210, 347, 236})) << "the tool bar's size where it would land";
  EXPECT_TRUE(t->Dragging());
  Mouse(150, 120, 0);
  EXPECT_FALSE(DockDragObject());
  auto* form = dynamic_cast<TQuickDockForm*>(t->HostDockSite());
  ASSERT_TRUE(form);
  EXPECT_TRUE(t->Floating());
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(t->ClientToScreen({0, 0}), (TPoint{247, 210}));
  EXPECT_EQ(other->Left(), 0) << "the bar closed the gap";
  EXPECT_FALSE(t->Dragging());
  EXPECT_EQ(SendMessage(form->Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  // Dragged by the window's body: a dock drag of its tool bar; near another window's right
  // edge the image snaps to it, with Alt it does not.
  auto* neighbour = new TUnpaintedWPForm(Form);
  neighbour->SetBounds(250, 150, 150, 200);  // right edge at 400
  neighbour->ScreenSnap = true;
  neighbour->ShowNoActivate();
  Settle();
  const HWND formWnd = form->Handle();
  MoveTo(260, 220);
  const int32_t grab = 260 - t->ClientToScreen({0, 0}).X;
  SendMessage(formWnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  ASSERT_TRUE(DockDragObject());
  MoveTo(403 + grab, 220);  // the image's left 3 right of the other window's right edge
  drag = dynamic_cast<TDragDockObjectEx_AlphaBlend*>(DockDragObject());
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->ImageWindow()->Left(), 400) << "snapped to the other window's right edge";
  headless::Key(VK_MENU, true);
  MoveTo(404 + grab, 220);
  EXPECT_EQ(drag->ImageWindow()->Left(), 404) << "Alt: no snapping";
  headless::Key(VK_MENU, false);
  // Back onto the bar: the tool bar docks and its window frees itself.
  Mouse(60, 10);
  Mouse(60, 10, 0);
  EXPECT_EQ(t->Parent(), Bar);
  EXPECT_EQ(t->HostDockSite(), Bar);
  EXPECT_FALSE(t->Floating());
  Settle();
  EXPECT_FALSE(IsWindow(formWnd)) << "the floating window released itself";
}

struct TDockAnswers {
  bool SiteTakes = true, SiteLets = true;
  int Drops = 0;
  TObject* VisibleSender = nullptr;
};

TEST_F(QuickControlBar, DockSitesAskTheirEventsAndAFloatingWindowShowsAndHidesWithItsToolBar) {
  TDockAnswers a;
  auto* site = new TWPControl(Form);
  site->SetBounds(0, 100, 300, 100);
  site->SetParent(Root);
  site->SetDockSite(true);
  site->OnGetSiteInfo = TGetSiteInfoEvent{
      [](void* d, TObject*, TControl*, TRect&, TPoint, bool& can) { can = static_cast<TDockAnswers*>(d)->SiteTakes; }, &a};
  site->OnDockDrop = TDockDropEvent{[](void* d, TObject*, TDragDockObject*, int32_t, int32_t) {
                                      ++static_cast<TDockAnswers*>(d)->Drops;
                                    },
                                    &a};
  site->OnUnDock = TUnDockEvent{
      [](void* d, TObject*, TControl*, TWinControl*, bool& allow) { allow = static_cast<TDockAnswers*>(d)->SiteLets; }, &a};
  auto* t = new TQuickToolBar(Form);
  t->SetBounds(0, 0, 100, 26);
  t->SetParent(Bar);
  t->OnVisibleChanged = TNotifyEvent{[](void* d, TObject* s) { static_cast<TDockAnswers*>(d)->VisibleSender = s; }, &a};
  Show();
  a.SiteTakes = false;
  EXPECT_FALSE(t->ManualDock(site, {10, 10}));
  EXPECT_EQ(t->Parent(), Bar);
  a.SiteTakes = true;
  EXPECT_TRUE(t->ManualDock(site, {10, 10}));
  EXPECT_EQ(t->Parent(), site);
  EXPECT_EQ(t->BoundsRect(), (TRect{10, 10, 110, 36}));
  EXPECT_EQ(a.Drops, 1);
  a.SiteLets = false;
  EXPECT_FALSE(t->ManualFloat({300, 300, 400, 326})) << "the site keeps it";
  EXPECT_EQ(t->HostDockSite(), site);
  a.SiteLets = true;
  ASSERT_TRUE(t->ManualFloat({300, 300, 400, 326}));
  auto* form = dynamic_cast<TQuickDockForm*>(t->HostDockSite());
  ASSERT_TRUE(form);
  Settle();
  EXPECT_TRUE(form->Visible());
  t->SetVisible(false);
  EXPECT_FALSE(form->Visible()) << "the window hides with its tool bar";
  form->SetVisible(true);
  EXPECT_TRUE(t->Visible());
  EXPECT_EQ(a.VisibleSender, form) << "told with the window as sender";
}

// A tool bar's placement names its dock site, or none with its floating window's position.
TEST_F(QuickControlBar, AToolBarRemembersItsFloatingWindowAndItsDockSite) {
  test::TScopedSettingsFile settings;
  TQuickRegIniFile store("Software\\KwTest\\SaveToReg");
  auto* site = new TWPControl(Form);
  site->SetName("Site");
  site->SetBounds(0, 100, 300, 100);
  site->SetParent(Root);
  site->SetDockSite(true);
  auto* t = new TQuickToolBar(Form);
  t->SetName("Tools");
  t->SetBounds(0, 0, 100, 26);
  t->SetParent(Bar);
  Show();
  ASSERT_TRUE(t->ManualFloat({300, 320, 400, 346}));
  Settle();
  const TPoint floatAt{t->HostDockSite()->Left(), t->HostDockSite()->Top()};
  const uint32_t toolFlags = sfpPosition | sfpVisible | sfpDockSite;
  SaveFormPlacement(t, &store, "Bars", toolFlags);
  EXPECT_EQ(store.ReadString("Bars\\Tools", "Parent", "?"), "");
  EXPECT_EQ(store.ReadInteger("Bars\\Tools", "Left", -1), floatAt.X);
  EXPECT_EQ(store.ReadInteger("Bars\\Tools", "Top", -1), floatAt.Y);

  ASSERT_TRUE(t->ManualDock(Bar, {0, 0}));  // frees the floating window
  Settle();
  LoadFormPlacement(t, &store, "Bars");
  Settle();
  ASSERT_TRUE(t->Floating());
  EXPECT_EQ((TPoint{t->HostDockSite()->Left(), t->HostDockSite()->Top()}), floatAt)
      << "floats again where its window was";

  ASSERT_TRUE(t->ManualDock(Bar, {0, 0}));
  store.WriteString("Bars\\Tools", "Parent", "Nowhere");
  LoadFormPlacement(t, &store, "Bars");
  EXPECT_EQ(t->HostDockSite(), Bar) << "an unknown site leaves it";
  store.WriteString("Bars\\Tools", "Parent", "Site");
  LoadFormPlacement(t, &store, "Bars");
  EXPECT_EQ(t->HostDockSite(), site);
  SaveFormPlacement(t, &store, "Bars", toolFlags);
  EXPECT_EQ(store.ReadString("Bars\\Tools", "Parent", "?"), "Site");
}

}  // namespace
}  // namespace kw
