// The step grid of a channel row: its step data per pattern (nine lanes of per-step values)
// and its step buttons, which edit notes of length 0 in the current pattern. The lane table
// NoteParamLanes is shared by the step data and the note editors. Drawing the buttons and
// the note preview is the channel rack's; this class keeps the grid's state, geometry and
// the mouse rules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/Patterns.h"

namespace kw {

class TPublicChannel;

// One note parameter lane.
struct TFXInfo {
  int32_t Maximum;
  int32_t Default;
  int32_t Bipolar;
  uint32_t Colour;  // computed at start
  std::string Name;
};
constexpr int kNoteParamLanes = 9;
constexpr int kStepSwitchLane = 8;
constexpr int kNoteLane = 7;
constexpr int kStepLineSteps = 64;
extern TFXInfo NoteParamLanes[kNoteParamLanes];

// Lane L's value of step s at byte L * 64 + s.
struct TStepLine {
  uint8_t Data[kNoteParamLanes * kStepLineSteps];
  uint8_t& At(int lane, int step) { return Data[lane * kStepLineSteps + step]; }
  uint8_t At(int lane, int step) const { return Data[lane * kStepLineSteps + step]; }
};
static_assert(sizeof(TStepLine) == 576);

// Grid modes.
enum : uint8_t { gmSteps = 0, gmPreview = 1, gmPreviewPlaying = 2 };

class TSSGrid {
 public:
  explicit TSSGrid(TPublicChannel* channel);
  ~TSSGrid();
  TSSGrid(const TSSGrid&) = delete;
  TSSGrid& operator=(const TSSGrid&) = delete;

  // Step data.
  TStepLine* StepLine(int pattern) const;
  void AllocStepLine(int pattern);
  void FreeStepLine(int pattern);
  // Steps from 64 on and lanes from 9 on name nothing and change nothing.
  void SetStepLineValue(int pattern, int step, int value, int lane);
  bool HasNoSteps(int pattern) const;
  bool IsStepLineSilent(int pattern) const;

  // Step buttons (notes of length 0 in the current pattern).
  void SetStep(int step, bool on);
  uint8_t GetStepState(int step) const;
  // Reads the step states of the current pattern from its notes.
  void UpdateStepStates();

  // The channel list's rebuild of a pattern's statistics: the step flags zeroed for a pattern
  // of that many steps, then set one by one.
  void ClearStepFlags(int32_t steps) { StepStates.assign(static_cast<size_t>(std::max(steps, 0)), 0); }
  void SetStepFlag(int32_t step) {
    if (step >= 0 && step < static_cast<int32_t>(StepStates.size())) StepStates[static_cast<size_t>(step)] = 1;
  }
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return GridMode; }
  void UpdatePlayingStep();

  // Mouse: a left or right press at x (other buttons are not handled here), moves and the
  // release. leftDown is the left button's state; byMouse is false for touch and pen.
  void MouseDown(bool right, int32_t x, bool leftDown, bool byMouse);
  void MouseMove(int32_t x);
  void MouseUp();
  // A left press and release at x.
  void Click(int32_t x);

  TPublicChannel* Channel;
  bool AllSteps = true;  // every note of the channel in the pattern is a step without length
  bool Visible = true;
  int32_t PlayMarkerX = -1;
  bool Playing = false;
  int32_t PaintValue = -1;  // -1 = not painting
  int32_t LastPaintedStep = 0;
  int32_t PlayingStep = -1;  // the highlighted step being played

 private:
  // The step under x.
  int32_t StepAt(int32_t x) const;
  void MoveMarker();

  std::unique_ptr<TStepLine> StepLines[kPatternSlots];
  std::vector<uint8_t> StepStates;
  uint8_t GridMode = gmSteps;
};

// No step line, or every lane at its default over the pattern's step count.
bool IsStepLineDefault(const TPublicChannel* channel, int pattern);

// Shared geometry of the grids.
extern int32_t FirstVisibleStep;
extern int32_t VisibleSteps;
extern int32_t GridLeftMargin;
extern int32_t StepWidth;
extern double PreviewScale;   // pixels per tick
extern int32_t PreviewOffset;
extern int32_t PreviewWidth;  // drawing width of the note previews
extern int32_t PlayTrailWidth;
extern int32_t LastPlayTick;
extern bool PaintByButton;    // a left press paints on, any other paints off
extern bool SelectChannelOnClick;

void SetStepSeqScroll(int32_t firstStep, bool stepDisplay);
int32_t PreviewPixelToTick(int32_t x);
int32_t PreviewTickToPixelF(double tick);
int32_t PreviewTickToPixel(int32_t tick);
// tick -2 means the last tick.
void UpdatePlayMarkers(int32_t tick);
// The position text of a step of the current pattern, empty outside it.
std::string StepHintText(int32_t step);

// Lanes.
void InitNoteParamColours();
// The value's text (held to 0..maximum); lanes 7 and 8 have none.
std::string NoteParamValueText(int lane, int32_t value);
void ShowNoteParamHint(int lane, int32_t value, const std::string& text);

}  // namespace kw
