// The load-time set-up a test program runs: the rows of its own layer and the layers below,
// as the library's loader runs them all. KW_TEST_LAYER names the layer (the build sets it
// per program): 0 platform, 1 core, 2 audio, 3 online, 4 model, 5 gui, 6 ui, 7 app.
#pragma once

#if KW_TEST_LAYER >= 1
#include "core/UnitInit.h"
#endif
#if KW_TEST_LAYER >= 2 && KW_TEST_LAYER != 3
#include "audio/AudioUnits.h"
#endif
#if KW_TEST_LAYER >= 3
#include "online/OnlineUnits.h"
#endif
#if KW_TEST_LAYER >= 4
#include "song/ModelUnits.h"
#endif
#if KW_TEST_LAYER >= 5
#include "gui/base/GuiUnits.h"
#endif
#if KW_TEST_LAYER >= 6
#include "ui/main/UiUnits.h"
#endif
#if KW_TEST_LAYER >= 7
#include "app/UnitInit.h"
#endif

namespace kw::test {

inline bool InitializeLayerUnits() {
#if KW_TEST_LAYER >= 7
  return InitializeProgramUnits();
#elif KW_TEST_LAYER == 6
  return InitializeUnits({CoreUnitRows(), AudioUnitRows(), OnlineUnitRows(), ModelUnitRows(), GuiUnitRows(),
                          UiUnitRows()});
#elif KW_TEST_LAYER == 5
  return InitializeUnits({CoreUnitRows(), AudioUnitRows(), OnlineUnitRows(), ModelUnitRows(), GuiUnitRows()});
#elif KW_TEST_LAYER == 4
  return InitializeUnits({CoreUnitRows(), AudioUnitRows(), OnlineUnitRows(), ModelUnitRows()});
#elif KW_TEST_LAYER == 3
  return InitializeUnits({CoreUnitRows(), OnlineUnitRows()});
#elif KW_TEST_LAYER == 2
  return InitializeUnits({CoreUnitRows(), AudioUnitRows()});
#elif KW_TEST_LAYER == 1
  return InitializeUnits({CoreUnitRows()});
#else
  return true;  // the platform layer has no load-time rows
#endif
}

inline void FinalizeLayerUnits() {
#if KW_TEST_LAYER >= 1
  FinalizeUnits();
#endif
}

}  // namespace kw::test
