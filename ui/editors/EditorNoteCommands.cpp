// The editor window's one-shot commands on the piano roll's notes (legato, quantize, glue,
// chop, colour, mute, group, lengths, shift and rotate, insert and delete space, swapping
// marker segments, gluing a note to its neighbour, fitting to the tempo, deselect) and
// its edit commands (copy, cut, delete, paste, duplicate) on notes and, in the event editor,
// on the automation events of its lane. Each saves one undo step before it takes the song lock.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "engine/PlaylistClips.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/WAVWheel.h"
#include "platform/WinInput.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteCommands.h"
#include "song/PLRecChannel.h"
#include "song/PositionTexts.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

namespace {

// Paste does nothing unless the clipboard's content kind equals the editor's own ClipboardKind,
// and then checks these values again against the branch it takes.
constexpr int32_t kNotesClipboard = 2, kClipsClipboard = 3, kEventsClipboard = 4;

}  // namespace

// When true, removing a time range of events pulls the later ones earlier by the range's length,
// and pasting first shifts the lane's events to make room. When false, events outside the range
// stay where they are.
bool RelocateEvents = true;

// Answers null for the other editor kinds, which the commands below use to tell the piano roll
// apart. The grid is made on first use and later calls refresh its copy of the editor's state, so
// a command should fetch it here rather than use NoteGrid directly. Row height and vertical scroll
// are set here only at creation, so a sync keeps the user's zoom.
TNoteGrid* TEventEditForm::SyncNoteGrid() {
  if (Kind != kPianoRoll) return nullptr;
  const bool made = !NoteGrid;
  if (made) NoteGrid = new TNoteGrid;
  TNoteGrid& g = *NoteGrid;
  g.Notes = GridNotes;
  g.SetChannelKey(EditorKey);
  g.ColorGroup = ColorGroup;
  g.Tool = Tool;
  // A ruler drag's temporary select or zoom tool shows its cursor until the release.
  g.DefaultZone = GridToolCursor(TempTool != 0 ? TempTool : Tool);
  g.LeftResizing = LeftResizing;
  g.GroupsEnabled = NoteGroupsEnabled;
  g.UndoPrefix = UndoPrefix;
  g.ItemWord = ItemWord;
  g.View.PixelsPerTick = View.PixelsPerTick;
  g.View.TicksPerPixel = View.TicksPerPixel;
  g.View.ScrollPixels = View.ScrollPixels;
  g.View.Width = GridRect.Width();
  g.View.Height = GridRect.Height();
  g.View.Scale = Metrics().Scale;
  if (made) {
    // Set once: a sync runs from inside these callbacks (a scrub's flash), and reassigning a
    // callback while it runs would destroy it under its own call.
    g.Snap = [this](int32_t t) { return SnapTick(t, TShiftState{}); };
    g.SnapSize = [this] { return SnapSize(); };
    g.SaveSelectionUndo = [this] { SaveSelectionUndo(); };
    g.FlashPreviewed = [this](int32_t index) {
      if (PianoPanel) PianoPanel->FlashNote(index, 1, true);
    };
    // A new grid shows the middle C octave in the middle of the lane.
    g.SetRowHeight(VZoomSelect ? VZoomSelect->Value() : 1);
    g.View.VScroll = ClampRowScroll(g, (g.HighestRow - 60) * g.RowHeight + g.RowHeight / 2 - g.View.Height / 2);
    UpdateLaneScrollBars();
  }
  return NoteGrid;
}

int32_t TEventEditForm::ClampRowScroll(const TNoteGrid& g, int32_t scroll) const {
  // The inner max keeps the upper bound from going below 0 when the rows are shorter than the
  // lane; std::clamp needs its bounds in order.
  return std::clamp(scroll, 0, std::max(0, (g.HighestRow + 1) * g.RowHeight - GridRect.Height()));
}

// Changes the row height so that the middle of anchorRow lands on lane pixel anchorY, as far as
// the scroll limits allow.
void TEventEditForm::SetRowZoom(int32_t value, int32_t anchorY, int32_t anchorRow) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g) return;
  if (VZoomSelect && VZoomSelect->Value() != value) VZoomSelect->SetValue(value, false);
  // The height is read back from the wheel when there is one, so the grid agrees with what the
  // wheel shows.
  g->SetRowHeight(VZoomSelect ? VZoomSelect->Value() : value);
  // Rows run down from HighestRow. With HighestRow 131, row height 10, anchorRow 71 and anchorY
  // 100 the scroll is 60 * 10 + 5 - 100 = 505.
  g->View.VScroll = ClampRowScroll(*g, (g->HighestRow - anchorRow) * g->RowHeight + g->RowHeight / 2 - anchorY);
  UpdateLaneScrollBars();
  if (MainForm) MainForm->SetHintBarText("Zoom level " + std::to_string(g->RowHeight));
  g->BuildVisibleNotes();
  RepaintPanels(false);
}

