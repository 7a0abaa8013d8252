/*
 * Builds and runs five dialogs that rework a piano roll's notes: quantizer, articulator, chopper,
 * flamer and LFO, the last of which can also write automation events. Each form's ReadControls
 * turns its controls into the settings struct S, and Transform passes S with the notes to a
 * song-level function; the LFO overrides Apply instead and restores its own copy first. Quantizer
 * and chopper also take a score file, read through TScoreFileSetting and previewed while browsing.
 * Each constructor adds its controls before calling FormCreate. CreateNoteTool picks the form for
 * the editor's kind, and RunNoteTool shows it modally and destroys it.
 */
#include "ui/editors/NoteToolForms.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/EngineLocks.h"
#include "core/QmLibrary.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteToolsRandom.h"
#include "song/ProjectFile.h"
#include "song/RecChannel.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolArpForm.h"
#include "ui/editors/NoteToolRandomForm.h"
#include "ui/editors/NoteToolRiffForm.h"
#include "ui/editors/NoteToolShapeForms.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

constexpr const char* kScoreFilter = "Tarlomix score file (*.tsc)|*.tsc";
constexpr int32_t kMaxSeed = 900000000;

}  // namespace

// sub has to end in a slash, because the forms append "Default.tsc" straight to the result.
std::string ScoreFolder(const std::string& sub) { return ProgramFolder() + "Data/Patches/Scores/" + sub; }

