// The Settings dialog's MIDI page: one row per MIDI input and output device, the selected
// rows' enable switch, controller type, port number and sync, applied to the devices at once.
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Menus.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "song/ModelHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// Grid columns: the name, the controller type, the state mark, the port.
constexpr int32_t kMIDIColumns = 4;

TQuickStringGrid* MakeDeviceGrid(TMIDIForm* form, TVectorSheet* page, const char* name, int32_t y, int32_t height) {
  auto* grid = new TQuickStringGrid(form);
  grid->SetName(name);
  grid->SetParent(page);
  grid->SetColCount(kMIDIColumns);
  grid->SetFixedRows(0);
  grid->SetOptions(goRowSelect);
  grid->SetBounds(295, y, 280, height);
  grid->SetColWidths(0, 150);
  grid->SetColWidths(1, 70);
  grid->SetColWidths(2, 30);
  grid->SetColWidths(3, 28);
  return grid;
}

// A port number wheel: -1 (none) to 255.
TVectorDigiWheel* MakePortWheel(TMIDIForm* form, TVectorSheet* page, const char* name, int32_t x, int32_t y) {
  auto* wheel = new TVectorDigiWheel(form);
  wheel->SetName(name);
  wheel->SetMin(-1);
  wheel->SetMax(255);
  wheel->SetDefaultValue(-1);
  wheel->SetValue(-1, false);
  wheel->SetParent(page);
  wheel->SetBounds(x, y, 60, 22);
  return wheel;
}

// "Enable MIDI output" of the main menu checked, and its handler run, unless it is already.
void CheckMIDIOutputItem() {
  if (MIDIOutputOn) return;
  if (MainForm && MainForm->EnableMIDIMenu) {
    MainForm->EnableMIDIMenu->SetChecked(true);
    MainForm->EnableMIDIMenuClick(nullptr);
  } else {
    MIDIOutputOn = true;
  }
}

}  // namespace

void TMIDIForm::BuildMIDIPage() {
  TVectorSheet* page = Pages[spMIDI];
  constexpr int32_t x = 295, row = 25;
  auto addLabel = [&](const char* caption, int32_t y) {
    auto* label = new TQuickLabel(this);
    label->SetCaption(caption);
    label->SetParent(page);
    label->SetBounds(x, y, 90, 22);
  };
  MIDIInList = MakeDeviceGrid(this, page, "MIDIInList", 10, 120);
  MIDIInList->OnSelectionChange = MakeNotify<&TMIDIForm::SelectMIDIInputRow>(this);
  MIDIInList->OnDblClick = MakeNotify<&TMIDIForm::MIDIListDblClick>(this);
  int32_t y = 10 + 120 + 4;
  MIDIInEnableBox = new TVectorCheckBox(this);
  MIDIInEnableBox->SetName("MIDIInEnableBox");
  MIDIInEnableBox->SetCaption("Enable");
  MIDIInEnableBox->SetParent(page);
  MIDIInEnableBox->SetBounds(x, y, 80, 22);
  MIDIInEnableBox->OnClick = MakeNotify<&TMIDIForm::MIDIInEnableBoxClick>(this);
  MIDIInCtrlSelect = new TQuickCombo(this);
  MIDIInCtrlSelect->SetName("MIDIInCtrlSelect");
  for (int32_t type = 0; type <= 52; ++type) MIDIInCtrlSelect->Items().Add(ControllerNameOfType(type));
  MIDIInCtrlSelect->SetParent(page);
  MIDIInCtrlSelect->SetBounds(x + 85, y, 195, 22);
  MIDIInCtrlSelect->OnChange = MakeNotify<&TMIDIForm::MIDIInCtrlSelectChange>(this);
  y += row;
  addLabel("Port", y);
  InPortSel = MakePortWheel(this, page, "InPortSel", x + 90, y);
  InPortSel->OnRelease = MakeNotify<&TMIDIForm::MIDIInEnableBoxClick>(this);
  y += row + 6;
  MIDIOutList = MakeDeviceGrid(this, page, "MIDIOutList", y, 100);
  MIDIOutList->OnSelectionChange = MakeNotify<&TMIDIForm::SelectMIDIOutputRow>(this);
  MIDIOutList->OnDblClick = MakeNotify<&TMIDIForm::MIDIListDblClick>(this);
  y += 100 + 4;
  addLabel("Port", y);
  OutPortSel = MakePortWheel(this, page, "OutPortSel", x + 90, y);
  OutPortSel->OnRelease = MakeNotify<&TMIDIForm::ApplyMIDIOutputRow>(this);
  MasterSyncBox = new TVectorCheckBox(this);
  MasterSyncBox->SetName("MasterSyncBox");
  MasterSyncBox->SetCaption("Send master sync");
  MasterSyncBox->SetParent(page);
  MasterSyncBox->SetBounds(x + 160, y, 120, 22);
  MasterSyncBox->SetValue(1, false);
  MasterSyncBox->OnClick = MakeNotify<&TMIDIForm::ApplyMIDIOutputRow>(this);
  y += row;
  RescanMIDIBtn = new TQuickBtn(this);
  RescanMIDIBtn->SetName("RescanMIDIBtn");
  RescanMIDIBtn->SetCaption("Refresh device list");
  RescanMIDIBtn->SetParent(page);
  RescanMIDIBtn->SetBounds(x, y, 160, 22);
  RescanMIDIBtn->OnClick = MakeNotify<&TMIDIForm::RescanMIDIBtnClick>(this);
  RefreshMIDIGrids(true);
}

