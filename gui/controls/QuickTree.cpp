/*
 * Keeps a tree of rows with individual heights, paints the part in view and handles focus, hot
 * tracking, keys, wheel and touch. Changes to the nodes end in StructureChanged, which outdates
 * the remembered first row, brings the scroll range up to date and repaints; between BeginUpdate
 * and EndUpdate the last two wait. Painting and hit testing both start at FirstInView and walk the
 * visible rows from there. Offsets are zero or negative. In TQuickTree a linked scroller holds the
 * position: SetOffsetY only asks it to move, and its change event brings the shown offset back
 * into the tree.
 */
#include "gui/controls/QuickTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Canvas.h"
#include "gui/vcl/Messages.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {
// Scroller flags: smooth, user dragging, and (with 8) the user action ends.
constexpr uint32_t kTreeScrollSmoothDrag = 3, kTreeScrollSmoothDragEnd = 11;
// The point that clears the hot node.
constexpr int32_t kTreeNoHotPoint = -1000;
}  // namespace

// ---- TVirtualDrawTree --------------------------------------------------------------------------

TVirtualDrawTree::TVirtualDrawTree(TComponent* owner) : TQuickCustomControl(owner) {
  // The root is a hidden parent of the top rows. It counts as open and initialised, and
  // SetExpanded refuses to change that.
  fRoot.Expanded = true;
  fRoot.ChildrenInitialized = true;
}

// OnFreeNode hears of the nodes while they all still exist; only then are they released. The kept
// pointers are dropped first, without events.
TVirtualDrawTree::~TVirtualDrawTree() {
  fFocused = fHot = nullptr;
  for (auto& c : fRoot.Children) FreeNodes(c.get());
  fRoot.Children.clear();
}

// Only tells the handler, children before their parent; the memory goes when the owning pointer is
// erased.
void TVirtualDrawTree::FreeNodes(TVirtualNode* node) {
  if (!OnFreeNode) return;
  for (auto& c : node->Children) FreeNodes(c.get());
  OnFreeNode(this, node);
}

// The data block gets its size here, so NodeDataSize has to be set before nodes are made.
std::unique_ptr<TVirtualNode> TVirtualDrawTree::MakeNode(TVirtualNode* parent) {
  auto node = std::make_unique<TVirtualNode>();
  node->Parent = parent;
  node->Data.assign(NodeDataSize, 0);
  return node;
}

// Index must equal the node's place among its parent's children: the walks and DeleteNode use it
// instead of searching.
void TVirtualDrawTree::Renumber(TVirtualNode* parent) {
  for (uint32_t i = 0; i < parent->ChildCount(); ++i) parent->Children[i]->Index = i;
}

// Top rows have level 0; null and the root give 0 too.
int32_t TVirtualDrawTree::GetNodeLevel(const TVirtualNode* node) const {
  int32_t level = 0;
  for (const TVirtualNode* p = node ? node->Parent : nullptr; p && p != &fRoot; p = p->Parent) ++level;
  return level;
}

void TVirtualDrawTree::StructureChanged() {
  // Counted even during an update, since FirstInView must not use a remembered node that may have
  // been deleted.
  ++fStructureStamp;
  if (fUpdateCount > 0) return;
  UpdateVerticalScrollBar();
  Invalidate();
}

void TVirtualDrawTree::BeginUpdate() {
  ++fUpdateCount;
  fStates |= tsUpdating;
}

void TVirtualDrawTree::EndUpdate() {
  // A call without a matching BeginUpdate is ignored.
  if (fUpdateCount == 0) return;
  if (--fUpdateCount == 0) {
    // Cleared before StructureChanged, because the scroll range is not updated while this state is
    // set.
    fStates &= ~tsUpdating;
    StructureChanged();
  }
}

void TVirtualDrawTree::SetRootNodeCount(uint32_t count) {
  BeginUpdate();
  while (fRoot.ChildCount() > count) DeleteNode(fRoot.Children.back().get());
  while (fRoot.ChildCount() < count) AddChild(nullptr);
  EndUpdate();
}