namespace {

// Cuts at the last slash and the last dot, so "a/My.Groove.tsc" gives "My.Groove". Without a slash
// find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole name.
std::string FileTitle(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void BrowseScoreFile(TComponent* owner, const std::string& folder, const std::string& file,
                     const std::function<bool(const std::string&)>& load) {
  // The file as it was before browsing: the caller's setting usually is the file argument
  // itself, and every file previewed while browsing replaces it.
  const std::string current = file;
  auto dialog = std::make_unique<TFavOpenDialog>(owner);
  dialog->Filter = kScoreFilter;
  // A file name without a slash gives an empty initial folder here (npos + 1 is 0); the folder
  // argument is used only when there is no file at all.
  dialog->InitialDir = file.empty() ? folder : file.substr(0, file.find_last_of('/') + 1);
  dialog->FileName = file;
  TFavOpenDialog* d = dialog.get();
  // MakeNotify binds a method to an object, so this local struct carries the dialog and the
  // callback to the event. It only borrows both, and it lives on this function's stack.
  struct TSelection {
    TFavOpenDialog* Dialog;
    const std::function<bool(const std::string&)>* Load;
    void Changed(TObject*) {
      const std::string name = Dialog->GetFileNameText();
      if (name.empty()) return;
      // A name that starts with a slash is taken as a full path; any other is joined to the folder
      // the dialog is showing.
      const std::string path = name.front() == '/' ? name : Dialog->GetCurrentFolder() + "/" + name;
      (*Load)(path);
    }
  } selection{d, &load};
  d->OnSelectionChange = MakeNotify<&TSelection::Changed>(&selection);
  const bool chosen = d->Execute();
  // The handler is detached before selection goes out of scope, since the event would otherwise
  // keep pointing to a dead stack object; it also keeps the final load below from competing with a
  // late selection change.
  d->OnSelectionChange = TNotifyEvent();
  // Runs after cancelling too: loading the first file again is what undoes the files previewed
  // while browsing. The callback's result is ignored.
  load(chosen ? d->FileName : current);
}

// A null wheel or a lane outside 0..kNoteParamLanes-1 is left alone. A lane colour of 0 keeps the
// wheel's own colour, and the mask passes on only the low 24 bits of any other. Tag records the
// lane on the wheel.
void SetupNoteParamWheel(TVectorWheel* wheel, int32_t lane) {
  if (!wheel || lane < 0 || lane >= kNoteParamLanes) return;
  const uint32_t c = NoteParamLanes[lane].Colour;
  if (c != 0) wheel->SetColorByIndex(0, TColor(c & 0xFFFFFF));
  wheel->Tag = lane;
}

bool TScoreFileSetting::IsScoreFile(const std::string& file) {
  // The length test has to come first: size() - 4 is unsigned and would wrap for a shorter name.
  if (file.size() < 4 || !FileExistsQuiet(file)) return false;
  std::string ext = file.substr(file.size() - 4);
  // The cast to uint8_t matters for non-ASCII names, as toupper is undefined for negative char
  // values other than EOF.
  for (char& ch : ext) ch = char(std::toupper(uint8_t(ch)));
  return ext == ".TSC";
}

// The extension and existence test comes before any change, so a refused file leaves name, label
// and notes as they were. Past that point the result is true even when loading fails, and callers
// must be ready for an empty note list.
bool TScoreFileSetting::Read(const std::string& file, TQuickLabel* label, TNoteRecChannel& notes) {
  if (!IsScoreFile(file)) return false;
  File = file;
  if (label) label->SetCaption(FileTitle(file));
  notes.Clear();
  // A non-zero result counts as failure, and the second Clear drops whatever notes a broken file
  // had already delivered.
  if (KwPLoadFromFile(file, 16, &notes) != 0) notes.Clear();
  return true;
}

// ---- quantizer ------------------------------------------------------------------------------

TPRQuantizeForm::TPRQuantizeForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRQuantizeForm", "Piano roll - quantizer", "quantize"),
      Groove(std::make_unique<TNoteRecChannel>()) {
  TimeWheel = AddWheel("TimeWheel", "Start", 0, 128, 64, "Start time");
  DurationWheel = AddWheel("DurationWheel", "Duration", 0, 128, 64, "Duration");
  SensivityWheel = AddWheel("SensivityWheel", "Sensitivity", 12, 192, 36, "Sensitivity");
  SensivityWheel->SetRulerStepValues({12, 48, 96, 144, 192}, -1);
  SensivityWheel->SetPauses({48, 96, 144});
  NewControlRow();
  for (int32_t lane = 0; lane < kToolLevels; ++lane)
    LevelWheels[lane] = AddLevelWheel(NoteLevelWheelNames[lane], lane);
  NewControlRow();
  ModeSelect = AddSelect("ModeSelect", {"Leave duration", "Leave end time", "Quantize duration", "Quantize end time"}, 3);
  for (const char* h : {"Leave duration unchanged", "Leave ending time unchanged",
                        "Morph duration with closest note's duration", "Quantize ending time"})
    ModeSelect->Hints().Add(h);
  OpenBtn = AddButton("OpenBtn", "Groove", "|Select groove template...");
  OpenBtn->OnClick = MakeNotify<&TPRQuantizeForm::OpenBtnClick>(this);
  GrooveLabel = AddLabel("GrooveLabel", "");
  // The default template is set before FormCreate because LoadSaveSettings loads Template.File
  // even when there is no settings store.
  Template.Folder = ScoreFolder("Quantization/");
  Template.File = Template.Folder + "Default.tsc";
  // The editor gets a plain pointer while this form goes on owning Groove, so the destructor has
  // to take it back. The period is handed over as a copy, which LoadTemplate must renew. The
  // groove is drawn only when the tool runs without a host form.
  if (Editor) {
    // The piano roll draws the template over its grid while the tool runs.
    Editor->GrooveTemplate = Groove.get();
    Editor->GroovePeriod = Period;
    Editor->GrooveShown = !HostForm;
  }
  FormCreate();
}

// Groove is freed right after this body, so the editor must let go of it here. The comparison
// leaves the editor alone when it has meanwhile been given another form's template.
TPRQuantizeForm::~TPRQuantizeForm() {
  if (Editor && Editor->GrooveTemplate == Groove.get()) {
    Editor->GrooveShown = false;
    Editor->GrooveTemplate = nullptr;
    Editor->RepaintPanels(false);
  }
}

// The period is derived from the loaded notes and so must be worked out again for each file, both
// here and in the editor's copy. The preview waits for Ready, which lets the template be loaded
// while the form is still being set up.
bool TPRQuantizeForm::LoadTemplate(const std::string& file) {
  if (!Template.Read(file, GrooveLabel, *Groove)) return false;
  Period = GroovePeriodOf(*Groove, SongPPQ);
  if (Editor) {
    Editor->GroovePeriod = Period;
    Editor->RepaintPanels(false);
  }
  if (Ready) Preview();
  return true;
}

// Without a store, saving does nothing but loading still brings in the current template. With one,
// the path must be read before LoadTemplate, since it is read into Template.File.
void TPRQuantizeForm::LoadSaveSettings(bool save) {
  if (!SettingsStore) {
    if (!save) LoadTemplate(Template.File);
    return;
  }
  LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, SettingsSection());
  LoadOrSaveFilePath("Pattern", Template.File, SettingsStore, save, SettingsSection());
  if (!save) LoadTemplate(Template.File);
}

// Ready is off while the controls are set one by one, and ReadControls then brings S into line
// with them. Ready gets its old value back before LoadTemplate, so the load ends in one preview
// with the reset settings if the form was ready before.
void TPRQuantizeForm::ResetControls() {
  const bool ready = Ready;
  Ready = false;
  ResetControlsToDefault(SettingControls, int32_t(SettingControls.size()) - 1);
  ModeSelect->SetValue(3, false);
  ReadControls();
  Ready = ready;
  LoadTemplate(Template.Folder + "Default.tsc");
}

void TPRQuantizeForm::ReadControls() {
  S.StartStrength = TimeWheel->Value();
  S.DurationStrength = DurationWheel->Value();
  // The window is converted to ticks with the step length at the time of reading, so S.Window is
  // valid only for that TicksPerStep.
  S.Window = QuantizeWindowTicks(SensivityWheel->Value(), TicksPerStep);
  S.Mode = ModeSelect->Value();
  for (int32_t lane = 0; lane < kToolLevels; ++lane) S.Levels[lane] = LevelWheels[lane]->Value();
}

void TPRQuantizeForm::ShowValueHint(TObject* sender) {
  if (sender == SensivityWheel && MainForm) MainForm->ShowTimeHint("Sensitivity", SensivityWheel->Value());
  else TPRBaseToolForm::ShowValueHint(sender);
}

// Moves the notes within the IdLow()..IdHigh() range towards the groove and reports success in
// every case, also when the template is empty.
bool TPRQuantizeForm::Transform(TNoteRecChannel& notes) {
  QuantizeToGroove(notes, IdLow(), IdHigh(), Groove.get(), Period, S, MinNoteLength);
  return true;
}

void TPRQuantizeForm::OpenBtnClick(TObject*) {
  BrowseScoreFile(this, Template.Folder, Template.File, [this](const std::string& f) { return LoadTemplate(f); });
}

// ---- articulator ----------------------------------------------------------------------------

TPRLegatoForm::TPRLegatoForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRLegatoForm", "Piano roll - articulator", "articulate"),
      WorkNotes(std::make_unique<TNoteRecChannel>()) {
  MulWheel = AddWheel("MulWheel", "Multiply", 10, 100, 100, "Multiply");
  GapWheel = AddWheel("GapWheel", "Gap", 0, 240, 0, "Gap");
  VarWheel = AddWheel("VarWheel", "Variation", 0, 100, 0, "Variation");
  SeedSelect = AddWheel("SeedSelect", "Seed", 0, kMaxSeed, 0, "Seed");
  // Removes whichever control was added last, so it has to stay directly after the line that adds
  // the seed wheel.
  SettingControls.pop_back();  // the seed is kept as "Random seed"
  NewControlRow();
  PreSliceBox = AddBox("PreSliceBox", "Chop chords", false, "");
  OrigBox = AddBox("OrigBox", "Use lengths", false, "");
  OnlySelBox = AddBox("OnlySelBox", "Only with selection", false, "");
  NewControlRow();
  // The order of these captions has to match the rows of kPresets in PresetClick.
  AddPresets({"Legato", "Portato", "Staccato", "Ensure small gap between notes", "Just chop chords"});
  // A seed from the clock until a stored one is read.
  const int64_t clock = std::chrono::steady_clock::now().time_since_epoch().count();
  SeedSelect->SetValueProp(StoredSeed(int32_t(clock)));
  FormCreate();
}

// The 64-bit parameter leaves room for the absolute value of the smallest 32-bit integer: by the
// rule given in the header, -2147483648 becomes 2147483648 and then 347483648, which fits the seed
// wheel.
int32_t TPRLegatoForm::StoredSeed(int64_t value) { return int32_t(ToolSeedOf(value)); }

void TPRLegatoForm::LoadSaveSettings(bool save) {
  if (!SettingsStore) return;
  const std::string section = SettingsSection();
  LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, section);
  if (save) {
    SettingsStore->WriteInteger(section, "Random seed", SeedSelect->Value());
  } else {
    // Two defaults tell a stored value from a missing one (any integer may be stored).
    const int32_t v = SettingsStore->ReadInteger(section, "Random seed", 0);
    // With nothing stored the two reads give 0 and 1, which differ, and the clock seed from the
    // constructor stays. A stored 7 gives 7 both times and is taken.
    if (v == SettingsStore->ReadInteger(section, "Random seed", 1)) SeedSelect->SetValueProp(StoredSeed(v));
  }
}

