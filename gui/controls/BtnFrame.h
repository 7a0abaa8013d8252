// The frame painter of every button-like surface: a frame-parameter record (style, corner
// shapes, border flags, base colour, state) painted into a bitmap through its vector
// renderer, leaving the content rectangle in the record. Also the border-style table shared
// with bordered controls, a turned vector arrow, a level bar, and the pixel-exact painters of
// the older frame styles with their device-context helpers.
#pragma once

#include <cstdint>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/vcl/Graphics.h"
#include "platform/WinTypes.h"

namespace kw {

class TDispMetrics;
class TCanvas;
class TBrush;

enum TBtnFrameStyle : uint8_t {
  FS_Bitmap, FS_Transparent, FS_Pell3D, FS_Pell3D2, FS_PellFlat, FS_PellFlat2, FS_PellGradient, FS_Raised,
  FS_Engraved, FS_Plain, FS_FlatBorder, FS_Glass, FS_Glass2, FS_PellFlatOld, FS_VectorTransparent, FS_Sober,
  FS_SoberCombo, FS_SoberDarkBottom, FS_SoberFlat, FS_SoberLight, FS_SoberLightFill, FS_SoberGlass, FS_SoberPlain,
  FS_Pad, FS_TitleBar, FS_DigiWheel, FS_SoberSunken, FS_SoberOutline, FS_SoberOutlineColor,
  FS_SoberOutlineTransparent, FS_SoberOutlineSwitch, FS_SoberOutlineFill, FS_SoberPlainFadeIn, FS_Channel,
  FS_PanelTab
};

enum TBtnCornerStyle : uint8_t {
  BC_Square, BC_Rounded_Light, BC_Rounded_Medium, BC_Rounded_Full, BC_Rounded_Full_MoreRoom, BC_Rounded_Full_H,
  BC_Rounded_Full_V, BC_Rounded_Rel_Light, BC_Balloon_Light, BC_Balloon_Medium, BC_Balloon_Full, BC_CRT,
  BC_Pad_Soft, BC_Pad_Light, BC_Pad_Medium, BC_Pad_Full, BC_Pad_Cut, BC_Bulge_H, BC_Bulge_V, BC_Drop_H,
  BC_Drop_V, BC_Bean, BC_Bean_H, BC_Bean_V, BC_Bean_Alt_H, BC_Cushion_Light_H, BC_Cushion_Medium_H,
  BC_Drop_In_H, BC_Arrow_In_H, BC_Arrow_In_V, BC_Arrow_Out_H, BC_Arrow_Out_V, BC_Skew_H, BC_Skew_V,
  BC_AltSkew_H, BC_AltSkew_V, BC_SharpSkew_H, BC_SharpSkew_V
};

enum TQuickBorderStyle : uint8_t {
  bsNone, bsUnknown, bsRaised, bsRounded, bsBlack, bsSingle, bsFlatSingle, bsOpaqueSingle, bsMiterSingle,
  bsOpaqueMiterSingle, bsColorSingle, bsColorMiterSingle, bsRoomSingle, bsDouble, bsFlatDouble, bsOpaqueDouble,
  bsMiterDouble, bsColorDouble, bsOutlineDouble, bsOpaqueDoubleAlt
};

using TQuickBorderStyleEx = uint16_t;
constexpr TQuickBorderStyleEx bsxSingle = 0x1, bsxDouble = 0x2, bsxDoubleAlt = 0x4, bsxDoubleOutline = 0x8,
                              bsxRoom = 0x10, bsxOpaque = 0x20, bsxColor = 0x40, bsxMiter = 0x80,
                              bsxBlackFill = 0x100, bsxGradient = 0x200, bsxOldRaised = 0x400,
                              bsxOldFlat = 0x800, bsxOldRounded = 0x1000;

enum TTextAlign : uint8_t {
  ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter,
  ttaBitmapLeft, ttaBitmapRight, ttaBitmapTop, ttaBitmapBottom
};

// The four corner bytes all 255: the caller has set the frame path already.
constexpr uint32_t kCornersPathSet = 0xFFFFFFFFu;

struct TBtnFrameParams {
  uint32_t Color = 0;       // red in the low byte
  uint32_t OuterColor = 0;  // the colour around the frame
  float State = 0;          // 0 up, 1 down, fractions while animating
  float Glow = 0;
  TRectF Rect;              // the frame; on return of PaintBtnFrame the content
  uint8_t Corners[4] = {};  // top-left, top-right, bottom-right, bottom-left
  uint8_t Style = FS_Sober;
  TQuickBorderStyleEx BorderFlags = 0;
  const TDispMetrics* Metrics = nullptr;  // null: the default metrics
  bool CornersPathSet() const {
    return Corners[0] == 255 && Corners[1] == 255 && Corners[2] == 255 && Corners[3] == 255;
  }
};

void PaintBtnFrame(TBtnFrameParams& params, TDIB& dib);
void BuildFrameShape(const TBtnFrameParams& params, TRoundRectPath& shape);
void PathFrameShape(const TBtnFrameParams& params, TDIB& dib);
bool PointInFrameShape(const TBtnFrameParams& params, TDIB& dib, float x, float y);
void FillFrameShape(TDIB& dib, const TRectF& rect, const uint8_t corners[4], uint32_t colour, int amount);
void ShrinkToFrameContent(TBtnFrameParams& params);
// axis 0 horizontal, 1 vertical.
void GetFrameContentSpan(const TBtnFrameParams& params, int axis, float& start, float& end);
void SetFrameCorners(uint8_t corners[4], uint8_t style);
void SetFrameCorner(uint8_t corners[4], int index, uint8_t style);
void ClearFrameCorners(uint8_t corners[4]);

TQuickBorderStyleEx BorderStyleFlags(TQuickBorderStyle style);
TQuickBorderStyle BorderStyleOfFlags(TQuickBorderStyleEx flags);
int BorderWidthOfFlags(TQuickBorderStyleEx flags);

// Flags: 1 an open stroked V (line width = baseFactor), 2 exact half-size geometry, 4 keep
// the renderer's colour. Angle 0 points right, pi/2 up, pi left, 3pi/2 down.
void DrawVectorArrow(TDIB& dib, uint32_t colour, int flags, float cx, float cy, float size, float widthFactor,
                     float baseFactor, float angle);
// Flags: 1 the bar itself, 2 the bar runs from the middle.
void DrawLevelBar(TDIB& dib, const TRect& rect, float value, float maximum, uint32_t colour, int flags);

// ---- the older pixel-exact styles (colours blue in the low byte, as bitmap pixels) ----
void DrawLegacyFrame(int style, TDIB& dib, const TRect& rect, int state, const TColorShade& shade);
void DrawLegacyBorder(TQuickBorderStyle style, TDIB& dib, const TRect& rect, const TColorShade& shade);

// ---- device-context helpers: colours are platform colours (red in the low byte) ----
void DrawLegacyBorderDC(TQuickBorderStyle style, HDC dc, const TRect& rect, const TColorShade& shade);
// Direction 0 left, 1 right, 2 up, 3 down.
void DrawSmallArrowDC(HDC dc, int cx, int cy, int size, int direction, uint32_t colour, int flags, int opacity,
                      int edgeAlpha);
// 1-pixel top and left lines in a, bottom and right lines in b.
void Frame3DLinesDC(HDC dc, const TRect& rect, uint32_t a, uint32_t b);
// Fills the rectangle in the context's background colour (SetBkColor); the painters above set
// that colour and fill with it, one fill per line or band.
void FillRectBkDC(HDC dc, const TRect& rect);
// A 1-pixel frame in one colour around a fill in another, drawn with the canvas's brush;
// nothing for an empty rectangle.
void FrameFillRectDC(TCanvas& canvas, const TRect& rect, TColor frame, TColor fill);
// The brush becomes a solid one of the colour, whatever it held before.
void SetSolidBrush(TBrush& holder, TColor colour);

}  // namespace kw