TVirtualNode* TVirtualDrawTree::AddChild(TVirtualNode* parent) {
  if (!parent) parent = &fRoot;
  // Only the new last child needs its index: filling a large folder stays linear.
  parent->Children.push_back(MakeNode(parent));
  parent->Children.back()->Index = parent->ChildCount() - 1;
  parent->HasChildren = true;
  // A node given children by hand is not asked for them again through OnInitChildren.
  parent->ChildrenInitialized = true;
  StructureChanged();
  return parent->Children.back().get();
}

TVirtualNode* TVirtualDrawTree::InsertNode(TVirtualNode* node, TVTNodeAttachMode mode) {
  if (!node) node = &fRoot;
  if (mode == TVTNodeAttachMode::amAddChildLast) return AddChild(node);
  TVirtualNode* parent = mode == TVTNodeAttachMode::amAddChildFirst ? node : node->Parent;
  // Nothing can stand beside the root, so those modes return null for it.
  if (!parent) return nullptr;
  // Beside a node of index 2, amInsertBefore puts the new one at 2 and moves the old one to 3;
  // inserting after it uses 3.
  const uint32_t at = mode == TVTNodeAttachMode::amAddChildFirst ? 0
                      : mode == TVTNodeAttachMode::amInsertBefore ? node->Index
                                                                  : node->Index + 1;
  parent->Children.insert(parent->Children.begin() + at, MakeNode(parent));
  parent->HasChildren = true;
  parent->ChildrenInitialized = true;
  Renumber(parent);
  StructureChanged();
  return parent->Children[at].get();
}

// Pointers the tree keeps to a node going away (or below it) are cleared.
void TVirtualDrawTree::Forget(TVirtualNode* node) {
  // Climbing from the kept pointer costs only the depth of the tree, however many rows lie below
  // node. The focus is dropped without OnFocusChanged.
  for (TVirtualNode* p = fFocused; p; p = p->Parent)
    if (p == node) {
      fFocused = nullptr;
      break;
    }
  for (TVirtualNode* p = fHot; p; p = p->Parent)
    if (p == node) {
      // Whoever shows something for the hot row hears it go, while the row is still there.
      TVirtualNode* before = fHot;
      fHot = nullptr;
      if (OnHotChange) OnHotChange(this, before, nullptr);
      break;
    }
}

void TVirtualDrawTree::DeleteNode(TVirtualNode* node) {
  if (!node || node == &fRoot || !node->Parent) return;
  // Forget and FreeNodes need the node alive, so both come before the erase that releases it.
  Forget(node);
  FreeNodes(node);
  TVirtualNode* parent = node->Parent;
  parent->Children.erase(parent->Children.begin() + node->Index);
  Renumber(parent);
  if (parent->Children.empty() && parent != &fRoot) parent->HasChildren = false;
  StructureChanged();
}

// Null means the whole tree. The node's HasChildren and ChildrenInitialized stay as they were, so
// one already initialised is not asked for children again until SetHasChildren turns that on.
void TVirtualDrawTree::DeleteChildren(TVirtualNode* node) {
  if (!node) node = &fRoot;
  for (auto& c : node->Children) {
    Forget(c.get());
    FreeNodes(c.get());
  }
  node->Children.clear();
  StructureChanged();
}

void TVirtualDrawTree::Clear() {
  DeleteChildren(&fRoot);
  fOffsetY = 0;
}

void TVirtualDrawTree::SetNodeHeight(TVirtualNode* node, int32_t height) {
  if (!node) return;
  // A new height moves all rows below, so it counts as a change of structure and outdates the
  // remembered first row.
  node->NodeHeight = height;
  StructureChanged();
}

void TVirtualDrawTree::SetHasChildren(TVirtualNode* node, bool on) {
  if (!node) return;
  node->HasChildren = on;
  // Children can be announced without being made: OnInitChildren is then asked when the node is
  // first expanded.
  if (on && node->Children.empty()) node->ChildrenInitialized = false;
  Invalidate();
}

void TVirtualDrawTree::InitChildren(TVirtualNode* node) {
  if (node->ChildrenInitialized) return;
  // Set before the event, so that a handler leading back here does not start a second round.
  node->ChildrenInitialized = true;
  uint32_t count = 0;
  if (OnInitChildren) OnInitChildren(this, node, count);
  // The count is the number of children the node has afterwards: those the handler added
  // itself are not made again.
  while (node->ChildCount() < count) node->Children.push_back(MakeNode(node));
  // Nodes made in the loop above have no index yet. The repaint is left to the caller.
  Renumber(node);
  node->HasChildren = !node->Children.empty();
}

