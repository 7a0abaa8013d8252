#include "gui/controls/VectorWheel.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/VectorTypes.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/VectorRenderer.h"
#include "gui/controls/KnobPictures.h"
#include "gui/vcl/WinControl.h"

namespace kw {

namespace {


int32_t LumaSum(TColor c) {
  return 19595 * (c & 0xFF) + 38470 * ((c >> 8) & 0xFF) + 7471 * ((c >> 16) & 0xFF);
}
uint32_t Opaque(TColor c) { return (uint32_t(c) & 0xFFFFFFu) | 0xFF000000u; }
uint32_t WithAlpha(uint32_t c, int a) { return (c & 0xFFFFFFu) | (uint32_t(std::clamp(a, 0, 255)) << 24); }

// How far a pause mark reaches out from its ring (0 for styles without marks); u is three
// quarters of the half-line scale, R the knob's radius.
float PauseMarkSize(TVectorWheelPauseStepStyle style, float u, float lw, float R) {
  switch (style) {
    case TVectorWheelPauseStepStyle::VWPS_Dot: return 2 * u > 0.1f * R ? 2 * u : std::min(0.1f * R, 5 * lw);
    case TVectorWheelPauseStepStyle::VWPS_Arc: return 2 * u;
    case TVectorWheelPauseStepStyle::VWPS_Arrow: return 0.1f * R;
    case TVectorWheelPauseStepStyle::VWPS_Ruler: return 2 * lw + u + 0.5f;
    default: return 0;
  }
}

}  // namespace

std::mt19937& LookRandom() {
  static std::mt19937 generator(1);
  return generator;
}

// ---- base: ruler, pauses from it, rail colour ---------------------------------------------------------

TBaseVectorWheel::TBaseVectorWheel(TComponent* owner) : TCustomWheel(owner) {}

void TBaseVectorWheel::SetRailColor(TColor colour) {
  fRailColor = colour;
  Invalidate();
}

void TBaseVectorWheel::RulerChanged() {
  if (Options() & wwRulerPauses) SetPausesFromRuler(0);
  if (Options() & wwRulerPauses_Small) SetPausesFromRuler(1000);
  Invalidate();
}

void TBaseVectorWheel::SetRulerSteps(int32_t index, int32_t value) {
  (index == 0 ? fRulerBig : fRulerSmall) = value;
  BuildRuler(fRulerBig, fRulerSmall, 0);
}

void TBaseVectorWheel::BuildRuler(int32_t big, int32_t small, int32_t shape) {
  fRuler.clear();
  if (big > 0 || small > 0) {
    const int32_t s = small <= 0 ? 1 : small;
    const int32_t c = s * (big <= 0 ? 1 : big);
    for (int32_t d = 0; d <= c; ++d) {
      TRulerStep step{float(d) / float(c), (big > 0 && d % s == 0) ? -1.f : 1.f};
      if (shape & 1) step.StepSize *= std::fabs(step.StepPos) * 0.9f + 0.1f;
      if (shape & 2) step.StepSize *= std::fabs(2 * step.StepPos - 1) * 0.9f + 0.1f;
      fRuler.push_back(step);
    }
  }
  RulerChanged();
}

float TBaseVectorWheel::PosOf(int64_t value) const { return float(double(value - fMin) * fDisplayScale); }

void TBaseVectorWheel::AddRulerStep(int32_t value, float size) {
  const float p = PosOf(value);
  auto it = std::find_if(fRuler.begin(), fRuler.end(), [&](const TRulerStep& s) { return s.StepPos >= p; });
  if (it == fRuler.end() || it->StepPos != p) it = fRuler.insert(it, TRulerStep{});
  *it = {p, size};
  RulerChanged();
}

void TBaseVectorWheel::SetRulerStepValues(const std::vector<int32_t>& values, float size) {
  fRuler.clear();
  for (int32_t v : values) fRuler.push_back({PosOf(v), size});
  RulerChanged();
}

void TBaseVectorWheel::SetPausesFromRuler(float limit) {
  std::vector<int32_t> pauses;
  const bool endless = Options() & wwEndless;
  for (TRulerStep& s : fRuler) {
    if (!(s.StepSize < limit)) continue;
    const int64_t v = int64_t(fMin) + int64_t(std::nearbyint((DisplayMax() - fMin) * s.StepPos));
    s.StepPos = PosOf(v);
    if ((v > fMin || endless) && v < fMax) pauses.push_back(int32_t(v));
  }
  TCustomWheel::SetPauses(pauses);
  UpdateGeometry();
}

void TBaseVectorWheel::SetPauses(const std::vector<int32_t>& values) {
  TCustomWheel::SetPauses(values);
  UpdateGeometry();
}

void TBaseVectorWheel::Resize() {
  TCustomWheel::Resize();
  UpdateGeometry();
}

void TBaseVectorWheel::Dispatch(TMessage& message) {
  TCustomWheel::Dispatch(message);
  if (message.Msg == CM_PARENTCOLORCHANGED && (VectorOptions & vwAutoRailColor) && Parent()) {
    // The background darkened by up to 7 levels, by its luma.
    const TColor p = Parent()->Color();
    SetRailColor(TColor(ColorAdd(uint32_t(p), MulDivTrunc(LumaSum(p), -8, 16777216)) & 0xFFFFFF));
  }
}

// ---- knob: model ---------------------------------------------------------------------------------

TVectorWheel::TVectorWheel(TComponent* owner) : TBaseVectorWheel(owner) {
  SetTransparent(true);
  SetRailColor(5064767);
  SetColorByIndex(2, 5064767);
  SetGap(1.f / 7);
}

TVectorWheel::~TVectorWheel() { CacheBackground(0); }

void TVectorWheel::SetGearStyle(TVectorWheelGearStyle style) {
  fGearStyle = style;
  Invalidate();
}

void TVectorWheel::SetColorByIndex(int32_t index, TColor colour) {
  if (index < 0 || index > 4) return;
  if (index == 2) colour = TColor(Opaque(colour));
  fColors[index] = colour;
  if (index == 2 && !(VectorOptions & vwAutoGearOutColor)) SetRailColor(RailColor());
  Invalidate();
}

void TVectorWheel::SetGearAlpha(uint8_t alpha) {
  fColors[2] = TColor((uint32_t(fColors[2]) & 0xFFFFFFu) | (uint32_t(alpha) << 24));
  Invalidate();
}

void TVectorWheel::SetGearOutColor(TColor colour) {
  fGearOut = TColor(Opaque(colour));
  float h = 0, l = 0, s = 0;
  ColorToHSL(ColorAdd(uint32_t(colour), MulDivTrunc(LumaSum(colour), 112, 16777216)), h, l, s);
  fGearOutLight = TColor(Opaque(TColor(HSLToColor(h, std::min(1.f, l * 1.5f), s))));
  Invalidate();
}

void TVectorWheel::SetKnobColor(TColor colour) {
  fColors[2] = TColor(Opaque(colour));
  fColors[3] = colour;
  SetRailColor(colour);
}

void TVectorWheel::SetRailColor(TColor colour) {
  TBaseVectorWheel::SetRailColor(colour);
  if (!(VectorOptions & vwAutoGearOutColor))
    SetGearOutColor(TColor(ColorAdd(uint32_t(colour), MulDivTrunc(LumaSum(colour), -80, 16777216))));
}

void TVectorWheel::SetGap(float fraction) {
  StartAngle = float((1.5 - fraction) * std::numbers::pi);
  EndAngle = float((1.5 + fraction) * std::numbers::pi);
  Invalidate();
}

void TVectorWheel::FitSweepToRange(int32_t from, int32_t to) {
  if (from >= to) return;
  const double s = double(StartAngle) - EndAngle + 2 * std::numbers::pi, d = double(to) - from;
  StartAngle = float(StartAngle - (double(fMin) - from) * s / d);
  EndAngle = float(EndAngle - s * (double(fMax) - to) / d);
  Invalidate();
}

void TVectorWheel::KnobCentre(float& x, float& y, float& radius) const {
  x = (Width() - 1) / 2.f;
  radius = std::min(x, (Height() - 1) / 2.f);
  y = radius;
}

void TVectorWheel::GetFillArc(float halfWidth, double pos, float& from, float& to) const {
  const double sweep = double(StartAngle) + 2 * std::numbers::pi - EndAngle;
  const float v = float(StartAngle - sweep * pos);
  if ((Options() & wwEndless) && StartAngle == EndAngle) {
    from = v + halfWidth;
    to = v - halfWidth;
  } else if (Options() & wwCentered) {
    from = float(StartAngle - sweep / 2);
    to = v;
  } else if (Options() & wwRight) {
    from = v;
    to = float(EndAngle - 2 * std::numbers::pi);
  } else {
    from = StartAngle;
    to = v;
  }
}

int32_t TVectorWheel::GetPauseMarkState() {
  if (fPauses.empty() || PauseStepStyle == TVectorWheelPauseStepStyle::VWPS_InRuler ||
      PauseStepStyle == TVectorWheelPauseStepStyle::VWPS_None)
    return 0;
  return fFreeTweak ? 1 : 2;
}

void TVectorWheel::SetPressed(bool pressed) {
  if (pressed != fPressed) Invalidate();
  TBaseVectorWheel::SetPressed(pressed);
}

int32_t TVectorWheel::IncZoneAt(int32_t y) {
  if (!(Options() & wwIncMode)) return 0;
  const int32_t top = -HotSideY(), bottom = std::min(Width(), Height()) + HotSideY();
  const int32_t h = bottom - top;
  const int32_t z = std::max(h / 3, 4), n = h >= 32 ? h / 8 : 4;
  const int32_t least = fTweakState != 0 ? 1 : 0;
  if (y < top + z) return std::max(least, top + n - y);
  if (y > bottom - z - 1) return std::min(-least, bottom - n - y - 1);
  return 0;
}

int32_t TVectorWheel::ValueAtPoint(int32_t x, int32_t y, int32_t& value) {
  float cx, cy, radius;
  KnobCentre(cx, cy, radius);
  const double a = PointAngle(float(x) - cx, float(y) - cy);
  double f = double(StartAngle) - a;
  if (f < 0) f += 2 * std::numbers::pi;
  const double sweep = double(StartAngle) + 2 * std::numbers::pi - EndAngle;
  const double p = sweep > 0 ? std::clamp(f / sweep, 0.0, 1.0) : 0.0;
  // In 64 bits: the span of a range near the 32-bit ends does not fit 32.
  value = int32_t(int64_t(fMin) + int64_t(std::nearbyint((double(fMax) - fMin) * p)));
  return 1;
}

void TVectorWheel::Dispatch(TMessage& message) {
  if (message.Msg == CM_PARENTCOLORCHANGED) {
    TBaseVectorWheel::Dispatch(message);
    if ((VectorOptions & vwAutoGearOutColor) && Parent()) {
      const uint32_t p = uint32_t(Parent()->Color());
      if (fGearStyle != TVectorWheelGearStyle::VWG_None)
        SetGearOutColor(TColor(ColorDarkenBelow(uint32_t(fColors[2]), p, 100, 60)));
      else if (RailStyle == TVectorWheelRailStyle::VWR_Gauge || RailStyle == TVectorWheelRailStyle::VWR_FlatGauge)
        SetGearOutColor(TColor(ColorDarkenBelow(uint32_t(fColors[3]), uint32_t(RailColor()), 60, 90)));
      else
        SetGearOutColor(TColor(ColorDarkenBelow(uint32_t(fColors[3]), p, 60, 60)));
    }
    return;
  }
  if (message.Msg == WM_NCHITTEST && PreciseHitTest) {
    float cx, cy, radius;
    KnobCentre(cx, cy, radius);
    const TPoint p = ScreenToClient(LParamToPoint(message.LParam));
    const float dx = std::max(0.f, std::fabs(p.X - cx) - HotSideX()), dy = std::max(0.f, std::fabs(p.Y - cy) - HotSideY());
    message.Result = std::hypot(dx, dy) <= radius + 1 ? HTCLIENT : HTNOWHERE;
    return;
  }
  TBaseVectorWheel::Dispatch(message);
}

void TVectorWheel::Loaded() {
  TBaseVectorWheel::Loaded();
  SetRulerSteps(0, RulerBigSteps());
  UpdateGeometry();
}

void TVectorWheel::Resize() {
  if (VectorOptions & vwRaiseCap) {
    const float c = std::max(1.f, std::round(Width() * CapSize));
    DentSize = (c - Width()) / c;
  }
  TBaseVectorWheel::Resize();
}

void TVectorWheel::ChangeScale(int32_t m, int32_t d) {
  const int32_t oldW = Width(), oldH = Height();
  TBaseVectorWheel::ChangeScale(m, d);
  if (d == 0 || ((Width() ^ oldW) & 1) == 0) return;
  // The knob's centre stays on a pixel centre: the width keeps its old parity and the height
  // takes the same, each by the neighbour nearer to its exact scaled size.
  auto withParity = [&](int32_t size, int32_t before) {
    if (((size ^ oldW) & 1) == 0) return size;
    return double(before) * m / d > size ? size + 1 : size - 1;
  };
  SetBounds(Left(), Top(), withParity(Width(), oldW), std::max(0, withParity(Height(), oldH)));
}

void TVectorWheel::RandomizeLook() {
  std::mt19937& g = LookRandom();
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n)(g)); };
  auto x = [&]() { return std::uniform_real_distribution<float>(0, 1)(g); };
  PauseStepStyle = TVectorWheelPauseStepStyle(pick(5));
  RailStyle = TVectorWheelRailStyle(pick(9));
  fGearStyle = TVectorWheelGearStyle(pick(3));
  GearTexture = TVectorWheelGearTexture(pick(11));
  CapStyle = TVectorWheelCapStyle(pick(20));
  PointerStyle = TVectorWheelPointerStyle(pick(7));
  VectorOptions = TVectorWheelOptions(pick(1) ? VectorOptions | vwPointerOnCap : VectorOptions & ~vwPointerOnCap);
  VectorOptions = TVectorWheelOptions(pick(1) ? VectorOptions | vwFillRuler : VectorOptions & ~vwFillRuler);
  GearSize = 0.9f - 0.4f * x();
  CapSize = 1 - 0.2f * x();
  DentSize = 0.3f * x();
  PointerDentSize = x();
  DentGap = 2 * x() - 1;
  const int a = pick(7), shapeDraw = pick(5);
  BuildRuler(a + 1, 16 / (a + 1), shapeDraw == 0 ? 1 : shapeDraw == 1 ? 2 : 0);
  fColors[0] = TColor(HSLToColor(x(), 0.9f, 0.5f + 0.3f * x()));
  fColors[1] = TColor(ColorAdd(uint32_t(fColors[0]), 64));
  DentCount = 3 + pick(9);
  Invalidate();
}

