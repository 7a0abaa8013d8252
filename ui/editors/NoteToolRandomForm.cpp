/*
 * Lays out the randomizer's controls, keeps their settings, and rewrites a note container from
 * them. A touched control goes through LevelChange or PatternChange, which ticks the button of its
 * part and passes the event on to the base form. ReadControls copies the controls into Pattern,
 * Levels and the two seeds, and Transform draws its notes from those fields, not from the
 * controls. Ready is the shared guard: while it is false, value changes made by code do not switch
 * a part on. When HostForm is set the form is a riff step, and only the levels part takes effect.
 */
#include "ui/editors/NoteToolRandomForm.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "audio/mt19937.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinInput.h"
#include "song/NoteToolsShape.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Every apply seeds the generator afresh, so each part starts from its own seed.
constexpr uint32_t kBaseSeed = 19650218;
// The order must match the seeds array in LoadSaveSettings. The strings are also the keys in the
// settings store, so renaming one loses the seed saved under it.
constexpr const char* kSeedNames[2] = {"Random seed 0", "Random seed 1"};  // pattern, levels

// Both ends are included and must lie in 0..9. The returned pointers refer to string literals, so
// they stay valid after the vector is gone. NumberItems(1, 6) gives six items whose item 0 reads
// "1", which is why ReadControls adds one to the range and stack selections.
std::vector<const char*> NumberItems(int32_t from, int32_t to) {
  static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  return std::vector<const char*>(kDigits + from, kDigits + to + 1);
}

// The salt keeps the two seeds apart: the constructor calls this twice in a row, and both calls
// could read the same clock tick.
uint32_t ClockSeed(uint32_t salt) {
  const int64_t clock = std::chrono::steady_clock::now().time_since_epoch().count();
  return ToolSeedOf(clock + salt);
}

}  // namespace

TPRBaseToolForm* CreateRandomTool(TEventEditForm* editor, int32_t tool) {
  if (!editor || editor->Kind != kPianoRoll) return nullptr;
  if (tool == ntRandom) return new TPRRandomForm(Application, editor);
  return nullptr;
}

