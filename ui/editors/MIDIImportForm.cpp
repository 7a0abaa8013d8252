/*
 * The constructor builds the dialog top to bottom, a running y giving each control its row, and
 * fills the controls from the choices handed in. Two click and change handlers keep dependent
 * controls in step, and the constructor runs both once at its end to set the opening state. The
 * buttons only set the modal result. Collect then reads the controls back into a copy of the
 * original choices, so nothing the caller passed in is altered.
 */
#include "ui/editors/MIDIImportForm.h"

#include <string>

#include "gui/controls/CommonDialog.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"

namespace kw {

namespace {

TVectorCheckBox* MakeBox(TMIDIImportForm* form, const char* name, const std::string& caption, const std::string& hint,
                         bool checked) {
  // The form is passed both as owner and as parent, and nothing in this code deletes the box.
  auto* b = new TVectorCheckBox(form);
  b->SetName(name);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetChecked(checked);
  return b;
}

TQuickLabel* MakeLabel(TMIDIImportForm* form, const std::string& caption) {
  auto* l = new TQuickLabel(form);
  l->SetParent(form);
  l->SetCaption(caption);
  return l;
}

TQuickBtn* MakeButton(TMIDIImportForm* form, const char* name, const std::string& caption) {
  auto* b = new TQuickBtn(form);
  b->SetName(name);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetStayDown(false);
  // The dialogs' text buttons: a face and caption colours of their own.
  StyleDialogButton(b);
  return b;
}

}  // namespace

TMIDIImportForm::TMIDIImportForm(TComponent* owner, const TMIDIImportChoices& choices)
    : TKwBaseVectorForm(owner), fChoices(choices) {
  SetName("MIDIImportForm");
  ApplyStyle(3);
  SetCaption("Import MIDI data");
  // Wide enough for eight channel switches with two-digit numbers in a row.
  const int32_t gap = 6, w = 448, row = 22;
  // The controls start below the caption bar.
  int32_t y = (NewCaption && NewCaption->Visible() ? NewCaption->Height() : 0) + gap;
  MakeLabel(this, "Which tracks to import?")->SetBounds(gap, y, w, row);
  y += row;
  // The item index is set before OnChange is attached; the detail line gets its first text from
  // the direct call at the end of the constructor.
  TrackSelect = new TQuickCombo(this);
  TrackSelect->SetName("TrackSelect");
  TrackSelect->SetParent(this);
  for (const std::string& item : choices.TrackItems) TrackSelect->Items().Add(item);
  TrackSelect->SetItemIndex(choices.TrackIndex);
  TrackSelect->OnChange = MakeNotify<&TMIDIImportForm::TrackSelectChange>(this);
  TrackSelect->SetBounds(gap, y, w, row);
  y += row;
  TrackDetail = MakeLabel(this, "");
  TrackDetail->SetBounds(gap, y, w, row);
  y += row + gap;
  MakeLabel(this, "Which channels to import?")->SetBounds(gap, y, w, row);
  y += row;
  // Two rows of eight switches, one per MIDI channel.
  for (int32_t c = 0; c < 16; ++c) {
    const std::string name = "ChanFilterSelect" + std::to_string(c + 1);
    // Channels are counted from 0 here but named and captioned from 1. With w / 8 = 56, index 9 is
    // captioned 10 and sits in the second row at x = 6 + 56 = 62.
    ChanFilterSelect[size_t(c)] =
        MakeBox(this, name.c_str(), std::to_string(c + 1), "|Deselect MIDI channels to filter out", choices.Channels[size_t(c)]);
    ChanFilterSelect[size_t(c)]->SetBounds(gap + (c % 8) * (w / 8), y + (c / 8) * row, w / 8, row);
  }
  y += 2 * row + gap;
  // CtrlSelect stays null unless a lane is the target, so code that reads it must test it first.
  if (choices.LaneImport) {
    MakeLabel(this, "Which controller to import?")->SetBounds(gap, y, w / 2, row);
    CtrlSelect = new TQuickCombo(this);
    CtrlSelect->SetName("CtrlSelect");
    CtrlSelect->SetParent(this);
    CtrlSelect->Items().Add("\xE2\x8B\xAF");
    for (int32_t c = 0; c < 128; ++c) CtrlSelect->Items().Add(std::to_string(c));
    // The leading entry shifts the list by one: controller -1 selects that entry, and controller 7
    // selects index 8, whose text is "7". Collect takes the one off again.
    CtrlSelect->SetItemIndex(choices.Controller + 1);
    CtrlSelect->SetBounds(gap + w / 2, y, w / 2, row);
    y += row + gap;
  }
  NewProjBox = MakeBox(this, "NewProjBox", "Start new project", "", choices.ProjectImport && choices.NewProject);
  NewProjBox->OnClick = MakeNotify<&TMIDIImportForm::NewProjBoxClick>(this);
  TrackBox = MakeBox(this, "TrackBox", "Create one channel per track", "", choices.OneChannelPerTrack);
  QuorinBox = MakeBox(this, "QuorinBox", "Add Tarlo Quorin to project", "|Route all channels to Tarlo Quorin",
                      choices.QuorinAvailable && choices.Quorin);
  BlendBox = MakeBox(this, "BlendBox", "Blend with existing data", "|Don't delete before importing", choices.Blend);
  ForceStartBox =
      MakeBox(this, "ForceStartBox", "Realign events", "|Removes any silent part at the beginning", choices.Realign);
  // These boxes exist even when hidden, because Collect and NewProjBoxClick read them without a
  // null test. A hidden box doesn't advance y, so the rows below close up.
  for (TVectorCheckBox* b : {NewProjBox, TrackBox, QuorinBox}) {
    b->SetVisible(choices.ProjectImport);
    if (choices.ProjectImport) {
      b->SetBounds(gap, y, w, row);
      y += row;
    }
  }
  BlendBox->SetVisible(choices.BlendShown);
  if (choices.BlendShown) {
    BlendBox->SetBounds(gap, y, w, row);
    y += row;
  }
  ForceStartBox->SetBounds(gap, y, w, row);
  y += row + gap;
  CancelBtn = MakeButton(this, "CancelBtn", "Cancel");
  CancelBtn->OnClick = MakeNotify<&TMIDIImportForm::CancelBtnClick>(this);
  // The buttons fill the right half of the row: Cancel runs from 230 to 336, then a gap of 6, and
  // Accept from 342 to 454, which is the right edge of the other controls.
  CancelBtn->SetBounds(gap + w / 2, y, w / 4 - gap, row);
  OkBtn = MakeButton(this, "OkBtn", "Accept");
  OkBtn->OnClick = MakeNotify<&TMIDIImportForm::OkBtnClick>(this);
  OkBtn->SetBounds(gap + 3 * w / 4, y, w / 4, row);
  SetClientWidth(w + 2 * gap);
  SetClientHeight(y + row + gap);
  ApplyPopupDispMetrics(this);
  Position = TPosition::poMainFormCenter;
  // The handlers use the controls and fChoices, so they can run only once all of these are set.
  NewProjBoxClick(this);
  TrackSelectChange(this);
}

TMIDIImportChoices TMIDIImportForm::Collect() const {
  // Starting from the stored choices keeps what no control holds, such as the item lists and the
  // flags for what is offered.
  TMIDIImportChoices c = fChoices;
  c.TrackIndex = TrackSelect->GetItemIndex();
  for (size_t i = 0; i < 16; ++i) c.Channels[i] = ChanFilterSelect[i]->Checked();
  // Without the controller list the result is -1, the same as for its first entry.
  c.Controller = CtrlSelect ? CtrlSelect->GetItemIndex() - 1 : -1;
  c.NewProject = c.ProjectImport && NewProjBox->Checked();
  c.OneChannelPerTrack = TrackBox->Checked();
  // This relies on c.NewProject having been set just above. The Enabled test matters because a
  // disabled box can still be checked.
  c.Quorin = c.NewProject && QuorinBox->Enabled() && QuorinBox->Checked();
  // The box is read even when it was never shown; it then gives back the default it was built
  // with.
  c.Blend = BlendBox->Checked();
  c.Realign = ForceStartBox->Checked();
  return c;
}

void TMIDIImportForm::NewProjBoxClick(TObject*) {
  // The mixer option needs a new project, and its state file.
  QuorinBox->SetEnabled(NewProjBox->Checked() && fChoices.QuorinAvailable);
  if (!fChoices.QuorinAvailable) QuorinBox->SetChecked(false);
}

void TMIDIImportForm::TrackSelectChange(TObject*) {
  const int32_t i = TrackSelect->GetItemIndex();
  // An index of -1, or an item with no detail text, clears the line instead of reading outside the
  // list.
  TrackDetail->SetCaption(i >= 0 && size_t(i) < fChoices.TrackDetails.size() ? fChoices.TrackDetails[size_t(i)] : "");
}

void TMIDIImportForm::OkBtnClick(TObject*) { ModalResult = mrOk; }
void TMIDIImportForm::CancelBtnClick(TObject*) { ModalResult = mrCancel; }

}  // namespace kw