// ---- knob: background cache ---------------------------------------------------------------------------

void TVectorWheel::CacheBackground(int32_t mode) {
  fOwnedCache.reset();
  fCache = nullptr;
  fCacheMode = 0;
  if (mode <= 0) return;
  const TRect b = PaintBounds();
  if (b.Width() <= 0 || b.Height() <= 0) return;
  auto bitmap = std::make_unique<TDIB>(b.Width(), b.Height(), 32);
  bitmap->FillRect({0, 0, b.Width(), b.Height()}, 0, 256);
  bitmap->OffsetOrigin(-b.Left, -b.Top, 1);
  const auto pointer = PointerStyle;
  const auto marks = PauseStepStyle;
  PointerStyle = TVectorWheelPointerStyle::VWP_None;
  PauseStepStyle = TVectorWheelPauseStepStyle::VWPS_None;
  fRenderingBackground = true;
  PaintKnob(*bitmap, mode == 2 ? 1.f : 0.f);
  fRenderingBackground = false;
  PointerStyle = pointer;
  PauseStepStyle = marks;
  bitmap->OffsetOrigin(b.Left, b.Top, 1);
  bitmap->CropToContent();
  bitmap->FreeVectorRenderer();
  fOwnedCache = std::move(bitmap);
  fCache = fOwnedCache.get();
  fCacheMode = uint8_t(mode) | 0x80;
  Invalidate();
}

std::unique_ptr<TDIB> TVectorWheel::DetachBackground() {
  fCacheMode &= 0x7F;
  return std::move(fOwnedCache);
}

void TVectorWheel::ShareBackground(TDIB* bitmap, int32_t mode) {
  CacheBackground(0);
  fCache = bitmap;
  if (bitmap) fCacheMode = uint8_t(mode & 0x7F);
  Invalidate();
}

void TVectorWheel::ShareBackgroundOf(TVectorWheel* knob) {
  CacheBackground(0);
  if (!knob) return;
  fCache = knob->fCache;
  fCacheMode = knob->fCacheMode & 0x7F;
  Invalidate();
}

// ---- knob: measuring and painting ------------------------------------------------------------------------

void TVectorWheel::UpdateGeometry() {
  // A measuring paint: nothing is drawn, but every layer that reaches past the control (pause
  // marks, the fully opened gear and its shadow, the cap's shadow) widens the bounds.
  fMeasured = {0, 0, Width(), Height()};
  TDIB* scratch = AcquireTempDIB(1, 1, true);
  fMeasuring = true;
  if (scratch) PaintKnob(*scratch, 1);
  fMeasuring = false;
  ReleaseTempDIB(scratch);
  const TRect b = fMeasured;
  if (b == PaintBounds()) return;
  Invalidate();
  SetPaintBoundsRect(b);
  UpdatePaintRecordsOf(Parent(), this);
  Invalidate();
}

// Widens the measured bounds by `side` on every side and down to `bottom` (control pixels).
void TVectorWheel::MeasureReach(int32_t side, float bottom) {
  fMeasured.Left = std::min(fMeasured.Left, -side);
  fMeasured.Top = std::min(fMeasured.Top, -side);
  fMeasured.Right = std::max(fMeasured.Right, Width() + side);
  fMeasured.Bottom = std::max({fMeasured.Bottom, Height() + side, int32_t(std::ceil(bottom))});
}

void TVectorWheel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  PaintKnob(*dib, HighlightLevel());
}

