/*
 * Loads the remote-control library on first use and keeps its creation function for later calls;
 * InitRemoteServerUnit must set the name first.
 */
#include "core/QmRemoteServer.h"

#include "core/QmLibrary.h"
#include "platform/DynLib.h"

namespace kw {

std::string RemoteServerDllName;

namespace {

using TCreateServerManager = void* (*)(TRemoteCallback callback, void* context);

TLibHandle gModule = nullptr;
TCreateServerManager gCreate = nullptr;

}  // namespace

bool LoadRemoteServer() {
  // The entry pointer doubles as the loaded mark.
  if (gCreate) return true;
  if (RemoteServerDllName.empty()) return false;
  // LoadSharedDll maps the ".dll" name to "QmRemoteServer.so".
  gModule = LoadSharedDll(RemoteServerDllName);
  if (!gModule) return false;
  gCreate = reinterpret_cast<TCreateServerManager>(DynLibSymbol(gModule, "QmR_createServerManager"));
  if (!gCreate) {
    // Resetting both globals lets a later call try again from the start.
    UnloadRemoteServer();
    return false;
  }
  return true;
}

void* CreateRemoteServerManager(TRemoteCallback callback, void* context) {
  return LoadRemoteServer() ? gCreate(callback, context) : nullptr;
}

void UnloadRemoteServer() {
  DynLibFree(gModule);
  gModule = nullptr;
  // Cleared so that no call goes through a pointer into the freed library.
  gCreate = nullptr;
}

void InitRemoteServerUnit() { RemoteServerDllName = "QmRemoteServer.dll"; }

void DoneRemoteServerUnit() {
  UnloadRemoteServer();
  RemoteServerDllName.clear();
}

}  // namespace kw
