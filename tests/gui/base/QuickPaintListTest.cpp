// Buffered painting and the control bases on the headless backend: the paint list leaves
// covered parts out, blends see-through controls, keeps invalidation to what shows and moves
// a pending update with scrolled content; the opacity and its disabled fade, hit testing,
// the window style of a buffer root, display-metrics scaling and fonts that follow a parent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/PaintListBuilds.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

std::vector<std::string> gClicks;

// A windowless control filled with one colour. It counts its paints, so a test can tell a control
// that was skipped from one that was drawn over, and its presses go to the shared click log.
class TFill : public TQuickGraphicControl {
 public:
  TFill(TComponent* owner, std::string name, TColor colour) : TQuickGraphicControl(owner), Colour(colour) {
    SetName(std::move(name));
  }
  TColor Colour;
  int32_t Paints = 0;
  std::vector<int32_t> OpacityAtStep;
  void FadeStep() override {
    // Noted before the inherited step changes it, so each entry is the opacity the step starts
    // from. The blink test relies on this to see the lowest value.
    OpacityAtStep.push_back(Opacity);
    TQuickGraphicControl::FadeStep();
  }

 protected:
  void Paint() override {
    ++Paints;
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect(ClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { gClicks.push_back(Name()); }
};

// A control with a window and, through its canvas, a paint list of its own. The tests use it both
// as the buffer root and as a window child inside that root.
class TPanelBox : public TQuickCustomControl {
 public:
  TPanelBox(TComponent* owner, TColor colour) : TQuickCustomControl(owner), Colour(colour) {}
  TColor Colour;
  int32_t Paints = 0;
  int32_t PaintWidth = -1;  // columns it fills; all when below zero
  TRect InvalidateOnFrame{};  // invalidated from within the paint's frame message

 protected:
  void Paint() override {
    ++Paints;
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect({0, 0, PaintWidth < 0 ? Width() : PaintWidth, Height()});
  }
  void WndProc(TMessage& message) override {
    // The frame message comes after the paint has begun but before the update region is validated,
    // which makes it the moment to add a late change. The rectangle is emptied after use, so this
    // happens once and a test can see that it did.
    if (message.Msg == WM_NCPAINT && InvalidateOnFrame.Width() > 0) {
      kw::InvalidateRect(Handle(), &InvalidateOnFrame, false);
      InvalidateOnFrame = {};
    }
    TQuickCustomControl::WndProc(message);
  }
};

// A borderless form at (100, 100) with a red buffer root of 300 by 200 over all of it. A screen
// pixel is therefore the root's point plus 100 in each direction. The form is not shown in SetUp:
// tests add their children first, so the first paint and the first list include them.
class QuickPaint : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    gClicks.clear();
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 300, 200);
    Root = new TPanelBox(Form, clRed);
    Root->SetBounds(0, 0, 300, 200);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
  }
  void TearDown() override {
    delete Form;
    Application->ProcessMessages();
    // The display metrics are global and one test sets 144 there, so zeros are applied after each
    // test.
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  // Children added later lie in front of earlier ones, so the order of the Fill calls in a test is
  // the stacking order.
  TFill* Fill(const std::string& name, const TRect& r, TColor colour) {
    auto* f = new TFill(Form, name, colour);
    f->SetBoundsRect(r);
    f->SetParent(Root);
    return f;
  }
  void ShowAndPaint() {
    Form->Show();
    Application->ProcessMessages();
  }
  TQuickPaintList& List() { return Root->Canvas().GetPaintList(); }
  // Counts the records of one control. Zero means that nothing of it shows, since covered parts
  // get no record.
  int32_t RecordsOf(const TControl* c) {
    int32_t n = 0;
    for (int32_t i = 0; i < List().Count(); ++i) n += List().Record(i).Control == c;
    return n;
  }
  bool Pending(TRect* r = nullptr) {
    TRect dummy;
    // Reading the update rectangle does not validate it, and false keeps the call from erasing the
    // background, so asking changes nothing for the next paint.
    return GetUpdateRect(Root->Handle(), r ? r : &dummy, false);
  }
  TForm* Form = nullptr;
  TPanelBox* Root = nullptr;
};

