// The editor window's lane controls: windowless controls that paint into the window's
// bitmap. TEventPanel is the common base (damage collection, vertical offset, touch
// gestures); TEventPanel_EE is the event lane that shows one automation ID as bars or one
// note property of the piano roll's notes as stems with discs, and edits them by mouse;
// TEventPanel_PR is the piano roll's note grid lane (its model and painting are the grid's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/base/QuickControl.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"

namespace kw {

class TDIB;
class TEventEditForm;
class TNoteRecChannel;
struct TNoteEvent;

// Editor options of the note properties (the editor menu's check items set them).
extern bool GhostChannels;   // other channels' notes drawn faintly
extern bool NotePropLength;  // a line along each note's length in the note properties
extern bool AutoSmoothing;   // drawn automation smoothed at the release

// Lane kinds.
enum : int32_t { lkEventLane = 0, lkNoteGrid = 1, lkClipLanes = 3 };
// The damage rectangle's markers: not collecting, collecting but empty.
constexpr int32_t kDamageOff = 0x7FFFFFFF, kDamageEmpty = 0x7FFFFFFE;
// The ID the lane shows when the chosen one has no range (matches no event).
constexpr int32_t kNoLaneId = 0x7FFFFFFF;
// Gesture drag modes of the lanes.
enum : int32_t { dmPan = 30, dmPinch = 31, dmRotate = 32 };
// Markers of synthetic touch input for the grid's mouse tools.
constexpr uint16_t kTouchPress = 0x0400, kTouchBelow = 0x0200, kTouchSlice = 0x0100;

// The note columns of the piano roll's event lane: the byte of a note's last eight bytes each
// edits (from its fine-pitch byte) and the column's table row.
struct TNoteColumn {
  const char* Name;
  int32_t Offset;
  int32_t Maximum, Centre;
  bool Bipolar;
};
constexpr int32_t kNoteColumns = 6;
extern const TNoteColumn NoteColumns[kNoteColumns];
// A name a plugin wrote into a host buffer: cut at the first zero, at most 260 bytes (never
// inside a character), malformed UTF-8 bytes replaced.
std::string PluginNameText(std::string_view raw);
// An event ID's name for the lane's caption: the long name, or the short one (without the
// channel's name) for an ID of the piano roll's own channel (ownChannel; -1: none).
std::string EventCaptionName(int32_t id, int32_t ownChannel);

class TEventPanel : public TQuickGraphicControl {
 public:
  TEventPanel(TEventEditForm* window, int32_t laneKind);
  ~TEventPanel() override;

  TEventEditForm* const Window;
  const int32_t LaneKind;
  TDIB* PaintDIB = nullptr;  // the paint target of the running paint
  TRect PaintClip;
  TRect Damage{kDamageOff, 0, 0, 0};
  int32_t HighRow = 0;
  int32_t GridMinor = 16, GridMajor = 4;  // value grid divisions
  int32_t LowID = -1, HighID = -1;
  int32_t ScrollOffset = 0;
  int32_t DragMode = 0, PrevDragMode = 0;
  bool TouchDrag = false;
  // The lane's vertical scroll bar, a child of the window that the layout places beside the
  // lane (null for lanes that scroll otherwise).
  class TNumBar* ScrollBar = nullptr;
  TLaneShadows Shadows;  // the item shadows' geometry (the window's UpdateLaneShadows)

  virtual void BeginDamage();
  virtual void FlushDamage();
  virtual void SetScrollOffset(int32_t offset) { ScrollOffset = offset; }
  void AddDamage(const TRect& rect);
  bool Collecting() const { return Damage.Left != kDamageOff; }
  // Synthetic mouse input of a press-and-tap; the grid's mouse tools take it (until they
  // exist nothing answers and the press is dropped).
  static inline void (*TouchMouse)(TEventPanel* lane, int32_t phase, int32_t button, uint16_t shift,
                                   TPoint point) = nullptr;

  void DoGesture(const TGestureEventInfo& info, bool& handled) override;
  void Dispatch(TMessage& message) override;

 protected:
  // The paint target from the control's canvas; false when there is none.
  bool PaintBegin();
  void PaintEdgeShade(TDIB& dib, const TRect& clip);
  int32_t ScaledInt(double v) const;
  void MakeScrollBar();
};

// The event lane.
class TEventPanel_EE : public TEventPanel {
 public:
  explicit TEventPanel_EE(TEventEditForm* window);

  // ---- what the lane shows (the window's event-lane state)
  int32_t LaneMin = 0, LaneMax = 1;
  bool LaneIsFloat = false, LaneBipolar = false;
  int32_t ColumnOffset = 5;
  uint32_t LaneColor = 0, LaneColor2 = 0;  // 0x00BBGGRR
  int32_t StrokeStart = -1, StrokeEnd = -1;
  int32_t RangeFrom = 0x7FFFFFFF, RangeTo = -1;
  struct TLanePoint {
    int32_t Tick = 0, Value = 0;
  } DragPoint, PressPoint;
  bool PlaybackScrub = false;
  bool Editing = false;
  int32_t MouseMode = 0;  // 0 none, 3 pan drag, 14 playback scrub
  int32_t PanTick = 0, PanOffset = 0;
  TMouseButton PressButton = TMouseButton::mbLeft;
  std::vector<int32_t> RecentEventIDs;  // newest first, at most 50

