// The "Sample properties" dialog: title and comment, rate (optionally resampled), format,
// the sampler mapping and the tempo or length in beats, with tempo and pitch detection. It
// only edits its controls (the detectors change the sample at once with their own undo
// step); the frame writes the values into the sample when it is accepted.
#pragma once

#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TQuickMemo;
class TQuickPopupMenu;
class TMenuItem;

class TMEWAVPropForm : public TMEBaseModalForm {
 public:
  explicit TMEWAVPropForm(TComponent* owner);

  TQuickEdit *NameEdit = nullptr, *SmpRateEdit = nullptr, *FineTuneEdit = nullptr, *TempoEdit = nullptr,
             *NumBeatsEdit = nullptr;
  TQuickMemo* InfoEdit = nullptr;
  TQuickBtn *SmpRateSetBtn = nullptr, *PitchDefBtn = nullptr, *PitchDetectBtn = nullptr, *RoundPitchBtn = nullptr,
            *BPMDefBtn = nullptr, *RoundTempoBtn = nullptr, *RoundNumBeatsBtn = nullptr, *TempoLimitBtn = nullptr,
            *BPMDetectBtn = nullptr;
  TVectorCheckBox *ResampleBox = nullptr, *TempoSyncBox = nullptr;
  TQuickCombo *FormatSel = nullptr, *NumChansSel = nullptr, *MiddleNoteSel = nullptr, *LowNoteSel = nullptr,
              *HighNoteSel = nullptr;
  TQuickLabel* BeatLengthLabel = nullptr;
  TQuickPopupMenu *SmpRateSetMenu = nullptr, *TempoLimitMenu = nullptr, *TempoDetectMenu = nullptr;
  // The frames the tempo and beats refer to: the selection's, or the whole sample's.
  double RefLength = 0;

  void Init(TMEnvEditor* frame) override;
  // Accepted: the controls written into the sample with the undo step "edit properties"; a
  // field that is not a number keeps the sample's value.
  void Apply(bool process, bool saveUndo) override;

  void TempoEditChange(TObject* sender);
  void NumBeatsEditChange(TObject* sender);
  void BPMDefBtnClick(TObject* sender);
  void TempoSyncBoxClick(TObject* sender);
  // Both "Round" buttons: the sender's edit is rounded to a whole number.
  void RoundTempoBtnClick(TObject* sender);
  // Moves the tempo by octaves into limit..2 x limit.
  void TempoLimit(int32_t limit);
  void TempoDetect1();
  void TempoDetect2();
  void TempoDetect3();
  void PitchDetectBtnClick(TObject* sender);
  void PitchDefBtnClick(TObject* sender);
  void RoundPitchBtnClick(TObject* sender);
  void SmpRateEditChange(TObject* sender);

  // The note name of a MIDI note: "C5" for 60.
  static std::string NoteName(int32_t note);

 private:
  bool fSyncing = false;
  void MenuItemClick(TObject* sender);
  void SetNumber(TQuickEdit* edit, double value);
};

}  // namespace kw
