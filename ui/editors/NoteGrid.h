// The piano roll's note grid as a model: rows of keys over time over a note container and a
// view (zoom, scroll, row height, display scale). It converts between ticks, rows and pixels,
// caches the notes in view (and the ghost notes of other channels), answers the hit test the
// mouse tools ask on every move, holds the note being drawn and the template new notes copy,
// and makes the grid-side edits of the mouse tools: marquee marks, mono paint, slicing along
// a line and the note preview while scrubbing. Painting and the mouse gestures use it; it
// needs no window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "song/NoteRecChannel.h"

namespace kw {

// A note in view: its container index and pixel box (top and bottom unscrolled).
struct TVisibleNote {
  int32_t Index = -1;
  TNoteEvent* Item = nullptr;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t ValueY = 0;   // the event lane's scratch
  uint32_t Colour = 0;  // the event lane's scratch
};

// What the grid shows: horizontal zoom and scroll as the editor's time view has them, the
// vertical scroll, the client size and the display scale.
struct TNoteGridView {
  double PixelsPerTick = 1, TicksPerPixel = 1;
  int32_t ScrollPixels = 0;
  int32_t VScroll = 0;
  int32_t Width = 0, Height = 0;
  double Scale = 1;
};

// Hit zones of the note grid.
enum : int32_t { hzBody = 7, hzLeftEdge = 200, hzRightEdge = 201, hzScaleHandle = 2000 };
// The window's normal selection colour: only with it the selection shows its scale handle.
constexpr uint32_t kNormalSelectionColour = 0x8080E0;
constexpr int32_t kNoGesture = 0x7FFFFFFF;
// The frame colours of the selection and zoom rectangles.
constexpr uint32_t kSelectRectColour = 0xE2A372, kZoomRectColour = 0x83EE75;

// The colour (0x00BBGGRR) of a note colour group (0..15).
uint32_t NoteGroupColour(int32_t group);
// A note's colour in the grid and its lane: the selection colour when selected, the grid
// colour lightened when muted, else its colour group's.
uint32_t NoteItemColour(const TNoteEvent& note, uint32_t selectionColour, uint32_t gridColour);
// Drag modes of mono paint: paint onto one row, and the mute sweep.
enum : int32_t { dmMonoPaint = 17, dmMuteSweep = 18 };

class TNoteGrid {
 public:
  TNoteGrid();
  ~TNoteGrid();

  // ---- the container and what the grid shows of it
  TNoteRecChannel* Notes = nullptr;
  int32_t IdLow = 0, IdHigh = -1;  // the channel's note key .. key + 31
  void SetChannelKey(int32_t key) {
    IdLow = key;
    IdHigh = key + 31;
  }
  int32_t HighestRow = 131;
  int32_t RowHeight = 1;
  TNoteGridView View;
  bool GhostChannels = false;
  bool Touch = false;          // the input device is a touch screen
  int32_t Tool = 0;            // the editor's tool (10: the step tool)
  bool LeftResizing = false;   // the window's left-edge resizing option
  int32_t EdgeResize = 1;      // above 0: notes resize at their edges
  // A selected or grouped note loses the edge zone it shares with a selected or same-group
  // neighbour on its row, so the pair moves together (off while the left Shift key is held).
  bool GroupAware = true;
  bool GroupsEnabled = false;  // the editor's note groups button
  uint32_t SelectionColour = kNormalSelectionColour;
  uint8_t MarkMask = 0;        // 0x40 while a marquee runs
  int32_t ColorGroup = 0;
  bool SlideDown = false, PortaDown = false;
  std::string UndoPrefix = "piano roll ", ItemWord = "note";
  // The editor's snap and its size in ticks; the window's selection undo step.
  std::function<int32_t(int32_t)> Snap = [](int32_t t) { return t; };
  std::function<int32_t()> SnapSize = [] { return 1; };
  std::function<void()> SaveSelectionUndo;

  // ---- geometry
  int32_t RowToY(int32_t row) const { return (HighestRow - row) * RowHeight - View.VScroll; }
  int32_t YToRow(int32_t y) const;
  double FractionalRowAt(double y) const;
  double YOfFractionalRow(double row) const;
  int32_t ScreenX(double tick) const;
  int32_t TickAt(double x) const;
  // The pixels boxes grow by on each side (left is negative).
  int32_t InsetLeft() const { return -ZeroHalfWidth(); }
  int32_t InsetRight() const { return ZeroHalfWidth() + 1; }
  // Half the widest box of a zero-length note: 3 pixels at the display's scale.
  int32_t ZeroHalfWidth() const;
  TRect ItemRect(int32_t index) const;
  // The row height from the note-height wheel in whole steps of two pixels over the base.
  void SetRowHeight(int32_t height) { RowHeight = std::max(height, 1); }

