/*
 * Builds the modal windows that edit a MIDI link and runs them over a dialog model. A handler for
 * an edit typically reads the controls into the model, calls a model operation and shows the model
 * again. While the model is being shown, fShowing keeps the change handlers from answering the
 * form's own updates. A timer brings changes made in the model itself back to the controls. The
 * shared form reaches the concrete dialog through virtual calls such as DoAccept and EventChosen,
 * and the presenter at the end creates a form, fills it, runs it and collects the panel states.
 */
#include "ui/midi/MIDIInputForm.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/PlaceControl.h"
#include "midi/GenericLinkDialog.h"
#include "midi/RemoteLinkDialog.h"

namespace kw {

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kLinkFormWidth = 372, kLinkFormHeight = 520;
// ShowModel picks the wide size when Skip is hidden and the narrow one when Skip and the event
// selector share the row.
constexpr int32_t kLinkBtnWide = 76, kLinkBtnNarrow = 60;
// Control colours keep red in the low byte, so 0x4F4A44 is red 0x44, green 0x4A and blue 0x4F.
constexpr TColor kLinkButtonColour = 0x4F4A44;
constexpr TColor kLinkPanelColour = 0x45413B;
// FormAlignPosition scales these by PPI itself, because it works on a form that is already at its
// display scale.
constexpr int32_t kLinkMargin = 8, kLinkGap = 6, kLinkRow = 24;
// Panel rows: the title bar, then rows of controls below it.
constexpr int32_t kLinkPanelTitle = 18, kLinkPanelRow1 = 24, kLinkPanelRow2 = 52;
// The height is set when the graph is made; the custom alignment changes its position and width
// but leaves the height alone.
constexpr int32_t kLinkGraphHeight = 132;
// The form's custom-aligned rows, placed in tag order: the link line, then the buttons.
constexpr intptr_t kTagConflict = 110, kTagEntry = 111, kTagReset = 120, kTagOk = 121, kTagSkip = 122,
                   kTagEvent = 123;
// The curve inside the formula panel.
constexpr intptr_t kTagGraph = 130;

// A colour of the model as a control colour (red in the low byte).
uint32_t LinkColourToControl(const TLinkColor& c) { return uint32_t(c.R | (c.G << 8) | (c.B << 16)); }
// ... as an opaque bitmap colour (red in the third byte).
uint32_t LinkColourToDIB(const TLinkColor& c) { return 0xFF000000u | (uint32_t(c.R) << 16) | (c.G << 8) | c.B; }

// A titled panel that collapses to its title, stacked under the ones before it.
TVectorPanel* LinkPanel(TWinControl* form, const char* name, const char* caption, int32_t top, int32_t height) {
  auto* p = PlaceControl<TVectorPanel>(form, name, 0, top, kLinkFormWidth, height);
  p->SetCaption(caption);
  p->SetCaptionHeight(kLinkPanelTitle);
  p->SetTextLeft(6);
  p->SetStyle(TVectorPanelStyle::psSober);
  p->SetColor(kLinkPanelColour);
  // Collapsed, the children stay where they are, hidden below the title bar.
  p->SetScrollOptions(sbCollapsible | sbCollapseNoMoveChildren);
  p->SetAlignWithMargins(true);
  // Half a gap above and half below put neighbouring panels one full gap apart: 3 + 3 = 6 at 96
  // dpi.
  p->Margins().SetBounds(kLinkGap, kLinkGap / 2, kLinkGap, kLinkGap / 2);
  p->SetAlign(TAlign::alTop);
  return p;
}

// A drop-down list at the form's custom rows or in a panel.
TQuickCombo* LinkCombo(TWinControl* parent, const char* name, int32_t l, int32_t t, int32_t w, const char* hint) {
  auto* c = PlaceControl<TQuickCombo>(parent, name, l, t, w, 22);
  c->SetStyle(FS_Sober);
  c->SetColor(kLinkButtonColour);
  c->SetHint(hint);
  return c;
}

// Replaces the items only when they differ. ShowModel runs after nearly any edit, so an unchanged
// list is left alone instead of being cleared and refilled under its selection.
void LinkItems(TQuickCombo* combo, const std::vector<std::string>& items) {
  TStringList& list = combo->Items();
  bool same = list.Count() == int32_t(items.size());
  // The count is compared first, so Get is not asked for an item past the end; the loop stops at
  // the first difference.
  for (size_t i = 0; same && i < items.size(); ++i) same = list.Get(int32_t(i)) == items[i];
  if (same) return;
  list.BeginUpdate();
  list.Clear();
  for (const std::string& item : items) list.Add(item);
  list.EndUpdate();
}

}  // namespace

