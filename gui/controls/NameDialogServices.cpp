#include "gui/controls/NameDialogServices.h"

namespace kw {

bool EditNameColor(int, int, const std::string&, const std::string&, uint32_t&, std::string&) {
  return false;
}

bool EditNameColorIcon(int, int, const std::string&, const std::string&, uint32_t&, int32_t&, std::string&) {
  return false;
}

bool EditText(const std::string&, std::string&) { return false; }

}  // namespace kw
