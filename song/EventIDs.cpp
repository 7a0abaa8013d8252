#include "song/EventIDs.h"

namespace kw {

// No target exists until channels, mixer tracks and song values answer to their IDs.
int32_t ProcessEventValue(int32_t eventID, int32_t value, uint32_t flags) {
  (void)eventID;
  (void)value;
  (void)flags;
  return kNoEvent;
}

}  // namespace kw
