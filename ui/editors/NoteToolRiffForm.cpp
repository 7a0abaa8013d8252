#include "ui/editors/NoteToolRiffForm.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>
#include <string>

#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/MixVoice.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Application.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteToolArpForm.h"
#include "ui/editors/NoteToolForms.h"

namespace kw {

namespace {

struct TRiffStep {
  const char* Caption;
  const char* Hint;
  int32_t Tool;
  const char* Folder;  // the presets under the score folder; empty: the tool's own
};
// A step's own controls go onto its sheet; its caption bar (with the close button, whose key
// and click would close this window) and its Accept and Reset stay on the hidden step form.
bool MovesToSheet(const TPRBaseToolForm* step, const TControl* control) {
  return control != step->NewCaption && !dynamic_cast<const TSysBtn*>(control);
}

constexpr TRiffStep kStepTable[kRiffSteps] = {
    {"Prog", "|Creates the progression", ntChop, "Chopping/Tessaly step 1/"},
    {"Chord", "|Turns into chord progression", ntChop, "Chopping/Tessaly step 2/"},
    {"Arp", "|Adds arpeggiation", ntArp, "Arpeggiator/Tessaly/"},
    {"Mirror", "|Flips / mirrors", 7, ""},
    {"Levels", "|Humanizes note levels", 8, ""},
    {"Art", "|Interprets performance", ntArticulate, ""},
    {"Groove", "|Adds groove", ntQuantize, "Quantization/Tessaly/"},
    {"Fit", "|Restricts & transposes", 6, ""},
};
constexpr int32_t kRiffKey = 48;
constexpr int32_t kRiffBars[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16};  // the length selector's items
constexpr int32_t kDimmed = 48;  // how much a switched-off step's texts are darkened
constexpr int32_t kOptionsTitle = 18;  // the sheets' box's title bar (96 dpi)

TColor Darkened(TColor c, int32_t by) {
  auto part = [&](int shift) { return uint32_t(std::max<int32_t>(0, int32_t((c >> shift) & 0xFF) - by)) << shift; };
  return TColor(part(0) | part(8) | part(16));
}

// The preset folder replaces a step's own; without a stored choice its default comes from there.
void UsePresetFolder(TPRBaseToolForm* step, const std::string& folder) {
  const bool stored = SettingsStore && !SettingsStore->ReadString(step->SettingsSection(), "Pattern", "").empty();
  if (auto* chop = dynamic_cast<TPRSliceForm*>(step)) {
    chop->PatternFile.Folder = folder;
    if (!stored) chop->LoadPattern(folder + "Default.tsc");
  } else if (auto* arp = dynamic_cast<TPRArpForm*>(step)) {
    arp->PatternFile.Folder = folder;
    if (!stored) arp->LoadPattern(folder + "Default.tsc");
  } else if (auto* q = dynamic_cast<TPRQuantizeForm*>(step)) {
    q->Template.Folder = folder;
    const bool kept = SettingsStore && !SettingsStore->ReadString(step->SettingsSection(), "Template", "").empty();
    if (!kept) q->LoadTemplate(folder + "Default.tsc");
  }
}

}  // namespace

TPRBaseToolForm* CreateRiffTool(TEventEditForm* editor) {
  if (!editor || editor->Kind != kPianoRoll) return nullptr;
  return new TPRScoreCreatorForm(Application, editor);
}

TPRScoreCreatorForm::TPRScoreCreatorForm(TComponent* owner, TEventEditForm* editor)
    : TPRBaseToolForm(owner, editor, "PRScoreCreatorForm", "Piano roll - riff generator", "tessaly") {
  ZoomAfterApply = true;
  // The riff starts unselected, with the velocities in view.
  if (Editor) {
    Editor->DeselectAll(false);
    if (Editor->EventLane) Editor->EventLane->SelectNoteColumn(tlVelocity);
  }
  EnableBox = AddBox("EnableBox", "Step 1.", true, "|Enable this step");
  // The box shows the shown step's own flag, kept by the step.
  std::erase(SettingControls, EnableBox);
  EnableBox->OnClick = MakeNotify<&TPRScoreCreatorForm::EnableBoxClick>(this);
  SheetLabel = AddLabel("SheetLabel", "");
  NewControlRow();
  StepResetBtn = AddButton("StepResetBtn", "Reset", "|Reset this step");
  StepResetBtn->OnClick = MakeNotify<&TPRScoreCreatorForm::StepResetBtnClick>(this);
  StepRandBtn = AddButton("StepRandBtn", "Random", "|Randomize this step");
  StepRandBtn->OnClick = MakeNotify<&TPRScoreCreatorForm::StepRandBtnClick>(this);
  RandBtn = AddButton("RandBtn", "Throw dice", "|Randomize all steps");
  RandBtn->OnClick = MakeNotify<&TPRScoreCreatorForm::RandBtnClick>(this);
  NewControlRow();
  CurStepBox = AddBox("CurStepBox", "Preview up to current step", false, "|Preview up to current step");
  OnExistingScoreBox = AddBox("OnExistingScoreBox", "Work on existing score", false, "|Work on existing score");
  for (TVectorCheckBox* b : {CurStepBox, OnExistingScoreBox})
    b->OnClick = MakeNotify<&TPRScoreCreatorForm::OptionClick>(this);
  NewControlRow();
  AddLabel("LengthLabel", "Length");
  LengthSelect = AddSelect("LengthSelect", {"1", "2", "3", "4", "5", "6", "7", "8", "12", "16"}, 3);
  LengthSelect->SetHint("|Length of the riff, in bars");
  LengthSelect->OnChange = MakeNotify<&TPRScoreCreatorForm::OptionClick>(this);
  NewControlRow();

  // The steps: tools of the piano roll with this form as their host.
  CreatingToolHost = this;
  for (int32_t i = 0; i < kRiffSteps; ++i) {
    try {
      Steps[size_t(i)] = Editor ? Editor->CreateNoteTool(kStepTable[i].Tool) : nullptr;
    } catch (...) {
      Steps[size_t(i)] = nullptr;
    }
  }
  CreatingToolHost = nullptr;
  OpenNoteTool = this;
  SheetSelect = new TQuickSheetSelector(this);
  SheetSelect->SetName("SheetSelect");
  int32_t sheetWidth = 300, sheetBottom = 0, sheetTop = INT32_MAX;
  for (int32_t i = 0; i < kRiffSteps; ++i) {
    TPRBaseToolForm* step = Steps[size_t(i)];
    if (!step) continue;
    // Two steps of one tool keep their settings apart.
    for (int32_t j = 0; j < i; ++j)
      if (Steps[size_t(j)] && Steps[size_t(j)]->Name() == step->Name()) {
        step->SetName(step->Name() + "_1");
        step->LoadSaveSettings(false);
        step->RefreshFromControls();
      }
    if (kStepTable[i].Folder[0]) UsePresetFolder(step, ScoreFolder(kStepTable[i].Folder));
    for (int32_t c = 0; c < step->ControlCount(); ++c) {
      TControl* control = step->Controls(c);
      if (!MovesToSheet(step, control)) continue;
      sheetWidth = std::max(sheetWidth, control->Left() + control->Width() + 10);
      sheetBottom = std::max(sheetBottom, control->Top() + control->Height() + 10);
      sheetTop = std::min(sheetTop, control->Top());
    }
  }
  // The steps' controls sit below their own windows' caption rows: on a sheet they move up by
  // that much, so that the window is no taller than its controls need.
  const int32_t sheetShift = sheetTop == INT32_MAX ? 0 : std::max(0, sheetTop - 5);
  const int32_t sheetHeight = std::max(60, sheetBottom - sheetShift);
  PlaceControl(SheetSelect, kRiffSteps * 44, 22);
  NewControlRow();
  // The sheets sit in a box of their own that folds to its title.
  OptionsBox = new TVectorPanel(this);
  OptionsBox->SetName("OptionsBox");
  OptionsBox->SetCaption("Advanced settings");
  OptionsBox->SetCaptionHeight(kOptionsTitle);
  OptionsBox->SetTextLeft(6);
  OptionsBox->SetStyle(TVectorPanelStyle::psSober);
  OptionsBox->SetColor(Color());
  OptionsBox->SetScrollOptions(sbCollapsible | sbCollapseNoMoveChildren);
  PlaceControl(OptionsBox, sheetWidth + 4, sheetHeight + kOptionsTitle + 4);
  SettingControls.push_back(OptionsBox);
  SheetSelect->LockArrange();
  for (int32_t i = 0; i < kRiffSteps; ++i) {
    auto* sheet = new TVectorSheet(this);
    sheet->SetName("Sheet" + std::to_string(i));
    sheet->SetCaption(kStepTable[i].Caption);
    sheet->BtnHint = kStepTable[i].Hint;
    sheet->SetColor(Color());
    sheet->SetBounds(2, kOptionsTitle + 2, sheetWidth, sheetHeight);
    sheet->SetParent(OptionsBox);
    sheet->SetSheetIndex(i);
    sheet->SetSelector(SheetSelect);
    Sheets[size_t(i)] = sheet;
    // The step's controls move onto its sheet, where they keep their places.
    if (TPRBaseToolForm* step = Steps[size_t(i)]) {
      std::vector<TControl*> moved;
      for (int32_t c = 0; c < step->ControlCount(); ++c)
        if (MovesToSheet(step, step->Controls(c))) moved.push_back(step->Controls(c));
      for (TControl* control : moved) {
        control->SetParent(sheet);
        control->SetTop(control->Top() - sheetShift);
      }
      // The step works through this window: its own form needs no window of its own.
      step->DestroyHandle();
    }
  }
  SheetSelect->UnlockArrange();
  SheetSelect->OnChange = MakeNotify<&TPRScoreCreatorForm::SheetSelectChange>(this);
  OnMouseWheel = MakeEvent<&TPRScoreCreatorForm::FormMouseWheel>(this);
  FormCreate();
  if (ResetBtn) {
    ResetBtn->SetCaption("Start over");
    ResetBtn->SetHint("|Reset all steps");
    // The longer caption gets the room it needs: the button grows to the left.
    const int32_t right = ResetBtn->Left() + ResetBtn->Width(), width = CaptionFitWidth(ResetBtn, ResetBtn->Width());
    ResetBtn->SetBounds(right - width, ResetBtn->Top(), width, ResetBtn->Height());
  }
  if (OkBtn) OkBtn->SetHint("|^cAccept being uncreative");
  ShowStep(0);
  // The riff is heard while it is made: pattern mode, playing.
  if (SongMode != 0) TransportHooks().TogglePlayMode();
  if (PlayState == 0) TransportHooks().TogglePlayButton();
}

TPRScoreCreatorForm::~TPRScoreCreatorForm() {
  // Every step's settings are kept, whatever the way out; the steps (owners of the moved
  // controls) go before the sheets.
  for (TPRBaseToolForm*& step : Steps) {
    if (!step) continue;
    if (SettingsStore) {
      try {
        step->LoadSaveSettings(true);
      } catch (const std::exception&) {
        // A store that cannot be written keeps the old values.
      }
    }
    delete step;
    step = nullptr;
  }
  if (SheetSelect) SheetSelect->OnChange = TNotifyEvent();
  if (Editor) Editor->RepaintPanels(true);
}

void TPRScoreCreatorForm::Snapshot() {
  TPRBaseToolForm::Snapshot();
  if (SnapshotNotes) SnapshotNotes->DeselectAll();
  SelectionMask = 0;
}

void TPRScoreCreatorForm::LoadSaveSettings(bool save) {
  if (!SettingsStore) return;
  const std::string section = SettingsSection();
  LoadOrSaveControl(SettingControls, int32_t(SettingControls.size()) - 1, SettingsStore, save, section);
  for (TPRBaseToolForm* step : Steps) {
    if (!step) continue;
    if (save) SettingsStore->WriteInteger(section, step->Name(), step->StepEnabled ? 1 : 0);
    else step->StepEnabled = SettingsStore->ReadInteger(section, step->Name(), step->StepEnabled ? 1 : 0) != 0;
  }
  if (!save) UpdateSheets();
}

int32_t TPRScoreCreatorForm::ShownStep() const {
  return SheetSelect ? std::clamp(SheetSelect->GetTabIndex(), 0, kRiffSteps - 1) : 0;
}

void TPRScoreCreatorForm::ShowStep(int32_t step) {
  if (SheetSelect && SheetSelect->GetTabIndex() != step) SheetSelect->SetTabIndex(std::clamp(step, 0, kRiffSteps - 1));
  SheetSelectChange(nullptr);
}

void TPRScoreCreatorForm::UpdateSheets() {
  LengthSelect->SetEnabled(!OnExistingScoreBox->Checked());
  const int32_t shown = ShownStep();
  TPRBaseToolForm* step = Steps[size_t(shown)];
  const bool on = step && step->StepEnabled;
  EnableBox->SetChecked(on);
  EnableBox->SetCaption("Step " + std::to_string(shown + 1) + ".");
  SheetLabel->SetCaption(std::string(kStepTable[shown].Hint + 1));
  const TColor text = on ? TColor(0xE0E0E0) : Darkened(0xE0E0E0, kDimmed);
  SheetLabel->QuickFont().SetColor(uint32_t(text));
  if (OptionsBox) OptionsBox->SetEnabled(on);
  for (int32_t i = 0; i < kRiffSteps; ++i) {
    TQuickBtn* b = SheetSelect ? SheetSelect->GetBtn(i) : nullptr;
    const bool stepOn = Steps[size_t(i)] && Steps[size_t(i)]->StepEnabled;
    const bool lit = stepOn && !(CurStepBox->Checked() && i > shown);
    if (b) b->QuickFont().SetColor(uint32_t(lit ? TColor(0xE0E0E0) : Darkened(0xE0E0E0, kDimmed)));
  }
}

void TPRScoreCreatorForm::SheetSelectChange(TObject*) {
  UpdateSheets();
  if (Ready && CurStepBox->Checked()) Preview();
}

void TPRScoreCreatorForm::EnableBoxClick(TObject*) {
  if (TPRBaseToolForm* step = Steps[size_t(ShownStep())]) step->StepEnabled = EnableBox->Checked();
  UpdateSheets();
  if (Ready) Preview();
}

void TPRScoreCreatorForm::OptionClick(TObject*) {
  UpdateSheets();
  if (Ready) Preview();
}

void TPRScoreCreatorForm::StepResetBtnClick(TObject*) {
  if (TPRBaseToolForm* step = Steps[size_t(ShownStep())]) {
    step->ResetControls();
    step->RefreshFromControls();
  }
  if (Ready) Preview();
}

void TPRScoreCreatorForm::StepRandBtnClick(TObject*) {
  if (TPRBaseToolForm* step = Steps[size_t(ShownStep())]) {
    step->Randomize();
    step->RefreshFromControls();
  }
  if (Ready) Preview();
}

void TPRScoreCreatorForm::RandBtnClick(TObject*) { Randomize(); }

void TPRScoreCreatorForm::ForAllSteps(bool randomize) {
  const bool ready = Ready;
  Ready = false;
  for (TPRBaseToolForm* step : Steps) {
    if (!step) continue;
    step->StepEnabled = true;
    step->Ready = false;
    if (randomize) step->Randomize();
    else step->ResetControls();
    step->RefreshFromControls();
    step->Ready = true;
  }
  Ready = ready;
  UpdateSheets();
  if (Ready) Preview();
}

void TPRScoreCreatorForm::ResetControls() { ForAllSteps(false); }

void TPRScoreCreatorForm::Randomize() { ForAllSteps(true); }

void TPRScoreCreatorForm::FormMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  if (!SheetSelect || delta == 0 || GetCapture() != 0) return;
  SheetSelect->StepTab(delta > 0 ? -1 : 1);
  handled = true;
}

