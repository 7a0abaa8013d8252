// The tree on a shown window under the headless backend: its scroll range handed to a linked
// scroller, offsets that go through the scroller only, the right arrow held down acting once,
// a node painted into another bitmap, and a pan gesture moving the scroller.
#include "gui/controls/QuickTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"

namespace kw {
namespace {

// Checks the tree in two ways: on a shown form next to a scroller, and as a bare TVirtualDrawTree
// without a window. The fixture's handlers count child requests, record presses and paint rows in
// two colours, and the tests compare those records with the tree's state. Scrolling tests first
// link the scroller, because offsets reach the tree through it. The bare tests attach their own
// log objects and check which events come and in what order.
class QuickTreeTest : public test::TShownRootFixture {
 public:
  void InitChildren(TObject*, TVirtualNode*, uint32_t& count) {
    ++Inits;
    // The tree makes as many children as the handler answers here.
    count = 2;
  }
  void Pressed(TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) { Presses.push_back({x, y}); }
  void BeforeItemPaint(TObject*, TCanvas* canvas, TVirtualNode* node, const TRect& r, bool&) {
    auto* c = static_cast<TQuickControlCanvasEx*>(canvas);
    // The first node gets its own colour, so a single pixel tells which row was painted.
    if (c->DIB) c->DIB->FillRect(r, node == Tree->GetFirst() ? 0xFF2040C0u : 0xFF00FF00u, 256);
  }

 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    Tree = new TQuickTree(Form);
    Tree->SetBounds(10, 10, 200, 100);  // screen (110, 110)
    Tree->SetParent(Root);
    Tree->OnInitChildren = MakeEvent<&QuickTreeTest::InitChildren>(this);
    Tree->OnMouseDown = MakeEvent<&QuickTreeTest::Pressed>(this);
    // Left unlinked, because one test first checks the tree without a scroller.
    Scroller = new TQuickScroller(Form);
    Scroller->SetBounds(220, 10, 16, 100);
    Scroller->SetParent(Root);
    ShowForm();
  }
  TQuickTree* Tree = nullptr;
  TQuickScroller* Scroller = nullptr;
  int Inits = 0;
  std::vector<TPoint> Presses;
};

TEST_F(QuickTreeTest, TheScrollerGetsTheContentBeyondTheClientHeightAndOffsetsNeedIt) {
  Tree->SetRootNodeCount(10);
  Tree->SetOffsetY(-50);
  EXPECT_EQ(Tree->OffsetY(), 0) << "without a linked scroller nothing happens";
  Tree->SetLinkedVNumBar(Scroller);
  struct TCase {
    uint32_t Nodes;
    int32_t BottomSpace;
    double Max;
  };
  // Rows are 18 high and the client 100: 10 rows give 180 - 100 = 80, 3 rows (54) fit and give 0,
  // and 20 more at the bottom give 100.
  const TCase cases[] = {{10, 0, 80}, {3, 0, 0}, {10, 20, 100}, {0, 0, 0}};
  for (const TCase& c : cases) {
    // Set before the node count, so that the range worked out for the new count already includes
    // it.
    Tree->BottomSpace = c.BottomSpace;
    Tree->SetRootNodeCount(c.Nodes);
    EXPECT_EQ(Scroller->Max(), c.Max) << c.Nodes << " nodes, bottom space " << c.BottomSpace;
    EXPECT_EQ(Scroller->Min(), 0);
  }
  Tree->BottomSpace = 0;
  Tree->SetRootNodeCount(10);
  Tree->BeginUpdate();
  Tree->SetRootNodeCount(20);
  EXPECT_EQ(Scroller->Max(), 80) << "no range updates while updating";
  // The range still ends at 80 here, so the scroller has to be widened to 150 to take this offset;
  // EndUpdate then sets the true range, 20 * 18 - 100 = 260.
  Tree->SetOffsetY(-150);
  EXPECT_EQ(Scroller->Max(), 150) << "an offset past the end widens the range meanwhile";
  Tree->EndUpdate();
  EXPECT_EQ(Scroller->Max(), 260);
  // The shown offset reaches its target over time, so the display rectangle is read only after a
  // wait.
  Wait(400);
  EXPECT_EQ(Tree->OffsetY(), -150);
  EXPECT_EQ(Tree->GetDisplayRect(Tree->GetFirst(), false).Top, -150) << "the shown offset arrived";
  // Rows 0 to 7 end at 144 and row 8 covers 144 to 162, so it holds the offset 150.
  EXPECT_EQ(Tree->TopNode(), Tree->RootNode()->Children[8].get()) << "150 / 18: the ninth node at the top";
}

TEST_F(QuickTreeTest, AHeldRightArrowClicksALeafOrExpandsANodeOnce) {
  Tree->SetRootNodeCount(3);
  TVirtualNode* leaf = Tree->RootNode()->Children[1].get();
  TVirtualNode* folder = Tree->RootNode()->Children[2].get();
  // Only marked as having children; InitChildren supplies them when the node is first expanded.
  Tree->SetHasChildren(folder, true);
  Form->SetFocus();
  Tree->SetFocus();
  Settle();
  ASSERT_TRUE(Tree->Focused());
  struct TCase {
    TVirtualNode* Node;
    // Both expected numbers are running totals, as the counters are not cleared between the cases:
    // the folder's one press is still the leaf's.
    size_t Presses;
    int Inits;
  };
  const TCase cases[] = {{leaf, 1, 0}, {folder, 1, 1}};
  for (const TCase& c : cases) {
    Tree->SetFocusedNode(c.Node);
    for (int i = 0; i < 3; ++i) {
      headless::Key(VK_RIGHT, true);  // the second and third downs carry the repeat bit
      Settle();
    }
    // Ends the hold, so that the next case starts with a fresh press and not a repeat.
    headless::Key(VK_RIGHT, false);
    Settle();
    EXPECT_EQ(Presses.size(), c.Presses);
    EXPECT_EQ(Inits, c.Inits);
  }
  ASSERT_EQ(Presses.size(), 1u) << "the leaf was clicked once, the folder only expanded";
  EXPECT_EQ(Presses[0], (TPoint{0, 18})) << "at the top-left of the leaf's rectangle";
  EXPECT_TRUE(folder->Expanded);
  EXPECT_EQ(folder->ChildCount(), 2u);
  // Once the folder is open, the walk over visible nodes goes into its children.
  EXPECT_EQ(Tree->GetNextVisible(folder), folder->Children[0].get());
}

TEST_F(QuickTreeTest, PaintItemToPaintsANodeIntoAnotherBitmapThroughOnBeforeItemPaint) {
  Tree->SetRootNodeCount(2);
  TDIB dib(40, 20, 32);
  // A white ground shows whether the call painted anything; the checks mask out the alpha byte.
  dib.FillRect({0, 0, 40, 20}, 0xFFFFFFFFu, 256);
  Tree->PaintItemTo(dib, Tree->GetFirst(), {0, 0, 40, 20});
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.GetScanLine(0))[0] & 0xFFFFFF, 0xFFFFFFu) << "no handler: nothing";
  Tree->OnBeforeItemPaint = MakeEvent<&QuickTreeTest::BeforeItemPaint>(this);
  Tree->PaintItemTo(dib, Tree->GetFirst(), {0, 0, 40, 20});
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.GetScanLine(10))[20] & 0xFFFFFF, 0x2040C0u);
  EXPECT_EQ(Tree->Canvas().DIB, nullptr) << "the canvas is detached again";
  // The tree's own picture shows both nodes through the same handler.
  TDIB own(200, 100, 32);
  PaintControlInto(Tree, own, 0, 0);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(own.GetScanLine(5))[5] & 0xFFFFFF, 0x2040C0u);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(own.GetScanLine(25))[5] & 0xFFFFFF, 0x00FF00u);
}