TVectorWheel::TKnobRadii TVectorWheel::KnobRadii(float h, bool measuring) const {
  const TDispMetrics* m = GetControlDispMetrics(this);
  const float lw = m ? m->LineWidthF : 1.f;
  const float thin = m ? m->ThinLineWidthF : 1.f;
  const float R = std::min(Width(), Height()) * 0.5f;
  float B = R, G = std::round(R * GearSize);
  switch (RailStyle) {
    case TVectorWheelRailStyle::VWR_None: break;
    case TVectorWheelRailStyle::VWR_Gauge:
    case TVectorWheelRailStyle::VWR_FlatGauge:
      B = R - thin;
      G = std::min(std::round(B * GearSize), B - 2 * lw);
      break;
    case TVectorWheelRailStyle::VWR_Line: {
      const float t = 0.05f * R >= 1 ? std::round(std::max(1.f, std::min(0.05f * R, 2 * lw))) : 1.f;
      B = R - t;
      G = std::min(std::round(B * GearSize), B - 2 * lw);
      break;
    }
    default:
      B = std::clamp(std::round(R * 14 / 15), R - 2 * lw, R - 1);
      G = std::round(B * GearSize);
      break;
  }
  const float w2 = std::max(1.4f, 0.9f * lw);
  float C, Rc;
  float p0 = 0, p1 = 0;
  const bool gear = fGearStyle != TVectorWheelGearStyle::VWG_None;
  if (!gear) {
    C = std::round(G * CapSize) - std::round(G * CapSize * DentSize) * (measuring ? 0 : h);
    Rc = C + 0.125f - 1.f / 6 - lw - w2 / 2;
    p0 = 0, p1 = Rc;
  }
  // The gear's outline: base radius, dent depth (smooth), tooth height (cog) or dent width
  // and depth (dented); all of it turns with the value angle.
  const float o = GearTexture == TVectorWheelGearTexture::VWGT_Plain ? 0 : lw;
  const float hg = measuring ? 1.f : h;  // measuring counts the fully opened gear
  float gr = 0, gd = 0, gt = 0, gt2 = 0, outer = 0;
  if (gear) {
    float pointerEnd = 0;
    switch (fGearStyle) {
      case TVectorWheelGearStyle::VWG_Smooth:
        gd = DentSize * G * std::pow(2.f, hg);
        gr = std::round(G - 2 * gd / 3) - o;
        C = 0.8f * gr * CapSize;
        if (GearTexture != TVectorWheelGearTexture::VWGT_Plain) C = std::round(C);
        pointerEnd = gr + (PointerDentSize + 1) * gd / 2 - 1;
        outer = gr + gd + gd * std::max(0.f, PointerDentSize);
        break;
      case TVectorWheelGearStyle::VWG_Cog:
        gt = std::round(DentSize * G / 2);
        gr = std::round(G - gt) - o;
        gt2 = gt * hg * hg;
        C = gr * CapSize - gt - 0.6f * gt2;
        pointerEnd = gr - gt2 + (PointerDentSize + 1) * 2 * gt2;
        outer = gr + gt2 + 2 * gt2 * std::max(0.f, PointerDentSize);
        break;
      default:  // dented
        gd = DentSize * G;
        gr = G - o + hg * lw;
        C = (G - o - gd) * CapSize - (DentGap + 1) * hg * gd / 2;
        pointerEnd = gr;
        outer = gr;
        break;
    }
    Rc = C - 1.f / 24 - lw - w2 / 2;
    p0 = (VectorOptions & vwPointerOnCap) ? 0 : C - lw / 2;
    p1 = (VectorOptions & vwPointerOnCap) ? Rc : pointerEnd;
    outer += o;
  }
  return {B, G, C, Rc, w2, o, gr, gd, gt, gt2, outer, p0, p1, hg};
}

void TVectorWheel::PaintRuler(TDIB& dib, float R, float G, float lw, float u, uint32_t value, uint32_t railShade) {
  using RS = TVectorWheelRailStyle;
  if (fRuler.empty()) return;
  TVectorRenderer* rr = dib.GetVectorRenderer();
  const float cx = Width() * 0.5f, cy = R;
  const double sweep = double(StartAngle) + 2 * std::numbers::pi - EndAngle;
  const bool fullCircle = StartAngle == EndAngle;
  auto angleOf = [&](float pos) { return double(StartAngle) - sweep * pos; };
  // The lit range: the value arc with vwFillRuler; with in-ruler pause marks only the value's
  // own angle while it rests on a pause; otherwise nothing.
  constexpr double kSame = 1e-5;
  double litFrom = 1, litTo = 0;
  const float valuePos = PosOf(fValue);
  if (VectorOptions & vwFillRuler) {
    float from = 0, to = 0;
    GetFillArc(0, valuePos, from, to);
    litFrom = std::min(from, to) - kSame, litTo = std::max(from, to) + kSame;
  } else if (PauseStepStyle == TVectorWheelPauseStepStyle::VWPS_InRuler && !fFreeTweak && IsOnPause()) {
    litFrom = angleOf(valuePos) - kSame, litTo = angleOf(valuePos) + kSame;
  }
  auto lit = [&](double a) { return a >= litFrom && a <= litTo; };
  // Smooth and cogged gears reach out with their dents: the rail starts lower beside them.
  const bool dented = fGearStyle == TVectorWheelGearStyle::VWG_Smooth || fGearStyle == TVectorWheelGearStyle::VWG_Cog;
  const float lower = dented ? G * DentSize * 0.5f - 1 : 0;
  // A sector between two angles (a1 above a2): its inner edge at ri, its outer edge running
  // from ro1 at a1 to ro2 at a2, each end stopping `gap` pixels of arc short of the angle.
  auto sector = [&](double a1, double a2, double ri, double ro1, double ro2, double gap, uint32_t colour) {
    if (ri <= 0 || ro1 <= ri || ro2 <= ri) return;
    const double gi = gap / ri, go = gap / std::max(ro1, ro2);
    if (a1 - a2 <= 2 * gi) return;
    const int steps = std::max(2, int((a1 - a2) * std::max(ro1, ro2) / 2));
    rr->NewPath();
    for (int i = 0; i <= steps; ++i) {
      const double a = a1 - gi - (a1 - a2 - 2 * gi) * i / steps;
      const double x = cx + ri * std::cos(a), y = cy - ri * std::sin(a);
      if (i == 0) rr->MoveTo(x, y);
      else rr->LineTo(x, y);
    }
    for (int i = steps; i >= 0; --i) {
      const double t = double(i) / steps, a = a1 - go - (a1 - a2 - 2 * go) * t, r = ro1 + (ro2 - ro1) * t;
      rr->LineTo(cx + r * std::cos(a), cy - r * std::sin(a));
    }
    rr->ClosePath();
    rr->SetFillColor(colour);
    rr->Render(0);
  };

  if (RailStyle == RS::VWR_SolidRulerIn || RailStyle == RS::VWR_SolidRulerOut) {
    const float I = std::min(R, 2.5f * lw + G) - lower, room = R - I;
    const bool out = RailStyle == RS::VWR_SolidRulerOut;
    auto reach = [&](const TRulerStep& s) {
      const bool big = s.StepSize < 0;
      return I + std::fabs(s.StepSize) * (out ? (big ? room : room * 2 / 3) : (big ? 0 : room));
    };
    for (size_t i = 0; i + 1 < fRuler.size(); ++i) {
      const double a1 = angleOf(fRuler[i].StepPos), a2 = angleOf(fRuler[i + 1].StepPos);
      const bool on = (VectorOptions & vwFillRuler) && lit(a1) && lit(a2);
      sector(a1, a2, I, reach(fRuler[i]), reach(fRuler[i + 1]), 2 * lw / 3, on ? value : railShade);
    }
    return;
  }

  const float w = u + 0.5f;
  const float O = R - w + 0.5f, I = std::min(O, w + G - 0.5f + 1.5f * lw) - lower, L = O - I;
  const bool outward = RailStyle == RS::VWR_RulerOut || RailStyle == RS::VWR_InterFill;
  const float smallReach = outward ? std::max(0.f, 0.6f * (L - 2 * w)) : std::min(L, L / 2 + w);
  if (RailStyle == RS::VWR_InterFillIn || RailStyle == RS::VWR_InterFill) {
    const uint32_t shade = WithAlpha(railShade, 0x38);
    for (size_t i = 0; i + 1 < fRuler.size(); ++i) {
      const double o1 = I + std::fabs(fRuler[i].StepSize) * smallReach + w / 3;
      const double o2 = I + std::fabs(fRuler[i + 1].StepSize) * smallReach + w / 3;
      sector(angleOf(fRuler[i].StepPos), angleOf(fRuler[i + 1].StepPos), I - w / 3, (o1 + o2) / 2, (o1 + o2) / 2,
             2 * lw / 3 + w, shade);
    }
  }
  // Inward big marks reach down to two thirds of the gear's radius (a third beside the glass
  // cap), or to the inner radius for the inter-fill style.
  const float bigInward = RailStyle == RS::VWR_RulerIn
                              ? O - (CapStyle == TVectorWheelCapStyle::VWC_GearGlass ? 1 : 2) * G / 3
                              : L;
  const size_t n = fullCircle ? fRuler.size() - 1 : fRuler.size();
  for (size_t i = 0; i < n; ++i) {
    const TRulerStep& s = fRuler[i];
    const double a = angleOf(s.StepPos);
    const bool big = s.StepSize < 0;
    const float size = std::fabs(s.StepSize);
    const float r1 = outward ? I : O;
    const float r2 = outward ? I + size * (big ? L : smallReach) : O - size * (big ? bigInward : smallReach);
    const float c = float(std::cos(a)), sn = float(std::sin(a));
    // Pixel-wise shapes centre their pixels on whole coordinates, half a pixel off the paths'.
    dib.DrawThickLineAA(SwapRBOpaque(lit(a) ? value : railShade), 0, cx - 0.5f + r1 * c, cy - 0.5f - r1 * sn,
                        cx - 0.5f + r2 * c, cy - 0.5f - r2 * sn, w, 1);
  }
}

