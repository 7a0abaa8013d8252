// Layout of controls: alignment with margins and padding (held while disabled), anchors,
// constraints, scaling, and the colour, font and hint a child takes from its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/vcl/Form.h"
#include "gui/vcl/GraphicControl.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// A borderless 400 by 300 form at the origin, so the form's bounds are also the space its children
// are laid out in, and the expected rectangles can be worked out directly. The form owns every
// control the helpers create; tests must not delete them.
class ControlLayout : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    delete Form;
    TWinFixture::TearDown();
  }
  TControl* Windowless(int32_t l, int32_t t, int32_t w, int32_t h) {
    auto* c = new TGraphicControl(Form);
    c->SetBounds(l, t, w, h);
    c->SetParent(Form);
    return c;
  }
  // Without a parent argument the control sits directly on the form. The form stays the owner even
  // when another control is the parent, so nesting does not change who frees it.
  TWinControl* Windowed(int32_t l, int32_t t, int32_t w, int32_t h, TWinControl* parent = nullptr) {
    auto* c = new TCustomControl(Form);
    c->SetBounds(l, t, w, h);
    c->SetParent(parent ? parent : Form);
    return c;
  }
  TForm* Form = nullptr;
};

TEST_F(ControlLayout, TopAlignedChildrenStackInCreationOrderAndClientFillsTheRestWithMargins) {
  Form->Padding().SetBounds(4, 4, 4, 4);
  TControl* a = Windowless(0, 0, 50, 30);
  a->SetAlign(TAlign::alTop);
  TWinControl* b = Windowed(0, 0, 50, 40);
  b->SetAlign(TAlign::alTop);
  b->SetAlignWithMargins(true);
  b->Margins().SetBounds(2, 3, 5, 7);
  TControl* rest = Windowless(10, 10, 10, 10);
  rest->SetAlign(TAlign::alClient);
  // Created after the client-aligned control, yet it still takes its 20 pixels first: alClient
  // gets what the other alignments leave, whatever the creation order.
  TControl* bottom = Windowless(0, 0, 60, 20);
  bottom->SetAlign(TAlign::alBottom);

  EXPECT_EQ(a->BoundsRect(), (TRect{4, 4, 396, 34}));
  // b sits below a, inset by its margins, which it takes from the space.
  EXPECT_EQ(b->BoundsRect(), (TRect{4 + 2, 34 + 3, 396 - 5, 34 + 3 + 40}));
  // The padding puts the lower limit at 300 - 4 = 296, and the height of 20 gives the top, 276.
  EXPECT_EQ(bottom->BoundsRect(), (TRect{4, 276, 396, 296}));
  // Starts at 84 rather than 77 because the lower margin of b, 7, is taken from the space as well.
  EXPECT_EQ(rest->BoundsRect(), (TRect{4, 34 + 3 + 40 + 7, 396, 276}));

  // A change of the parent's size lays them out again.
  Form->SetBounds(0, 0, 500, 400);
  EXPECT_EQ(a->BoundsRect(), (TRect{4, 4, 496, 34}));
  EXPECT_EQ(bottom->BoundsRect(), (TRect{4, 376, 496, 396}));
  EXPECT_EQ(rest->Height(), 376 - 84);
}

TEST_F(ControlLayout, LeftAndRightAlignedChildrenTakeTheSidesAndCustomOnesAskTheEvent) {
  TControl* l = Windowless(0, 0, 30, 10);
  l->SetAlign(TAlign::alLeft);
  TControl* r = Windowless(0, 0, 20, 10);
  r->SetAlign(TAlign::alRight);
  TControl* custom = Windowless(0, 0, 10, 10);
  struct TProbe {
    TRect Seen;
    void Position(TWinControl*, TControl*, int32_t& left, int32_t& top, int32_t& w, int32_t& h, TRect& rect,
                  const TAlignInfo&) {
      // Records the space still free when the handler is asked, then places the control relative
      // to it: left becomes 30 + 1 = 31, and with a width of 5 the right edge is 36.
      Seen = rect;
      left = rect.Left + 1;
      top = 7;
      w = 5;
      h = 6;
    }
  } probe;
  // Set before alCustom, since changing the alignment is what lays the control out and calls the
  // handler.
  Form->OnAlignPosition = MakeEvent<&TProbe::Position>(&probe);
  custom->SetAlign(TAlign::alCustom);
  EXPECT_EQ(l->BoundsRect(), (TRect{0, 0, 30, 300}));
  EXPECT_EQ(r->BoundsRect(), (TRect{380, 0, 400, 300}));
  EXPECT_EQ(probe.Seen, (TRect{30, 0, 380, 300})) << "custom alignment sees what the sides left";
  EXPECT_EQ(custom->BoundsRect(), (TRect{31, 7, 36, 13}));
}

