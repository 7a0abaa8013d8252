// The screen as the component model sees it: the forms that exist, the active form and
// control, the cursor shown over every control and the cursor table, the installed font
// families (fontconfig), the monitors with their work areas and densities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/vcl/Control.h"
#include "gui/vcl/StringList.h"
#include "platform/WinTypes.h"

namespace kw {

class TCustomForm;

class TMonitor {
 public:
  HMONITOR Handle = 0;
  int32_t MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = false;
  int32_t PixelsPerInch = 96;
  int32_t Left() const { return BoundsRect.Left; }
  int32_t Top() const { return BoundsRect.Top; }
  int32_t Width() const { return BoundsRect.Width(); }
  int32_t Height() const { return BoundsRect.Height(); }
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  // ---- forms ----
  int32_t FormCount() const { return int32_t(fForms.size()); }
  TCustomForm* Forms(int32_t index) const { return fForms[size_t(index)]; }
  int32_t CustomFormCount() const { return FormCount(); }
  TCustomForm* CustomForms(int32_t index) const { return Forms(index); }
  TCustomForm* ActiveForm() const { return fActiveForm; }
  TCustomForm* ActiveCustomForm() const { return fActiveForm; }
  TCustomForm* FocusedForm() const { return fFocusedForm; }
  TWinControl* ActiveControl() const { return fActiveControl; }
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  // The form's window became active (null: none; `leaving`: the form that stops being it).
  void SetActiveForm(TCustomForm* form, TCustomForm* leaving = nullptr);
  void SetFocusedControl(TCustomForm* form, TWinControl* control);
  // A control is going away: forget it.
  void ControlDestroyed(TControl* control);

  // ---- cursors ----
  // The cursor every control shows while it is not crDefault.
  TCursor Cursor() const { return fCursor; }
  void SetCursor(TCursor cursor);
  HCURSOR Cursors(int32_t index) const;
  void SetCursors(int32_t index, HCURSOR cursor);

  // ---- fonts ----
  // The installed font families, sorted.
  TStrings& Fonts();
  void ResetFonts();

  // ---- monitors ----
  int32_t MonitorCount();
  TMonitor* Monitors(int32_t index);
  TMonitor* PrimaryMonitor();
  TMonitor* MonitorFromPoint(TPoint p);
  TMonitor* MonitorFromRect(const TRect& r);
  TMonitor* MonitorFromWindow(HWND wnd);
  // The primary monitor's work area, size and the screen's density.
  TRect WorkAreaRect();
  TRect DesktopRect();
  int32_t Width();
  int32_t Height();
  int32_t PixelsPerInch();

  TNotifyEvent OnActiveFormChange, OnActiveControlChange;

 private:
  std::vector<TCustomForm*> fForms;
  TCustomForm* fActiveForm = nullptr;
  TCustomForm* fFocusedForm = nullptr;
  TWinControl* fActiveControl = nullptr;
  TCursor fCursor = crDefault;
  std::unique_ptr<TStringList> fFonts;
  std::vector<std::unique_ptr<TMonitor>> fMonitors;

  void ReadMonitors();
  TMonitor* ByHandle(HMONITOR handle);
};

extern TScreen* Screen;

}  // namespace kw
