// The screen: monitors with their work areas, densities and refresh rates, and the system
// metrics. The backend describes the screen (the headless one as a test scripts it; by
// default one 1920 x 1080 monitor at 96 pixels per inch and 60 Hz).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

struct TScreenMonitor {
  TRect Bounds;
  TRect Work;
  int32_t DpiX = 96, DpiY = 96;
  int32_t RefreshHz = 60;  // 0 when the display does not say
  bool Primary = false;
};

struct TScreenConfig {
  std::vector<TScreenMonitor> Monitors;
  int32_t Density = 96;  // the screen's logical pixels per inch
  int32_t CursorWidth = 32, CursorHeight = 32;
  int32_t DragWidth = 4, DragHeight = 4;  // the drag rectangle
  int32_t DoubleClickWidth = 4, DoubleClickHeight = 4;
  uint32_t DoubleClickTime = 500;
  int32_t BorderWidth = 1, DialogFrameWidth = 3, FrameWidth = 4, CaptionHeight = 23;
  int32_t DigitizerFlags = 0, MaxTouches = 0;
  std::vector<std::string> FontFamilies;  // the installed font families the backend knows
  // The display shows its colours through a palette (a PseudoColor visual): the windows are
  // then drawn off screen only.
  bool Palettized = false;
};

// Replaces the screen (monitors are numbered in the order given; the first primary one, or
// the first, is the primary monitor). Windows are sent WM_DISPLAYCHANGE.
void SetScreenConfig(const TScreenConfig& config);
TScreenConfig GetScreenConfig();

HMONITOR MonitorFromPoint(TPoint p, uint32_t flags);
HMONITOR MonitorFromRect(const TRect& r, uint32_t flags);
HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags);
bool GetMonitorInfo(HMONITOR monitor, TMonitorInfo& info);
std::vector<HMONITOR> EnumDisplayMonitors();
// Density and refresh rate of a monitor; false for an unknown one.
bool GetMonitorDpi(HMONITOR monitor, uint32_t& dpiX, uint32_t& dpiY);
int32_t GetMonitorRefreshRate(HMONITOR monitor);
// The current display mode's refresh rate (of the primary monitor).
int32_t GetDisplayRefreshRate();
int32_t GetScreenDensity();
// The work area of the primary monitor.
TRect GetPrimaryWorkArea();
int32_t GetSystemMetrics(int32_t index);
uint32_t GetDoubleClickTime();
bool IsFontFamilyInstalled(const std::string& family);

}  // namespace kw