void TEventEditForm::FitNoteRows() {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !VZoomSelect || !VZoomSelect->Visible()) return;
  // The crossed start values survive when no note lies in the id range, and the test after the
  // loop then falls back to keys 48 to 72.
  int32_t low = INT32_MAX, high = INT32_MIN;
  if (g->Notes)
    for (int i = 0; i < g->Notes->Count; ++i) {
      const TNoteEvent* n = g->Notes->Note(i);
      if (!IsBetween(n->Id(), g->IdLow, g->IdHigh)) continue;
      low = std::min<int32_t>(low, n->Key);
      high = std::max<int32_t>(high, n->Key);
    }
  if (low > high) {
    low = 48;
    high = 72;
  }
  constexpr int32_t kMargin = 2;
  // bottom holds the highest key, which is the uppermost row on screen, and top the lowest key.
  const int32_t bottom = std::min(high + kMargin, g->HighestRow);
  // A single note still gets some surroundings: key 60 gives bottom 62 and top 58, five rows. Near
  // key 0 the lower limit can leave fewer.
  const int32_t top = std::max(std::min(bottom - 2, low) - kMargin, 0);
  const int32_t rows = bottom - top + 1;
  const int32_t room = GridRect.Height() - Metrics().ScaleInt(32);
  int32_t zoom = VZoomSelect->Min();
  // Tried from the largest height down, so the first that fits is the best. 29 rows in 400 pixels
  // get 13, since 29 * 14 is 406. If none fits, the wheel's minimum stays.
  for (int32_t z = std::min(Metrics().ScaleInt(22), VZoomSelect->Max()); z >= VZoomSelect->Min(); --z)
    if (rows * z <= room) {
      zoom = z;
      break;
    }
  VZoomSelect->SetValue(zoom, false);
  g->SetRowHeight(zoom);
  // The fitted rows centred in the lane.
  const int32_t middle = ((g->HighestRow - bottom) * zoom + (g->HighestRow - top + 1) * zoom) / 2;
  g->View.VScroll = ClampRowScroll(*g, middle - GridRect.Height() / 2);
  UpdateLaneScrollBars();
  g->BuildVisibleNotes();
  RepaintPanels(false);
}

void TEventEditForm::VZoomSelectChange(TObject*) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !VZoomSelect) return;
  // The anchor: a row the mouse tools gave the wheel, else the middle of the notes in view,
  // else the middle of the lane.
  g->BuildVisibleNotes();
  // A Tag other than kNoAnchorRow is a row number; it is clamped because it may lie beyond the
  // grid's rows.
  if (VZoomSelect->Tag != kNoAnchorRow) {
    const int32_t row = std::clamp(int32_t(VZoomSelect->Tag), 0, g->HighestRow);
    SetRowZoom(VZoomSelect->Value(), g->RowToY(row) + g->RowHeight / 2, row);
    return;
  }
  int32_t y = g->View.Height / 2;
  if (!g->Visible.empty()) {
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const TVisibleNote& v : g->Visible) {
      top = std::min(top, v.Top);
      bottom = std::max(bottom, v.Bottom);
    }
    // The visible notes' Top and Bottom count from the top of all rows, so the scroll is taken off
    // to get a lane pixel.
    y = (top + bottom) / 2 - g->View.VScroll;
  }
  // The grid still has the old row height here, so YToRow finds the row that was at y before the
  // zoom, and SetRowZoom puts it back there.
  SetRowZoom(VZoomSelect->Value(), y, g->YToRow(y));
}

// ---- note commands --------------------------------------------------------------------------

namespace {

// The common frame of a note command: current editor, undo step, song lock, edit, content
// changed. Nothing happens without notes.
template <typename F>
void RunNoteCommand(TEventEditForm* e, const std::string& word, int32_t undoKind, F&& edit) {
  // The sync comes first so that the edit sees the editor's present channel and id range; the
  // callers' lambdas take both from the grid.
  TNoteGrid* g = e->SyncNoteGrid();
  if (!g || !g->Notes) return;
  MakeCurrentEditor(e);
  // An empty word runs the edit without an undo step.
  if (!word.empty()) SaveUndo(e->UndoPrefix + word, undoKind);
  {
    // The lock ends with this block, before the visible notes are rebuilt and ContentChanged runs.
    TSongLockScope lock;
    edit(*g);
  }
  g->BuildVisibleNotes();
  e->ContentChanged();
}

}  // namespace

void TEventEditForm::QuickLegato(int32_t variant) {
  // A variant outside 0 to 2 takes the nearest valid factor instead of reading past the table.
  const double f = kLegatoFactors[std::clamp(variant, 0, 2)];
  RunNoteCommand(this, "legato", NoteUndoKind, [f](TNoteGrid& g) { LegatoNotes(g.Notes, g.IdLow, f, MinNoteLength); });
}

