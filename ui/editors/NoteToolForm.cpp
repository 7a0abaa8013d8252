/*
 * Carries a note tool from opening to closing: the constructor prepares the form, the derived tool
 * adds its controls through the Add methods, and FormCreate takes the copy, loads the settings and
 * previews. A control's change runs through ControlChange and Preview to Apply, which puts the
 * copied notes back before it transforms them, so previews never build on each other. RunModal
 * makes the final Apply, with an undo step on Accept or as a plain restore otherwise. A tool with
 * a HostForm takes no copy on creation, sends its previews to the host and leaves refreshing the
 * editor to it.
 */
#include "ui/editors/NoteToolForm.h"

#include <algorithm>
#include <cmath>

#include "core/EngineLocks.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SaveToReg.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinInput.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/NoteToolsShape.h"
#include "song/RecChannel.h"
#include "song/SSGrid.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TPRBaseToolForm* OpenNoteTool = nullptr;
TPRBaseToolForm* CreatingToolHost = nullptr;

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kToolMargin = 10, kToolTop = 34, kWheelCell = 62, kWheelSize = 40, kLabelHeight = 14,
                  kBoxHeight = 20, kBoxWidth = 150, kButtonWidth = 70, kButtonHeight = 22;
constexpr TColor kToolFormColour = 0x3B3731, kWheelFill = 0x40BCFF, kWheelKnob = 0x4F4A41;
// The window placements' section.
constexpr const char* kToolPlacementPrefix = "Windows";

}  // namespace

TPRBaseToolForm::TPRBaseToolForm(TComponent* owner, TEventEditForm* editor, const char* name, const char* caption,
                                 const char* toolText)
    : TKwBaseVectorForm(owner), ToolText(toolText) {
  // A tool changes the notes under the song: recording stops first.
  ModelHooks().DisarmRecording();
  Editor = editor;
  HostForm = CreatingToolHost;
  SelectionMask = 0;
  StepEnabled = true;
  // For another kind of editor this stays null, and the base Snapshot and Apply then return
  // without doing anything.
  if (Editor && Editor->Kind == kPianoRoll) SnapshotNotes = std::make_unique<TNoteRecChannel>();
  SetName(name);
  SetCaption(caption);
  SetColor(kToolFormColour);
  KeyPreview = true;
  // A tool window answers only the keys KeyDown lists: Escape does not throw the previewed
  // notes away; the caption's close button alone cancels.
  if (CloseBtn) {
    CloseBtn->AccelKey = 255;
    CloseBtn->SetHint("|Close");
  }
  fX = kToolMargin;
  fY = kToolTop;
  OnShow = MakeNotify<&TPRBaseToolForm::FormShow>(this);
  OpenNoteTool = this;
}

TPRBaseToolForm::~TPRBaseToolForm() {
  // Another tool may have registered itself since, and its pointer must stay.
  if (OpenNoteTool == this) OpenNoteTool = nullptr;
}

int32_t TPRBaseToolForm::IdLow() const {
  TNoteGrid* g = Editor ? Editor->SyncNoteGrid() : nullptr;
  return g ? g->IdLow : 0;
}

int32_t TPRBaseToolForm::IdHigh() const {
  TNoteGrid* g = Editor ? Editor->SyncNoteGrid() : nullptr;
  // Without a grid the range is 0 to -1, which is empty.
  return g ? g->IdHigh : -1;
}

void TPRBaseToolForm::Snapshot() {
  if (!SnapshotNotes) return;
  if (Editor && Editor->GridNotes) SnapshotNotes->Assign(Editor->GridNotes);
  else SnapshotNotes->Clear();
  // A step of a host keeps the SelectionMask it has. For a tool of its own the mask is set only
  // when something is selected, and otherwise stays at the constructor's 0.
  if (HostForm) return;
  if (SnapshotNotes->CountSelected() > 0) SelectionMask = kNoteSelected;
}

// Three turns of a wheel give three transforms of the same original notes, not a transform of a
// transform. With apply false only the restore happens, which is how a cancelled tool takes its
// preview back.
void TPRBaseToolForm::Apply(bool apply, bool undo) {
  TNoteRecChannel* notes = Editor ? Editor->GridNotes : nullptr;
  if (!notes || !SnapshotNotes) return;
  {
    // Restore and transform in one hold, so the song never plays a half-made change.
    TSongLockScope lock;
    notes->Assign(SnapshotNotes.get());
    if (apply && HasWork()) {
      // Comes after the restore and before the transform, so the undo step is saved while the
      // notes are the original ones and not the last preview.
      if (undo) SaveUndo(Editor->UndoPrefix + ToolText, Editor->NoteUndoKind);
      SetEventIdFilter(IdLow(), IdHigh());
      Transform(*notes);
    }
  }
  AfterApply(ZoomAfterApply);
}