// Creates the controls of both dialogs. With remote false, the controls that belong to the remote
// dialog keep their null pointers, and shared code has to test for that. The model is held by
// reference, so it must outlive the form.
TLinkDialogForm::TLinkDialogForm(TComponent* owner, TLinkDialogModel& model, bool remote)
    : TKwBaseVectorForm(owner), fModel(model) {
  SetBounds(Left(), Top(), kLinkFormWidth, kLinkFormHeight);
  // Laid out once every control exists.
  DisableAlign();
  // Width inside a panel's side margins: 372 - 12 = 360, which leaves 360 - 16 = 344 for the
  // message and the graph.
  const int32_t inner = kLinkFormWidth - 2 * kLinkGap;
  int32_t top = 30;

  // The running top moves past each panel as it is made. Here the height is 52 + 28 = 80, so the
  // next panel starts at 30 + 80 + 6 = 116.
  MIDICtrlBox = LinkPanel(this, "MIDICtrlBox", "MIDI controller", top, kLinkPanelRow2 + 28);
  top += MIDICtrlBox->Height() + kLinkGap;
  PortSelect = PlaceControl<TVectorDigiWheel>(MIDICtrlBox, "PortSelect", kLinkMargin, kLinkPanelRow1, 56, 22);
  PortSelect->SetMin(-1);
  PortSelect->SetMax(255);
  PortSelect->SetDefaultValue(-1);
  PortSelect->SetHint("|^dMIDI input port number");
  ChanSelect = PlaceControl<TVectorDigiWheel>(MIDICtrlBox, "ChanSelect", 70, kLinkPanelRow1, 40, 22);
  ChanSelect->NumDigits = 2;
  // Channels are counted from 1 in the model too: ReadControls and ShowModel copy the number
  // without an offset.
  ChanSelect->SetMin(1);
  ChanSelect->SetMax(16);
  ChanSelect->SetDefaultValue(1);
  CtrlSelect = PlaceControl<TVectorDigiWheel>(MIDICtrlBox, "CtrlSelect", 116, kLinkPanelRow1, 56, 22);
  CtrlSelect->SetMin(-1);
  CtrlSelect->SetMax(999);
  CtrlSelect->SetDefaultValue(-1);
  AutoUpdateBox = PlaceControl<TVectorCheckBox>(MIDICtrlBox, "AutoUpdateBox", kLinkMargin, kLinkPanelRow2, 112, 22);
  AutoUpdateBox->SetCaption("Auto detect");
  if (remote) {
    NoteLinkModeBox = LinkCombo(MIDICtrlBox, "NoteLinkModeBox", 180, kLinkPanelRow1, 84, "");
    LinkItems(NoteLinkModeBox, {"Default", "Hold", "Latch", "Inc", "Stay"});
    NoteLinkModeBox->OnChange = MakeNotify<&TLinkDialogForm::MIDIControlChange>(this);
    OmniBox = PlaceControl<TVectorCheckBox>(MIDICtrlBox, "OmniBox", 128, kLinkPanelRow2, 76, 22);
    OmniBox->SetCaption("Omni");
    OmniBox->SetHint("|Input goes to the selected channel / track");
  }
  // One handler serves the three wheels, since it reads the whole form and does not need to know
  // which one moved.
  for (TVectorDigiWheel* w : {PortSelect, ChanSelect, CtrlSelect})
    w->OnChange = MakeNotify<&TLinkDialogForm::MIDIControlChange>(this);
  // OmniBox is null in the generic dialog, hence the test inside the loop.
  for (TVectorCheckBox* b : {AutoUpdateBox, OmniBox})
    if (b) b->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);

  // The controller menu: its value sets the controller number.
  CtrlMenu = new TQuickPopupMenu(this);
  for (const TLinkMenuItem& m : TLinkDialogModel::CtrlMenuItems()) {
    auto* item = new TMenuItem(CtrlMenu);
    item->SetCaption(m.Caption);
    // The tag holds the controller value and not the item's position, so CtrlItemClick has to
    // search for the position.
    item->Tag = m.Value;
    // An entry whose caption starts with '-' gets no handler, so it cannot change the controller.
    if (m.Caption.empty() || m.Caption[0] != '-') item->OnClick = MakeNotify<&TLinkDialogForm::CtrlItemClick>(this);
    CtrlMenu->Items()->Add(item);
  }
  CtrlSelect->SetPopupMenu(CtrlMenu);

  if (remote) {
    IntCtrlBox = LinkPanel(this, "IntCtrlBox", "Internal controller", top, kLinkPanelRow1 + 30);
    top += IntCtrlBox->Height() + kLinkGap;
    IntCtrlSelect = LinkCombo(IntCtrlBox, "IntCtrlSelect", kLinkMargin, kLinkPanelRow1, 210, "");
    CanAutomateBox = PlaceControl<TVectorCheckBox>(IntCtrlBox, "CanAutomateBox", 226, kLinkPanelRow1, 130, 22);
    CanAutomateBox->SetCaption("Record automation");
  }

  // The height is made of 52 for the message row's top, 22 down to the graph, 132 for the graph
  // and 8 below it: 214 in all.
  FormulaBox = LinkPanel(this, "FormulaBox", "Mapping formula", top, kLinkPanelRow2 + 22 + kLinkGraphHeight + 8);
  top += FormulaBox->Height() + kLinkGap;
  FormulaEdit = PlaceControl<TQuickEdit>(FormulaBox, "FormulaEdit", kLinkMargin, kLinkPanelRow1, 256, 22);
  FormulaEdit->SetHint("|Input to output mapping formula");
  FormulaEdit->SetOptions(FormulaEdit->Options() | qmSingleLine | qmUseTab);
  // The formula is compiled when the edit loses the focus, not on each key.
  FormulaEdit->OnExit = MakeNotify<&TLinkDialogForm::FormulaExit>(this);
  FormulaEdit->OnKeyDown = MakeEvent<&TLinkDialogForm::FormulaKeyDown>(this);
  FormulaEdit->OnGetDisplayText = MakeEvent<&TLinkDialogForm::FormulaDisplay>(this);
  PresetsMenuBtn = PlaceControl<TQuickBtn>(FormulaBox, "PresetsMenuBtn", 270, kLinkPanelRow1, 80, 22);
  PresetsMenuBtn->SetCaption("Presets");
  PresetsMenuBtn->OnClick = MakeNotify<&TLinkDialogForm::PresetsClick>(this);
  FormulaMenu = new TQuickPopupMenu(this);
  const auto& presets = TLinkDialogModel::FormulaMenuItems();
  for (size_t i = 0; i < presets.size(); ++i) {
    auto* item = new TMenuItem(FormulaMenu);
    item->SetCaption(presets[i].Caption);
    // Here the tag is the position in FormulaMenuItems, which FormulaMenuClick takes directly.
    item->Tag = intptr_t(i);
    // An entry without a formula, such as a heading, has nothing to insert and gets no handler.
    if (!presets[i].Formula.empty()) item->OnClick = MakeNotify<&TLinkDialogForm::FormulaItemClick>(this);
    FormulaMenu->Items()->Add(item);
  }
  ErrorLabel =
      PlaceControl<TQuickLabel>(FormulaBox, "ErrorLabel", kLinkMargin, kLinkPanelRow2, inner - 2 * kLinkMargin, 18);
  ErrorLabel->SetOptions(loEndEllipsis | loTransparent);
  // Remembered before ShowModel first colours the message, so that the normal colour can be put
  // back after an error.
  fLabelColour = ErrorLabel->QuickFont().Color();
  FGraph = PlaceControl<TQuickPaintBox>(FormulaBox, "FGraph", kLinkMargin, kLinkPanelRow2 + 22, inner - 2 * kLinkMargin,
                                       kLinkGraphHeight);
  FGraph->Tag = kTagGraph;
  FGraph->SetAlign(TAlign::alCustom);
  FGraph->OnPaint = MakeNotify<&TLinkDialogForm::PaintGraph>(this);
  FGraph->OnMouseMove = MakeEvent<&TLinkDialogForm::GraphMouseMove>(this);
  // The panel passes its custom alignment to the form's own method, so the graph and the form's
  // rows are placed by the same switch.
  FormulaBox->OnAlignPosition = MakeEvent<&TLinkDialogForm::FormAlignPosition>(this);

  SmoothingBox = LinkPanel(this, "SmoothingBox", "Smoothing", top, kLinkPanelRow1 + 30);
  top += SmoothingBox->Height() + kLinkGap;
  UseSmoothingBtn = PlaceControl<TVectorCheckBox>(SmoothingBox, "UseSmoothingBtn", kLinkMargin, kLinkPanelRow1, 108, 22);
  UseSmoothingBtn->SetCaption("Smoothing");
  UseSmoothingBtn->SetHint("|Enable automation smoothing");
  UseSmoothingBtn->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);
  SmoothSpeedWheel = PlaceControl<TVectorWheel>(SmoothingBox, "SmoothSpeedWheel", 122, kLinkPanelRow1 - 2, 26, 26);
  SmoothSpeedWheel->SetMin(-1024);
  SmoothSpeedWheel->SetMax(1024);
  SmoothSpeedWheel->SetDefaultValue(kDefaultSmoothSpeed);
  SmoothSpeedWheel->SetHint("|Smoothing envelope time");
  SmoothSpeedWheel->OnChange = MakeNotify<&TLinkDialogForm::SpeedChange>(this);

  // The rows under the panels, placed by FormAlignPosition.
  auto custom = [](TControl* c, intptr_t tag) {
    c->Tag = tag;
    c->SetAlign(TAlign::alCustom);
  };
  if (remote) {
    // Left 0 and this top are provisional; the custom alignment sets the final place from the tag.
    ConflictBox = PlaceControl<TVectorCheckBox>(this, "ConflictBox", 0, top, 180, 22);
    ConflictBox->SetCaption("Remove conflicts");
    ConflictBox->SetHint("|Auto-remove other conflicting assignments");
    ConflictBox->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);
    custom(ConflictBox, kTagConflict);
    RemoteEntrySelect = LinkCombo(this, "RemoteEntrySelect", 0, top, 110, "|Current assignment");
    custom(RemoteEntrySelect, kTagEntry);
  }
  EventIDSelect = LinkCombo(this, "EventIDSelect", 0, top, 150, "|Current parameter");
  EventIDSelect->OnChange = MakeNotify<&TLinkDialogForm::EventSelectChange>(this);
  custom(EventIDSelect, kTagEvent);
  ResetBtn = PlaceControl<TQuickBtn>(this, "ResetBtn", 0, top, kLinkBtnNarrow, kLinkRow);
  ResetBtn->SetCaption("Reset");
  SkipBtn = PlaceControl<TQuickBtn>(this, "SkipBtn", 0, top, kLinkBtnNarrow, kLinkRow);
  SkipBtn->SetCaption("Skip");
  OkBtn = PlaceControl<TQuickBtn>(this, "OkBtn", 0, top, kLinkBtnNarrow, kLinkRow);
  OkBtn->SetCaption("Accept");
  custom(ResetBtn, kTagReset);
  custom(OkBtn, kTagOk);
  custom(SkipBtn, kTagSkip);
  // Auto-size is switched off so that the common width set by ShowModel holds whatever the
  // caption's length.
  for (TQuickBtn* b : {ResetBtn, SkipBtn, OkBtn}) b->SetOptions(b->Options() & ~tbAutoSize);
  for (TQuickBtn* b : {ResetBtn, SkipBtn, OkBtn, PresetsMenuBtn}) {
    b->SetStyle(FS_Sober);
    b->SetColor(kLinkButtonColour);
  }
  ResetBtn->OnClick = MakeNotify<&TLinkDialogForm::ResetClick>(this);
  SkipBtn->OnClick = MakeNotify<&TLinkDialogForm::SkipClick>(this);
  OkBtn->OnClick = MakeNotify<&TLinkDialogForm::OkClick>(this);

  // Controller detection changes the model from the device's input: the controls follow.
  fSyncTimer = new TQuickCustomTimer(this);
  // Forty milliseconds give about 25 checks a second, quick enough for a detected controller to
  // seem to appear at once.
  fSyncTimer->SetInterval(40);
  fSyncTimer->OnTimer = MakeNotify<&TLinkDialogForm::SyncTick>(this);
  fSyncTimer->SetEnabled(true);
  // Ends the DisableAlign from the top of the constructor. FormAlignPosition reads several
  // controls to place one, so the first real pass has to wait until they exist.
  EnableAlign();
  Realign();
}