uint32_t TVectorWheel::KnobValueColour(float h) {
  TColor valueColour = fColors[0];
  if (h > 0 && (!IsOnPause() || fFreeTweak))
    valueColour = TColor(ColorBlend(uint32_t(fColors[1]), uint32_t(fColors[0]), int(std::lround(h * 256))));
  TParams_VectorWheel params{TColor(Opaque(valueColour))};
  if (OnAdjustParams) OnAdjustParams(this, params);
  return Opaque(params.ValueColor);
}

// Everything the knob's paint reads but the pixels under it; the box is all the paint may reach.
// Measuring and background renders draw into bitmaps of their own; a shared background bitmap
// may be redrawn at the same address, so knobs drawing one paint afresh.
void TVectorWheel::PaintKnob(TDIB& dib, float h) {
  const uint32_t value = KnobValueColour(h);
  const TRect c = dib.GetClipRect();
  const TRect box{std::max(c.Left, -dib.OriginX()), std::max(c.Top, -dib.OriginY()),
                  std::min(c.Right, dib.GetWidth() - dib.OriginX()), std::min(c.Bottom, dib.GetHeight() - dib.OriginY())};
  if (fMeasuring || fRenderingBackground || fCache || RectIsEmpty(box) ||
      int64_t(box.Width()) * box.Height() > 256 * 256) {
    PaintKnobDrawn(dib, h, value);
    return;
  }
  const TDispMetrics* m = GetControlDispMetrics(this);
  std::string key;
  auto add = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  for (float f : {h, m ? m->LineWidthF : 1.f, m ? m->ThinLineWidthF : 1.f, m ? m->HalfLineScale : 1.f, GearSize,
                  CapSize, DentSize, PointerDentSize, DentGap, GearShadowSize, CapShadowSize, StartAngle, EndAngle})
    add(f);
  for (double d : {fDisplayPos, fDisplayScale}) add(d);
  for (uint32_t u : {value, uint32_t(fColors[0]), uint32_t(fColors[1]), uint32_t(fColors[2]), uint32_t(fColors[3]),
                     uint32_t(fColors[4]), uint32_t(RailColor()), uint32_t(fGearOut), uint32_t(fGearOutLight),
                     uint32_t(PauseStepStyle), uint32_t(RailStyle), uint32_t(fGearStyle), uint32_t(GearTexture),
                     uint32_t(CapStyle), uint32_t(PointerStyle), uint32_t(VectorOptions), uint32_t(Options()),
                     uint32_t(DentCount), uint32_t(Pressed()), uint32_t(IsOnPause()), uint32_t(fFreeTweak),
                     uint32_t(Width()), uint32_t(Height()), uint32_t(fValue), uint32_t(fMin), uint32_t(fMax)})
    add(u);
  add(fPauses.size());
  for (int32_t p : fPauses) add(p);
  add(fRuler.size());
  for (const TRulerStep& s : fRuler) add(s.StepPos), add(s.StepSize);
  if (fKeptKnob.CopyBack(dib, box, key)) return;
  // Another knob of this look painted over the same pixels elsewhere: its picture.
  if (knobpictures::CopyBack(dib, box, key)) {
    fKeptKnob.Keep(dib);
    return;
  }
  PaintKnobDrawn(dib, h, value);
  knobpictures::Keep(dib);
  fKeptKnob.Keep(dib);
}

