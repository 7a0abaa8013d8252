// The piano roll's note tools as functions of a copy of the notes: the quantizer with its
// groove, the articulator (and the chord chopping it shares), the chopper with its pattern,
// the flamer and the LFO. Each takes the notes it may change from an ID range and a selection
// mask (128: the selected notes, 0: every note of the range) and the controls' values; none
// takes a lock or saves an undo step: the tool window does both around them. Notes still held
// by recording have no end yet and are left as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "song/NoteRecChannel.h"

namespace kw {

class TCtrlRecChannel;

// The six note levels the tools scale, in the order of the note parameter lanes: pan,
// velocity, release, modulation X, modulation Y and fine pitch.
constexpr int kToolLevels = 6;
enum : int { tlPan = 0, tlVelocity, tlRelease, tlModX, tlModY, tlFinePitch };
uint8_t& NoteLevel(TNoteEvent& n, int level);
uint8_t NoteLevel(const TNoteEvent& n, int level);
int32_t NoteLevelMax(int level);
int32_t NoteLevelDefault(int level);
// b moved towards a target level c by strength (0..128): for velocity the target is b × c / 100
// (100 keeps the note's velocity), for the others c plus b's distance from the lane's default.
int32_t BlendNoteLevel(int level, int32_t b, int32_t c, int32_t strength);
// x + strength × (target − x) / 128, truncating towards zero.
int32_t MorphTicks(int32_t x, int32_t target, int32_t strength);

// Whether a note lies in the ID range (either order, bounds included) with the mask's
// selection state, and is not held by recording.
bool ToolTakesNote(const TNoteEvent* n, int32_t idLow, int32_t idHigh, uint8_t mask);

// ---- quantizer
struct TQuantizeSettings {
  int32_t StartStrength = 64, DurationStrength = 64;
  int32_t Window = 18;  // capture window in ticks
  int32_t Mode = 3;     // 0 leave duration, 1 leave end, 2 quantize duration, 3 quantize end
  int32_t Levels[kToolLevels] = {128, 128, 128, 128, 128, 128};
};
// The capture window in ticks of a sensitivity in 48ths of a step.
int32_t QuantizeWindowTicks(int32_t sensitivity, int32_t ticksPerStep);
// The groove's period: its length rounded up to whole beats of ppq ticks, at least one beat.
int32_t GroovePeriodOf(const TNoteRecChannel& groove, int32_t ppq);
// The nearest groove point to tick within the window (strictly nearer than it; ties keep the
// earlier); endMode takes the groove notes' ends. Null (tick unchanged) when none.
const TNoteEvent* MatchGroove(const TNoteRecChannel* groove, int32_t period, int32_t window, int32_t& tick,
                              bool endMode);
// The taken notes (the selected ones, else every note of the range) pulled towards the groove;
// notes whose velocity ends at 0 are removed; the container is sorted again.
void QuantizeToGroove(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, const TNoteRecChannel* groove,
                      int32_t period, const TQuantizeSettings& s, int32_t minLength);

// ---- articulator
struct TArticulateSettings {
  int32_t Multiplier = 100;  // percent
  int32_t Gap = 0;           // 960ths of a quarter note
  int32_t Variation = 0;     // percent
  bool UseLengths = false, OnlySelected = false, ChopChords = false;
  uint32_t Seed = 0;
};
// Overlapping notes of the range with the mask's selection state are cut at every start of a
// note of the range that falls inside them.
void ChopChords(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask);
// The notes := the snapshot (chopped first when asked), then the lengths of the taken notes of
// exactly id set from the distance to the next note; work holds the chopped copy.
void ArticulateNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, TNoteRecChannel& work, int32_t id,
                     uint8_t mask, const TArticulateSettings& s, int32_t ppq, int32_t minLength);

// ---- chopper
// The time multipliers of the chopper's wheel positions 1..7.
double ChopTimeMultiplier(int32_t position);
// The pattern scaled in time by mul; a colour-12 note is taken out and sets the period.
// Returns the period (at least 1).
int32_t ScaleChopPattern(TNoteRecChannel& pattern, double mul);
struct TChopSettings {
  bool Absolute = true, Group = true;
  int32_t Levels[kToolLevels] = {128, 128, 128, 128, 128, 128};  // release is not used
};
// The notes rebuilt from the snapshot, every taken note of exactly id with a length cut into
// the pattern's pieces; nextGroup is the next free group number. An empty pattern changes
// nothing (false).
bool ChopToPattern(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
                   const TNoteRecChannel& pattern, int32_t period, const TChopSettings& s, int32_t nextGroup);
// The snapshot's groups renumbered 1, 2, ... in order of first appearance; the next free number.
int32_t RenumberToolGroups(TNoteRecChannel& snapshot);

// ---- flamer
// The offset in ticks of the time wheel (−192..192): milliseconds at the current tempo with
// absolute, else 192ths of a step.
int32_t FlamOffsetTicks(int32_t time, bool absolute, int32_t ticksPerStep);
struct TFlamSettings {
  int32_t Offset = 0;     // ticks
  int32_t Velocity = 85;  // 0..128 of the note's
  bool Before = false, Group = true;
};
void FlamNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, int32_t id, uint8_t mask,
               const TFlamSettings& s, int32_t nextGroup);

// ---- LFO
struct TLFOSettings {
  int32_t StartValue = 32768, StartRange = 16384, StartSpeed = 20480;
  bool UseEnd = false;
  int32_t EndValue = 32768, EndRange = 16384, EndSpeed = 20480;
  bool Log = false;
  int32_t Shape = 0;  // 0 sine, 1 triangle, 2 square
  int32_t Phase = 32768;
};
// The period in ticks of a speed value.
double LFOPeriod(int32_t speed, int32_t ticksPerBeat);
// The wave's value on every tick start..end − 1 into values (end − start entries).
void LFOValues(const TLFOSettings& s, int32_t start, int32_t end, int32_t vmin, int32_t vmax, int32_t ticksPerBeat,
               std::vector<int32_t>& values);
// The note lane's value range top for a level: its maximum + 1 rounded down to even.
int32_t LFONoteRangeTop(int level);
// Every taken note starting in start..end gets the level of the tick at its start (a note at
// end that of end − 1); nothing when no note starts at or after start.
void LFONotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, int level, int32_t start,
              int32_t end, const TLFOSettings& s, int32_t ticksPerBeat);
// One event of id on every tick start..end − 1 with the wave's value (as a fraction of vmax
// when the lane holds floating-point values).
void LFOEvents(TCtrlRecChannel& events, int32_t id, int32_t start, int32_t end, int32_t vmin, int32_t vmax,
               bool isFloat, const TLFOSettings& s, int32_t ticksPerBeat);

}  // namespace kw