// The grid's visible notes are rebuilt before the editor is told of the change. It runs after
// Apply has let go of the song lock.
void TPRBaseToolForm::AfterApply(bool zoom) {
  if (HostForm || !Editor) return;
  if (TNoteGrid* g = Editor->SyncNoteGrid()) g->BuildVisibleNotes();
  Editor->ContentChanged();
  if (zoom) Editor->ZoomToContent();
}

void TPRBaseToolForm::Preview() {
  // A step's effect depends on the rest of its host, so the host applies itself as a whole.
  if (HostForm) HostForm->Apply(true, false);
  else Apply(true, false);
}

// Keeps a tool's settings as a host's step apart from those of the tool alone: PRArpForm uses
// "General\PRArpForm" by itself and "General\PRScoreCreatorForm\PRArpForm" in a host.
std::string TPRBaseToolForm::SettingsSection() const {
  return HostForm ? "General\\PRScoreCreatorForm\\" + Name() : "General\\" + Name();
}

int32_t TPRBaseToolForm::RunModal() {
  if (HostForm) return mrNone;
  MakeCurrentEditor(Editor);
  int32_t result = mrCancel;
  try {
    result = ShowModal();
  } catch (...) {
    // An exception from the dialog counts as a cancel, so the Apply below still puts the original
    // notes back.
    result = mrCancel;
  }
  // Stored before FormDestroy, which reads it to decide whether the settings are saved.
  ModalResult = result;
  Apply(result == mrOk, true);
  FormDestroy();
  return result;
}

// Called at the end of the derived constructor, when its controls exist and its overrides are the
// ones reached. The copy is taken before the settings load, since loading may already preview once
// Ready is on.
void TPRBaseToolForm::FormCreate() {
  if (!HostForm) Snapshot();
  Ready = true;
  if (!HostForm) ApplyStyle(3);
  // The buttons close the last row.
  NewControlRow();
  ResetBtn = new TSysBtn(this);
  ResetBtn->SetName("ResetBtn");
  ResetBtn->SetSysCommand(TSysCommand::scNone);
  ResetBtn->SetCaption("Reset");
  ResetBtn->OnClick = MakeNotify<&TPRBaseToolForm::ResetBtnClick>(this);
  OkBtn = new TSysBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetSysCommand(TSysCommand::scModalOk);
  OkBtn->SetCaption("Accept");
  // The width has to hold both buttons with three margins: 2 * 70 + 3 * 10 = 170. At that width
  // Accept sits at 90 and Reset at 10.
  const int32_t width = std::max(fWidth + kToolMargin, 2 * kButtonWidth + 3 * kToolMargin);
  for (TSysBtn* b : {ResetBtn, OkBtn}) {
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetParent(this);
  }
  OkBtn->SetBounds(width - kToolMargin - kButtonWidth, fY, kButtonWidth, kButtonHeight);
  ResetBtn->SetBounds(OkBtn->Left() - kToolMargin - kButtonWidth, fY, kButtonWidth, kButtonHeight);
  SetBounds(Left(), Top(), width, fY + kButtonHeight + kToolMargin);
  if (SettingsStore) LoadFormPlacement(this, SettingsStore, kToolPlacementPrefix);
  LoadSaveSettings(false);
  // Brings the tool's settings in line with the loaded controls before the preview below.
  ReadControls();
  Preview();
}

// Does its work once, however often it is called. The position is kept after a cancel too.
void TPRBaseToolForm::FormDestroy() {
  if (fDestroyed) return;
  fDestroyed = true;
  if (!SettingsStore) return;
  try {
    SaveFormPlacement(this, SettingsStore, kToolPlacementPrefix, sfpPosition);
    if (ModalResult == mrOk) LoadSaveSettings(true);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old values.
  }
}

// The controls were laid out in 96 dpi units, so the scaling waits until the form is complete and
// about to show.
void TPRBaseToolForm::FormShow(TObject*) { ApplyPopupDispMetrics(this); }

// Return accepts before any other handling. A key that was used is set to 0 so that nothing
// further acts on it.
void TPRBaseToolForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_RETURN) {
    ModalResult = mrOk;
    key = 0;
    return;
  }
  if (ForwardToolWindowKey(Editor, key, shift)) {
    key = 0;
    return;
  }
  TKwBaseVectorForm::KeyDown(key, shift);
}

void SetChordCategories(TQuickCombo* select) {
  TStringList& texts = select->SubTexts();
  texts.Clear();
  // Stands for the "(none)" row; without it each category would move up to the row before its own.
  texts.Add("");
  for (const std::string& kind : ChordKinds) texts.Add(kind);
}