TEST_F(QuickPaint, AnOpaqueChildOverTheWholeRootLeavesTheRootsBackgroundOut) {
  TFill* cover = Fill("cover", {0, 0, 300, 200}, clBlue);
  ShowAndPaint();
  // This call also rebuilds a list that is out of date, so it comes before the records are read.
  ASSERT_TRUE(PaintListUsable(Root));
  EXPECT_EQ(RecordsOf(Root), 0) << "nothing of the root shows";
  EXPECT_EQ(RecordsOf(cover), 1);
  EXPECT_EQ(Root->Paints, 0) << "covered parts are never drawn";
  EXPECT_EQ(headless::ScreenPixel(250, 200), 0xFF0000FFu);
  cover->SetBounds(0, 0, 150, 200);
  Application->ProcessMessages();
  EXPECT_EQ(RecordsOf(Root), 1) << "moving the child rebuilt the list";
  // The records run from front to back, so the root's comes last. It holds only the right half,
  // which the narrowed cover no longer hides.
  EXPECT_EQ(List().Record(List().Count() - 1).Box, (TRect{150, 0, 300, 200}));
  EXPECT_EQ(headless::ScreenPixel(350, 200), 0xFFFF0000u);
}

TEST_F(QuickPaint, AHalfOpaqueChildBlendsOverTheRootAndAtZeroPaintsNothingButKeepsItsRecord) {
  TFill* blue = Fill("blue", {100, 50, 200, 150}, clBlue);
  // Opacity runs from 0 to 256, so 128 is half: 255 * 128 / 256 = 127.5, which becomes 127 or 0x7F
  // in both channels.
  SetControlOpacity(blue, 128);
  ShowAndPaint();
  EXPECT_EQ(headless::ScreenPixel(250, 200), 0xFF7F007Fu) << "(127, 0, 127): red and blue half each";
  EXPECT_EQ(headless::ScreenPixel(150, 150), 0xFFFF0000u);
  EXPECT_EQ(Root->Paints, 1) << "the root's background once, below the child";
  const int32_t paints = blue->Paints;
  SetControlOpacity(blue, 0);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(250, 200), 0xFFFF0000u);
  EXPECT_EQ(blue->Paints, paints) << "opacity 0 paints nothing";
  ASSERT_TRUE(PaintListUsable(Root));
  EXPECT_EQ(RecordsOf(blue), 1) << "and still occupies its record";
}

TEST_F(QuickPaint, InvalidatingAHiddenChildInvalidatesNothingAndAPartlyHiddenOneOnlyWhatShows) {
  // The cover is added last and lies in front. It hides all of "below", but only columns 100 to
  // 150 of "half", which leaves 150 to 200 to invalidate.
  TFill* below = Fill("below", {10, 10, 60, 60}, clGreen);
  TFill* half = Fill("half", {100, 10, 200, 60}, clGreen);
  Fill("cover", {0, 0, 150, 100}, clBlue);
  ShowAndPaint();
  // Nothing may be pending yet, or the rectangle read further down would include an older change.
  ASSERT_FALSE(Pending());
  below->Invalidate();
  EXPECT_FALSE(Pending()) << "the child is covered completely";
  half->Invalidate();
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, (TRect{150, 10, 200, 60})) << "only the part the cover leaves";
}

