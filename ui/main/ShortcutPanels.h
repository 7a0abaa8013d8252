// The action buttons of the three shortcut panels: the view buttons, the undo, save, render,
// audio editor, recording and help buttons, the on-screen Ctrl, Alt and Shift that latch their
// key for touch use, cut, copy and paste sent to the focused window, and the Add menu. Any of
// them may stand on any of the panels; the panels' right-click menu moves them.
#pragma once

#include <cstdint>

namespace kw {

class TTarlomixMainForm;

// Makes the buttons on the panels where a first run shows them (the quick tweak and project
// info buttons are made by their own parts), and hooks each panel's right-click list.
void MakeShortcutButtons(TTarlomixMainForm& form);
// The panels' right-click list: its items move their buttons onto the panel it opened on;
// "Clear all" empties that panel.
void HookShortcutListMenu(TTarlomixMainForm& form);
// Places each panel's shown buttons left to right in child order, all of the first view
// button's size (the modifier buttons 1.15 times as wide), and fits the panel around them.
void LayoutShortcutPanels(TTarlomixMainForm& form);
// The buttons an arrangement preset (kind 0..3) puts on each panel and shows; wide: a top dock
// wider than 1280 units.
void FillShortcutPanels(TTarlomixMainForm& form, int32_t kind, bool wide);
// Each visible modifier button shows whether its key is down now.
void UpdateModifierButtons();

}  // namespace kw
