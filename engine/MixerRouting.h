// The routes between mixer tracks: track s routes to t while the route flag of s's send to t
// is set. The graph must stay free of cycles, so that the engine can process every track
// before each track it feeds. Here are the queries (reach, allowed routes, latency along the
// graph, tracks in use, dock neighbours), which read the records and change nothing, and the
// rebuild of what the engine mixes by: route lists, processing order, source and destination
// lists. The queries are for GUI-time work, never for the audio thread.
#pragma once

#include <bitset>
#include <cstdint>

#include "engine/FXTrack.h"

namespace kw {

using TTrackSet = std::bitset<kMixerTrackCount>;

// True when a reaches b through route flags, directly or through other tracks.
bool TrackRoutesTo(int32_t a, int32_t b);
// Every track a reaches; every track that reaches b.
TTrackSet TracksReachedFrom(int32_t a);
TTrackSet TracksReaching(int32_t b);
// Whether a route from s to t may be set: never to itself, never from 104, only inserts feed
// inserts and 104, and never one that closes a cycle.
bool CanRouteTo(int32_t s, int32_t t);
// Latency in ms at the output of t counted from the generators (with its sources), and from
// the input of t to the outputs (with its own slots and delay).
double TrackInputLatency(int32_t t, bool withSources);
double TrackOutputLatency(int32_t t, bool withOwn);
// Named, with an icon or effects, the preview channel's track, a route target, or a channel's
// track.
bool IsTrackInUse(int32_t t);
// The next track in the step's direction on the same dock side; 0 and 104 at the ends.
int32_t NextTrackOnDock(int32_t t, int32_t step);
// The track may run threaded and holds a plugin in any slot.
bool TrackHasLoadedPlugin(int32_t t);

// The processing order from the route flags, into ProcessingOrder.
void BuildProcessingOrder();
// Route lists from the route flags (levels on the volume curve), post-processing defaults,
// processing order, cleared device mapping, then the source and destination lists and the
// threading map. Under the mixer lock.
void RebuildInputRoutingMap();
// A track's device mapping cleared: the master's ramp or no output hook, no device channel.
void ResetTrackOutputMapping(int32_t track);
// Sources and Destinations of every track from the route lists.
void RebuildTrackSourceLists();
// A route flag a project file hands over: kept only when the route is allowed with the flag
// cleared; a refused one stays cleared and is logged. False when refused.
bool SetRouteFlagChecked(int32_t s, int32_t t, bool on);

}  // namespace kw
