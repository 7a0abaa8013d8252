// The mixer window's routing: route buttons on the strips, send knobs on the strips the
// current track routes to, the routing menus, the cables between the current strip and its
// targets, and the volume faders of selected tracks moving together.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "core/ColorTools.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouteCommands.h"
#include "engine/MixerRouting.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

// ---- cable geometry --------------------------------------------------------------------------

TCablePoints MakeCable(float x0, float y0, float x3, float y3, float edgeY, float k, float w, float s, int32_t target) {
  TCablePoints c;
  c.X0 = x0, c.Y0 = y0, c.X3 = x3, c.Y3 = y3;
  // Near targets bend less: within 2.5 strips the reach grows with the square of the distance.
  const float d = x3 - x0;
  const float reach = std::fabs(d) < 2.5f * w ? (d < 0 ? -1.f : 1.f) * d * d / (2.5f * w) : d;
  c.X1 = x0 + 2.f / 3.f * reach;
  c.Y1 = y0 + k * (edgeY - y0 + 0.3f);
  c.X2 = x3;
  c.Y2 = c.Y1;
  c.WobbleX = reach;
  c.WobbleY = std::floor(20 * s);
  c.Target = target;
  return c;
}

int32_t CableAlpha(int32_t level) {
  const double u = 1.0 - std::clamp(level, 0, 16000) / 16000.0;
  return int32_t(std::lround(255.0 * (1.0 - 2.0 / 3.0 * u * u)));
}

float CableWobble(float amplitude, float phase, int32_t index) {
  if (amplitude <= 0) return 0;
  return std::sin(2 * float(M_PI) * (amplitude + phase + float(index) * 0.6367f)) * amplitude / 3;
}

TCablesBox::TCablesBox(TComponent* owner) : TQuickGraphicControl(owner) {
  SetSolid(false);
  SetTransparent(true);
}

void TCablesBox::Paint() {
  TDIB* dib = Canvas().DIB;
  TFXForm* form = FXForm;
  if (!dib || !form || Cables.empty()) return;
  uint32_t first = 0xFF4AE4A8, second = 0xFF52A4B8;
  if (!FXTracks[SelectedTrack].Enabled) {
    const uint32_t panel = SwapRBOpaque(uint32_t(Parent() ? Parent()->Color() : 0));
    first = ColorBlend(first, panel, 128);
    second = ColorBlend(second, panel, 128);
  }
  const float width = 1.0f * form->Geometry.Scale;
  const bool running = form->CableAmplitude > 0 && FancyAnimationsLevel > 1;
  for (size_t i = 0; i < Cables.size(); ++i) {
    const TCablePoints& c = Cables[i];
    const float w = running ? CableWobble(form->CableAmplitude, form->CablePhase, int32_t(i)) : 0.f;
    const TVectorWheel* knob = c.Target >= 0 ? form->Controls[size_t(c.Target)].SendKnob : nullptr;
    const int32_t alpha = CableAlpha(knob ? knob->Value() : kRouteUnityLevel);
    const float x1 = c.X1 + w * c.WobbleX, y1 = c.Y1 + w * c.WobbleY, y2 = c.Y2 - w * c.WobbleY / 2;
    // The curve flattened into short anti-aliased segments, coloured along its length.
    constexpr int kSegments = 32;
    float px = c.X0, py = c.Y0;
    for (int j = 1; j <= kSegments; ++j) {
      const float t = float(j) / kSegments, u = 1 - t;
      const float x = u * u * u * c.X0 + 3 * u * u * t * x1 + 3 * u * t * t * c.X2 + t * t * t * c.X3;
      const float y = u * u * u * c.Y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * c.Y3;
      const uint32_t colour = FancyAnimationsLevel < 3 ? first : ColorBlend(first, second, int32_t(t * 256));
      dib->DrawThickLineAA(colour, 0, px, py, x, y, width / 2, alpha / 255.f);
      px = x, py = y;
    }
  }
}

// ---- the window's routing ----------------------------------------------------------------------

void TFXForm::RoutingChanged() {
  UpdateTrackControls(SelectedTrack);
  RebuildSendControls();
  StartCableWobble();
}

namespace {

std::string RouteHint(int32_t c, int32_t t, bool allowed, bool routed) {
  if (!allowed) return "|Cannot send from " + GetMixerTrackName(c) + " to " + GetMixerTrackName(t);
  return std::string("|^d^^Ctrl/Shift^") + (routed ? "Disable" : "Enable") + " send from " + GetMixerTrackName(c) +
         " to " + GetMixerTrackName(t);
}

// Raising a control repaints all of it: a cables box covers its whole panel, so it is raised
// only when a newer control (a send knob just made) lies over it.
void RaiseOverGraphicSiblings(TControl* c) {
  const TWinControl* parent = c->Parent();
  for (int32_t i = parent ? parent->ControlCount() - 1 : -1; i >= 0; --i) {
    const TControl* sibling = parent->Controls(i);
    if (dynamic_cast<const TWinControl*>(sibling)) continue;
    if (sibling != c) c->BringToFront();
    return;
  }
}

}  // namespace

