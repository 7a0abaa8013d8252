// The Settings dialog's MIDI page: one row per MIDI input and output device, the selected
// rows' enable switch, controller type, port number and sync, applied to the devices at once.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/CommonDialog.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Menus.h"
#include "engine/MIDIThread.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "audio/MMap.h"
#include "gui/controls/QuickBorderedControl.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "song/ModelHooks.h"
#include "core/QuickRegIniFile.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// Grid columns: the name, the controller type, the state mark, the port.
constexpr int32_t kMIDIColumns = 4;
// The state marks' colours (opaque pixels) and the icon font's check glyph.
constexpr uint32_t kMarkOpenColour = 0xFFBAF453u, kMarkFailColour = 0xFFF03820u;
constexpr char32_t kCheckGlyph = 0xF070;
// As the grid draws its own texts; a dimmed text at less than half of it.
constexpr uint32_t kCellTextFlags = 0x8118;
// The marks centred in their narrow column, without an ellipsis: the glyph by its drawn
// pixels, "FAIL" by its line.
constexpr uint32_t kMarkGlyphFlags = 0x8000 | 0x28 | 0x2, kMarkTextFlags = 0x8000 | 0x18 | 0x2;
constexpr int32_t kCellTextOpacity = 272, kDimmedTextOpacity = 112;

// There is no fixed row, so grid row r is device r, which the selection handlers and
// MIDIListDrawCell count on. The column widths add up to 563 of the grid's 565, so a wider column
// has to take its room from another.
TQuickStringGrid* MakeDeviceGrid(TMIDIForm* form, TWinControl* page, const char* name, int32_t y, int32_t height) {
  auto* grid = new TQuickStringGrid(form);
  grid->SetName(name);
  grid->SetParent(page);
  grid->SetColCount(kMIDIColumns);
  grid->SetFixedRows(0);
  grid->SetOptions(goRowSelect);
  grid->SetBounds(0, y, 565, height);
  grid->SetColWidths(0, 429);
  grid->SetColWidths(1, 70);
  grid->SetColWidths(2, 36);  // room for "FAIL"
  grid->SetColWidths(3, 28);
  return grid;
}

// A port number wheel: -1 (none) to 255.
TVectorDigiWheel* MakePortWheel(TMIDIForm* form, TWinControl* page, const char* name, int32_t x, int32_t y) {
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
    // With no menu item to go through, the flag alone is set; both callers open the outputs after
    // this and need it on by then.
    MIDIOutputOn = true;
  }
}

}  // namespace

