// The vector-drawn wheels: a base with a ruler (big and small marks along the travel), pauses
// taken from it and a rail colour that can follow the parent; and the rotary knob built from
// layers (pause marks, rail, gear, cap, pointer) whose static part can be rendered once into a
// background bitmap shared between knobs of one look.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gui/base/DIB.h"

#include "gui/controls/Wheel.h"

namespace kw {

class TDIB;

struct TRulerStep {
  float StepPos = 0;   // 0..1 along the travel
  float StepSize = 1;  // negative: a big mark
};

using TVectorWheelOptions = uint16_t;
constexpr TVectorWheelOptions vwPointerOnCap = 1u << 0, vwFillRuler = 1u << 1, vwReflection = 1u << 2,
                              vwSnapRuler = 1u << 3, vwSnapHandle = 1u << 4, vwFillRail = 1u << 5,
                              vwAutoRailColor = 1u << 6, vwAutoGearOutColor = 1u << 7, vwRaiseCap = 1u << 8,
                              vwAltRulerPan = 1u << 9;
// The slider's rail outside its fill drawn faint (a range shown inside a longer travel).
constexpr TVectorWheelOptions vwDimUnfilled = 1u << 10;

// The generator RandomizeLook draws from; tests seed it.
std::mt19937& LookRandom();

class TBaseVectorWheel : public TCustomWheel {
 public:
  explicit TBaseVectorWheel(TComponent* owner);

  TVectorWheelOptions VectorOptions = 0;
  int32_t RulerBigSteps() const { return fRulerBig; }
  int32_t RulerSmallSteps() const { return fRulerSmall; }
  TColor RailColor() const { return fRailColor; }
  const std::vector<TRulerStep>& Ruler() const { return fRuler; }

  virtual void SetRailColor(TColor colour);
  virtual void RulerChanged();
  virtual void RandomizeLook() = 0;
  virtual void UpdateGeometry() {}

  void SetRulerSteps(int32_t index, int32_t value);
  void BuildRuler(int32_t big, int32_t small, int32_t shape);
  void AddRulerStep(int32_t value, float size);
  void SetRulerStepValues(const std::vector<int32_t>& values, float size);
  void SetPausesFromRuler(float limit);
  void SetPauses(const std::vector<int32_t>& values) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Resize() override;
  double DisplayMax() const { return (Options() & wwEndless) ? double(fMax) + 1 : double(fMax); }
  float PosOf(int64_t value) const;

  std::vector<TRulerStep> fRuler;

 private:
  int32_t fRulerBig = 8, fRulerSmall = 4;
  TColor fRailColor = 0;
};

enum class TVectorWheelPauseStepStyle : uint8_t { VWPS_InRuler, VWPS_None, VWPS_Dot, VWPS_Arc, VWPS_Arrow, VWPS_Ruler };
enum class TVectorWheelRailStyle : uint8_t {
  VWR_None, VWR_RulerIn, VWR_RulerOut, VWR_InterFillIn, VWR_InterFill, VWR_SolidRulerIn, VWR_SolidRulerOut,
  VWR_Gauge, VWR_FlatGauge, VWR_Line
};
enum class TVectorWheelGearStyle : uint8_t { VWG_None, VWG_Smooth, VWG_Cog, VWG_Dented };
enum class TVectorWheelGearTexture : uint8_t {
  VWGT_Glossy, VWGT_AltGlossy, VWGT_BrightGlossy, VWGT_HardGlossy, VWGT_SmoothGlossy, VWGT_MidGlossy,
  VWGT_LinearGlossy, VWGT_UnderColor, VWGT_Glass, VWGT_Glow, VWGT_Plain, VWGT_BevelledGlossy
};
enum class TVectorWheelCapStyle : uint8_t {
  VWC_None, VWC_Nothing, VWC_SoftBump, VWC_SoftBump2, VWC_GearBumpIn, VWC_GearBumpOut, VWC_GearHole,
  VWC_GearChrome, VWC_SofterBump, VWC_Bevelled, VWC_GearGlow, VWC_GearGlass, VWC_GearOutline, VWC_Chrome,
  VWC_Chrome2, VWC_Chrome3, VWC_Chrome4, VWC_Chrome5, VWC_Chrome6, VWC_ColorRing, VWC_LEDRing
};
enum class TVectorWheelPointerStyle : uint8_t {
  VWP_None, VWP_Dot, VWP_GlowDot, VWP_ShortLine, VWP_LongLine, VWP_LongestLine, VWP_BevelledLine, VWP_Hole
};

struct TParams_VectorWheel {
  TColor ValueColor = 0;
};
using TAdjustParamsEvent = TEvent<TObject*, TParams_VectorWheel&>;

// CapPressedColor when the cap keeps its colour while lit.
constexpr TColor kSameCapColor = 536870911;

class TVectorWheel : public TBaseVectorWheel {
 public:
  explicit TVectorWheel(TComponent* owner);
  ~TVectorWheel() override;