// The handlers are attached once the controls they serve exist, and FormCreate comes last, when
// controls, seeds and time range are all in place.
TPRRandomForm::TPRRandomForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRRandomForm", "Piano roll - randomizer", "randomize") {
  // The pattern part.
  PatternBox = AddLabel("PatternBox", "Pattern");
  UsePatternBtn = AddBox("UsePatternBtn", "Enabled", true, "|Enable pattern randomization");
  NewControlRow();
  AddLabel("KeyLabel", "Key / scale");
  KeySelect = AddSelect("KeySelect", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0);
  KeySelect->SetHint("|Key");
  std::vector<const char*> chords = {"(none)"};
  // The list holds pointers into the strings of ChordNames, so the loop must go by reference; a
  // copy would leave them dangling. "(none)" takes item 0, so the first chord name is item 1.
  for (const std::string& name : ChordNames) chords.push_back(name.c_str());
  ChordSelect = AddSelect("ChordSelect", chords, 0);
  ChordSelect->SetHint("|No chord (flat)");
  SetChordCategories(ChordSelect);
  NewControlRow();
  AddLabel("OctLabel", "Octave / range / stack");
  OctSelect = AddSelect("OctSelect", NumberItems(0, 9), 4);
  OctSelect->SetHint("|Octave");
  RangeSelect = AddSelect("RangeSelect", NumberItems(1, 6), 2);
  RangeSelect->SetHint("|Range");
  NoteStackSelect = AddSelect("NoteStackSelect", NumberItems(1, 6), 0);
  NoteStackSelect->SetHint("|Stack");
  NewControlRow();
  NoteProbWheel = AddWheel("NoteProbWheel", "Population", 0, 100, 100, "Population");
  // Tag holds the reference value that ShowValueHint passes along with the wheel's own value: 100
  // for the population, 48 for both length and variation.
  NoteProbWheel->Tag = 100;
  NoteLengthWheel = AddWheel("NoteLengthWheel", "Length", 0, 144, 48, "Length");
  NoteLengthWheel->Tag = 48;
  NoteVarWheel = AddWheel("NoteVarWheel", "Variation", -144, 144, 0, "Variation");
  NoteVarWheel->Tag = 48;
  PatternSeedSelect = AddWheel("PatternSeedSelect", "Seed", 0, int32_t(kToolSeedRange), 0, "Seed");
  // Must directly follow the AddWheel above, since it drops whichever control was added last.
  SettingControls.pop_back();  // the seeds are kept as "Random seed 0" and "Random seed 1"
  NewControlRow();
  NoteMergeBox = AddBox("NoteMergeBox", "Glue same notes", true, "|Glue same notes");
  NotePortaBox = AddBox("NotePortaBox", "Random portamento", false, "|Random portamento");
  NewControlRow();
  // The levels part.
  LevelsBox = AddLabel("LevelsBox", "Levels");
  UseLevelsBtn = AddBox("UseLevelsBtn", "Enabled", false, "|Enable level randomization");
  NewControlRow();
  for (int level = 0; level < kToolLevels; ++level) {
    LevelWheels[level] = AddLevelWheel(NoteLevelWheelNames[level], level);
    LevelWheels[level]->SetRange(0, -128);
    LevelWheels[level]->SetDefaultValue(0);
    LevelWheels[level]->SetValueProp(0);
  }
  NewControlRow();
  LevelsSeedSelect = AddWheel("LevelsSeedSelect", "Seed", 0, int32_t(kToolSeedRange), 0, "Seed");
  SettingControls.pop_back();
  ResetBox = AddBox("ResetBox", "Reset before processing", false, "|Reset before processing");
  BipolarBox = AddBox("BipolarBox", "Bipolar", true, "|Bipolar");

  for (TVectorWheel* w : LevelWheels) w->OnChange = MakeNotify<&TPRRandomForm::LevelChange>(this);
  for (TVectorWheel* w : {LevelsSeedSelect}) w->OnChange = MakeNotify<&TPRRandomForm::LevelChange>(this);
  for (TVectorCheckBox* b : {ResetBox, BipolarBox}) b->OnClick = MakeNotify<&TPRRandomForm::LevelChange>(this);
  for (TVectorWheel* w : {NoteProbWheel, NoteLengthWheel, NoteVarWheel, PatternSeedSelect})
    w->OnChange = MakeNotify<&TPRRandomForm::PatternChange>(this);
  for (TQuickCombo* c : {KeySelect, ChordSelect, OctSelect, RangeSelect, NoteStackSelect})
    c->OnChange = MakeNotify<&TPRRandomForm::PatternChange>(this);
  for (TVectorCheckBox* b : {NoteMergeBox, NotePortaBox}) b->OnClick = MakeNotify<&TPRRandomForm::PatternChange>(this);
  OnMouseWheel = MakeEvent<&TPRRandomForm::FormMouseWheel>(this);
  // As a riff step only the levels part works.
  if (HostForm) {
    // The pattern part is found by position: whatever sits above the Levels label is hidden. A
    // control meant to work in a riff step must therefore be placed level with that label or below
    // it.
    for (int32_t i = 0; i < ControlCount(); ++i)
      if (Controls(i)->Top() < LevelsBox->Top()) Controls(i)->SetVisible(false);
    LevelsBox->SetCaption("Options");
    UseLevelsBtn->SetVisible(false);
    UsePatternBtn->SetChecked(false);
    UseLevelsBtn->SetChecked(true);
  }

  // Seeds from the clock until stored ones are read.
  PatternSeedSelect->SetValueProp(int32_t(ClockSeed(0)));
  LevelsSeedSelect->SetValueProp(int32_t(ClockSeed(7919)));
  // The range: the time selection, else the whole pattern in bars (at least one).
  if (Editor) {
    RangeStart = Editor->TimeSelStart();
    RangeEnd = Editor->TimeSelEnd();
    if (RangeEnd <= RangeStart) {
      RangeStart = 0;
      // The outer minimum keeps the range from being empty whatever the rounding returns, and the
      // inner one leaves at least one tick even if TicksPerBar is zero.
      RangeEnd = std::max(Editor->View.RoundUpToBar(Editor->ContentLength), std::max(TicksPerBar, 1));
    }
  }
  FormCreate();
}

// A riff step skips the repaint because the riff generator repaints the editor itself after
// deleting its steps.
TPRRandomForm::~TPRRandomForm() {
  // The notes' caches follow the last preview or the restored notes.
  if (Editor && !HostForm) Editor->RepaintPanels(true);
}