// The seed is left as it is, so a reset keeps the current random variation pattern. "Use lengths"
// starts checked only inside a host form.
void TPRLegatoForm::ResetControls() {
  MulWheel->SetValueProp(100);
  GapWheel->SetValueProp(0);
  VarWheel->SetValueProp(0);
  OrigBox->SetChecked(HostForm != nullptr);
  OnlySelBox->SetChecked(false);
  PreSliceBox->SetChecked(false);
}

// The columns are multiplier, gap and "Use lengths". Tag 3, for instance, sets 100, a gap of 20
// and checks "Use lengths". The clamp keeps the row index inside the table. Seed and "Only with
// selection" are not touched.
void TPRLegatoForm::PresetClick(int32_t tag) {
  static constexpr int32_t kPresets[5][3] = {{100, 0, 0}, {75, 0, 0}, {20, 0, 0}, {100, 20, 1}, {100, 0, 1}};
  const int32_t* p = kPresets[std::clamp(tag, 0, 4)];
  VarWheel->SetValueProp(0);
  PreSliceBox->SetChecked(tag == 4);
  MulWheel->SetValueProp(p[0]);
  GapWheel->SetValueProp(p[1]);
  OrigBox->SetChecked(p[2] != 0);
}

void TPRLegatoForm::ReadControls() {
  S.Multiplier = MulWheel->Value();
  S.Gap = GapWheel->Value();
  S.Variation = VarWheel->Value();
  S.UseLengths = OrigBox->Checked();
  S.OnlySelected = OnlySelBox->Checked();
  S.ChopChords = PreSliceBox->Checked();
  S.Seed = uint32_t(SeedSelect->Value());
  // Besides reading, this hides the box whenever the selection mask is anything but kNoteSelected,
  // as its choice has a meaning only with a selection.
  OnlySelBox->SetVisible(SelectionMask == kNoteSelected);
}

