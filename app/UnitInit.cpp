#include "app/UnitInit.h"

#include <iterator>

#include "audio/AudioUnits.h"
#include "audio/ElastiqueBindings.h"
#include "gui/base/GuiUnits.h"
#include "online/OnlineUnits.h"
#include "song/ModelUnits.h"
#include "ui/main/UiUnits.h"

namespace kw {

namespace {

// The modules without a row of their own free what they loaded at program end.
void FinalizeOtherModules() { FreeElastiqueBindings(); }

const TUnitInitRow kAppRows[] = {
    {53, "other modules", nullptr, FinalizeOtherModules},
};

}  // namespace

bool InitializeProgramUnits() {
  return InitializeUnits({CoreUnitRows(), AudioUnitRows(), OnlineUnitRows(), ModelUnitRows(), GuiUnitRows(),
                          UiUnitRows(), {kAppRows, static_cast<int>(std::size(kAppRows))}});
}

void FinalizeProgramUnits() { FinalizeUnits(); }

}  // namespace kw