  // ---- the notes in view
  std::vector<TVisibleNote> Visible, Ghosts;
  void BuildVisibleNotes();
  // Builds the notes in view only when something they come from changed since the last build
  // (the container's stamp and storage, the view, the rows, the channel, the options): the
  // hover asks on every move and mostly finds the list the paint built.
  void RefreshVisibleNotes();
  // Forgets the built list, so the next refresh builds it (edits made without the stamp).
  void DropVisibleNotes() { fBuilt = false; }
  bool DrawnSelected(const TNoteEvent* n) const;
  bool IsSelectedInRange(const TNoteEvent* n) const;
  int32_t HandleTick = -1, HandleY = 0;  // the selection's scale handle (tick -1: none)
  int32_t ItemAt(int32_t x, int32_t y) const;

  // ---- hit test
  int32_t HotIndex = -3;  // -3 released, -1 nothing hit, -2 the whole selection
  TNoteEvent Hot{};
  int32_t Zone = 0, DefaultZone = 0;
  // The zone under the point, the hot note with it; ghosts when nothing of the channel is hit.
  int32_t HitTest(int32_t x, int32_t y);

  // ---- the note being drawn and its template
  TNoteEvent Pending{}, Template{};
  int32_t GestureMarker = kNoGesture;
  void PreparePendingItem(int32_t tick, int32_t row, bool reset);
  // Adds the pending note; testMode 1 refuses any overlap, 2 only one over the note's middle.
  int32_t InsertPendingNote(int32_t testMode);
  int32_t PrepareAndAdd(int32_t tick, int32_t row);
  void TakeTemplate();
  // The stamp's notes added at the pending note, selected, which they take their channel,
  // length, values and colour from unless a stamp note keeps its own (it lies one bar late and
  // around key 60; keys off the rows are dropped); answers how many were added.
  int32_t PlaceStamp(const TNoteRecChannel& stamp);

  // ---- marquee and mono paint
  struct TMarquee {
    int32_t TickA = 0, TickB = -1, RowA = 0, RowB = -1;  // RowB -1: no end yet
    bool Deselect = false;  // the gesture started on a selected note: it unmarks
  } Marquee;
  bool MarkInRect(bool firstChange);
  void MarkTimeRange(int32_t a, int32_t b);
  void ClearMarks();
  // The marked notes of the channel change their selection (a rectangle's release) and lose
  // their marks; answers how many of the channel's notes are selected after.
  int32_t SelectMarked();
  // The muted bit mono paint's mute sweep gives, or unset until its first step decides it:
  // the note under that step, else muting. Unset is not a flag value, so a decided "mute"
  // (the muted bit itself) is never taken for undecided.
  static constexpr int32_t kMuteTargetUnset = 0x7FFFFFFF;
  int32_t MuteTarget = kMuteTargetUnset;
  void MonoPaintAt(int32_t tick, int32_t row, int32_t dragMode);

  // ---- slicing
  struct TCutLine {
    int32_t StartTick = 0, StartY = 0, EndTick = 0, EndY = 0;
  } CutLine;
  // Cuts every note of the channel the line crosses at the crossing; returns the cuts made.
  int32_t SliceAlongLine(const TCutLine& line, bool deleteShorter, bool saveUndo, bool selectShorter);
  int32_t SliceAlongCutLine(bool deleteShorter) { return SliceAlongLine(CutLine, deleteShorter, true, true); }

  // ---- scrub preview
  struct TPreviewVoice {
    int32_t Index;
    int32_t VoiceId;
    bool Inside;
  };
  std::vector<TPreviewVoice> PreviewVoices;
  // Every note that starts sounding flashes (kind 1) through this, given the note's index.
  std::function<void(int32_t index)> FlashPreviewed;
  void PreviewRange(int32_t a, int32_t b);
  void StopPreview(bool all);

  // ---- flashes: fading outlines where items were removed, previewed or cloned
  struct TFlash {
    int32_t Pos = 0, Length = 0, Row = 0;
    uint32_t Colour = 0;  // 0x00BBGGRR, its lightness held between 0.55 and 0.8
    int32_t Kind = 0;     // 1: a previewed note
    float Fade = 1.0f;
  };
  std::vector<TFlash> Flashes;
  // A flash of the note at the index (none outside the container or for ID -1); false when none was added.
  bool AddFlash(int32_t index, int32_t kind, uint32_t colour);
  // The item's box at least 2a square (a = (4 x scale rounded down) / 2), widened by 6 x scale
  // (kind 1) or 4 x scale, rounded down.
  TRect FlashRect(const TFlash& f) const;
  // Every fade times the factor; those below 0.025 go. False when none is left.
  bool FadeFlashes(double factor);

 private:
  int32_t HitList(const std::vector<TVisibleNote>& list, int32_t x, int32_t y);
  // What the notes in view were built from.
  struct TVisibleKey {
    const TNoteRecChannel* Notes;
    const uint8_t* Data;
    int32_t Count;
    uint32_t Stamp;
    int32_t IdLow, IdHigh, HighestRow, RowHeight, TicksPerStep, Tool;
    TNoteGridView View;
    bool GhostChannels, Touch;
    uint32_t SelectionColour;
    uint8_t MarkMask;
    bool operator==(const TVisibleKey& o) const;
  };
  TVisibleKey VisibleKey() const;
  TVisibleKey fBuiltKey{};
  bool fBuilt = false;
  int32_t fVoiceCounter = 0;
};

}  // namespace kw
