// The mixer window's track delays: the inspector's delay label and pre/post button, the
// strips' latency buttons, the delay menu they open, and the window menu's automatic
// compensation items. The delays themselves are engine/DelayCompensation's.
#include <cmath>

#include "core/UserQuestions.h"
#include "engine/DelayCompensation.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "ui/mixer/FXForm.h"

namespace kw {

// Connects the mixer's delay controls to the tracks' stored delays. The delay buttons carry their
// track in Tag; a click copies it to DelayMenuTrack and opens the one shared DelayMenu, whose
// handlers act on that track instead of on SelectedTrack. The handlers change the stored values
// first and then call ShowDelayChange, which brings the controls back in line. SharedPanel and
// DelayPostBtn must exist before CreateDelayControls runs.
void TFXForm::CreateDelayControls() {
  const float s = MixerWindowScale(this);
  DelayLabel = new TQuickBtn(this);
  DelayLabel->SetName("DelayLabel");
  // Text buttons in the dialogs' look: a plain button draws only a glyph, and these have none.
  for (TQuickBtn* b : {DelayLabel, DelayPostBtn}) StyleDialogButton(b);
  DelayLabel->SetStayDown(false);
  DelayLabel->SetHeight(int32_t(18 * s));
  DelayLabel->SetParent(SharedPanel);
  DelayLabel->OnClick = MakeNotify<&TFXForm::DelayBtnClick>(this);
  DelayPostBtn->OnClick = MakeNotify<&TFXForm::DelayPostBtnClick>(this);

  DelayMenu = new TQuickPopupMenu(this);
  DelayMenu->SetName("DelayMenu");
  DelayMenu->OnPopup = MakeNotify<&TFXForm::DelayMenuPopup>(this);
  TMenuItem* items = DelayMenu->Items();
  DelayResetMenu = AddQuickMenuItem(items, -1, "Reset", MakeNotify<&TFXForm::DelayMenuClick>(this));
  DelayResetMenu->Tag = -1;
  static const char* const kUnits[] = {"Set in ms", "Set in samples", "Set in beats"};
  // The unit is both the index into kUnits and the item's Tag, so the captions must stay in the
  // order of the units. Reset's Tag of -1 lies outside that range, which lets DelayMenuClick tell
  // it apart by sign.
  for (int32_t unit = duMs; unit <= duBeats; ++unit)
    AddQuickMenuItem(items, -1, kUnits[unit], MakeNotify<&TFXForm::DelayMenuClick>(this))->Tag = unit;
  // It has no click handler of its own: DelayMenuPopup fills it with one entry per usable track.
  DelaySetFromMenu = AddQuickMenuItem(items, -1, "Set from", TNotifyEvent());
}

void TFXForm::CreatePDCMenu(TMenuItem* parent) {
  PDCMenu = AddQuickMenuItem(parent, -1, "Plugin &delay compensation", TNotifyEvent());
  PDCMenu->SetName("PDCMenu");
  SetupPDCMenu = AddQuickMenuItem(PDCMenu, -1, "&Set for all tracks", MakeNotify<&TFXForm::SetupPDCMenuClick>(this));
  SetupPDCMenu->SetName("SetupPDCMenu");
  AutoPDCMenu = AddQuickMenuItem(PDCMenu, -1, "&Automatic", MakeNotify<&TFXForm::AutoPDCMenuClick>(this));
  AutoPDCMenu->SetName("AutoPDCMenu");
}

void TFXForm::UpdateDelayControls() {
  const int32_t t = SelectedTrack;
  // Under automatic compensation, or on kCurrentTrack, the delay can't be edited: the label is
  // disabled and the pre/post button hidden.
  const bool manual = !ProjectSettings.AutoPDC && t != kCurrentTrack;
  // Only what changed: the inspector repaints nothing on a refresh that changed nothing.
  const std::string caption = DelayLabelCaption(t), hint = DelayLabelHint();
  if (DelayLabel->Caption() != caption) DelayLabel->SetCaption(caption);
  if (DelayLabel->Hint() != hint) DelayLabel->SetHint(hint);
  // DelayBtnClick finds its track through this Tag, so it must follow the selection.
  DelayLabel->Tag = t;
  if (DelayLabel->Enabled() != manual) DelayLabel->SetEnabled(manual);
  if (DelayPostBtn->Visible() != manual) DelayPostBtn->SetVisible(manual);
  const bool post = FXTracks[t].DelayPost != 0;
  if (DelayPostBtn->Down() != post) DelayPostBtn->SetDown(post);
  const char* postCaption = post ? "Post" : "Pre";
  if (DelayPostBtn->Caption() != postCaption) DelayPostBtn->SetCaption(postCaption);
}

void TFXForm::PopupDelayMenu(TControl* button) {
  // Kept apart from SelectedTrack, because a strip's button can open the menu for a track that
  // isn't selected.
  DelayMenuTrack = int32_t(button->Tag);
  // An eighth of the button's height higher than a menu below it.
  const TPoint at = button->ClientToScreen({0, button->Height() - button->Height() / 8});
  DelayMenu->PopupComponent = button;
  DelayMenu->Popup(at.X, at.Y);
}

void TFXForm::DelayBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  // The strips' buttons show whether there is a delay, not the click.
  if (b != DelayLabel) ColourStrip(int32_t(b->Tag));
  PopupDelayMenu(b);
}

