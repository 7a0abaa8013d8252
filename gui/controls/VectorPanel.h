// The toolkit's general container: a window control with its own background, border and
// optional caption bar, which collapses to that bar with an animated movement and scrolls its
// children with two scrollers of its own (wheel, middle-button pan, touch, flings, elastic
// ends, page steps). The memo and the grids stand on it and use its scrollers for their
// content.
#pragma once

#include <cstdint>
#include <string>

#include "gui/base/QuickControl.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/BtnFrame.h"

namespace kw {

// A panel's scroller: a number bar with no context menu whose touch input never turns into
// the parent's gestures.
class TQuickScrollBoxScroller : public TNumBar {
 public:
  explicit TQuickScrollBoxScroller(TComponent* owner);
  void Dispatch(TMessage& message) override;
};

enum class TVectorPanelStyle : uint8_t { psDefault, psSober, psSoberFocus, psNoPaint };

using TQuickScrollBoxOptions = uint32_t;
constexpr TQuickScrollBoxOptions sbScrollChildren = 1u << 0, sbInvalidate = 1u << 1, sbPan = 1u << 2,
                                 sbAutoHMax = 1u << 3, sbAutoVMax = 1u << 4, sbPages = 1u << 5,
                                 sbEndless = 1u << 6, sbElastic = 1u << 7, sbInertia = 1u << 8,
                                 sbCollapsible = 1u << 9, sbCollapseArrowOnly = 1u << 10,
                                 sbCollapseNoMoveChildren = 1u << 11, sbCollapseNoHideChildren = 1u << 12,
                                 sbFullCaption = 1u << 13, sbAutoPadding = 1u << 14, sbFormSizer = 1u << 15,
                                 sbCaptionParentCol = 1u << 16, sbParentAlpha = 1u << 17,
                                 sbParentAlphaAlt = 1u << 18, sbSolidBorder = 1u << 19, sbForwardKeys = 1u << 20;

using TOnAdjustScroller = TEvent<TObject*, TNumBar*>;

// "No gradient" for GradColor and the glow colour.
constexpr TColor clNoPanelGradient = 0x1FFFFFFF;

class TCustomVectorPanel : public TExtraQuickCustomControl {
 public:
  explicit TCustomVectorPanel(TComponent* owner);
  ~TCustomVectorPanel() override;

  // ---- scrolling ----
  int32_t HMax() const { return fMax[0]; }
  int32_t VMax() const { return fMax[1]; }
  void SetMax(int32_t index, int32_t value);
  void SetHMax(int32_t v) { SetMax(0, v); }
  void SetVMax(int32_t v) { SetMax(1, v); }
  int32_t HPos() const { return fPos[0]; }
  int32_t VPos() const { return fPos[1]; }
  // Moves the scroller (animated unless loading); the positions follow through ScrollChanged.
  void SetPos(int32_t index, int32_t value);
  void SetHPos(int32_t v) { SetPos(0, v); }
  void SetVPos(int32_t v) { SetPos(1, v); }
  // ScrollTo flags of the scrollers; while loading the smooth and drag flags are dropped.
  void SetScrollPos(int32_t index, int32_t position, uint32_t flags);
  void SetScrollPositions(int32_t x, int32_t y);
  void StopScrollers();
  // 0 horizontal, 1 vertical; null when that scroller does not exist.
  TQuickScrollBoxScroller* Scroller(int32_t index) const { return fScroller[index]; }
  bool ScrollerVisible(int32_t index) const;
  int32_t HScrollerSize() const { return fScrollerSize[0]; }
  int32_t VScrollerSize() const { return fScrollerSize[1]; }
  // Mask 1 horizontal, 2 vertical, 3 both.
  void SetScrollerSize(int32_t mask, int32_t value);
  TColor ScrollerColor() const { return fScrollerColor; }
  void SetScrollerColor(TColor colour);
  TBtnFrameStyle ScrollerBtnStyle() const { return fScrollerBtnStyle; }
  void SetScrollerBtnStyle(TBtnFrameStyle style);
  TQuickScrollerStyle ScrollerStyle() const { return fScrollerStyle; }
  void SetScrollerStyle(TQuickScrollerStyle style);
  TQuickScrollBoxOptions ScrollOptions() const { return fScrollOptions; }
  void SetScrollOptions(TQuickScrollBoxOptions options);
  TOnAdjustScroller OnAdjustScroller;
  // The scrollers laid out again (OnAdjustScroller asked again), after what it reads changed.
  // OnAdjustScroller comes last whenever the panel sets up or lays out a scroller.
  void RefreshScrollers() { UpdateScrollers(); }

  // The client area below the caption bar, less the scrollers of the opaque styles.
  virtual void GetScrollArea(TRect& rect);
  // The same, less the visible scrollers whatever their style.
  TRect GetVisibleScrollArea();
  void InvalidateScrollArea();
  void InvalidateScrollers();