// Repeated invalidations find each control's records through the list's index: they keep to
// what shows, also after a move rebuilt the list with as many records as before.
TEST_F(QuickPaint, RepeatedInvalidationsKeepToWhatShowsAfterTheListIsRebuilt) {
  TFill* a = Fill("a", {10, 10, 60, 60}, clGreen);
  TFill* b = Fill("b", {100, 10, 200, 60}, clGreen);
  TFill* cover = Fill("cover", {0, 0, 150, 100}, clBlue);
  ShowAndPaint();
  struct TCase {
    TFill* Child;
    bool Shows;
    TRect Shown;
  };
  auto check = [&](const std::vector<TCase>& cases) {
    for (int32_t pass = 0; pass < 3; ++pass)
      for (const TCase& c : cases) {
        // The update of the previous child is painted first, so the rectangle read next belongs to
        // this child alone.
        Application->ProcessMessages();
        ASSERT_FALSE(Pending());
        c.Child->Invalidate();
        TRect r;
        ASSERT_EQ(Pending(&r), c.Shows) << c.Child->Name() << ", pass " << pass;
        if (c.Shows) EXPECT_EQ(r, c.Shown) << c.Child->Name() << ", pass " << pass;
      }
  };
  check({{a, false, {}}, {b, true, {150, 10, 200, 60}}});
  ASSERT_TRUE(PaintListUsable(Root));
  const int32_t records = List().Count();
  // The cover now spans columns 50 to 250: a shows its columns 10 to 50 and b disappears. One
  // record is gained and one lost, so the count alone could not reveal an index left over from the
  // old list.
  cover->SetBounds(50, 0, 200, 100);
  Application->ProcessMessages();
  ASSERT_TRUE(PaintListUsable(Root));
  EXPECT_EQ(List().Count(), records) << "a shows where b did";
  check({{a, true, {10, 10, 50, 60}}, {b, false, {}}});
}

TEST_F(QuickPaint, APaintListChildWindowOnlyValidatesOnASystemPaintAndTheRootPaintsIt) {
  auto* inner = new TPanelBox(Form, clLime);
  inner->SetBounds(20, 20, 50, 50);
  inner->SetParent(Root);
  ShowAndPaint();
  EXPECT_EQ(headless::ScreenPixel(140, 140), 0xFF00FF00u) << "the root painted its window child";
  const int32_t rootPaints = Root->Paints, innerPaints = inner->Paints;
  InvalidateRect(inner->Handle(), nullptr, false);
  // Sent directly to the child, so no paint of the root can come in between. Both paint counts
  // must stay the same while the child's update region is emptied.
  SendMessage(inner->Handle(), WM_PAINT, 0, 0);
  TRect r;
  EXPECT_FALSE(GetUpdateRect(inner->Handle(), &r, false)) << "validated";
  EXPECT_EQ(inner->Paints, innerPaints) << "it does not paint itself";
  EXPECT_EQ(Root->Paints, rootPaints);
}

// Two small changes far apart are painted each alone through a reused scratch: the parts show
// the new look, what lies between keeps the old one, and where nothing draws shows black, not
// what the scratch held before.
TEST_F(QuickPaint, FarApartChangesArePaintedEachAloneOverAClearedScratch) {
  // The root fills 200 of its 300 columns, so to the right of that nothing draws and the scratch
  // itself would show.
  Root->PaintWidth = 200;
  ShowAndPaint();
  EXPECT_EQ(headless::ScreenPixel(150, 150), 0xFFFF0000u);
  EXPECT_EQ(headless::ScreenPixel(350, 250), 0xFF000000u) << "nothing draws there";
  // Emptying the pool first makes it likely that the white bitmap released below is the one the
  // paint takes up again. Its leftover white would then show in the undrawn columns if the scratch
  // were not cleared.
  FreeTempDIBs();
  TDIB* stale = AcquireTempDIB(300, 200, true);
  stale->FillRect({0, 0, 300, 200}, 0xFFFFFFFFu, 256);
  ReleaseTempDIB(stale);
  Root->Colour = clLime;  // not invalidated: only the parts below show it
  // The second part lies wholly to the right of column 200, where the root draws nothing at the
  // first width.
  const TRect a{10, 10, 40, 40}, b{230, 150, 280, 190};
  InvalidateRect(Root->Handle(), &a, false);
  InvalidateRect(Root->Handle(), &b, false);
  Application->ProcessMessages();
  EXPECT_FALSE(Pending());
  EXPECT_EQ(headless::ScreenPixel(125, 125), 0xFF00FF00u) << "inside the first part";
  EXPECT_EQ(headless::ScreenPixel(150, 100 + 100), 0xFFFF0000u) << "between the parts: not painted";
  EXPECT_EQ(headless::ScreenPixel(100 + 250, 100 + 170), 0xFF000000u) << "the second part, where nothing draws";
  // Row 189 is inside the second part's rows but column 199 is left of its 230, so the old red has
  // to remain.
  EXPECT_EQ(headless::ScreenPixel(100 + 199, 100 + 189), 0xFFFF0000u) << "outside both parts";
  EXPECT_EQ(headless::ScreenPixel(100 + 199, 100 + 160), 0xFFFF0000u);
  // The second part covers columns 230 to 280, so it is now drawn up to 260 and black from there
  // on.
  Root->PaintWidth = 260;
  InvalidateRect(Root->Handle(), &a, false);
  InvalidateRect(Root->Handle(), &b, false);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(100 + 250, 100 + 170), 0xFF00FF00u) << "the second part, drawn";
  EXPECT_EQ(headless::ScreenPixel(100 + 270, 100 + 170), 0xFF000000u);
}

