// "Level scaling": every point of the frame's curve mapped through a centre, a multiplier, an
// offset and a tension. A live curve tool: the curve changes while the dialog is open and is
// put back when it is cancelled.
#pragma once

#include <cstdint>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

// The mapping on the wheels' integers (8192 = 1): a point's distance d from the centre becomes
// k(g |d|) sign(d) mul / g + centre + offset, k the tension's curve and g = 1 / max(c, 1 - c),
// held to 0..1.
void ScaleCurveLevels(TCustomMEnvelope& curve, int32_t center, int32_t mul, int32_t offset, int32_t tension);

class TMEScaleToolForm : public TMEBaseModalForm {
 public:
  explicit TMEScaleToolForm(TComponent* owner);

  TVectorSlider *CenterWheel = nullptr, *MulWheel = nullptr, *OfsWheel = nullptr;
  TVectorWheel* TensionWheel = nullptr;

  void Init(TMEnvEditor* frame) override;
  // The sliders' travels become whole numbers of their value steps.
  void FormShow(TObject* sender) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void WheelChange(TObject* sender);
};

}  // namespace kw
