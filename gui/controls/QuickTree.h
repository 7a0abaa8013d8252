// The toolkit's tree view. TVirtualDrawTree is an owner-drawn tree of nodes that carry user
// data of a set size and are told their children only when first expanded; one column, a
// default and per-node heights, a focused, a top and a hot node, sorting and vertical
// offsets. TQuickTree hands its vertical scrolling to a linked toolkit scroller, pans by
// touch, treats the right arrow as a click or an expansion, and paints a node elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/QuickControl.h"

namespace kw {

class TDIB;
class TQuickScroller;
class TCanvas;

struct TVirtualNode {
  TVirtualNode* Parent = nullptr;
  std::vector<std::unique_ptr<TVirtualNode>> Children;
  uint32_t Index = 0;  // among its siblings
  int32_t NodeHeight = 0;
  bool Expanded = false;
  bool HasChildren = false;  // children may come from OnInitChildren
  bool ChildrenInitialized = false;
  std::vector<uint8_t> Data;
  uint32_t ChildCount() const { return uint32_t(Children.size()); }
};

enum class TVTNodeAttachMode : uint8_t { amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };
// The tree's states: tsUpdating holds while updates are suspended; the scroll range is not
// updated then.
constexpr uint32_t tsUpdating = 0x1;

using TVTInitChildrenEvent = TEvent<TObject*, TVirtualNode*, uint32_t&>;
using TVTCompareEvent = TEvent<TObject*, TVirtualNode*, TVirtualNode*, int32_t&>;
using TVTChangeEvent = TEvent<TObject*, TVirtualNode*>;
using TVTBeforeItemPaintEvent = TEvent<TObject*, TCanvas*, TVirtualNode*, const TRect&, bool&>;
// A node's full width in pixels (the tree's client width when nobody answers).
using TVTGetNodeWidthEvent = TEvent<TObject*, TVirtualNode*, int32_t&>;
// The hot node changed: the one before and the new one (either may be null).
using TVTHotChangeEvent = TEvent<TObject*, TVirtualNode*, TVirtualNode*>;
// The tree's part below its rows; handled: the owner painted it.
using TVTPaintBackgroundEvent = TEvent<TObject*, TCanvas*, const TRect&, bool&>;

class TVirtualDrawTree : public TQuickCustomControl {
 public:
  explicit TVirtualDrawTree(TComponent* owner);
  ~TVirtualDrawTree() override;

  uint32_t NodeDataSize = 0;
  int32_t DefaultNodeHeight = 18;
  int32_t BottomSpace = 0;
  bool HotTrack = false;
  TVTInitChildrenEvent OnInitChildren;
  TVTCompareEvent OnCompareNodes;
  TVTChangeEvent OnFocusChanged;
  TVTBeforeItemPaintEvent OnBeforeItemPaint;
  TVTGetNodeWidthEvent OnGetNodeWidth;
  TVTHotChangeEvent OnHotChange;
  TVTPaintBackgroundEvent OnPaintBackground;
  // Told of every node going away (children first), so the owner can release its data.
  TVTChangeEvent OnFreeNode;
  // Told before a node opens (its children not read yet) and after it opened or closed.
  TVTChangeEvent OnExpanding;
  TVTChangeEvent OnExpandedChange;

  TVirtualNode* RootNode() { return &fRoot; }
  uint32_t TreeStates() const { return fStates; }
  void* GetNodeData(TVirtualNode* node) { return node && !node->Data.empty() ? node->Data.data() : nullptr; }
  int32_t GetNodeLevel(const TVirtualNode* node) const;

  // ---- building ----
  void SetRootNodeCount(uint32_t count);
  TVirtualNode* AddChild(TVirtualNode* parent);
  TVirtualNode* InsertNode(TVirtualNode* node, TVTNodeAttachMode mode);
  void DeleteNode(TVirtualNode* node);
  void DeleteChildren(TVirtualNode* node);
  void Clear();
  void SetNodeHeight(TVirtualNode* node, int32_t height);
  void SetExpanded(TVirtualNode* node, bool expanded);
  void SetHasChildren(TVirtualNode* node, bool on);
  // Sorts the children of the node (the root when null) by OnCompareNodes, keeping equal ones
  // in order; with recursive, every level below too.
  void Sort(TVirtualNode* node, bool recursive = false);
  void BeginUpdate();
  void EndUpdate();

