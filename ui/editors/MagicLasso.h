// Selecting notes by circling them with the bare pointer: a thread mouse hook feeds the
// pointer's trail over the hooked piano roll's note grid; when the trail crosses itself the
// notes the loop encloses are selected (circling exactly the selection zooms to it).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace kw {

class TEventEditForm;

// Trail rules: a pause restarts it, close points are skipped, the newest segments never close
// a loop with themselves, crossing segments come within a distance, and the trail is bounded.
constexpr uint32_t kLassoPauseMs = 200;
constexpr int32_t kLassoMinStep = 4, kLassoKeepStep = 12, kLassoCrossDistance = 18;
constexpr int32_t kLassoMinPoints = 10, kLassoSkipSegments = 7;
constexpr int32_t kLassoMaxPoints = 275, kLassoKeptPoints = 250;

struct TLassoTrail {
  std::vector<TPoint> Points;
  uint32_t LastMs = 0;
};

// The editor the hook feeds (none: no hook); the piano roll sets itself on activation while
// its "MagicLasso" option is on, and none on deactivation, when closing and when the option goes.
void SetLassoEditor(TEventEditForm* editor);
TEventEditForm* LassoEditor();
const TLassoTrail& LassoTrail();
// One pointer position in the grid's client coordinates at a time in milliseconds.
void AddLassoPoint(TEventEditForm* editor, TPoint point, uint32_t nowMs, bool captured);
// The loop from trail index first to the newest point: 0 nothing done, 1 zoomed, 2 selected.
int32_t ApplyMagicLasso(TEventEditForm* editor, int32_t first);
// Whether two segments come closer than the crossing distance.
bool LassoSegmentsCross(TPoint a, TPoint b, TPoint c, TPoint d);

}  // namespace kw
