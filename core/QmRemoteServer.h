// The binding of the maker's remote-control server library, through which the remote app on
// phones and tablets reaches the program. No such library is shipped here, so the load fails
// and CreateRemoteServerManager answers null, as when the library is missing.
#pragma once

#include <string>

namespace kw {

// The library's file name, set at load (row 31) and cleared at unload.
extern std::string RemoteServerDllName;
// The notification the library calls from its own threads with the context it was given
// (the manager's or a client's); the program only posts a window message from it.
using TRemoteCallback = void (*)(void* context);

// True at once when the creation entry is known; otherwise the library is found in the shared
// or the engine folder (FindSharedDll) and loaded; false when it does not load or lacks the
// entry "QmR_createServerManager" (it is then freed again).
bool LoadRemoteServer();
// The server manager the library makes from the callback and context; null when the
// library is not available.
void* CreateRemoteServerManager(TRemoteCallback callback, void* context);
// Frees the library and forgets the entry; a later call loads it anew.
void UnloadRemoteServer();

void InitRemoteServerUnit();
void DoneRemoteServerUnit();

}  // namespace kw
