/*
 * Converts a combo to its base control and reads its rows, selected index and caption here, where
 * the full class is known; callers hold forward-declared pointers.
 */
#include "ui/midi/LinkComboProbe.h"

#include "gui/controls/QuickCombo.h"

namespace kw::test {

TControl* ComboControl(TQuickCombo* combo) { return combo; }

std::vector<std::string> ComboRows(TQuickCombo* combo) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < combo->Items().Count(); ++i) rows.push_back(combo->Items().Get(i));
  return rows;
}

int32_t ComboRow(TQuickCombo* combo) { return combo->GetItemIndex(); }

std::string ComboText(TQuickCombo* combo) { return combo->Caption(); }

}  // namespace kw::test
