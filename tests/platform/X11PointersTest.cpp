#include "platform/X11Pointers.h"

#include <X11/extensions/XI2.h>
#include <gtest/gtest.h>

#include "platform/WinTypes.h"

namespace kw::x11 {
namespace {

// Devices as XIQueryDevice lists their valuators: only a pressure axis makes a pen.
TEST(X11BackendPenDevices, APointerWithAPressureValuatorIsAPen) {
  struct TCase {
    const char* What;
    std::vector<std::string> Labels;
    bool Pen;
  } cases[] = {
      {"a mouse", {"Rel X", "Rel Y", "Rel Horiz Wheel", "Rel Vert Wheel"}, false},
      {"a touchpad", {"Rel X", "Rel Y", "Rel Horiz Scroll", "Rel Vert Scroll"}, false},
      {"a touch screen", {"Abs MT Position X", "Abs MT Position Y", "Abs MT Pressure"}, false},
      {"a tablet's stylus", {"Abs X", "Abs Y", "Abs Pressure", "Abs Tilt X", "Abs Tilt Y", "Abs Wheel"}, true},
      {"a stylus without tilt", {"Abs X", "Abs Y", "Abs Pressure"}, true},
      {"unlabelled valuators", {"", "", ""}, false},
      {"no valuators", {}, false},
      {"the label's case differs", {"Abs X", "Abs Y", "abs pressure"}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsPenValuatorLabels(c.Labels), c.Pen) << c.What;
}

// A pen's input is marked as the pen's, its barrel held in the low bit; the tip is the left
// button, the barrel buttons only mark.
TEST(X11BackendPenDevices, PenInputIsMarkedAsThePensAndItsBarrelAsSecondary) {
  EXPECT_EQ(PenExtraInfo(false) & SIGNATURE_MASK, MI_WP_SIGNATURE);
  EXPECT_EQ(PenExtraInfo(false) & 0x80, 0u) << "not a finger's";
  EXPECT_EQ(PenButtonOf(1), TPenButton::Tip);
  EXPECT_EQ(PenButtonOf(2), TPenButton::Barrel);
  EXPECT_EQ(PenButtonOf(3), TPenButton::Barrel);
  EXPECT_EQ(PenButtonOf(4), TPenButton::Other);
  EXPECT_EQ(PenExtraInfo(true), MI_WP_SIGNATURE | kPenBarrelExtra);
}

// The device list searched again as the hierarchy changes: before and after a tablet is
// plugged in, disabled, floated or taken out, the pens are its attached, enabled styluses.
TEST(X11BackendPenDevices, ThePensAreTheEnabledAttachedPointersWithAPressureAxis) {
  const std::vector<std::string> mouse{"Rel X", "Rel Y", "Rel Vert Wheel"};
  const std::vector<std::string> stylus{"Abs X", "Abs Y", "Abs Pressure", "Abs Tilt X", "Abs Tilt Y"};
  const std::vector<std::string> pad{"Abs X", "Abs Y", "Abs Wheel"};
  const TPointerDevice virtualCore{4, true, true, {"Rel X", "Rel Y"}};
  const TPointerDevice usbMouse{9, true, true, mouse};
  struct TCase {
    const char* What;
    std::vector<TPointerDevice> Devices;
    std::vector<int> Pens;
  } cases[] = {
      {"at start-up, a mouse only", {virtualCore, usbMouse}, {}},
      {"a tablet plugged in: its stylus and eraser", {virtualCore, usbMouse, {12, true, true, stylus}, {13, true, true, stylus}, {14, true, true, pad}}, {12, 13}},
      {"its stylus disabled", {virtualCore, usbMouse, {12, true, false, stylus}, {13, true, true, stylus}}, {13}},
      {"its stylus floating", {virtualCore, usbMouse, {12, false, true, stylus}}, {}},
      {"the tablet taken out again", {virtualCore, usbMouse}, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(PenDevicesOf(c.Devices), c.Pens) << c.What;
}

// Only a change that adds, removes, enables, disables, attaches or detaches a slave device can
// bring or take a pen: a master's coming or going alone searches nothing.
TEST(X11BackendPenDevices, TheHierarchyChangesThatSearchForPensAgain) {
  struct TCase {
    const char* What;
    int Flags;
    bool Search;
  } cases[] = {
      {"a device plugged in", XISlaveAdded, true},
      {"a device taken out", XISlaveRemoved, true},
      {"a device enabled", XIDeviceEnabled, true},
      {"a device disabled", XIDeviceDisabled, true},
      {"a device attached to a master", XISlaveAttached, true},
      {"a device floated", XISlaveDetached, true},
      {"a master pointer made with its test devices", XIMasterAdded | XISlaveAdded | XISlaveAttached, true},
      {"a master alone", XIMasterAdded, false},
      {"a master removed alone", XIMasterRemoved, false},
      {"nothing", 0, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(HierarchyChangeMayMovePens(c.Flags), c.Search) << c.What;
}

}  // namespace
}  // namespace kw::x11
