// The recording base of the song's containers: adds the fields the engine's player keeps
// while a container plays.
#pragma once

#include "song/RecChannel.h"

namespace kw {

class TTarloRecChannel : public TRecChannel {
 public:
  TTarloRecChannel() = default;

  void SetPlayWindow(int32_t origin, int32_t end) {
    PlayOrigin = origin;
    PlayEnd = end;
  }
  void ClearPlayWindow() { PlayOrigin = kNoPosition; }

  int32_t PlayOrigin = kNoPosition;  // song tick of the container's tick 0 while it plays
  int32_t PlayEnd = 0;               // container tick at which playing stops
  int32_t RestartDistance = 0;       // largest distance between two successive play origins
  int32_t OwnerPattern = 0;          // the pattern slot that owns the container
};

}  // namespace kw