void TVirtualDrawTree::SetExpanded(TVirtualNode* node, bool expanded) {
  if (!node || node == &fRoot || node->Expanded == expanded) return;
  if (expanded && OnExpanding) OnExpanding(this, node);
  if (expanded) InitChildren(node);
  else Forget(node->Children.empty() ? nullptr : node->Children.front().get());
  const bool was = node->Expanded;
  // A node that turns out to have no children stays closed, and OnExpandedChange is not raised for
  // it.
  node->Expanded = expanded && !node->Children.empty();
  StructureChanged();
  if (node->Expanded != was && OnExpandedChange) OnExpandedChange(this, node);
}

// Sorts the children that exist now; rows that compare equal keep their order. The handler must
// order consistently, as std::stable_sort requires. Each level ends in StructureChanged, so a
// recursive sort of a large tree is best put between BeginUpdate and EndUpdate.
void TVirtualDrawTree::Sort(TVirtualNode* node, bool recursive) {
  if (!node) node = &fRoot;
  if (OnCompareNodes)
    std::stable_sort(node->Children.begin(), node->Children.end(), [this](const auto& a, const auto& b) {
      int32_t result = 0;
      OnCompareNodes(this, a.get(), b.get(), result);
      return result < 0;
    });
  Renumber(node);
  if (recursive)
    for (auto& c : node->Children) Sort(c.get(), true);
  StructureChanged();
}

// ---- walking -----------------------------------------------------------------------------------

TVirtualNode* TVirtualDrawTree::GetFirst() const {
  return fRoot.Children.empty() ? nullptr : fRoot.Children.front().get();
}

// The walks in tree order; the visible ones skip the children of collapsed nodes.
TVirtualNode* TVirtualDrawTree::NextNode(TVirtualNode* node, bool visibleOnly) const {
  if (!node) return nullptr;
  if ((node->Expanded || !visibleOnly) && !node->Children.empty()) return node->Children.front().get();
  // Without children to enter, it climbs until some ancestor has a following sibling: after the
  // last child of a node comes that node's next sibling.
  for (TVirtualNode* n = node; n && n != &fRoot; n = n->Parent) {
    TVirtualNode* p = n->Parent;
    if (p && n->Index + 1 < p->ChildCount()) return p->Children[n->Index + 1].get();
  }
  return nullptr;
}

TVirtualNode* TVirtualDrawTree::PreviousNode(TVirtualNode* node, bool visibleOnly) const {
  if (!node || node == &fRoot) return nullptr;
  TVirtualNode* p = node->Parent;
  // A first child is preceded by its parent, except that the hidden root is not handed out.
  // Otherwise the row before is the last, deepest one under the previous sibling.
  if (node->Index == 0) return p == &fRoot ? nullptr : p;
  TVirtualNode* n = p->Children[node->Index - 1].get();
  while ((n->Expanded || !visibleOnly) && !n->Children.empty()) n = n->Children.back().get();
  return n;
}

TVirtualNode* TVirtualDrawTree::GetNext(TVirtualNode* node) const { return NextNode(node, false); }
TVirtualNode* TVirtualDrawTree::GetPrevious(TVirtualNode* node) const { return PreviousNode(node, false); }

// Visible means that all ancestors are expanded; the row may still be scrolled out of view.
bool TVirtualDrawTree::IsVisible(const TVirtualNode* node) const {
  if (!node || node == &fRoot) return false;
  for (const TVirtualNode* p = node->Parent; p && p != &fRoot; p = p->Parent)
    if (!p->Expanded) return false;
  return true;
}

TVirtualNode* TVirtualDrawTree::GetFirstVisible() const { return GetFirst(); }

TVirtualNode* TVirtualDrawTree::GetNextVisible(TVirtualNode* node) const { return NextNode(node, true); }
TVirtualNode* TVirtualDrawTree::GetPreviousVisible(TVirtualNode* node) const { return PreviousNode(node, true); }

// ---- places ------------------------------------------------------------------------------------

int32_t TVirtualDrawTree::TotalHeight(const TVirtualNode* node) const {
  int32_t h = node == &fRoot ? 0 : Height(node);
  if (node == &fRoot || node->Expanded)
    for (const auto& c : node->Children) h += TotalHeight(c.get());
  return h;
}

