#include "midi/RemoteControlServices.h"

namespace kw {

void WalkRemoteControlLinks(TEventProc, bool) {}

}  // namespace kw
