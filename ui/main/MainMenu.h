// The windows the main menu's View page and the view buttons show, by kind. A window kind
// registers how it is shown or hidden and whether it is visible; until its window exists in
// the program the items of that kind stay disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kw {

enum : int32_t {
  vkPlaylist = 0,
  vkPianoRoll = 1,
  vkChannelRack = 2,
  vkMixer = 3,
  vkBrowser = 4,
  vkProjectPicker = 5,
  vkPluginPicker = 6,
  vkTempoTapper = 7,
  vkViewKinds = 8,
};

struct TViewWindow {
  std::function<void()> Toggle;   // shows or hides the window (its view command)
  std::function<bool()> Visible;  // null: never checked
};

// Registers (or with an empty Toggle removes) the view command of a kind; GUI thread only.
void RegisterViewWindow(int32_t kind, TViewWindow view);
// The kind's registration; null when none was made.
const TViewWindow* ViewWindow(int32_t kind);

// Tools > "Save audio clipboard to browser" (kind 0, wave audio) and "Save MIDI clipboard to
// browser" (kind 1, "Standard MIDI File"): the clipboard's data become a new file in the
// user's ClipboardFilesFolder() (a number added when the name is taken), which the browser
// reads and selects. The file written; empty when the clipboard lacks the format or the file
// could not be written.
std::string SaveClipboardToBrowser(int32_t kind);
// "Data/Patches/Clipboard files/" in the user's data folder (the program's without one).
std::string ClipboardFilesFolder();
// A plugin scan that stores the plugin database: mode 1 fast, 2 deep, 0 as the Settings
// dialog's "Deep / slow scan" box was left; a message box then tells what the scan did.
void StartPluginScan(int32_t mode);
// "Refresh plugin list": the scan of mode, then the installed plugins shown in the browser.
void RefreshPluginList(int32_t mode);

}  // namespace kw