// Measured from the top of the content by walking all rows before it, so the cost grows with the
// position. A node inside a collapsed one would give the full height, hence the IsVisible tests in
// the callers.
int32_t TVirtualDrawTree::NodeTop(const TVirtualNode* node) const {
  int32_t y = 0;
  for (TVirtualNode* n = GetFirstVisible(); n && n != node; n = GetNextVisible(n)) y += Height(n);
  return y;
}

// With NodeTop 100 and an offset of -30 the row starts at 70. An empty rectangle means that the
// node is hidden or, with clip, outside the view.
TRect TVirtualDrawTree::GetDisplayRect(TVirtualNode* node, bool clip) {
  if (!IsVisible(node)) return {};
  const int32_t top = NodeTop(node) + fOffsetY;
  TRect r{0, top, ClientWidth(), top + Height(node)};
  if (clip) {
    r.Top = std::max(r.Top, 0);
    r.Bottom = std::min(r.Bottom, ClientHeight());
    if (r.Bottom <= r.Top) return {};
  }
  return r;
}

// Finds the row at the top edge, starting from the one found last time, so small scroll steps cost
// few rows. With rows of 20, an offset of -50 and a remembered row at 100, it goes back to the row
// at 40 and returns -10 in top.
TVirtualNode* TVirtualDrawTree::FirstInView(int32_t& top) {
  TVirtualNode* n = fViewNode;
  int32_t t = fViewTop;
  // The stamp is compared before the remembered node is touched, as that node may be gone.
  if (!n || fViewStamp != fStructureStamp || fViewDefaultHeight != DefaultNodeHeight) {
    n = GetFirstVisible();
    t = 0;
  }
  const int32_t want = -fOffsetY;
  while (n && t > want) {
    n = GetPreviousVisible(n);
    if (n) t -= Height(n);
  }
  if (!n) {
    n = GetFirstVisible();
    t = 0;
  }
  while (n && t + Height(n) <= want) {
    TVirtualNode* next = GetNextVisible(n);
    // When the rows end above the edge, the last one is the result.
    if (!next) break;
    t += Height(n);
    n = next;
  }
  fViewNode = n;
  fViewTop = t;
  fViewStamp = fStructureStamp;
  fViewDefaultHeight = DefaultNodeHeight;
  top = t + fOffsetY;
  return n;
}

// Null outside the client area and below the last row; HandleHotTrack relies on this to clear the
// hot row for the point -1000.
TVirtualNode* TVirtualDrawTree::GetNodeAt(int32_t x, int32_t y) {
  if (x < 0 || x >= ClientWidth() || y < 0 || y >= ClientHeight()) return nullptr;
  int32_t top = 0;
  for (TVirtualNode* n = FirstInView(top); n; n = GetNextVisible(n)) {
    const int32_t h = Height(n);
    if (y >= top && y < top + h) return n;
    top += h;
  }
  return nullptr;
}

void TVirtualDrawTree::SetFocusedNode(TVirtualNode* node) {
  if (node == fFocused) return;
  fFocused = node;
  Invalidate();
  if (OnFocusChanged) OnFocusChanged(this, node);
}

TVirtualNode* TVirtualDrawTree::TopNode() { return GetNodeAt(0, 0); }

void TVirtualDrawTree::SetTopNode(TVirtualNode* node) {
  // The offset is held to the scroll range, so a row near the end may stop short of the top edge.
  if (IsVisible(node)) SetOffsetY(-NodeTop(node));
}

void TVirtualDrawTree::HandleHotTrack(int32_t x, int32_t y) {
  TVirtualNode* node = HotTrack ? GetNodeAt(x, y) : nullptr;
  if (node == fHot) return;
  TVirtualNode* before = fHot;
  // Stored before the event, so a handler that asks for the hot row gets the new one.
  fHot = node;
  Invalidate();
  if (OnHotChange) OnHotChange(this, before, node);
}

int32_t TVirtualDrawTree::GetNodeWidth(TVirtualNode* node) {
  int32_t width = ClientWidth();
  if (node && node != &fRoot && OnGetNodeWidth) OnGetNodeWidth(this, node, width);
  return width;
}

