/*
 * Clears the caller's instance pointer first, so each return leaves it null.
 */
#include "core/TarloComInstance.h"

extern "C" int32_t CreateTarloInstance(THostRecord* host, TTarloComInstance** instance) {
  if (instance) *instance = nullptr;
  if (!host || host->Version != 0) return kTarloVersionMismatch;
  return kTarloNotStarted;
}