void TVectorWheel::PaintKnobDrawn(TDIB& dib, float h, uint32_t value) {
  TVectorRenderer* rr = dib.GetVectorRenderer();
  rr->ResetTransform();
  rr->Translate(dib.OriginX(), dib.OriginY());
  const TDispMetrics* m = GetControlDispMetrics(this);
  const float lw = m ? m->LineWidthF : 1.f, u = 0.75f * (m ? m->HalfLineScale : 1.f);
  const float thin = m ? m->ThinLineWidthF : 1.f;
  const float R = std::min(Width(), Height()) * 0.5f, cx = Width() * 0.5f, cy = R;
  const double sweep = double(StartAngle) + 2 * std::numbers::pi - EndAngle;
  const bool fullCircle = StartAngle == EndAngle;
  auto at = [&](double a, double r, double& x, double& y) {
    x = cx + r * std::cos(a);
    y = cy - r * std::sin(a);
  };
  auto disc = [&](double x, double y, double r, uint32_t c) {
    if (r <= 0) return;
    rr->NewPath();
    rr->AddEllipse(x, y, r, r, 0);
    rr->SetFillColor(c);
    rr->Render(0);
  };
  auto ring = [&](double inner, double outer, uint32_t c) {
    if (outer <= 0) return;
    rr->NewPath();
    rr->AddEllipse(cx, cy, outer, outer, 0);
    if (inner > 0) rr->AddEllipse(cx, cy, inner, inner, 1);
    rr->SetFillColor(c);
    rr->Render(0);
  };
  // A pie from a1 down to a2 (clockwise on the screen) in short straight steps.
  auto pie = [&](double a1, double a2, double r, uint32_t c) {
    rr->NewPath();
    rr->MoveTo(cx, cy);
    const int steps = std::max(8, int(std::fabs(a1 - a2) * r / 2));
    for (int i = 0; i <= steps; ++i) {
      double x, y;
      at(a1 + (a2 - a1) * i / steps, r, x, y);
      rr->LineTo(x, y);
    }
    rr->ClosePath();
    rr->SetFillColor(c);
    rr->Render(0);
  };

  // Colours.
  const uint32_t railShade = Opaque(TColor(ColorAdd(uint32_t(RailColor()), MulDivTrunc(LumaSum(RailColor()), -80, 16777216))));
  const uint32_t rail = Opaque(RailColor());
  const TColor capBase = fColors[4] == kSameCapColor
                             ? fColors[3]
                             : TColor(ColorBlend(uint32_t(fColors[4]), uint32_t(fColors[3]), int(std::lround(h * 256))));
  const uint32_t cap = Opaque(capBase);
  const bool lit = HighlightAllowed();
  const uint32_t marksValue = lit ? value : railShade;

  // 1. Pause marks, only outside a free tweak, on the ring just outside the knob; their size
  // counts for measuring during one as well.
  const float markSize = PauseMarkSize(PauseStepStyle, u, lw, R);
  if (fMeasuring) {
    if (GetPauseMarkState() > 0 && markSize > 0) MeasureReach(int32_t(std::round(2 * lw + markSize + 0.49999997f)), 0);
  } else if (GetPauseMarkState() == 2 && markSize > 0) {
    const float M = R + 2 * lw;
    for (int32_t p : fPauses) {
      const double pos = (double(p) - fMin) * fDisplayScale;
      const double a = StartAngle - sweep * pos;
      const uint32_t c = pos == fDisplayPos ? marksValue : railShade;
      double x, y, x2, y2;
      switch (PauseStepStyle) {
        case TVectorWheelPauseStepStyle::VWPS_Dot:
          at(a, M + markSize / 2, x, y);
          disc(x, y, markSize / 2 + 0.5, c);
          break;
        case TVectorWheelPauseStepStyle::VWPS_Arc: {
          rr->NewPath();
          for (int i = 0; i <= 8; ++i) {
            at(a - 0.05 + 0.1 * i / 8, M + markSize / 2, x, y);
            if (i == 0) rr->MoveTo(x, y);
            else rr->LineTo(x, y);
          }
          rr->SetLineColor(c);
          rr->SetLineBand(markSize / 2, -1);
          rr->Render(1);
          break;
        }
        case TVectorWheelPauseStepStyle::VWPS_Arrow:
          rr->NewPath();
          at(a, M + markSize, x, y);
          rr->MoveTo(x, y);
          for (int i = 0; i <= 8; ++i) {
            at(a - 0.1 + 0.2 * i / 8, M, x2, y2);
            rr->LineTo(x2, y2);
          }
          rr->ClosePath();
          rr->SetFillColor(c);
          rr->Render(0);
          break;
        default: {  // ruler: a radial line with round ends
          const float w = u + 0.5f;
          at(a, M + w - 0.5f, x, y);
          at(a, M + 2 * lw + 0.5f, x2, y2);
          dib.DrawThickLineAA(SwapRBOpaque(c), 0, float(x), float(y), float(x2), float(y2), w, 1);
          break;
        }
      }
    }
  }

  // Geometry of rail, gear and cap.
  const TKnobRadii radii = KnobRadii(h, fMeasuring);
  const float B = radii.B, G = radii.G, C = radii.C, Rc = radii.Rc, w2 = radii.W2, o = radii.O;
  const float gr = radii.Gr, gd = radii.Gd, gt2 = radii.Gt2, outer = radii.Outer, hg = radii.Hg;
  const float p0 = radii.P0, p1 = radii.P1;
  const bool gear = fGearStyle != TVectorWheelGearStyle::VWG_None;
  if (fMeasuring) {
    // The fully opened gear may reach past the control, and the gear's and cap's shadows fall
    // below it.
    MeasureReach(int32_t(std::ceil(outer - R)), 0);
    if (gear && GearShadowSize > 0)
      // The shadow stretches the widened gear down from the gear's top; one pixel for its soft edge.
      MeasureReach(0, R - outer + (2 + GearShadowSize) * (outer + GearShadowSize * lw) + 1);
    using S = TVectorWheelCapStyle;
    if (CapShadowSize > 0 && CapStyle != S::VWC_Nothing && CapStyle != S::VWC_None && CapStyle != S::VWC_GearOutline &&
        CapStyle != S::VWC_GearBumpIn && CapStyle != S::VWC_GearBumpOut && CapStyle != S::VWC_GearHole &&
        CapStyle != S::VWC_GearGlow && CapStyle != S::VWC_GearGlass)
      MeasureReach(0, R + (1 + CapShadowSize) * (C - lw));
    rr->ResetTransform();
    return;
  }
  const double vAngle = StartAngle - sweep * fDisplayPos;
  // The gear's outline widened by `widen`, scaled by sx, sy about (cx, pivotY), as a new path.
  const float hole = CapStyle == TVectorWheelCapStyle::VWC_GearGlass || CapStyle == TVectorWheelCapStyle::VWC_GearOutline
                         ? Rc
                         : 0;
  auto gearPath = [&](float widen, float sx, float sy, float pivotY) {
    auto pt = [&](double a, double r, double& x, double& y) {
      x = cx + r * std::cos(a) * sx;
      y = pivotY + (cy - r * std::sin(a) - pivotY) * sy;
    };
    rr->NewPath();
    double x, y, qx, qy;
    const int n = std::clamp(DentCount, 1, 28);
    if (fGearStyle == TVectorWheelGearStyle::VWG_Smooth && gd > 0) {
      // 2n points between the crests and the troughs, joined by curves bent at the middle angle.
      const double g = DentGap / 4 + widen / 4 / (std::numbers::pi / n * std::max(1.f, gr));
      std::vector<std::pair<double, double>> pts(size_t(2 * n));
      for (int i = 0; i < 2 * n; ++i) {
        const bool crest = i & 1;
        double r = crest ? gr + gd : gr - gd * std::pow(2.0, -DentGap) * 0.5;
        if (i < 2) r += gd * PointerDentSize;
        pts[size_t(i)] = {vAngle + (i - 0.5 + (crest ? -g : g)) * std::numbers::pi / n, r + widen};
      }
      pt(pts[0].first, pts[0].second, x, y);
      rr->MoveTo(x, y);
      for (int i = 1; i <= 2 * n; ++i) {
        const auto& a = pts[size_t(i - 1)];
        const auto& b = pts[size_t(i % (2 * n))];
        const double bAngle = i == 2 * n ? b.first + 2 * std::numbers::pi : b.first;
        pt((a.first + bAngle) / 2, std::max(a.second, b.second), qx, qy);
        pt(bAngle, b.second, x, y);
        rr->QuadTo(qx, qy, x, y);
      }
    } else if (fGearStyle == TVectorWheelGearStyle::VWG_Cog && gt2 > 0) {
      // Four points a tooth: base, top, top, base, at fractions of the tooth spacing about its
      // middle; tops and bases follow their circles, flanks are straight. The gap moves the flanks.
      const double step = 2 * std::numbers::pi / n, shift = std::clamp(0.1 * double(DentGap), -0.15, 0.15);
      const double offs[4] = {-0.3 - shift, -0.2 - shift, 0.2 + shift, 0.3 + shift};
      constexpr int kRimSteps = 6;
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < 4; ++k) {
          const bool top = k == 1 || k == 2;
          const double a = vAngle + (j + offs[k]) * step;
          double r = (top ? gr + gt2 : gr - gt2) + widen;
          if (top && j == 0) r += 2 * gt2 * PointerDentSize;
          pt(a, r, x, y);
          if (j == 0 && k == 0) rr->MoveTo(x, y);
          else rr->LineTo(x, y);
          if (k == 1 || k == 3) {
            const double next = vAngle + (k == 1 ? j + offs[2] : j + 1 + offs[0]) * step;
            for (int i = 1; i < kRimSteps; ++i) {
              pt(a + (next - a) * i / kRimSteps, r, x, y);
              rr->LineTo(x, y);
            }
          }
        }
      rr->ClosePath();
    } else if (fGearStyle == TVectorWheelGearStyle::VWG_Dented && hg > 0 && gd > 0) {
      // Rim arcs between dents that open with the highlight, each a curve through r - depth.
      const double step = 2 * std::numbers::pi / n, gw = std::min(0.9, double(DentGap + 1) * hg) * step;
      const double depth = 2 * gd * hg, r = gr + widen;
      bool first = true;
      for (int j = 0; j < n; ++j) {
        const double mid = vAngle + (j + 0.5) * step;
        const double rimFrom = mid - step + gw / 2, rimTo = mid - gw / 2;
        const double lift = j == 0 ? depth * PointerDentSize / 2 : 0;
        for (int s2 = 0; s2 <= 6; ++s2) {
          const double a = rimFrom + (rimTo - rimFrom) * s2 / 6;
          const double rr2 = r + lift * std::sin(std::numbers::pi * s2 / 6);
          pt(a, rr2, x, y);
          if (first) rr->MoveTo(x, y), first = false;
          else rr->LineTo(x, y);
        }
        pt(mid, r - 2 * depth, qx, qy);
        pt(mid + gw / 2, r, x, y);
        rr->QuadTo(qx, qy, x, y);
      }
      rr->ClosePath();
    } else {
      // Closed dents and teeth: a plain disc.
      const double r = gr + widen + 0.5;
      rr->AddEllipse(cx, pivotY + (cy - pivotY) * sy, r * sx, r * sy, 0);
    }
    // Glass and outline caps leave the gear a ring around the cap; the glass cap's outline pass
    // also rings the hole.
    if (hole > 0) {
      const double r = CapStyle == TVectorWheelCapStyle::VWC_GearGlass ? hole - widen : hole;
      if (r > 0) rr->AddEllipse(cx, pivotY + (cy - pivotY) * sy, r * sx, r * sy, 1);
    }
  };

  // 2. The cached background instead of rail, gear and cap.
  const uint8_t mode = fCacheMode & 0x7F;
  const bool useCache = fCache && !fMeasuring && !fRenderingBackground &&
                        ((mode == 1 && h == 0) || (mode == 2 && h >= 1));
  if (useCache) {
    const TRect b = PaintBounds();
    fCache->DrawAlpha(dib, b.Left + fCache->CropX, b.Top + fCache->CropY,
                      {0, 0, fCache->GetWidth(), fCache->GetHeight()}, 256);
  } else {
    // 3. Rail.
    float from = 0, to = 0;
    GetFillArc(float(3 * std::numbers::pi / 40), fDisplayPos, from, to);
    switch (RailStyle) {
      case TVectorWheelRailStyle::VWR_Gauge:
      case TVectorWheelRailStyle::VWR_FlatGauge: {
        if (fullCircle) {
          ring(B + 0.5 - 0.70710678, B + thin + 0.5, railShade);
          disc(cx, cy, B + 0.5, rail);
        } else {
          if (sweep < 2 * std::numbers::pi - std::numbers::pi / 5) pie(StartAngle, EndAngle - 2 * std::numbers::pi, B + thin + 0.5, railShade);
          else disc(cx, cy, B + thin + 0.5, railShade);
          if (RailStyle == TVectorWheelRailStyle::VWR_Gauge) {
            rr->NewPath();
            pie(StartAngle, EndAngle - 2 * std::numbers::pi, B, rail);
            dib.FillPathFade(rail, 0, 0, -12, 0, 1);
            rr->SetRadialGradient(cx, cy + B, 2 * B, 0, 1.5, 1);
            rr->Render(0);
          } else {
            pie(StartAngle, EndAngle - 2 * std::numbers::pi, B, rail);
          }
        }
        if (!fRenderingBackground) {
          const uint32_t sector = lit ? value : WithAlpha(value, 0x60);
          if (std::fabs(from - to) >= 2 * std::numbers::pi) disc(cx, cy, B, sector);
          else if (from != to) pie(from, to, B, sector);
        }
        break;
      }
      case TVectorWheelRailStyle::VWR_Line:
        ring(B, R + 0.5, railShade);
        if (!fRenderingBackground && from != to) {
          // The lit part of the line: the value arc stroked on the rail's radius.
          rr->NewPath();
          const int steps = std::max(8, int(std::fabs(from - to) * R / 2));
          for (int i = 0; i <= steps; ++i) {
            double x, y;
            at(from + (to - from) * double(i) / steps, (B + R) / 2, x, y);
            if (i == 0) rr->MoveTo(x, y);
            else rr->LineTo(x, y);
          }
          rr->SetLineColor(value);
          rr->SetLineBand((R - B) / 2, -1);
          rr->Render(1);
        }
        break;
      case TVectorWheelRailStyle::VWR_None: break;
      default:
        // Rulers: in the background render they are left out (their marks light with the value).
        if (!fRenderingBackground && !fMeasuring) PaintRuler(dib, R, G, lw, u, marksValue, railShade);
        break;
    }
    // 4. Gear in three passes over its outline: widened in the outline colour, a shadow
    // stretched down from its top, and the body in its texture.
    if (gear) {
      if (o > 0) {
        gearPath(o, 1, 1, cy);
        rr->SetFillColor(Opaque(fGearOut));
        rr->Render(0);
      }
      if (GearShadowSize > 0) {
        const float k = GearShadowSize / 2 * (Pressed() ? 0.8f : 1.f);
        gearPath(o + GearShadowSize * lw, 0.95f, 1 + k, cy - outer);
        rr->SetFillColor(0x48000000u);
        rr->Render(0);
      }
      const uint32_t gc = uint32_t(fColors[2]);
      gearPath(0, 1, 1, cy);
      PaintGearTexture(dib, gc, Opaque(fGearOutLight), value, cx, cy, gr, h,
                       float(StartAngle - sweep * fDisplayPos));
      rr->Render(0);
      if (GearTexture == TVectorWheelGearTexture::VWGT_BevelledGlossy) {
        // The bevel: the outline's upper half stroked thin, light at the top fading to the
        // gear colour at the middle.
        const TRect saved = dib.GetClipRect();
        const int reach = int(std::ceil(outer + lw)) + 2;
        if (dib.IntersectClipRect({int(std::floor(cx)) - reach, int(std::floor(cy)) - reach,
                                   int(std::ceil(cx)) + reach, int(std::lround(cy))},
                                  1)) {
          gearPath(0, 1, 1, cy);
          dib.FillPathFade(gc, 0, 96, 0, -0.7f, 0);
          rr->SetLinearGradient(cx, cy - gr - gd, cx, cy, 0);
          rr->SetLineWidth(std::max(1.f, lw / 2));
          rr->Render(1);
        }
        dib.RestoreClipRect(saved, 1);
      }
    } else if (CapStyle != TVectorWheelCapStyle::VWC_Nothing) {
      ring(Rc, C + 0.125 + 1.0 / 3, Opaque(fGearOut));
    }
    // 5. Cap: its shadow, then its layers by style.
    if (CapStyle != TVectorWheelCapStyle::VWC_Nothing && CapStyle != TVectorWheelCapStyle::VWC_GearOutline && Rc > 0)
      PaintCapKept(dib, {cx, cy, C, Rc, w2, lw, h, cap, value, uint32_t(fGearOutLight), gear,
                         float(StartAngle - sweep * fDisplayPos)});
  }

  // 6. Pointer.
  const double v = StartAngle - sweep * fDisplayPos;
  const float S = std::max(0.f, p1 - p0);
  const uint32_t pointer = lit ? value : WithAlpha(value, 85);
  switch (PointerStyle) {
    case TVectorWheelPointerStyle::VWP_Hole: {
      // A pit in the knob that opens with the highlight, lit from its lower side.
      const bool onCap = !gear || (VectorOptions & vwPointerOnCap);
      const double r = 0.14 * S * std::pow(2.0, h / 2);
      if (r <= 0) break;
      double x, y;
      at(v, onCap ? p0 + 0.925 * (S - r) : p0 + S / 2, x, y);
      rr->NewPath();
      rr->AddEllipse(x, y, r, r, 0);
      dib.FillPathFade(pointer, 0, 16, -32, 0, 1);
      rr->SetCircularGradient(x, y + r / 3, r, 1);
      rr->Render(0);
      break;
    }
    case TVectorWheelPointerStyle::VWP_Dot:
    case TVectorWheelPointerStyle::VWP_GlowDot: {
      double x, y, r;
      if (!gear || (VectorOptions & vwPointerOnCap)) {
        r = std::clamp(S / 16, lw, 3 * lw);
        at(v, 0.975 * S - 1.5 * lw - r, x, y);
      } else {
        r = std::clamp(0.2f * S, lw, 1.5f * lw) + 0.5;
        at(v, p0 + (fGearStyle == TVectorWheelGearStyle::VWG_Smooth ? 0.6 : 0.5) * S, x, y);
      }
      // The glow lights the knob around the dot, so a knob that may not light up has none.
      if (PointerStyle == TVectorWheelPointerStyle::VWP_GlowDot && lit && !fMeasuring) {
        const bool onCap = !gear || (VectorOptions & vwPointerOnCap);
        dib.SetDrawMode(DrawModeAdd);
        dib.FillGlowRingAA(SwapRBOpaque(value), float(x), float(y), 0, float(4 * r + (onCap ? 0.5 : 0)), 0.5f, 16);
        dib.SetDrawMode(DrawModeBlend);
      }
      disc(x, y, r, pointer);
      break;
    }
    case TVectorWheelPointerStyle::VWP_ShortLine:
    case TVectorWheelPointerStyle::VWP_LongLine:
    case TVectorWheelPointerStyle::VWP_LongestLine:
    case TVectorWheelPointerStyle::VWP_BevelledLine: {
      // On the gear the line is bolder and the longest and bevelled lines have no place.
      const bool onCap = !gear || (VectorOptions & vwPointerOnCap);
      const bool shortLine = PointerStyle == TVectorWheelPointerStyle::VWP_ShortLine;
      if (!onCap && PointerStyle != TVectorWheelPointerStyle::VWP_LongLine && !shortLine) break;
      if (PointerStyle == TVectorWheelPointerStyle::VWP_BevelledLine) {
        // A rounded groove shaded across its width, stopping short of the cap's rim.
        const float hw = std::clamp(0.1f * S, 0.8333f * lw, 1.1667f * lw);
        const double a = p0, b = std::max(p0, p1) - 2.5 * lw;
        if (b <= a) break;
        double x1, y1, x2, y2;
        at(v, a, x1, y1);
        at(v, b, x2, y2);
        const double nx = std::sin(v) * hw, ny = std::cos(v) * hw;  // across the line
        rr->NewPath();
        rr->MoveTo(x1, y1);
        rr->LineTo(x2, y2);
        dib.FillPathFade(pointer, 0, -64, 4, 1, 0);
        rr->SetLinearGradient(x1 - nx, y1 - ny, x1 + nx, y1 + ny, 0);
        rr->SetLineCap(1);
        rr->SetLineWidth(2 * hw);
        rr->Render(1);
        rr->SetLineCap(2);
        break;
      }
      const float half = onCap ? std::clamp(0.1f * S, 0.8333f * lw, 1.1667f * lw) + 0.5f : lw + 0.5f;
      float a = p0, b = std::max(p0, p1);
      if (shortLine && onCap) a = p0 + S / 3, b = b - S / 24;
      if (shortLine && !onCap) a = p0 + 0.35f * S, b = b - S / 4;
      const float middle = (a + b) / 2;
      a += half;
      if (PointerStyle != TVectorWheelPointerStyle::VWP_LongestLine) b -= half;
      if (b <= a) {
        // A span shorter than the round ends (a short line on a small gear): the line shrinks
        // to one round end in the middle of its span.
        if (S <= 0) break;
        double x, y;
        at(v, middle, x, y);
        disc(x, y, half, pointer);
        break;
      }
      double x1, y1, x2, y2;
      at(v, a, x1, y1);
      at(v, b, x2, y2);
      rr->NewPath();
      rr->MoveTo(x1, y1);
      rr->LineTo(x2, y2);
      rr->SetLineColor(pointer);
      rr->SetLineCap(1);
      rr->SetLineBand(half, -1);
      rr->Render(1);
      rr->SetLineCap(2);
      break;
    }
    default: break;
  }
  rr->ResetTransform();
}

}  // namespace kw