// More small changes than a paint takes one by one (a button on every strip of a row, a strip
// sliced into bands by changes beside it) are joined where they nearly touch: the paint still
// keeps to them and to a change far off, not to the box around them all.
TEST_F(QuickPaint, ManySmallChangesNearlyTouchingArePaintedAsFewPartsBesideAFarOne) {
  // It lies inside the box around all the changes but touches none of them, so any extra paint of
  // it shows that the parts were joined too widely.
  TFill* between = Fill("between", {100, 80, 200, 140}, clBlue);
  ShowAndPaint();
  const int32_t paints = between->Paints;
  Root->Colour = clLime;  // not invalidated: only the parts below show it
  // The buttons are 2 wide with gaps of 2, the last at columns 278 to 280. The slices are 4 high
  // with gaps of 6, the last at rows 150 to 154. With the two single changes that makes 82.
  for (int32_t i = 0; i < 70; ++i) {
    const TRect button{2 + 4 * i, 20, 4 + 4 * i, 24};
    InvalidateRect(Root->Handle(), &button, false);
  }
  for (int32_t i = 0; i < 10; ++i) {
    const TRect slice{290, 60 + 10 * i, 292, 64 + 10 * i};
    InvalidateRect(Root->Handle(), &slice, false);
  }
  const TRect tall{10, 60, 20, 170}, far{30, 150, 60, 190};
  InvalidateRect(Root->Handle(), &tall, false);
  InvalidateRect(Root->Handle(), &far, false);
  Application->ProcessMessages();
  EXPECT_FALSE(Pending());
  struct TCase {
    int32_t X, Y;
    bool Painted;
    const char* Where;
  };
  // None of the points lies in the narrow gaps between buttons or slices, because joined parts may
  // paint those too.
  for (const TCase& c : std::initializer_list<TCase>{{3, 22, true, "the first button"},
                                                     {279, 22, true, "the last button"},
                                                     {150, 23, true, "a button in the middle"},
                                                     {291, 152, true, "the last slice"},
                                                     {15, 100, true, "the tall change"},
                                                     {45, 170, true, "the far change"},
                                                     {90, 100, false, "between them"},
                                                     {150, 26, false, "below the row"},
                                                     {25, 100, false, "beside the tall change"}})
    EXPECT_EQ(headless::ScreenPixel(100 + c.X, 100 + c.Y), c.Painted ? 0xFF00FF00u : 0xFFFF0000u) << c.Where;
  EXPECT_EQ(between->Paints, paints) << "a control between the changes is left alone";
}

// What is invalidated while the paint begins (its frame message comes first, then the update
// region is validated) is painted too, though it lies between the other parts; what lies
// between them and was never invalidated is still left alone.
TEST_F(QuickPaint, AChangeMadeAsThePaintBeginsIsPaintedWithTheOtherParts) {
  ShowAndPaint();
  Root->Colour = clLime;  // not invalidated: only the parts show it
  const TRect a{10, 10, 40, 40}, b{230, 150, 280, 190}, late{120, 20, 140, 60};
  // RDW_FRAME is what makes the system send the frame message in which the root adds the late
  // change.
  RedrawWindow(Root->Handle(), &a, 0, RDW_INVALIDATE | RDW_FRAME);
  InvalidateRect(Root->Handle(), &b, false);
  Root->InvalidateOnFrame = late;
  Application->ProcessMessages();
  EXPECT_FALSE(Pending());
  EXPECT_EQ(Root->InvalidateOnFrame.Width(), 0) << "the frame message came";
  EXPECT_EQ(headless::ScreenPixel(100 + 25, 100 + 25), 0xFF00FF00u) << "the first part";
  EXPECT_EQ(headless::ScreenPixel(100 + 250, 100 + 170), 0xFF00FF00u) << "the second part";
  EXPECT_EQ(headless::ScreenPixel(100 + 130, 100 + 40), 0xFF00FF00u) << "the late change is painted";
  EXPECT_EQ(headless::ScreenPixel(100 + 80, 100 + 100), 0xFFFF0000u) << "between the parts: not painted";
  EXPECT_EQ(headless::ScreenPixel(100 + 130, 100 + 100), 0xFFFF0000u) << "below the late change";
}

