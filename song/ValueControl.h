// The value side of a knob, slider, selector or button, as the event-ID dispatch reads and
// sets it: range, value, default and hint. The model keeps these records; the control
// library's drawn controls show and change them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TValueControl {
  std::string Name;  // the control's name on its form, e.g. "VolWheel"
  int32_t Min = 0, Max = 0, Default = 0, Value = 0;
  // "short|long": the long part may begin with the hint bar's "^" codes.
  std::string Hint;
  bool Visible = true;
  std::vector<std::string> Items;  // a selector's items; its range is then 0..count - 1
  int32_t SetCount = 0;            // how often SetValue ran (shown values are repaints)

  // Shows a value without notifying the control's owner.
  void SetValue(int32_t value) {
    Value = value;
    ++SetCount;
  }
};

// A knob or slider with its range and default, and a selector with its items.
TValueControl MakeWheel(const char* name, int32_t min, int32_t max, int32_t def, const std::string& hint);
TValueControl MakeSelector(const char* name, std::vector<std::string> items, int32_t def, const std::string& hint);

}  // namespace kw
