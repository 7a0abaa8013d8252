// The two axes of the sample and curve editor: the record that says how grid lines are
// spaced on one axis, the search for a spacing that stays readable at a zoom, and the texts
// that name a musical position or a note. Pure functions of their arguments, so that a test
// (or a tool dialog) computes a grid without a frame.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Axis kinds: the time axis has a plain grid (0), a musical grid of bars, beats and steps
// (1) or a grid the owner paints (2); the level axis a grid (0) or none (2).
constexpr int32_t kAxisPlain = 0, kAxisMusical = 1, kAxisOwnerPainted = 2;
// Enabled states: no grid, a grid, a grid that thins to beats while snapping keeps its step.
constexpr uint8_t kGridOff = 0, kGridOn = 1, kGridKeepsBaseStep = 2;
// A grid step that is not positive becomes this (no line ever in view).
constexpr double kNoGridStep = 65536.0;

struct TMEAxis {
  int32_t Kind = kAxisPlain;
  int32_t ValueFormat = 0;   // FormatValue's table
  int32_t BarEvery = 0;      // every n-th line is a bar line (0: none)
  int32_t BeatEvery = 0;     // every m-th line is a beat line
  double GridStep = 0;       // the spacing values snap to
  double DisplayStep = 0;    // the spacing lines are drawn at
  double GridOrigin = 0;     // the value of line 0
  double BarSpan = 0;
  double BeatSpan = 0;
  double BaseStep = 0;       // the finest spacing
  int32_t BeatStrength = 0;  // glow of beat and bar lines (time axis only), at most 80
  int32_t BarStrength = 0;
  uint8_t Enabled = kGridOff;
  bool Snap = false;         // values on this axis may snap
};

// Stores the set-up of an axis (always with a major count of 0): kind, format, enabled
// (forced on for a musical axis), the base step as grid, display and base step, a beat line
// every minor count steps, no bar lines, and snapping when the step is positive. The grid is
// computed by the caller afterwards.
void SetupAxisRecord(TMEAxis& axis, int32_t kind, uint8_t enabled, int32_t minorCount, double baseStep,
                     int32_t valueFormat);

// Chooses the spacing of an enabled axis for the zoom: pixelsPerUnit is the axis's pixels per
// value unit, minPixels the closest lines may be (12 on the time axis, 8 on the level axis).
// With isTime the glow strengths of beat and bar lines follow their spans on screen.
void ComputeAxisGrid(TMEAxis& axis, double pixelsPerUnit, int32_t minPixels, bool isTime);

// The glow strength of lines spanPixels apart: (log2 of the span - 5) x 32, at most 80.
int32_t GridLineStrength(double spanPixels);

// What line i of an axis is: 2 a bar line, 1 a beat line, 0 a step line.
int32_t GridLineKind(const TMEAxis& axis, int64_t i);

// bar:beat:tick of a value in beats ("002:01:048"); a position counts bars and beats from 1,
// a length from 0; a negative value gets "-" in front.
std::string FormatBarBeatTick(double beats, int32_t beatsPerBar, bool asLength);

// The name of note n mod 12 ("C", "C#", ... "B") followed by its octave n div 12 - 100, for a
// note number with 1200 added (so that note 60 reads "C5").
std::string NoteTextOf(int32_t shiftedNote);

}  // namespace kw