// Without a settings store nothing is read, and the clock seeds from the constructor stay. The
// riff generator calls this again after renaming a step, so loading must also work on a form that
// is already built.
void TPRRandomForm::LoadSaveSettings(bool save) {
  if (!SettingsStore) return;
  const std::string section = SettingsSection();
  LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, section);
  TVectorWheel* seeds[2] = {PatternSeedSelect, LevelsSeedSelect};
  for (int i = 0; i < 2; ++i) {
    if (save) {
      SettingsStore->WriteInteger(section, kSeedNames[i], seeds[i]->Value());
      continue;
    }
    // Read as text, so any stored integer (64-bit ones too) becomes a seed in range.
    const std::string text = SettingsStore->ReadString(section, kSeedNames[i], "");
    // The whole text has to be a number: "12x" stops at the x and leaves the seed as it was. An
    // empty text would pass the end test, hence its own check.
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0') seeds[i]->SetValueProp(int32_t(ToolSeedOf(v)));
  }
  // The chord list may be shorter than when the index was stored; an index past the end falls back
  // to the last item.
  if (!save && ChordSelect->Value() >= ChordSelect->Items().Count())
    ChordSelect->SetValueProp(ChordSelect->Items().Count() - 1);
}

void TPRRandomForm::ResetControls() {
  // With Ready off, change handlers that run during the reset cannot tick the part buttons. The
  // former value is put back rather than true, because the riff generator clears Ready itself
  // before it calls this. Both seeds are left alone.
  const bool wasReady = Ready;
  Ready = false;
  for (TVectorWheel* w : LevelWheels) w->SetValueProp(0);
  ResetBox->SetChecked(false);
  BipolarBox->SetChecked(true);
  KeySelect->SetValueProp(0);
  ChordSelect->SetValueProp(0);
  OctSelect->SetValueProp(4);
  RangeSelect->SetValueProp(2);
  NoteProbWheel->SetValueProp(100);
  NoteLengthWheel->SetValueProp(48);
  NoteVarWheel->SetValueProp(0);
  NoteStackSelect->SetValueProp(0);
  NoteMergeBox->SetChecked(true);
  NotePortaBox->SetChecked(false);
  // Inside the riff generator only the levels part works.
  UsePatternBtn->SetChecked(HostForm == nullptr);
  UseLevelsBtn->SetChecked(HostForm != nullptr);
  Ready = wasReady;
}

// Draws only a levels seed and four strengths; the other settings keep their reset values. The
// numbers come from the global generator, apart from the local one in Transform.
void TPRRandomForm::Randomize() {
  ResetControls();
  Tmt19937& rng = *GlobalRandom;
  LevelsSeedSelect->SetValueProp(int32_t(rng.Next() % uint32_t(kToolSeedRange + 1)));
  // Gives a whole number from -limit to limit, both included: for 24 the remainder of 49 is 0..48,
  // and subtracting 24 makes it -24..24.
  auto draw = [&](int32_t limit) { return int32_t(rng.Next() % uint32_t(2 * limit + 1)) - limit; };
  LevelWheels[tlPan]->SetValueProp(draw(24));
  LevelWheels[tlVelocity]->SetValueProp(draw(42));
  LevelWheels[tlModX]->SetValueProp(draw(24));
  LevelWheels[tlModY]->SetValueProp(draw(24));
}

// The button is ticked before ControlChange runs, so whatever that call reads already finds the
// levels part on.
void TPRRandomForm::LevelChange(TObject* sender) {
  if (Ready) UseLevelsBtn->SetChecked(true);
  ControlChange(sender);
}

void TPRRandomForm::PatternChange(TObject* sender) {
  if (Ready) UsePatternBtn->SetChecked(true);
  ControlChange(sender);
}