  // ---- walking ----
  TVirtualNode* GetFirst() const;
  TVirtualNode* GetNext(TVirtualNode* node) const;
  TVirtualNode* GetPrevious(TVirtualNode* node) const;
  TVirtualNode* GetFirstVisible() const;
  TVirtualNode* GetNextVisible(TVirtualNode* node) const;
  TVirtualNode* GetPreviousVisible(TVirtualNode* node) const;
  bool IsVisible(const TVirtualNode* node) const;

  // ---- places ----
  // The tree's content height below the node (itself included when it is shown).
  int32_t TotalHeight(const TVirtualNode* node) const;
  // The node's rectangle in client coordinates (empty when it is not shown).
  TRect GetDisplayRect(TVirtualNode* node, bool clip = true);
  TVirtualNode* GetNodeAt(int32_t x, int32_t y);
  TVirtualNode* FocusedNode() const { return fFocused; }
  void SetFocusedNode(TVirtualNode* node);
  TVirtualNode* HotNode() const { return fHot; }
  TVirtualNode* TopNode();
  void SetTopNode(TVirtualNode* node);
  // Scrolls the least that shows the whole row (its top when it is taller than the view).
  void ScrollIntoView(TVirtualNode* node);
  // Hot tracking at a client point ((-1000, -1000): no hot node).
  void HandleHotTrack(int32_t x, int32_t y);
  // The width the node's row needs (OnGetNodeWidth; the client width without it).
  int32_t GetNodeWidth(TVirtualNode* node);
  // The hint of a node: the string stored first in its data.
  virtual std::string GetNodeHint(TVirtualNode* node);

  // ---- offsets ----
  virtual int32_t OffsetY();
  virtual void SetOffsetY(int32_t value);
  virtual void UpdateVerticalScrollBar();
  virtual int32_t HorizontalExtent() { return ClientWidth(); }

  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  // Paints one node into the canvas at the rectangle; answers whether anything was drawn.
  bool PaintNode(TCanvas* canvas, TVirtualNode* node, const TRect& r);
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // The wheel scrolls three rows a notch (with a modifier it is left to the owner's handlers).
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  // The pointer left: no row is hot any more.
  void DoMouseLeave() override;
  void DoSetOffsetY(int32_t value);
  int32_t fOffsetY = 0;
  uint32_t fStates = 0;

 private:
  TVirtualNode fRoot;
  TVirtualNode* fFocused = nullptr;
  TVirtualNode* fHot = nullptr;
  int32_t fUpdateCount = 0;

  std::unique_ptr<TVirtualNode> MakeNode(TVirtualNode* parent);
  void Renumber(TVirtualNode* parent);
  void InitChildren(TVirtualNode* node);
  TVirtualNode* NextNode(TVirtualNode* node, bool visibleOnly) const;
  TVirtualNode* PreviousNode(TVirtualNode* node, bool visibleOnly) const;
  int32_t NodeTop(const TVirtualNode* node) const;
  int32_t Height(const TVirtualNode* node) const { return node->NodeHeight > 0 ? node->NodeHeight : DefaultNodeHeight; }
  void Forget(TVirtualNode* node);
  void FreeNodes(TVirtualNode* node);
  // The first shown row at the client top (null: none) and its top in client pixels. Kept from
  // the last call while the structure stays, so a paint or a hit test walks only the rows
  // between the last view and this one, not every row above it.
  TVirtualNode* FirstInView(int32_t& top);
  TVirtualNode* fViewNode = nullptr;
  int32_t fViewTop = 0;  // content coordinate
  uint64_t fStructureStamp = 1, fViewStamp = 0;
  int32_t fViewDefaultHeight = 0;
  void StructureChanged();
};

class TQuickTree : public TVirtualDrawTree {
 public:
  explicit TQuickTree(TComponent* owner);
  ~TQuickTree() override;

  TNotifyEvent OnScroll;
  TQuickScroller* LinkedVNumBar() const { return fScroller; }
  void SetLinkedVNumBar(TQuickScroller* scroller);
  void ScrollerChanged(TObject* sender);
  // Paints a node into another bitmap through OnBeforeItemPaint; nothing without it.
  void PaintItemTo(TDIB& dib, TVirtualNode* node, const TRect& rect);

  int32_t OffsetY() override;
  void SetOffsetY(int32_t value) override;
  void UpdateVerticalScrollBar() override;
  int32_t HorizontalExtent() override { return 0; }
  void Dispatch(TMessage& message) override;

 protected:
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int32_t fPanAnchor = 0;
  TQuickScroller* fScroller = nullptr;
};

}  // namespace kw
