/*
 * Turns screen densities and stored settings into five sets of scale factors and line widths.
 * InitDispMetrics creates the sets, applies the screen's density if the process is DPI aware, then
 * has ReadSharedGuiSettings load the user's values and apply them. Both routes end in
 * ApplyDispMetrics, which itself starts with InitDispMetrics; the main set's pointer, assigned
 * early, stops that recursion. The sets stay valid until DoneDispMetrics.
 */
#include "gui/base/DispMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/VistaUtil.h"
#include "gui/base/DIBmp.h"
#include "gui/base/GlyphCursors.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/TouchInput.h"
#include "gui/base/VectorRenderer.h"
#include "gui/base/WinTools.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/WinScreen.h"

namespace kw {

TDispMetrics* DefaultDispMetrics = nullptr;
TDispMetrics* MainDispMetrics = nullptr;
TDispMetrics* PopupDispMetrics = nullptr;
TDispMetrics* ToolbarDispMetrics = nullptr;
TDispMetrics* RoundedDispMetrics = nullptr;
int32_t MonitorDensity = 0;
int32_t MainPPISetting = 0, PopupsPPISetting = 0, ToolbarsPPISetting = 0, CursorsPPISetting = 0, RoundedPPISetting = 0;
int32_t PPIFlags = 1;
int32_t DragThreshold = 2;

namespace {

const int32_t kScalingSteps[9] = {96, 120, 144, 168, 192, 240, 288, 336, 384};
const char* const kSharedGeneralKey = "Software\\Quillmark\\Shared\\General";

// The vector renderer's scale follows the true density of the main area.
float MainMetricsTruePPI() { return MainDispMetrics ? float(MainDispMetrics->TruePPI) : 96.0f; }

}  // namespace

// In double: the single-precision difference would round 1.0 - 0.49999997 to the tie 0.5.
int32_t RoundDownSingle(float x) { return int32_t(std::nearbyint(double(x) - 0.49999997)); }

// Snaps the density to a step before deriving the rest: 130 gives scale 1.25 and PPI 120, 250
// gives 2.5 and 240. The true density is stored as passed, without clamping or snapping.
void TDispMetrics::SetPPI(int32_t ppi, int32_t truePPI) {
  ppi = std::clamp(ppi, 96, 384);
  float s = float(ppi) / 96.0f;
  s = s < 2.0f ? std::nearbyint(s * 4.0f) * 0.25f : std::nearbyint(s * 2.0f) * 0.5f;
  Scale = s;
  PPI = int32_t(std::nearbyint(s * 96.0f));
  InvScale = 1.0f / s;
  TruePPI = truePPI;
  TrueScale = float(truePPI) / 96.0f;
  // With bit 0 of PPIFlags clear, lines grow at half the scale but never below 1: at PPI 240, g is
  // 1.25 instead of 2.5.
  const float g = PPI == 96 ? 1.0f : (PPIFlags & 1) ? s : std::max(1.0f, s * 0.5f);
  LineWidth = RoundDownSingle(g);
  ThinLineWidth = std::max(1, RoundDownSingle(g * 0.55f));
  LineWidthF = float(LineWidth);
  ThinLineWidthF = float(ThinLineWidth);
  LineScale = g;
  HalfLineScale = std::max(1.0f, g * 0.5f);
  WholeScale = RoundDownSingle(s);
  // This is the global, shared by all sets; ApplyDispMetrics passes the same true density to each,
  // so their order does not matter.
  DragThreshold = TrueScaleInt(2);
}

int32_t TDispMetrics::ScaleInt(float x) const { return RoundDownSingle(x * Scale); }
int32_t TDispMetrics::TrueScaleInt(float x) const { return RoundDownSingle(x * TrueScale); }

void ApplyDispMetrics(int32_t main, int32_t popups, int32_t toolbars, int32_t truePPI, int32_t rounded) {
  InitDispMetrics();
  if (main < 96) main = std::max(96, GetScreenDensity());
  if (popups < 96) popups = main;
  if (toolbars < 96) toolbars = main;
  // The desktop always holds at least 512 scaled pixels of height.
  const int32_t e = GetSystemMetrics(SM_CYSCREEN) * 96 / 512;
  // A screen 768 pixels high gives e = 144, so a requested 192 is lowered to 144.
  if (e < main || e < popups || e < toolbars) {
    main = std::min(main, e);
    popups = std::min(popups, e);
    toolbars = std::min(toolbars, e);
    HintMessageBox("GUI scaling|GUI scaling factor has been clipped for safety on this desktop.", MB_ICONEXCLAMATION);
  }
  if (truePPI < 96) truePPI = MonitorDensity != 0 ? MonitorDensity : main;
  MainDispMetrics->SetPPI(main, truePPI);
  PopupDispMetrics->SetPPI(popups, truePPI);
  ToolbarDispMetrics->SetPPI(toolbars, truePPI);
  const int32_t v = rounded > 95 ? rounded : main;
  // Rounds to the nearest multiple of 96, halves upward: 120 gives 96 and 144 gives 192.
  RoundedDispMetrics->SetPPI((v + 48) / 96 * 96, truePPI);
  SetInputDeviceType(InputDeviceType, 1);
  // Deletes every pooled scratch, even one in use, so no paint may be holding one here.
  FreeTempDIBs();
  // The menus' sizes follow the pop-up scale; their set was made when the library loaded,
  // before any display was measured.
  if (DefaultQuickMenuProp) DefaultQuickMenuProp->ApplyDisplayScale();
}

void InitDispMetrics() {
  if (MainDispMetrics) return;
  DefaultDispMetrics = new TDispMetrics;
  MainDispMetrics = new TDispMetrics;
  PopupDispMetrics = new TDispMetrics;
  ToolbarDispMetrics = new TDispMetrics;
  RoundedDispMetrics = new TDispMetrics;
  MainTruePPI = MainMetricsTruePPI;
  const auto monitors = EnumDisplayMonitors();
  if (GetDpiForMonitor && !monitors.empty()) {
    uint32_t x = 0, y = 0;
    GetDpiForMonitor(reinterpret_cast<void*>(monitors.front()), 0, &x, &y);
    // Averages both axes; a sum up to 193, including the zeros left by a failed call, counts as
    // 96.
    MonitorDensity = std::min<int32_t>(400, x + y > 193 ? int32_t((x + y) / 2) : 96);
  }
  // Where the system lacks the query, the process is treated as DPI aware.
  if (!IsProcessDPIAware || IsProcessDPIAware()) {
    const int32_t d = GetScreenDensity();
    ApplyDispMetrics(d, d, d, d, d);
  }
  ReadSharedGuiSettings();
  CreateToolkitCursors();
}

void ReadSharedGuiSettings() {
  TRegistry reg(TRegRoot::CurrentUser);
  const bool open = reg.OpenKeyReadOnly(kSharedGeneralKey);
  // A missing key, a missing value or one that cannot be read as an integer gives the default.
  auto read = [&](const char* name, int32_t def) {
    if (!open || !reg.ValueExists(name)) return def;
    try {
      return reg.ReadInteger(name);
    } catch (const ERegistryException&) {
      return def;
    }
  };
  SetInputDeviceType(read("Input device type", InputDeviceType), 1);
  SetAnimationLevel(read("Fancy animations", FancyAnimationsLevel));
  SetSmoothingFactor(read("Smoothing factor", SmoothingFactor));
  MainPPISetting = read("Main PPI", 0);
  PopupsPPISetting = read("Popups PPI", 0);
  ToolbarsPPISetting = read("Toolbars PPI", 0);
  CursorsPPISetting = read("Cursors PPI", 0);
  RoundedPPISetting = read("Rounded PPI", 0);
  const int32_t truePPI = read("True PPI", 0);
  // Must be read before the sets are applied, because SetPPI derives the line widths from it.
  PPIFlags = read("PPI flags", 1);
  ApplyDispMetrics(MainPPISetting, PopupsPPISetting, ToolbarsPPISetting, truePPI, RoundedPPISetting);
}

int32_t PPIToScalingIndex(int32_t ppi) {
  int32_t index = 0;
  // The steps ascend, so the last match wins: 130 passes 96 and 120 and gives 2.
  for (int32_t i = 0; i < 9; ++i)
    if (ppi >= kScalingSteps[i]) index = i + 1;
  return index;
}

int32_t NearestScalingIndex(int32_t ppi) {
  int32_t best = 1;
  // The strict comparison keeps the lower step on a tie: 108 is 12 away from both 96 and 120 and
  // gives 1.
  for (int32_t i = 1; i < 9; ++i)
    if (std::abs(ppi - kScalingSteps[i]) < std::abs(ppi - kScalingSteps[best - 1])) best = i + 1;
  return best;
}

void DoneDispMetrics() {
  EndMouseLock();
  DoneGlyphCursors();
  // From here on the renderer gets a fixed density and no longer consults the sets about to be
  // deleted.
  MainTruePPI = [] { return 96.0f; };
  for (TDispMetrics** m : {&DefaultDispMetrics, &MainDispMetrics, &PopupDispMetrics, &ToolbarDispMetrics, &RoundedDispMetrics}) {
    delete *m;
    *m = nullptr;
  }
}

}  // namespace kw