  // ---- caption and collapse ----
  bool Collapsed() const { return fCollapsed; }
  void SetCollapsed(bool on);
  float CollapseProgress() const { return fCollapseProgress; }
  int32_t CaptionHeight() const { return fCaptionHeight; }
  void SetCaptionHeight(int32_t height);
  const TRect& CaptionRect() const { return fCaptionRect; }
  // The caption as drawn: full stops appended while collapsing (three when collapsed).
  std::string CaptionShown() const;
  int32_t TextLeft() const { return fTextLeft; }
  bool IsFullyExpanded() const;
  int32_t GetExpandedHeight() const;

  // ---- look ----
  TQuickBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TQuickBorderStyle style);
  TVectorPanelStyle Style() const { return fStyle; }
  void SetStyle(TVectorPanelStyle style);
  int32_t Alpha() const { return fAlpha; }
  void SetAlpha(int32_t alpha);
  TColor GradColor() const { return fGradColor; }
  void SetGradColor(TColor colour);
  int32_t CaptionDarken() const { return fCaptionDarken; }
  void SetCaptionDarken(int32_t v);
  int32_t BorderDarken() const { return fBorderDarken; }
  void SetBorderDarken(int32_t v);
  int32_t BorderWidth() const { return fBorderWidth; }
  float FocusGlow() const { return fFocusGlow; }
  void SetGlowColor(TColor colour) { fGlowColor = colour; }
  void GetColors(uint32_t& back, uint32_t& gradient) const;
  TColor GetBackColor() override;
  // The own cursor: what the panel's user set, kept apart from the zone cursors.
  TCursor OwnCursor() const { return fOwnCursor; }

  // ---- shared with the helpers below ----
  int32_t PanState() const { return fPanState; }
  void StartPan(int32_t x, int32_t y);

  void Dispatch(TMessage& message) override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  virtual void ScrollChanged(TObject* sender);
  virtual void UpdateScrollers();
  virtual void UpdateCaptionRect();
  void UpdateCaptionRectEx(bool force);
  void UpdateBorderWidth();
  void UpdateColors();
  void SetTextLeftValue(int32_t v);

  void Paint() override;
  // The canvas clipped to the scroll area (area), for content painted after the panel itself;
  // null (the clip restored) when nothing of it is visible. Saved takes the clip to restore.
  TDIB* ClipToScrollArea(TRect& area, TRect& saved);
  void Loaded() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void FadeStep() override;
  bool InCollapseZone(int32_t x, int32_t y) const;
  bool InSizerZone(int32_t x, int32_t y) const;

  TRect fCaptionRect{};
  TQuickScrollBoxScroller* fScroller[2] = {nullptr, nullptr};
  int32_t fScrollerSize[2] = {17, 17};
  int32_t fPos[2] = {0, 0};
  int32_t fMax[2] = {-1, -1};
  int32_t fTextLeft = 3;
  int32_t fCaptionHeight = 0;
  int32_t fExpandedHeight = 0;
  int32_t fBorderWidth = 0;
  float fFocusGlow = 0;
  float fCollapseProgress = 0;
  int32_t fAlpha = 256;
  TColor fScrollerColor;
  TColor fGlowColor = clNoPanelGradient;
  TColor fGradColor = clNoPanelGradient;
  uint32_t fBackColor = 0, fGradientColor = 0, fCaptionColor = 0;
  int32_t fCaptionDarken = -23;
  int32_t fBorderDarken = 60;
  TCursor fOwnCursor = crDefault;
  TQuickScrollBoxOptions fScrollOptions = sbScrollChildren;
  bool fCollapsed = false;
  TBtnFrameStyle fScrollerBtnStyle = FS_VectorTransparent;
  TQuickScrollerStyle fScrollerStyle = TQuickScrollerStyle::ssSimple;
  TQuickBorderStyle fBorderStyle = bsSingle;
  TVectorPanelStyle fStyle = TVectorPanelStyle::psDefault;
  int32_t fPanState = 0;
  int32_t fPanAnchorX = 0, fPanAnchorY = 0;

 private:
  bool fSettingCursor = false;
  void SetScrollerMax(int32_t index, int32_t value);
  void SetupScroller(int32_t index);
  void LayoutScrollerPass(int32_t& horizontalRange, int32_t& verticalRange, TRect bounds[2]);
  void CollapseStep();
  void ApplyCollapse(float previous);
  void FocusGlowStep();
  void PaintBorderAndCaption(TDIB& dib);
  void PaintCaptionBar(TDIB& dib, const TRect& inner, uint32_t borderColour);
  void UpdateAutoMaxima();
};

// The published panel: adds nothing but the published settings.
class TVectorPanel : public TCustomVectorPanel {
 public:
  using TCustomVectorPanel::TCustomVectorPanel;
  void SetTextLeft(int32_t v) { SetTextLeftValue(v); }
};

// A rectangle in content coordinates (client plus HPos, VPos) glides into the visible area.
void ScrollRectIntoView(TCustomVectorPanel* panel, const TRect& rect);
void StopPanelInertia(TCustomVectorPanel* panel);
bool ScrollerCanMove(const TCustomVectorPanel* panel, int32_t index);
// The press of a child (or the panel) offered to the panel: the middle button pans, the extra
// buttons go to a scroller. 1 when taken.
int32_t VectorPanelMouseDown(TCustomVectorPanel* panel, TControl* source, int32_t button, int32_t y, int32_t x,
                             TShiftState shift);

}  // namespace kw