// The stored boxes must be in Persisting before this runs, since the curve buttons look for their
// links there. The output panel is built before the input panel, which borrows its drawing
// handler, and RefreshMIDIGrids comes last because it touches the controls of both.
void TMIDIForm::BuildMIDIPage() {
  TVectorSheet* page = Pages[spMIDI];
  constexpr int32_t x = kSettingsColumnX, row = 25, width = 615;
  auto addLabel = [&](TWinControl* parent, const char* caption, int32_t lx, int32_t y) {
    auto* label = new TQuickLabel(this);
    label->SetCaption(caption);
    label->SetParent(parent);
    label->SetBounds(lx, y, 40, 22);
    return label;
  };
  // The output rows above the input rows; MIDIPageResize shares the height out between them.
  auto makePanel = [&](const char* name, int32_t y, int32_t height) {
    auto* panel = new TQuickContainer(this);
    panel->SetName(name);
    panel->SetParent(page);
    panel->SetBounds(x, y, width, height);
    return panel;
  };
  MIDIOutPanel = makePanel("MIDIOutPanel", 6, kMIDIOutPanelHeight);
  MIDIOutList = MakeDeviceGrid(this, MIDIOutPanel, "MIDIOutList", 0, kMIDIOutPanelHeight - 2 * row);
  MIDIOutList->OnSelectionChange = MakeNotify<&TMIDIForm::SelectMIDIOutputRow>(this);
  MIDIOutList->OnDblClick = MakeNotify<&TMIDIForm::MIDIListDblClick>(this);
  MIDIOutList->OnDrawCell = {[](void* self, TObject* sender, TQuickControlCanvasEx& canvas, int32_t col, int32_t row,
                                const TRect& rect, TQuickGridDrawState state) {
                               static_cast<TMIDIForm*>(self)->MIDIListDrawCell(sender, canvas, col, row, rect, state);
                             },
                             this};
  // The grid ends 50 above the panel's bottom. The first row of controls starts 3 below it and the
  // second 25 further down; at 22 high, the second ends exactly at the panel's edge.
  int32_t y = kMIDIOutPanelHeight - 2 * row + 3;
  TQuickLabel* outPortLabel = addLabel(MIDIOutPanel, "Port", 0, y);
  OutPortSel = MakePortWheel(this, MIDIOutPanel, "OutPortSel", 45, y);
  // Applied when the wheel is let go, so the device is not opened again for each port number
  // passed on the way.
  OutPortSel->OnRelease = MakeNotify<&TMIDIForm::ApplyMIDIOutputRow>(this);
  MasterSyncBox = new TVectorCheckBox(this);
  MasterSyncBox->SetName("MasterSyncBox");
  MasterSyncBox->SetCaption("Send master sync");
  MasterSyncBox->SetParent(MIDIOutPanel);
  MasterSyncBox->SetBounds(115, y, 180, 22);
  MasterSyncBox->SetValue(1, false);
  MasterSyncBox->OnClick = MakeNotify<&TMIDIForm::ApplyMIDIOutputRow>(this);
  y += row;
  TQuickLabel* syncLabel = addLabel(MIDIOutPanel, "Sync", 0, y);
  SyncTypeSelect = new TQuickCombo(this);
  SyncTypeSelect->SetName("SyncTypeSelect");
  // The choice's value is stored as SyncType, so the order of these items is part of the saved
  // settings: the "-" keeps its place, and an item put in between would change what a stored
  // number means.
  for (const char* item : {"MIDI clock", "-", "MTC 24 fps", "MTC 25 fps", "MTC 30 fps (drop)", "MTC 30 fps (non-drop)",
                           "MTC 29.97 fps (drop)", "MTC 29.97 fps (non-drop)"})
    SyncTypeSelect->Items().Add(item);
  SyncTypeSelect->SetParent(MIDIOutPanel);
  SyncTypeSelect->SetBounds(45, y, 210, 22);
  SyncTypeSelect->SetDefaultValue(stMIDIClock);
  SyncTypeSelect->SetValue(stMIDIClock, false);
  SyncTypeSelect->OnChange = MakeNotify<&TMIDIForm::SyncTypeSelectChange>(this);

  MIDIInPanel = makePanel("MIDIInPanel", 6 + kMIDIOutPanelHeight + 4, kMIDIInPanelHeight);
  MIDIInList = MakeDeviceGrid(this, MIDIInPanel, "MIDIInList", 0, kMIDIInPanelHeight - 2 * row);
  MIDIInList->OnSelectionChange = MakeNotify<&TMIDIForm::SelectMIDIInputRow>(this);
  MIDIInList->OnDblClick = MakeNotify<&TMIDIForm::MIDIListDblClick>(this);
  // One routine draws both grids and tells them apart by its sender.
  MIDIInList->OnDrawCell = MIDIOutList->OnDrawCell;
  y = kMIDIInPanelHeight - 2 * row + 3;
  MIDIInEnableBox = new TVectorCheckBox(this);
  MIDIInEnableBox->SetName("MIDIInEnableBox");
  MIDIInEnableBox->SetCaption("Enable");
  MIDIInEnableBox->SetParent(MIDIInPanel);
  MIDIInEnableBox->SetBounds(0, y, 80, 22);
  MIDIInEnableBox->OnClick = MakeNotify<&TMIDIForm::MIDIInEnableBoxClick>(this);
  MIDIInCtrlSelect = new TQuickCombo(this);
  MIDIInCtrlSelect->SetName("MIDIInCtrlSelect");
  // An item's place in the list is its controller type, so the list runs from 0 without gaps; a
  // type above 52 would need the bound raised.
  for (int32_t type = 0; type <= 52; ++type) MIDIInCtrlSelect->Items().Add(ControllerNameOfType(type));
  MIDIInCtrlSelect->SetParent(MIDIInPanel);
  MIDIInCtrlSelect->SetBounds(85, y, 210, 22);
  MIDIInCtrlSelect->OnChange = MakeNotify<&TMIDIForm::MIDIInCtrlSelectChange>(this);
  y += row;
  TQuickLabel* inPortLabel = addLabel(MIDIInPanel, "Port", 0, y);
  InPortSel = MakePortWheel(this, MIDIInPanel, "InPortSel", 45, y);
  InPortSel->OnRelease = MakeNotify<&TMIDIForm::MIDIInEnableBoxClick>(this);
  // Two rows of controls for each panel, the output panel's first, in the order MIDIPageResize
  // counts them. A control left out of this table would stay where it was built when the grid
  // above it changes height.
  fMIDIRows = {{{outPortLabel, OutPortSel, MasterSyncBox},
                {syncLabel, SyncTypeSelect},
                {MIDIInEnableBox, MIDIInCtrlSelect},
                {inPortLabel, InPortSel}}};

  RescanMIDIBtn = new TQuickBtn(this);
  RescanMIDIBtn->SetName("RescanMIDIBtn");
  RescanMIDIBtn->SetCaption("Refresh device list");
  StyleSettingsButton(RescanMIDIBtn);
  RescanMIDIBtn->SetParent(page);
  RescanMIDIBtn->SetBounds(x, MIDIInPanel->Top() + kMIDIInPanelHeight + 4, 160, 22);
  RescanMIDIBtn->OnClick = MakeNotify<&TMIDIForm::RescanMIDIBtnClick>(this);

  // The velocity links' curves: a small button after each link's choice.
  const struct {
    const char* Link;
    const char* Name;
    TQuickBtn** Btn;
  } curves[] = {{"NoteOnVelLinkSelect", "NoteOnVelCurveBtn", &NoteOnVelCurveBtn},
                {"ReleaseVelLinkSelect", "ReleaseVelCurveBtn", &ReleaseVelCurveBtn}};
  // A link that is not among the stored boxes gets no button, and its button pointer is left as it
  // was.
  for (const auto& c : curves) {
    TControl* link = nullptr;
    for (TControl* p : Persisting)
      if (p->Name() == c.Link) link = p;
    if (!link) continue;
    // The link gives up 30 of its width: 3 for the gap and 27 for the button. A link 150 wide
    // becomes 120, and the button starts 123 from its left edge.
    link->SetWidth(link->Width() - 30);
    auto* btn = new TQuickBtn(this);
    btn->SetName(c.Name);
    btn->SetCaption("Curve");
    btn->SetHint(std::string(c.Btn == &NoteOnVelCurveBtn ? "Note on" : "Release") + " velocity mapping");
    StyleSettingsButton(btn);
    btn->SetParent(page);
    btn->SetBounds(link->Left() + link->Width() + 3, link->Top(), CaptionFitWidth(btn, 27), link->Height());
    btn->OnClick = MakeNotify<&TMIDIForm::VelCurveBtnClick>(this);
    *c.Btn = btn;
  }
  page->OnResize = MakeNotify<&TMIDIForm::MIDIPageResize>(this);
  RefreshMIDIGrids(true);
}

