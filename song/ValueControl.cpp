/*
 * Builds control records, a selector being a wheel whose range comes from its items.
 */
#include "song/ValueControl.h"

namespace kw {

TValueControl MakeWheel(const char* name, int32_t min, int32_t max, int32_t def, const std::string& hint) {
  TValueControl c;
  c.Name = name;
  c.Min = min;
  c.Max = max;
  c.Default = c.Value = def;
  c.Hint = hint;
  return c;
}

TValueControl MakeSelector(const char* name, std::vector<std::string> items, int32_t def, const std::string& hint) {
  // Counts the items before they are moved away below; an empty list gives Max -1.
  TValueControl c = MakeWheel(name, 0, static_cast<int32_t>(items.size()) - 1, def, hint);
  c.Items = std::move(items);
  return c;
}

}  // namespace kw