namespace kw {

// The cap's layers. Where the amounts leave a colour open, these are the choices (renderer
// colours, red low; "+n" brightens every channel by n levels):
//
// | layer                                  | colour                                                       |
// |----------------------------------------|--------------------------------------------------------------|
// | rim ring of the shaded caps            | the first gradient run backwards (dark on top), a bevel      |
// | second gradient of a shaded face       | the same gradient at alpha 0x80 over the first               |
// | cap edge on a gear                     | black at opacity 0.6                                         |
// | GearChrome disc                        | circular from the cap top, radius 2D                         |
// | white lit rings                        | 0xFFFFFF, added                                              |
// | Chrome2, Chrome5, LEDRing, Chrome3 disc| radius D = Rc + w2 / 2 (the rim's middle)                    |
// | Chrome3 linear shade                   | cap colour +16 to -28 at alpha 0x40 over the disc            |
// | Chrome3 circle                         | cap colour -40, width w2 on the disc's edge                  |
// | ColorRing lit ring                     | over the whole disc D                                        |
// | GearGlow glowing ring                  | value colour, 3 LW wide, curvature 2; the ring inside black  |
// | GearGlass disc                         | circular from the cap top, radius 2D, cap +32 to cap -48     |
// | GearGlass highlight                    | white, alpha 0x90 at its top to 0 at its bottom              |
// | Bevelled band                          | white alpha 0x60 on the pointer side to 0 opposite           |
// | Bevelled crescent                      | cap colour +32 at alpha 0x60, LW wide                        |
float TVectorWheel::GlossWeight(uint32_t c) {
  return 3.7037037f * (0.00116796875f * float(c & 0xFF) + 0.00229296875f * float((c >> 8) & 0xFF) +
                       0.0004453125f * float((c >> 16) & 0xFF));
}

// Sets the fill of the gear body for its texture; the gear path is already in the renderer.
void TVectorWheel::PaintGearTexture(TDIB& dib, uint32_t gc, uint32_t outLight, uint32_t value, float cx, float cy,
                                    float r, float h, float v) {
  using T = TVectorWheelGearTexture;
  TVectorRenderer* rr = dib.GetVectorRenderer();
  auto shade = [](uint32_t c, int n) { return Opaque(TColor(ColorAdd(c, n))); };
  // Three-colour radial about the gear top: start, middle at entry 128, end.
  auto radial3 = [&](uint32_t a, uint32_t m, uint32_t b, float radius, float shape1, float shape2) {
    dib.FillPathGradient3(a, m, b, 128, shape1, shape2, 0, 1);
    rr->SetCircularGradient(cx, cy - r, radius, 1);
  };
  switch (GearTexture) {
    case T::VWGT_Plain:
      rr->SetFillColor(gc);
      break;
    case T::VWGT_AltGlossy:
      dib.FillPathFade(gc, 0, 48, -40, -0.5f, 1);
      rr->SetCircularGradient(cx, cy - r, 2 * r, 1);
      break;
    case T::VWGT_BrightGlossy: {
      // Brighter colours get a stronger gloss.
      const float k = GlossWeight(gc);
      dib.FillPathFade(gc, 0, 48 * k, -40 * k, 0, 1);
      rr->SetCircularGradient(cx, cy - r, 2 * r, 1);
      break;
    }
    case T::VWGT_HardGlossy:
      dib.FillPathFade(gc, 0, 72, -48, 0, 1);
      rr->SetCircularGradient(cx, cy - 1.1 * r, r, 1);
      break;
    case T::VWGT_SmoothGlossy:
      dib.FillPathGradient3(shade(gc, 80), shade(gc, -48), shade(outLight, 16), 128, 0.4f, 0.4f, 0, 1);
      rr->SetRadialGradient(cx, cy - r, 2.4 * r, 0, 1.3333, 1);
      break;
    case T::VWGT_MidGlossy: {
      const float s = (1 - h) * (1 - h);
      dib.FillPathGradient3(shade(gc, -40), shade(gc, 40), shade(gc, -40), 128, s, s, 0, 1);
      rr->SetLinearGradient(cx, cy - r, cx, cy + r, 1);
      break;
    }
    case T::VWGT_LinearGlossy:
      dib.FillPathFade(gc, 0, -40, 48, 0.5f - h / 4, 1);
      rr->SetLinearGradient(cx, cy, cx, cy - r, 1);
      break;
    case T::VWGT_UnderColor:
      radial3(shade(gc, 64), shade(gc, -56), outLight, 2.6f * r, 0, 0);
      break;
    case T::VWGT_Glass:
      radial3(shade(gc, 64), WithAlpha(shade(gc, -56), 0xD0), outLight, 2.6f * r, 0, 0);
      break;
    case T::VWGT_Glow: {
      // The glow sits at the rim on the value angle, a little warmer towards the ends of the travel.
      const int w = int(std::lround((std::abs(2 * v / std::numbers::pi - 1) - 1) * 20));
      dib.FillPathGradient(Opaque(TColor(ColorBlend(gc, value, 230 + w))), shade(gc, -40), 0, 0, 1);
      rr->SetCircularGradient(cx + r * std::cos(v), cy - r * std::sin(v), r, 1);
      break;
    }
    case T::VWGT_BevelledGlossy:
      radial3(shade(gc, 72), shade(gc, -64), outLight, 2.6f * r, -0.2f, 0.2f);
      break;
    default:  // glossy
      dib.FillPathFade(gc, 0, 48, -40, 0, 1);
      rr->SetCircularGradient(cx, cy - r, 1.5 * r, 1);
      break;
  }
}

// Everything the cap reads but the pixels under it; the box is all the paint may reach.
void TVectorWheel::PaintCapKept(TDIB& dib, const TCapPaint& p) {
  const TRect c = dib.GetClipRect();
  const TRect box{std::max(c.Left, -dib.OriginX()), std::max(c.Top, -dib.OriginY()),
                  std::min(c.Right, dib.GetWidth() - dib.OriginX()), std::min(c.Bottom, dib.GetHeight() - dib.OriginY())};
  // Only a knob's own box is worth keeping; a large clip would keep megabytes per knob.
  if (fRenderingBackground || RectIsEmpty(box) || int64_t(box.Width()) * box.Height() > 256 * 256) {
    PaintCap(dib, p);
    return;
  }
  std::string key;
  auto add = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  for (float f : {p.Cx, p.Cy, p.C, p.Rc, p.W2, p.Lw, p.H, p.V, CapShadowSize}) add(f);
  for (uint32_t u : {p.Cap, p.Value, p.OutLight, uint32_t(p.Gear), uint32_t(CapStyle)}) add(u);
  if (fKeptCap.CopyBack(dib, box, std::move(key))) return;
  PaintCap(dib, p);
  fKeptCap.Keep(dib);
}

void TVectorWheel::PaintCap(TDIB& dib, const TCapPaint& p) {
  using S = TVectorWheelCapStyle;
  TVectorRenderer* rr = dib.GetVectorRenderer();
  const float cx = p.Cx, cy = p.Cy, C = p.C, Rc = p.Rc, w2 = p.W2, lw = p.Lw, h = p.H;
  const uint32_t cap = p.Cap;
  const float D = Rc + w2 / 2;
  constexpr uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
  auto pix = [](uint32_t c) { return SwapRBOpaque(c); };  // the anti-aliased shapes take pixel colours
  auto add = [](uint32_t c, float n) { return Opaque(TColor(ColorAdd(c, int(std::lround(n))))); };
  auto ringPath = [&](float inner, float outer) {
    rr->NewPath();
    rr->AddEllipse(cx, cy, outer, outer, 0);
    if (inner > 0) rr->AddEllipse(cx, cy, inner, inner, 1);
  };
  struct TGrad {
    uint32_t A, B;  // colours at the start and the end before their offsets
    float S0, S1, Shape;
  };
  auto table = [&](const TGrad& g, int alpha) {
    if (g.A == g.B) dib.FillPathFade(WithAlpha(g.A, alpha), 0, g.S0, g.S1, g.Shape, 1);
    else dib.FillPathGradient(WithAlpha(add(g.A, g.S0), alpha), WithAlpha(add(g.B, g.S1), alpha), g.Shape, 0, 1);
  };
  auto flat = [&](float r, uint32_t c) {
    ringPath(0, r);
    rr->SetFillColor(c);
    rr->Render(0);
  };
  // Rim and face: the first gradient linear from the cap top down to linearEnd, the second
  // radial about radialY on an ellipse of the aspect.
  auto rimAndFace = [&](const TGrad& lin, float linearEnd, const TGrad& rad, float radialY, float aspect, float rim) {
    ringPath(Rc - 0.70710678f, rim);
    table({lin.B, lin.A, lin.S1, lin.S0, lin.Shape}, 255);
    rr->SetLinearGradient(cx, cy - rim, cx, cy + rim, 1);
    rr->Render(0);
    ringPath(0, Rc);
    table(lin, 255);
    rr->SetLinearGradient(cx, cy - Rc, cx, linearEnd, 1);
    rr->Render(0);
    ringPath(0, Rc);
    table(rad, 0x80);
    if (aspect == 1) rr->SetCircularGradient(cx, radialY, 2 * Rc, 1);
    else rr->SetRadialGradient(cx, radialY, 2 * Rc, 0, aspect, 1);
    rr->Render(0);
  };
  auto additive = [&](bool on) { dib.SetDrawMode(on ? DrawModeAdd : DrawModeBlend); };

  const bool inGear = CapStyle == S::VWC_GearBumpIn || CapStyle == S::VWC_GearBumpOut ||
                      CapStyle == S::VWC_GearHole || CapStyle == S::VWC_GearGlow || CapStyle == S::VWC_GearGlass;
  if (CapShadowSize > 0 && !inGear && CapStyle != S::VWC_None) {
    // A half-ellipse under the cap's lower half.
    const float a = C - lw, b = (1 + CapShadowSize) * (C - lw);
    if (a > 0) {
      rr->NewPath();
      rr->MoveTo(cx - a, cy);
      for (int i = 1; i <= 24; ++i) {
        const double t = std::numbers::pi * i / 24;
        rr->LineTo(cx - a * std::cos(t), cy + b * std::sin(t));
      }
      rr->ClosePath();
      rr->SetFillColor(0x48000000u);
      rr->Render(0);
    }
  }
  if (p.Gear && !inGear && CapStyle != S::VWC_None) dib.FillDiscAA(black, cx, cy, Rc, C + 0.7916667f, 0.6f);

  const float wf = std::min(1.f, 1.6f / lw);
  const float band = std::round(std::max(2 * lw, 0.06f * C) + 0.5f);
  switch (CapStyle) {
    case S::VWC_None: dib.FillDiscAA(black, cx, cy, C + 0.5f - 1.5f * lw, C + 0.5f, 0.5f); break;
    case S::VWC_SoftBump:
      rimAndFace({cap, cap, p.Gear ? 52.f : 60.f, p.Gear ? -12.f : -8.f, 0}, cy + Rc, {cap, cap, 24, -28, 0.05f},
                 cy - Rc, 1, Rc + w2);
      break;
    case S::VWC_SoftBump2:
      rimAndFace({cap, cap, p.Gear ? 52.f : 60.f, p.Gear ? -12.f : -8.f, 0}, cy + Rc, {cap, cap, -28, 24, 0.25f},
                 cy + Rc, 1.3333f, Rc + w2);
      break;
    case S::VWC_SofterBump:
      rimAndFace({cap, cap, 48, -32, 0}, cy + Rc, {cap, cap, 12, -20, 0}, cy - Rc, 1, Rc + w2);
      break;
    case S::VWC_GearBumpIn:
    case S::VWC_GearBumpOut: {
      const bool in = CapStyle == S::VWC_GearBumpIn;
      rimAndFace({cap, cap, in ? -12.f : 64.f, in ? -16.f : -18.f, in ? 1.f : -0.5f}, cy, {cap, cap, 24, -28, 0},
                 cy - Rc, 1.3f, Rc + lw);
      break;
    }
    case S::VWC_GearHole: rimAndFace({cap, cap, -44, 8, 0}, cy + Rc, {cap, cap, -32, -8, 0}, cy - Rc, 1, Rc + w2); break;
    case S::VWC_GearChrome:
      ringPath(0, D);
      table({cap, cap, 20, -32, 0}, 255);
      rr->SetCircularGradient(cx, cy - D, 2 * D, 1);
      rr->Render(0);
      additive(true);
      dib.FillRingShadedAA(white, 2, cx, cy, 0, D + 0.5f, 0.5f + 0.15f * h, 26, 0.44879895f, wf, 0.15f + 0.15f * h, 0);
      dib.FillDiscAA(white, cx, cy, D + 0.5f - 1.5f * lw, D + 0.6f, 0.08f + 0.03f * h);
      additive(false);
      break;
    case S::VWC_Chrome:
    case S::VWC_Chrome6:
    case S::VWC_Chrome4: {
      const uint32_t q = CapStyle == S::VWC_Chrome ? p.OutLight : cap;
      rimAndFace({cap, q, 56, -12, 0}, cy + Rc, {cap, q, 20, -32, 0}, cy - Rc, 1, Rc + w2);
      additive(true);
      if (CapStyle == S::VWC_Chrome4)
        dib.FillRingShadedAA(white, 2, cx, cy, 0, Rc + w2 + 0.5f, 0.4f + 0.05f * h, 30, float(std::numbers::pi / 4) - 0.09f * h, wf,
                             0.2f, -0.1f * h);
      else
        dib.FillRingShadedAA(white, 2, cx, cy, 0, Rc + w2 + 0.5f, 0.25f + 0.05f * h, 10, 0, 1, 0.2f, -0.2f * h);
      additive(false);
      break;
    }
    case S::VWC_Chrome2:
      flat(D, cap);
      additive(true);
      dib.FillRingShadedAA(white, 3, cx, cy, 0, D - band + lw, 0.2f + 0.04f * h, 5, 0, wf, 0.1f, 0.2f - 0.2f * h);
      dib.FillRingShadedAA(white, 5, cx, cy, D - band, D, 0.25f + 0.05f * h, 4, 0, 1, 0.2f, 0.1f);
      additive(false);
      break;
    case S::VWC_Chrome3:
      flat(D, add(cap, -16));
      dib.FillRingShadedAA(pix(add(p.OutLight, 34 + 16 * h)), 2, cx, cy, 0, Rc + w2 / 2 - 4.f / 3 * lw, 1,
                           12, float(std::numbers::pi / 3) - 0.09f * h, 1, 0.2f, -0.1f * h);
      ringPath(0, D);
      table({cap, cap, 16, -28, 0}, 0x40);
      rr->SetLinearGradient(cx, cy - D, cx, cy + D, 1);
      rr->Render(0);
      dib.FillDiscAA(pix(add(cap, -40)), cx, cy, D - w2, D, 1);
      break;
    case S::VWC_Chrome5:
      flat(D, cap);
      dib.FillRingShadedAA(pix(add(cap, 48)), 2, cx, cy, 0, D - band + lw, 1, 36, 0, 1, 0.2f, 0.4f * h);
      dib.FillRingShadedAA(pix(add(cap, 96 + 32 * h)), 6, cx, cy, D - band, D, 0.7f, 5, 0, 1, 0.2f, 0.3f);
      break;
    case S::VWC_ColorRing:
      flat(D, add(cap, -48));
      dib.FillRingShadedAA(pix(ColorBlend(p.Value, cap, int(std::lround(64 * h)))), 2, cx, cy, 0, D, 1, 12,
                           1.0471976f, 1, 0.2f, 0);
      flat(Rc + w2 / 2 - (4.f / 3 + h) * lw, Opaque(TColor(ColorBlend(p.Value, cap, 64 + int(std::lround(96 * h))))));
      break;
    case S::VWC_LEDRing:
      flat(D, cap);
      additive(true);
      dib.FillRingShadedAA(pix(p.Value), 3, cx, cy, 0, D - 2 * lw + lw, 0.9f * (2.f / 3 + h / 3), 10, 0, 1, 0.2f, 0);
      dib.FillRingShadedAA(pix(p.Value), 5, cx, cy, D - 2 * lw, D, 2.f / 3 + h / 3, 0, float(1.05 * 2 * std::numbers::pi) - p.V, 1,
                           0.2f, 0);
      additive(false);
      break;
    case S::VWC_GearGlow:
      additive(true);
      dib.FillGlowRingAA(pix(p.Value), cx, cy, C + 0.5f - 3 * lw, C + 0.5f, 0.2f + 0.05f * h, 2);
      additive(false);
      dib.FillDiscAA(black, cx, cy, C + 0.5f - 1.5f * lw, C + 0.5f, 0.5f);
      break;
    case S::VWC_GearGlass: {
      const float t = std::max(1.f, std::min(0.05f * C, lw)), d = C - 1 - t;
      if (d <= 0) break;
      ringPath(0, d);
      table({cap, cap, 32, -48, 0}, 255);
      rr->SetCircularGradient(cx, cy - d, 2 * d, 1);
      rr->Render(0);
      additive(true);
      dib.FillRingShadedAA(pix(p.Value), 5, cx, cy, d + 0.5f - 1.3f * lw, d + 0.5f, 0.6f + 0.1f * h, 4,
                           float(std::numbers::pi / 2) - p.V, 1, 0.2f, 0.3f);
      additive(false);
      const float half = d / 2;
      rr->NewPath();
      rr->AddEllipse(cx, cy - 0.8f * half, 1.2f * half, half, 0);
      dib.FillPathGradient(0x90FFFFFFu, 0x00FFFFFFu, 0.2f, 0, 1);
      rr->SetLinearGradient(cx, cy - 1.8f * half, cx, cy + 0.2f * half, 1);
      rr->Render(0);
      break;
    }
    case S::VWC_Bevelled: {
      const float k = GlossWeight(cap);
      ringPath(Rc - 0.70710678f, Rc + w2);
      table({cap, cap, 8 * k, -16 * k, -0.5f}, 255);
      rr->SetLinearGradient(cx, cy + Rc + w2, cx, cy - Rc - w2, 1);
      rr->Render(0);
      ringPath(0, Rc);
      table({cap, cap, 44 * k, -32 * k, -0.5f}, 255);
      rr->SetLinearGradient(cx, cy - Rc, cx, cy + Rc, 1);
      rr->Render(0);
      // The band lit from the pointer side, turning with the value.
      const double ux = std::cos(p.V), uy = -std::sin(p.V);
      ringPath(0, Rc);
      dib.FillPathGradient(0x60FFFFFFu, 0x00FFFFFFu, 0, 0, 1);
      rr->SetLinearGradient(cx + ux * Rc, cy + uy * Rc, cx - ux * Rc, cy - uy * Rc, 1);
      rr->Render(0);
      const float ro = Rc - lw, ri = Rc - 2 * lw;
      if (ri > 0) {
        rr->NewPath();
        for (int i = 0; i <= 16; ++i) {
          const double a = p.V - 1.25 + 2.5 * i / 16;
          if (i == 0) rr->MoveTo(cx + ro * std::cos(a), cy - ro * std::sin(a));
          else rr->LineTo(cx + ro * std::cos(a), cy - ro * std::sin(a));
        }
        for (int i = 16; i >= 0; --i) {
          const double a = p.V - 1.25 + 2.5 * i / 16;
          const double rr2 = ri + (ro - ri) * (1 - std::sin(std::numbers::pi * i / 16));  // thins towards both tips
          rr->LineTo(cx + rr2 * std::cos(a), cy - rr2 * std::sin(a));
        }
        rr->ClosePath();
        rr->SetFillColor(WithAlpha(add(cap, 32), 0x60));
        rr->Render(0);
      }
      break;
    }
    default: break;
  }
}

}  // namespace kw
