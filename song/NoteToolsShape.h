// The piano roll's note tools that reshape keys, time and levels: the chord map the key tools
// snap to, the limiter / transposer, the score flipper, the claw machine (which turns straight
// rhythms into triplets), level scaling (of note levels or automation events) and the
// strumizer. Like the first tools they work on a copy of the notes with an ID range and a
// selection mask, and take no lock and save no undo step.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "song/NoteRecChannel.h"

namespace kw {

class TCtrlRecChannel;

// ---- chord map
// Every line of the map's file: its category and name; the chords (separators, whose names
// begin with "-", have none) numbered in file order.
extern std::vector<std::string> ChordNames, ChordKinds;
extern std::vector<std::vector<int32_t>> ChordTable;
// Reads program folder + "System/Config/Chords.map" (the lists stay empty without it).
void LoadChordsMap();
void LoadChordsMapFrom(const std::string& file);
// The chord-map entry of a chord selector's item (0 is "(none)", then the map's lines):
// null for "(none)", a heading or an item past the map.
const std::vector<int32_t>* ChordOfSelectItem(int32_t item);

// ---- limiter / transposer
struct TKeyLimitSettings {
  int32_t Root = 0;                              // 0..11
  const std::vector<int32_t>* Chord = nullptr;   // intervals; null: no snapping
  int32_t Snap = 0;                              // 0 above, 1 under, 2 alternate
  bool Wrap = false;
  int32_t LowKey = 0, HighKey = 131, MidKey = 60;
};
void LimitKeys(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TKeyLimitSettings& s);
// A key's name with its octave (60 is "C5").
std::string KeyWithOctave(int32_t key);
// The keyboard box's caption; the range shows when narrower than the keyboard's kbLow..kbHigh.
std::string KeyLimitCaption(int32_t low, int32_t high, int32_t mid, int32_t kbLow, int32_t kbHigh);

// ---- score flipper
struct TFlipBounds {
  int32_t FirstStart = INT32_MAX, LastStart = INT32_MIN, LastEnd = INT32_MIN;
  int32_t LowKey = INT32_MAX, HighKey = INT32_MIN;
  bool Any() const { return FirstStart != INT32_MAX; }
};
TFlipBounds FlipBoundsOf(const TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask);
void FlipNotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TFlipBounds& b,
               bool horizontal, bool vertical, bool preserveStarts);

// ---- claw machine
struct TClawSettings {
  int32_t Period = 96;       // ticks
  int32_t Part = 4, Parts = 4;  // part Part of Parts is removed; Parts 0: nothing is removed
  bool Stretch = true, DeleteShort = true;
  int32_t TimeDist = 0;      // -1024..1024
};
// The trash selector's values ("1/4" .. "2/2", "(none)") as a part and a count of parts.
void ClawTrashParts(int32_t value, int32_t& part, int32_t& parts);
// A tick bent by the period's tension curve (after the stretch).
int32_t ClawDistort(int32_t x, double stretch, int32_t period, double tension);
void ClawNotes(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, const TClawSettings& s,
               int32_t minLength);

// ---- level scaling
struct TLevelScaleSettings {
  int32_t Center = 0;    // 0..8192
  int32_t Mul = 8192;    // -16384..16384
  int32_t Offset = 0;    // -8192..8192
  int32_t Tension = 0;   // -8192..8192
};
// A normalised value (0..1) reshaped around the centre.
double ScaleLevel(double x, const TLevelScaleSettings& s);
// The level of every taken note on a lane of vmin..vmax.
void ScaleNoteLevels(TNoteRecChannel& notes, int32_t idLow, int32_t idHigh, uint8_t mask, int level, int32_t vmin,
                     int32_t vmax, const TLevelScaleSettings& s);
// Every event of id in from..to (bounds included); the container is packed and thinned.
void ScaleEventLevels(TCtrlRecChannel& events, int32_t id, int32_t from, int32_t to, int32_t vmin, int32_t vmax,
                      bool isFloat, const TLevelScaleSettings& s);

// ---- strumizer
struct TStrumSettings {
  bool Start = true;
  int32_t StartStrength = 0, StartTension = 0;
  int32_t VelStrength = 0, VelTension = 0;
  bool LeaveEnd = false, Ahead = false;
  bool End = true;
  int32_t EndStrength = 0, EndTension = 0;
  bool ChopChords = false, Alternate = false;
};
// The offsets of the 1st, 2nd ... following note of a strum for a strength / tension pair.
std::vector<int32_t> StrumOffsets(int32_t strength, int32_t tension, double unit, int count);
// The notes := the snapshot (chords chopped first when asked, in work), then every chord of
// the taken notes of exactly id strummed.
void StrumNotes(TNoteRecChannel& notes, const TNoteRecChannel& snapshot, TNoteRecChannel& work, int32_t id,
                uint8_t mask, const TStrumSettings& s, int32_t ticksPerStep);

}  // namespace kw
