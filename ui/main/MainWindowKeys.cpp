// The main window's own keys and the application commands of multimedia keyboards.
#include "ui/main/MainWindowKeys.h"

#include <algorithm>

#include "core/EngineState.h"
#include "engine/GlobalTransport.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/vcl/Menus.h"
#include "midi/StepEditing.h"
#include "midi/TypingKeyboard.h"
#include "platform/WinInput.h"
#include "song/SongClock.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TMainWindowTransport MainWindowTransport = &ProcessGlobalTransport;

namespace {

int32_t RunCommand(uint32_t command, int32_t flags) { return MainWindowTransport(command, 1, flags, gtAllTargets); }
int32_t RunCommand(uint32_t command) { return RunCommand(command, TransportCallFlags()); }

constexpr uint16_t kNumpad0 = 96, kNumpad1 = 97, kNumpad9 = 105, kNumpadMultiply = 106, kNumpadAdd = 107,
                   kNumpadSubtract = 109, kNumpadDecimal = 110, kNumpadDivide = 111;
constexpr uint16_t kMediaStop = 178, kMediaPlayPause = 179, kPlayKey = 250;

}  // namespace

void TTarlomixMainForm::PlayKey(bool pauseOnly, TShiftState shift) {
  if (StartBtn && StartBtn->Down()) {
    if (pauseOnly || (shift & ssCtrl)) {
      SetTransportState(2, 0);
      return;
    }
    if (shift & ssShift) SetSeekMarker(-1);
    SetTransportState(0, 0);
  } else {
    SetTransportState(1, 0);
  }
}

bool TTarlomixMainForm::TransportKey(uint16_t key, TShiftState shift, bool repeat) {
  switch (key) {
    case VK_BACK:
      // Snap off, or back to the snap it had.
      if (!repeat) RunCommand(48);
      return true;
    case VK_PAUSE:
    case VK_SPACE:
      // Held keys repeat: only the first press acts.
      if (!repeat) PlayKey(key == VK_PAUSE, shift);
      return true;
    case 'R':
      if (!repeat) TransportHooks().ToggleRecordButton();
      return true;
    case kNumpadAdd:
    case kNumpadSubtract:
      SelectPatternBySelector(std::clamp(CurrentPattern + (key == kNumpadAdd ? 1 : -1), 1, 999));
      return true;
    case VK_F3:
      RunCommand(90, gtAccept | gtFree);
      return true;
    case VK_SCROLL:
      // Auto scrolling is on while the keyboard's Scroll Lock light is off.
      if (!repeat)
        if (TQuickBtn* follow = SnapPanel().AutoScrollBtn) follow->SetDownAndClick(!(GetKeyState(VK_SCROLL) & 1), true);
      return true;
    case kMediaStop:
      RunCommand(11);
      return true;
    case kMediaPlayPause:
    case kPlayKey:
      RunCommand(10);
      return true;
    default:
      break;
  }
  if (key >= kNumpad1 && key <= kNumpad9) {
    SelectPatternBySelector(key - kNumpad1 + 1);
    return true;
  }
  if (!OwnTransport) return false;
  switch (key) {
    case 'L':
      if (!repeat) TransportHooks().TogglePlayMode();
      return true;
    case kNumpad0:
      // The tempo runs faster while the key is held (slower with Ctrl); its release ends it.
      if (!repeat) {
        const double factor = (shift & ssAlt) ? 2.0 : 4.0;
        TransportHooks().SetTempoNudge((shift & ssCtrl) ? 1.0 / factor : factor);
      }
      return true;
    case kNumpadMultiply:
    case kNumpadDivide: {
      const int32_t direction = key == kNumpadMultiply ? 1 : -1;
      if (shift & ssAlt) JumpToMarker(direction, (shift & ssCtrl) != 0);
      else NudgeSongPosition(direction * ((shift & ssCtrl) ? 4 : 1));
      return true;
    }
    case kNumpadDecimal:
      JumpToMarker(1, (shift & ssCtrl) != 0);
      return true;
    default:
      return false;
  }
}

bool BrowserTreeKey(TTarlomixMainForm& f, uint16_t key, intptr_t keyData) {
  const TShiftState shift = KeyboardShiftState();
  const bool repeat = (keyData >> 30) & 1;
  // Seen before the tree's own keys: the Scroll Lock coupling, the typing keyboard's notes and
  // the keyboard's browser keys.
  if (key == VK_SCROLL) return f.TransportKey(key, shift, repeat);
  if (TypingKeyboardOn && !(shift & ssShift) && TypingKeyDown(static_cast<uint32_t>(keyData))) return true;
  if (f.BrowserViewKey(key, shift, repeat)) return true;
  // Space (play, stop) and the number pad's + and − (the next pattern) work in the tree too;
  // every other key is the tree's.
  if (key == VK_SPACE || key == kNumpadAdd || key == kNumpadSubtract) return f.TransportKey(key, shift, repeat);
  return false;
}

// Not gated on the typing keyboard being on: a note started before it was switched off still
// ends with its key, and a key that started none releases nothing.
bool BrowserTreeKeyUp(intptr_t keyData) { return TypingKeyUp(static_cast<uint32_t>(keyData)); }

bool TTarlomixMainForm::FormKeyUp(uint16_t key, TShiftState) {
  if (!OwnTransport || key != kNumpad0) return false;
  TransportHooks().SetTempoNudge(1.0);
  return true;
}

bool TTarlomixMainForm::WMAppCommand(uint32_t command) {
  switch (command) {
    case 1: case 2: return true;  // the browser's history: nothing
    case 3: BrowserReread(); return true;
    case 7: BrowserHome(); return true;
    case 5: case 28: BrowserSmartFindMenuClick(nullptr); return true;
    case 6: case 15: case 17:  // favourites, mail and the first launch key open or close the plugin picker
      if (IsMainWindowFree() || PlugListForm) ShowPickerList(0, -1, -10);
      return true;
    case 16: case 18:  // the media select and second launch keys open or close the project picker
      if (IsMainWindowFree() || PlugListForm) ShowPickerList(1, -1, -10);
      return true;
    case 11: RunCommand(6); return true;  // next track: the next marker, the focused window first
    case 12: RunCommand(5); return true;
    case 13: RunCommand(11); return true;
    case 29:
      if (TMenuItem* item = FileMenu ? FileMenu->Find("&New") : nullptr) item->Click();
      return true;
    case 32: RunCommand(92); return true;
    case 34: case 35:
      UpdateEditMenu();
      UndoMenu->Click();
      return true;
    case 36: RunCommand(51); return true;
    case 37: RunCommand(50); return true;
    case 38: RunCommand(52); return true;
    case 46: case 47: RunCommand(10); return true;
    case 48: RunCommand(12); return true;
    case 49: RunCommand(14); return true;
    case 50: RunCommand(13); return true;
    case 51: RunCommand(5); return true;
    case 52: RunCommand(6); return true;
    default: return false;
  }
}

}  // namespace kw
