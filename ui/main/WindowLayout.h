// The window layout the shutdown stores and a later start puts back, one per screen size: the
// tool bars' places, the buttons on the shortcut panels and the browser's place.
#pragma once

namespace kw {

class TQuickControlBar;

// The tool bars' places (dock, position, width of the sizable ones, shown or not) under
// LayoutKey + "\Toolbars\" + the top dock's row size, and each shortcut panel's "Items" (the
// tags of its shown buttons in order) under LayoutKey + "\Toolbars\" + the panel's name; the
// browser's place under LayoutKey.
void SaveWindowLayout();
// Puts the shortcut panels' buttons and the tool bars back where SaveWindowLayout found them
// for this screen, and the browser where it was; false when no tool bar place is stored for it
// (the bars are left alone).
bool LoadWindowLayout();
// A dock that held still (DisableBarAlign) while its tool bars were placed lays them out from
// where they stand: its band records, which keep the places the bars first had, are made anew.
void LayOutBarsWhereTheyStand(TQuickControlBar* site);

}  // namespace kw
