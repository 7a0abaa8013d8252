// The right-click menus of the transport panel's buttons: the record button's recording
// filter and "Recording starts playback", the metronome's click sound, the precount length,
// the wait-for-input button's "Only when recording" and the stop button's "Remember seek
// time". Each menu shows the transport's values when it opens; its items change them.
#include "engine/MetronomeChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// The radio groups of the menus whose items choose one value.
constexpr uint8_t kMetronomeSoundGroup = 1, kPrecountLengthGroup = 2;

// The form is passed as the menu's owner. The items are built without check marks; onPopup sets
// them from the current settings at each opening, so a value changed elsewhere shows correctly the
// next time.
TQuickPopupMenu* MakeTransportMenu(TTarlomixMainForm* form, const char* name, TQuickBtn* button,
                                   const TNotifyEvent& onPopup) {
  auto* menu = new TQuickPopupMenu(form);
  menu->SetName(name);
  menu->OnPopup = onPopup;
  // A right click opens it at the pointer.
  button->PopupAlign = TPopupAlign::Popup_Normal;
  button->SetPopupMenu(menu);
  return menu;
}

// The tag carries the value or bit that the click handler reads back, so one handler can serve a
// whole group. Items whose handler reads Checked() pass autoCheck; the radio items pass false, as
// their handlers read the Tag alone. A radioGroup of 0 leaves an ordinary check item.
TMenuItem* AddTransportMenuItem(TQuickPopupMenu* menu, const char* name, const char* caption, int32_t tag,
                                const TNotifyEvent& onClick, bool autoCheck, uint8_t radioGroup = 0) {
  TQuickMenuItem* item = AddQuickMenuItem(menu->Items(), -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  item->AutoCheck = autoCheck;
  if (radioGroup) {
    item->SetRadioItem(true);
    item->SetGroupIndex(radioGroup);
  }
  return item;
}

}  // namespace

// The five buttons must exist already, as each one is dereferenced without a test when its menu is
// attached. The item pointers are kept in the form because the popup handlers set the check marks
// through them. The closing call gives the record button its hint before a menu has been opened.
void TTarlomixMainForm::MakeTransportMenus() {
  const TNotifyEvent filterClick = MakeNotify<&TTarlomixMainForm::RecFilterMenuClick>(this);
  RecMenu = MakeTransportMenu(this, "RecMenu", RecBtn, MakeNotify<&TTarlomixMainForm::RecMenuPopup>(this));
  AddQuickMenuItem(RecMenu->Items(), -1, "-Recording filter", TNotifyEvent());
  // These tags are single bits of RecordFilter, so a mix fits in one value: Score and Clips
  // together are 2 | 8 = 10. A new filter item needs a free power of two and a place in the list
  // in RecMenuPopup.
  Recfilter1Menu = AddTransportMenuItem(RecMenu, "Recfilter1Menu", "Automation", 1, filterClick, true);
  Recfilter2Menu = AddTransportMenuItem(RecMenu, "Recfilter2Menu", "Score", 2, filterClick, true);
  Recfilter3Menu = AddTransportMenuItem(RecMenu, "Recfilter3Menu", "Audio", 4, filterClick, true);
  Recfilter4Menu = AddTransportMenuItem(RecMenu, "Recfilter4Menu", "Clips", 8, filterClick, true);
  AddQuickMenuItem(RecMenu->Items(), -1, "-", TNotifyEvent());
  RecMustPlayMenu = AddTransportMenuItem(RecMenu, "RecMustPlayMenu", "Recording starts playback", 0,
                                         MakeNotify<&TTarlomixMainForm::RecMustPlayMenuClick>(this), true);

  const TNotifyEvent soundClick = MakeNotify<&TTarlomixMainForm::MetronomeSoundMenuClick>(this);
  MetronomePopup = MakeTransportMenu(this, "MetronomePopup", MetronomeBtn,
                                     MakeNotify<&TTarlomixMainForm::MetronomePopupPopup>(this));
  AddQuickMenuItem(MetronomePopup->Items(), -1, "-Metronome sound", TNotifyEvent());
  // The tags are the values stored in MetronomeSound, so renumbering them would change what a
  // stored number selects.
  Met1Menu = AddTransportMenuItem(MetronomePopup, "Met1Menu", "Hi-hat", 0, soundClick, false, kMetronomeSoundGroup);
  Met2Menu = AddTransportMenuItem(MetronomePopup, "Met2Menu", "Tick", 1, soundClick, false, kMetronomeSoundGroup);
  Met3Menu = AddTransportMenuItem(MetronomePopup, "Met3Menu", "Beep", 2, soundClick, false, kMetronomeSoundGroup);
  Beep1 = AddTransportMenuItem(MetronomePopup, "Beep1", "Cowbell", 3, soundClick, false, kMetronomeSoundGroup);

  const TNotifyEvent lengthClick = MakeNotify<&TTarlomixMainForm::PrecountLengthMenuClick>(this);
  PrecountPopup = MakeTransportMenu(this, "PrecountPopup", PrecountBtn,
                                    MakeNotify<&TTarlomixMainForm::PrecountPopupPopup>(this));
  AddQuickMenuItem(PrecountPopup->Items(), -1, "-Precount duration", TNotifyEvent());
  // The tag is the length itself: the click handler copies it to PrecountBars.
  MenuItem1 = AddTransportMenuItem(PrecountPopup, "MenuItem1", "1 bar", 1, lengthClick, false, kPrecountLengthGroup);
  MenuItem3 = AddTransportMenuItem(PrecountPopup, "MenuItem3", "2 bars", 2, lengthClick, false, kPrecountLengthGroup);

  WaitInputPopup = MakeTransportMenu(this, "WaitInputPopup", StartOnInputBtn,
                                     MakeNotify<&TTarlomixMainForm::WaitInputPopupPopup>(this));
  // The tag is unused here. The handler reads Checked() and so relies on AutoCheck having flipped
  // the item first.
  OnlyRecMenu = AddTransportMenuItem(WaitInputPopup, "OnlyRecMenu", "Only when recording", 0,
                                     MakeNotify<&TTarlomixMainForm::OnlyRecMenuClick>(this), true);

  StopMenu = MakeTransportMenu(this, "StopMenu", StopBtn, MakeNotify<&TTarlomixMainForm::StopMenuPopup>(this));
  RemSeekTimeMenu = AddTransportMenuItem(StopMenu, "RemSeekTimeMenu", "Remember seek time", 0,
                                         MakeNotify<&TTarlomixMainForm::RemSeekTimeMenuClick>(this), true);
  UpdateRecordButtonHint();
}

