#include "platform/X11Pointers.h"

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

}  // namespace
}  // namespace kw::x11
