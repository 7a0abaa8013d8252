// The load-time rows of the sample, DSP and sample-file modules.
#pragma once

#include "core/UnitInit.h"

namespace kw {

TUnitRows AudioUnitRows();

}  // namespace kw
