/*
 * Keeps the program-wide record of forms, focus, cursor, fonts and monitors. Forms enter and leave
 * through AddForm, SetActiveForm and RemoveForm, and the fields are updated before an event fires,
 * so a handler reads the new state. Font families are listed once and kept until ResetFonts, while
 * each monitor lookup rebuilds the monitor list from the system. Form and control pointers are
 * borrowed, so RemoveForm and ControlDestroyed must run before those objects are gone.
 */
#include "gui/vcl/Screen.h"

#include <algorithm>

#include "gui/vcl/Form.h"
#include "platform/FontFamilies.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "platform/WinScreen.h"

namespace kw {

TScreen* Screen = nullptr;

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TScreen::~TScreen() = default;

void TScreen::AddForm(TCustomForm* form) {
  if (std::find(fForms.begin(), fForms.end(), form) == fForms.end()) fForms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  fForms.erase(std::remove(fForms.begin(), fForms.end(), form), fForms.end());
  // Both fields are cleared before either event fires, so neither handler can find the departing
  // form or its control here.
  bool formChanged = false, controlChanged = false;
  if (fActiveForm == form) fActiveForm = nullptr, formChanged = true;
  if (fFocusedForm == form) fFocusedForm = nullptr;
  if (fActiveControl && GetParentForm(fActiveControl) == form) fActiveControl = nullptr, controlChanged = true;
  if (formChanged && OnActiveFormChange) OnActiveFormChange(this);
  if (controlChanged && OnActiveControlChange) OnActiveControlChange(this);
}

void TScreen::SetActiveForm(TCustomForm* form, TCustomForm* leaving) {
  // A late deactivation is ignored: if B became active before A reports leaving,
  // SetActiveForm(nullptr, A) finds B in fActiveForm and returns. Without this the record of B
  // would be lost.
  if (!form && leaving && fActiveForm != leaving) return;
  if (form == fActiveForm) return;
  fActiveForm = form;
  if (form) {
    // The most recently active form leads the list.
    fForms.erase(std::remove(fForms.begin(), fForms.end(), form), fForms.end());
    // Inserted even if it was not listed, so activating a form also registers it; [A, B, C] with C
    // activated becomes [C, A, B].
    fForms.insert(fForms.begin(), form);
  }
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetFocusedControl(TCustomForm* form, TWinControl* control) {
  fFocusedForm = form;
  if (control == fActiveControl) return;
  fActiveControl = control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

void TScreen::ControlDestroyed(TControl* control) {
  if (fActiveControl == control) {
    fActiveControl = nullptr;
    if (OnActiveControlChange) OnActiveControlChange(this);
  }
}

// ---- cursors -----------------------------------------------------------------------------------

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == fCursor) return;
  fCursor = cursor;
  TPoint p;
  // The position matters only for crDefault: the window under the pointer is sent WM_SETCURSOR, as
  // if the mouse had moved in its client area, so it can pick its own cursor again.
  GetCursorPos(p);
  // Shown at once; the controls keep it up while it is set.
  if (cursor != crDefault) kw::SetCursor(GetScreenCursor(cursor));
  else if (HWND wnd = WindowFromPoint(p)) SendMessage(wnd, WM_SETCURSOR, wnd, HTCLIENT | (WM_MOUSEMOVE << 16));
}

HCURSOR TScreen::Cursors(int32_t index) const { return GetScreenCursor(index); }

void TScreen::SetCursors(int32_t index, HCURSOR cursor) { SetScreenCursor(index, cursor); }

// ---- fonts -------------------------------------------------------------------------------------

TStrings& TScreen::Fonts() {
  if (!fFonts) {
    fFonts = std::make_unique<TStringList>();
    // Sorted before filling, so each Add finds its place, and a family that differs only in case
    // from a listed one is dropped under the default dupIgnore.
    fFonts->SetSorted(true);
    for (const std::string& family : ListFontFamilies()) fFonts->Add(family);
  }
  return *fFonts;
}

void TScreen::ResetFonts() { fFonts.reset(); }

// ---- monitors ----------------------------------------------------------------------------------

void TScreen::ReadMonitors() {
  // Frees the TMonitor objects of the previous read, so a pointer from a monitor lookup holds only
  // until the next one, MonitorCount included.
  fMonitors.clear();
  int32_t n = 0;
  for (HMONITOR h : EnumDisplayMonitors()) {
    TMonitorInfo info;
    if (!GetMonitorInfo(h, info)) continue;
    auto m = std::make_unique<TMonitor>();
    m->Handle = h;
    m->MonitorNum = n++;
    m->BoundsRect = info.Monitor;
    m->WorkareaRect = info.Work;
    m->Primary = (info.Flags & MONITORINFOF_PRIMARY) != 0;
    uint32_t dx = 96, dy = 96;
    if (GetMonitorDpi(h, dx, dy)) m->PixelsPerInch = int32_t(dy);
    fMonitors.push_back(std::move(m));
  }
}

TMonitor* TScreen::ByHandle(HMONITOR handle) {
  ReadMonitors();
  for (auto& m : fMonitors)
    if (m->Handle == handle) return m.get();
  return nullptr;
}

int32_t TScreen::MonitorCount() {
  ReadMonitors();
  return int32_t(fMonitors.size());
}

TMonitor* TScreen::Monitors(int32_t index) {
  ReadMonitors();
  return index >= 0 && size_t(index) < fMonitors.size() ? fMonitors[size_t(index)].get() : nullptr;
}

TMonitor* TScreen::PrimaryMonitor() { return ByHandle(kw::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

TMonitor* TScreen::MonitorFromPoint(TPoint p) { return ByHandle(kw::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST)); }

TMonitor* TScreen::MonitorFromRect(const TRect& r) { return ByHandle(kw::MonitorFromRect(r, MONITOR_DEFAULTTONEAREST)); }

TMonitor* TScreen::MonitorFromWindow(HWND wnd) {
  return ByHandle(kw::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST));
}

TRect TScreen::WorkAreaRect() { return GetPrimaryWorkArea(); }

// Can start at negative coordinates: a 1920 wide monitor left of a 1920 wide primary gives x =
// -1920 and a width of 3840, so Right is 1920.
TRect TScreen::DesktopRect() {
  const int32_t x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

int32_t TScreen::Width() { return GetSystemMetrics(SM_CXSCREEN); }

int32_t TScreen::Height() { return GetSystemMetrics(SM_CYSCREEN); }

int32_t TScreen::PixelsPerInch() { return GetScreenDensity(); }

}  // namespace kw
