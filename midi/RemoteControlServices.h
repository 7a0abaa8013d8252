// Services of the remote-control links that the song model calls. The remote-control
// work fills them in; until then there are no links, formulas pass values through and the
// smoothed values only keep their targets.
#pragma once

#include <cstdint>

#include "song/RecChannel.h"

namespace kw {

// A remote-control link (its formula among its fields).
struct TRemoteControl;

// Presents each link's event ID of both link lists (and, with withTargets, the second
// list's target values) to a walk routine; -1 frees the link; each list is sorted again.
void WalkRemoteControlLinks(TEventProc routine, bool withTargets);

// The link's formula of a 16.16 value (65536 = 1.0), held to 0..1. Without a link the
// value itself, held to 0..1.
int32_t ApplyFormula(const TRemoteControl* link, int32_t value);

// Multilink learning: adds the ID once (under the mixer lock) and posts the link notice
// (message type 4 with the ID and the list's count).
void AddToMultilinkList(int32_t id);
int32_t MultilinkListCount();
void ClearMultilinkList();

// Sets the target (16.16, 65536 = 1.0) of an ID's smoothed value in the event-value queue;
// the record is made from the current value on first use. Under SongLock.
void SetSmoothedEventValue(int32_t id, int32_t target, int32_t speed, uint32_t mode);

}  // namespace kw
