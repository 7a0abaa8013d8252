// What the link dialogs' tests read from a drop-down list. Kept in a file of its own: the
// list's string list and the mapping files' string list cannot meet in one file.
#pragma once

#include <string>
#include <vector>

namespace kw {

class TControl;
class TQuickCombo;

namespace test {

TControl* ComboControl(TQuickCombo* combo);
std::vector<std::string> ComboRows(TQuickCombo* combo);
// The row shown (its list index) and its text.
int32_t ComboRow(TQuickCombo* combo);
std::string ComboText(TQuickCombo* combo);

}  // namespace test
}  // namespace kw
