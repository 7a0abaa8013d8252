// The screen of the display: XRandR's monitors with their refresh rates and densities, and
// the work area (the window manager's, or the whole monitor without one).
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

#include "platform/FontFamilies.h"
#include "platform/WinScreen.h"
#include "platform/X11Internal.h"

namespace kw::x11 {

namespace {

int32_t DensityOf(int32_t pixels, int32_t millimetres) {
  return millimetres > 0 ? int32_t(std::lround(double(pixels) * 25.4 / double(millimetres))) : 0;
}

// The refresh rate of the CRTC at a monitor's place; 0 when unknown.
int32_t RefreshAt(Display* dpy, XRRScreenResources* res, const TRect& bounds) {
  if (!res) return 0;
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
    if (!crtc) continue;
    // A CRTC is matched to the monitor by its top left corner; one that is switched off has no
    // mode and is passed over.
    const bool here = crtc->mode != None && crtc->x == bounds.Left && crtc->y == bounds.Top;
    // Copied because the CRTC's record is freed before the modes are searched.
    const RRMode mode = crtc->mode;
    XRRFreeCrtcInfo(crtc);
    if (!here) continue;
    for (int m = 0; m < res->nmode; ++m) {
      const XRRModeInfo& info = res->modes[m];
      // Zero totals would divide by zero below.
      if (info.id != mode || !info.hTotal || !info.vTotal) continue;
      double v = double(info.vTotal);
      // Double scan draws each line twice, so a frame takes twice the lines; an interlaced field
      // has half of them.
      if (info.modeFlags & RR_DoubleScan) v *= 2;
      if (info.modeFlags & RR_Interlace) v /= 2;
      // Pixels per second over pixels per frame, blanking included: 148500000 / (2200 * 1125) =
      // 60.
      return int32_t(std::lround(double(info.dotClock) / (double(info.hTotal) * v)));
    }
  }
  return 0;
}

}  // namespace

void TX11Backend::ReadScreen() {
  // Starts from the present configuration, so whatever is not set below keeps its value; the
  // monitors are built anew.
  TScreenConfig config = GetScreenConfig();
  config.Monitors.clear();
  const int32_t screenWidth = DisplayWidth(Dpy, Screen), screenHeight = DisplayHeight(Dpy, Screen);
  const int32_t screenDpi = std::max(1, DensityOf(screenWidth, DisplayWidthMM(Dpy, Screen)));

  // The work area the window manager gives, without one the whole screen.
  TRect work{0, 0, screenWidth, screenHeight};
  if (WmPresent) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long desktop = 0;
    // Items of format 32 come back as longs, whatever the size of a long. If the property can't be
    // read, desktop 0 is taken.
    if (XGetWindowProperty(Dpy, Root, A.NetCurrentDesktop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data && count == 1)
      desktop = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    data = nullptr;
    if (XGetWindowProperty(Dpy, Root, A.NetWorkarea, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data && count >= 4) {
      const long* v = reinterpret_cast<long*>(data);
      // The property holds four numbers for each desktop: desktop 2 starts at index 8 and needs 12
      // items. A desktop beyond the list uses the first one's area.
      const unsigned long at =
          desktop >= 0 && (unsigned long)desktop * 4 + 3 < count ? (unsigned long)desktop * 4 : 0;
      // Position and size become edges: 0, 32, 1920, 1048 gives a bottom of 1080.
      work = {int32_t(v[at]), int32_t(v[at + 1]), int32_t(v[at] + v[at + 2]), int32_t(v[at + 1] + v[at + 3])};
    }
    if (data) XFree(data);
  }

  int n = 0;
  XRRMonitorInfo* monitors = RandrEventBase >= 0 ? XRRGetMonitors(Dpy, Root, True, &n) : nullptr;
  XRRScreenResources* res = RandrEventBase >= 0 ? XRRGetScreenResourcesCurrent(Dpy, Root) : nullptr;
  for (int i = 0; i < n; ++i) {
    TScreenMonitor m;
    m.Bounds = {monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width, monitors[i].y + monitors[i].height};
    // The size its outputs report; one that reports none (a virtual display) has the
    // screen's density.
    int32_t mm = 0;
    // Stops at the first output that reports a width.
    for (int k = 0; res && k < monitors[i].noutput && mm == 0; ++k)
      if (XRROutputInfo* out = XRRGetOutputInfo(Dpy, res, monitors[i].outputs[k])) {
        mm = int32_t(out->mm_width);
        XRRFreeOutputInfo(out);
      }
    const int32_t dpi = DensityOf(monitors[i].width, mm);
    m.DpiX = m.DpiY = dpi > 0 ? dpi : screenDpi;
    m.RefreshHz = RefreshAt(Dpy, res, m.Bounds);
    if (m.RefreshHz == 0) m.RefreshHz = 60;
    m.Primary = monitors[i].primary != 0;
    // The work area spans the whole screen, so each monitor gets its overlap with it. One with no
    // overlap would be left empty and gets its full bounds instead.
    m.Work = {std::max(m.Bounds.Left, work.Left), std::max(m.Bounds.Top, work.Top),
              std::min(m.Bounds.Right, work.Right), std::min(m.Bounds.Bottom, work.Bottom)};
    if (m.Work.Width() <= 0 || m.Work.Height() <= 0) m.Work = m.Bounds;
    config.Monitors.push_back(m);
  }
  if (monitors) XRRFreeMonitors(monitors);
  if (res) XRRFreeScreenResources(res);
  // Reached without RandR or when it lists no monitor; the configuration always ends up with at
  // least one.
  if (config.Monitors.empty()) {
    TScreenMonitor m;
    m.Bounds = {0, 0, screenWidth, screenHeight};
    m.Work = work;
    m.DpiX = m.DpiY = screenDpi;
    m.RefreshHz = 60;
    m.Primary = true;
    config.Monitors.push_back(m);
  }
  // The density below is taken from a primary monitor, so one must be marked.
  if (std::none_of(config.Monitors.begin(), config.Monitors.end(), [](const TScreenMonitor& m) { return m.Primary; }))
    config.Monitors.front().Primary = true;
  for (const TScreenMonitor& m : config.Monitors)
    if (m.Primary) config.Density = m.DpiY;
  // The font families are listed once; later calls, after a change of the screen, reuse them.
  if (!fFontsRead) {
    fFontFamilies = ListFontFamilies();
    fFontsRead = true;
  }
  config.FontFamilies = fFontFamilies;
  SetScreenConfig(config);
}

}  // namespace kw::x11