// Lays the page out again from its present size. BuildMIDIPage places the controls with unscaled
// numbers; the same numbers are scaled here, so a change to a row height or margin has to be made
// in both methods.
void TMIDIForm::MIDIPageResize(TObject*) {
  TVectorSheet* page = Pages[spMIDI];
  if (!MIDIInPanel || !MIDIOutPanel || !RescanMIDIBtn) return;
  const float scale = ControlDispMetrics(this).Scale;
  // Rounds to the nearest pixel: at a scale of 1.5 a row of 25 becomes 37.5 and so 38.
  auto scaled = [scale](int32_t v) { return int32_t(std::lround(double(v) * scale)); };
  const int32_t margin = scaled(6), gap = scaled(4), row = scaled(25), x = scaled(kSettingsColumnX);
  const int32_t width = std::max(page->ClientWidth() - x - margin, scaled(200));
  // The input rows never show fewer than six devices.
  const int32_t inMin = std::max(scaled(kMIDIInPanelHeight), 6 * MIDIInList->RowHeight() + 2 * row);
  // A hidden output panel takes neither its least height nor the gap below it.
  const int32_t outMin = MIDIOutPanel->Visible() ? scaled(kMIDIOutPanelHeight) : 0;
  const int32_t outGap = MIDIOutPanel->Visible() ? gap : 0;
  // What the page has beyond both panels' least heights and the refresh row is shared out.
  const int32_t free = std::max(0, page->ClientHeight() - 2 * margin - outGap - gap - row - outMin - inMin);
  // An odd pixel goes to the input panel: of 101 free pixels the outputs get 50 and the inputs 51.
  // On a page too short for the least heights nothing is free, and the panels keep those heights
  // and run past its bottom.
  const int32_t half = free / 2;
  int32_t y = margin;
  if (MIDIOutPanel->Visible()) {
    MIDIOutPanel->SetBounds(x, y, width, outMin + half);
    y += outMin + half + outGap;
  }
  MIDIInPanel->SetBounds(x, y, width, inMin + free - half);
  y += inMin + free - half + gap;
  // The grids fill their panels above their two rows of controls.
  const TQuickStringGrid* grids[] = {MIDIOutList, MIDIInList};
  // The order of the grids matches fMIDIRows: g * 2 + r gives rows 0 and 1 for the outputs, 2 and
  // 3 for the inputs. At scale 1 a panel 200 high gets a grid of 150, with its controls at 153 and
  // 178.
  for (size_t g = 0; g < 2; ++g) {
    TQuickStringGrid* grid = const_cast<TQuickStringGrid*>(grids[g]);
    // At least one row high, so a very low panel cannot give the grid a height of zero or less.
    const int32_t height = std::max(grid->Parent()->ClientHeight() - 2 * row, row);
    grid->SetBounds(0, 0, grid->Parent()->ClientWidth(), height);
    for (size_t r = 0; r < 2; ++r)
      for (TControl* c : fMIDIRows[g * 2 + r]) c->SetTop(height + int32_t(r) * row + scaled(3));
  }
  RescanMIDIBtn->SetTop(y);
  if (TControl* remote = Box("QmRemoteBox"))
    remote->SetBounds(x + RescanMIDIBtn->Width() + gap, y, scaled(260), remote->Height());
}