// The gap is divided by 5 for display, so the full 240 is shown as a time of 48. The other wheels
// appear as a percentage of 100, except the seed, which gets no hint.
void TPRLegatoForm::ShowValueHint(TObject* sender) {
  if (!MainForm) return;
  if (sender == GapWheel) MainForm->ShowTimeHint("Gap", GapWheel->Value() / 5);
  else if (auto* w = dynamic_cast<TVectorWheel*>(sender); w && w != SeedSelect) MainForm->ShowPercentHint("", w->Value(), 100);
}

// Reads from the snapshot and writes to notes, so both must exist by now. WorkNotes belongs to the
// form and is handed in again on every run instead of being allocated each time.
bool TPRLegatoForm::Transform(TNoteRecChannel& notes) {
  ArticulateNotes(notes, *SnapshotNotes, *WorkNotes, IdLow(), uint8_t(SelectionMask), S, SongPPQ, MinNoteLength);
  return true;
}

// ---- chopper --------------------------------------------------------------------------------

TPRSliceForm::TPRSliceForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRSliceForm", "Piano roll - chopper", "chopping") {
  ZoomAfterApply = true;
  TimeMulWheel = AddWheel("TimeMulWheel", "Time", 1, 7, 4, "Time multiplier");
  AbsBox = AddBox("AbsBox", "Absolute pattern", true, "|Don't wrap pattern for each note");
  GroupBox = AddBox("GroupBox", "Group notes", HostForm == nullptr, "");
  NewControlRow();
  for (int32_t lane = 0; lane < kToolLevels; ++lane)
    LevelWheels[lane] = AddLevelWheel(NoteLevelWheelNames[lane], lane);
  // The release wheel is shown but neither kept nor used.
  SettingControls.erase(std::find(SettingControls.begin(), SettingControls.end(), LevelWheels[tlRelease]));
  NewControlRow();
  OpenBtn = AddButton("OpenBtn", "Pattern", "|Select chopping pattern...");
  OpenBtn->OnClick = MakeNotify<&TPRSliceForm::OpenBtnClick>(this);
  PatternLabel = AddLabel("PatternLabel", "");
  PatternFile.Folder = ScoreFolder("Chopping/");
  PatternFile.File = PatternFile.Folder + "Default.tsc";
  FormCreate();
}

namespace {

// The snapshot with its groups numbered from 1, which the new groups follow; the snapshot the
// restore uses keeps its own numbers. The next free group number.
int32_t NumberedGroupsCopy(const TNoteRecChannel* snapshot, std::unique_ptr<TNoteRecChannel>& copy) {
  copy = std::make_unique<TNoteRecChannel>();
  // Without a snapshot the copy stays empty but still exists, so Transform can dereference it.
  if (snapshot) copy->Assign(snapshot);
  return RenumberToolGroups(*copy);
}

}  // namespace

// The base runs first because the numbered copy is made from its SnapshotNotes. Grouped and
// NextGroup belong together and must be renewed in the same step, or new groups could get numbers
// already in use.
void TPRSliceForm::Snapshot() {
  TPRBaseToolForm::Snapshot();
  NextGroup = NumberedGroupsCopy(SnapshotNotes.get(), Grouped);
}