// Places one custom-aligned control per call, in scaled pixels. Some cases read the position of a
// control placed earlier, so the tag order matters: Reset and Accept come before Skip, and the
// event selector comes last.
void TLinkDialogForm::FormAlignPosition(TWinControl* sender, TControl* control, int32_t& left, int32_t& top,
                                        int32_t& width, int32_t& height, TRect& alignRect, const TAlignInfo& info) {
  // At 144 dpi, for example, a gap of 6 becomes 6 * 144 / 96 = 9.
  const auto scaled = [this](int32_t v) { return MulDivRound(v, PPI, 96); };
  const int32_t margin = scaled(kLinkMargin), gap = scaled(kLinkGap), row = scaled(kLinkRow);
  // The link line (remote dialog only) comes first, the buttons under it.
  const int32_t firstTop = alignRect.Top + gap;
  // ConflictBox exists only in the remote dialog and so tells whether there is a link line. At 96
  // dpi the buttons start 6 + 24 + 6 = 36 below the rectangle's top with it, and 6 without it.
  const int32_t buttonsTop = firstTop + (ConflictBox ? row + gap : 0);
  if (!OkBtn) return;  // still being made
  switch (control->Tag) {
    case kTagGraph:
      left = alignRect.Left + margin;
      // At 96 dpi this is 52 + 18 + 4 = 74, the same top the graph was created with.
      top = ErrorLabel->Top() + ErrorLabel->Height() + scaled(4);
      width = alignRect.Width() - 2 * margin;
      return;
    case kTagConflict:
      left = alignRect.Left + margin;
      top = firstTop;
      return;
    case kTagEntry:
      left = alignRect.Right - margin - width;
      top = firstTop;
      return;
    case kTagReset:
      left = alignRect.Left + margin;
      top = buttonsTop;
      return;
    case kTagOk:
      left = alignRect.Right - margin - width;
      top = buttonsTop;
      return;
    case kTagSkip:
      // Uses the position Accept was given earlier in the same pass.
      left = OkBtn->Left() - gap - width;
      top = buttonsTop;
      return;
    case kTagEvent: {
      // A hidden Skip gives no usable edge, so the space then runs up to Accept.
      const int32_t right = (SkipBtn->Visible() ? SkipBtn->Left() : OkBtn->Left()) - gap;
      left = ResetBtn->Left() + ResetBtn->Width() + gap;
      // Centres the lower selector in the button row: 22 in a row of 24 moves it down by 1.
      top = buttonsTop + (row - height) / 2;
      // Fills what is left between the buttons. In a 372 wide area at 96 dpi, Reset ends at 68 and
      // Skip starts at 238, so the selector runs from 74 to 232 and is 158 wide. The lower bound
      // stops a negative width.
      width = std::max(0, right - left);
      return;
    }
    default:
      TKwBaseVectorForm::FormAlignPosition(sender, control, left, top, width, height, alignRect, info);
  }
}