void TEventEditForm::QuickQuantize(bool startsOnly) {
  RunNoteCommand(this, startsOnly ? "quick quantize start times" : "quick quantize", NoteUndoKind,
                 [this, startsOnly](TNoteGrid& g) {
                   // The snap gets an empty shift state, not the keys held at the moment of the
                   // command.
                   QuantizeNotes(g.Notes, g.IdLow, g.IdHigh, startsOnly,
                                 [this](int32_t t) { return SnapTick(t, TShiftState{}); }, SnapSize());
                 });
}

void TEventEditForm::Glue() {
  RunNoteCommand(this, "glue", NoteUndoKind, [](TNoteGrid& g) { GlueNotes(g.Notes, g.IdLow); });
}

void TEventEditForm::QuickChop() {
  // Pieces are never shorter than a quarter step: with 24 ticks per step, a snap of 1 chops into 6
  // ticks.
  const int32_t chop = std::max(SnapSize(), TicksPerStep / 4);
  RunNoteCommand(this, "quick chopping", NoteUndoKind,
                 [chop](TNoteGrid& g) { ChopNotes(g.Notes, g.IdLow, g.IdHigh, chop); });
}

void TEventEditForm::SetColorOfSelected() {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes) return;
  {
    TSongLockScope lock;
    SetNotesColour(g->Notes, g->IdLow, g->IdHigh, ColorGroup);
  }
  // With notes selected, this also rebuilds the visible notes and repaints, so the new colour
  // shows.
  DeselectAll(false);
}

void TEventEditForm::SetMuted(bool muted) {
  RunNoteCommand(this, muted ? "mute" : "unmute", NoteUndoKind,
                 [muted](TNoteGrid& g) { SetNotesMuted(g.Notes, g.IdLow, g.IdHigh, muted); });
}

void TEventEditForm::SetGroup(bool group) {
  RunNoteCommand(this, group ? "group" : "ungroup", NoteUndoKind,
                 [group](TNoteGrid& g) { GroupNotes(g.Notes, g.IdLow, g.IdHigh, group); });
}

void TEventEditForm::DiscardLengths() {
  // A snap of one tick asks for length 0; a coarser snap gives the notes its own size.
  const int32_t length = SnapSize() == 1 ? 0 : SnapSize();
  RunNoteCommand(this, "", NoteUndoKind,
                 [length](TNoteGrid& g) { SetNotesLength(g.Notes, g.IdLow, g.IdHigh, length); });
}

// Moves the notes by dt units in time and dk keys. Bit 1 of flags (value 2) rotates; bit 0
// reverses what Alt means for the time unit.
void TEventEditForm::ShiftItems(int32_t dt, int32_t dk, int32_t flags, TShiftState shift) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes) return;
  const bool rotate = (flags & 2) != 0;
  const std::string word = dt == 0 ? "transpose" : rotate ? "rotate" : "shift";
  // Exactly one of Alt and bit 0 selects pixels, otherwise dt counts snap steps. A dt of 2 is 7
  // ticks at 3.5 ticks per pixel, or 48 with a snap of 24. A pixel counts as at least one tick, so
  // a nonzero dt cannot round to 0.
  if (((shift & ssAlt) != 0) != ((flags & 1) != 0))
    dt = int32_t(std::nearbyint(dt * std::max(View.TicksPerPixel, 1.0)));
  else
    dt *= SnapSize();
  MakeCurrentEditor(this);
  SaveUndo(UndoPrefix + word + " " + ItemWord, ItemUndoKind);
  int32_t first = 0, last = 0;
  bool moved;
  {
    TSongLockScope lock;
    moved = ShiftNotes(g->Notes, g->IdLow, g->IdHigh, dt, dk, rotate, g->HighestRow, TicksPerBar, first, last);
  }
  g->BuildVisibleNotes();
  ContentChanged();
  // ShiftNotes fills first and last, and the view follows them. A pure transpose leaves the
  // horizontal scroll alone.
  if (moved && dt != 0) {
    ScrollToShow(first, last, 1.0 / 32);
    if (MainForm) MainForm->SetHintBarText(FormatSongPosition(first, TicksPerBar, false));
  }
}