// Starts from RawPattern each time, so that turning the wheel back and forth does not pile up
// scaling and rounding. fScaledAt notes the wheel position for which Pattern and Period are valid.
void TPRSliceForm::ScalePattern() {
  Pattern.Assign(&RawPattern);
  Period = ScaleChopPattern(Pattern, ChopTimeMultiplier(TimeMulWheel->Value()));
  fScaledAt = TimeMulWheel->Value();
}

// Scales right away, because ReadControls would see an unchanged wheel and keep the previous
// file's scaled pattern. An unreadable score file leaves an empty pattern, for which HasWork is
// false.
bool TPRSliceForm::LoadPattern(const std::string& file) {
  if (!PatternFile.Read(file, PatternLabel, RawPattern)) return false;
  ScalePattern();
  if (Ready) Preview();
  return true;
}

// The pattern is loaded with or without a store; only the controls and the path depend on it. The
// path has to be read first, as it decides which file is loaded.
void TPRSliceForm::LoadSaveSettings(bool save) {
  if (SettingsStore) {
    LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, SettingsSection());
    LoadOrSaveFilePath("Pattern", PatternFile.File, SettingsStore, save, SettingsSection());
  }
  if (!save) LoadPattern(PatternFile.File);
}

// Sets the level wheels directly, which also covers the release wheel that is missing from
// SettingControls. As in the quantizer, Ready comes back just before the load, so that the preview
// runs after all values are in place.
void TPRSliceForm::ResetControls() {
  const bool ready = Ready;
  Ready = false;
  TimeMulWheel->SetValueProp(4);
  for (TVectorWheel* w : LevelWheels) w->SetValueProp(128);
  AbsBox->SetChecked(true);
  GroupBox->SetChecked(HostForm == nullptr);
  ReadControls();
  Ready = ready;
  LoadPattern(PatternFile.Folder + "Default.tsc");
}

void TPRSliceForm::ReadControls() {
  S.Absolute = AbsBox->Checked();
  S.Group = GroupBox->Checked();
  for (int32_t lane = 0; lane < kToolLevels; ++lane) S.Levels[lane] = LevelWheels[lane]->Value();
  // Rescales only when the wheel has moved since the last scaling. fScaledAt starts at 0, outside
  // the wheel's 1 to 7, so no position passes for already scaled; the Count test skips the work
  // until a pattern is there.
  if (TimeMulWheel->Value() != fScaledAt && RawPattern.Count > 0) ScalePattern();
}

void TPRSliceForm::ShowValueHint(TObject* sender) {
  if (sender == TimeMulWheel && MainForm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ChopTimeMultiplier(TimeMulWheel->Value()));
    MainForm->SetHintBarText(text);
  } else {
    TPRBaseToolForm::ShowValueHint(sender);
  }
}

// Works on Grouped so that groups made here can be numbered from NextGroup without meeting
// existing ones. The plain snapshot serves until this class's own Snapshot has run. The result is
// that of ChopToPattern, not a fixed true.
bool TPRSliceForm::Transform(TNoteRecChannel& notes) {
  return ChopToPattern(notes, Grouped ? *Grouped : *SnapshotNotes, IdLow(), uint8_t(SelectionMask), Pattern, Period,
                       S, NextGroup);
}

void TPRSliceForm::OpenBtnClick(TObject*) {
  BrowseScoreFile(this, PatternFile.Folder, PatternFile.File, [this](const std::string& f) { return LoadPattern(f); });
}

// ---- flamer ---------------------------------------------------------------------------------

TPRFlamForm::TPRFlamForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRFlamForm", "Piano roll - flamer", "flam") {
  TimeWheel = AddWheel("TimeWheel", "Time", -192, 192, -64, "Time");
  TimeWheel->SetRulerStepValues({-128, -64, 0, 64, 128}, -1);
  VelWheel = AddWheel("VelWheel", "Velocity", 0, 128, 85, "Velocity");
  NewControlRow();
  AbsBox = AddBox("AbsBox", "Absolute", true, "|Absolute / relative time");
  BeforeBox = AddBox("BeforeBox", "Before", false, "|Insert flam before original drum");
  GroupBox = AddBox("GroupBox", "Group notes", HostForm == nullptr, "|Group chopped bits");
  NewControlRow();
  AddPresets({"Flam", "Early flam", "Double stroke", "Early double stroke"});
  // The event lane shows what the tool changes.
  if (Editor && Editor->EventLane && Editor->Kind == kPianoRoll) Editor->EventLane->SelectNoteColumn(tlVelocity);
  FormCreate();
}

void TPRFlamForm::Snapshot() {
  TPRBaseToolForm::Snapshot();
  NextGroup = NumberedGroupsCopy(SnapshotNotes.get(), Grouped);
}

