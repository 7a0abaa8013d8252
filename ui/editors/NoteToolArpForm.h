// The arpeggiator's dialog: a pattern score (loaded from the arpeggiator's score folder, scaled
// by the time multiplier and the gate), the octave range, the sync, pattern and range modes and
// the level strengths of the pattern's notes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "song/NoteToolsArp.h"
#include "ui/editors/NoteToolForm.h"
#include "ui/editors/NoteToolForms.h"

namespace kw {

enum : int32_t { ntArp = 3 };

class TPRArpForm : public TPRBaseToolForm {
 public:
  TPRArpForm(TComponent* owner, TEventEditForm* editor);
  TVectorWheel *TimeMulWheel, *GateWheel;
  TVectorWheel* LevelWheels[kToolLevels];
  TQuickCombo *ArpRangeSelect, *SyncModeSelect, *PatModeSelect, *RangeModeSelect;
  TVectorCheckBox* GroupBox;
  TQuickBtn* OpenBtn;
  TQuickLabel* PatternLabel;
  TNoteRecChannel RawPattern, Pattern;
  int32_t Period = 1;
  TScoreFileSetting PatternFile;
  TArpSettings S;
  int32_t NextGroup = 1;
  std::unique_ptr<TNoteRecChannel> Grouped;  // the snapshot with its groups numbered from 1

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  void Snapshot() override;
  bool LoadPattern(const std::string& file);
  // The loaded pattern scaled again by the time multiplier and the gate.
  void ScalePattern();

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  bool HasWork() const override { return Pattern.Count > 0; }
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;

 private:
  void OpenBtnClick(TObject* sender);
  void ScaleChange(TObject* sender);
  int32_t fScaledMul = 0, fScaledGate = -1;
};

}  // namespace kw