void TFXForm::RebuildSendControls() {
  const int32_t c = SelectedTrack;
  const bool currentChanged = c != fSendCurrent;
  fSendCurrent = c;
  // Another current track shows one route button and hides another (and may add or drop send
  // knobs): the window's paint list takes these see-through controls in place, or is rebuilt
  // once for all of it, at the paint.
  std::optional<TPaintListDefer> defer;
  if (currentChanged) defer.emplace(this);
  RepaintCables();  // where the old cables were
  for (TCablesBox* box : CablesBoxes)
    if (box) box->Cables.clear();
  if ((c < 0 || c >= kMixerTrackCount)) return;
  const TStripGeometry& g = Geometry;
  for (int32_t t = 0; t <= kLastInsertTrack; ++t) {
    TFXTrackControls& ctl = Controls[size_t(t)];
    if (!ctl.RouteBtn || !ctl.Strip) continue;
    const bool allowed = CanRouteTo(c, t);
    const bool routed = allowed && FXTracks[c].Sends[t].On;
    TQuickBtn& b = *ctl.RouteBtn;
    b.SetEnabled(allowed);
    b.SetVisible(t != c);
    // Both setters repaint the button even unchanged, and this runs at every selection change.
    const TBtnFrameStyle style = routed ? FS_SoberOutlineFill : FS_SoberOutlineTransparent;
    if (b.Style() != style) b.SetStyle(style);
    const TTextAlign align = routed ? ttaTop : ttaCenter;
    if (b.TextAlign() != align) b.SetTextAlign(align);
    b.SetCaption(!allowed ? "\xEF\x82\x8F" : routed ? "\xEF\x82\x8E" : "\xEF\x82\x90");  // U+F08F, U+F08E, U+F090
    b.SetHint(RouteHint(c, t, allowed, routed));
    b.SetDown(routed);
    // An unrouted button sits centred at the send row; a routed one frames the send knob.
    const int32_t left = ctl.Strip->Left() + ctl.Strip->GroupGap;
    const int32_t K = g.SendKnob, W = g.Width;
    if (routed) {
      b.SetBounds(left + 1, g.SendRow - 1, W - 2, K + 2);
    } else {
      const int32_t bw = std::max(4, std::min(W - 2, K));
      b.SetBounds(left + (W - bw) / 2, g.SendRow + (K - bw) / 2, bw, bw);
    }
    if (routed) {
      if (!ctl.SendKnob) {
        auto* k = new TVectorWheel(this);
        k->SetOptions((k->Options() & ~wwAutoSize) | wwCentered | wwSmoothing);
        k->SetRange(0, 0);
        k->SetRange(1, 16000);
        k->SetDefaultValue(kRouteUnityLevel);
        k->SetColorByIndex(0, 0x40BCFF);
        k->SetKnobColor(0x4F4A41);
        k->OnChange = MakeNotify<&TFXForm::StripControlChange>(this);
        k->SetParent(ctl.Strip->Parent());  // last among its siblings: over its strip
        ctl.SendKnob = k;
      }
      TVectorWheel& k = *ctl.SendKnob;
      k.Tag = kMixerBase + (c << 22) + kSendCode + t;
      k.SetHint("|^b^aTo " + GetMixerTrackName(t));
      const int32_t level = FXTracks[c].Sends[t].Level;
      if (currentChanged || k.Value() != level) k.SetValueProp(level);
      // Another track's sends are no change of level: they show at once.
      if (currentChanged) k.FinishSmoothing();
      k.SetBounds(left + (W - K) / 2, g.SendRow, K, K);
    } else if (ctl.SendKnob) {
      delete ctl.SendKnob;
      ctl.SendKnob = nullptr;
    }
  }
  // The strips' routed-in marks follow the routes and the send knobs.
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TFXTrackControls& ctl = Controls[size_t(t)];
    if (!ctl.Strip) continue;
    const bool mark = FXTracks[t].Sources.size() > 1 && !ctl.SendKnob;
    if (mark != ctl.Strip->RoutedMarkShown) {
      ctl.Strip->RoutedMarkShown = mark;
      ctl.Strip->InvalidateRect(ctl.Strip->GlyphZone());
    }
  }
  if (ShowCables && c != kCurrentTrack) ComputeCables();
  for (TCablesBox* box : CablesBoxes)
    if (box) RaiseOverGraphicSiblings(box);
}

