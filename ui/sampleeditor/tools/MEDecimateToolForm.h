// "Decimate": thins out the points of the frame's curve below a threshold. A live curve tool.
// The threshold's scale is shared by the smoothing and filter tools.
#pragma once

#include <cstdint>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

// The decimation threshold of a slider at v in min..max: (10001^(1.25 p) - 1) / 80000 for
// p = (v - min) / (max - min): 0 at the bottom, about 0.0039 mid-travel, about 1.25 at the top.
double DecimationThreshold(int32_t v, int32_t min, int32_t max);
// The hint of a slider in 1/1000: "50%".
std::string PermilleHint(int32_t v);

class TMEDecimateToolForm : public TMEBaseModalForm {
 public:
  explicit TMEDecimateToolForm(TComponent* owner);

  TVectorSlider* AmtWheel = nullptr;

  void Init(TMEnvEditor* frame) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void AmtWheelChange(TObject* sender);
};

}  // namespace kw