// The sync type is a single setting and not one per output, so it is kept here and not applied
// through ApplyMIDIOutputRow.
void TMIDIForm::SyncTypeSelectChange(TObject*) {
  if (fFillingMIDI) return;
  // The time code changes with the song stopped, so no device gets half of one and half of another.
  SetTransportState(0, 0);
  SyncType = std::clamp(SyncTypeSelect->Value(), int32_t(stMIDIClock), int32_t(stMTC2997));
  // Without a store the choice still holds for this run.
  if (!SettingsStore) return;
  try {
    SettingsStore->WriteInteger(kSettingsSection, "SyncType", SyncType);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old value.
  }
}

// Slot 0 of VelocityCurves is the note on curve and slot 1 the release curve; a slot with no curve
// opens no dialog.
void TMIDIForm::VelCurveBtnClick(TObject* sender) {
  const int32_t link = sender == ReleaseVelCurveBtn ? 1 : 0;
  if (!VelocityCurves[link]) return;
  ShowMappingDialog(link == 0 ? "Note on velocity mapping" : "Release velocity mapping", *VelocityCurves[link]);
}

// Sets only the names; RefreshMIDIGrids fills the other columns. The grid keeps at least one row,
// and row 0 is cleared first, so an empty list leaves one blank row instead of the last device's
// texts.
void TMIDIForm::SetMIDIInputRows(const std::vector<std::string>& names) {
  fFillingMIDI = true;
  MIDIInList->SetRowCount(std::max<int32_t>(int32_t(names.size()), 1));
  for (int32_t c = 0; c < kMIDIColumns; ++c) MIDIInList->SetCells(c, 0, "");
  for (size_t i = 0; i < names.size(); ++i) MIDIInList->SetCells(0, int32_t(i), names[i]);
  fFillingMIDI = false;
  // With three names left, a selected row 3 is gone: -1 makes EditedMIDIInput and the handlers
  // refuse it until another row is selected.
  if (fInRow >= int32_t(names.size())) fInRow = -1;
}

// Works as SetMIDIInputRows does, with the technology in the second column; a name beyond the end
// of that list gets a blank one.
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