// Fits the form's height to its content after the base class has placed the controls; measuring
// earlier would use the old positions.
void TLinkDialogForm::AlignControls(TControl* control, TRect& rect) {
  TKwBaseVectorForm::AlignControls(control, rect);
  // The form ends under its last row, so a collapsed panel shortens it.
  int32_t bottom = 0;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Panels need not be measured because the custom rows lie below them. Hidden controls are
    // skipped, as their positions say nothing about the visible layout.
    if (c->Visible() && c->Align() == TAlign::alCustom) bottom = std::max(bottom, c->Top() + c->Height());
  }
  if (bottom > 0) {
    const int32_t wanted = bottom + MulDivRound(kLinkMargin, PPI, 96);
    // Changing the height can start another alignment. The comparison ends that cycle as soon as
    // the height fits.
    if (wanted != ClientHeight()) SetClientHeight(wanted);
  }
}

// Copies the model into the shared controls. fShowing is set meanwhile, because a change handler
// that ran halfway through would read controls not yet updated and write their old values over the
// model.
void TLinkDialogForm::ShowModel() {
  fShowing = true;
  PortSelect->SetValue(fModel.Port, false);
  ChanSelect->SetValue(fModel.Channel, false);
  CtrlSelect->SetValue(fModel.Controller, false);
  AutoUpdateBox->SetChecked(fModel.AutoDetect);
  // Equal text is not set again, which leaves the user's place in the edit undisturbed.
  if (FormulaEdit->Text() != fModel.FormulaText) FormulaEdit->SetText(fModel.FormulaText);
  // Packed as in LinkColourToDIB: opaque, with red in the third byte.
  FormulaEdit->SetSelColor(0xFF000000u | (uint32_t(fModel.SelectionColor.R) << 16) | (fModel.SelectionColor.G << 8) |
                           fModel.SelectionColor.B);
  // Marks the formula from the reported position onwards; a negative position leaves the selection
  // as it is.
  if (fModel.FormulaPosition >= 0) FormulaEdit->SetSelection(fModel.FormulaPosition, FormulaEdit->Length());
  ErrorLabel->SetCaption(fModel.FormulaMessage);
  ErrorLabel->SetHint("|" + fModel.FormulaMessage);
  ErrorLabel->QuickFont().SetColor(fModel.MessageIsError ? LinkColourToControl(kLinkErrorColor) : fLabelColour);
  ErrorLabel->Invalidate();
  UseSmoothingBtn->SetChecked(fModel.Smoothing);
  SmoothSpeedWheel->SetValue(fModel.SmoothSpeed, false);

  // One event: no selector and no Skip, Accept and Reset as wide as each other.
  const bool several = fModel.EventSelectVisible;
  LinkItems(EventIDSelect, fModel.EventItems);
  EventIDSelect->SetItemIndex(fModel.EventIndex);
  EventIDSelect->SetVisible(several);
  SkipBtn->SetVisible(several);
  const int32_t w = MulDivRound(several ? kLinkBtnNarrow : kLinkBtnWide, PPI, 96);
  for (TQuickBtn* b : {OkBtn, SkipBtn, ResetBtn}) b->SetBounds(b->Left(), b->Top(), w, b->Height());
  // Accept, Skip and the selector are positioned from the button widths and from Skip's
  // visibility, so this has to follow the changes above.
  Realign();
  FGraph->Invalidate();
  fShowing = false;
}

