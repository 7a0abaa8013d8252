#include "engine/MixerRouting.h"

#include <algorithm>
#include <bit>

#include "audio/SoundProcs.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixerThreading.h"

namespace kw {

namespace {

bool ValidTrack(int32_t t) { return t >= 0 && t < kMixerTrackCount; }
bool RouteFlag(int32_t s, int32_t t) { return FXTracks[s].Sends[t].On != 0; }

// A set of tracks as two words, for the walks below.
struct TRow {
  uint64_t W[2] = {0, 0};
  void Set(int32_t t) { W[t >> 6] |= uint64_t(1) << (t & 63); }
};

// The targets of s (or, reversed, the tracks routing to s) read from the flags.
TRow RouteRow(int32_t s, bool reversed) {
  TRow row;
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if (reversed ? RouteFlag(t, s) : RouteFlag(s, t)) row.Set(t);
  return row;
}

// Every track reached from start along the rows, walked with an explicit stack and a visited
// set: each track is pushed once, so a cycle or a dense graph costs at most one visit per
// track and no recursion.
template <class Rows>
TTrackSet Reach(int32_t start, Rows rows) {
  TTrackSet reached;
  if (!ValidTrack(start)) return reached;
  uint64_t seen[2] = {0, 0};
  int32_t stack[kMixerTrackCount + 1];
  int n = 0;
  stack[n++] = start;
  while (n > 0) {
    const TRow row = rows(stack[--n]);
    for (int w = 0; w < 2; ++w) {
      uint64_t next = row.W[w] & ~seen[w];
      seen[w] |= next;
      for (; next != 0; next &= next - 1) stack[n++] = w * 64 + std::countr_zero(next);
    }
  }
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if ((seen[t >> 6] >> (t & 63)) & 1) reached.set(t);
  return reached;
}

// The route flags read once, for the walks that cover the graph many times over.
struct TRouteSnapshot {
  TRouteSnapshot() {
    for (int32_t s = 0; s < kMixerTrackCount; ++s) Rows[s] = RouteRow(s, false);
  }
  TRow operator()(int32_t s) const { return Rows[s]; }
  bool Flag(int32_t s, int32_t t) const { return (Rows[s].W[t >> 6] >> (t & 63)) & 1; }
  TRow Rows[kMixerTrackCount];
};

// value(v) = base(v) + the largest value(u) over the u with next(v, u) (0 when none), by a
// depth-first walk with an explicit stack and memoised values. A track met again while its
// own value is still open (a cycle) adds nothing.
template <class Next, class Base>
double LongestPath(int32_t start, Next next, Base base) {
  struct TFrame {
    int32_t V, U;
    double Best;
  };
  double value[kMixerTrackCount] = {};
  uint8_t state[kMixerTrackCount] = {};  // 0 new, 1 open, 2 done
  TFrame stack[kMixerTrackCount];
  int n = 0;
  stack[n++] = {start, 0, 0};
  state[start] = 1;
  while (n > 0) {
    TFrame& f = stack[n - 1];
    if (f.U < kMixerTrackCount) {
      const int32_t u = f.U++;
      if (!next(f.V, u)) continue;
      if (state[u] == 2) f.Best = std::max(f.Best, value[u]);
      else if (state[u] == 0) {
        state[u] = 1;
        stack[n++] = {u, 0, 0};
      }
      continue;
    }
    value[f.V] = base(f.V) + f.Best;
    state[f.V] = 2;
    const double done = value[f.V];
    if (--n > 0) stack[n - 1].Best = std::max(stack[n - 1].Best, done);
  }
  return value[start];
}

double FramesToMsAtMixingRate(int64_t frames) { return frames * 1000.0 / MixingRate; }

int64_t ActiveSlotLatency(int32_t t) {
  int64_t sum = 0;
  for (const TPluginRack* slot : FXTracks[t].ActiveSlots) sum += slot->Latency;
  return sum;
}

// The largest latency among the plugin channels routed to t, plus t's active slots.
double OwnInputLatencyMs(int32_t t) {
  int64_t largest = 0;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    const TPublicChannel* c = ChanList().GetChannel(i);
    if (c->MixerTrack == t && c->IsLoaded()) largest = std::max<int64_t>(largest, c->Latency);
  }
  return FramesToMsAtMixingRate(largest + ActiveSlotLatency(t));
}

}  // namespace

// ---- Queries ------------------------------------------------------------------------------

TTrackSet TracksReachedFrom(int32_t a) {
  return Reach(a, [](int32_t s) { return RouteRow(s, false); });
}

TTrackSet TracksReaching(int32_t b) {
  return Reach(b, [](int32_t s) { return RouteRow(s, true); });
}

bool TrackRoutesTo(int32_t a, int32_t b) { return ValidTrack(b) && TracksReachedFrom(a)[b]; }

bool CanRouteTo(int32_t s, int32_t t) {
  if (!ValidTrack(s) || !ValidTrack(t)) return false;
  if (t == s || s == kCurrentTrack) return false;
  if (t > 0 && (s < 1 || s > kLastInsertTrack)) return false;
  return !TrackRoutesTo(t, s);
}

double TrackInputLatency(int32_t t, bool withSources) {
  if (!ValidTrack(t)) return 0;
  if (!withSources) return OwnInputLatencyMs(t);
  return LongestPath(
      t, [](int32_t v, int32_t u) { return RouteFlag(u, v); },
      [](int32_t v) { return FXTracks[v].DelayMs + OwnInputLatencyMs(v); });
}