std::string TVirtualDrawTree::GetNodeHint(TVirtualNode* node) {
  // Holds only for trees whose node data begins with a constructed std::string; data too small for
  // one gives an empty text.
  auto* text = static_cast<std::string*>(GetNodeData(node));
  return text && NodeDataSize >= sizeof(std::string) ? *text : std::string();
}

// ---- offsets -----------------------------------------------------------------------------------

int32_t TVirtualDrawTree::OffsetY() { return fOffsetY; }

// Measured against OffsetY(), where the view is going: during a linked scroller's glide the
// shown offset would leave the row short by the glide's remaining distance.
void TVirtualDrawTree::ScrollIntoView(TVirtualNode* node) {
  if (!IsVisible(node)) return;
  const int32_t top = NodeTop(node), bottom = top + Height(node), offset = OffsetY();
  // Moves no further than needed: with a client height of 100, a row from 180 to 200 gives an
  // offset of -100 and ends at the lower edge. A row already in view moves nothing.
  if (top + offset < 0) SetOffsetY(-top);
  else if (bottom + offset > ClientHeight()) SetOffsetY(ClientHeight() - bottom);
}

void TVirtualDrawTree::DoSetOffsetY(int32_t value) {
  // With a client height of 100, rows of 260 and a BottomSpace of 10 the lowest offset is -170.
  // Content that fits gives 0 and cannot scroll.
  const int32_t lowest = std::min(0, ClientHeight() - TotalHeight(&fRoot) - BottomSpace);
  value = std::clamp(value, lowest, 0);
  if (value == fOffsetY) return;
  fOffsetY = value;
  Invalidate();
}

void TVirtualDrawTree::SetOffsetY(int32_t value) { DoSetOffsetY(value); }

// This toolkit shows no system scroll bar: the own offset is only kept in range.
void TVirtualDrawTree::UpdateVerticalScrollBar() { DoSetOffsetY(fOffsetY); }

// ---- painting and input ------------------------------------------------------------------------

bool TVirtualDrawTree::PaintNode(TCanvas* canvas, TVirtualNode* node, const TRect& r) {
  if (!OnBeforeItemPaint) return false;
  bool customDraw = false;
  OnBeforeItemPaint(this, canvas, node, r, customDraw);
  return true;
}

void TVirtualDrawTree::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  int32_t top = 0;
  const int32_t w = ClientWidth(), h = ClientHeight();
  // The first row may start above the client area, so top can be negative here.
  for (TVirtualNode* n = FirstInView(top); n && top < h; n = GetNextVisible(n)) {
    const int32_t nh = Height(n);
    if (top + nh > 0) PaintNode(&Canvas(), n, {0, top, w, top + nh});
    top += nh;
  }
  // Below the last row the owner paints, or the tree shows its colour, as an empty tree does
  // all over.
  if (top < h) {
    const TRect below{0, std::max(top, 0), w, h};
    bool handled = false;
    if (OnPaintBackground) OnPaintBackground(this, &Canvas(), below, handled);
    if (!handled) dib->FillRect(below, SwapRBOpaque(ColorToRGB(Color())), 256);
  }
}

void TVirtualDrawTree::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    if (TVirtualNode* node = GetNodeAt(x, y)) {
      SetFocusedNode(node);
      // The first press of a double click has already focused the row; the second one toggles it.
      if (shift & ssDouble) SetExpanded(node, !node->Expanded);
    }
  }
  TQuickCustomControl::MouseDown(button, shift, x, y);
}

void TVirtualDrawTree::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (HotTrack) HandleHotTrack(x, y);
  TQuickCustomControl::MouseMove(shift, x, y);
}

void TVirtualDrawTree::DoMouseLeave() {
  // While a control holds the mouse, the hot row stays although the pointer has left.
  if (HotTrack && !MouseCaptureControl()) HandleHotTrack(kTreeNoHotPoint, kTreeNoHotPoint);
  TQuickCustomControl::DoMouseLeave();
}