// Kept apart from ShowModel and called once before the window opens. If ShowModel did this, each
// edit would undo what the user has folded or opened since.
void TLinkDialogForm::ShowPanelStates() {
  MIDICtrlBox->SetCollapsed(fModel.MIDIPanelCollapsed);
  FormulaBox->SetCollapsed(fModel.FormulaPanelCollapsed);
  SmoothingBox->SetCollapsed(fModel.SmoothingPanelCollapsed);
}

void TLinkDialogForm::ReadPanelStates() {
  fModel.MIDIPanelCollapsed = MIDICtrlBox->Collapsed();
  fModel.FormulaPanelCollapsed = FormulaBox->Collapsed();
  fModel.SmoothingPanelCollapsed = SmoothingBox->Collapsed();
}

// Reads the shared controls together, so a handler for one control also saves pending edits in the
// others, such as a formula still being typed. The chosen event is not read here; it goes through
// EventChosen.
void TLinkDialogForm::ReadControls() {
  fModel.Port = PortSelect->Value();
  fModel.Channel = ChanSelect->Value();
  fModel.Controller = CtrlSelect->Value();
  fModel.AutoDetect = AutoUpdateBox->Checked();
  fModel.FormulaText = FormulaEdit->Text();
  fModel.Smoothing = UseSmoothingBtn->Checked();
  fModel.SmoothSpeed = SmoothSpeedWheel->Value();
}

