// The floating parameter control: a small window showing one parameter (one event ID) as a
// knob, a horizontal or a vertical fader, so that any parameter can be tweaked from anywhere.
// In quick mode it has no caption bar, opens under the pointer with the drag already started
// and closes when the mouse is released. At most one exists.
#pragma once

#include <cstdint>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickCombo;
class TQuickLabel;
class TVectorSlider;
class TVectorWheel;
class TCustomWheel;

// The control types, as stored under "CtrlType".
enum : int32_t { kParamCtrlKnob = 0, kParamCtrlHFader = 1, kParamCtrlVFader = 2 };
// A point's X of ShowParamCtrlForm that asks for the place beside the mouse cursor.
constexpr int32_t kParamCtrlAtCursor = 0x7FFFFFFF;

class TParamCtrlForm : public TKwBaseVectorForm {
 public:
  TParamCtrlForm(TComponent* owner, bool quick);
  ~TParamCtrlForm() override;

  TVectorWheel* ParamWheel = nullptr;
  TVectorSlider *ParamHFader = nullptr, *ParamVFader = nullptr;
  TQuickLabel *ParamNameLabel = nullptr, *ParamLabel = nullptr;
  TQuickCombo* CtrlTypeSelect = nullptr;

  // Shows the parameter: name, range, colour and value.
  void Bind(int32_t id);
  // The binding with the range given (Bind reads it from the ID).
  void BindRange(int32_t id, int32_t min, int32_t max, uint8_t flags);
  int32_t EventID() const { return fID; }
  bool QuickMode() const { return fQuick; }
  int32_t CtrlType() const { return fType; }
  // The one visible value control.
  TCustomWheel* Control() const;
  // The chosen control takes the current one's position and the window is laid out around it.
  void SetCtrlType(int32_t type);
  // The colour an ID is shown in (0x00BBGGRR).
  static uint32_t IDColour(int32_t id);

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& action) override;
  void CreateParams(TCreateParams& params) override;

 private:
  void ParamWheelChange(TObject* sender);
  void ParamWheelRelease(TObject* sender);
  void CtrlTypeSelectChange(TObject* sender);
  void ControlMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ShowValue();
  void Layout();
  int32_t fID = 0x40000000;
  int32_t fType = kParamCtrlKnob;
  int32_t fMin = 0, fMax = 256;
  bool fQuick = false;
  bool fClosing = false;
  TPoint fQuickCursor{0, 0};
};

// The open window, or null.
extern TParamCtrlForm* ParamCtrlForm;
// Closes the open window (nothing else), or opens one for the ID at the point: X
// kParamCtrlAtCursor puts it 48 scaled pixels left of the mouse cursor; the value control's
// centre meets the point's Y; the window stays inside the work area of the point's monitor.
void ShowParamCtrlForm(TPoint p, int32_t id, bool quick);

}  // namespace kw