TEST_F(QuickPaint, ScrollingMovesAPendingUpdateWithTheContent) {
  ShowAndPaint();
  const TRect pending{10, 150, 20, 160};
  InvalidateRect(Root->Handle(), &pending, false);
  // The pending rows 150 to 160 move up by 30 to 120 to 130, and the scroll uncovers the bottom
  // rows 170 to 200.
  ScrollQuickControl(Root, {0, 0, 300, 200}, 0, sqcKeepPending, -30);
  const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(Root->Handle(), rgn, false);
  // The region is needed here and not the bounding rectangle: a box around the moved part and the
  // uncovered band would also contain (15, 155). It is copied before the handle is deleted.
  const TRegion update = RegionOf(rgn);
  DeleteRgn(rgn);
  EXPECT_TRUE(update.Contains(15, 125)) << "the pending part moved up with the content";
  EXPECT_FALSE(update.Contains(15, 155)) << "and left its old place";
  EXPECT_TRUE(update.Contains(150, 185)) << "the uncovered band, rows 170 on";
  EXPECT_FALSE(update.Contains(150, 50));
}

TEST_F(QuickPaint, OpacityCrossingFullInvalidatesTheListOnce) {
  TFill* c = Fill("c", {10, 10, 60, 60}, clBlue);
  ShowAndPaint();
  ASSERT_TRUE(PaintListUsable(Root));
  ASSERT_EQ(List().Valid, 1);
  SetControlOpacity(c, 200);
  // An opaque child has the root's part behind it left out of the list. Once it is see-through,
  // that part needs a record of its own.
  EXPECT_EQ(List().Valid, 0) << "256 -> 200 uncovers what lies below";
  ASSERT_TRUE(PaintListUsable(Root));
  SetControlOpacity(c, 150);
  // The child was see-through before and still is, so what lies behind it is already recorded and
  // only the blending changes.
  EXPECT_EQ(List().Valid, 1) << "200 -> 150 changes nothing of the list";
}