// Opens or removes the span from start to end in whatever the editor shows: notes, clips or one
// lane's events, along with its markers. An empty or reversed span does nothing.
void TEventEditForm::InsertDeleteSpace(int32_t start, int32_t end, bool noSlice, bool remove) {
  if (end <= start) return;
  TNoteGrid* g = SyncNoteGrid();
  DeselectAll(false);
  TPLRecChannel* clips = Kind == kPlaylistEditor ? SongPlaylist : nullptr;
  {
    // Mixer lock first, then song lock, as in SwapSegments. Code that needs both has to keep this
    // order, or two threads could each wait for the other.
    TMixerLockScope mixer;
    TSongLockScope song;
    if (g && g->Notes) {
      // An item across start is cut so that only its later part is affected. The cut at end is
      // needed only for removal, to keep what lies beyond the span. With noSlice such items are
      // left whole.
      if (!noSlice) {
        SliceNotesAt(g->Notes, g->IdLow, g->IdHigh, start);
        if (remove) SliceNotesAt(g->Notes, g->IdLow, g->IdHigh, end);
      }
      InsertDeleteSpanOfNotes(g->Notes, g->IdLow, g->IdHigh, start, end, remove);
    }
    if (clips) {
      // DeselectAll above handles only the piano roll's notes, so the clips are deselected
      // separately.
      clips->DeselectAll();
      if (!noSlice) {
        SliceClipsAt(*clips, start);
        if (remove) SliceClipsAt(*clips, end);
      }
      InsertDeleteSpanOfNotes(clips, 0, kLaneClipIdHigh, start, end, remove);
    }
    if (LaneEvents && Kind == kEventEditor) InsertDeleteSpanOfEvents(LaneEvents, EditorKey, start, end, remove);
    if (Marks.List) InsertDeleteSpanOfMarkers(*Marks.List, start, end, remove);
  }
  SortTimeMarkers();
  if (g) g->BuildVisibleNotes();
  ContentChanged();
}

void TEventEditForm::SwapSegments(int32_t a, int32_t b, int32_t c) {
  // The segments are a to b and b to c, and both must be at least one tick long.
  if (!(a < b && b < c)) return;
  TNoteGrid* g = SyncNoteGrid();
  DeselectAll(false);
  TPLRecChannel* clips = Kind == kPlaylistEditor ? SongPlaylist : nullptr;
  {
    TMixerLockScope mixer;
    TSongLockScope song;
    if (g && g->Notes) SwapSegmentsOfNotes(g->Notes, g->IdLow, g->IdHigh, a, b, c);
    if (clips) {
      // A clip across a segment's edge goes in pieces, each with its own segment.
      clips->DeselectAll();
      // Unlike the clips, the piano roll's notes are not cut at the edges before the swap.
      for (const int32_t edge : {a, b, c}) SliceClipsAt(*clips, edge);
      SwapSegmentsOfNotes(clips, 0, kLaneClipIdHigh, a, b, c);
    }
    if (LaneEvents && Kind == kEventEditor) SwapSegmentsOfEvents(LaneEvents, EditorKey, a, b, c);
    // Only the playlist swaps its markers here, whereas InsertDeleteSpace edits them in whichever
    // editor has a list.
    if (Kind == kPlaylistEditor && Marks.List) SwapSegmentsOfMarkers(*Marks.List, a, b, c);
  }
  SortTimeMarkers();
  if (g) g->BuildVisibleNotes();
  ContentChanged();
}

bool TEventEditForm::GlueNeighbour(int32_t edge) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes || g->HotIndex < 0 || g->HotIndex >= g->Notes->Count) return false;
  // Looked up before the undo step is saved, so a note without neighbours leaves no empty step
  // behind.
  const std::vector<int> neighbours = GlueNeighboursOf(g->Notes, g->HotIndex, edge == hzLeftEdge);
  if (neighbours.empty()) return false;
  MakeCurrentEditor(this);
  SaveUndo(UndoPrefix + "glue", NoteUndoKind);
  {
    TSongLockScope lock;
    GlueNeighbourNotes(g->Notes, g->HotIndex, neighbours, g->IdLow);
  }
  // The glued note may have moved in the container: the next hit test finds it again.
  g->HotIndex = -1;
  g->BuildVisibleNotes();
  ContentChanged();
  return true;
}

void TEventEditForm::FitToTempo() {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes) return;
  MakeCurrentEditor(this);
  SaveUndo(UndoPrefix + "fit to tempo", NoteUndoKind);
  // The notes already follow the song's tempo in ticks: fitting keeps them as they are.
  BeginWaitCursor();
  EndWaitCursor();
  ContentChanged();
}

bool TEventEditForm::DeselectAll(bool withUndo) {
  TNoteGrid* g = SyncNoteGrid();
  // With nothing selected there is no undo step and no repaint, and false tells the caller so. The
  // playlist gets false too, having no grid.
  if (!g || !g->Notes || g->Notes->CountSelected() == 0) return false;
  if (withUndo) SaveUndo(UndoPrefix + "deselect " + ItemWord, NoteUndoKind);
  g->Notes->DeselectAll();
  g->BuildVisibleNotes();
  RepaintPanels(false);
  return true;
}

