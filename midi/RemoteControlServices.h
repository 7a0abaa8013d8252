// Services of the remote-control links that the song model calls. The remote-control
// work fills them in; until then there are no links.
#pragma once

#include "song/RecChannel.h"

namespace kw {

// Presents each link's event ID of both link lists (and, with withTargets, the second
// list's target values) to a walk routine; -1 frees the link; each list is sorted again.
void WalkRemoteControlLinks(TEventProc routine, bool withTargets);

}  // namespace kw
