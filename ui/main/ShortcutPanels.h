// The buttons of the third shortcut panel: the on-screen Ctrl, Alt and Shift that latch their
// key for touch use, cut, copy and paste sent to the focused window, and the Add menu.
#pragma once

#include <cstdint>

namespace kw {

class TTarlomixMainForm;

// Makes them on the form's third shortcut panel, after what it holds already.
void MakeShortcutPanel3Buttons(TTarlomixMainForm& form);
// Each visible modifier button shows whether its key is down now.
void UpdateModifierButtons();

}  // namespace kw
