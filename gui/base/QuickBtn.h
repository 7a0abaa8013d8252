// The toolkit's windowless button: a selector whose value is its down state. It paints a frame
// of any frame style, a glyph cell of a bitmap strip and a caption, animates its down state,
// hover and pulses on the shared animation timer, and works as a push button, a toggle, a
// direct-click button or a menu button. TQuickBtn publishes it as the general button,
// TQuickCheckBox as a check box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ColorTools.h"
#include "gui/base/DIBmp.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/Wheel.h"

namespace kw {

class TDIBmpList;
class TPopupMenu;

enum class TFXType : uint8_t { FX_None, FX_Blend, FX_Color, FX_HRasterBlend };
enum class TPopupAlign : uint8_t { Popup_Right, Popup_Bottom, Popup_Normal, Popup_Left, Popup_Top };

using TTransBtnOptions = uint32_t;
constexpr TTransBtnOptions tbDirectClick = 1u << 0, tbNoRelease = 1u << 1, tbNoLostFocus = 1u << 2,
                           tbShowPressed = 1u << 3, tbShowDisabled = 1u << 4, tbOnOver = 1u << 5,
                           tbHasDownGlyph = 1u << 6, tbHasDisabledGlyph = 1u << 7, tbHasOnOverGlyph = 1u << 8,
                           tbAutoOnOverGlyph = 1u << 9, tbAutoDisabledGlyph = 1u << 10, tbAutoSize = 1u << 11,
                           tbBorder = 1u << 12, tbFocusParent = 1u << 13, tbTransparent = 1u << 14,
                           tbOwnPopupProp = 1u << 15, tbFlatCornersOnPopup = 1u << 16, tbHiddenAnim = 1u << 17,
                           tbDownArrow = 1u << 18, tbHighlight = 1u << 19, tbCanEdit = 1u << 20,
                           tbSplitList = 1u << 21, tbGlyphFromValue = 1u << 22, tbNoText = 1u << 23,
                           tbLeftPopupAlign = 1u << 24, tbTextFillWidth = 1u << 25, tbTextCenterUpper = 1u << 26,
                           tbTextCenterGlyph = 1u << 27, tbTextMidEllipsis = 1u << 28, tbNoAutoMargins = 1u << 29,
                           tbTrashGlyph = 1u << 30;
using TTransBtnOptions2 = uint8_t;
constexpr TTransBtnOptions2 tbStayDown = 0x1;

// The first frame style painted by the vector frame painter; those below are the older
// pixel-exact styles.
constexpr int kFirstVectorFrameStyle = FS_VectorTransparent;
// The level of a fully "on" animation.
constexpr int32_t kBtnLevelFull = 12288;

using TBeforePopupEvent = TEvent<TObject*, TPoint&>;
using TGetTextEvent = TEvent<TObject*, int32_t, std::string&>;

class TCustomQuickBtn : public TCustomSelector {
 public:
  explicit TCustomQuickBtn(TComponent* owner);
  ~TCustomQuickBtn() override;

  TNotifyEvent OnPaint;
  TBeforePopupEvent BeforePopup;
  TGetTextEvent OnGetText;
  TCustomQuickBtn* SourceButton = nullptr;
  uint8_t AccelKey = 255;
  TPopupAlign PopupAlign = TPopupAlign::Popup_Right;
  TMouseButton PopupButton = TMouseButton::mbRight;
  int32_t FXAttack = 85, FXRelease = 64;  // 1..12288 per step
  TFXWhen FXWhen = TFXWhen::FX_OnPress;
  TFXBlink FXBlink = TFXBlink::FX_NoBlink;
  uint32_t ExtraColor = 0;

  // ---- state ----
  bool Down() const { return fDown; }
  virtual void SetDown(bool value);
  void SetDownAndClick(bool value, bool click);
  void SetDownNow(bool value);
  int32_t Level() const { return fLevel; }
  float GetAnimPosition() const { return float(fLevel) / kBtnLevelFull; }
  float PulseLevel() const { return fPulse; }
  bool Hovered() const { return fHovered; }
  int32_t PressState() const { return fPressState; }
  uint8_t DownMemory() const { return fDownMemory; }

  // ---- settings ----
  int32_t Spacing() const { return fSpacing; }
  void SetSpacing(int32_t value);
  TBtnFrameStyle Style() const { return fStyle; }
  void SetStyle(TBtnFrameStyle value);
  TTextAlign TextAlign() const { return fTextAlign; }
  void SetTextAlign(TTextAlign value);
  TTransBtnOptions Options() const { return fOptions; }
  virtual void SetOptions(TTransBtnOptions value);
  TTransBtnOptions2 Options2() const { return fOptions2; }
  void SetOptions2(TTransBtnOptions2 value) { fOptions2 = value; }
  bool StayDown() const { return fOptions2 & tbStayDown; }
  void SetStayDown(bool on) { fOptions2 = on ? (fOptions2 | tbStayDown) : (fOptions2 & ~tbStayDown); }
  TQuickBorderStyleEx BorderStyleEx() const { return fBorderStyleEx; }
  void SetBorderStyleEx(TQuickBorderStyleEx flags);
  TQuickBorderStyle BorderStyle() const { return BorderStyleOfFlags(fBorderStyleEx); }
  void SetBorderStyle(TQuickBorderStyle style);
  TFXType FXType() const { return fFXType; }
  void SetFXType(TFXType value);
  uint8_t Corner(int index) const { return fCorners[index & 3]; }
  void SetCorner(int index, uint8_t style);
  void SetAllCorners(uint8_t style);
  int32_t ILIndex() const { return fILIndex; }
  void SetILIndex(int32_t value);
  int32_t DownCell() const { return fDownCell; }
  int32_t DisabledCell() const { return fDisabledCell; }
  int32_t HoverCell() const { return fHoverCell; }
  // The glyph strip: an empty owned one is made on the first read.
  TDIBmp* Glyph();
  void SetGlyph(const TDIBmp& bitmap);
  TDIBmpList* BmpList() const { return fBmpList; }
  void SetBmpList(TDIBmpList* list);
  int32_t NumGlyphs() const;
  void SetNumGlyphs(int32_t count);
  int32_t CellWidth() const { return fCellWidth; }
  int32_t CellHeight() const { return fCellHeight; }
  bool BoundsLocked() const { return fBoundsLocked; }
  void SetPressHandling(bool on) { fPressHandling = on; }
  const TColorShade& Shade() const { return fShade; }