void TMIDIForm::SetMIDIInputRows(const std::vector<std::string>& names) {
  fFillingMIDI = true;
  MIDIInList->SetRowCount(std::max<int32_t>(int32_t(names.size()), 1));
  for (int32_t c = 0; c < kMIDIColumns; ++c) MIDIInList->SetCells(c, 0, "");
  for (size_t i = 0; i < names.size(); ++i) MIDIInList->SetCells(0, int32_t(i), names[i]);
  fFillingMIDI = false;
  if (fInRow >= int32_t(names.size())) fInRow = -1;
}

void TMIDIForm::SetMIDIOutputRows(const std::vector<std::string>& names, const std::vector<std::string>& technologies) {
  fFillingMIDI = true;
  MIDIOutList->SetRowCount(std::max<int32_t>(int32_t(names.size()), 1));
  for (int32_t c = 0; c < kMIDIColumns; ++c) MIDIOutList->SetCells(c, 0, "");
  for (size_t i = 0; i < names.size(); ++i) {
    MIDIOutList->SetCells(0, int32_t(i), names[i]);
    MIDIOutList->SetCells(1, int32_t(i), i < technologies.size() ? technologies[i] : std::string());
  }
  fFillingMIDI = false;
  if (fOutRow >= int32_t(names.size())) fOutRow = -1;
}

void TMIDIForm::RefreshMIDIGrids(bool selectFirstRow) {
  // The rows follow the device lists, which may have been built before this dialog.
  std::vector<std::string> names, technologies;
  for (const auto& d : MIDIInDevices) names.push_back(d->PortName);
  SetMIDIInputRows(names);
  names.clear();
  for (const auto& d : MIDIOutDevices) {
    names.push_back(d->PortName);
    technologies.push_back(d->Technology);
  }
  SetMIDIOutputRows(names, technologies);
  // The cells follow the devices: type, state mark and port.
  for (size_t i = 0; i < MIDIInDevices.size() && int32_t(i) < MIDIInList->RowCount(); ++i) {
    const TMIDIInDevice& d = *MIDIInDevices[i];
    const int32_t r = int32_t(i);
    MIDIInList->SetCells(1, r, d.ControllerType >= 0 ? ControllerNameOfType(d.ControllerType) : std::string());
    // A failed input is marked only while remote control is on: otherwise nothing opens.
    std::string mark;
    if (d.Enabled) mark = d.PortOpen ? "OK" : (MIDIInputOn ? "FAIL" : "");
    MIDIInList->SetCells(2, r, mark);
    MIDIInList->SetCells(3, r, d.Port >= 0 ? std::to_string(d.Port) : std::string());
  }
  for (size_t i = 0; i < MIDIOutDevices.size() && int32_t(i) < MIDIOutList->RowCount(); ++i) {
    const TMIDIOutDevice& d = *MIDIOutDevices[i];
    const int32_t r = int32_t(i);
    std::string mark;
    if (d.Port >= 0) mark = d.PortOpen ? (d.Sync ? "SYNC" : "OK") : (MIDIOutputOn ? "FAIL" : "");
    MIDIOutList->SetCells(2, r, mark);
    MIDIOutList->SetCells(3, r, d.Port >= 0 ? std::to_string(d.Port) : std::string());
  }
  if (selectFirstRow) {
    if (!MIDIInDevices.empty()) MIDIInList->SetRow(0);
    if (!MIDIOutDevices.empty()) MIDIOutList->SetRow(0);
  }
  SelectMIDIInputRow(nullptr);
  SelectMIDIOutputRow(nullptr);
  MIDIInList->Invalidate();
  MIDIOutList->Invalidate();
}