// ---- edit commands --------------------------------------------------------------------------

TNoteRecChannel* TEventEditForm::EditedItems(int32_t& low, int32_t& high) {
  // Gives the edit commands one note container and id range for both the piano roll and the
  // playlist. The event editor gets null and leaves low and high untouched; a piano roll without a
  // channel also gets null, though its range is filled in.
  if (TNoteGrid* g = SyncNoteGrid()) {
    low = g->IdLow;
    high = g->IdHigh;
    return g->Notes;
  }
  if (Kind != kPlaylistEditor) return nullptr;
  // Every clip with a source is in the playlist's range.
  low = 0;
  high = INT32_MAX;
  return SongPlaylist;
}

bool TEventEditForm::GetNotesBounds(int32_t& first, int32_t& last) {
  int32_t low = 0, high = 0;
  TNoteRecChannel* items = EditedItems(low, high);
  if (!items) return false;
  const uint8_t mask = NoteSelectionMask(items, low, high);
  first = INT32_MAX;
  last = INT32_MIN;
  for (int i = 0; i < items->Count; ++i) {
    const TNoteEvent* n = items->Note(i);
    if (!IsTakenNote(n, low, high, mask)) continue;
    first = std::min(first, n->Pos);
    last = std::max(last, GetNoteEnd(n));
  }
  // If no note was taken, first is still INT32_MAX and last INT32_MIN, so the answer is false and
  // neither may be used.
  return first <= last;
}

bool TEventEditForm::SelectClipsInTimeSelection() {
  if (!SongPlaylist) return false;
  // Clips selected by hand take precedence: the time selection is applied only when none are.
  if (Sel.Exists() && NoteSelectionMask(SongPlaylist, 0, INT32_MAX) == 0) {
    TSongLockScope lock;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      TPLEvent* c = SongPlaylist->Item(i);
      // Touching is not overlapping. For a selection from 384 to 768, a clip ending at 384 stays
      // out and one starting at 700 is taken.
      if (c->Id() >= 0 && c->Pos < Sel.End && GetNoteEnd(c) > Sel.Start) c->FlagsByte |= kNoteSelected;
    }
  }
  return NoteSelectionMask(SongPlaylist, 0, INT32_MAX) != 0;
}

void TEventEditForm::CutOrCopyClips(bool cut, bool deleteOnly) {
  int32_t low = 0, high = 0;
  if (Kind != kPlaylistEditor || !EditedItems(low, high)) return;
  const bool removing = cut || deleteOnly;
  // The time selection takes the clips it overlaps.
  if (Sel.Exists() && !SelectClipsInTimeSelection()) return;
  if (removing) {
    // What goes flashes out where it was.
    const uint8_t mask = NoteSelectionMask(SongPlaylist, low, high);
    if (ClipLanes)
      for (int i = 0; i < SongPlaylist->Count; ++i)
        if (IsTakenNote(SongPlaylist->Item(i), low, high, mask)) ClipLanes->FlashClip(*SongPlaylist->Item(i));
    SaveUndo(UndoPrefix + (deleteOnly ? "delete" : "cut") + " " + ItemWord, ItemUndoKind);
  }
  {
    TSongLockScope lock;
    if (!deleteOnly) ResetInternalClipboard(ClipboardKind);
    // A plain delete passes no target and skips the reset above, so the clipboard keeps what it
    // held.
    TakeNotes(SongPlaylist, low, high, deleteOnly ? nullptr : &InternalClipboard.Playlist, removing);
  }
  // A copy leaves the song unchanged, but the time selection may have selected clips, so the lanes
  // are redrawn.
  if (removing) ContentChanged();
  else if (ClipLanes) ClipLanes->Invalidate();
}

