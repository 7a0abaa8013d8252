// Pointer devices of an X display as the window layer tells them apart: a slave pointer whose
// valuators report pressure is a pen, read through XInput2; every other pointer stays on the
// core events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw::x11 {

// Whether a device with these valuator labels (atom names, an empty name for an unlabelled
// valuator) is a pen: one of them is the pressure axis.
bool IsPenValuatorLabels(const std::vector<std::string>& labels);
// The extra information a pen's mouse input carries (the signature without the touch bit);
// the barrel button held makes its presses secondary.
uintptr_t PenExtraInfo(bool barrelHeld);
// What a pen's button does: the tip (1) is the left button; the barrel buttons (2, 3) only
// mark the presses made while held; others are none of the pen's.
enum class TPenButton { Tip, Barrel, Other };
TPenButton PenButtonOf(uint32_t button);

// A pointer device as XIQueryDevice lists it.
struct TPointerDevice {
  int Id = 0;
  bool SlavePointer = false;  // attached to a master pointer (floating ones move no cursor)
  bool Enabled = true;
  std::vector<std::string> Labels;  // its valuators' labels
};
// The pens among the devices: the enabled slave pointers with a pressure axis, by id.
std::vector<int> PenDevicesOf(const std::vector<TPointerDevice>& devices);
// Whether a change of the device hierarchy (XIHierarchyEvent's flags) may have brought or
// taken a pen: a device added, removed, enabled, disabled, attached or detached.
bool HierarchyChangeMayMovePens(int flags);

}  // namespace kw::x11