  // The value area's height: the visible height stretched by the zoom wheel (1..50); the
  // scroll offset (0 down to the visible height less this) picks the part shown.
  int32_t Zoom = 1;
  int32_t LaneHeight() const { return Zoom > 1 ? std::max((Height() - 1) * Zoom + 1, 2) : Height(); }
  void SelectEventID(int32_t id);
  void SelectNoteColumn(int32_t column);
  // The F key: the next note column (velocity first).
  void CycleNoteColumn();
  // The selector's caption of what the lane shows.
  std::string ControlCaption();
  // The note columns' short and long names; the two per-note parameters (mod X and Y) take
  // the shown channel's names.
  std::string ColumnNames[kNoteColumns][2];
  void LoadChannelColumnNames();

  // The view scrolled by dx pixels (positive: the content moves right).
  void ScrollBy(int32_t dx);

  // ---- painting (lane coordinates)
  void PaintLane(TDIB& dib, const TRect& clip);
  // The notes of the shown channel in view, and those of other channels (ghosts).
  struct TLaneNote {
    TNoteEvent* Note;
    int32_t Left, Right;
  };
  std::vector<TLaneNote> VisibleNotes, GhostNotes;
  void BuildVisibleNotes();
  // The value under a lane y (rows = lane height - 1); false when the value area has no rows.
  bool ValueAtY(int32_t y, int32_t& value) const;
  // The hint's value text of a lane y.
  std::string ValueText(int32_t y, int32_t value) const;
  std::string LastHint;

  // ---- mouse
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  // Ends a playback scrub without a release (capture lost, window hidden or closed): the notes
  // it started stop and the marker goes.
  void EndScrub();

 protected:
  void Paint() override;

 private:
  void PaintEventBars(TDIB& dib, const TRect& clip, int32_t h, int32_t baseline);
  void PaintNoteStems(TDIB& dib, const TRect& clip, int32_t h, int32_t baseline);
  void UpdateLaneColors(int32_t id);
  void InvalidateTicks(int32_t a, int32_t b);
  int32_t EditEvents(TShiftState shift, int32_t g, int32_t l, int32_t v);
  void EditNoteColumn(TShiftState shift, int32_t x, int32_t g, int32_t v);
};

// The piano roll's note grid lane. Its model (rows, visible notes, hit zones) and its
// painting are the grid's own; here the lane's part: rows, damage shared with the event lane
// that shows the notes' properties, and the notes' colours.
class TEventPanel_PR : public TEventPanel {
 public:
  explicit TEventPanel_PR(TEventEditForm* window);
  ~TEventPanel_PR() override;

  TEventPanel_EE* LinkedLane = nullptr;

  void BeginDamage() override;
  void FlushDamage() override;
  // The rows (row height, RowToY, YToRow) are the grid model's.
  virtual uint32_t GetItemColor(const TNoteEvent& note) const;  // 0x00BBGGRR
  // The mouse goes to the window's note grid tools (NoteGridMouse.cpp).
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  // The pointer leaving the grid lets go of the hot note (unless a drag holds the mouse) and
  // of the hovered group.
  void DoMouseLeave() override;

  // ---- painting (NoteGridPaint.cpp): rows, keys and overlays, the layers of a paint
  TGridLook Look;
  // The whole grid into a bitmap the lane's size (the window's paint and the benchmark).
  void PaintGrid(TDIB& dib, const TRect& clip);
  // One note box with its caption and property bars (note null: a ghost, no caption).
  void PaintNote(TDIB& dib, const TRect& box, const TNoteEvent* note, bool active, int32_t opacity, uint32_t colour);
  void PaintPropertyBar(TDIB& dib, const TRect& rect, int32_t column, const TNoteEvent& note);
  void PaintMarquee(TDIB& dib, const TRect& clip);
  void PaintCutLine(TDIB& dib, const TRect& clip);
  void InvalidateMarquee();
  void InvalidateCutLine();
  // Flashes (at animation level 2 and up): the note at the index, or every note of the grid's
  // channel as its selection shows; they fade on the shared animation timer.
  void FlashNote(int32_t index, int32_t kind, bool invalidate);
  void FlashRange(int32_t kind);
  void PaintFlashes(TDIB& dib, const TRect& clip);
  void InvalidateFlashes();
  // One step of the fade (the animation timer's).
  void FlashStepOf();

 protected:
  void Paint() override;

 private:
  bool fFlashTimer = false;
};

// The note grid lane of a window (null when it has none).
TEventPanel_PR* NoteGridOf(TEventEditForm* window);
// Makes, places and frees the lanes of a window.
void MakeEditorLanes(TEventEditForm* window);
void PlaceEditorLanes(TEventEditForm* window);
void DetachEditorLanes(TEventEditForm* window);

}  // namespace kw