// Both flags false means copy; deleteOnly wins over cut. Notes and clips go through TakeNotes,
// while lane events are copied and removed by hand below.
void TEventEditForm::CopyCutDelete(bool cut, bool deleteOnly) {
  const bool removing = cut || deleteOnly;
  const std::string undoName = UndoPrefix + (deleteOnly ? "delete" : "cut") + " " + ItemWord;
  if (TNoteGrid* g = SyncNoteGrid()) {
    if (!g->Notes) return;
    // The time selection only picks notes when none are selected. If it covers none, the command
    // ends before saving an undo step or resetting the clipboard.
    if (Sel.Exists() && NoteSelectionMask(g->Notes, g->IdLow, g->IdHigh) == 0) {
      ApplySelectionToNotes();
      if (NoteSelectionMask(g->Notes, g->IdLow, g->IdHigh) == 0) return;
    }
    if (removing) SaveUndo(undoName, ItemUndoKind);
    // The flash goes by note index, so it has to come before TakeNotes changes the container.
    if (removing && PianoPanel) {
      // What goes flashes out where it was.
      const uint8_t mask = NoteSelectionMask(g->Notes, g->IdLow, g->IdHigh);
      for (int i = 0; i < g->Notes->Count; ++i)
        if (IsTakenNote(g->Notes->Note(i), g->IdLow, g->IdHigh, mask)) PianoPanel->FlashNote(i, 0, false);
      PianoPanel->InvalidateFlashes();
    }
    {
      TSongLockScope lock;
      if (!deleteOnly) ResetInternalClipboard(ClipboardKind);
      TakeNotes(g->Notes, g->IdLow, g->IdHigh, deleteOnly ? nullptr : &InternalClipboard.Notes, removing);
    }
    g->BuildVisibleNotes();
    if (removing) ContentChanged();
    return;
  }
  if (Kind == kPlaylistEditor) {
    CutOrCopyClips(cut, deleteOnly);
    return;
  }
  if (Kind != kEventEditor || !LaneEvents) return;
  // Without a time selection the whole content is taken.
  int32_t a = 0, b = ContentLength;
  if (Sel.Exists()) {
    a = Sel.Start;
    b = Sel.End;
  }
  const int32_t id = EditorKey;
  int32_t low = 0, high = 0;
  uint8_t flags = 0;
  GetEventRange(id, low, high, flags);
  const bool isFloat = flags & EVF_Float;
  if (removing) SaveUndo(undoName, ItemUndoKind);
  {
    TSongLockScope lock;
    if (!deleteOnly) {
      ResetInternalClipboard(kEventsClipboard);
      for (int i = 0; i < LaneEvents->Count; ++i) {
        const TRecEvent* e = LaneEvents->GetEventAtPos(i);
        // Positions are stored relative to a, so Paste can place them by adding its own start.
        if (e->Id == id && e->Pos >= a && e->Pos < b) InternalClipboard.Ctrl.Append(e->Pos - a, id, e->Value);
      }
      // Non-float values are scaled by this id's range here and scaled back by the target id's
      // range in Paste, which lets them go to a control with another range.
      if (!isFloat) InternalClipboard.Ctrl.ScaleValues(low, high, true);
      // The length of the span, not of its events, so empty time at the end is pasted too.
      InternalClipboard.CtrlLength = b - a;
    }
    if (removing) {
      for (int i = 0; i < LaneEvents->Count; ++i) {
        TRecEvent* e = LaneEvents->GetEventAtPos(i);
        if (e->Id != id) continue;
        // An Id of -1 marks an event for DeleteMarked below. With a 96 and b 192, an event at 100
        // goes and one at 240 moves to 144.
        if (e->Pos >= a && e->Pos <= b - 1) e->Id = -1;
        else if (RelocateEvents && e->Pos >= b) e->Pos -= b - a;
      }
      LaneEvents->TRecChannel::DeleteMarked();
      LaneEvents->SortByPos();
    }
  }
  if (removing) ContentChanged();
}

