// Controllers on event IDs: relative steps and toggles, absolute values, directly or smoothed.
#include <algorithm>
#include <cmath>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "midi/RemoteControlServices.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"

namespace kw {

namespace {

// The link's formula of a 0..1 number (held to 0..1); without a link the number itself.
double Formula(const TRemoteControl* link, double x) {
  if (!link) return x;
  return ApplyFormula(link, static_cast<int32_t>(std::lrint(std::clamp(x, -32768.0, 32767.0) * 65536))) / 65536.0;
}

// Of the formula's outputs for 0 and for 1, the one farther from g (on a tie the one for 1).
double FartherEnd(const TRemoteControl* link, double g) {
  const double o0 = std::clamp(Formula(link, 0), 0.0, 1.0), o1 = std::clamp(Formula(link, 1), 0.0, 1.0);
  return std::fabs(o0 - g) > std::fabs(o1 - g) ? o0 : o1;
}

int32_t SignOf(double f) { return f < 0 ? -1 : 1; }

}  // namespace

int32_t StepEventValue(int32_t id, int32_t step, const TRemoteControl* link, int32_t current, double speed) {
  int32_t min, max;
  uint8_t flags;
  GetEventRange(id, min, max, flags);
  if (min == kNoEvent) return kNoEvent;
  if (current == kNoEvent) current = ProcessEventValue(id, 0, REC_ReadBack);
  if (current == kNoEvent) return kNoEvent;

  if (flags & EVF_Float) {
    const double c = EventValueToFloat(current);
    double r;
    if (step) r = std::clamp(c + step * Formula(link, speed), 0.0, 1.0);
    else if (link) r = FartherEnd(link, c);
    else r = 1 - std::nearbyint(c);
    return FloatToEventValue(static_cast<float>(r));
  }

  const int64_t span = std::max<int64_t>(static_cast<int64_t>(max) - min, 1);
  int64_t positions = span;
  if (span < 64) {
    speed = 1.0 / (span + 1);
    positions = span + 1;
  }
  if (id >= 0 && id < kChannelIDEnd && (id & 0xFFFF) == 770) speed = 1.0 / span;
  else if (id == kTempoID) speed = 100.0 / span;

  if (step) {
    const double f = Formula(link, speed);
    int64_t m = std::llrint(f * positions);
    int64_t r;
    if (span >= 64) {
      if (m == 0) m = SignOf(f);
      r = std::clamp<int64_t>(current + m * step, min, max);
    } else {
      // A step the formula shrinks to nothing still moves one position its own way.
      int64_t d = m == 0 ? int64_t(step) * SignOf(f) : std::clamp<int64_t>(m * step, -positions, positions);
      r = min + (((current - min + d) % positions) + positions) % positions;
    }
    return static_cast<int32_t>(r);
  }
  const double g = (static_cast<double>(current) - min) / span;
  const double taken = link ? FartherEnd(link, g) : 1 - std::nearbyint(g);
  return static_cast<int32_t>(min + std::llrint(span * taken));
}

void ApplyControllerValue(int32_t id, int32_t value, uint32_t mode, const TRemoteControl* link, double speed,
                          int32_t valueMode, int32_t smoothingSpeed) {
  if (id == -32 || id == -31) {
    id = id == -32 ? LastTouchedEvent.Last : LastTouchedEvent.Previous;
    if (id == kNoEvent) return;
    mode |= REC_KeepLastTouched;
  }
  if (valueMode == 0) {
    if (id >= 0 && id < kChannelIDEnd && (id & 0xFFFF) == 4 && (mode & REC_Normalized)) {
      // The pitch knob reaches its own range of the fixed +-48 semitones.
      TMixerLockScope mixer;
      if (const TPublicChannel* ch = ChanList().GetChannel(id >> 16))
        value = 0x8000 + static_cast<int32_t>(std::lrint((value - 0x8000) * (ch->Block.PitchRange / 48.0)));
    }
    const int32_t v = ApplyFormula(link, value);
    if (!smoothingSpeed) {
      ProcessEventValue(id, v, mode);
      return;
    }
    TMixerLockScope mixer;
    TSongLockScope song;
    SetSmoothedEventValue(id, v, smoothingSpeed, mode);
    return;
  }
  if (valueMode == 1 && value == 0) return;
  if (!smoothingSpeed) {
    const int32_t raw = StepEventValue(id, value, link, kNoEvent, speed);
    if (raw != kNoEvent) ProcessEventValue(id, raw, mode & ~REC_Normalized);
    return;
  }
  TMixerLockScope mixer;
  TSongLockScope song;
  // Steps start from a running glide's target.
  const int32_t raw = StepEventValue(id, value, link, GetSmoothedEventValue(id, false), speed);
  if (raw == kNoEvent) return;
  SetSmoothedEventValue(id, GetEventValueNorm16(id, raw, false), smoothingSpeed, mode);
}

}  // namespace kw