// For the transport keys the answer is the main window's own. An editor key counts as passed
// whenever there is an editor, whatever the editor does with it.
bool ForwardToolWindowKey(TEventEditForm* editor, uint16_t key, TShiftState shift) {
  switch (key) {
    case VK_SPACE:
    case 'L': return MainForm && MainForm->TransportKey(key, shift, false);
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case '1':
    case '2':
    case '3':
    case '4':
      if (!editor) return false;
      editor->EditorKeyDown(key, shift, false);
      return true;
    default: return false;
  }
}

// ---- controls -------------------------------------------------------------------------------

void TPRBaseToolForm::NewControlRow() {
  // A row with nothing in it is not closed, so calling this twice leaves no extra gap.
  if (fX == kToolMargin && fRowHeight == 0) return;
  // After a row of wheels at 34, 54 high, the next row starts at 34 + 54 + 5 = 93.
  fY += fRowHeight + kToolMargin / 2;
  fX = kToolMargin;
  fRowHeight = 0;
}

// Wheels do not wrap: each takes a 62 wide cell and widens the form, so six reach 10 + 6 * 62 =
// 382. The range is set before the value, and the handler after it, so the default does not run
// ControlChange. The name matters because the settings are stored under it.
TVectorWheel* TPRBaseToolForm::AddWheel(const char* name, const char* caption, int32_t min, int32_t max,
                                        int32_t def, const char* hint) {
  auto* label = new TQuickLabel(this);
  label->SetOptions(loTransparent);
  label->SetCaption(caption);
  label->SetBounds(fX, fY, kWheelCell, kLabelHeight);
  label->SetParent(this);
  auto* k = new TVectorWheel(this);
  k->SetName(name);
  k->SetOptions((k->Options() & ~wwAutoSize) | wwCentered | wwSmoothing);
  k->SetRange(0, min);
  k->SetRange(1, max);
  k->SetDefaultValue(def);
  k->SetValueProp(def);
  k->SetColorByIndex(0, kWheelFill);
  k->SetKnobColor(kWheelKnob);
  k->SetHint(hint);
  k->SetBounds(fX + (kWheelCell - kWheelSize) / 2, fY + kLabelHeight, kWheelSize, kWheelSize);
  k->OnChange = MakeNotify<&TPRBaseToolForm::ControlChange>(this);
  k->SetParent(this);
  fX += kWheelCell;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, kLabelHeight + kWheelSize);
  SettingControls.push_back(k);
  return k;
}

TVectorWheel* TPRBaseToolForm::AddLevelWheel(const char* name, int32_t lane) {
  TVectorWheel* k = AddWheel(name, NoteParamLanes[lane].Name.c_str(), 0, 128, 128, "");
  SetupNoteParamWheel(k, lane);
  // The modulation wheels follow the channel's own names of the two per-note values.
  if ((lane == 3 || lane == 4) && Editor && Editor->EventLane)
    k->SetHint(Editor->EventLane->ColumnNames[lane][1] + " strength");
  k->OnMouseDown = MakeEvent<&TPRBaseToolForm::LevelWheelMouseDown>(this);
  return k;
}

void TPRBaseToolForm::LevelWheelMouseDown(TObject* sender, TMouseButton, TShiftState, int32_t, int32_t) {
  // The event lane shows the property the wheel scales.
  auto* wheel = dynamic_cast<TVectorWheel*>(sender);
  // The lane is switched only in a piano roll; SetupNoteParamWheel put the lane's number in the
  // tag.
  if (wheel && Editor && Editor->EventLane && Editor->Kind == kPianoRoll)
    Editor->EventLane->SelectNoteColumn(int32_t(wheel->Tag));
}

TVectorCheckBox* TPRBaseToolForm::AddBox(const char* name, const char* caption, bool def, const char* hint) {
  // The row may grow to the widest row so far, or at least three wheel cells, plus a margin. With
  // no wider row the limit is 186 + 10 = 196, so a second box, ending at 310, wraps. Under six
  // wheels the limit is 392 and two boxes fit side by side.
  if (fX + kBoxWidth > std::max(fWidth, 3 * kWheelCell) + kToolMargin) NewControlRow();
  auto* b = new TVectorCheckBox(this);
  b->SetName(name);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetDefaultValue(def ? 1 : 0);
  b->SetChecked(def);
  b->SetBounds(fX, fY, kBoxWidth, kBoxHeight);
  b->OnClick = MakeNotify<&TPRBaseToolForm::ControlChange>(this);
  b->SetParent(this);
  fX += kBoxWidth;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, kBoxHeight);
  SettingControls.push_back(b);
  return b;
}

