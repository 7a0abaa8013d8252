// The fader: a linear value control drawn with vectors, with a rail along its travel, a
// ruler beside it and a handle in one of several families (classic, mixer, flat, knob). Its
// handle can be rendered once into a bitmap that many faders of one look share.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "gui/base/DIB.h"
#include "gui/controls/VectorWheel.h"

namespace kw {

class TDIBmp;

enum class TVectorSliderPauseStepStyle : uint8_t {
  VSPS_InRuler, VSPS_None, VSPS_Dot, VSPS_Bar, VSPS_Ruler, VSPS_HorseShoe
};
enum class TVectorSliderRulerStyle : uint8_t {
  VSRU_None, VSRU_Transparent, VSRU_RulerIn, VSRU_RulerOut, VSRU_InterFillIn, VSRU_InterFill
};
enum class TVectorSliderRailStyle : uint8_t { VSR_None, VSR_Line, VSR_Gauge, VSR_AltGauge, VSR_Carved };
enum class TVectorSliderHandleStyle : uint8_t {
  VSH_None, VSH_Classic, VSH_ClassicAlt, VSH_ClassicChromed, VSH_Mixer, VSH_Flat, VSH_SoftBumpKnob, VSH_ChromeKnob,
  VSH_ChromeKnob2
};
enum class TVectorSliderPointerStyle : uint8_t {
  VSP_None, VSP_CarvedLine, VSP_FullCarvedLine, VSP_CarvedLine2, VSP_Band, VSP_FullBand, VSP_Opening, VSP_Opening2,
  VSP_SideDots, VSP_Grid, VSP_Holes, VSP_ColorLine, VSP_ColorDots
};

// What a window may change of one paint: the fill colour, the fill span along the travel and
// the handle's shadow.
struct TParams_VectorSlider {
  TColor FillColor = 0;
  float FillFrom = 0, FillTo = 0;
  float Shadow = 0;
};
using TOnAdjustParams_VectorSlider = TEvent<TObject*, TParams_VectorSlider&>;

// HandlePressedColor when the handle keeps its colour while lit.
constexpr TColor kNoHandlePressedColor = 536870911;

class TVectorSlider : public TBaseVectorWheel {
 public:
  explicit TVectorSlider(TComponent* owner);
  ~TVectorSlider() override;

  TColor FillColor = -1;
  TColor FillPressedColor = -1;
  TColor HandleColor = 9932427;
  TColor HandlePressedColor = kNoHandlePressedColor;
  int32_t HandleSize() const { return fHandleSize; }
  void SetHandleSize(int32_t size);
  int32_t RailSize = 2;
  int32_t RailPressedSize = 2;
  float HandleSizeAspect = 0.6f;
  float HandlePinch = 0;
  float HandleMiddle = 0.7f;
  float HandleBorder = 0;
  float HandleCornerSize = 0;
  float HandleCornerAspect = 1;
  float RailOutline = 1;
  float RulerPan = 0;
  float ShadowSize = 0.2f;
  float RulerGap = 2;
  TVectorSliderPauseStepStyle PauseStepStyle = TVectorSliderPauseStepStyle::VSPS_Dot;
  TVectorSliderRulerStyle RulerStyle = TVectorSliderRulerStyle::VSRU_RulerOut;
  TVectorSliderRailStyle RailStyle = TVectorSliderRailStyle::VSR_Line;
  TVectorSliderHandleStyle HandleStyle() const { return fHandleStyle; }
  void SetHandleStyle(TVectorSliderHandleStyle style);
  TVectorSliderPointerStyle PointerStyle() const { return fPointerStyle; }
  void SetPointerStyle(TVectorSliderPointerStyle style);
  // Stored only: the owner sets it before the slider is shown.
  void SetOrientation(TTrackBarOrientation orientation) { Orientation = orientation; }
  TOnAdjustParams_VectorSlider OnAdjustParams;

  // The layout, in a frame where the travel runs down the vertical axis.
  float RulerLeft = 0, RulerRight = 0, RailLeft = 0, TravelStart = 0, RailRight = 0, TravelEnd = 0;
  float HandleLeft = 0, HandleTop = 0, HandleRight = 0, HandleBottom = 0;
  float TravelOrigin = 0, TravelLength = 0;
  int32_t ShadowExtent = 0;

  void UpdateLayout();
  // The layout rectangle mapped back to the control.
  TRectF LayoutToControl(const TRectF& r) const;
  TRectF HandleRectF(double pos, bool snap) const;
  TRect HandleRect(double pos) const;
  void RailFillSpan(double pos, float& from, float& to) const;
  // The span along the travel that covers the values from..to, as RailFillSpan gives it.
  void ValueFillSpan(int64_t fromValue, int64_t toValue, float& from, float& to) const;
  void MatchMoveSpeed(float factor);
  int32_t TravelPixels() const { return int32_t(std::nearbyint(std::fabs(TravelLength))); }
  void RailRect(TRect& rect);
  void SnapTravelToSteps(int32_t& stepCount, float ratio, float step);
  void SetColorByIndex(int32_t index, TColor colour);

  void CacheHandle(int32_t mode);
  std::unique_ptr<TDIBmp> DetachHandleCache();
  void ShareHandleCache(TVectorSlider* other);
  void SetHandleCache(TDIBmp* bitmap, int32_t mode);
  TDIBmp* HandleCache() const { return fHandleCache; }
  // The handle's last paint with its inputs, copied back while they and the pixels under it hold.
  TKeptPaint& KeptHandle() { return fKeptHandle; }

  void SetDisplayPos(double pos) override;
  int32_t GetPauseMarkState() override;
  void SetPressed(bool pressed) override;
  void AccelerateRepeat(int32_t& interval) override;
  int32_t IncZoneAt(int32_t coordinate) override;
  int32_t ValueAtPoint(int32_t x, int32_t y, int32_t& value) override;
  void RulerChanged() override;
  void RandomizeLook() override;
  void UpdateGeometry() override;
  void ChangeScale(int32_t m, int32_t d) override;
  void UpdatePaintBounds() override;

 protected:
  void Paint() override;
  void Loaded() override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t fHandleSize = 30;
  TVectorSliderHandleStyle fHandleStyle = TVectorSliderHandleStyle::VSH_Classic;
  TVectorSliderPointerStyle fPointerStyle = TVectorSliderPointerStyle::VSP_CarvedLine;
  TDIBmp* fHandleCache = nullptr;
  uint8_t fHandleCacheMode = 0;
  bool fPaintingCache = false;
  TKeptPaint fKeptHandle;  // the handle is a large part of a fader's paint and rarely moves
  bool fInLayout = false;

  bool Horizontal() const { return Orientation == TTrackBarOrientation::trHorizontal; }
  float LayoutWidth() const { return float(Horizontal() ? Height() : Width()); }
  float LayoutHeight() const { return float(Horizontal() ? Width() : Height()); }
  float RailCentre() const { return (RailLeft + RailRight) * 0.5f; }
  void DropHandleCache();
  void PaintSlider(TDIB& dib);
  void PaintPauseMarks(TDIB& dib, uint32_t dark, uint32_t fill, float lw);
  void PaintRulerMarks(TDIB& dib, uint32_t dark, uint32_t fill, float lw, float fillFrom, float fillTo, float inset);
  void PaintHandle(TDIB& dib, float p, uint32_t fill, float fillFrom, float fillTo, bool rod);
  void PaintHandleDrawn(TDIB& dib, const TRectF& hr, float p, uint32_t fill, float fillFrom, float fillTo, bool rod);
};

}  // namespace kw
