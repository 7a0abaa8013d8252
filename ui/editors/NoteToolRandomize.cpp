// The note tools' dice: each tool's settings drawn at random within the ranges that make a
// usable riff step (the riff generator's "Random" and "Throw dice").
#include <string>

#include "audio/mt19937.h"
#include "core/FileSearch.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorWheel.h"
#include "song/NoteToolsRandom.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/editors/NoteToolShapeForms.h"

namespace kw {

namespace {

// A whole number lo..hi (both included).
int32_t RandomIn(int32_t lo, int32_t hi) { return lo + int32_t(GlobalRandom->Next() % uint32_t(hi - lo + 1)); }
// True with the probability num / den.
bool RandomChance(int32_t num, int32_t den) { return RandomIn(0, den - 1) < num; }

// A score file of the folder at random (".TSC" in any case); empty when it holds none.
std::string RandomScoreFile(const std::string& folder) {
  std::string file = PickFileFromFolder(folder, {".TSC"}, -1, 0);
  if (!file.empty() && file.front() != '/') file = folder + file;
  return file;
}

// Pan, velocity, modulation X and modulation Y strengths 64..128; release and fine pitch stay.
void RandomLevelStrengths(TVectorWheel* const (&wheels)[kToolLevels]) {
  for (int32_t lane : {tlPan, tlVelocity, tlModX, tlModY}) wheels[lane]->SetValueProp(RandomIn(64, 128));
}

}  // namespace

void TPRQuantizeForm::Randomize() {
  ResetControls();
  ModeSelect->SetValue(RandomIn(0, 3), false);
  TimeWheel->SetValueProp(RandomIn(0, 64));
  DurationWheel->SetValueProp(RandomIn(0, 64));
  RandomLevelStrengths(LevelWheels);
  const std::string file = RandomScoreFile(Template.Folder);
  if (file.empty()) Groove->Clear();
  else LoadTemplate(file);
}

void TPRLegatoForm::Randomize() {
  ResetControls();
  MulWheel->SetValueProp(RandomIn(80, 100));
  GapWheel->SetValueProp(RandomIn(0, 59));
  VarWheel->SetValueProp(RandomIn(0, 40));
  SeedSelect->SetValueProp(RandomIn(0, int32_t(kToolSeedRange)));
  OrigBox->SetChecked(RandomChance(7, 8));
}

void TPRSliceForm::Randomize() {
  ResetControls();
  TimeMulWheel->SetValueProp(RandomIn(3, 5));
  AbsBox->SetChecked(RandomChance(2, 3));
  RandomLevelStrengths(LevelWheels);
  const std::string file = RandomScoreFile(PatternFile.Folder);
  if (!LoadPattern(file)) ScalePattern();
}

void TPRKeyLimitForm::Randomize() {
  ResetControls();
  KeySelect->SetValueProp(RandomIn(0, 11));
  SnapSelect->SetValueProp(RandomIn(0, 2));
  ChordSelect->SetValueProp(RandomIn(0, ChordSelect->Items().Count() - 1));
  SetKeys(LowKey(), HighKey(), RandomIn(54, 66));
  WrapBox->SetChecked(RandomChance(1, 2));
}

void TPRFlipForm::Randomize() {
  FHPBox->SetChecked(RandomChance(4, 5));
  FHBox->SetChecked(RandomChance(1, 8));
  FVBox->SetChecked(RandomChance(1, 4));
  ControlChange(FVBox);
}

}  // namespace kw