// HostForm overrides the buttons: a riff step never runs the pattern part and always runs the
// levels part. The clamps hold the selections within their lists, and range and stack turn an
// index into a count, so item 2 of the range means 3.
void TPRRandomForm::ReadControls() {
  UsePattern = UsePatternBtn->Checked() && !HostForm;
  UseLevels = UseLevelsBtn->Checked() || HostForm;
  for (int level = 0; level < kToolLevels; ++level) Levels.Strength[level] = LevelWheels[level]->Value();
  Levels.Reset = ResetBox->Checked();
  Levels.Bipolar = BipolarBox->Checked();
  LevelsSeed = uint32_t(LevelsSeedSelect->Value());
  Pattern.Root = std::clamp(KeySelect->Value(), 0, 11);
  Pattern.Chord = ChordOfSelectItem(ChordSelect->Value());
  Pattern.Octave = std::clamp(OctSelect->Value(), 0, 9);
  Pattern.Range = std::clamp(RangeSelect->Value() + 1, 1, 6);
  Pattern.Population = NoteProbWheel->Value();
  Pattern.Length = NoteLengthWheel->Value();
  Pattern.Variation = NoteVarWheel->Value();
  Pattern.Stack = std::clamp(NoteStackSelect->Value() + 1, 1, 6);
  Pattern.Glue = NoteMergeBox->Checked();
  Pattern.Porta = NotePortaBox->Checked();
  PatternSeed = uint32_t(PatternSeedSelect->Value());
  ZoomAfterApply = UsePattern;
  // A part that is off shows dimmed.
  for (TControl* c : {static_cast<TControl*>(KeySelect), static_cast<TControl*>(ChordSelect),
                      static_cast<TControl*>(OctSelect), static_cast<TControl*>(RangeSelect),
                      static_cast<TControl*>(NoteStackSelect), static_cast<TControl*>(NoteProbWheel),
                      static_cast<TControl*>(NoteLengthWheel), static_cast<TControl*>(NoteVarWheel),
                      static_cast<TControl*>(PatternSeedSelect), static_cast<TControl*>(NoteMergeBox),
                      static_cast<TControl*>(NotePortaBox)})
    c->SetEnabled(UsePattern);
  for (TControl* c : {static_cast<TControl*>(LevelsSeedSelect), static_cast<TControl*>(ResetBox),
                      static_cast<TControl*>(BipolarBox)})
    c->SetEnabled(UseLevels);
  for (TVectorWheel* w : LevelWheels) w->SetEnabled(UseLevels);
}

// Seeds are left out because a percentage says nothing about them. Level wheels are measured
// against 128 and show "Off" at zero.
void TPRRandomForm::ShowValueHint(TObject* sender) {
  auto* w = dynamic_cast<TVectorWheel*>(sender);
  if (!w || !MainForm || w == PatternSeedSelect || w == LevelsSeedSelect) return;
  if (w == NoteProbWheel || w == NoteLengthWheel || w == NoteVarWheel) {
    MainForm->ShowPercentHint("", w->Value(), double(w->Tag));
    return;
  }
  if (w->Value() == 0) MainForm->ShowHintText("Off");
  else MainForm->ShowPercentHint("", w->Value(), 128);
}

// The pattern part goes first, so the levels part works on the notes it leaves behind. Seeding
// right before each part keeps the levels' number sequence independent of how many numbers the
// pattern part used.
bool TPRRandomForm::Transform(TNoteRecChannel& notes) {
  Tmt19937 rng(kBaseSeed);
  if (UsePattern) {
    rng.Seed(PatternSeed);
    RandomizePattern(notes, IdLow(), RangeStart, RangeEnd, Editor->SnapSize(), MinNoteLength, Editor->ColorGroup,
                     Pattern, rng);
  }
  if (UseLevels) {
    rng.Seed(LevelsSeed);
    RandomizeLevels(notes, IdLow(), IdHigh(), Levels, rng);
  }
  return true;
}

void TPRRandomForm::KeyDown(uint16_t& key, TShiftState shift) {
  // The key is tested before the base call, which may set it to zero; a zero afterwards is taken
  // to mean that the page key was handled.
  const bool page = key == VK_PRIOR || key == VK_NEXT;
  TPRBaseToolForm::KeyDown(key, shift);
  // The piano roll moved on: preview again over what it shows now.
  if (page && key == 0) Preview();
}

// With both parts on, the wheel turns the pattern seed. With both off, handled is left untouched.
void TPRRandomForm::FormMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  TVectorWheel* seed = UsePattern ? PatternSeedSelect : UseLevels ? LevelsSeedSelect : nullptr;
  if (!seed || delta == 0) return;
  const int32_t range = int32_t(kToolSeedRange) + 1;
  // The seed wraps at both ends. One step down from 0 gives -1, whose remainder stays -1 in C++;
  // adding range makes it the top seed, kToolSeedRange. One step up from there gives 0.
  seed->SetValue(((seed->Value() + (delta > 0 ? 1 : -1)) % range + range) % range, true);
  handled = true;
}

}  // namespace kw