void TEventEditForm::Paste(int32_t at, bool withUndo) {
  if (InternalClipboard.ContentKind != ClipboardKind) return;
  // The piano roll pastes notes into its grid, the playlist clips into the song's clip list;
  // both keep the clipboard's place within the bar and its keys (tracks).
  TNoteGrid* g = SyncNoteGrid();
  int32_t itemLow = 0, itemHigh = 0;
  if (TNoteRecChannel* items = EditedItems(itemLow, itemHigh); items || g) {
    if (!items || ClipboardKind != (g ? kNotesClipboard : kClipsClipboard)) return;
    // This is the clipboard itself, not a copy: the channel and position changes below stay in it.
    // A later paste still lands right because d is read afresh from its first note.
    TNoteRecChannel& clip = g ? static_cast<TNoteRecChannel&>(InternalClipboard.Notes) : InternalClipboard.Playlist;
    if (withUndo) SaveUndo(UndoPrefix + "paste", NoteUndoKind);
    {
      TSongLockScope lock;
      items->DeselectAll();
      // The upper 16 bits of the grid's IdLow are its channel, so notes copied elsewhere join the
      // channel being edited.
      if (g)
        for (int i = 0; i < clip.Count; ++i) clip.Note(i)->Channel = static_cast<uint16_t>(uint32_t(g->IdLow) >> 16);
      if (clip.Count > 0) {
        const int32_t d = clip.Note(0)->Pos;
        // The default place is a bar line at the view's left edge plus the first note's offset in
        // its bar. With 384-tick bars, the edge at 768 and a first note at 400, the paste goes to
        // 784.
        if (at == kDefaultPaste) {
          const int32_t bar = std::max(TicksPerBar, 1);
          const int64_t left = std::max<int64_t>(0, int64_t(std::ceil(View.TickAt(0) / bar)) * bar);
          at = ClampToInt32(left + d % bar);
        }
        clip.ShiftEvents(at - d);
        // A paste that would only cover the same items again goes one step later.
        bool allCollide = true;
        for (int i = 0; i < clip.Count && allCollide; ++i)
          allCollide = items->FindOverlap(clip.Note(i), clip.Note(i)->Id(), clip.Note(i)->Id()) >= 0;
        // The check stops at the first note that has room, and the extra step is made once,
        // without testing the new place.
        if (allCollide) clip.ShiftEvents(TicksPerStep);
        // As the old selection was cleared, the pasted notes of this editor's range end up as the
        // only ones selected. Duplicate relies on this to scroll to them.
        for (int i = 0; i < clip.Count; ++i) {
          TNoteEvent* n = clip.Note(i);
          n->FlagsByte = static_cast<uint8_t>(IsBetween(n->Id(), itemLow, itemHigh) ? n->FlagsByte | kNoteSelected
                                                                            : n->FlagsByte & ~kNoteSelected);
        }
        items->AddEvents(&clip, 1);
      }
    }
    if (g) g->BuildVisibleNotes();
    ContentChanged();
    return;
  }
  if (Kind != kEventEditor || !LaneEvents || ClipboardKind != kEventsClipboard) return;
  const int32_t length = InternalClipboard.CtrlLength;
  // Events are pasted into the time selection, not at the given position. A missing selection
  // becomes 0 to length and a longer one shrinks to length; a shorter one stays and cuts off the
  // paste.
  if (!Sel.Exists()) SetTimeSelection(0, length, false);
  else if (Sel.End - Sel.Start > length) SetTimeSelection(Sel.Start, Sel.Start + length, false);
  if (withUndo) SaveUndo(UndoPrefix + "paste", 1);
  const int32_t s = Sel.Start, e = Sel.End, id = EditorKey;
  int32_t low = 0, high = 0;
  uint8_t flags = 0;
  GetEventRange(id, low, high, flags);
  {
    TSongLockScope lock;
    // Makes room by shifting this id's events from s by the selection's length, before the old
    // ones in the span are marked.
    if (RelocateEvents) LaneEvents->ShiftEventsOfIds(id, id, s, e - s);
    const int64_t to = std::min<int64_t>(int64_t(s) + length, e);
    for (int i = 0; i < LaneEvents->Count; ++i) {
      TRecEvent* ev = LaneEvents->GetEventAtPos(i);
      if (ev->Id == id && ev->Pos >= s && ev->Pos <= to) ev->Id = -1;
    }
    LaneEvents->SortByPos();
    // Id, scale and position are changed on a copy, so the clipboard can be pasted again under
    // another id.
    TCtrlRecChannel copy;
    copy.Assign(&InternalClipboard.Ctrl);
    copy.SetEventIds(id);
    if (!(flags & EVF_Float)) copy.ScaleValues(low, high, false);
    copy.ShiftEvents(s);
    // Drops the events that a selection shorter than the clipboard has no room for.
    for (int i = 0; i < copy.Count; ++i)
      if (copy.GetEventAtPos(i)->Pos > e) copy.GetEventAtPos(i)->Id = -1;
    copy.TRecChannel::DeleteMarked();
    LaneEvents->AddEvents(&copy, 0);
    LaneEvents->TRecChannel::DeleteMarked();
  }
  ContentChanged();
}

// Copies and pastes at once; Paste is told to save no undo step, so the one saved here covers the
// whole command. The clipboard's former content is replaced.
void TEventEditForm::Duplicate() {
  SaveUndo(UndoPrefix + "duplicate " + ItemWord, ItemUndoKind);
  int32_t low = 0, high = 0;
  TNoteRecChannel* items = EditedItems(low, high);
  int32_t first = 0, last = 0;
  bool bounds = false;
  if (items) {
    if (NoteSelectionMask(items, low, high) == 0 && Sel.Exists()) {
      if (Kind == kPlaylistEditor) SelectClipsInTimeSelection();
      else ApplySelectionToNotes();
    }
    bounds = GetNotesBounds(first, last);
    if (!bounds) return;
  }
  CopyCutDelete(false, false);
  int32_t p;
  if (Sel.Exists()) {
    // The copy keeps its offset inside the selection: for 0 to 384 with the first note at 48 it
    // goes to 432. This has to be worked out before the selection moves on.
    p = Sel.End + (bounds ? first - Sel.Start : 0);
    // Paste places events by the selection, so it must already have moved.
    ShiftTimeSelection(1);
  } else {
    p = bounds ? last : ContentLength;
  }
  Paste(p, false);
  if (items && GetNotesBounds(first, last)) ScrollToShow(first, last, 1.0 / 32);
}

}  // namespace kw

// ---- the wheel's note edits -------------------------------------------------------------------

