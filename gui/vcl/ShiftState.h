// The shift state the controls get with mouse and key events: a set of flags.
#pragma once

#include <cstdint>

namespace kw {

using TShiftState = uint16_t;
constexpr TShiftState ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10, ssMiddle = 0x20,
                      ssDouble = 0x40, ssTouch = 0x80, ssPen = 0x100;
// Marks a press the toolkit made from its own touch input (beside ssTouch).
constexpr TShiftState ssToolkit = 0x200;
// A secondary press the pen and touch layer adds (a pen's barrel button held).
constexpr TShiftState ssSecondary = 0x400;

}  // namespace kw
