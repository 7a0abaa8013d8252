// The channel rack's geometry as plain arithmetic: row and step sizes and the column table at
// a display scale, the window's width limits, the rows' places (full rows and collapsed
// channels packed side by side), which row a point lies on, and the channel selection step.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace kw {

// Column indexes of the table (x offsets from the rows' origin).
enum : int32_t { rcPan = 0, rcMute = 1, rcName = 2, rcTarget = 3, rcGrid = 4, rcColumns = 5 };

struct TRackMetrics {
  float Scale = 1;
  int32_t RowHeight = 30, StepWidth = 16;
  int32_t Columns[rcColumns] = {};
  int32_t MuteWidth = 10;     // the mute glyph's width
  int32_t KnobSize = 16;      // the row wheels' side
  int32_t NameHeight = 28;    // a full row's name button
  int32_t CompactHeight = 9;  // a collapsed row's name button
  int32_t NameWidth = 84;
  int32_t SelectWidth = 8, SelectHeight = 26;
  // The left area: everything left of the step grids.
  int32_t LeftArea() const { return Columns[rcGrid]; }
};

// The rack's sizes at a scale (1 at 96 dpi).
TRackMetrics RackMetricsFor(float scale);

// The narrowest inner width: the left area and the padding plus whole beats covering at least
// 128 scaled pixels (never less than one beat).
int32_t RackMinInnerWidth(const TRackMetrics& m, int32_t stepsPerBeat, int32_t padLeft, int32_t padRight);
// The widest: up to 64 steps (whole beats) or the pattern's steps shown, whichever is fewer.
int32_t RackMaxInnerWidth(const TRackMetrics& m, int32_t stepsPerBeat, int32_t stepsShown, int32_t padLeft,
                          int32_t padRight);

// One shown channel's place in the rows (coordinates from the rows' origin).
struct TRackRow {
  int32_t Channel = -1;
  bool Collapsed = false;
  int32_t Top = 0;  // the line the row (or packed button) sits on
  TRect Name{};     // the name button
};

// Lays out the shown channels (list indexes) top to bottom; collapsed channels pack side by
// side and wrap before the caption panel's width - 22. Answers the content height.
int32_t ArrangeRackRows(const TRackMetrics& m, const std::vector<int32_t>& channels,
                        const std::vector<bool>& collapsed, int32_t captionWidth, std::vector<TRackRow>& rows);

struct TRackHit {
  int32_t Channel = -1;  // the channel there (list index), or the insert place between rows
  bool OnRow = false;    // false: between rows, before Channel
};
// The row at a point of the rows (origin coordinates): a name button's top 3 pixels and the
// space left of a collapsed button lie between rows; past the last row the place is after the
// last shown channel, with none shown the end of the list (listCount).
TRackHit HitTestRackRows(const std::vector<TRackRow>& rows, TPoint p, int32_t listCount);

// (index + step) mod count, always 0..count - 1.
int32_t WrapIndex(int64_t index, int32_t count);

// Selects the next channel step places from the first selected one (wrapping) that is not
// collapsed and is in the shown filter group; it becomes the only selected channel. Answers
// its index, -1 when nothing is selected or none qualifies.
int32_t SelectNextChannel(int32_t step);

}  // namespace kw