void TPRFlamForm::LoadSaveSettings(bool save) {
  if (SettingsStore)
    LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, SettingsSection());
}

// The same values as the first preset, "Flam", plus the group box, which the presets leave alone.
void TPRFlamForm::ResetControls() {
  TimeWheel->SetValueProp(-64);
  VelWheel->SetValueProp(85);
  AbsBox->SetChecked(true);
  BeforeBox->SetChecked(false);
  GroupBox->SetChecked(HostForm == nullptr);
}

// The columns are time, velocity, absolute and before, in the order of the captions in the
// constructor. Tag 2, "Double stroke", gives time 192, velocity 85, relative time and a flam that
// is not placed before the note.
void TPRFlamForm::PresetClick(int32_t tag) {
  static constexpr int32_t kPresets[4][4] = {{-64, 85, 1, 0}, {-64, 85, 1, 1}, {192, 85, 0, 0}, {-192, 85, 0, 1}};
  const int32_t* p = kPresets[std::clamp(tag, 0, 3)];
  TimeWheel->SetValueProp(p[0]);
  VelWheel->SetValueProp(p[1]);
  AbsBox->SetChecked(p[2] != 0);
  BeforeBox->SetChecked(p[3] != 0);
}

void TPRFlamForm::ReadControls() {
  // The offset depends on both the wheel and the "Absolute" box, so it is worked out afresh from
  // both whichever of them changed.
  S.Offset = FlamOffsetTicks(TimeWheel->Value(), AbsBox->Checked(), TicksPerStep);
  S.Velocity = VelWheel->Value();
  S.Before = BeforeBox->Checked();
  S.Group = GroupBox->Checked();
}

void TPRFlamForm::ShowValueHint(TObject* sender) {
  if (!MainForm) return;
  if (sender == VelWheel) {
    MainForm->ShowPercentHint("", VelWheel->Value(), 128);
  } else if (sender == TimeWheel) {
    // In absolute mode 192 wheel units are 100 ms, so the default -64 gives -33.3 and is shown as
    // -33ms. In relative mode the value is divided by 4, so 192 is shown as a time of 48.
    if (AbsBox->Checked()) MainForm->SetHintBarText(std::to_string(RoundClampInt32(TimeWheel->Value() * 25.0 / 48.0)) + "ms");
    else MainForm->ShowTimeHint("", TimeWheel->Value() / 4);
  }
}

bool TPRFlamForm::Transform(TNoteRecChannel& notes) {
  FlamNotes(notes, Grouped ? *Grouped : *SnapshotNotes, IdLow(), uint8_t(SelectionMask), S, NextGroup);
  return true;
}

// ---- LFO ------------------------------------------------------------------------------------