  // ---- animation ----
  void AnimateDown(bool target, bool toggleBack);
  void PulseDown(bool target) { AnimateDown(target, true); }
  void AnimateTo(bool target);
  void SnapAnimation();
  void Pulse();

  // ---- layout and painting ----
  int32_t GetTextWidth();
  int32_t GetAutoWidth();
  int32_t GetBorderWidth() const;
  void FillFrameParams(TBtnFrameParams& params, const TRect& rect);
  TPoint GetPressedOffset() const;
  void GetPopupSpan(TPopupAlign align, int32_t& offset, int32_t& width);
  TRect GlyphRect(const TRect& content) const;
  virtual void DrawGlyph(const TRect& rect);
  void DrawCaption(const TRect& content, const TRect& glyphRect, uint32_t colour);
  // The font the caption is measured and drawn in; a combo showing a glyph row gives the glyph font.
  virtual TQuickFont& CaptionFont() { return QuickFont(); }
  void PaintButton(const TRect& rect);
  void SetLookEnabled(bool on);
  void UpdateGlyphCells();
  void ShrinkToGlyph();
  void ApplyStyleLook();
  void ApplySourceButton();

  // ---- menus ----
  void PopupMenuAtCursor(bool atCursor);
  void ShowPopupMenu(TPopupMenu* menu, TPopupAlign align, uint32_t flags);
  virtual void OpenPopup(TPopupMenu* menu, TPoint screenPoint, bool leftButton);

  void SetValue(int32_t value, bool notify) override;
  void UpdatePaintBounds() override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  TPopupMenu* GetPopupMenu() override;
  void Loaded() override;
  // The first watched contact of the touch engine acts as the left button.
  void DoTouch(int32_t count) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void DoContextPopup(TPoint mousePos, bool& handled) override;
  void SetHover(bool on);
  void AnimationStep();
  bool CanAnimate() const;
  // The button's shade colour in bitmap pixel order (for the older styles).
  TColorShade PixelShade() const;

  TDIBmp* DrawnGlyph() const { return fSharedGlyph ? fSharedGlyph : fGlyph.get(); }
  // The glyph cell of a button that draws its picture itself (no strip): the caption is laid
  // out beside it as beside a strip's cell.
  void SetDrawnCell(int32_t width, int32_t height);

 private:
  std::unique_ptr<TDIBmp> fGlyph;
  TDIBmp* fSharedGlyph = nullptr;
  TDIBmpList* fBmpList = nullptr;
  int32_t fSpacing = 2;
  int32_t fCellWidth = 0, fCellHeight = 0;
  int32_t fILIndex = 0;
  int32_t fDownCell = 0, fDisabledCell = 0, fHoverCell = 0;
  float fPulse = 0;
  int32_t fLevel = 0;
  uint8_t fTarget = 0;
  TFXType fFXType = TFXType::FX_None;
  uint8_t fCorners[4] = {BC_Square, BC_Square, BC_Square, BC_Square};
  TBtnFrameStyle fStyle = FS_Bitmap;
  TTextAlign fTextAlign = ttaCenter;
  TTransBtnOptions fOptions = tbHasDownGlyph | tbAutoSize;
  TTransBtnOptions2 fOptions2 = tbStayDown;
  TQuickBorderStyleEx fBorderStyleEx = bsxDouble;
  uint8_t fPressState = 2;
  bool fDown = false;
  bool fHovered = false;
  bool fToggleBack = false;
  bool fBoundsLocked = false;
  uint8_t fDownMemory = 0;
  bool fPressHandling = true;
  TColorShade fShade;
  TRect fLockedBounds;

  void Press(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void RebuildShade();
  void GlyphChanged();
  void CopyGlyphFrom(TCustomQuickBtn* source);
  bool HandleAccel(TMessage& m);
  TDIB* TargetDIB();
};

class TQuickBtn : public TCustomQuickBtn {
 public:
  explicit TQuickBtn(TComponent* owner) : TCustomQuickBtn(owner) {}
  void SetDown(bool value) override;
};

class TQuickCheckBox : public TCustomQuickBtn {
 public:
  explicit TQuickCheckBox(TComponent* owner);
  bool Checked() const { return Down(); }
  void SetChecked(bool value) { SetDown(value); }
  void SetDown(bool value) override;
};

}  // namespace kw