// Brings the page in line with the device lists in a fixed order: the row counts and names, then
// the cells of each row, then the selection, and last the controls below the grids, which read the
// selected device.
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
    // A disabled input has no mark. MIDIListDrawCell compares these words letter by letter to
    // choose how to draw them, so a change here needs the same change there.
    if (d.Enabled) mark = d.PortOpen ? "OK" : (MIDIInputOn ? "FAIL" : "");
    MIDIInList->SetCells(2, r, mark);
    MIDIInList->SetCells(3, r, d.Port >= 0 ? std::to_string(d.Port) : std::string());
  }
  for (size_t i = 0; i < MIDIOutDevices.size() && int32_t(i) < MIDIOutList->RowCount(); ++i) {
    const TMIDIOutDevice& d = *MIDIOutDevices[i];
    const int32_t r = int32_t(i);
    std::string mark;
    // An output has no enable switch: port -1 means it is not in use and leaves the mark blank.
    // "SYNC" replaces "OK" on an open output that sends sync, and is drawn as ordinary text.
    if (d.Port >= 0) mark = d.PortOpen ? (d.Sync ? "SYNC" : "OK") : (MIDIOutputOn ? "FAIL" : "");
    MIDIOutList->SetCells(2, r, mark);
    MIDIOutList->SetCells(3, r, d.Port >= 0 ? std::to_string(d.Port) : std::string());
  }
  // The handlers pass false, so the row being edited stays selected after its device has been
  // opened again.
  if (selectFirstRow) {
    if (!MIDIInDevices.empty()) MIDIInList->SetRow(0);
    if (!MIDIOutDevices.empty()) MIDIOutList->SetRow(0);
  }
  // Run even when the selection has not moved, so that the controls show what the devices hold now
  // and not what was last entered.
  SelectMIDIInputRow(nullptr);
  SelectMIDIOutputRow(nullptr);
  MIDIInList->Invalidate();
  MIDIOutList->Invalidate();
}

void TMIDIForm::SelectMIDIInputRow(TObject*) {
  const int32_t row = MIDIInList->Row();
  // The blank row of an empty list is row 0 too, but has no device behind it, so the row is
  // checked against the device list and not against the grid.
  fInRow = row >= 0 && row < int32_t(MIDIInDevices.size()) ? row : -1;
  const bool selected = fInRow >= 0;
  const TMIDIInDevice* d = selected ? MIDIInDevices[size_t(fInRow)].get() : nullptr;
  // Filling the controls must not count as an edit: MIDIInEnableBoxClick would otherwise open the
  // device again merely because it was selected, with some controls still showing the previous
  // one.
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
  // With no output selected the controls keep their last values; ApplyMIDIOutputRow does nothing
  // then, as fOutRow is -1.
  if (fOutRow < 0) return;
  const TMIDIOutDevice& d = *MIDIOutDevices[size_t(fOutRow)];
  fFillingMIDI = true;
  OutPortSel->SetValue(d.Port, false);
  MasterSyncBox->SetValue(d.Sync ? 1 : 0, false);
  fFillingMIDI = false;
}

// Hands out what the controls show, for the selected row only; for another row it answers false
// and leaves edit untouched. TypeShown says whether Type counts: the type choice is not refilled
// for a device without a controller type, so its hidden value may belong to the device selected
// before.
bool TMIDIForm::EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) {
  if (row < 0 || row != fInRow) return false;
  edit.Port = InPortSel->Value();
  edit.Enabled = MIDIInEnableBox->Checked();
  edit.TypeShown = MIDIInCtrlSelect->Visible();
  edit.Type = MIDIInCtrlSelect->Value();
  return true;
}

// The same for the selected output, where a Port of -1 means none.
bool TMIDIForm::EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) {
  if (row < 0 || row != fOutRow) return false;
  edit.Port = OutPortSel->Value();
  edit.Sync = MasterSyncBox->Checked();
  return true;
}

// Serves the enable box, the port wheel and, through MIDIInCtrlSelectChange, the type choice. It
// writes nothing into the device itself; the entered values are there to be fetched through
// EditedMIDIInput while the row is selected.
void TMIDIForm::MIDIInEnableBoxClick(TObject*) {
  if (fFillingMIDI || fInRow < 0 || fInRow >= int32_t(MIDIInDevices.size())) return;
  const TMIDIInDevice& d = *MIDIInDevices[size_t(fInRow)];
  // An enabled input needs remote control on (the menu's item is not built: its switch).
  if (MIDIInEnableBox->Checked() && !MIDIInputOn) MIDIInputOn = true;
  // Newly enabled beside an output of the same port: the surface gets its feedback.
  const int32_t port = InPortSel->Value();
  // d.Enabled must still be the state before the click, so this comes before OpenMIDIInputs. An
  // input just enabled on port 5 turns MIDI output on if an output has port 5 as well. Port -1 is
  // left out, or it would match the outputs that are not in use.
  if (!d.Enabled && MIDIInEnableBox->Checked() && port >= 0)
    for (const auto& out : MIDIOutDevices)
      if (out->Port == port) {
        CheckMIDIOutputItem();
        break;
      }
  // The inputs are opened first, then the outputs, so that the refresh shows the result of both.
  // The outputs get -1 in place of a row because the edit was made to an input.
  OpenMIDIInputs(fInRow);
  if (MIDIOutputOn) OpenMIDIOutputs(-1);
  RefreshMIDIGrids(false);
}