void TMIDIForm::SelectMIDIInputRow(TObject*) {
  const int32_t row = MIDIInList->Row();
  fInRow = row >= 0 && row < int32_t(MIDIInDevices.size()) ? row : -1;
  const bool selected = fInRow >= 0;
  const TMIDIInDevice* d = selected ? MIDIInDevices[size_t(fInRow)].get() : nullptr;
  fFillingMIDI = true;
  MIDIInEnableBox->SetVisible(selected);
  InPortSel->SetVisible(selected);
  // A device that takes no controller type shows no type choice.
  MIDIInCtrlSelect->SetVisible(selected && d->ControllerType >= 0);
  if (d) {
    InPortSel->SetValue(d->Port, false);
    if (d->ControllerType >= 0) MIDIInCtrlSelect->SetValue(d->ControllerType, false);
    MIDIInEnableBox->SetValue(d->Enabled ? 1 : 0, false);
  }
  fFillingMIDI = false;
}

void TMIDIForm::SelectMIDIOutputRow(TObject*) {
  const int32_t row = MIDIOutList->Row();
  fOutRow = row >= 0 && row < int32_t(MIDIOutDevices.size()) ? row : -1;
  if (fOutRow < 0) return;
  const TMIDIOutDevice& d = *MIDIOutDevices[size_t(fOutRow)];
  fFillingMIDI = true;
  OutPortSel->SetValue(d.Port, false);
  MasterSyncBox->SetValue(d.Sync ? 1 : 0, false);
  fFillingMIDI = false;
}

bool TMIDIForm::EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) {
  if (row < 0 || row != fInRow) return false;
  edit.Port = InPortSel->Value();
  edit.Enabled = MIDIInEnableBox->Checked();
  edit.TypeShown = MIDIInCtrlSelect->Visible();
  edit.Type = MIDIInCtrlSelect->Value();
  return true;
}

bool TMIDIForm::EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) {
  if (row < 0 || row != fOutRow) return false;
  edit.Port = OutPortSel->Value();
  edit.Sync = MasterSyncBox->Checked();
  return true;
}

void TMIDIForm::MIDIInEnableBoxClick(TObject*) {
  if (fFillingMIDI || fInRow < 0 || fInRow >= int32_t(MIDIInDevices.size())) return;
  const TMIDIInDevice& d = *MIDIInDevices[size_t(fInRow)];
  // An enabled input needs remote control on (the menu's item is not built: its switch).
  if (MIDIInEnableBox->Checked() && !MIDIInputOn) MIDIInputOn = true;
  // Newly enabled beside an output of the same port: the surface gets its feedback.
  const int32_t port = InPortSel->Value();
  if (!d.Enabled && MIDIInEnableBox->Checked() && port >= 0)
    for (const auto& out : MIDIOutDevices)
      if (out->Port == port) {
        CheckMIDIOutputItem();
        break;
      }
  OpenMIDIInputs(fInRow);
  if (MIDIOutputOn) OpenMIDIOutputs(-1);
  RefreshMIDIGrids(false);
}

void TMIDIForm::MIDIInCtrlSelectChange(TObject* sender) {
  if (fFillingMIDI) return;
  // A type other than the generic controller means the device is meant to be used.
  if (MIDIInCtrlSelect->Value() != kGenericControllerType) MIDIInEnableBox->SetValue(1, false);
  MIDIInEnableBoxClick(sender);
}

void TMIDIForm::ApplyMIDIOutputRow(TObject*) {
  if (fFillingMIDI || fOutRow < 0 || fOutRow >= int32_t(MIDIOutDevices.size())) return;
  if (OutPortSel->Value() >= 0) CheckMIDIOutputItem();
  OpenMIDIOutputs(fOutRow);
  RefreshMIDIGrids(false);
}

void TMIDIForm::RescanMIDIBtnClick(TObject*) { RescanMIDIDevices(); }

void TMIDIForm::MIDIListDblClick(TObject* sender) {
  TQuickStringGrid* from = sender == MIDIOutList ? MIDIOutList : MIDIInList;
  TQuickStringGrid* to = from == MIDIInList ? MIDIOutList : MIDIInList;
  const int32_t row = from->Row();
  if (row < 0 || row >= from->RowCount()) return;
  const std::string name = UpperCaseAscii(from->GetCells(0, row));
  for (int32_t r = 0; r < to->RowCount(); ++r)
    if (UpperCaseAscii(to->GetCells(0, r)) == name) {
      to->SetRow(r);
      return;
    }
}

}  // namespace kw
