/*
 * Answers questions about monitors and system metrics from one stored screen configuration.
 * SetScreenConfig replaces it under a lock and then tells the windows; the queries work on a copy
 * from GetScreenConfig, so their calculations run without the lock and on consistent data. A
 * monitor handle is just a position in the configured list, so after a change the same handle may
 * mean another monitor or none. The lookup functions share Fallback for the case where nothing
 * matches.
 */
#include "platform/WinScreen.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// Monitor handles are their index + 1.
constexpr HMONITOR kFirstMonitor = 1;

// Until SetScreenConfig is called there is one primary monitor whose work area equals its full
// bounds.
TScreenConfig DefaultConfig() {
  TScreenConfig c;
  TScreenMonitor m;
  m.Bounds = {0, 0, 1920, 1080};
  m.Work = m.Bounds;
  m.Primary = true;
  c.Monitors.push_back(m);
  return c;
}

struct TScreenState {
  std::mutex Lock;
  TScreenConfig Config = DefaultConfig();
};

// Allocated once and not deleted, so the state can still be used by code that runs during static
// destruction.
TScreenState& Screen() {
  static TScreenState* s = new TScreenState;
  return *s;
}

// The first flagged monitor wins. Index 0 is also returned for an empty list, so callers must
// check for that before indexing.
size_t PrimaryIndex(const TScreenConfig& c) {
  for (size_t i = 0; i < c.Monitors.size(); ++i)
    if (c.Monitors[i].Primary) return i;
  return 0;
}

