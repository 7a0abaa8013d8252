#include "app/UnitInit.h"

#include <iterator>

#include "audio/AudioUnits.h"
#include "gui/base/GuiUnits.h"
#include "online/OnlineUnits.h"
#include "song/ModelUnits.h"
#include "ui/main/UiUnits.h"

namespace kw {

namespace {

const TUnitInitRow kAppRows[] = {
    {53, "other modules", nullptr, nullptr},
};

}  // namespace

bool InitializeProgramUnits() {
  return InitializeUnits({CoreUnitRows(), AudioUnitRows(), OnlineUnitRows(), ModelUnitRows(), GuiUnitRows(),
                          UiUnitRows(), {kAppRows, static_cast<int>(std::size(kAppRows))}});
}

void FinalizeProgramUnits() { FinalizeUnits(); }

}  // namespace kw