// Tests each item's bit by itself: a RecordFilter of 5 (4 + 1) checks Automation and Audio and
// clears Score and Clips.
void TTarlomixMainForm::RecMenuPopup(TObject*) {
  for (TMenuItem* item : {Recfilter1Menu, Recfilter2Menu, Recfilter3Menu, Recfilter4Menu})
    item->SetChecked((RecordFilter & item->Tag) != 0);
  RecMustPlayMenu->SetChecked(RecordStartsPlayback);
}

// Changes one bit and keeps the others. With a filter of 5, checking Score gives 5 | 2 = 7;
// unchecking Audio then gives 7 & ~4 = 3. Unchecking the last one passes 0.
void TTarlomixMainForm::RecFilterMenuClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t bit = int32_t(item->Tag);
  SetRecordFilter(item->Checked() ? RecordFilter | bit : RecordFilter & ~bit);
}

void TTarlomixMainForm::RecMustPlayMenuClick(TObject* sender) {
  RecordStartsPlayback = static_cast<TMenuItem*>(sender)->Checked();
}

// The tags differ, so at most one item is checked; a MetronomeSound outside 0 to 3 leaves the
// whole group unchecked.
void TTarlomixMainForm::MetronomePopupPopup(TObject*) {
  for (TMenuItem* item : {Met1Menu, Met2Menu, Met3Menu, Beep1}) item->SetChecked(item->Tag == MetronomeSound);
}

// The number is stored before the load, because LoadMetronomeSound takes no argument.
void TTarlomixMainForm::MetronomeSoundMenuClick(TObject* sender) {
  MetronomeSound = int32_t(static_cast<TMenuItem*>(sender)->Tag);
  LoadMetronomeSound();
}

// A PrecountBars other than 1 or 2 leaves both items unchecked.
void TTarlomixMainForm::PrecountPopupPopup(TObject*) {
  for (TMenuItem* item : {MenuItem1, MenuItem3}) item->SetChecked(item->Tag == PrecountBars);
}

void TTarlomixMainForm::PrecountLengthMenuClick(TObject* sender) {
  PrecountBars = int32_t(static_cast<TMenuItem*>(sender)->Tag);
}

void TTarlomixMainForm::WaitInputPopupPopup(TObject*) { OnlyRecMenu->SetChecked(StartOnInputOnlyRecording); }

void TTarlomixMainForm::OnlyRecMenuClick(TObject* sender) {
  StartOnInputOnlyRecording = static_cast<TMenuItem*>(sender)->Checked();
}

void TTarlomixMainForm::StopMenuPopup(TObject*) { RemSeekTimeMenu->SetChecked(RememberSeekTime); }

// The marker is reset on either change, whether the item was just checked or unchecked.
void TTarlomixMainForm::RemSeekTimeMenuClick(TObject* sender) {
  // The remembered position goes first, while remembering is still on to clear it.
  SetSeekMarker(-1);
  RememberSeekTime = static_cast<TMenuItem*>(sender)->Checked();
}

// Reads RecordFilter itself, so a new filter must be stored before the call.
// TTransportWindowHooks::ShowRecordFilter calls it too, and without a record button it does
// nothing.
void TTarlomixMainForm::UpdateRecordButtonHint() {
  if (RecBtn) RecBtn->SetHint(RecordButtonHint(RecordFilter));
}

}  // namespace kw
