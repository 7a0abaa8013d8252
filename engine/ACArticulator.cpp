#include "engine/ACArticulator.h"

#include <cmath>

#include "core/Stream.h"

namespace kw {

namespace {

// Tempo-based curves without markers or arpeggiator breaks.
void SetUpCurve(TCustomMEnvelope& c, int32_t classID, int32_t enabled) {
  c.ClassID = classID;
  c.Enabled = enabled;
  c.SyncFlags = kSyncTempo;
  c.Flags &= static_cast<uint8_t>(~(kEnvAllowLoop | kEnvKeepArpBreaks));
  c.ClearMarkers();
}

}  // namespace

TACArticulator::TACArticulator() {
  SetUpCurve(*Envelope, kClassACEnvelope, -1);
  SetUpCurve(*LFO, kClassACLFO, 0);
  LFO->SpeedKnob = static_cast<int32_t>(std::nearbyint(TMLFO::PeriodToSpeed(1)));
  LFO->Points.clear();
  LFO->AddPoint(0, 1.0f, 0);
  LFOAmount = 0.5f;
  Mode = kArtBipolarSum;
  LFOLevel = 64;
  LFO->Recalculate();
  ResetToLevel(0.5f);
}

void TACArticulator::ResetToLevel(float value) {
  Envelope->Points.clear();
  Envelope->AddPoint(0, value, 0);
  Envelope->AddPoint(4, value, 0);
  Envelope->Recalculate();
}

void TACArticulator::Serialize(TStream& stream, bool saving) {
  if (saving) {
    const int32_t head[2] = {1, LFOLevel};
    stream.WriteBuffer(head, sizeof(head));
    stream.WriteBuffer(&Mode, 1);
    Envelope->Write(stream);
    LFO->Write(stream);
    return;
  }
  int32_t head[2];
  uint8_t mode = 0;
  if (stream.Read(head, sizeof(head)) != sizeof(head) || stream.Read(&mode, 1) != 1) return;
  LFOLevel = head[1];
  Mode = mode;
  Envelope->Serialize(stream, false);
  LFO->Serialize(stream, false);
}

void TACArticulator::Stream(TStream& stream, int32_t mode) { Serialize(stream, mode == -1); }

void TACArticulator::Recalculate() {
  Envelope->Recalculate();
  LFO->Recalculate();
}

std::string ArticulatorPeriodText(int32_t speed) {
  // The period in beats, rounded to ticks at 96 per beat and shown as a length of bars of
  // four beats (counted from 0), at most 999 bars.
  double beats = LFOSpeedToPeriod(speed);
  if (!(beats >= 0 && beats < 999.0 * 4)) beats = 999.0 * 4;  // a speed of 0 stands still
  const int64_t ticks = static_cast<int64_t>(beats * 96 + 0.5);
  const int64_t bars = ticks / 384, beat = ticks % 384 / 96, tick = ticks % 96;
  return std::to_string(bars) + ":" + std::to_string(beat) + ":" + (tick < 10 ? "0" : "") + std::to_string(tick);
}

}  // namespace kw
