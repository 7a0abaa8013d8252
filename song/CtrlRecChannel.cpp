/*
 * Keeps controller events in tick order and fills the ticks between them with computed values.
 * Events enter through AddEvent, which overwrites an event of the same tick and ID instead of
 * adding a second one. AddRamp orders its ends and reserves room, then FillRamp writes one event
 * per tick; SmoothEvents feeds the same FillRamp with the gaps between existing events or with
 * samples of a spline. Writing shifts indexes, so SmoothEvents looks up its place again
 * afterwards. An ID of -1 marks an event for removal at the next compaction.
 */
#include "song/CtrlRecChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/AllTools.h"
#include "song/BSpline.h"

namespace kw {

int32_t FloatToEventValue(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

float EventValueToFloat(int32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

TCtrlRecChannel::TCtrlRecChannel() { ItemSize = sizeof(TRecEvent); }

int TCtrlRecChannel::AddEvent(const void* item) {
  TRecEvent e;
  std::memcpy(&e, item, sizeof(e));
  int i = InsertHint;
  FindPos(i, e.Pos);
  for (; i < Count; ++i) {
    PRecEvent ev = GetEventAtPos(i);
    if (ev->Pos != e.Pos) break;
    // A marked event at this tick gives its slot to the new one, so no gap has to be opened.
    if (ev->Id == e.Id || ev->Id == -1) {
      ev->Id = e.Id;
      ev->Value = e.Value;
      InsertHint = i;
      return i;
    }
  }
  // Here i stands behind the tick's other events, so events of one tick keep the order in which
  // they were added.
  InsertGap(i, 1);
  *GetEventAtPos(i) = e;
  InsertHint = i + 1;
  return i;
}

void TCtrlRecChannel::InitEvent(void* item) const { std::memset(item, 0, sizeof(TRecEvent)); }

void TCtrlRecChannel::DeleteMarked() {
  if (!AutoThinning) return;
  struct TKept {
    int32_t Pos;
    int32_t Value;
    int Index;
  };
  std::unordered_map<int32_t, TKept> kept;
  for (int i = 0; i < Count; ++i) {
    PRecEvent e = GetEventAtPos(i);
    if (e->Id == -1) continue;
    if (e->Pos < 0) e->Pos = 0;
    auto it = kept.find(e->Id);
    // Values 5, 5 and 7 at ticks 0, 10 and 20 leave the events at 0 and 20.
    if (it == kept.end()) {
      kept.emplace(e->Id, TKept{e->Pos, e->Value, i});
    } else if (e->Pos > it->second.Pos) {
      // A repeated value carries no information.
      if (e->Value == it->second.Value)
        e->Id = -1;
      else
        it->second = {e->Pos, e->Value, i};
    } else {
      // The last value at a tick wins, at the place of the first.
      GetEventAtPos(it->second.Index)->Value = e->Value;
      // The remembered value must follow the event, because later events are compared with it.
      it->second.Value = e->Value;
      e->Id = -1;
    }
  }
  TRecChannel::DeleteMarked();
}

int TCtrlRecChannel::AddValue(int32_t tick, int32_t id, int32_t value) {
  TRecEvent e{tick, id, value};
  return AddEvent(&e);
}

void TCtrlRecChannel::ScaleValues(int32_t low, int32_t high, bool toFloat) {
  // Taken in double, as high - low can exceed the int32 range. With 0..12800, a raw 6400 becomes
  // 0.5 and turns back into 6400.
  double range = static_cast<double>(high) - low;
  for (int i = 0; i < Count; ++i) {
    PRecEvent e = GetEventAtPos(i);
    if (toFloat) {
      float f = high == low ? 0.0f : static_cast<float>((static_cast<double>(e->Value) - low) / range);
      e->Value = FloatToEventValue(f);
    } else {
      e->Value = RoundClampInt32(low + static_cast<double>(EventValueToFloat(e->Value)) * range);
    }
  }
}

void TCtrlRecChannel::AddRamp(int32_t fromTick, int32_t toTick, int32_t id, int32_t fromValue,
                              int32_t toValue, bool asFloat) {
  // Equal ticks swap as well, so a ramp of a single tick writes the original toValue: FillRamp
  // puts its start value on its first tick.
  if (fromTick >= toTick) {
    std::swap(fromTick, toTick);
    std::swap(fromValue, toValue);
  }
  if (toTick < 0) return;
  double from = fromValue, to = toValue;
  if (asFloat) {
    // 524288 becomes 0.5 and 1048576 becomes 1.
    from = static_cast<float>(fromValue / 1048576.0);
    to = static_cast<float>(toValue / 1048576.0);
  }
  // A ramp longer than the container can hold writes nothing.
  if (!ReserveTicks(id, std::max(fromTick, 0), toTick)) return;
  FillRamp(fromTick, toTick, id, from, to, asFloat);
}

void TCtrlRecChannel::FillRamp(int32_t fromTick, int32_t toTick, int32_t id, double fromValue,
                               double toValue, bool asFloat) {
  // At least 1, so a ramp of one tick does not divide by zero.
  int64_t span = std::max<int64_t>(static_cast<int64_t>(toTick) - fromTick, 1);
  int64_t fromInt = static_cast<int64_t>(fromValue), toInt = static_cast<int64_t>(toValue);
  double stepF = (toValue - fromValue) / static_cast<double>(span);
  float limit = static_cast<float>(toValue);
  bool rising = toValue >= fromValue;
  // Ticks below 0 are skipped but still count in d, which keeps the slope: from -10 to 10 with
  // values 0 to 100, tick 0 gets 10 * 100 / 20 = 50. The 64-bit counter lets the loop end even
  // when toTick is the largest int32.
  for (int64_t t = std::max(fromTick, 0); t <= toTick; ++t) {
    int64_t d = t - fromTick;
    int32_t v;
    if (asFloat) {
      float f = static_cast<float>(fromValue + static_cast<double>(d) * stepF);
      // Float rounding could carry the last steps past the end value, so they are held to it.
      f = rising ? std::min(f, limit) : std::max(f, limit);
      v = FloatToEventValue(f);
    } else {
      // d and the value span each reach 2^32 across the whole int range: a 128-bit product.
      v = static_cast<int32_t>(fromInt + static_cast<int64_t>(static_cast<__int128>(d) * (toInt - fromInt) / span));
    }
    AddValue(static_cast<int32_t>(t), id, v);
  }
}

namespace {

// Index of the event of this ID at tick, searched from the lower bound of the tick.
int FindEventOfId(TCtrlRecChannel* c, int32_t tick, int32_t id) {
  int i = 0;
  c->FindPos(i, tick);
  while (i < c->Count && c->GetEventAtPos(i)->Pos == tick) {
    if (c->GetEventAtPos(i)->Id == id) return i;
    ++i;
  }
  return -1;
}

double EventValueOf(const TRecEvent* e, bool asFloat) {
  return asFloat ? static_cast<double>(EventValueToFloat(e->Value)) : static_cast<double>(e->Value);
}

}  // namespace

void SmoothEvents(TCtrlRecChannel* c, int32_t fromTick, int32_t toTick, int32_t id,
                  bool useSpline, bool asFloat, int32_t lowBound, int32_t highBound) {
  if (!c || c->Count == 0) return;
  int first = -1;
  for (int i = 0; i < c->Count; ++i) {
    const TRecEvent* e = c->GetEventAtPos(i);
    if (e->Id == id && e->Pos >= fromTick) {
      first = i;
      break;
    }
  }
  if (first < 0) {
    c->DeleteMarked();
    return;
  }
  int32_t lastPos = c->GetEventAtPos(first)->Pos;
  double lastValue = EventValueOf(c->GetEventAtPos(first), asFloat);
  // Nothing is extended past the container's last event, whatever its ID.
  toTick = std::min(toTick, c->GetEventAtPos(c->Count - 1)->Pos);
  // Nothing is written before the first event of the ID, so the span smoothed (and the
  // ticks reserved and sampled) begins there, not at a fromTick far before it.
  fromTick = lastPos;
  if (!c->ReserveTicks(id, fromTick, toTick)) {
    c->DeleteMarked();
    return;
  }
  int i = FindEventOfId(c, lastPos, id);

  if (!useSpline) {
    for (int j = i + 1; j < c->Count; ++j) {
      const TRecEvent* e = c->GetEventAtPos(j);
      if (e->Pos > toTick) break;
      if (e->Id != id) continue;
      // Position and value are copied out first, because the inserts of FillRamp shift the events
      // and e would no longer point at this one.
      int32_t pos = e->Pos;
      double value = EventValueOf(e, asFloat);
      // Neighbouring ticks have no tick between them to fill.
      if (static_cast<int64_t>(pos) - lastPos >= 2) {
        c->FillRamp(lastPos, pos, id, lastValue, value, asFloat);
        int found = FindEventOfId(c, pos, id);
        if (found >= 0) j = found;
      }
      lastPos = pos;
      lastValue = value;
    }
  } else {
    int32_t writtenPos = lastPos;
    double writtenValue = lastValue;
    // One sample for every two ticks of the whole span; FillRamp fills the ticks in between.
    int64_t n = (static_cast<int64_t>(toTick) - fromTick) / 2;
    auto flush = [&](TBSpline& spline) {
      if (spline.VertexCount() == 0) return;
      for (int64_t k = 0; k <= std::max<int64_t>(n, 0); ++k) {
        TVertex v;
        spline.Evaluate(n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 0.0, v);
        int32_t tick = std::min(toTick, RoundClampInt32(v.X));
        double value;
        if (asFloat) {
          value = std::isnan(v.Y) ? 0.0 : std::clamp(static_cast<double>(v.Y), 0.0, 1.0);
        } else {
          // The max keeps the clamp's bounds in order when highBound is below lowBound.
          value = std::clamp(RoundClampInt32(v.Y), lowBound, std::max(lowBound, highBound));
        }
        // Samples that repeat a tick or fall behind the written one are dropped, so the output
        // only moves forward.
        if (tick > writtenPos) {
          c->FillRamp(writtenPos, tick, id, writtenValue, value, asFloat);
          writtenPos = tick;
          writtenValue = value;
        }
      }
    };
    TBSpline spline;
    spline.SetInterpolated(true);
    TVertex lastPoint{static_cast<float>(lastPos), static_cast<float>(lastValue)};
    spline.AddPoint(lastPoint);
    for (int j = i + 1; j < c->Count; ++j) {
      const TRecEvent* e = c->GetEventAtPos(j);
      if (e->Pos > toTick) break;
      if (e->Id != id) continue;
      lastPoint = {static_cast<float>(e->Pos), static_cast<float>(EventValueOf(e, asFloat))};
      int32_t pointTick = e->Pos;
      spline.AddPoint(lastPoint);
      // Long runs are worked off in pieces of 100 points. The last point also opens the next
      // spline, so the pieces meet there, and writtenPos carries on across them.
      if (spline.PointCount() == 100) {
        flush(spline);
        // The lookup uses the integer tick, since a float holds whole ticks exactly only up to
        // 2^24.
        int found = FindEventOfId(c, pointTick, id);
        if (found >= 0) j = found;
        spline.Clear();
        spline.SetInterpolated(true);
        spline.AddPoint(lastPoint);
      }
    }
    flush(spline);
  }
  c->DeleteMarked();
}

}  // namespace kw
