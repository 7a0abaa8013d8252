// "Smooth up": the frame's curve rendered, smoothed with an attack and a release time of their
// own slopes, shifted and rebuilt with fewer points. A live curve tool; a run with a low
// decimation threshold may be slow and waits for the controls to rest.
#pragma once

#include <cstdint>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TQuickTimer;

// The smoothing on the dialog's values (all 0..1000 but the offset, -1000..1000).
struct TSmoothUpSettings {
  int32_t Decimate = 500, Offset = 0, Attack = 500, Release = 500, AttackSlope = 500, ReleaseSlope = 500;
};
void SmoothUpCurve(TCustomMEnvelope& curve, const TSmoothUpSettings& settings);

class TMESmoothToolForm : public TMEBaseModalForm {
 public:
  explicit TMESmoothToolForm(TComponent* owner);
  ~TMESmoothToolForm() override;

  TVectorSlider *DecimateWheel = nullptr, *OfsWheel = nullptr, *AttWheel = nullptr, *DecWheel = nullptr;
  TVectorWheel *AttSlopeWheel = nullptr, *DecSlopeWheel = nullptr;
  TQuickBtn* LinkBox = nullptr;
  TQuickTimer* UpdateTimer = nullptr;

  TSmoothUpSettings Settings() const;
  void Init(TMEnvEditor* frame) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  // An attack or release control: the link copies it to its partner.
  void AttWheelChange(TObject* sender);
  void DecimateWheelChange(TObject* sender);
  void UpdateTimerTimer(TObject* sender);

 private:
  void Schedule();
};

}  // namespace kw