TQuickCombo* TPRBaseToolForm::AddSelect(const char* name, const std::vector<const char*>& items, int32_t def) {
  if (fX + kBoxWidth > std::max(fWidth, 3 * kWheelCell) + kToolMargin) NewControlRow();
  auto* c = new TQuickCombo(this);
  c->SetName(name);
  for (const char* item : items) c->Items().Add(item);
  c->SetItemIndex(def);
  // The default is read back from the combo after the item is chosen, so it is in the combo's own
  // terms and not assumed to equal the index.
  c->SetDefaultValue(c->Value());
  c->SetBounds(fX, fY, kBoxWidth, kBoxHeight);
  c->OnChange = MakeNotify<&TPRBaseToolForm::ControlChange>(this);
  c->SetParent(this);
  fX += kBoxWidth;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, kBoxHeight);
  SettingControls.push_back(c);
  return c;
}

// A button is no setting and gets no handler here; the caller sets OnClick.
TQuickBtn* TPRBaseToolForm::AddButton(const char* name, const char* caption, const char* hint) {
  if (fX + kButtonWidth > std::max(fWidth, 3 * kWheelCell) + kToolMargin) NewControlRow();
  auto* b = new TQuickBtn(this);
  b->SetName(name);
  b->SetCaption(caption);
  b->SetHint(hint);
  StyleDialogButton(b);
  b->SetStayDown(false);
  b->SetBounds(fX, fY, kButtonWidth, kButtonHeight);
  b->SetParent(this);
  fX += kButtonWidth + kToolMargin / 2;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, kButtonHeight);
  return b;
}

// Does not wrap, unlike the boxes and selectors, so a label stays in the row the caller is
// filling.
TQuickLabel* TPRBaseToolForm::AddLabel(const char* name, const std::string& caption) {
  auto* l = new TQuickLabel(this);
  l->SetName(name);
  l->SetOptions(loTransparent);
  l->SetCaption(caption);
  l->SetBounds(fX, fY, kBoxWidth, kBoxHeight);
  l->SetParent(this);
  fX += kBoxWidth;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, kBoxHeight);
  return l;
}

// Only places the control: the caller connects its events and, if its value is to be kept, adds it
// to SettingControls. One too wide for the limit stays at the start of its row and widens the
// form.
void TPRBaseToolForm::PlaceControl(TControl* c, int32_t width, int32_t height) {
  if (fX > kToolMargin && fX + width > std::max(fWidth, 3 * kWheelCell) + kToolMargin) NewControlRow();
  c->SetBounds(fX, fY, width, height);
  c->SetParent(this);
  fX += width;
  fWidth = std::max(fWidth, fX);
  fRowHeight = std::max(fRowHeight, height);
}

void TPRBaseToolForm::AddPresets(const std::vector<const char*>& items) {
  PresetsMenuBtn = AddButton("PresetsMenuBtn", "Presets", "");
  PresetsMenuBtn->OnClick = MakeNotify<&TPRBaseToolForm::PresetsMenuBtnClick>(this);
  PresetsMenu = new TQuickPopupMenu(this);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* item = new TMenuItem(PresetsMenu);
    item->SetCaption(items[i]);
    // The item's position is what PresetClick receives, so the order of the list must match the
    // tool's handling of it.
    item->Tag = intptr_t(i);
    item->OnClick = MakeNotify<&TPRBaseToolForm::PresetItemClick>(this);
    PresetsMenu->Items()->Add(item);
  }
}

void TPRBaseToolForm::PresetsMenuBtnClick(TObject*) {
  const TPoint p = PresetsMenuBtn->ClientToScreen({0, PresetsMenuBtn->Height()});
  PresetsMenu->PopupAt(p.X, p.Y, nullptr, PresetsMenuBtn);
}

void TPRBaseToolForm::PresetItemClick(TObject* sender) {
  PresetClick(int32_t(static_cast<TMenuItem*>(sender)->Tag));
  // The null sender means no single control changed: the settings are read and previewed, but no
  // value hint is shown.
  ControlChange(nullptr);
}

void TPRBaseToolForm::ResetBtnClick(TObject*) {
  ResetControls();
  ControlChange(nullptr);
}

// The settings are read even while Ready is off, so they follow controls that are set quietly;
// only the hint and the preview wait.
void TPRBaseToolForm::ControlChange(TObject* sender) {
  ReadControls();
  if (!Ready) return;
  if (sender) ShowValueHint(sender);
  Preview();
}

// Shows the value as a share of the wheel's maximum, so 64 of 128 is half. Other controls give no
// hint here, and a tool whose wheels mean something else overrides this.
void TPRBaseToolForm::ShowValueHint(TObject* sender) {
  auto* wheel = dynamic_cast<TVectorWheel*>(sender);
  if (!wheel || !MainForm) return;
  MainForm->ShowPercentHint("", wheel->Value(), wheel->Max());
}

}  // namespace kw