TEST_F(ControlLayout, AnchorsKeepTheDistancesToTheParentsSides) {
  TControl* right = Windowless(300, 10, 50, 20);
  // Anchored right but not left, so it moves and keeps its width: 100 pixels more in the form take
  // Left from 300 to 400.
  right->SetAnchors(akRight | akTop);
  TWinControl* both = Windowed(20, 40, 100, 20);
  // Anchored on opposite sides, so it is the size that changes: width 100 + 100 = 200, height 20 +
  // 50 = 70.
  both->SetAnchors(akLeft | akRight | akTop | akBottom);
  TControl* plain = Windowless(5, 5, 10, 10);

  Form->SetBounds(0, 0, 500, 350);
  EXPECT_EQ(right->BoundsRect(), (TRect{400, 10, 450, 30})) << "50 pixels from the right edge, as before";
  EXPECT_EQ(both->BoundsRect(), (TRect{20, 40, 220, 110})) << "stretched with the parent";
  EXPECT_EQ(plain->BoundsRect(), (TRect{5, 5, 15, 15}));

  // Now 20 pixels narrower than at the start, so Left is 300 - 20 = 280 and the stretched width is
  // 100 - 20 = 80.
  Form->SetBounds(0, 0, 380, 300);
  EXPECT_EQ(right->Left(), 280);
  EXPECT_EQ(both->Width(), 80);
}

TEST_F(ControlLayout, ConstraintsAndTheResizeEventsHoldTheSize) {
  TWinControl* c = Windowed(0, 0, 50, 50);
  // Minimum width 20, minimum height 30, maximum width 100; a maximum of 0 means no limit.
  c->Constraints().Set(20, 30, 100, 0);
  c->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(c->Width(), 20);
  EXPECT_EQ(c->Height(), 30);
  c->SetBounds(0, 0, 500, 500);
  EXPECT_EQ(c->Width(), 100);
  EXPECT_EQ(c->Height(), 500) << "no maximum height";
  struct TProbe {
    int32_t Resizes = 0;
    void Refuse(TObject*, int32_t&, int32_t&, bool& resize) { resize = false; }
    void Count(TObject*) { ++Resizes; }
  } probe;
  // Attached after the clamped calls above, so only the change to 60 by 60 is counted.
  c->OnResize = MakeEvent<&TProbe::Count>(&probe);
  c->SetBounds(0, 0, 60, 60);
  EXPECT_EQ(probe.Resizes, 1);
  // A refusal drops the whole change: the width stays 60 and OnResize does not fire.
  c->OnCanResize = MakeEvent<&TProbe::Refuse>(&probe);
  c->SetBounds(0, 0, 70, 70);
  EXPECT_EQ(c->Width(), 60);
  EXPECT_EQ(probe.Resizes, 1);
}

TEST_F(ControlLayout, ChangeScaleScalesBoundsRecursively) {
  TWinControl* panel = Windowed(10, 20, 200, 100);
  panel->Padding().SetBounds(2, 2, 2, 2);
  TWinControl* inner = Windowed(4, 6, 50, 30, panel);
  auto* leaf = new TGraphicControl(Form);
  leaf->SetBounds(3, 5, 11, 13);
  leaf->SetParent(inner);
  // Giving the leaf its own height ends its use of the parent's font, and scaling must leave it
  // that way.
  leaf->Font().SetHeight(-12);
  // The factor is 144 / 96 = 1.5. It reaches all levels, and padding and font heights scale along
  // with the bounds.
  Form->ChangeScale(144, 96);
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 600, 450}));
  EXPECT_EQ(panel->BoundsRect(), (TRect{15, 30, 315, 180}));
  EXPECT_EQ(panel->Padding().Left(), 3);
  EXPECT_EQ(inner->BoundsRect(), (TRect{6, 9, 81, 54}));
  // Edges are scaled, so the size follows from them: 5 * 1.5 = 7, (5 + 13) * 1.5 = 27.
  EXPECT_EQ(leaf->BoundsRect(), (TRect{4, 7, 4 + 17, 27}));
  EXPECT_EQ(leaf->Font().Height(), -18);
  EXPECT_FALSE(leaf->ParentFont());
}