TPRLFOForm::TPRLFOForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRLFOForm", "Piano roll - LFO", "LFO") {
  // Each end wheel has the same limits and default as its start wheel, which lets WheelChange copy
  // a value across without converting it.
  Start_Val_Wheel = AddWheel("Start_Val_Wheel", "Value", 0, 65536, 32768, "Value");
  Start_Range_Wheel = AddWheel("Start_Range_Wheel", "Range", -65536, 65536, 16384, "Range");
  Start_Speed_Wheel = AddWheel("Start_Speed_Wheel", "Speed", 0, 40960, 20480, "Speed");
  End_Val_Wheel = AddWheel("End_Val_Wheel", "End value", 0, 65536, 32768, "Value");
  End_Range_Wheel = AddWheel("End_Range_Wheel", "End range", -65536, 65536, 16384, "Range");
  End_Speed_Wheel = AddWheel("End_Speed_Wheel", "End speed", 0, 40960, 20480, "Speed");
  NewControlRow();
  UseEndBtn = AddBox("UseEndBtn", "Enable end", false, "");
  AltSpeedBtn = AddBox("AltSpeedBtn", "log", false, "Linear / logarithmic acceleration");
  NewControlRow();
  ShapeSelect = AddSelect("ShapeSelect", {"Sine", "Triangle", "Square"}, 0);
  // Each shape is drawn as its picture in the glyph font, in the field and in the menu.
  for (char32_t code : {char32_t(0xF063), char32_t(0xF064), char32_t(0xF065)}) {
    std::string glyph;
    // These code points lie in Unicode's private use area, so they show a picture only with the
    // right font. They must stay in the order of the shape names above, as both lists are indexed
    // by the same value.
    AppendCodePoint(glyph, code);
    ShapeSelect->Glyphs().Add(glyph);
  }
  PhaseWheel = AddWheel("PhaseWheel", "Phase", 0, 65535, 32768, "Phase");
  // Has to come after the last wheel is added, because it redirects the wheels found in the list
  // at this moment. WheelChange passes each change on to ControlChange itself.
  for (TControl* c : SettingControls)
    if (auto* w = dynamic_cast<TVectorWheel*>(c)) w->OnChange = MakeNotify<&TPRLFOForm::WheelChange>(this);
  ToolText = "LFO";
  if (Editor) {
    // The lane shows a note property (note mode) or an automation event.
    EventMode = Editor->Kind != kPianoRoll || Editor->NoteColumn < 0;
    // Event mode keeps its own copy of the automation, as the base's snapshot holds notes. If the
    // editor has no events the copy stays null and Apply does nothing; without a lane EventId
    // stays -1 and Apply only restores.
    if (EventMode) {
      SetCaption("Events - LFO");
      EventId = Editor->EventLane ? Editor->EventLane->LowID : -1;
      if (Editor->LaneEvents) {
        EventCopy = std::make_unique<TCtrlRecChannel>();
        EventCopy->Assign(Editor->LaneEvents);
      }
    }
    // The range: the time selection, else the selected notes, else the whole content in bars.
    RangeStart = Editor->TimeSelStart();
    RangeEnd = Editor->TimeSelEnd();
    // An end of 0 or less means no range has been found yet. Automation has no selected notes to
    // go by, so event mode skips this step and falls through to the whole content.
    if (!EventMode && RangeEnd <= 0) {
      int32_t first = 0, last = 0;
      if (SnapshotNotes && Editor->GridNotes && Editor->GridNotes->CountSelected() > 0 &&
          Editor->GetNotesBounds(first, last)) {
        RangeStart = first;
        RangeEnd = last - 1;
      } else {
        RangeEnd = 0;
      }
    }
    if (RangeEnd <= 0) {
      RangeStart = 0;
      // The bar length is kept at 1 or more because it is a divisor below. The content is rounded
      // up to full bars: with bars of 384 ticks, a length of 1000 gives 3 bars or 1152, and empty
      // content still gives one bar of 384.
      const int32_t bar = std::max(TicksPerBar, 1);
      RangeEnd = std::max((Editor->ContentLength + bar - 1) / bar * bar, bar);
    }
  }
  FormCreate();
}

// Runs however the dialog was closed, but only in event mode. The song lock covers just the
// deletion of marked events; the inner block releases it before the editor is told of the change.
// Editor must still be alive here.
TPRLFOForm::~TPRLFOForm() {
  if (EventMode && Editor && Editor->LaneEvents) {
    {
      TSongLockScope lock;
      Editor->LaneEvents->DeleteMarked();
    }
    Editor->ContentChanged();
  }
}

// fFollowing suspends the coupling in WheelChange. Otherwise setting a start wheel could overwrite
// its end wheel, and setting an end wheel would check "Enable end" whatever was stored.
void TPRLFOForm::LoadSaveSettings(bool save) {
  fFollowing = true;
  if (SettingsStore)
    LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, SettingsSection());
  fFollowing = false;
}

void TPRLFOForm::ResetControls() {
  fFollowing = true;
  ResetControlsToDefault(SettingControls, int32_t(SettingControls.size()) - 1);
  fFollowing = false;
}

// Start and end wheels are paired by their index in the two arrays. A sender in neither, such as
// the phase wheel, passes through the loop unchanged. ControlChange is called in every case, even
// while the coupling is suspended.
void TPRLFOForm::WheelChange(TObject* sender) {
  if (!fFollowing) {
    TVectorWheel* const starts[3] = {Start_Val_Wheel, Start_Range_Wheel, Start_Speed_Wheel};
    TVectorWheel* const ends[3] = {End_Val_Wheel, End_Range_Wheel, End_Speed_Wheel};
    for (int i = 0; i < 3; ++i) {
      if (sender == ends[i]) UseEndBtn->SetChecked(true);
      if (sender == starts[i]) {
        // The end wheel's default follows its start wheel, and so does the wheel while the end is off.
        ends[i]->SetDefaultValue(starts[i]->Value());
        if (!UseEndBtn->Checked()) ends[i]->SetValueProp(starts[i]->Value());
      }
    }
  }
  ControlChange(sender);
}

// The end values are read even when the end is off; S.UseEnd tells whether they count. The end
// wheels are greyed out to match.
void TPRLFOForm::ReadControls() {
  S.StartValue = Start_Val_Wheel->Value();
  S.StartRange = Start_Range_Wheel->Value();
  S.StartSpeed = Start_Speed_Wheel->Value();
  S.UseEnd = UseEndBtn->Checked();
  S.EndValue = End_Val_Wheel->Value();
  S.EndRange = End_Range_Wheel->Value();
  S.EndSpeed = End_Speed_Wheel->Value();
  S.Log = AltSpeedBtn->Checked();
  S.Shape = ShapeSelect->Value();
  S.Phase = PhaseWheel->Value();
  for (TVectorWheel* w : {End_Val_Wheel, End_Range_Wheel, End_Speed_Wheel}) w->SetEnabled(S.UseEnd);
}

