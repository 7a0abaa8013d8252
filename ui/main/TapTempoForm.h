// The tempo tapper's window ("Tempo tapper"): the TAP button, the Enter key and notes played
// while it has the focus tap the tempo (engine/TempoTapper); two buttons (keys Left, Right)
// nudge the tempo while held. At most one exists; the View command toggles it.
#pragma once

#include <cstdint>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickBtn;
class TQuickGauge;
class TVectorCheckBox;

class TTapTempoForm : public TKwBaseVectorForm {
 public:
  explicit TTapTempoForm(TComponent* owner);
  ~TTapTempoForm() override;

  TQuickBtn* TapBtn = nullptr;
  TQuickGauge* WaitingGauge = nullptr;
  TVectorCheckBox *TapMuteBox = nullptr, *TempoTapSyncBox = nullptr;
  TQuickBtn *MuteNowBtn = nullptr, *NudgeMinusBtn = nullptr, *NudgePlusBtn = nullptr;

  // One tap, time-stamped by the program's clock, with the flags the window's state asks for.
  double Tap();
  // The tap flags: tempo, hint, resync and mute, the click as well while stopped; without
  // "Sync" no resync.
  int32_t TapFlags() const;
  // The tap count and the last tempo shown again.
  void ShowTapState();

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void DoClose(TCloseAction& action) override;
  void Resize() override;
  void CreateParams(TCreateParams& params) override;

 private:
  void TapBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void NudgeBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void NudgeBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TapMuteBoxClick(TObject* sender);
  void MuteNowBtnClick(TObject* sender);
  void PressNudge(TQuickBtn* button, bool down, bool byKey);
};

// The open tapper window, or null.
extern TTapTempoForm* TapTempoForm;
// Closes the window when it exists, else makes and shows it.
void ToggleTapTempoForm();

}  // namespace kw