// Follows Accept and Skip, which may close the dialog or move on to another event. Setting
// ModalResult ends the modal loop; otherwise the model's new state is shown.
void TLinkDialogForm::AfterStep() {
  if (fModel.Closed) {
    ModalResult = fModel.ModalOK ? mrOk : mrCancel;
    return;
  }
  ShowModel();
}

void TLinkDialogForm::PaintGraph(TObject*) {
  TDIB* dib = FGraph->Canvas().DIB;
  if (!dib) return;
  const int32_t w = FGraph->Width(), h = FGraph->Height();
  dib->FillRect({0, 0, w, h}, 0xFF26292E, 256);
  // A grid of three inner lines each way.
  const int32_t thin = std::max(1, PPI / 96);
  for (int32_t i = 1; i <= 3; ++i) {
    // A graph 344 wide gets its vertical lines at 86, 172 and 258.
    const int32_t x = w * i / 4, y = h * i / 4;
    dib->FillRect({x, 0, x + thin, h}, 0xFF3C4148, 256);
    dib->FillRect({0, y, w, y + thin}, 0xFF3C4148, 256);
  }
  const auto points = fModel.CurvePoints(w);
  const float line = std::max(1.0f, float(PPI) / 96.0f);
  const uint32_t colour = LinkColourToDIB(fModel.GraphColor);
  // Joins each point to the one before it, so fewer than two points draw nothing.
  for (size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    // The points are fractions of the graph. Multiplying by w - 1 and h - 1 keeps 1.0 on the last
    // pixel, and 1 - second turns the curve upright: a value of 1 lands on row 0 and a value of 0
    // on the bottom row.
    dib->DrawThickLineAA(colour, 0, float(a.first * (w - 1)), float((1 - a.second) * (h - 1)), float(b.first * (w - 1)),
                         float((1 - b.second) * (h - 1)), line, 1);
  }
}

void TLinkDialogForm::GraphMouseMove(TObject*, TShiftState, int32_t x, int32_t) {
  // The same w - 1 scale as the painting, so the hint matches the point under the mouse. The
  // minimum of 1 avoids dividing by zero in a very narrow graph.
  const int32_t w = std::max(1, FGraph->Width() - 1);
  fGraphHint = fModel.CurveHoverText(std::clamp(double(x) / w, 0.0, 1.0));
  FGraph->SetHint(fGraphHint);
}

// The text has to be in the model before it is compiled; showing the model afterwards brings up
// the new message and curve.
void TLinkDialogForm::FormulaExit(TObject*) {
  ReadControls();
  fModel.CompileDialogFormula();
  ShowModel();
}

// The edit is the dialog's only focusable control, so Tab leaves it by dropping the focus.
void TLinkDialogForm::FormulaKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  // Shift+Tab is treated like Tab, while combinations with Alt or Ctrl pass through untouched.
  if (key != VK_TAB || (shift & (ssAlt | ssCtrl))) return;
  // Zero marks the key as handled. Dropping the focus then leads to FormulaExit, which compiles
  // the formula.
  key = 0;
  FormulaEdit->DropFocus();
}

void TLinkDialogForm::FormulaDisplay(TObject*, std::string& text) { text = TLinkDialogModel::FormulaDisplayText(text); }

// Shared by the three number wheels and the remote dialog's note mode list. MIDIChanged works on
// the model, so the controls are read first; in the generic dialog it does nothing.
void TLinkDialogForm::MIDIControlChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  MIDIChanged();
  ShowModel();
}