TEST_F(QuickTreeTest, APanGestureMovesTheScroller) {
  Tree->SetRootNodeCount(20);
  Tree->SetLinkedVNumBar(Scroller);
  ASSERT_EQ(Scroller->Max(), 260);
  // The tree starts at (110, 110) on the screen and is 100 high, so the pan from 190 to 130 stays
  // inside it.
  headless::MouseMove(150, 190);
  Settle();
  headless::Gesture(GID_PAN, 150, 190, 0, GF_BEGIN);
  Settle();
  headless::Gesture(GID_PAN, 150, 130, 0, 0);
  Settle();
  Wait(400);
  EXPECT_EQ(Scroller->Position(), 60) << "the content follows the finger up by 60";
  headless::Gesture(GID_PAN, 150, 130, 0, GF_END);
  Settle();
  Wait(400);
  EXPECT_EQ(Tree->OffsetY(), -60);
}

// Hit tests start from the rows in view and follow scrolling both ways and changes of rows.
TEST_F(QuickTreeTest, TheRowAtAPointFollowsScrollsDeletionsAndHeights) {
  Tree->SetLinkedVNumBar(Scroller);
  Tree->SetRootNodeCount(1000);
  TVirtualNode* root = Tree->RootNode();
  const int32_t h = Tree->DefaultNodeHeight;
  struct TStep {
    const char* What;
    int32_t Offset;
    int32_t Y;
    uint32_t Row;
  };
  for (const TStep& step : std::vector<TStep>{{"far down", -h * 500, 1, 500},
                                                {"back up", -h * 10, 1, 10},
                                                {"half a row", -h * 10 - h / 2, h / 2 + 1, 11},
                                                {"one page", -h * 10 - 100, 1, uint32_t(10 + 100 / h)}}) {
    SCOPED_TRACE(step.What);
    Tree->SetOffsetY(step.Offset);
    // Nothing waits here, so the hit test has to go by the new offset at once.
    ASSERT_EQ(Tree->OffsetY(), step.Offset);
    EXPECT_EQ(Tree->GetNodeAt(5, step.Y), root->Children[step.Row].get());
  }
  Tree->SetOffsetY(-h * 10);
  TVirtualNode* eleventh = root->Children[11].get();
  Tree->DeleteNode(root->Children[10].get());
  EXPECT_EQ(Tree->GetNodeAt(5, 1), eleventh) << "the row below moves up";
  // Row 0 grows from 18 to 54, so row 8 now starts at 54 + 7 * 18 = 180, just where the view
  // begins.
  Tree->SetNodeHeight(root->Children[0].get(), h * 3);
  EXPECT_EQ(Tree->GetNodeAt(5, 1), root->Children[8].get()) << "a taller row above pushes the rows down";
}

