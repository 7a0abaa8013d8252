// The load-time rows of the windows' modules.
#pragma once

#include "core/UnitInit.h"

namespace kw {

TUnitRows UiUnitRows();

}  // namespace kw
