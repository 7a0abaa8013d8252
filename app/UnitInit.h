// The program's whole load-time sequence: the rows of every layer, run once when the library
// is loaded and undone in reverse order when it is unloaded.
#pragma once

#include "core/UnitInit.h"

namespace kw {

// Runs every layer's rows in row order; a second call does nothing.
bool InitializeProgramUnits();
// Undoes what InitializeProgramUnits ran, in reverse order.
void FinalizeProgramUnits();

}  // namespace kw
