/*
 * Runs the arpeggiator dialog on the shared tool base: a pattern score is read into RawPattern,
 * scaled into Pattern and Period, and combined with the copied notes in Transform. A turn of the
 * time or gate wheel rescales the pattern before the preview, while the other controls only
 * refresh the settings. The source notes come from Grouped, the copy that Snapshot renumbers, with
 * the plain copy as fallback. Reset and randomize keep Ready off while they set several controls,
 * then load a pattern, which brings the preview.
 */
#include "ui/editors/NoteToolArpForm.h"

#include <algorithm>
#include <cstdio>

#include "audio/mt19937.h"
#include "core/FileSearch.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

const std::vector<const char*> kModeItems = {"Normal", "Flip", "Alternate"};

}  // namespace

// FormCreate comes last because it calls Snapshot, LoadSaveSettings and ReadControls, which need
// the controls and the default pattern path in place. A step of a host starts with another pattern
// folder and with grouping off.
TPRArpForm::TPRArpForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRArpForm", "Piano roll - arpeggiator", "arpeggiator") {
  ZoomAfterApply = true;
  TimeMulWheel = AddWheel("TimeMulWheel", "Time mul", 1, 7, 4, "Time multiplier");
  GateWheel = AddWheel("GateWheel", "Gate", 0, 48, 48, "Gate");
  for (TVectorWheel* w : {TimeMulWheel, GateWheel}) w->OnChange = MakeNotify<&TPRArpForm::ScaleChange>(this);
  GroupBox = AddBox("GroupBox", "Group notes", HostForm == nullptr, "|Group notes");
  NewControlRow();
  AddLabel("RangeLabel", "Range / sync");
  ArpRangeSelect = AddSelect("ArpRangeSelect", {"0", "1", "2", "3", "4", "5", "6"}, 1);
  ArpRangeSelect->SetHint("|Range (octaves)");
  SyncModeSelect = AddSelect("SyncModeSelect", {"Time", "Block", "Chord"}, 0);
  SyncModeSelect->SetHint("|Sync");
  NewControlRow();
  AddLabel("ModeLabel", "Pattern / range");
  PatModeSelect = AddSelect("PatModeSelect", kModeItems, 0);
  PatModeSelect->SetHint("|Pattern");
  RangeModeSelect = AddSelect("RangeModeSelect", kModeItems, 0);
  RangeModeSelect->SetHint("|Range");
  NewControlRow();
  for (int32_t lane = 0; lane < kToolLevels; ++lane)
    LevelWheels[lane] = AddLevelWheel(NoteLevelWheelNames[lane], lane);
  NewControlRow();
  OpenBtn = AddButton("OpenBtn", "Pattern", "|Select arpeggiator pattern...");
  OpenBtn->OnClick = MakeNotify<&TPRArpForm::OpenBtnClick>(this);
  PatternLabel = AddLabel("PatternLabel", "");
  PatternFile.Folder = ScoreFolder(HostForm ? "Arpeggiator/Tessaly/" : "Arpeggiator/");
  PatternFile.File = PatternFile.Folder + "Default.tsc";
  FormCreate();
}

void TPRArpForm::Snapshot() {
  TPRBaseToolForm::Snapshot();
  Grouped = std::make_unique<TNoteRecChannel>();
  if (SnapshotNotes) Grouped->Assign(SnapshotNotes.get());
  NextGroup = RenumberToolGroups(*Grouped);
}

// Each scaling starts again from RawPattern, so repeated turns of a wheel do not add up. The gate
// becomes a factor of its full 48 steps: 48 gives 1.0 and 36 gives 0.75. The wheel values are kept
// so that ScaleChange can tell whether the pattern is out of date.
void TPRArpForm::ScalePattern() {
  Pattern.Assign(&RawPattern);
  Period = ScaleArpPattern(Pattern, ChopTimeMultiplier(TimeMulWheel->Value()), GateWheel->Value() / 48.0,
                           MinNoteLength);
  fScaledMul = TimeMulWheel->Value();
  fScaledGate = GateWheel->Value();
}

bool TPRArpForm::LoadPattern(const std::string& file) {
  if (!PatternFile.Read(file, PatternLabel, RawPattern)) return false;
  ScalePattern();
  if (Ready) Preview();
  return true;
}

void TPRArpForm::LoadSaveSettings(bool save) {
  if (SettingsStore) {
    LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, SettingsSection());
    LoadOrSaveFilePath("Pattern", PatternFile.File, SettingsStore, save, SettingsSection());
  }
  // Outside the store test, so without a store the default pattern path is still loaded.
  if (!save) LoadPattern(PatternFile.File);
}