namespace kw {

namespace {

// The note byte (of bytes 16..23) each note column edits: pan, velocity, release, mod X, mod Y,
// fine pitch.
constexpr int kColumnByte[6] = {4, 5, 2, 6, 7, 0};

}  // namespace

// False means the wheel was not used here. A held mouse capture replaces the need for Shift or
// Alt, but then only selected notes are edited, always in the current note column.
bool TEventEditForm::WheelEditNotes(TShiftState shift, TPoint screen, int32_t delta) {
  const bool captured = GetCapture() != 0;
  if (!(shift & (ssShift | ssAlt)) && !captured) return false;
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes || delta == 0) return false;
  const TPoint c = ScreenToClient(screen);
  if (c.X < GridRect.Left || c.X >= GridRect.Right || c.Y < GridRect.Top || c.Y >= GridRect.Bottom) return false;
  const int32_t x = c.X - GridRect.Left, y = c.Y - GridRect.Top;
  // Windows counts 120 per wheel notch. 240 gives 2, and a finer wheel's -30 still gives -1.
  const int32_t notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);

  // The targets: the selection, else the note nearest the pointer (and every note as near, or
  // the nearest note's whole group).
  std::vector<int> targets;
  const uint8_t mask = NoteSelectionMask(g->Notes, g->IdLow, g->IdHigh);
  if (mask) {
    for (int i = 0; i < g->Notes->Count; ++i)
      if (IsTakenNote(g->Notes->Note(i), g->IdLow, g->IdHigh, mask)) targets.push_back(i);
  } else if (!captured) {
    g->BuildVisibleNotes();
    int32_t best = INT32_MAX;
    // The notes' Top and Bottom ignore the vertical scroll, so it is added to y; x is compared as
    // it is.
    const int32_t yy = y + g->View.VScroll;
    for (const TVisibleNote& v : g->Visible) {
      const int32_t dx = x < v.Left ? v.Left - x : (x >= v.Right ? x - v.Right + 1 : 0);
      const int32_t dy = yy < v.Top ? v.Top - yy : (yy >= v.Bottom ? yy - v.Bottom + 1 : 0);
      // The larger of the two gaps counts, and it is 0 inside a note. Overlapping notes under the
      // pointer therefore tie and are edited together.
      const int32_t d = std::max(dx, dy);
      if (d < best) {
        best = d;
        targets.clear();
      }
      if (d == best) targets.push_back(v.Index);
    }
    // Group 0 means ungrouped. The first target decides: its group replaces the other notes found
    // just as near.
    if (!targets.empty() && g->Notes->Note(targets[0])->Group != 0) {
      const uint16_t group = g->Notes->Note(targets[0])->Group;
      targets.clear();
      for (int i = 0; i < g->Notes->Count; ++i)
        if (g->Notes->Note(i)->Group == group && IsBetween(g->Notes->Note(i)->Id(), g->IdLow, g->IdHigh))
          targets.push_back(i);
    }
  }
  // Nothing to edit: the wheel scrolls as usual.
  if (targets.empty()) return false;

  if ((shift & ssShift) && !captured) {
    // A nudge in time: a pixel's worth of ticks per notch, wheel up earlier.
    const int32_t step = std::max(1, int32_t(std::ceil(View.TicksPerPixel)));
    int32_t dt = -notches * step;
    // Limits the move so that the earliest note stops at 0 and the spacing is kept. Notes at 10
    // and 100 nudged by -24 move by -10, to 0 and 90.
    for (int i : targets) dt = std::max(dt, -g->Notes->Note(i)->Pos);
    SaveUndo(UndoPrefix + "shift " + ItemWord, NoteUndoKind);
    {
      TSongLockScope lock;
      for (int i : targets) g->Notes->Note(i)->Pos += dt;
      // Sorting can change the indices, so targets must not be used after this.
      g->Notes->SortByPos();
    }
  } else {
    const int32_t column = NoteColumn >= 0 && NoteColumn < 6 ? NoteColumn : 0;
    const int32_t d = 4 * notches;
    std::string caption = NoteParamLanes[column].Name;
    for (char& ch : caption) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    SaveUndo(UndoPrefix + (d > 0 ? "increase " : "decrease ") + caption, NoteUndoKind);
    TSongLockScope lock;
    for (int i : targets) {
      uint8_t& b = g->Notes->Note(i)->ParamBytes()[kColumnByte[column]];
      // The sum is an int, so it is limited before it goes back into the byte and cannot wrap
      // around.
      b = uint8_t(std::clamp(b + d, 0, NoteParamLanes[column].Maximum));
      // The grid's Template ends up with the value of the last target.
      g->Template.ParamBytes()[kColumnByte[column]] = b;
    }
  }
  g->BuildVisibleNotes();
  ContentChanged();
  return true;
}

}  // namespace kw
