/*
 * Keeps a channel's step buttons matched to the notes of the current pattern and holds its lane
 * values per pattern. A press fixes a paint value, moves spread it over the steps passed, and each
 * change goes through SetStep, which edits the notes and rebuilds the button states from them. The
 * step lines are a separate store that the buttons do not read. Scroll, scale and the last play
 * tick are shared by all grids, so SetStepSeqScroll must run again after a change of step width,
 * preview width or loop length.
 */
#include "song/SSGrid.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"

namespace kw {

// The row index is the lane number and the code relies on it: NoteParamValueText picks its format
// by it, and rows 7 and 8 must stay kNoteLane and kStepSwitchLane.
TFXInfo NoteParamLanes[kNoteParamLanes] = {
    {128, 64, 1, 0, "Pan"},     {128, 100, 0, 0, "Velocity"}, {128, 64, 0, 0, "Release"},
    {255, 128, 1, 0, "Mod X"},  {255, 128, 1, 0, "Mod Y"},    {240, 120, 1, 0, "Fine pitch"},
    {48, 0, 0, 0, "Shift"},     {131, 60, 0, 0, "Note"},      {1, 0, 0, 0, ""},
};

int32_t FirstVisibleStep = 0;
int32_t VisibleSteps = 16;
int32_t GridLeftMargin = 0;
int32_t StepWidth = 16;
double PreviewScale = 16.0 / 24.0;
int32_t PreviewOffset = 0;
int32_t PreviewWidth = 256;
int32_t PlayTrailWidth = 16;
int32_t LastPlayTick = 0;
bool PaintByButton = false;
bool SelectChannelOnClick = false;

namespace {

// The grids that follow the play position (mode 2).
std::vector<TSSGrid*> PlayingGrids;

// Held to the 64 steps a line has room for, so the loops below cannot read past a lane. A pattern
// number out of range has no steps.
int32_t StepCountOf(int pattern) {
  if (pattern < 0 || pattern >= kPatternSlots) return 0;
  return std::clamp(PatternTable[pattern].StepCount, 0, kStepLineSteps);
}

void ShowHint(const std::string& text) {
  ShowHintBarText(text);
}

}  // namespace

TSSGrid::TSSGrid(TPublicChannel* channel) : Channel(channel) {}

// SetMode takes the grid out of PlayingGrids, which holds raw pointers; without it
// UpdatePlayMarkers would reach a destroyed grid.
TSSGrid::~TSSGrid() {
  SetMode(gmSteps);
  for (auto& line : StepLines) line.reset();
}

TStepLine* TSSGrid::StepLine(int pattern) const {
  return pattern >= 0 && pattern < kPatternSlots ? StepLines[pattern].get() : nullptr;
}

void TSSGrid::AllocStepLine(int pattern) {
  if (pattern < 0 || pattern >= kPatternSlots || StepLines[pattern]) return;
  auto line = std::make_unique<TStepLine>();
  for (int lane = 0; lane < kNoteParamLanes; ++lane)
    std::fill_n(&line->At(lane, 0), kStepLineSteps, static_cast<uint8_t>(NoteParamLanes[lane].Default));
  StepLines[pattern] = std::move(line);
}

void TSSGrid::FreeStepLine(int pattern) {
  if (pattern < 0 || pattern >= kPatternSlots) return;
  // Only the pointer changes hands under the song lock; the memory is released when gone leaves
  // the function, after the lock.
  std::unique_ptr<TStepLine> gone;
  {
    TSongLockScope lock;
    gone = std::move(StepLines[pattern]);
  }
}

void TSSGrid::SetStepLineValue(int pattern, int step, int value, int lane) {
  if (pattern < 0 || pattern >= kPatternSlots || step < 0 || step >= kStepLineSteps || lane < 0 ||
      lane >= kNoteParamLanes)
    return;
  if (!StepLines[pattern]) {
    // A missing line already reads as all defaults, so writing a default needs no allocation.
    if (value == NoteParamLanes[lane].Default) return;
    AllocStepLine(pattern);
  }
  StepLines[pattern]->At(lane, step) = static_cast<uint8_t>(value);
  SetProjectModified(true);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

// Looks at the switch lane alone. IsStepLineSilent also wants each note value at 60, and
// IsStepLineDefault compares all nine lanes.
bool TSSGrid::HasNoSteps(int pattern) const {
  const TStepLine* line = StepLine(pattern);
  if (!line) return true;
  for (int s = 0; s < StepCountOf(pattern); ++s)
    if (line->At(kStepSwitchLane, s)) return false;
  return true;
}

bool TSSGrid::IsStepLineSilent(int pattern) const {
  const TStepLine* line = StepLine(pattern);
  if (!line) return true;
  for (int s = 0; s < StepCountOf(pattern); ++s)
    if (line->At(kStepSwitchLane, s) || line->At(kNoteLane, s) != 60) return false;
  return true;
}

bool IsStepLineDefault(const TPublicChannel* channel, int pattern) {
  const TStepLine* line = channel && channel->StepGrid ? channel->StepGrid->StepLine(pattern) : nullptr;
  if (!line) return true;
  for (int lane = 0; lane < kNoteParamLanes; ++lane)
    for (int s = 0; s < StepCountOf(pattern); ++s)
      if (line->At(lane, s) != NoteParamLanes[lane].Default) return false;
  return true;
}

// Switching off mutes the channel's notes in the step instead of removing them, so switching on
// again brings them back with their key and length. A new note is added only when the step has
// none.
void TSSGrid::SetStep(int step, bool on) {
  if (step < 0 || CurrentPattern < 0 || CurrentPattern >= kPatternSlots) return;
  // With 24 ticks per step, step 3 covers ticks 72 to 95, both included.
  const int32_t from = step * TicksPerStep, to = from + TicksPerStep - 1;
  {
    TSongLockScope lock;
    TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, false);
    bool found = false;
    int i = 0;
    notes->FindPos(i, from);
    // The notes are ordered by position, so the first one past the step ends the search.
    for (; i < notes->Count && notes->Note(i)->Pos <= to; ++i) {
      TNoteEvent* n = notes->Note(i);
      if (n->Channel != static_cast<uint16_t>(Channel->Index)) continue;
      found = true;
      if (on) n->FlagsByte &= static_cast<uint8_t>(~kNoteMuted);
      else n->FlagsByte |= kNoteMuted;
    }
    if (!found && on) {
      TNoteEvent note;
      notes->InitEvent(&note);
      note.Pos = from;
      note.Length = 0;
      note.SetId(Channel->HolderID() + 0x4000);
      note.Key = 60;
      notes->AddEvent(&note);
    }
  }
  PatternDataChanged();
  UpdateStepStates();
  SetProjectModified(true);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

// Sized by the pattern's own step count, which is not cut to the 64 of a step line. Muted notes
// leave their step off, and notes beyond the last step are ignored.
void TSSGrid::UpdateStepStates() {
  const int32_t count = CurrentPattern >= 0 && CurrentPattern < kPatternSlots
                            ? std::max(PatternTable[CurrentPattern].StepCount, 0) : 0;
  StepStates.assign(static_cast<size_t>(count), 0);
  const TPatInfo* p = CurrentPattern >= 0 && CurrentPattern < kPatternSlots ? &PatternTable[CurrentPattern] : nullptr;
  if (!p || !p->Notes || TicksPerStep <= 0) return;
  for (int i = 0; i < p->Notes->Count; ++i) {
    const TNoteEvent* n = p->Notes->Note(i);
    if (n->Channel != static_cast<uint16_t>(Channel->Index) || (n->FlagsByte & kNoteMuted) || n->Pos < 0) continue;
    // A note need not sit on the step's first tick: with 24 ticks per step, position 50 lights
    // step 2.
    int32_t s = n->Pos / TicksPerStep;
    if (s < count) StepStates[static_cast<size_t>(s)] = 1;
  }
}

uint8_t TSSGrid::GetStepState(int step) const {
  return step >= 0 && step < static_cast<int>(StepStates.size()) ? StepStates[static_cast<size_t>(step)] : 0;
}

void TSSGrid::SetMode(uint8_t mode) {
  if (mode == GridMode) return;
  GridMode = mode;
  auto it = std::find(PlayingGrids.begin(), PlayingGrids.end(), this);
  // At most one of these two lines changes the list for a given mode, so the iterator is not used
  // after push_back may have made it invalid.
  if (mode == gmPreviewPlaying && it == PlayingGrids.end()) PlayingGrids.push_back(this);
  if (mode != gmPreviewPlaying && it != PlayingGrids.end()) PlayingGrids.erase(it);
  PlayMarkerX = -1;
  if (mode == gmPreviewPlaying && !SongMode) PlayMarkerX = PreviewTickToPixel(LastPlayTick);
}

void TSSGrid::UpdatePlayingStep() {
  PlayingStep = -1;
  if (GridMode != gmSteps || PlayState == 0 || TicksPerStep <= 0) return;
  int32_t step = GetPlayTick() / TicksPerStep;
  if (GetStepState(step)) PlayingStep = step;
}

void TSSGrid::MoveMarker() {
  bool playing = PlayState != 0;
  int32_t x = SongMode ? -1 : PreviewTickToPixel(LastPlayTick);
  if (x != PlayMarkerX || playing != Playing) {
    PlayMarkerX = x;
    Playing = playing;
  }
}

// With a width of 16 and first visible step 4, x = 50 gives 3 + 4 = step 7.
int32_t TSSGrid::StepAt(int32_t x) const {
  return std::max(0, (StepWidth > 0 ? x / StepWidth : 0) + FirstVisibleStep);
}

void TSSGrid::MouseDown(bool right, int32_t x, bool leftDown, bool byMouse) {
  if (GridMode != gmSteps) {
    if (right) {
      // A right press opens the editor at the start of the bar: with 384 ticks per bar, tick 500
      // becomes 500 - 116 = 384.
      int32_t tick = PreviewPixelToTick(x);
      EditorScrollTick = TicksPerBar > 0 ? tick - tick % TicksPerBar : tick;
    }
    ShowChannelPianoRoll(Channel->Index);
    EditorScrollTick = -1;
    return;
  }
  SaveUndo("step seq edit", 2);
  LastPaintedStep = StepAt(x);
  // Without PaintByButton, or with touch and pen, the pressed step decides: the whole stroke
  // paints the opposite of its state.
  if (PaintByButton && byMouse) PaintValue = leftDown ? 1 : 0;
  else PaintValue = GetStepState(LastPaintedStep) ? 0 : 1;
  MouseMove(x);
}

void TSSGrid::MouseMove(int32_t x) {
  const int32_t step = StepAt(x);
  if (GridMode != gmSteps) {
    int32_t count = 0;
    const TPatInfo& p = PatternTable[std::clamp(CurrentPattern, 0, kPatternSlots - 1)];
    if (p.Notes)
      for (int i = 0; i < p.Notes->Count; ++i)
        if (p.Notes->Note(i)->Channel == static_cast<uint16_t>(Channel->Index)) ++count;
    std::string text = count > 0 ? "^^" + std::to_string(count) + " note" + (count > 1 ? "s" : "") : "^^Empty";
    ShowHint(text + "^" + FormatSongPosition(PreviewPixelToTick(x), TicksPerBar, false));
    return;
  }
  ShowHint(StepHintText(step));
  if (PaintValue < 0) return;
  const int32_t a = std::min(LastPaintedStep, step), b = std::max(LastPaintedStep, step);
  // Covers the steps a fast move jumped over: from step 2 to step 6 it takes in 3, 4 and 5 too.
  // Steps scrolled out of view are left alone, and those already in the wanted state cost no edit.
  for (int32_t s = a; s <= b; ++s) {
    if (s < FirstVisibleStep || s >= FirstVisibleStep + VisibleSteps) continue;
    if ((GetStepState(s) != 0) != (PaintValue != 0)) SetStep(s, PaintValue != 0);
  }
  LastPaintedStep = step;
}

void TSSGrid::MouseUp() { PaintValue = -1; }

void TSSGrid::Click(int32_t x) {
  MouseDown(false, x, true, true);
  MouseUp();
}

void SetStepSeqScroll(int32_t firstStep, bool stepDisplay) {
  FirstVisibleStep = firstStep;
  if (stepDisplay) {
    PreviewScale = TicksPerStep > 0 ? double(StepWidth) / TicksPerStep : 1.0;
    // With first step 4, margin 0 and width 16 the offset is -64, so at 24 ticks per step tick 96
    // lands on pixel 0.
    PreviewOffset = GridLeftMargin - firstStep * StepWidth;
  } else {
    PreviewScale = CurrentLoopLength > 0 ? double(PreviewWidth) / CurrentLoopLength : 1.0;
    PreviewOffset = GridLeftMargin;
  }
  UpdatePlayMarkers(-2);
}

int32_t PreviewPixelToTick(int32_t x) {
  if (PreviewScale <= 0) return 0;
  return static_cast<int32_t>(std::nearbyint(std::max(x - PreviewOffset, 0) / PreviewScale));
}

int32_t PreviewTickToPixelF(double tick) {
  return static_cast<int32_t>(std::nearbyint(tick * PreviewScale)) + PreviewOffset;
}

// Tick 0 and below give -1, the value for no marker.
int32_t PreviewTickToPixel(int32_t tick) { return tick > 0 ? PreviewTickToPixelF(tick) : -1; }

void UpdatePlayMarkers(int32_t tick) {
  if (tick != -2) LastPlayTick = tick;
  for (TSSGrid* g : PlayingGrids)
    if (g->Visible) {
      bool playing = PlayState != 0;
      int32_t x = SongMode ? -1 : PreviewTickToPixel(LastPlayTick);
      g->Playing = playing;
      g->PlayMarkerX = x;
    }
}

std::string StepHintText(int32_t step) {
  if (CurrentPattern < 0 || CurrentPattern >= kPatternSlots) return std::string();
  if (step < 0 || step >= PatternTable[CurrentPattern].StepCount) return std::string();
  return FormatSongPosition(step * TicksPerStep, TicksPerBar, false);
}

void InitNoteParamColours() {
  // The last argument falls by 1/7 from lane to lane. Lanes 7 and 8 are left out and keep colour
  // 0.
  for (int i = 0; i <= 6; ++i)
    NoteParamLanes[i].Colour = HSLToColorEqualLuma(0.55f, 0.5f, (9 - i) * 0.14285715f + 0.41333333f);
  NoteParamLanes[0].Colour = ColorAdd(NoteParamLanes[0].Colour, 8);
}

std::string NoteParamValueText(int lane, int32_t value) {
  if (lane < 0 || lane >= kNoteParamLanes) return std::string();
  const int32_t max = NoteParamLanes[lane].Maximum;
  value = std::clamp(value, 0, max);
  switch (lane) {
    case 0: return FormatPan(value, 128);
    case 1:
    case 2: return FormatPercent(value, max);
    case 3:
    case 4: return FormatPercent(value * 2 - max, max);
    // Ten cents per unit around 120: 240 gives 1200 cents and 0 gives -1200.
    case 5: return FormatCents((value - 120) * 10);
    case 6: return FormatTimeMS(value);
    default: return std::string();
  }
}

void ShowNoteParamHint(int lane, int32_t value, const std::string& text) {
  ShowHint("^^" + NoteParamValueText(lane, value) + "^" + text);
}

}  // namespace kw