TEST_F(ControlLayout, ParentColourFontAndHintFlowDownUntilAChildSetsItsOwn) {
  TWinControl* panel = Windowed(0, 0, 100, 100);
  panel->SetParentColor(true);
  TControl* child = Windowless(0, 0, 10, 10);
  child->SetParent(panel);
  child->SetParentColor(true);
  TControl* own = Windowless(0, 0, 10, 10);
  own->SetParent(panel);
  // Setting a colour directly is enough to stop the parent's colour from reaching this control.
  own->SetColor(clYellow);

  Form->SetColor(clRed);
  EXPECT_EQ(panel->Color(), clRed);
  EXPECT_EQ(child->Color(), clRed) << "through two levels";
  EXPECT_EQ(own->Color(), clYellow);
  EXPECT_TRUE(child->ParentColor());
  // An explicit colour also clears ParentColor, so the later change to green passes this child by.
  child->SetColor(clBlue);
  EXPECT_FALSE(child->ParentColor());
  Form->SetColor(clGreen);
  EXPECT_EQ(child->Color(), clBlue);

  Form->Font().SetName("Liberation Sans");
  Form->Font().SetHeight(-20);
  // The child never set a font, so the form's changes reach it through the panel.
  EXPECT_EQ(child->Font().Name(), "Liberation Sans");
  EXPECT_EQ(child->Font().Height(), -20);
  EXPECT_TRUE(child->ParentFont());

  Form->SetShowHint(true);
  EXPECT_TRUE(child->ShowHint());
  // The bar splits the hint into a short and a long part; text without a bar serves whole as the
  // long hint.
  child->SetHint("Short|The long hint");
  EXPECT_EQ(GetShortHint(child->Hint()), "Short");
  EXPECT_EQ(GetLongHint(child->Hint()), "The long hint");
  EXPECT_EQ(GetLongHint("Both"), "Both");
}

TEST_F(ControlLayout, AnOwnerFreesItsControlsAndTheirWatchersAreTold) {
  std::vector<std::string> events;
  struct TWatcher : TComponent {
    std::vector<std::string>* Events;
    TWatcher(std::vector<std::string>* e) : TComponent(nullptr), Events(e) {}
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == TOperation::opRemove) Events->push_back("lost " + c->Name());
    }
  } watcher(&events);
  // A form apart from the fixture's, so that the test can delete it itself while the watcher is
  // still alive.
  auto* owner = new TForm(nullptr);
  TWinControl* panel = new TCustomControl(owner);
  panel->SetName("panel");
  panel->SetParent(owner);
  TControl* leaf = new TGraphicControl(owner);
  leaf->SetName("leaf");
  // Parent and owner differ here: the panel shows the leaf, but the form owns both, hence two
  // components and one child control.
  leaf->SetParent(panel);
  panel->FreeNotification(&watcher);
  leaf->FreeNotification(&watcher);
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(panel->ControlCount(), 1);
  delete owner;
  // Exactly two entries, with both names found below, means one notice for each control; the order
  // in which they are freed is left open.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(std::find(events.begin(), events.end(), "lost panel"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "lost leaf"), events.end());
}

TEST_F(ControlLayout, WindowedAndWindowlessChildrenShareOneZOrderWindowlessFirst) {
  TWinControl* w1 = Windowed(0, 0, 10, 10);
  TControl* g1 = Windowless(0, 0, 10, 10);
  TWinControl* w2 = Windowed(0, 0, 10, 10);
  TControl* g2 = Windowless(0, 0, 10, 10);
  ASSERT_EQ(Form->ControlCount(), 4);
  // The windowless controls take the low indexes even though they were created in between the
  // windowed ones; within each group creation order holds.
  EXPECT_EQ(Form->Controls(0), g1);
  EXPECT_EQ(Form->Controls(1), g2);
  EXPECT_EQ(Form->Controls(2), w1);
  EXPECT_EQ(Form->Controls(3), w2);
  // Each control moves to the end of its own group only, giving g2, g1, w2, w1: a windowless
  // control cannot rise above a windowed one.
  g1->BringToFront();
  w1->BringToFront();
  EXPECT_EQ(Form->Controls(1), g1);
  EXPECT_EQ(Form->Controls(3), w1);
  Form->Show();
  Pump();
  // The windows follow: w1 is above w2.
  EXPECT_EQ(GetWindow(w1->Handle(), GW_HWNDNEXT), w2->Handle());
}

TEST_F(ControlLayout, AlignmentWaitsWhileDisabledAndRunsOnceAtTheLastEnable) {
  auto* top = new TGraphicControl(Form);
  top->SetBounds(0, 0, 10, 30);
  top->SetParent(Form);
  auto* rest = new TGraphicControl(Form);
  rest->SetParent(Form);
  // Disabling nests: two calls need two matching enables before anything is laid out.
  Form->DisableAlign();
  Form->DisableAlign();
  top->SetAlign(TAlign::alTop);
  rest->SetAlign(TAlign::alClient);
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 10, 30})) << "nothing moves while alignment is off";
  // One disable is still outstanding, so the width stays 10.
  Form->EnableAlign();
  EXPECT_TRUE(Form->AlignDisabled());
  EXPECT_EQ(top->Width(), 10);
  // The last enable applies both alignments set in the meantime: top widens to 400 and keeps its
  // height of 30, and rest, which was never given bounds, fills the remainder.
  Form->EnableAlign();
  EXPECT_FALSE(Form->AlignDisabled());
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 400, 30}));
  EXPECT_EQ(rest->BoundsRect(), (TRect{0, 30, 400, 300}));
}

}  // namespace
}  // namespace kw