// The index goes to the concrete dialog, and ShowModel then loads the controls from whichever
// event the model now holds.
void TLinkDialogForm::EventSelectChange(TObject*) {
  if (fShowing) return;
  EventChosen(EventIDSelect->GetItemIndex());
  ShowModel();
}

// The check boxes need no model operation: storing them is enough, and ShowModel refreshes
// whatever depends on them.
void TLinkDialogForm::CheckChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  ShowModel();
}

void TLinkDialogForm::SpeedChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  fModel.SetSmoothSpeed(SmoothSpeedWheel->Value());
  ShowModel();
}

void TLinkDialogForm::PresetsClick(TObject*) {
  // The button's lower left corner in screen coordinates, so the menu drops down below it.
  const TPoint p = PresetsMenuBtn->ClientToScreen({0, PresetsMenuBtn->Height()});
  FormulaMenu->PopupAt(p.X, p.Y, nullptr, PresetsMenuBtn);
}

void TLinkDialogForm::FormulaItemClick(TObject* sender) {
  ReadControls();
  fModel.FormulaMenuClick(int32_t(static_cast<TMenuItem*>(sender)->Tag));
  ShowModel();
}

// The model wants the entry's position, while the menu item knows its value and caption. Both are
// compared, so that two entries with the same value can still be told apart.
void TLinkDialogForm::CtrlItemClick(TObject* sender) {
  ReadControls();
  const auto items = TLinkDialogModel::CtrlMenuItems();
  const int32_t value = int32_t(static_cast<TMenuItem*>(sender)->Tag);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Value == value && items[i].Caption == static_cast<TMenuItem*>(sender)->Caption()) {
      fModel.CtrlMenuClick(int32_t(i));
      break;
    }
  MIDIChanged();
  ShowModel();
}

// Reading first means that a formula still being typed is part of what gets accepted.
void TLinkDialogForm::OkClick(TObject*) {
  ReadControls();
  DoAccept();
  AfterStep();
}

void TLinkDialogForm::SkipClick(TObject*) {
  ReadControls();
  DoSkip();
  AfterStep();
}

// Shows the model directly, as a reset normally keeps the dialog open. Were the model closed, the
// next SyncTick would notice.
void TLinkDialogForm::ResetClick(TObject*) {
  ReadControls();
  DoReset();
  ShowModel();
}

// Picks up changes that did not come from a control, including the model closing itself.
void TLinkDialogForm::SyncTick(TObject*) {
  if (fModel.Closed) {
    AfterStep();
    return;
  }
  // Only a difference in port, channel or controller triggers a refresh, so idle ticks leave the
  // controls alone.
  if (PortSelect->Value() != fModel.Port || ChanSelect->Value() != fModel.Channel ||
      CtrlSelect->Value() != fModel.Controller) {
    // A formula being typed stays in the edit.
    if (FormulaEdit->Focused()) fModel.FormulaText = FormulaEdit->Text();
    ShowModel();
  }
}

// ---- "Remote control settings"

TMIDIInputForm::TMIDIInputForm(TComponent* owner, TRemoteLinkDialog& dialog)
    : TLinkDialogForm(owner, dialog, true), fDialog(dialog) {
  SetName("MIDIInputForm");
  SetCaption("Remote control settings");
  // The base form creates these three controls without handlers, because theirs call operations
  // that only the remote dialog has.
  RemoteEntrySelect->OnChange = MakeNotify<&TMIDIInputForm::EntrySelectChange>(this);
  IntCtrlSelect->OnChange = MakeNotify<&TMIDIInputForm::InternalChange>(this);
  CanAutomateBox->OnClick = MakeNotify<&TMIDIInputForm::InternalChange>(this);
}

void TMIDIInputForm::ShowModel() {
  TLinkDialogForm::ShowModel();
  // The base method has just cleared the flag, so it is set again for the controls below.
  fShowing = true;
  // This list exchanges its Value with the model, unlike the lists below, which use an item index.
  NoteLinkModeBox->SetValue(fDialog.NoteLinkMode, false);
  LinkItems(IntCtrlSelect, fDialog.IntItems);
  IntCtrlSelect->SetItemIndex(fDialog.IntIndex);
  CanAutomateBox->SetChecked(fDialog.RecordAutomation);
  IntCtrlBox->SetVisible(fDialog.IntPanelVisible);
  LinkItems(RemoteEntrySelect, fDialog.EntryItems);
  RemoteEntrySelect->SetItemIndex(fDialog.EntryIndex);
  RemoteEntrySelect->SetVisible(fDialog.EntrySelectVisible);
  OmniBox->SetEnabled(fDialog.OmniUsable);
  OmniBox->SetChecked(fDialog.Omni);
  ConflictBox->SetChecked(fDialog.RemoveConflicts);
  ConflictBox->QuickFont().SetColor(fDialog.ConflictShown ? LinkColourToControl(kLinkErrorColor) : fLabelColour);
  ConflictBox->Invalidate();
  // The model counts its flash requests and the form remembers the last count it saw. A change
  // from 0 to 1 pulses the box once, and later refreshes that still find 1 do not repeat it.
  if (fDialog.ConflictFlashes != fSeenConflictFlashes) {
    fSeenConflictFlashes = fDialog.ConflictFlashes;
    ConflictBox->Pulse();
  }
  // Showing or hiding the internal controller panel moves everything below it and changes the
  // form's height.
  Realign();
  fShowing = false;
}

