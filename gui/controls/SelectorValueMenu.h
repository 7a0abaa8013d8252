// The value items of a selector's context menu: reset, copy, paste and type in a value. Values
// travel as normalised numbers (0..1 of the range), so one copied from a knob pastes into a
// slider of another range.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TCustomSelector;
class TQuickPopupMenu;

// Replaces the (up to four) value items a previous call put at index with four new ones bound
// to control: "&Reset", "&Copy value", "&Paste value" (enabled, with the clipboard's percentage
// in its caption, only while the clipboard holds a number) and "&Type in value...".
void AddValueMenuItems(TCustomSelector* control, TQuickPopupMenu* menu, int32_t index);
// "&Paste value", with " (" + the clipboard's number held to 0..1 in percent + "%)" when the
// clipboard holds a finite number; found says whether it does.
std::string PasteValueCaption(bool& found);

}  // namespace kw
