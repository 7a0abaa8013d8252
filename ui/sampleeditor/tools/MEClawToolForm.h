// The "Claw machine": one of the 2, 3 or 4 equal parts of every period of the selection (a
// musical length on the frame's beat grid) is cut out, each cut crossfaded into the end of the
// part it removed; optionally the shortened audio is stretched back towards its length before
// the cuts. A preview tool.
#pragma once

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMEClawToolForm : public TMEBaseModalForm {
 public:
  explicit TMEClawToolForm(TComponent* owner);
  ~TMEClawToolForm() override;

  TQuickCombo *UnitSelect = nullptr, *TrashSelect = nullptr, *StretchModeSelect = nullptr;
  TVectorCheckBox* SnapBox = nullptr;
  TVectorSlider* TimeMulWheel = nullptr;
  TQuickLabel *TimePanel = nullptr, *StretchPanel = nullptr;

  // The period in beats of a value of the unit selector.
  static double PeriodBeats(int32_t unit);
  // The parts of a period (d) and the removed one counted back from its end (k) of a value of
  // the trash selector.
  static void TrashPart(int32_t trash, int32_t& parts, int32_t& fromEnd);

  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void TimeMulWheelChange(TObject* sender);

 private:
  // Stretches frames first..last by c with the compensation method; last comes back as the
  // result's last frame.
  void Compensate(TWAVSample& sample, int32_t first, int32_t& last, double c, bool whole);
};

}  // namespace kw