bool Inside(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// Right and Bottom are exclusive, so distance is measured to the last pixel inside: x = 1920 is 1
// away from a monitor spanning 0 to 1920. The squares need 64 bits, as 100000 squared already
// exceeds 32.
int64_t DistanceSquared(const TRect& r, TPoint p) {
  const int64_t dx = p.X < r.Left ? r.Left - p.X : p.X >= r.Right ? p.X - (r.Right - 1) : 0;
  const int64_t dy = p.Y < r.Top ? r.Top - p.Y : p.Y >= r.Bottom ? p.Y - (r.Bottom - 1) : 0;
  return dx * dx + dy * dy;
}

int64_t OverlapArea(const TRect& a, const TRect& b) {
  const int64_t w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  const int64_t h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
  // Both sides must be positive: two negative ones, as with diagonally separated rectangles, would
  // multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// Flags other than the null and primary ones select nearest. An empty list gives 0, which is no
// monitor's handle.
HMONITOR Fallback(const TScreenConfig& c, uint32_t flags, size_t nearest) {
  if (c.Monitors.empty() || flags == MONITOR_DEFAULTTONULL) return 0;
  return kFirstMonitor + (flags == MONITOR_DEFAULTTOPRIMARY ? PrimaryIndex(c) : nearest);
}

}  // namespace

void SetScreenConfig(const TScreenConfig& config) {
  {
    auto& s = Screen();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Config = config;
  }
  // Runs after the lock is released, so code reached from here can read the new configuration
  // without blocking on it.
  for (HWND w : EnumWindows()) PostMessage(w, WM_DISPLAYCHANGE, 32, 0);
}

TScreenConfig GetScreenConfig() {
  auto& s = Screen();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Config;
}

// Returns the first monitor containing the point, whatever the flags. Otherwise it tracks the
// closest one for Fallback, the earlier winning a tie.
HMONITOR MonitorFromPoint(TPoint p, uint32_t flags) {
  const TScreenConfig c = GetScreenConfig();
  size_t nearest = 0;
  int64_t best = INT64_MAX;
  for (size_t i = 0; i < c.Monitors.size(); ++i) {
    if (Inside(c.Monitors[i].Bounds, p)) return kFirstMonitor + i;
    const int64_t d = DistanceSquared(c.Monitors[i].Bounds, p);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return Fallback(c, flags, nearest);
}

// Picks the monitor sharing the largest area with the rectangle, the earlier one on a tie.
HMONITOR MonitorFromRect(const TRect& r, uint32_t flags) {
  const TScreenConfig c = GetScreenConfig();
  size_t bestIndex = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < c.Monitors.size(); ++i) {
    const int64_t a = OverlapArea(c.Monitors[i].Bounds, r);
    if (a > bestArea) {
      bestArea = a;
      bestIndex = i;
    }
  }
  if (bestArea > 0) return kFirstMonitor + bestIndex;
  // Without shared area the centre point decides. This also serves an empty rectangle, which has
  // no area but can still lie on a monitor.
  return MonitorFromPoint({r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags) {
  TRect r;
  if (!GetWindowRect(wnd, r)) {
    const TScreenConfig c = GetScreenConfig();
    // A window without a rectangle has no nearest monitor, so the primary one stands in for it.
    return Fallback(c, flags, PrimaryIndex(c));
  }
  return MonitorFromRect(r, flags);
}

bool GetMonitorInfo(HMONITOR monitor, TMonitorInfo& info) {
  const TScreenConfig c = GetScreenConfig();
  // The lower bound is checked first so the subtraction starts from a valid handle. With two
  // monitors, 1 and 2 pass, while 3 gives index 2 and is rejected. info is untouched on failure.
  if (monitor < kFirstMonitor || monitor - kFirstMonitor >= c.Monitors.size()) return false;
  const size_t i = monitor - kFirstMonitor;
  info.Monitor = c.Monitors[i].Bounds;
  info.Work = c.Monitors[i].Work;
  // Compared by index rather than by the monitor's own flag, so exactly one reports as primary
  // even if several or none are flagged.
  info.Flags = i == PrimaryIndex(c) ? uint32_t(MONITORINFOF_PRIMARY) : 0u;
  return true;
}

std::vector<HMONITOR> EnumDisplayMonitors() {
  std::vector<HMONITOR> list;
  const TScreenConfig c = GetScreenConfig();
  for (size_t i = 0; i < c.Monitors.size(); ++i) list.push_back(kFirstMonitor + i);
  return list;
}

// Leaves both outputs unchanged when the handle is unknown.
bool GetMonitorDpi(HMONITOR monitor, uint32_t& dpiX, uint32_t& dpiY) {
  const TScreenConfig c = GetScreenConfig();
  if (monitor < kFirstMonitor || monitor - kFirstMonitor >= c.Monitors.size()) return false;
  dpiX = uint32_t(c.Monitors[monitor - kFirstMonitor].DpiX);
  dpiY = uint32_t(c.Monitors[monitor - kFirstMonitor].DpiY);
  return true;
}

int32_t GetMonitorRefreshRate(HMONITOR monitor) {
  const TScreenConfig c = GetScreenConfig();
  if (monitor < kFirstMonitor || monitor - kFirstMonitor >= c.Monitors.size()) return 0;
  return c.Monitors[monitor - kFirstMonitor].RefreshHz;
}

int32_t GetDisplayRefreshRate() {
  const TScreenConfig c = GetScreenConfig();
  return c.Monitors.empty() ? 0 : c.Monitors[PrimaryIndex(c)].RefreshHz;
}

int32_t GetScreenDensity() { return GetScreenConfig().Density; }

TRect GetPrimaryWorkArea() {
  const TScreenConfig c = GetScreenConfig();
  return c.Monitors.empty() ? TRect{} : c.Monitors[PrimaryIndex(c)].Work;
}

int32_t GetSystemMetrics(int32_t index) {
  const TScreenConfig c = GetScreenConfig();
  const TRect primary = c.Monitors.empty() ? TRect{} : c.Monitors[PrimaryIndex(c)].Bounds;
  // The virtual screen starts from the primary bounds and grows to enclose all monitors. With a
  // primary over 0 to 1920 and a second over -1280 to 0, it runs from -1280 to 1920. Without
  // monitors it stays all zero.
  TRect virt = primary;
  for (const TScreenMonitor& m : c.Monitors) {
    virt.Left = std::min(virt.Left, m.Bounds.Left);
    virt.Top = std::min(virt.Top, m.Bounds.Top);
    virt.Right = std::max(virt.Right, m.Bounds.Right);
    virt.Bottom = std::max(virt.Bottom, m.Bounds.Bottom);
  }
  switch (index) {
    case SM_CXSCREEN: return primary.Width();
    case SM_CYSCREEN: return primary.Height();
    case SM_CYCAPTION: return c.CaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return c.BorderWidth;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return c.DialogFrameWidth;
    case SM_CXCURSOR: return c.CursorWidth;
    case SM_CYCURSOR: return c.CursorHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return c.FrameWidth;
    case SM_CXDOUBLECLK: return c.DoubleClickWidth;
    case SM_CYDOUBLECLK: return c.DoubleClickHeight;
    case SM_CXDRAG: return c.DragWidth;
    case SM_CYDRAG: return c.DragHeight;
    case SM_XVIRTUALSCREEN: return virt.Left;
    case SM_YVIRTUALSCREEN: return virt.Top;
    case SM_CXVIRTUALSCREEN: return virt.Width();
    case SM_CYVIRTUALSCREEN: return virt.Height();
    case SM_CMONITORS: return int32_t(c.Monitors.size());
    case SM_DIGITIZER: return c.DigitizerFlags;
    case SM_MAXIMUMTOUCHES: return c.MaxTouches;
    // An unsupported index can't be told apart from a metric whose value is 0.
    default: return 0;
  }
}

uint32_t GetDoubleClickTime() { return GetScreenConfig().DoubleClickTime; }

// Compares whole names with ==, with no case folding or partial match here.
bool IsFontFamilyInstalled(const std::string& family) {
  const TScreenConfig c = GetScreenConfig();
  return std::find(c.FontFamilies.begin(), c.FontFamilies.end(), family) != c.FontFamilies.end();
}

}  // namespace kw
