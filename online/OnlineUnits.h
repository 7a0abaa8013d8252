// The load-time rows of the online modules.
#pragma once

#include "core/UnitInit.h"

namespace kw {

TUnitRows OnlineUnitRows();

}  // namespace kw