void TPRArpForm::ResetControls() {
  const bool ready = Ready;
  // While Ready is off, a control's change updates the settings but does not preview. The old
  // state returns before the pattern loads, so that load can preview the finished reset.
  Ready = false;
  TimeMulWheel->SetValueProp(4);
  GateWheel->SetValueProp(48);
  ArpRangeSelect->SetValueProp(1);
  for (TQuickCombo* c : {SyncModeSelect, PatModeSelect, RangeModeSelect}) c->SetValueProp(0);
  for (TVectorWheel* w : LevelWheels) w->SetValueProp(128);
  GroupBox->SetChecked(HostForm == nullptr);
  ReadControls();
  Ready = ready;
  LoadPattern(PatternFile.Folder + "Default.tsc");
}

void TPRArpForm::Randomize() {
  ResetControls();
  const bool ready = Ready;
  Ready = false;
  Tmt19937& rng = *GlobalRandom;
  auto draw = [&](uint32_t count) { return int32_t(rng.Next() % count); };
  PatModeSelect->SetValueProp(draw(3));
  RangeModeSelect->SetValueProp(draw(3));
  TimeMulWheel->SetValueProp(4 + draw(2));
  // The block and chord syncs are drawn only at the wheel's default of 4; at 5 the sync is always
  // by time.
  SyncModeSelect->SetValueProp(TimeMulWheel->Value() == 4 ? draw(3) : arpSyncTime);
  GateWheel->SetValueProp(36 + draw(13));
  const int32_t range = draw(6);
  // Weights the six draws towards small ranges: 0 gives 0, the draws 1, 3 and 5 give one octave,
  // and 2 and 4 give two.
  ArpRangeSelect->SetValueProp(range == 0 ? 0 : 1 + (range - 1) % 2);
  // Levels land between 64 and 128, half to full strength. The lane left out of the list keeps the
  // 128 of the reset.
  for (int32_t lane : {tlPan, tlVelocity, tlRelease, tlModX, tlModY}) LevelWheels[lane]->SetValueProp(64 + draw(65));
  ReadControls();
  Ready = ready;
  std::string file = PickFileFromFolder(PatternFile.Folder, {".TSC"}, -1, 0);
  if (!file.empty() && file.front() != '/') file = PatternFile.Folder + file;
  // A failed load leaves the pattern scaled for earlier wheel values, so it is scaled here for the
  // drawn ones.
  if (!LoadPattern(file)) ScalePattern();
}

void TPRArpForm::ReadControls() {
  S.Range = std::clamp(ArpRangeSelect->Value(), 0, 6);
  S.Sync = std::clamp(SyncModeSelect->Value(), 0, 2);
  S.PatternMode = std::clamp(PatModeSelect->Value(), 0, 2);
  S.RangeMode = std::clamp(RangeModeSelect->Value(), 0, 2);
  for (int32_t lane = 0; lane < kToolLevels; ++lane) S.Levels[lane] = LevelWheels[lane]->Value();
  S.Group = GroupBox->Checked();
  // A synthesizer that glides between overlapping notes gets them overlapping.
  TPublicChannel* c = Editor && Editor->ChannelIndex >= 0 && Editor->ChannelIndex < ChanList().Count()
                          ? ChanList().GetChannel(Editor->ChannelIndex)
                          : nullptr;
  S.Overlap = c && c->Kind == ckVorn7;
  RangeModeSelect->SetEnabled(S.Range >= 2);
}

// Must rescale before ControlChange, whose preview reads Pattern and Period. This handler takes
// the place of the one AddWheel set, so it has to pass the change on itself.
void TPRArpForm::ScaleChange(TObject* sender) {
  // The pattern is scaled again from its file's notes, which previews.
  if (TimeMulWheel->Value() != fScaledMul || GateWheel->Value() != fScaledGate) ScalePattern();
  ControlChange(sender);
}

void TPRArpForm::ShowValueHint(TObject* sender) {
  if (!MainForm) return;
  if (sender == TimeMulWheel) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ChopTimeMultiplier(TimeMulWheel->Value()));
    MainForm->SetHintBarText(text);
  } else if (sender == GateWheel) {
    MainForm->ShowPercentHint("", GateWheel->Value(), 48);
  } else {
    TPRBaseToolForm::ShowValueHint(sender);
  }
}

// Grouped is still null in a host's step until its Snapshot has run; the plain copy then serves as
// the source.
bool TPRArpForm::Transform(TNoteRecChannel& notes) {
  return ArpeggiateNotes(notes, Grouped ? *Grouped : *SnapshotNotes, IdLow(), uint8_t(SelectionMask), Pattern, Period,
                         S, NextGroup);
}

void TPRArpForm::OpenBtnClick(TObject*) {
  BrowseScoreFile(this, PatternFile.Folder, PatternFile.File, [this](const std::string& f) { return LoadPattern(f); });
}

}  // namespace kw