void TMIDIForm::MIDIInCtrlSelectChange(TObject* sender) {
  if (fFillingMIDI) return;
  // A type other than the generic controller means the device is meant to be used.
  if (MIDIInCtrlSelect->Value() != kGenericControllerType) MIDIInEnableBox->SetValue(1, false);
  // Called directly, so the new type is applied whether or not the enable box changed. Choosing
  // the generic controller leaves the box as it is.
  MIDIInEnableBoxClick(sender);
}

// Runs for the port wheel and the sync box alike. A port of -1 does not turn MIDI output on, but
// the device still goes through OpenMIDIOutputs, so that taking its port away is applied too.
void TMIDIForm::ApplyMIDIOutputRow(TObject*) {
  if (fFillingMIDI || fOutRow < 0 || fOutRow >= int32_t(MIDIOutDevices.size())) return;
  if (OutPortSel->Value() >= 0) CheckMIDIOutputItem();
  OpenMIDIOutputs(fOutRow);
  RefreshMIDIGrids(false);
}

void TMIDIForm::RescanMIDIBtnClick(TObject*) { RescanMIDIDevices(); }

void TMIDIForm::MIDIListDrawCell(TObject* sender, TQuickControlCanvasEx& canvas, int32_t col, int32_t row,
                                 const TRect& rect, uint32_t state) {
  auto* grid = dynamic_cast<TQuickStringGrid*>(sender);
  TDIB* dib = canvas.DIB;
  if (!grid || !dib) return;
  // Painted before the test for an empty text, so that blank cells get their background and
  // selection colour as well.
  dib->FillRect(rect, SwapRBOpaque(grid->CellColor(col, row, (state & qgdSelected) != 0)), 256);
  // The device's state as the row shows it; a row past the devices is drawn plain.
  const bool input = grid == MIDIInList;
  const size_t count = input ? MIDIInDevices.size() : MIDIOutDevices.size();
  // Guards the lookups that follow: the blank row of an empty list has no device to ask. Such a
  // row counts as open, so its texts would not be dimmed.
  const bool device = row >= 0 && size_t(row) < count;
  const bool open = !device || (input ? MIDIInDevices[size_t(row)]->PortOpen : MIDIOutDevices[size_t(row)]->PortOpen);
  const std::string text = grid->GetCells(col, row);
  if (text.empty()) return;
  TQuickFont& font = grid->QuickFont();
  TRectD r{double(rect.Left + grid->LeftMargin()), double(rect.Top), double(rect.Right - grid->LeftMargin()),
           double(rect.Bottom)};
  if (col == 2 && text == "OK") {
    // Open: the icon font's check, centred in the mark column.
    if (!fMarkFont) {
      fMarkFont = std::make_unique<TQuickFont>();
      fMarkFont->SetName("P_QmGlyphs");
    }
    // The icon font is made once and kept, but its height is set at each drawing to follow the
    // grid's own font.
    fMarkFont->SetHeight(font.Height());
    std::string glyph;
    AppendCodePoint(glyph, kCheckGlyph);
    TRectD whole{double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)};
    dib->DrawTextF(*fMarkFont, glyph, whole, kMarkGlyphFlags, kMarkOpenColour, 256);
  } else if (col == 2 && text == "FAIL") {
    // The mark gets the whole cell and not the rectangle inside the margins, which would narrow a
    // column of only 36 further.
    TRectD whole{double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)};
    dib->DrawTextF(font, text, whole, kMarkTextFlags, kMarkFailColour, 256);
  } else {
    // Only the type or technology and the port are dimmed while the device is not open; its name
    // stays at full strength so that the list remains readable.
    const bool dimmed = (col == 1 || col == 3) && !open;
    dib->DrawTextF(font, text, r, kCellTextFlags, font.GetARGBColor(), dimmed ? kDimmedTextOpacity : kCellTextOpacity);
  }
}

// Finds the other half of a device that has both an input and an output: the first row of the
// other grid with the same name, ignoring the case of ASCII letters, is selected there. Without a
// match the other grid's selection stays.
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
