#include "gui/controls/NameDialogServices.h"

#include "gui/base/WaitAnimForm.h"

namespace kw {

// The dialogs arrive with the control library; until then each is cancelled.
bool TControlQuestions::EditNameColor(int, int, const std::string&, const std::string&, uint32_t&, std::string&) {
  return false;
}

bool TControlQuestions::EditNameColorIcon(int, int, const std::string&, int32_t, const std::string&, uint32_t&,
                                          int32_t&, std::string&) {
  return false;
}

bool TControlQuestions::EditText(const std::string&, std::string&) { return false; }

void TControlQuestions::WaitCursorChanged(int32_t level) { SyncWaitCursorLevel(level); }

TControlQuestions& ControlQuestions() {
  static TControlQuestions questions;
  return questions;
}

}  // namespace kw