void TPRScoreCreatorForm::Apply(bool apply, bool undo) {
  TNoteRecChannel* notes = Editor ? Editor->GridNotes : nullptr;
  // A step's own handlers may ask for a preview while the chain runs it (the limiter's keyboard
  // follows the notes it is given): the chain under way is that preview.
  if (!Ready || !notes || !SnapshotNotes || !Steps[0] || fApplying) return;
  fApplying = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{fApplying};
  // No voice of the old notes hangs once they are replaced.
  if (Editor->ChannelIndex >= 0 && Editor->ChannelIndex < ChanList().Count())
    ReleasePluginVoices(ChanList().GetChannel(Editor->ChannelIndex));
  // The chain runs on notes of its own, outside the song lock; the base swaps them in.
  fWholeChain = undo || !CurStepBox->Checked();
  TPRBaseToolForm::Apply(apply, undo);
}

bool TPRScoreCreatorForm::Render(TNoteRecChannel& out, bool apply) {
  out.Assign(SnapshotNotes.get());
  if (!apply) return false;
  if (!OnExistingScoreBox->Checked()) {
    const int32_t low = std::min(IdLow(), IdHigh()), high = std::max(IdLow(), IdHigh());
    for (int i = out.Count - 1; i >= 0; --i)
      if (out.Note(i)->Id() >= low && out.Note(i)->Id() <= high) out.DeleteNote(i, false);
    const int32_t bars = kRiffBars[std::clamp(LengthSelect->Value(), 0, int32_t(std::size(kRiffBars)) - 1)];
    out.AddNoteFields(0, IdLow(), bars * std::max(TicksPerBar, 1), kRiffKey, 120u | (64u << 16), DefaultNoteBytes);
  }
  const int32_t last = fWholeChain ? kRiffSteps : ShownStep() + 1;
  // Each step copies the notes made so far and makes its own from them in the same container.
  ChainNotes = &out;
  for (int32_t i = 0; i < last; ++i) {
    TPRBaseToolForm* step = Steps[size_t(i)];
    if (!step || !step->StepEnabled) continue;
    step->Snapshot();
    step->Render(out, true);
  }
  ChainNotes = nullptr;
  return true;
}

}  // namespace kw