// A windowless control that moves, hides, shows, is raised or lowered, joins or leaves takes
// its records in place, and so does what lies behind it where an opaque one covered or now
// covers: the list is not rebuilt and holds what a rebuild makes, in the root's list and in a
// window child's. Where a window child lies over the change, the list is rebuilt.
TEST_F(QuickPaint, AWindowlessChildsChangesAreTakenInPlaceAsARebuildWouldMakeThem) {
  // From back to front: an opaque strip, a see-through child, an opaque child, and a window child
  // holding a see-through and an opaque control in a list of its own. The changes below thus meet
  // covering and uncovering in both lists.
  Fill("back", {0, 0, 300, 60}, clBlue);
  TFill* glass = Fill("glass", {20, 20, 60, 60}, clGreen);
  glass->SetTransparent(true);
  TFill* front = Fill("front", {60, 40, 60, 60}, clBlue);
  auto* panel = new TPanelBox(Form, clLime);
  panel->SetBounds(150, 100, 140, 90);
  panel->SetParent(Root);
  auto* inner = new TFill(Form, "inner", clGreen);
  inner->SetTransparent(true);
  inner->SetBounds(10, 10, 40, 40);
  inner->SetParent(panel);
  auto* cover = new TFill(Form, "cover", clBlue);
  cover->SetBounds(30, 30, 40, 40);
  cover->SetParent(panel);
  ShowAndPaint();
  // Set by the case that joins and deleted by the one that leaves, so these two must stay in this
  // order. All cases run on the state the previous one left.
  TFill* joined = nullptr;
  // Writes both lists out as text, with the name, flags, offset and visible rectangles of each
  // record, so any difference between two lists shows in one comparison.
  const auto records = [&] {
    std::vector<std::string> out;
    for (TQuickPaintList* list : {&List(), &panel->Canvas().GetPaintList()})
      for (int32_t i = 0; i < list->Count(); ++i) {
        const TPaintRecord& r = list->Record(i);
        std::vector<TRect> parts;
        if (r.Region) GetRegionRects(r.Region, parts);
        std::string line = r.Control->Name() + " " + std::to_string(r.Flags) + " " + std::to_string(r.OffsetX) + "," +
                           std::to_string(r.OffsetY);
        // A record without a region shows in its whole box, which then stands as its single part.
        for (const TRect& p : parts.empty() ? std::vector<TRect>{r.Box} : parts)
          line += " [" + std::to_string(p.Left) + " " + std::to_string(p.Top) + " " + std::to_string(p.Right) + " " +
                  std::to_string(p.Bottom) + "]";
        out.push_back(line);
      }
    return out;
  };
  struct TCase {
    const char* Change;
    std::function<void()> Apply;
    bool InPlace;
  } const cases[] = {
      {"moves under the front child", [&] { glass->SetBounds(40, 30, 60, 60); }, true},
      {"hides", [&] { glass->Hide(); }, true},
      {"shows", [&] { glass->Show(); }, true},
      {"is raised", [&] { glass->BringToFront(); }, true},
      {"is lowered", [&] { glass->SendToBack(); }, true},
      {"moves in a window child", [&] { inner->SetBounds(20, 20, 40, 40); }, true},
      {"moves under a window child", [&] { glass->SetBounds(140, 90, 40, 40); }, false},
      {"joins",
       [&] {
         joined = new TFill(Form, "joined", clGreen);
         joined->SetTransparent(true);
         joined->SetBounds(100, 10, 30, 30);
         joined->SetParent(Root);
       },
       true},
      {"leaves", [&] { delete joined; }, true},
      {"an opaque child moves over others", [&] { front->SetBounds(10, 30, 60, 60); }, true},
      {"an opaque child hides", [&] { front->Hide(); }, true},
      {"an opaque child shows", [&] { front->Show(); }, true},
      {"an opaque child moves in a window child", [&] { cover->SetBounds(5, 5, 40, 40); }, true},
      {"an opaque child moves under a window child", [&] { front->SetBounds(130, 80, 40, 40); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    ASSERT_TRUE(PaintListUsable(Root));
    // The count is taken before the change and read after the usable check, which would rebuild a
    // stale list. A difference of 0 therefore proves that the change was taken into the list in
    // place.
    const uint64_t builds = PaintListBuilds();
    c.Apply();
    ASSERT_TRUE(PaintListUsable(Root));
    EXPECT_EQ(PaintListBuilds() - builds, c.InPlace ? 0u : 1u);
    const std::vector<std::string> kept = records();
    // Forces a full rebuild of the same state, whose records are the measure for those that were
    // kept.
    InvalidatePaintList(Root);
    ASSERT_TRUE(PaintListUsable(Root));
    EXPECT_EQ(kept, records());
    // Paints what the change left pending, so each case starts with nothing outstanding.
    Application->ProcessMessages();
  }
}

TEST_F(QuickPaint, TheDisabledLookAppliesAtOnceWhenHiddenAndFadesOtherwise) {
  TFill* c = Fill("c", {10, 10, 60, 60}, clBlue);
  ShowAndPaint();
  c->Hide();
  c->SetShowDisabled(true);
  EXPECT_EQ(c->Opacity, 100);
  EXPECT_TRUE(c->OpacityAtStep.empty()) << "no timer step";
  // Removing the fade step answers false because none was registered: a hidden control takes the
  // new opacity at once.
  EXPECT_FALSE(AnimTimerRemove(MakeProc<&TQuickGraphicControl::FadeStep>(static_cast<TQuickGraphicControl*>(c))));
  c->SetShowDisabled(false);
  EXPECT_EQ(c->Opacity, 256);
  c->Show();
  c->SetShowDisabled(true);
  ASSERT_EQ(c->OpacityAtStep.size(), 1u) << "one step at once";
  const float f = c->Fade();
  EXPECT_GT(f, 0);
  EXPECT_LT(f, 1);
  EXPECT_LT(c->Opacity, 256);
  // Switching back in the middle of a fade turns the sign and goes on from the value reached.
  // Starting from the other end would make the look jump.
  c->SetShowDisabled(false);
  EXPECT_LT(c->Fade(), 0) << "the fade reverses";
  EXPECT_GT(std::fabs(c->Fade()), f * 0.5f) << "from |f|, one step on";
  // Stops the timer, so no further step of the old fade mixes with those of the blink.
  AnimTimerRemoveObject(c);
  c->OpacityAtStep.clear();
  c->Blink();
  ASSERT_FALSE(c->OpacityAtStep.empty());
  // The first step starts from 5, so the blink sets its low point before it begins to fade.
  EXPECT_EQ(c->OpacityAtStep.front(), 5) << "the blink dips to 5 before fading back";
  AnimTimerRemoveObject(c);
}

TEST_F(QuickPaint, AClickPassesThroughANonSolidChildToTheOneBelow) {
  Fill("below", {10, 10, 100, 100}, clBlue);
  TFill* above = Fill("above", {10, 10, 100, 100}, clGreen);
  ShowAndPaint();
  // Both children cover the same area, and the point is (50, 50) in the root. The one in front
  // takes the press while it is solid.
  headless::Click(150, 150);
  Application->ProcessMessages();
  EXPECT_EQ(gClicks, (std::vector<std::string>{"above"}));
  above->SetSolid(false);
  headless::Click(150, 150);
  Application->ProcessMessages();
  // The log is not cleared between the clicks, so the first entry is still the earlier press.
  EXPECT_EQ(gClicks, (std::vector<std::string>{"above", "below"}));
}

TEST_F(QuickPaint, ABufferRootDoesNotClipItsChildren) {
  ShowAndPaint();
  // The root paints the areas of its window children itself, and with this style the system would
  // cut those areas out of its drawing. The style has to follow the buffer setting on a window
  // that already exists.
  EXPECT_FALSE(GetWindowLongPtr(Root->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
  SetBufferRoot(Root, false);
  EXPECT_TRUE(GetWindowLongPtr(Root->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
  SetBufferRoot(Root, true);
  EXPECT_FALSE(GetWindowLongPtr(Root->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
}

TEST_F(QuickPaint, DisplayMetricsScaleOnceAndAFollowingFontKeepsItsParentsHeight) {
  auto* inner = new TPanelBox(Form, clLime);
  inner->SetBounds(20, 20, 50, 50);
  inner->SetParent(Root);
  Root->QuickFont().SetHeight(12);
  inner->QuickFont();
  inner->SetParentFont(true);
  // The message makes the child take the parent's font height, so both stand at 12 before anything
  // is scaled.
  inner->Perform(CM_PARENTFONTCHANGED, 0, 0);
  ASSERT_EQ(inner->QuickFont().Height(), 12);
  ApplyDispMetrics(0, 144, 0, 0, 0);
  ApplyPopupDispMetrics(Root);
  // The second call must change nothing: with the factor 1.5 applied twice the width would be 675
  // and not 450.
  ApplyPopupDispMetrics(Root);
  EXPECT_EQ(Root->Width(), 450) << "scaled by 144 / 96 once";
  // The position goes from 20 to 30 and the size from 50 to 75, which puts the far edges at 105.
  EXPECT_EQ(inner->BoundsRect(), (TRect{30, 30, 105, 105}));
  EXPECT_EQ(GetControlDispMetrics(inner), PopupDispMetrics) << "attached to the children too";
  EXPECT_EQ(Root->QuickFont().Height(), 18);
  // 12 * 1.5 = 18. If the following font were scaled again after taking the parent's new height,
  // it would end at 27.
  EXPECT_EQ(inner->QuickFont().Height(), 18) << "the following font took the parent's height";
  EXPECT_TRUE(inner->ParentFont());
}

}  // namespace
}  // namespace kw