void TFXForm::ComputeCables() {
  const int32_t c = SelectedTrack;
  const TFXTrackControls& cur = Controls[size_t(c)];
  if (!cur.Strip || (c < 0 || c >= kMixerTrackCount) || c == kCurrentTrack) return;
  const TStripGeometry& g = Geometry;
  const float s = g.Scale, W = float(g.Width), K = float(g.SendKnob), R = float(g.SendRow), E = float(g.CableBottom);
  const float lineW = 1.0f * s;
  auto centre = [&](int32_t t) {
    const TMixerTrackBtn* b = Controls[size_t(t)].Strip;
    return float(b->Left() + b->GroupGap) + W / 2;
  };
  const int32_t side = std::clamp<int32_t>(FXTracks[c].Dock, 0, 2);
  auto sideOf = [](int32_t t) { return std::clamp<int32_t>(FXTracks[t].Dock, 0, 2); };
  // The visiting order: the far tracks first, 103 down to c + 1, then 0 up to c - 1.
  std::vector<int32_t> order;
  for (int32_t t = kLastInsertTrack; t > c; --t) order.push_back(t);
  for (int32_t t = 0; t < c; ++t) order.push_back(t);
  auto routes = [&](int32_t t) { return Controls[size_t(t)].SendKnob && Controls[size_t(t)].Strip; };
  // Which way each target lies: same side by position, other sides by the sides' order.
  auto direction = [&](int32_t t) {
    if (sideOf(t) == side) return centre(t) < centre(c) ? -1 : 1;
    return sideOf(t) < side ? -1 : 1;
  };
  int32_t counts[2][2] = {};  // [other side 0 / same side 1][left 0 / right 1]
  for (int32_t t : order)
    if (routes(t)) ++counts[sideOf(t) == side][direction(t) > 0];
  const bool both = counts[1][0] + counts[0][0] > 0 && counts[1][1] + counts[0][1] > 0;
  const float offset = lineW / 2 + (both ? 1.f : 0.f);
  const float startY = std::round(R + K / 2) + std::floor(10 * s) + lineW / 2, targetY = R + 2.f / 3.f * K;
  for (int pass = 0; pass < 2; ++pass) {
    const bool same = pass == 1;
    const float edge = same ? E - std::floor(4 * s) : E;
    int32_t rank[2] = {};
    for (int32_t t : order) {
      if (!routes(t) || (sideOf(t) == side) != same) continue;
      const int32_t dir = direction(t);
      const int32_t n = ++rank[dir > 0], m = std::max(1, counts[same][dir > 0]);
      const float f = 0.2f + 0.8f * float(n) / float(m);
      const float x0 = centre(c) + float(dir) * offset;
      if (same) {
        if (TCablesBox* box = CablesBoxes[side])
          box->Cables.push_back(MakeCable(x0, startY, centre(t), targetY, edge, f * std::sqrt(2.f), W, s, t));
      } else {
        const float xe = x0 + float((m - n + 1) * dir) * 0.19f * W;
        if (TCablesBox* box = CablesBoxes[side]) box->Cables.push_back(MakeCable(x0, startY, xe, edge, edge, 2.f / 3.f, W, s, t));
        const float xt = centre(t);
        if (TCablesBox* box = CablesBoxes[sideOf(t)])
          box->Cables.push_back(MakeCable(xt, targetY, xt - float(dir) * W / 3, edge, edge, 2.f / 3.f, W, s, t));
      }
    }
  }
  RepaintCables();
}

void TFXForm::RepaintCables() {
  if (!ShowCables) return;
  // Only where the cables lie (a curve stays inside its control points, widened by the swing
  // and the line): the boxes cover the whole panels, and repainting them repainted every strip.
  const float margin = 4 * std::max(1.f, Geometry.Scale) + 2;
  for (TCablesBox* box : CablesBoxes) {
    if (!box || box->Cables.empty()) continue;
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (const TCablePoints& c : box->Cables) {
      const float swing = std::max(CableAmplitude, 1.f) * (std::abs(c.WobbleX) + std::abs(c.WobbleY));
      for (const auto& [x, y] : {std::pair{c.X0, c.Y0}, {c.X1, c.Y1}, {c.X2, c.Y2}, {c.X3, c.Y3}}) {
        l = std::min(l, x - swing), r = std::max(r, x + swing);
        t = std::min(t, y - swing), b = std::max(b, y + swing);
      }
    }
    box->InvalidateRect({int32_t(std::floor(l - margin)), int32_t(std::floor(t - margin)), int32_t(std::ceil(r + margin)),
                         int32_t(std::ceil(b + margin))});
  }
}