  TAdjustParamsEvent OnAdjustParams;
  TVectorWheelPauseStepStyle PauseStepStyle = TVectorWheelPauseStepStyle::VWPS_Dot;
  TVectorWheelRailStyle RailStyle = TVectorWheelRailStyle::VWR_Gauge;
  TVectorWheelGearStyle GearStyle() const { return fGearStyle; }
  void SetGearStyle(TVectorWheelGearStyle style);
  TVectorWheelGearTexture GearTexture = TVectorWheelGearTexture::VWGT_Glossy;
  TVectorWheelCapStyle CapStyle = TVectorWheelCapStyle::VWC_SoftBump;
  TVectorWheelPointerStyle PointerStyle = TVectorWheelPointerStyle::VWP_Dot;
  float GearSize = 0.9f, CapSize = 1.0f, DentSize = 0.1f, PointerDentSize = 0, DentGap = 0;
  float GearShadowSize = 0.1f, CapShadowSize = 0.2f;
  int32_t DentCount = 7;  // 1..28
  float StartAngle = 0, EndAngle = 0;
  bool PreciseHitTest = false;

  TColor ColorByIndex(int32_t index) const { return fColors[std::clamp(index, 0, 4)]; }
  TColor FillColor() const { return fColors[0]; }
  TColor GearOutColor() const { return fGearOut; }
  void SetColorByIndex(int32_t index, TColor colour);
  void SetGearAlpha(uint8_t alpha);
  void SetGearOutColor(TColor colour);
  // Writing the knob's colour sets rail, gear and cap alike; reading it gives the cap's.
  void SetKnobColor(TColor colour);
  TColor Color() const { return fColors[3]; }
  void SetColor(TColor colour) { SetKnobColor(colour); }
  void SetRailColor(TColor colour) override;

  void SetGap(float fraction);
  void FitSweepToRange(int32_t from, int32_t to);
  void KnobCentre(float& x, float& y, float& radius) const;
  void GetFillArc(float halfWidth, double pos, float& from, float& to) const;

  // The background cache: 1 drawn unlit, 2 lit; 0 frees it.
  void CacheBackground(int32_t mode);
  std::unique_ptr<TDIB> DetachBackground();
  void ShareBackground(TDIB* bitmap, int32_t mode);
  void ShareBackgroundOf(TVectorWheel* knob);
  TDIB* CachedBackground() const { return fCache; }
  TKeptPaint& KeptKnob() { return fKeptKnob; }

  int32_t GetPauseMarkState() override;
  void SetPressed(bool pressed) override;
  int32_t IncZoneAt(int32_t coordinate) override;
  int32_t ValueAtPoint(int32_t x, int32_t y, int32_t& value) override;
  void RandomizeLook() override;
  void UpdateGeometry() override;
  TRect ClientRect() override { return PaintBounds(); }
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void Loaded() override;
  void Resize() override;
  void ChangeScale(int32_t m, int32_t d) override;

 private:
  struct TGeometry;
  TVectorWheelGearStyle fGearStyle = TVectorWheelGearStyle::VWG_None;
  TColor fColors[5] = {3188991, 3188991, 5064767, 5064767, kSameCapColor};
  TColor fGearOut = 0, fGearOutLight = 0;
  TDIB* fCache = nullptr;
  std::unique_ptr<TDIB> fOwnedCache;
  uint8_t fCacheMode = 0;
  bool fRenderingBackground = false;
  bool fMeasuring = false;
  TRect fMeasured;
  void PaintKnob(TDIB& dib, float highlight);
  void PaintKnobDrawn(TDIB& dib, float highlight, uint32_t value);
  uint32_t KnobValueColour(float highlight);  // after OnAdjustParams, opaque
  TKeptPaint fKeptKnob;  // a strip's knobs are most of its paint and rarely change
  void MeasureReach(int32_t side, float bottom);
  // The ruler rail styles: radial marks, the inter-fill sectors between them, or solid sectors.
  void PaintRuler(TDIB& dib, float R, float G, float lw, float u, uint32_t value, uint32_t railShade);
  // Rail body B, gear G, cap C and cap body Rc, the gear's outline width O, base radius Gr,
  // dent depth Gd, tooth heights Gt and Gt2 (opened), outer extent, pointer span P0..P1, and
  // the highlight Hg the gear opens by (1 when measuring).
  struct TKnobRadii {
    float B, G, C, Rc, W2, O, Gr, Gd, Gt, Gt2, Outer, P0, P1, Hg;
  };
  TKnobRadii KnobRadii(float h, bool measuring) const;
  // What the cap's layers need of the knob's paint: centre, cap radius C, cap body radius Rc,
  // rim width w2, line width, highlight, colours (red low) and the value angle.
  struct TCapPaint {
    float Cx, Cy, C, Rc, W2, Lw, H;
    uint32_t Cap, Value, OutLight;
    bool Gear;
    float V;
  };
  void PaintCap(TDIB& dib, const TCapPaint& p);
  void PaintCapKept(TDIB& dib, const TCapPaint& p);
  TKeptPaint fKeptCap;  // the cap is most of a knob's paint and rarely changes
  void PaintGearTexture(TDIB& dib, uint32_t gc, uint32_t outLight, uint32_t value, float cx, float cy, float r,
                        float h, float v);
  // How strongly a colour takes gloss: brighter colours get more.
  static float GlossWeight(uint32_t c);
};

}  // namespace kw
