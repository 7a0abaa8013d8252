// The load-time rows of the graphics layer, the window base and the control library.
#pragma once

#include "core/UnitInit.h"

namespace kw {

TUnitRows GuiUnitRows();

}  // namespace kw