namespace {
void RunCableWobble(void* form) { static_cast<TFXForm*>(form)->CableWobbleStep(); }
}  // namespace

void TFXForm::StartCableWobble() {
  if (FancyAnimationsLevel <= 1 || !ShowCables) return;
  static std::minstd_rand random{std::random_device{}()};
  CableAmplitude = 1;
  CablePhase = std::uniform_real_distribution<float>(0.f, 1.f)(random);
  AnimTimerAdd(true, TObjectProc{RunCableWobble, this});
}

void TFXForm::CableWobbleStep() {
  CableAmplitude *= float(std::pow(AnimDecayFactor(2000), std::max(1, AnimTimerPendingSteps())));
  if (CableAmplitude < 0.02f) {
    CableAmplitude = 0;
    AnimTimerRemove(TObjectProc{RunCableWobble, this});
  }
  RepaintCables();
}

void TFXForm::RouteButtonClick(int32_t t, TShiftState shift) {
  const bool ctrl = shift & ssCtrl, sh = shift & ssShift;
  if (!ctrl && !sh) {
    SetTrackRoute(SelectedTrack, t, -1);
    return;
  }
  SendMenuCommand(t, ctrl && sh ? 3 : sh ? 2 : 1);
}

void TFXForm::SendMenuCommand(int32_t t, int32_t tag) { RouteSelectionToTrack(t, tag); }

void TFXForm::RouteBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b || !b->Enabled()) return;
  const int32_t t = int32_t(b->Tag);
  if (button == TMouseButton::mbLeft) {
    RouteButtonClick(t, shift);
  } else if (button == TMouseButton::mbRight && SendMenu) {
    fSendMenuTrack = t;
    const TPoint at = b->ClientToScreen({x, y});
    SendMenu->Popup(at.X, at.Y);
  }
}

void TFXForm::SendMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item && fSendMenuTrack >= 0) SendMenuCommand(fSendMenuTrack, int32_t(item->Tag));
}

void TFXForm::TrackRoutingCommand(int32_t tag) {
  const int32_t c = SelectedTrack;
  if (tag >= 10) {
    RouteCurrentToSelected(c, tag - 10);
    return;
  }
  const TSubmixSources sources = RouteSelectedToCurrent(c, tag);
  if (tag != 4) return;
  const TPoint at = ClientToScreen({Width() / 2, Height() / 3});
  const bool confirmed = RenameMixerTrack(c, at.X, at.Y, 0);
  FinishSubmix(c, sources, confirmed);
  RebuildTracks();
}

void TFXForm::TrackRoutingMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) TrackRoutingCommand(int32_t(item->Tag));
}

void TFXForm::ToggleWaveforms() {
  ShowWaveforms = !ShowWaveforms;
  if (ViewWaveMenu) ViewWaveMenu->SetChecked(ShowWaveforms);
  if (ViewWaveBtn) ViewWaveBtn->SetDown(ShowWaveforms);
  RebuildStrips();
}

void TFXForm::ViewWaveBtnClick(TObject*) {
  // The button toggled itself: the meters and the menu item follow it.
  if (ViewWaveBtn->Down() != ShowWaveforms) ToggleWaveforms();
}

void TFXForm::ToggleCables() {
  ShowCables = !ShowCables;
  if (ViewCablesMenu) ViewCablesMenu->SetChecked(ShowCables);
  RebuildStrips();
}

void TFXForm::ViewMenuClick(TObject* sender) {
  if (sender == ViewWaveMenu) ToggleWaveforms();
  else if (sender == ViewCablesMenu) ToggleCables();
}

// ---- linked faders ----------------------------------------------------------------------------

void TFXForm::StripKnobMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  auto* knob = dynamic_cast<TControl*>(sender);
  if (knob && button == TMouseButton::mbLeft) AutoSelectTrack(int32_t((knob->Tag - kMixerBase) >> 22), false);
}

void TFXForm::FaderMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  auto* fader = dynamic_cast<TVectorSlider*>(sender);
  if (!fader || LinkedFader) return;
  const int32_t track = int32_t((fader->Tag - kMixerBase) >> 22);
  // Auto select comes first, so that a drag on a track of the selection moves them all.
  if (button == TMouseButton::mbLeft) AutoSelectTrack(track, false);
  if ((track < 0 || track > kLastInsertTrack) || !IsTrackSelected(track)) return;
  bool others = false;
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (!IsTrackSelected(i)) continue;
    FXTracks[i].DragStartVolume = FXTracks[i].Volume;
    others |= i != track;
  }
  FXTracks[track].DragStartVolume = FXTracks[track].Volume;
  if (others) LinkedFader = fader;
}

void TFXForm::FaderMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { LinkedFader = nullptr; }

}  // namespace kw