// Speed is shown as the length of one LFO period, scaled so that a step counts as 48, with the
// divisor kept at 1 or more. Other wheels are shown against their own maximum, so a value of 32768
// out of 65536 reads as half.
void TPRLFOForm::ShowValueHint(TObject* sender) {
  auto* w = dynamic_cast<TVectorWheel*>(sender);
  if (!w || !MainForm) return;
  if (w == Start_Speed_Wheel || w == End_Speed_Wheel)
    MainForm->ShowTimeHint("Speed",
                           RoundClampInt32(LFOPeriod(w->Value(), TicksPerBeat) / std::max(TicksPerStep, 1) * 48));
  else MainForm->ShowPercentHint("", w->Value(), w->Max());
}

// Each run first puts the original content back and then, if apply is set, draws the LFO over it,
// so repeated previews do not add up. With apply false it is a plain restore, and undo has no
// effect.
void TPRLFOForm::Apply(bool apply, bool undo) {
  if (!Editor) return;
  if (EventMode) {
    if (!Editor->LaneEvents || !EventCopy) return;
    {
      TSongLockScope lock;
      Editor->LaneEvents->Assign(EventCopy.get());
      if (apply && EventId >= 0 && Editor->EventLane) {
        // Saved after the restore and before the LFO is written, so the undo step holds the
        // content without any preview in it.
        if (undo) SaveUndo("LFO", ukPatternCtrl);
        const TEventPanel_EE& lane = *Editor->EventLane;
        LFOEvents(*Editor->LaneEvents, EventId, RangeStart, RangeEnd, lane.LaneMin, lane.LaneMax, lane.LaneIsFloat, S,
                  TicksPerBeat);
      }
    }
    // Called once the inner block has released the song lock, as in the note branch below.
    AfterApply(false);
    return;
  }
  TNoteRecChannel* notes = Editor->GridNotes;
  if (!notes || !SnapshotNotes) return;
  {
    TSongLockScope lock;
    notes->Assign(SnapshotNotes.get());
    if (apply) {
      if (undo) SaveUndo("LFO", Editor->NoteUndoKind);
      SetEventIdFilter(IdLow(), IdHigh());
      // The editor's column can change after the mode was fixed at opening, so it is clamped to a
      // valid level index here.
      LFONotes(*notes, IdLow(), IdHigh(), uint8_t(SelectionMask), std::clamp(Editor->NoteColumn, 0, kToolLevels - 1),
               RangeStart, RangeEnd, S, TicksPerBeat);
    }
  }
  AfterApply(false);
}

// ---- creating and running the tools -----------------------------------------------------------

TPRBaseToolForm* TEventEditForm::CreateNoteTool(int32_t tool) {
  // Only the LFO (and level scaling) work on an event editor's automation; the others need the
  // piano roll's notes to copy and give back.
  if (Kind < 0 || (Kind != kPianoRoll && tool != ntLFO && tool != ntLevelScale)) return nullptr;
  // The caller owns the returned form and must expect null: the playlist editor gets neither the
  // LFO nor the shape tools, and the riff tool is refused while a tool host is being created.
  // Level scaling has no case of its own and goes to CreateShapeTool.
  switch (tool) {
    case ntArticulate: return new TPRLegatoForm(Application, this);
    case ntQuantize: return new TPRQuantizeForm(Application, this);
    case ntChop: return new TPRSliceForm(Application, this);
    case ntFlam: return new TPRFlamForm(Application, this);
    case ntLFO: return Kind == kPlaylistEditor ? nullptr : new TPRLFOForm(Application, this);
    case ntRandom: return CreateRandomTool(this, tool);
    case ntArp: return new TPRArpForm(Application, this);
    case ntRiff: return CreatingToolHost ? nullptr : CreateRiffTool(this);
    default: return Kind == kPlaylistEditor ? nullptr : CreateShapeTool(this, tool);
  }
}

// The unique_ptr destroys the form when the modal run is over, and that is when the quantizer
// withdraws its groove from the editor and the LFO deletes marked events. Where no tool fits this
// editor, the result is mrNone.
int32_t TEventEditForm::RunNoteTool(int32_t tool) {
  std::unique_ptr<TPRBaseToolForm> form(CreateNoteTool(tool));
  return form ? form->RunModal() : mrNone;
}

}  // namespace kw
