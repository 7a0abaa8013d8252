// Windows that live in the main window's work area or float on the desktop.
#pragma once

namespace kw {

class TCustomForm;
class TWinControl;

// Moves a window into parent (null: onto the desktop), keeping its place on the screen and its
// size.
void MoveWindowKeepingPlace(TCustomForm* form, TWinControl* parent);

// Moves a window docked in the work area onto the desktop, or a floating one into the work
// area, keeping its place on the screen and its size.
void ToggleWindowDocking(TCustomForm* form);

}  // namespace kw
