// The mixer's routing commands on the model: one route switched, the route buttons' and the
// routing menus' commands (routes and sidechains between the selected tracks and one track),
// the submix grouping, and the law by which linked volume faders follow the dragged one.
#pragma once

#include <cstdint>

namespace kw {

// The level of a route that carries the signal at unity, and of a sidechain (nothing of the
// signal reaches the target's mix).
constexpr int32_t kRouteUnityLevel = 12800, kSidechainLevel = 0;

// The mixer window's part of a routing change (its strips, send knobs and cables); null
// while no window shows routes. Set by the window.
extern void (*MixerRoutingChangedHook)();

// After route flags changed: the engine's routing maps, the window, the project's modified
// state and work time, and the controllers.
void MixerRoutingChanged();

// Switches the route from source to target when it is allowed: flags < 0 toggles, else bit 0
// is the new state; unless bit 1 is set MixerRoutingChanged runs. Answers the new state, -1
// when the route is not allowed.
int32_t SetTrackRoute(int32_t source, int32_t target, int32_t flags);

// The route button's menu on the strip of track t (tags 0 route, 1 route only, 2 sidechain,
// 3 sidechain only): every track 0..103 of the selection other than t routes to t; the
// "only" tags switch the other routes of each source off first. A track whose route to t would
// close a loop is left as it was. Each of these commands is one undo step for all the routes
// it changes.
void RouteSelectionToTrack(int32_t target, int32_t tag);

// "Selected to this track" (tags 0..3 as above, 4 create a submix): every selected track
// 0..103 other than the current track that may route to it does. Answers the range of the
// sources for the submix: lowest and highest, and whether each is the next on one dock side
// of the one before.
struct TSubmixSources {
  int32_t Lowest = -1, Highest = -1;
  bool Adjacent = false;
  int32_t Side = -1;
};
TSubmixSources RouteSelectedToCurrent(int32_t current, int32_t tag);
// "This track to selected" (tags 0..3): the current track routes to every other selected one
// it may route to (with none, the "only" tags leave its routes too).
void RouteCurrentToSelected(int32_t current, int32_t tag);
// The submix after its routes: the current track's name gets " master" (when confirmed and
// it has a name), the sources its colour and, unnamed, its name; adjacent sources on one side
// (grown by the current track next to them) stand as a group between separators.
void FinishSubmix(int32_t current, const TSubmixSources& sources, bool confirmed);

// Linked volume faders: the ratio of the dragged track's gain to its gain at the drag's start,
// and another track's new volume for its own start volume.
double LinkedFaderRatio(int32_t volume, int32_t dragStartVolume);
int32_t LinkedFaderVolume(int32_t dragStartVolume, double ratio);

}  // namespace kw
