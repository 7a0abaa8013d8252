/*
 * Sorts pointer devices into pens and others by the labels of their valuators, and maps a pen's
 * buttons and barrel state for the mouse input made from them. The functions work on their
 * arguments alone and make no request to the X server.
 */
#include "platform/X11Pointers.h"

#include <X11/extensions/XI2.h>

#include <algorithm>

#include "platform/WinTypes.h"

namespace kw::x11 {

bool IsPenValuatorLabels(const std::vector<std::string>& labels) {
  // The label the X input drivers give a tablet's pressure axis.
  return std::find(labels.begin(), labels.end(), "Abs Pressure") != labels.end();
}

uintptr_t PenExtraInfo(bool barrelHeld) { return MI_WP_SIGNATURE | (barrelHeld ? kPenBarrelExtra : 0); }

TPenButton PenButtonOf(uint32_t button) {
  if (button == 1) return TPenButton::Tip;
  if (button == 2 || button == 3) return TPenButton::Barrel;
  return TPenButton::Other;
}

std::vector<int> PenDevicesOf(const std::vector<TPointerDevice>& devices) {
  std::vector<int> pens;
  for (const TPointerDevice& d : devices)
    if (d.SlavePointer && d.Enabled && IsPenValuatorLabels(d.Labels)) pens.push_back(d.Id);
  return pens;
}

// The flags are a bit mask, so one event may report several changes at once; a master device added
// or removed by itself answers false.
bool HierarchyChangeMayMovePens(int flags) {
  return (flags & (XISlaveAdded | XISlaveRemoved | XIDeviceEnabled | XIDeviceDisabled | XISlaveAttached |
                   XISlaveDetached)) != 0;
}

}  // namespace kw::x11