void TFXForm::DelayMenuPopup(TObject*) {
  const int32_t t = DelayMenuTrack;
  DelayResetMenu->SetEnabled(t >= 0 && t < kMixerTrackCount && FXTracks[t].DelayMs != 0);
  // The entries are rebuilt at each opening; without this they would pile up, and their latencies
  // would be out of date.
  DelaySetFromMenu->Clear();
  for (int32_t s = 0; s < kMixerTrackCount; ++s) {
    if (s == t) continue;
    const double u = TrackInputLatency(s, true);
    // Tracks without latency are left out, as is the menu's own track above.
    if (u == 0) continue;
    TQuickMenuItem* i =
        AddQuickMenuItem(DelaySetFromMenu, -1, GetMixerTrackName(s), MakeNotify<&TFXForm::DelaySetFromClick>(this));
    i->Hint = "|" + FormatMaxDecimals(u, 2) + "ms";
    i->Tag = s;
  }
  DelaySetFromMenu->SetEnabled(DelaySetFromMenu->Count() > 0);
}

void TFXForm::DelayMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const int32_t t = DelayMenuTrack;
  if (!item || t < 0 || t >= kMixerTrackCount) return;
  const int32_t tag = int32_t(item->Tag);
  // Only Reset has a negative tag; it needs no dialog.
  if (tag < 0) {
    SetTrackDelay(t, 0);
  } else {
    std::string text = DelayToText(t, tag);
    // Cancelling leaves before anything is stored or refreshed.
    if (!EditText(DelayDialogTitle(tag), text)) return;
    // The text is read in the unit it was shown in, but the track's delay is kept in milliseconds
    // whichever unit was picked.
    SetTrackDelay(t, DelayTextToMs(text, tag));
  }
  UpdateMasterLatency();
  ShowDelayChange();
}

void TFXForm::DelaySetFromClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item && SetDelayFromTrack(DelayMenuTrack, int32_t(item->Tag))) ShowDelayChange();
}

// This button opens no menu, so it works on SelectedTrack; DelayMenuTrack may still hold the track
// of an earlier menu.
void TFXForm::DelayPostBtnClick(TObject*) {
  // The button switches between its two states, "Pre" and "Post".
  SetTrackDelayPost(SelectedTrack, !FXTracks[SelectedTrack].DelayPost);
  ShowDelayChange();
}

void TFXForm::SetupPDCMenuClick(TObject*) {
  SetupDelayCompensation(true, true);
  ShowDelayChange();
}

void TFXForm::AutoPDCMenuClick(TObject*) {
  // Flipped before the refresh, since UpdateDelayControls and ColourStrip read it to enable or
  // disable the delay buttons.
  ProjectSettings.AutoPDC = !ProjectSettings.AutoPDC;
  SetupDelayCompensation(false, false);
  ShowDelayChange();
}

void TFXForm::ShowDelayChange() {
  SelectTrack(SelectedTrack, kSelectKeep);
  // Reaches ColourStrip for every track, which updates the strips' latency buttons; the call after
  // it covers only the inspector's controls.
  UpdateAllTrackControls();
  UpdateDelayControls();
}

}  // namespace kw