void TVirtualDrawTree::KeyDown(uint16_t& key, TShiftState shift) {
  TVirtualNode* f = fFocused;
  switch (key) {
    case VK_DOWN: SetFocusedNode(f ? (GetNextVisible(f) ? GetNextVisible(f) : f) : GetFirstVisible()); break;
    case VK_UP: SetFocusedNode(f ? (GetPreviousVisible(f) ? GetPreviousVisible(f) : f) : GetFirstVisible()); break;
    case VK_LEFT:
      // An open row closes first; the next press goes to its parent. A top row has none to go to.
      if (f && f->Expanded) SetExpanded(f, false);
      else if (f && f->Parent != &fRoot) SetFocusedNode(f->Parent);
      break;
    case VK_RIGHT:
      if (f && !f->Expanded) SetExpanded(f, true);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      // A page is the rows the view shows, less one kept for orientation.
      const int32_t rows = std::max(1, ClientHeight() / std::max(1, DefaultNodeHeight) - 1);
      TVirtualNode* n = f ? f : GetFirstVisible();
      for (int32_t i = 0; n && i < rows; ++i) {
        TVirtualNode* next = key == VK_NEXT ? GetNextVisible(n) : GetPreviousVisible(n);
        if (!next) break;
        n = next;
      }
      SetFocusedNode(n);
      break;
    }
    case VK_HOME: SetFocusedNode(GetFirstVisible()); break;
    case VK_END: {
      TVirtualNode* n = f ? f : GetFirstVisible();
      while (n && GetNextVisible(n)) n = GetNextVisible(n);
      SetFocusedNode(n);
      break;
    }
    default: TQuickCustomControl::KeyDown(key, shift); return;
  }
  // The row the keys moved to is followed on screen.
  if (fFocused && fFocused != f) ScrollIntoView(fFocused);
  // Tells the caller that the key was used, even where the focus could not move.
  key = 0;
}

bool TVirtualDrawTree::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if (TQuickCustomControl::DoMouseWheel(shift, delta, mousePos)) return true;
  if (shift & (ssShift | ssCtrl | ssAlt | ssDouble)) return false;
  // One wheel notch is 120 and moves three default rows. OffsetY gives the target, so quick
  // notches add up even while a linked scroller is still gliding.
  SetOffsetY(OffsetY() + delta * 3 * DefaultNodeHeight / 120);
  return true;
}

void TVirtualDrawTree::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Without this a dialog would take the arrow keys to move between its controls.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_SIZE:
      TQuickCustomControl::Dispatch(m);
      // After the inherited call, so that the range is worked out from the new client height.
      UpdateVerticalScrollBar();
      return;
    default: break;
  }
  TQuickCustomControl::Dispatch(m);
}

// ---- TQuickTree --------------------------------------------------------------------------------

TQuickTree::TQuickTree(TComponent* owner) : TVirtualDrawTree(owner) {
  Touch.InteractiveGestures = igPan;
  Touch.InteractiveGestureOptions = igoPanSingleFingerVertical;
  Touch.TabletOptions = toPressAndHold;
}

TQuickTree::~TQuickTree() {
  if (fScroller) {
    // The scroller is not owned and may live on, so its event must no longer point to this tree.
    fScroller->OnChange = {};
    fScroller->RemoveFreeNotification(this);
  }
}

// Takes over the scroller's OnChange for the tree; null unlinks. The free notification lets
// Notification drop the pointer if the scroller goes first.
void TQuickTree::SetLinkedVNumBar(TQuickScroller* scroller) {
  if (fScroller) fScroller->RemoveFreeNotification(this);
  fScroller = scroller;
  if (scroller) {
    scroller->OnChange = MakeEvent<&TQuickTree::ScrollerChanged>(this);
    scroller->FreeNotification(this);
  }
  UpdateVerticalScrollBar();
}

// The scroller is not owned: a freed one is forgotten.
void TQuickTree::Notification(TComponent* component, TOperation operation) {
  TVirtualDrawTree::Notification(component, operation);
  if (operation == TOperation::opRemove && component == fScroller) fScroller = nullptr;
}

// Position is where the scroller is heading, DisplayedPosition where it is now; ScrollerChanged
// uses the latter for drawing.
int32_t TQuickTree::OffsetY() {
  return fScroller ? -int32_t(std::lround(fScroller->Position())) : TVirtualDrawTree::OffsetY();
}

// Does not touch the shown offset, which follows through ScrollerChanged. Without a scroller the
// request is dropped.
void TQuickTree::SetOffsetY(int32_t value) {
  if (!fScroller) return;
  const double p = -double(value);
  // The range is not kept up during an update, so a target beyond the old maximum raises it first;
  // EndUpdate then sets the true range.
  if ((fStates & tsUpdating) && p > fScroller->Max()) {
    fScroller->SetMin(0);
    fScroller->SetMax(p);
  }
  fScroller->ScrollTo(kTreeScrollSmoothDragEnd, p);
}