double TrackOutputLatency(int32_t t, bool withOwn) {
  if (!ValidTrack(t)) return 0;
  TTrackSet targets[kMixerTrackCount];
  for (int32_t s = 0; s < kMixerTrackCount; ++s)
    for (const TFXRouteItem& r : FXTracks[s].Routes)
      if (ValidTrack(r.Target)) targets[s].set(r.Target);
  return LongestPath(
      t, [&](int32_t v, int32_t u) { return targets[v][u]; },
      [&](int32_t v) {
        if (v == t && !withOwn) return 0.0;
        return FramesToMsAtMixingRate(ActiveSlotLatency(v)) + FXTracks[v].DelayMs;
      });
}

bool IsTrackInUse(int32_t t) {
  if (!ValidTrack(t)) return false;
  const TFXTrack& r = FXTracks[t];
  if (!r.Name.empty() || r.Icon > 0 || r.HasEffects) return true;
  if (const TChannel* preview = ChanList().PreviewChannel; preview && preview->MixerTrack == t) return true;
  for (int32_t s = 0; s < kMixerTrackCount; ++s)
    if (RouteFlag(s, t)) return true;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (ChanList().GetChannel(i)->MixerTrack == t) return true;
  return false;
}

int32_t NextTrackOnDock(int32_t t, int32_t step) {
  if (!ValidTrack(t)) return std::clamp(t, 0, kCurrentTrack);
  const uint8_t dock = FXTracks[t].Dock;
  t += step;
  while (t >= 1 && t <= kLastInsertTrack && FXTracks[t].Dock != dock) t += step;
  return std::clamp(t, 0, kCurrentTrack);
}

bool TrackHasLoadedPlugin(int32_t t) {
  if (!ValidTrack(t) || !FXTracks[t].AllowThreaded) return false;
  for (const TPluginRack& slot : FXTracks[t].Slots)
    if (slot.IsLoaded()) return true;
  return false;
}

// ---- What the engine mixes by -------------------------------------------------------------

void BuildProcessingOrder() {
  const TRouteSnapshot routes;
  std::array<int32_t, kMixerTrackCount - 1> order{};
  int32_t n = 0;
  for (int32_t r = 1; r <= kLastInsertTrack; ++r) {
    const TTrackSet reach = Reach(r, routes);
    // After the last placed direct target, then before the first placed track r reaches.
    int32_t p = n;
    for (int32_t i = 0; i < n; ++i)
      if (routes.Flag(r, order[i])) p = i;
    for (int32_t i = p - 1; i >= 0; --i)
      if (reach[order[i]]) p = i;
    std::copy_backward(order.begin() + p, order.begin() + n, order.begin() + n + 1);
    order[p] = r;
    ++n;
  }
  order[n] = 0;
  TMixerLockScope lock;
  ProcessingOrder = order;
}

void RebuildTrackSourceLists() {
  TMixerLockScope lock;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    FXTracks[t].Sources.assign(1, t);
    FXTracks[t].Destinations.assign(1, t);
  }
  for (int32_t s = 0; s < kMixerTrackCount; ++s)
    for (const TFXRouteItem& r : FXTracks[s].Routes) {
      FXTracks[s].Destinations.push_back(r.Target);
      FXTracks[r.Target].Sources.push_back(s);
    }
  // Native plugins learn that the tracks' connections changed.
  DispatchToNativePlugins(25, -1, 0);
}

void ResetTrackOutputMapping(int32_t track) {
  TFXTrack& t = FXTracks[track];
  t.PostTarget = -1;
  t.PostProcess = track == 0 ? &MasterPostProcess : nullptr;
  t.OutputChannel = -1;
  t.OutputBufferL = t.OutputBufferR = nullptr;
  t.InputChannels.clear();
  t.InputBufferL = t.InputBufferR = nullptr;
}

void RebuildInputRoutingMap() {
  TMixerLockScope lock;
  for (int32_t s = 0; s < kMixerTrackCount; ++s) {
    TFXTrack& t = FXTracks[s];
    t.Routes.clear();
    for (int32_t target = 0; target < kMixerTrackCount; ++target) {
      if (!RouteFlag(s, target)) continue;
      const float level = MixerVolumeToGain(t.Sends[target].Level);
      t.Routes.push_back(TFXRouteItem{target, level, level});
    }
    ResetTrackOutputMapping(s);
  }
  BuildProcessingOrder();
  std::string text = "Mixer track map: ";
  for (size_t i = 0; i < ProcessingOrder.size(); ++i) text += (i ? "," : "") + std::to_string(ProcessingOrder[i]);
  AddDebugLogLine(text + "\r---");
  MapAllowed = true;
  // The open output's hooks and channels for the new order.
  RemapOutputTracks();
  RebuildTrackSourceLists();
  RebuildMixerThreadingMap();
}

bool SetRouteFlagChecked(int32_t s, int32_t t, bool on) {
  if (!ValidTrack(s) || !ValidTrack(t)) return false;
  TMixerLockScope lock;
  FXTracks[s].Sends[t].On = 0;
  if (!on) return true;
  if (!CanRouteTo(s, t)) {
    AddDebugLogLine("Mixer route refused: track " + std::to_string(s) + " to track " + std::to_string(t));
    return false;
  }
  FXTracks[s].Sends[t].On = 1;
  return true;
}

}  // namespace kw
