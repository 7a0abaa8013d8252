// The randomizer's dialog: a random melody over the time range (the pattern part) and random
// offsets on the note levels (the levels part), each switched on by its own button and drawn
// from its own seed. The wheel over the dialog turns the seed of the part that is on.
#pragma once

#include <cstdint>

#include "song/NoteToolsRandom.h"
#include "ui/editors/NoteToolForm.h"

namespace kw {

enum : int32_t { ntRandom = 8 };

// The generating tool of a number on a piano roll (null for another number or editor).
TPRBaseToolForm* CreateRandomTool(TEventEditForm* editor, int32_t tool);

class TPRRandomForm : public TPRBaseToolForm {
 public:
  TPRRandomForm(TComponent* owner, TEventEditForm* editor);
  ~TPRRandomForm() override;

  TQuickLabel *LevelsBox, *PatternBox;
  TVectorCheckBox *UseLevelsBtn, *UsePatternBtn;
  TVectorWheel* LevelWheels[kToolLevels];  // PanWheel .. PitchWheel in level order
  TVectorCheckBox *ResetBox, *BipolarBox, *NoteMergeBox, *NotePortaBox;
  TVectorWheel *LevelsSeedSelect, *PatternSeedSelect;
  TQuickCombo *KeySelect, *ChordSelect, *OctSelect, *RangeSelect, *NoteStackSelect;
  TVectorWheel *NoteProbWheel, *NoteLengthWheel, *NoteVarWheel;

  TRandomPattern Pattern;
  TRandomLevels Levels;
  bool UsePattern = true, UseLevels = false;
  uint32_t PatternSeed = 0, LevelsSeed = 0;
  int32_t RangeStart = 0, RangeEnd = 0;  // fixed when the dialog opens

  void LoadSaveSettings(bool save) override;
  void ResetControls() override;
  void Randomize() override;

 protected:
  bool Transform(TNoteRecChannel& notes) override;
  bool HasWork() const override { return UsePattern || UseLevels; }
  void ReadControls() override;
  void ShowValueHint(TObject* sender) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  void LevelChange(TObject* sender);
  void PatternChange(TObject* sender);
  void FormMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint pos, bool& handled);
};

}  // namespace kw