void TQuickTree::UpdateVerticalScrollBar() {
  int32_t range = std::max(TotalHeight(RootNode()), DefaultNodeHeight) + BottomSpace;
  if (!fScroller || (fStates & tsUpdating)) return;
  fScroller->SetMin(0);
  // Rows of 500, a BottomSpace of 10 and a client height of 200 give a maximum of 310, which
  // matches the lowest offset of -310 in DoSetOffsetY.
  fScroller->SetMax(std::max(0, range - ClientHeight()));
}

void TQuickTree::ScrollerChanged(TObject*) {
  if (!fScroller) return;
  const double shown = fScroller->DisplayedPosition();
  DoSetOffsetY(-int32_t(std::lround(shown)));
  if (HotTrack && !MouseCaptureControl()) {
    // During a glide rows run past under a still pointer, so none is hot. At rest the row now
    // under the pointer is looked up, as no mouse move will announce it.
    if (shown != fScroller->Position()) {
      HandleHotTrack(kTreeNoHotPoint, kTreeNoHotPoint);
    } else {
      TPoint p;
      GetCursorPos(p);
      p = ScreenToClient(p);
      if (p.X >= 0 && p.Y >= 0 && p.X < ClientWidth() && p.Y < ClientHeight()) HandleHotTrack(p.X, p.Y);
    }
  }
  if (OnScroll) OnScroll(this);
}

// Borrows the tree's canvas to paint one row into another bitmap. The bitmap is set in two places,
// and both must be put back, or the next painting would go to the wrong target.
void TQuickTree::PaintItemTo(TDIB& dib, TVirtualNode* node, const TRect& rect) {
  if (!OnBeforeItemPaint) return;
  TQuickControlCanvasEx& canvas = Canvas();
  TDIB* before = canvas.DIB;
  canvas.DIB = &dib;
  canvas.SetBitmap(&dib);
  bool customDraw = false;
  OnBeforeItemPaint(this, &canvas, node, rect, customDraw);
  canvas.SetBitmap(before);
  canvas.DIB = before;
}

void TQuickTree::DoGesture(const TGestureEventInfo& info, bool& handled) {
  if (info.GestureID != GID_PAN || !fScroller) {
    TVirtualDrawTree::DoGesture(info, handled);
    return;
  }
  // The anchor keeps the content under the finger: an offset of -100 at Y 300 gives -400, and
  // moving to 280 asks for position 120.
  if (info.Flags & GF_BEGIN) fPanAnchor = OffsetY() - info.Location.Y;
  else if (info.Flags & GF_END) fScroller->Changed();
  else fScroller->ScrollTo(kTreeScrollSmoothDrag, -double(fPanAnchor + info.Location.Y));
  handled = true;
}

void TQuickTree::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
      // The right arrow is taken here, before KeyDown can see it: a row that can open is expanded,
      // and one without children acts as if it had been clicked.
      if (m.WParam != VK_RIGHT) break;
      // A held key repeats: only its first press acts.
      if (!(m.LParam & (intptr_t(1) << 30))) {
        if (TVirtualNode* node = FocusedNode()) {
          if (node->Children.empty() && !node->HasChildren) {
            const TRect r = GetDisplayRect(node);
            // X goes in the low word and Y in the high word, as mouse messages carry them. The
            // unsigned shift keeps the bits of a negative top: -10 becomes 0xFFF6.
            const intptr_t at = intptr_t((uint32_t(r.Top) << 16) | (uint32_t(r.Left) & 0xFFFF));
            // Posted rather than called, so the click is handled after this key message has
            // finished.
            PostMessage(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessage(Handle(), WM_LBUTTONUP, 0, at);
          } else if (!node->Expanded) {
            SetExpanded(node, true);
          }
        }
      }
      // Repeats of a held key end here as well and do not reach the inherited handling.
      m.Result = 0;
      return;
    case WM_GESTURENOTIFY:
      if (fScroller) fScroller->Changed();
      break;
    default: break;
  }
  TVirtualDrawTree::Dispatch(m);
}

}  // namespace kw
