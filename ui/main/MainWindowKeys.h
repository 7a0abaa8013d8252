// The way the main window's keys and application commands run the numbered transport
// commands (engine/GlobalTransport): ProcessGlobalTransport, replaceable to watch them; and
// the main window's share of the keys typed in the browser's tree.
#pragma once

#include <cstdint>

namespace kw {

class TTarlomixMainForm;

using TMainWindowTransport = int32_t (*)(uint32_t command, int32_t value, int32_t flags, int32_t targets);
extern TMainWindowTransport MainWindowTransport;

// A key typed in the browser's tree (its key data with it): what the main window takes of it
// before the tree (Scroll Lock, the typing keyboard, the browser keys, Space and the number
// pad's + and -); true when taken.
bool BrowserTreeKey(TTarlomixMainForm& f, uint16_t key, intptr_t keyData);
// A key released in the browser's tree: the typing keyboard's note its press started ends;
// true when taken.
bool BrowserTreeKeyUp(intptr_t keyData);

}  // namespace kw
