// The control tool bar's MIDI lights: made left of the info box, the input light set from
// the MIDI input's state when the input asks for a repaint, the sync light from the output's
// sync beat at every refresh tick.
#include <algorithm>

#include "engine/MIDIThread.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickLabel.h"
#include "midi/MIDIInDevice.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "ui/main/MIDILights.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

void TTarlomixMainForm::MakeMIDILights() {
  // Between the main menu bar and the caption label; LayoutControlToolBar places them again
  // once the menu bar's width is known.
  const int32_t barHeight = ControlToolBar->Height();
  const int32_t h = std::max(barHeight / 3, 8);
  const int32_t syncWidth = 2 * h, gap = 4;
  const int32_t right = ControlToolBar->Width() / 4 - gap;
  MIDISyncLED = new TMIDISyncLED(this);
  MIDISyncLED->SetName("MIDISyncLED");
  MIDISyncLED->SetHint("MIDI / audio output sync beat");
  MIDISyncLED->SetBounds(right - syncWidth, (barHeight - h / 2) / 2, syncWidth, h / 2);
  MIDISyncLED->SetParent(ControlToolBar);
  MIDIInputLED = new TMIDIInputLED(this);
  MIDIInputLED->SetName("MIDIInputLED");
  MIDIInputLED->SetHint("Green = unhandled|MIDI input activity");
  MIDIInputLED->SetBounds(right - syncWidth - gap - h, (barHeight - h) / 2, h, h);
  MIDIInputLED->SetParent(ControlToolBar);
}

void TTarlomixMainForm::ShowMIDISyncBeat() {
  if (MIDISyncLED) MIDISyncLED->SetState(SyncBeatPhase.load(std::memory_order_relaxed));
}

void TWindowHooks::RepaintMIDIInLED() {
  if (MainForm && MainForm->MIDIInputLED) MainForm->MIDIInputLED->SetState(MIDIInLED.Tag);
}

void TTarlomixMainForm::MakeCPUMeterMenu() {
  CPUMeterMenu = new TQuickPopupMenu(this);
  CPUMeterMenu->SetName("CPUMeterMenu");
  CPUMeterMenu->OnPopup = MakeNotify<&TTarlomixMainForm::CPUMeterMenuPopup>(this);
  TMenuItem* items = CPUMeterMenu->Items();
  AddQuickMenuItem(items, -1, "-Refresh", TNotifyEvent());
  struct TSpeed {
    const char* Caption;
    int32_t Tag;
  };
  for (const TSpeed s : {TSpeed{"Slow", 20}, TSpeed{"Medium", 10}, TSpeed{"Fast", 2}}) {
    TQuickMenuItem* item =
        AddQuickMenuItem(items, -1, s.Caption, MakeNotify<&TTarlomixMainForm::CPUMeterSpeedMenuClick>(this));
    item->Tag = s.Tag;
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
  }
  AddQuickMenuItem(items, -1, "-Memory usage", TNotifyEvent());
  for (const TSpeed m : {TSpeed{"Show available", 1}, TSpeed{"Show used", 0}}) {
    TQuickMenuItem* item =
        AddQuickMenuItem(items, -1, m.Caption, MakeNotify<&TTarlomixMainForm::MemoryModeMenuClick>(this));
    item->Tag = m.Tag;
    item->SetRadioItem(true);
    item->SetGroupIndex(2);
  }
  CPUToolBar->SetPopupMenu(CPUMeterMenu);
  CPUToolBar->OnVisibleChanged = MakeNotify<&TTarlomixMainForm::CPUToolBarVisibleChanged>(this);
}

void TTarlomixMainForm::CPUMeterMenuPopup(TObject*) {
  TMenuItem* items = CPUMeterMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (item->OnClick == MakeNotify<&TTarlomixMainForm::CPUMeterSpeedMenuClick>(this))
      item->SetChecked(item->Tag == MainSwitches.CPUMeterSpeed);
    else if (item->OnClick == MakeNotify<&TTarlomixMainForm::MemoryModeMenuClick>(this))
      item->SetChecked((item->Tag != 0) == MainSwitches.ShowAvailMem);
  }
}

void TTarlomixMainForm::CPUMeterSpeedMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag <= 0) return;
  MainSwitches.CPUMeterSpeed = item->Tag;
  // The next tick measures, then the new period runs.
  Tick.MeterCountdown = 0;
}

void TTarlomixMainForm::MemoryModeMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) MainSwitches.ShowAvailMem = item->Tag != 0;
}

void TTarlomixMainForm::CPUToolBarVisibleChanged(TObject*) {
  // Nothing is measured while the panel is hidden.
  Tick.MeterCountdown = CPUToolBar->Visible() ? 0 : -1;
}

}  // namespace kw