// The owner hears of every node that goes, children first, whichever way it goes; indexes stay
// right through adding, inserting and deleting; children an init handler made itself count.
TEST(QuickTreeNodes, FreedNodesAreToldAndIndexesStayInOrder) {
  // Declared before the tree, because the tree's destructor still calls the handler that writes to
  // it. The nodes are gone by the time they are checked, so their pointers are only compared.
  std::vector<TVirtualNode*> freed;
  struct TLog {
    std::vector<TVirtualNode*>* Freed;
    void Free(TObject*, TVirtualNode* n) { Freed->push_back(n); }
    void Init(TObject* sender, TVirtualNode* n, uint32_t& count) {
      // Adds one child itself but answers two, so the tree has to make only the one still lacking.
      static_cast<TVirtualDrawTree*>(sender)->AddChild(n);
      count = 2;
    }
  } log{&freed};
  {
    TVirtualDrawTree tree(nullptr);
    tree.OnFreeNode = MakeEvent<&TLog::Free>(&log);
    tree.OnInitChildren = MakeEvent<&TLog::Init>(&log);
    for (int i = 0; i < 1000; ++i) tree.AddChild(nullptr);
    TVirtualNode* root = tree.RootNode();
    // Inserting near the front moves every later sibling, so all the indexes behind it have to be
    // renumbered.
    tree.InsertNode(root->Children[10].get(), TVTNodeAttachMode::amInsertBefore);
    for (uint32_t i = 0; i < root->ChildCount(); ++i) ASSERT_EQ(root->Children[i]->Index, i);
    TVirtualNode* folder = root->Children[0].get();
    tree.SetHasChildren(folder, true);
    tree.SetExpanded(folder, true);
    EXPECT_EQ(folder->ChildCount(), 2u) << "one made by the handler, one by the tree";
    TVirtualNode* grandChild = folder->Children[0].get();
    tree.DeleteNode(folder);
    ASSERT_EQ(freed.size(), 3u);
    EXPECT_EQ(freed.front(), grandChild);
    EXPECT_EQ(freed.back(), folder) << "children first";
    for (uint32_t i = 0; i < root->ChildCount(); ++i) ASSERT_EQ(root->Children[i]->Index, i);
    freed.clear();
    tree.DeleteChildren(nullptr);
    // 1000 nodes added and one inserted, less the deleted folder.
    EXPECT_EQ(freed.size(), 1000u);
    freed.clear();
    tree.AddChild(nullptr);
    tree.AddChild(nullptr);
  }
  EXPECT_EQ(freed.size(), 2u) << "the tree's end frees what it still holds";
}

TEST(QuickTreeNodes, ExpandingIsToldBeforeTheChildrenAreReadAndEveryChangeAfterwards) {
  struct TLog {
    std::vector<std::string> Lines;
    // The child count at this moment shows whether the children were already read.
    void Expanding(TObject*, TVirtualNode* n) { Lines.push_back("expanding " + std::to_string(n->ChildCount())); }
    void Changed(TObject*, TVirtualNode* n) { Lines.push_back(n->Expanded ? "opened" : "closed"); }
    void Init(TObject* sender, TVirtualNode* n, uint32_t& count) {
      Lines.push_back("read");
      // Only a node marked as having children gets one.
      if (!n->HasChildren) return;
      static_cast<TVirtualDrawTree*>(sender)->AddChild(n);
      count = 1;
    }
  } log;
  TVirtualDrawTree tree(nullptr);
  tree.OnExpanding = MakeEvent<&TLog::Expanding>(&log);
  tree.OnExpandedChange = MakeEvent<&TLog::Changed>(&log);
  tree.OnInitChildren = MakeEvent<&TLog::Init>(&log);
  TVirtualNode* folder = tree.AddChild(nullptr);
  tree.SetHasChildren(folder, true);
  tree.SetExpanded(folder, true);
  // Expanding an open node must add no line to the log.
  tree.SetExpanded(folder, true);
  tree.SetExpanded(folder, false);
  tree.SetExpanded(folder, true);
  TVirtualNode* empty = tree.AddChild(nullptr);
  tree.SetExpanded(empty, true);
  // The second opening finds the child still there, so it logs "expanding 1" and reads nothing.
  // The unmarked node is asked for children, gets none and logs no change.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"expanding 0", "read", "opened", "closed", "expanding 1", "opened",
                                                  "expanding 0", "read"}))
      << "a node without children stays closed: no change is told";
}

}  // namespace
}  // namespace kw
