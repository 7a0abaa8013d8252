#include "song/Undo.h"

namespace kw {

int32_t KnobTweakRequests = 0;
int32_t LastKnobTweakID = 0;

int32_t KnobTweakUndo(int32_t eventId) {
  ++KnobTweakRequests;
  LastKnobTweakID = eventId;
  return 0;
}

}  // namespace kw
