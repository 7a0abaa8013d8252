// The riff generator: eight note tools run one after the other as the steps of a riff, each on
// its own sheet. It starts from one long note (or the existing notes); every change of a step
// runs the whole chain again from the notes at opening, so the piano roll plays the current
// riff while it is made. "Throw dice" randomizes every step; Accept keeps the riff as one undo
// step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/editors/NoteToolForm.h"

namespace kw {

class TQuickSheetSelector;
class TVectorPanel;
class TVectorSheet;

enum : int32_t { ntRiff = 11 };
constexpr int32_t kRiffSteps = 8;

// Creates the riff generator for a piano roll (null for another editor).
TPRBaseToolForm* CreateRiffTool(TEventEditForm* editor);

class TPRScoreCreatorForm : public TPRBaseToolForm {
 public:
  TPRScoreCreatorForm(TComponent* owner, TEventEditForm* editor);
  ~TPRScoreCreatorForm() override;

  std::array<TPRBaseToolForm*, kRiffSteps> Steps{};
  std::array<TVectorSheet*, kRiffSteps> Sheets{};
  TQuickSheetSelector* SheetSelect = nullptr;
  TVectorCheckBox *EnableBox, *CurStepBox, *OnExistingScoreBox;
  TQuickLabel* SheetLabel;
  TQuickBtn *StepResetBtn, *StepRandBtn, *RandBtn;
  TQuickCombo* LengthSelect;
  TVectorPanel* OptionsBox = nullptr;  // "Advanced settings": holds the sheets, folds to its title

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;
  void Apply(bool apply, bool undo) override;
  // The riff note (unless working on the existing score) and the enabled steps in order, in out.
  bool Render(TNoteRecChannel& out, bool apply) override;
  void Snapshot() override;
  // The shown step, 0..7.
  int32_t ShownStep() const;
  void ShowStep(int32_t step);

 private:
  void SheetSelectChange(TObject* sender);
  void EnableBoxClick(TObject* sender);
  void OptionClick(TObject* sender);
  void StepResetBtnClick(TObject* sender);
  void StepRandBtnClick(TObject* sender);
  void RandBtnClick(TObject* sender);
  void FormMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint pos, bool& handled);
  // Every step reset or randomized without previewing, then the chain once.
  void ForAllSteps(bool randomize);
  void UpdateSheets();
  bool fApplying = false;
  bool fWholeChain = true;  // every step; else, previewing, those up to the shown one
};

}  // namespace kw
