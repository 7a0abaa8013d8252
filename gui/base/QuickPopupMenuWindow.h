// One level of an own popup menu: the visible children of one item laid out in columns that
// fit the monitor's work area, painted with the level's look, with a sideways scroll bar when
// the columns are wider than the area. The menu (QuickPopupMenu) creates, orders and closes
// these windows and feeds them input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/QuickMenuProp.h"
#include "gui/base/WPControl.h"

namespace kw {

class TMenuItem;
class TQuickPopupMenu;
class TNumBar;
class TDIB;

struct TMenuInfo {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // client coordinates before the scroll offset
  int32_t Column = 0;
  float ArrowPulse = 0, Hover = 0;
  uint16_t Flags = 0;
  bool Selectable = false;
  uint8_t SeparatorKind = 0;
};

struct TColumnInfo {
  int32_t First = 0, Width = 0, Gap = 0;
};

class TQuickPopupMenuWindow : public TCustomWPForm {
 public:
  TQuickPopupMenuWindow(TQuickPopupMenu* menu, TMenuItem* shownItem, int32_t level, const TQuickMenuProp& props);
  ~TQuickPopupMenuWindow() override;

  // Alignment 0 left, 1 right, 2 centre (the root window's).
  void Layout(int32_t x, int32_t y, int32_t alignment);
  TMenuItem* ItemAt(int32_t x, int32_t y);
  int32_t ColumnAt(int32_t x);
  TRect ItemAreaRect();
  void InvalidateItem(TMenuItem* item);
  void SetHighlight(TMenuItem* item, bool scrollIntoView, bool makeHot);
  TMenuItem* FindItemInAdjacentColumn(TMenuItem* item, int32_t direction);
  void MeasureItem(TMenuItem* item, int32_t& width, int32_t& height);

  TMenuItem* Highlighted() const { return fHighlighted; }
  TMenuItem* LeadsTo() const { return fLeadsTo; }
  void SetLeadsTo(TMenuItem* item) { fLeadsTo = item; }
  TMenuItem* ShownItem() const { return fShownItem; }
  int32_t Level() const { return fLevel; }
  int32_t ColumnCount() const { return int32_t(fColumns.size()); }
  const TMenuInfo& Info(int32_t index) const { return fItems[size_t(index)]; }
  bool GutterShown() const { return fGutterShown; }
  int32_t ScrollOffset() const { return fScrollOffset; }
  TNumBar* ScrollBar() const { return fScrollBar; }
  TQuickMenuProp& Props() { return fProps; }
  // The item's rectangle in screen coordinates, scroll offset applied.
  TRect ItemScreenRect(TMenuItem* item);
  // Forgets the menu (it is closing this window).
  void DetachMenu() { fMenu = nullptr; }

  // Adds the item to those whose hover or arrow still moves (with animations above level 1);
  // whether item animation is on.
  bool AnimateItem(TMenuItem* item);
  // The item's submenu arrow jumps right and back as its submenu opens.
  void StartArrowPulse(TMenuItem* item);
  // The opening sweep: 1 as the window opens (animation level above 2), decaying to 0.
  double Sweep() const { return fSweep; }
  bool ItemAnimating(TMenuItem* item) const;
  // Shows the highlighted item's long hint in the hint bar when it changed.
  void UpdateHint();
  const std::string& LastHint() const { return fLastHint; }
  // The pulse and hover of the item being drawn; the sweep.
  double DrawAnimationOfCurrentItem(float& arrowPulse, float& hover) const;

  // Joins the shared animation timer (fades, item animations and the click flash step there).
  void RegisterAnimation();
  bool Registered() const { return fRegistered; }
  // The opacity the window fades to (at once without composition).
  void SetAlphaTarget(int32_t alpha);
  float TargetAlpha() const { return fTargetAlpha; }
  // Turns the window into the click flash of the item: only that item stays visible, the
  // window leaves the menu, belongs to the application and fades out by itself. False when
  // no flash can show (no composition, no timer, an item of another window, qmfNoAnim, a drag).
  bool StartFlash(TMenuItem* item, bool dragging);
  bool Flashing() const { return fFlash != nullptr; }
  // The item drawn alone into a new 32-bit bitmap of its size, and its top-left corner on the
  // screen (the drag image and the flash); null for an item of another window.
  std::unique_ptr<TDIB> RenderItemImage(TMenuItem* item, TPoint& screen);

  void ScrollBarChange(TObject* sender);
  void ScrollBarSetKnobWidth(TObject* sender, int32_t& width);

 protected:
  void PaintForm(TDIB& dib) override;
  void Dispatch(TMessage& message) override;

 private:
  TQuickPopupMenu* fMenu;
  TMenuItem* fShownItem;
  int32_t fLevel;
  TQuickMenuProp fProps;
  TNumBar* fScrollBar = nullptr;
  TMenuItem* fHighlighted = nullptr;
  TMenuItem* fLeadsTo = nullptr;
  bool fGutterShown = true, fArrowsShown = true;
  std::vector<TColumnInfo> fColumns;
  std::vector<TMenuInfo> fItems;
  int32_t fScrollOffset = 0;
  int32_t fScrollBarHeight = 0;
  bool fRegistered = false;
  float fCurrentAlpha = 255, fTargetAlpha = 255;
  std::unique_ptr<TDIB> fFlash;
  int32_t fFlashSteps = 0;
  double fFlashFactor = 0;
  TRect fFlashRect;
  std::vector<TMenuItem*> fAnimated;
  double fSweep = 0;
  int32_t fDrawingIndex = -1;
  std::string fLastHint;
  double fPulseDecay = 0, fHoverOutDecay = 0, fSweepDecay = 0;

  void AnimationStep();
  void StepItems(int32_t steps);

  bool ValidIndex(int32_t index) const { return index >= 0 && index < int32_t(fItems.size()); }
  int32_t IndexOf(TMenuItem* item) const;
  void ScanGutterAndArrows();
  void DrawItem(TDIB& dib, int32_t index, const TRect& r);
  void DrawItemContent(TDIB& dib, int32_t index, const TRect& r, const TRect& content, uint32_t textColour);
  void DrawGlyph(TDIB& dib, const TRect& r, int32_t index, int32_t opacity, TMenuItem* item, uint32_t colour);
};

// For the item being drawn in the window being drawn (CurrentMenuWindow): its arrow pulse and
// hover, so owner-draw handlers animate like the built-in drawing; the answer is the sweep.
double GetMenuDrawAnimation(float& arrowPulse, float& hover);

// The scroll bar's height and arrow width at a menu scale: rounded and made odd.
int32_t MenuScrollBarHeight(float scale);
int32_t MenuScrollArrowsWidth(float scale);

}  // namespace kw
