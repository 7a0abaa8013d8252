// The load-time rows of the song model, the engine and the MIDI modules.
#pragma once

#include "core/UnitInit.h"

namespace kw {

TUnitRows ModelUnitRows();

}  // namespace kw