void TMIDIInputForm::ShowPanelStates() {
  TLinkDialogForm::ShowPanelStates();
  IntCtrlBox->SetCollapsed(fDialog.IntPanelCollapsed);
}

void TMIDIInputForm::ReadPanelStates() {
  TLinkDialogForm::ReadPanelStates();
  fDialog.IntPanelCollapsed = IntCtrlBox->Collapsed();
}

// Being virtual, this also runs from the base form's handlers, so a click on Omni or the conflict
// box reaches the remote dialog's own fields.
void TMIDIInputForm::ReadControls() {
  TLinkDialogForm::ReadControls();
  fDialog.NoteLinkMode = NoteLinkModeBox->Value();
  fDialog.IntIndex = IntCtrlSelect->GetItemIndex();
  fDialog.RecordAutomation = CanAutomateBox->Checked();
  fDialog.Omni = OmniBox->Checked();
  fDialog.RemoveConflicts = ConflictBox->Checked();
}

// These forward the base form's steps to the remote dialog. Nothing is returned: AfterStep learns
// the outcome from the model's Closed and ModalOK.
void TMIDIInputForm::DoAccept() { fDialog.Accept(); }
void TMIDIInputForm::DoSkip() { fDialog.Skip(); }
void TMIDIInputForm::DoReset() { fDialog.Reset(); }
void TMIDIInputForm::MIDIChanged() { fDialog.MIDIPanelChanged(); }
void TMIDIInputForm::EventChosen(int32_t index) { fDialog.SelectEvent(index); }

// Another entry: the shown one is kept in its working link first.
void TMIDIInputForm::EntrySelectChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  // ReadControls does not touch EntryIndex, so the model still names the old entry when it
  // receives the new index.
  fDialog.ShowEntry(RemoteEntrySelect->GetItemIndex());
  ShowModel();
}

// Serves both the internal controller list and the automation box.
void TMIDIInputForm::InternalChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  fDialog.InternalPanelChanged();
  ShowModel();
}

// ---- "Generic link settings"

TMIDIInputForm_Generic::TMIDIInputForm_Generic(TComponent* owner, TGenericLinkDialog& dialog)
    : TLinkDialogForm(owner, dialog, false), fDialog(dialog) {
  // MIDIChanged is not overridden in this class, so controller changes are just stored and shown.
  SetName("MIDIInputForm_Generic");
  SetCaption("Generic link settings");
}

void TMIDIInputForm_Generic::DoAccept() { fDialog.Accept(); }
void TMIDIInputForm_Generic::DoSkip() { fDialog.Skip(); }
void TMIDIInputForm_Generic::DoReset() { fDialog.Reset(); }
void TMIDIInputForm_Generic::EventChosen(int32_t index) { fDialog.SelectEvent(index); }

// ---- The presenter

namespace {

template <class F, class D>
bool ShowLinkForm(TLinkDialogWindows& windows, D& dialog) {
  // The form has no owner and lives on the stack, so it is destroyed when this function returns.
  F form(nullptr, dialog);
  // Scaling comes before the first ShowModel, which works out button widths and positions from
  // PPI.
  ApplyPopupDispMetrics(&form);
  form.ShowPanelStates();
  form.ShowModel();
  windows.Current = &form;
  const TModalResult result = form.ShowModal();
  // Cleared while the form still exists, so Current does not point at a destroyed window.
  windows.Current = nullptr;
  // The folded state is read whatever the result was.
  form.ReadPanelStates();
  // Closed by the system button: nothing more is stored.
  if (result != mrOk) dialog.ModalOK = false;
  // True says that the dialog was shown, not that it was accepted; ModalOK carries the answer.
  return true;
}

}  // namespace

bool TLinkDialogWindows::ShowRemoteDialog(TRemoteLinkDialog& dialog) {
  return ShowLinkForm<TMIDIInputForm>(*this, dialog);
}

bool TLinkDialogWindows::ShowGenericDialog(TGenericLinkDialog& dialog) {
  return ShowLinkForm<TMIDIInputForm_Generic>(*this, dialog);
}

// Created on the first call and shared by later callers, who therefore see the same Current.
TLinkDialogWindows& LinkDialogWindows() {
  static TLinkDialogWindows windows;
  return windows;
}

}  // namespace kw
