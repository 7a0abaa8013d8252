// A fresh hosted engine in the test's own process, as a hosted start makes it without the
// library entry; the previous one was shut down by its instance's Release.
#pragma once

#include "app/TarloInstance.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "platform/WinMessages.h"
#include "song/SongContainers.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw::test {

inline TTarloInstance* StartHostedTestEngine() {
  SetGUIThread();
  ShuttingDown = false;
  Hosted = true;
  ResetHostGlobals();
  CreateSongContainers();  // the previous engine's Release freed them
  StartEngine();
  auto* instance = new TTarloInstance();
  EngineInstance = instance;
  return instance;
}

}  // namespace kw::test
