// The editor's time ruler: its picture (bar numbers, the time selection, the markers' tabs,
// the position icons), its mouse (select, move or adjust the selection, drag a marker by its
// handle, set the song position, zoom-select), the time selection and the marker operations.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "engine/PerformanceMode.h"
#include "engine/SongTransport.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinInput.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "core/AllTools.h"
#include "song/NoteRecChannel.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/PerformanceView.h"

namespace kw {

namespace {

// The ruler's fonts at the editor's scale: bar numbers, every fourth emphasized, the markers'
// names and the kind glyphs.
struct TRulerFonts {
  TQuickFont Bar, BarEmph, Marker, Glyph;
  float Scale = 0;
  void Prepare(float scale) {
    // Setting the same scale again does nothing, so both measuring and painting can call this each
    // time. The zero start value makes the first call with a real scale set all four fonts.
    if (scale == Scale) return;
    Scale = scale;
    Bar.SetName("P_Small");
    BarEmph.SetName("P_SmallBold");
    Marker.SetName("P_Small");
    Glyph.SetName("P_QmGlyphs");
    Bar.SetHeight(9 * scale);
    BarEmph.SetHeight(9 * scale);
    Marker.SetHeight(9 * scale);
    Glyph.SetHeight(11 * scale);
  }
};
// One instance serves MeasureMarkers and PaintRuler, so a tab is measured with the same fonts that
// later draw it.
TRulerFonts& RulerFonts() {
  static TRulerFonts fonts;
  return fonts;
}

constexpr TCursor kMoveCursor = 12;                  // the program's move cursor
constexpr uint32_t kRulerScrollerColour = 0x5A554C;  // the time scroller's (0x00BBGGRR)
constexpr uint32_t kRulerToolbarColour = 0x2B261D;
constexpr uint32_t kRulerTextColour = 0xFFD0D4D8;  // pixel order

// Packs a code into three UTF-8 bytes, which is right for 0x0800 to 0xFFFF only. For example
// 0xE001 gives 0xEE, 0x80, 0x81.
std::string GlyphText(uint32_t code) {
  std::string s;
  s += char(0xE0 | (code >> 12));
  s += char(0x80 | ((code >> 6) & 0x3F));
  s += char(0x80 | (code & 0x3F));
  return s;
}

}  // namespace

// ---- time selection -------------------------------------------------------------------------

void TEventEditForm::SetTimeSelColor(uint32_t colour) {
  TimeSelColor = colour;
  // The first selection colour is softened towards grey, and others are scaled down and added to
  // mid grey. PaintRuler works from the raw TimeSelColor, not from this derived one.
  const uint32_t shown =
      colour == TimeSelColors[0] ? ColorBlend(colour, 0x848484, 24) : ColorAddSat(ColorScale(colour, 22), 0x808080);
  TimeSelDisplayColor = shown | 0xFF000000u;
  if (TimePanel) TimePanel->Invalidate();
}

// Replaces the time selection; callers pass -1, -1 to clear it. The old columns are invalidated
// before Sel is overwritten and the new ones after, so a shrinking or moving range leaves no stale
// pixels on the ruler.
void TEventEditForm::SetTimeSelection(int32_t start, int32_t end, bool markNotes) {
  if (Sel.Exists()) InvalidateTimeRange(Sel.Start, Sel.End);
  Sel.Set(start, end);
  // A start of -1 tells the playlist side that there is no selection.
  if (Kind == kPlaylistEditor) SetPlaylistTimeSelection(Sel.Exists() ? Sel.Start : -1, Sel.End);
  UpdatePlaybackRange();
  if (Sel.Exists()) InvalidateTimeRange(Sel.Start, Sel.End);
  // The note grid and the clip tracks mark their items in the range once they exist.
  (void)markNotes;
}

// Moves the selection by whole multiples of its own length, so 384..768 with direction 1 becomes
// 768..1152 and with -1 becomes 0..384. A further step back would start at -384 and is refused,
// leaving the selection as it was.
void TEventEditForm::ShiftTimeSelection(int32_t direction) {
  if (!Sel.Exists()) return;
  const int32_t length = Sel.End - Sel.Start;
  // Worked out in 64 bits so that the range test below sees the true value instead of an
  // overflowed one.
  const int64_t start = int64_t(Sel.Start) + int64_t(direction) * length;
  if (start < 0 || start + length > INT32_MAX) return;
  SetTimeSelection(int32_t(start), int32_t(start + length), true);
  ApplySelectionToNotes();
  // PlayRangeStart is read here, after SetTimeSelection has called UpdatePlaybackRange, so the
  // order of these calls matters.
  if (IsPlayingEditor()) SetSongPosition(8, PlayRangeStart.load());
  ScrollToShow(Sel.Start, Sel.End, 1.0 / 32);
}

// A negative edit position counts as 0, so callers get a usable tick even when none is set.
int32_t TEventEditForm::GetEditPosition(bool snap) const {
  int32_t pos = std::max(RoundTicks(View.EditPosition), 0);
  if (snap) pos = View.SnapTick(pos, false);
  return pos;
}

// Marks a selection in two steps: the first stores the anchor and clears the selection, the second
// spans from the anchor to pos. The End key uses it this way, with key down as the first step and
// key up as the second.
void TEventEditForm::MarkSelection(int32_t pos, bool second) {
  // 0x7FFFFFFF means that the caller gives no position and wants the snapped edit position.
  if (pos == 0x7FFFFFFF) pos = GetEditPosition(true);
  if (!second) {
    Sel.Anchor = pos;
    SetTimeSelection(-1, -1, false);
    return;
  }
  const int32_t anchor = Sel.Anchor;
  // A second step without an anchor, or on the anchor itself, leaves no selection. With the anchor
  // at 96, a pos of 480 marks a range and a pos of 96 clears it.
  if (anchor < 0 || pos == anchor) SetTimeSelection(-1, -1, false);
  else SetTimeSelection(anchor, pos, true);
  Sel.Anchor = -1;
}

// Gives the selection, or a fallback chosen by flags. While a zoom tool is active the selection is
// passed over and the result is false, even though a fallback may still have filled start and end.
// Without a fallback flag both stay untouched.
bool TEventEditForm::GetSelectionRange(int32_t& start, int32_t& end, int32_t flags) const {
  const bool zooming = TempTool == etZoom || Tool == etZoom;
  if (Sel.Exists() && !zooming) {
    start = Sel.Start;
    end = Sel.End;
    return true;
  }
  // Flag 4 wins over flag 2: it gives the whole content, while 2 gives 0 and -1, an end the caller
  // must interpret itself.
  if (flags & 4) {
    start = 0;
    end = ContentLength;
  } else if (flags & 2) {
    start = 0;
    end = -1;
  } else {
    return false;
  }
  return !zooming;
}

void TEventEditForm::ApplySelectionToNotes() {
  SelectionMarkMode = 0;
  // The piano roll selects the channel's notes the time selection overlaps (the clip tracks
  // do the same with clips once they exist).
  TNoteGrid* g = SyncNoteGrid();
  // Without a selection the notes keep their flags; clearing the time selection does not deselect
  // them.
  if (!g || !g->Notes || !Sel.Exists()) return;
  {
    // The song lock covers only the flag changes. It is released before BuildVisibleNotes, which
    // keeps the locked stretch short.
    TSongLockScope lock;
    for (int i = 0; i < g->Notes->Count; ++i) {
      TNoteEvent* n = g->Notes->Note(i);
      if (!IsBetween(n->Id(), g->IdLow, g->IdHigh)) continue;
      // Touching is not overlapping: for a selection of 96..192 a note ending at 96 or starting at
      // 192 stays out, while one from 90 to 100 is in. Notes of the channel outside the range lose
      // their selected flag.
      const bool inside = n->Pos < Sel.End && GetNoteEnd(n) > Sel.Start;
      n->FlagsByte = static_cast<uint8_t>(inside ? n->FlagsByte | kNoteSelected : n->FlagsByte & ~kNoteSelected);
    }
  }
  g->BuildVisibleNotes();
}

void TEventEditForm::SaveSelectionUndo() { SaveUndo(UndoPrefix + ItemWord + " selection", NoteUndoKind); }

void TEventEditForm::InvalidateTimeRange(int32_t a, int32_t b) {
  if (!TimePanel) return;
  // The ends may come in either order. One extra pixel on the left and two on the right cover
  // rounding and the edge columns, and the result is then clipped to the panel.
  const int32_t x0 = View.PixelOf(std::min(a, b)) - 1, x1 = View.PixelOf(std::max(a, b)) + 2;
  TimePanel->InvalidateRect({std::max(x0, 0), 0, std::min(x1, TimePanel->Width()), TimePanel->Height()});
  // The lanes invalidate the same columns once they exist.
}

// ---- markers ------------------------------------------------------------------------------

int32_t TEventEditForm::RulerHeight() const {
  const int32_t bar = Metrics().ScaleInt(21);
  // Having a marker switches the ruler to the taller layout, so adding the first or deleting the
  // last one can change the height. MeasureMarkers checks for that.
  if (Marks.Count() > 0) return EditorMetrics.TimePanelMarked;
  return std::max(EditorMetrics.TimePanelHeight, RoundTicks(41 * double(Metrics().Scale)) - bar);
}

void TEventEditForm::SortTimeMarkers() {
  Marks.Sort();
  MarkersMoved();
}

void TEventEditForm::MarkersMoved() {
  // The engine takes what it reads of the song's markers under its locks; the measuring and
  // the window's new layout come after them.
  if (Kind == kPlaylistEditor && Marks.List) {
    // The view takes over the new song start before anything is repainted, because pixel positions
    // and bar numbers are worked out from it.
    const bool startMoved = SongMarkersChanged();
    View.SongStart = SongStartOffset;
    if (startMoved) RepaintPanels(false);
  }
  if (Kind == kPianoRoll || Kind == kEventEditor) UpdateLength(1);
  if (Kind == kPlaylistEditor) {
    MeasureMarkers();
  } else {
    // Several editors can show the same marker list, and each keeps its own tag widths, so all
    // that share the list measure again.
    for (TEventEditForm* e : OpenEditors)
      if (e->Marks.List == Marks.List) e->MeasureMarkers();
  }
}

void TEventEditForm::MeasureMarkers() {
  TRulerFonts& f = RulerFonts();
  f.Prepare(Metrics().Scale);
  const int32_t h = EditorMetrics.TimeMarkerRow;
  MarkerTagWidths.assign(size_t(Marks.Count()), 0);
  for (int32_t i = 0; i < Marks.Count(); ++i) {
    int32_t w = 0, th = 0;
    f.Marker.MeasureText(Marks.Text(i, false), w, th, QF_NO_PREFIX);
    const int32_t kind = Marks.At(i).Kind;
    // Only kinds 1 to 6 have a glyph. PaintRuler makes the same test, and the two must agree or
    // the text would not fit its tab.
    if (kind >= 1 && kind <= 6) {
      int32_t gw = 0;
      f.Glyph.MeasureText(GlyphText(kMarkerGlyphBase + uint32_t(kind)), gw, th, QF_NO_PREFIX);
      w += gw;
    }
    // The text and glyph get 0.6 of a row as padding, and the total is capped at 512 scaled
    // pixels. With a row of 20, a 30 pixel text gives a 42 pixel tab.
    MarkerTagWidths[size_t(i)] =
        std::min(Metrics().ScaleInt(512), std::max(RoundTicks(h * 0.55), w + RoundTicks(h * 0.6)));
  }
  const int32_t height = RulerHeight();
  // The layout is redone only when the height really differs, and not while the panel is at most
  // one pixel wide.
  if (TimePanel && TimePanel->Height() != height && TimePanel->Width() > 1) LayoutPanels();
  if (TimePanel) TimePanel->Invalidate();
}

void TEventEditForm::AddTimeMarker(int32_t pos, const std::string& name, int32_t kind) {
  Marks.Add(pos, name, kind);
  SortTimeMarkers();
  SetProjectModified(true);
}

void TEventEditForm::AddMarkersEvery(const std::string& name, int32_t start, int32_t step, int32_t end) {
  // When no marker was added the project is not flagged as modified.
  if (Marks.AddEvery(name, start, step, end) == 0) return;
  SortTimeMarkers();
  SetProjectModified(true);
}

// Both name and pos are also results. If a marker already stands at the position, name receives
// its text and pos becomes 0x7FFFFFFF to say that nothing was added; otherwise they hold the new
// marker's unique name and its tick.
void TEventEditForm::AddAutoMarker(std::string& name, int32_t& pos, bool toggle) {
  if (pos == 0x7FFFFFFF) pos = GetEditPosition(true);
  const int32_t at = Marks.IndexExactlyAt(pos);
  if (at >= 0) {
    // The text is copied out before the marker may be deleted.
    name = Marks.Text(at, false);
    pos = 0x7FFFFFFF;
    if (toggle) DeleteMarker(at);
    return;
  }
  // The undo step is saved before the list changes, so that it holds the markers without the new
  // one.
  SaveUndo(UndoPrefix + "auto marker", MarkerUndoKind);
  if (name.empty()) name = "Auto";
  name = Marks.UniqueName(name);
  AddTimeMarker(pos, name, 0);
}

void TEventEditForm::DeleteMarker(int32_t index) {
  // An index that is out of range, such as the -1 of a failed search, is ignored.
  if (index < 0 || index >= Marks.Count()) return;
  Marks.Delete(index);
  SortTimeMarkers();
  SetProjectModified(true);
}

int32_t TEventEditForm::TakeMarkerOfKind(bool del, int32_t kind) {
  const int32_t pos = Marks.TakeOfKind(del, kind);
  if (pos >= 0) SortTimeMarkers();
  return pos;
}

int32_t TEventEditForm::MarkerAtPixel(int32_t x, int32_t y, bool& onHandle) const {
  onHandle = false;
  if (!TimePanel || Marks.Count() == 0 || y < TimePanel->Height() - EditorMetrics.TimeMarkerRow) return -1;
  // Searches from the last marker to the first. PaintRuler draws in the opposite direction, so
  // where tabs overlap the one on top is hit.
  for (int32_t i = Marks.Count(); i-- > 0;) {
    const int32_t left = View.PixelOf(Marks.At(i).Pos);
    // The widths can lag behind the list until MeasureMarkers has run; a marker without one counts
    // as one row height wide.
    const int32_t w = i < int32_t(MarkerTagWidths.size()) ? MarkerTagWidths[size_t(i)] : EditorMetrics.TimeMarkerRow;
    if (x < left || x >= left + w) continue;
    // The handle: the first glyph-wide part of the tag.
    onHandle = x < left + std::max(EditorMetrics.TimeMarkerRow / 2, 4);
    return i;
  }
  return -1;
}

// ---- picture ------------------------------------------------------------------------------

void TEventEditForm::TimePanelPaint(TObject*) {
  if (TDIB* dib = TimePanel->Canvas().DIB) PaintRuler(*dib, {0, 0, TimePanel->Width(), TimePanel->Height()});
}

// Paints back to front: background, play start marker, bar lines and numbers, marker tabs, then
// the position icons. Later steps cover earlier ones, so their order decides what stays visible.
void TEventEditForm::PaintRuler(TDIB& dib, const TRect& area) {
  const TDispMetrics& m = Metrics();
  TRulerFonts& fonts = RulerFonts();
  fonts.Prepare(m.Scale);
  const int32_t w = area.Width(), h = area.Height();
  const uint32_t ruler = ColorAdd(ColorBlend(kRulerScrollerColour, GridColor, 160), -25);
  const uint32_t selected = ColorAdd(ColorBlend(GridColor, TimeSelColor, 64), -44);
  const int32_t markerRow = Marks.Count() > 0 ? EditorMetrics.TimeMarkerRow : 0;
  // One part of the background (left to right, in pixels) in a colour.
  auto background = [&](int32_t left, int32_t right, uint32_t colour) {
    if (right <= left) return;
    const uint32_t derived = ColorScale(ColorAdd(colour, 16), 88);
    const uint32_t fill = SwapRBOpaque(ColorBlend(colour, derived, 210));
    dib.FillRect({left, 0, right, h}, fill, 256);
    dib.VerticalGradient({left, 0, right, h - markerRow}, SwapRBOpaque(ColorAdd(colour, 6)), fill, 256, 0);
    // Before the song's start a darker upper part.
    const int32_t startX = View.PixelOf(View.SongStart);
    if (View.SongStart > 0 && startX > left)
      dib.FillRect({left, 0, std::min(right, startX), h - markerRow}, SwapRBOpaque(ColorAdd(colour, -4)), 256);
    // The marker row darkens downwards one pixel line at a time. With 15 lines the strength rises
    // from 1 * 120 / 16 = 7 to 15 * 120 / 16 = 112.
    for (int32_t i = 0; i < markerRow; ++i)
      dib.FillRect({left, h - markerRow + i, right, h - markerRow + i + 1}, 0xFF000000u,
                   (i + 1) * 120 / (markerRow + 1));
    dib.FillRect({left, h - 1, right, h}, SwapRBOpaque(ColorBlend(colour, kRulerToolbarColour, 96)), 256);
  };
  // Without a selection both edges stay at w, so the first background call paints the full width
  // and the other two return at once.
  int32_t s0 = w, s1 = w;
  if (Sel.Exists()) {
    s0 = std::clamp(View.PixelOf(Sel.Start), 0, w);
    s1 = std::clamp(View.PixelOf(Sel.End), 0, w);
  }
  background(0, s0, ruler);
  background(s0, s1, selected);
  background(s1, w, ruler);

  // The play start marker: a small triangle.
  if (PlayStartMarker >= 0 && PlayStartMarker != PlayRangeStart.load()) {
    const float x = float(View.PixelOf(PlayStartMarker)), s = float(m.ScaleInt(4));
    dib.FillDiscAA(0xFF80C0FFu, x, float(h - markerRow) - s, 0, s, 1);
  }

  // Bar numbers, every BarLabelEvery bars, every second one faded while dense.
  const int64_t bar = std::max(View.BarTicks, 1), every = std::max(View.BarLabelEvery, 1);
  // Starts 30 scaled pixels left of the panel, so that a number whose bar line has just scrolled
  // out still shows its remaining digits.
  const int64_t firstTick = int64_t(View.TickAt(-m.ScaleInt(30))) - View.SongStart;
  // Rounds down for ticks before the song's start too, where plain division would round towards
  // zero. With a bar of 384, tick -100 gives -((100 + 383) / 384) = -1.
  int64_t n = (firstTick >= 0 ? firstTick / bar : -((-firstTick + bar - 1) / bar));
  // Moves n down to a multiple of every, so the labelled bars stay the same while scrolling. With
  // every at 4, n = -1 has a remainder of 3 and becomes -4.
  n -= ((n % every) + every) % every;
  const int32_t textTop = std::max(0, (h - markerRow - RoundTicks(12 * double(m.Scale))) / 2);
  for (; n <= 9999; n += every) {
    const int32_t x = View.PixelOf(double(View.SongStart + n * bar));
    if (x > w + m.ScaleInt(2)) break;
    const int64_t number = n + 1;
    // Counts labels, not bars: with every at 4, bars 1 and 9 are full and bars 5 and 13 faded. The
    // test against 0 also holds for negative n, whose remainder can be -1.
    const bool faded = ((n / every) % 2) != 0;
    // Bars 1, 5, 9 and so on get the bold font.
    TQuickFont& font = number % 4 == 1 ? fonts.BarEmph : fonts.Bar;
    dib.FillRect({x, 0, x + 1, h - markerRow}, 0xFF000000u, 64);
    dib.DrawTextAt(font, std::to_string(number), x + m.ScaleInt(3), textTop, QF_NO_PREFIX | QF_VALIGN_TOP,
                   kRulerTextColour, faded ? 272 - View.LabelFade : 272);
  }

  // The markers' tabs in the marker row.
  if (markerRow > 0 && h >= markerRow) {
    const uint32_t tab = SwapRBOpaque(ColorAdd(ruler, -40));
    for (int32_t i = 0; i < Marks.Count(); ++i) {
      const int32_t x = View.PixelOf(Marks.At(i).Pos);
      // Stopping at the first marker beyond the right edge relies on the list being sorted by
      // position.
      if (x > w) break;
      const int32_t tw = i < int32_t(MarkerTagWidths.size()) ? MarkerTagWidths[size_t(i)] : markerRow;
      if (x + tw < 0) continue;
      const int32_t top = h - markerRow, slant = std::max(markerRow / 4, 1);
      dib.FillRect({x, top, x + tw - slant, h}, tab, 256);
      // Each of these columns starts one pixel lower than the one before, which cuts the tab's
      // upper right corner at a slant.
      for (int32_t k = 0; k < slant; ++k)
        dib.FillRect({x + tw - slant + k, top + k + 1, x + tw - slant + k + 1, h}, tab, 256);
      dib.FillRect({x, top, x + 1, h}, SwapRBOpaque(ColorAdd(ruler, 60)), 256);
      int32_t tx = x + m.ScaleInt(3);
      const int32_t kind = Marks.At(i).Kind;
      if (kind >= 1 && kind <= 6) {
        const std::string glyph = GlyphText(kMarkerGlyphBase + uint32_t(kind));
        dib.DrawTextAt(fonts.Glyph, glyph, tx, top + markerRow / 2, QF_NO_PREFIX | QF_VALIGN_CENTER, kRulerTextColour,
                       256);
        int32_t gw = 0, gh = 0;
        fonts.Glyph.MeasureText(glyph, gw, gh, QF_NO_PREFIX);
        tx += gw;
      }
      dib.DrawTextAt(fonts.Marker, Marks.Text(i, false), tx, top + markerRow / 2, QF_NO_PREFIX | QF_VALIGN_CENTER,
                     kRulerTextColour, 256);
    }
  }

  // The ruler marker and the position icon.
  if (!PLPosIL || !PLPosIL->Glyph() || PLPosIL->Glyph()->ILCount() < 6) {
    // The strip is built when first needed, or again if it has fewer than six cells, since the
    // ruler marker below draws cell 5.
    TIconStripHosts hosts;
    hosts.Main = hosts.Editor = &m;
    BuildPlaylistPositionStrip(hosts);
  }
  auto icon = [&](double tick, int32_t index) {
    const int32_t x = View.PixelOf(tick) - PLPosHalfWidth;
    if (x + PLPosWidth >= 0 && x < w) PLPosIL->Glyph()->DrawCell(dib, x, 0, index);
  };
  if (RulerMarker >= 0) icon(RulerMarker, 5);
  if (View.EditPosition >= 0) {
    const bool running = PlayState != 0;
    icon(View.EditPosition, running ? (PlayState == 0 ? 1 : 0) + (SongMode == 1 ? 0 : 2) : 4);
  }
}

// ---- mouse --------------------------------------------------------------------------------

void TEventEditForm::TimePanelMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (Kind < 0) return;
  // A left press in the playlist while the pattern plays switches to song mode.
  if (Kind == kPlaylistEditor && button == TMouseButton::mbLeft && SongMode == 0 && MainForm && MainForm->PatBtn)
    MainForm->PatBtn->SetDownAndClick(false, true);
  // A second button pressed during a drag is ignored, so the drag keeps its kind and its reference
  // point.
  if (RulerDrag != rdNone) return;
  if (button == TMouseButton::mbMiddle) {
    TimeScroller->StartDragFrom(TimePanel, x, y);
    return;
  }
  RulerPress(button, shift, x, y);
}

// Decides from button, modifiers, tool and place which drag begins and stores it in RulerDrag with
// its reference in RulerDragPoint. TimePanelMouseMove then carries it on and TimePanelMouseUp ends
// it.
void TEventEditForm::RulerPress(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const double tick = std::max(0, RoundTicks(View.TickAt(x)));
  // No real position is negative, so -1 lets the first song position of this press through the
  // repeat test in RulerPositionDrag.
  LastPositionSent = -1;
  bool onHandle = false;
  fRulerHitMarker = MarkerAtPixel(x, y, onHandle);
  Marks.Selected = fRulerHitMarker;
  fPressX = x;
  // While performance mode plays, the ruler launches the area's scenes and nothing else.
  if (RulerLaunch(this, button, shift, x, y)) return;
  const int32_t snapped = SnapTick(tick, shift);
  const bool selMode = Tool == etZoom || ((shift & ssCtrl) && button == TMouseButton::mbRight);
  if (button == TMouseButton::mbRight && !selMode) {
    // A right press in the marker row is left to the marker menu and starts no drag, except with
    // the select and zoom tools.
    if (Marks.Count() > 0 && y >= TimePanel->Height() - EditorMetrics.TimeMarkerRow && Tool != etSelect &&
        Tool != etZoom) {
      if (EditorSeams.OpenMarkerMenu) EditorSeams.OpenMarkerMenu(this, TimePanel->ClientToScreen({x, y}));
      return;
    }
    TempTool = etSelect;
    UpdateCursors();
    SelectionMarkMode = 64;
    if (!Sel.Exists()) {
      RulerDrag = rdSelect;
      RulerDragPoint = snapped;
    } else {
      RulerDrag = rdAdjust;
      // The edge farther from the pointer stays fixed and the nearer one follows. With a selection
      // of 100..500 and a press at 150, 500 is kept and the start moves.
      RulerDragPoint = std::abs(snapped - Sel.Start) < std::abs(snapped - Sel.End) ? Sel.End : Sel.Start;
    }
  } else if ((button == TMouseButton::mbLeft && ((shift & (ssShift | ssCtrl | ssDouble)) || Tool == etSelect)) ||
             selMode) {
    // Relies on etZoom being the value right after etSelect; TimePanelMouseUp compares TempTool
    // with etZoom to zoom instead of selecting notes.
    TempTool = etSelect + (selMode ? 1 : 0);
    UpdateCursors();
    if (selMode) SetTimeSelColor(TimeSelColors[1]);
    else SelectionMarkMode = 64;
    if ((shift & ssShift) && Sel.Exists() && !selMode) {
      RulerDrag = rdMoveSelection;
      RulerDragPoint = RoundTicks(View.CellDragOffset(tick, shift & ssAlt));
    } else {
      RulerDrag = rdSelect;
      RulerDragPoint = snapped;
      // RulerDragMove counts this up from -3 to -1 before it lets the selection change, so a
      // slight shake during a click marks nothing.
      LastPositionSent = -3;
      if (fRulerHitMarker >= 0) {
        const int32_t from = Marks.At(fRulerHitMarker).Pos, to = from + Marks.Length(fRulerHitMarker);
        // A press on a marker with a length selects its whole section and ends the gesture at
        // once. If exactly that section is already selected, a plain press falls through to a free
        // drag instead; a zoom press always takes the section.
        if (to > from && (from != Sel.Start || to != Sel.End || selMode)) {
          SetTimeSelection(from, to, TempTool == etSelect);
          TimePanelMouseUp(TimePanel, button, shift, x, y);
          return;
        }
      }
    }
  } else if (!onHandle || Tool == etSelect || Tool == etZoom) {
    RulerDrag = rdPosition;
  } else {
    // Saved once at the press, so the whole drag is undone in one step however many moves follow.
    SaveUndo(UndoPrefix + "move marker", MarkerUndoKind);
    RulerDrag = rdMarker;
    RulerDragPoint = RoundTicks(View.CellDragOffset(tick, shift & ssAlt));
    SortTimeMarkers();
    SetCaptureControl(TimePanel);
  }
  if (button == TMouseButton::mbRight) SetCaptureControl(TimePanel);
  // Runs one move at once, so a press without motion already acts. The button's own bit is added
  // because RulerPositionDrag sends nothing unless ssLeft is set.
  TimePanelMouseMove(TimePanel, shift | (button == TMouseButton::mbLeft ? ssLeft : ssRight), x, y);
}

void TEventEditForm::TimePanelMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  if (Kind < 0) return;
  const double tick = std::max(0.0, View.TickAt(x));
  // With the capture the view also scrolls when the pointer reaches an edge. A position drag goes
  // on without the capture too, through the branch below.
  if (RulerDrag != rdNone && GetCaptureControl() == TimePanel) {
    AutoScrollAtEdge(x, 0x7FFFFFFF);
    RulerDragMove(shift, x, y, tick);
    return;
  }
  if (RulerDrag == rdPosition) {
    RulerPositionDrag(shift, tick);
    return;
  }
  RulerHover(x, y, tick);
}

void TEventEditForm::RulerDragMove(TShiftState shift, int32_t, int32_t, double tick) {
  const int32_t snapped = SnapTick(tick, shift);
  switch (RulerDrag) {
    case rdMoveSelection: {
      int32_t delta = SnapTick(View.CellDragOffset(tick, shift & ssAlt) - RulerDragPoint, shift);
      // Stops the range at tick 0 without changing its length: a start of 100 and a delta of -250
      // leave -100.
      delta = std::max(delta, -Sel.Start);
      if (delta != 0) {
        SetTimeSelection(Sel.Start + delta, Sel.End + delta, true);
        // The reference advances only by the distance applied, so motion smaller than a snap step
        // adds up until it makes one.
        RulerDragPoint += delta;
      }
      break;
    }
    case rdSelect:
    case rdAdjust: {
      int32_t from = RulerDragPoint, to = snapped;
      // With cells of 96 and an anchor at 192, a pointer cell of 384 gives 192..480. Going left to
      // 96 gives 96..288, which keeps the anchor's own cell in a new selection; an adjusted one
      // keeps its fixed edge at 192.
      if ((View.EffectiveSnap & 0xFF) == snapCell && !(shift & ssAlt)) {
        // The cell under the pointer belongs to the range.
        const int32_t size = SnapSize();
        if (snapped < from) {
          to = snapped;
          from = RulerDragPoint + (RulerDrag == rdSelect ? size : 0);
        } else {
          to = snapped + size;
        }
      }
      // The first two moves after a press only count.
      if (LastPositionSent < -1) {
        ++LastPositionSent;
        break;
      }
      SetTimeSelection(from, to, TempTool == etSelect);
      break;
    }
    case rdMarker: {
      if (fRulerHitMarker < 0 || fRulerHitMarker >= Marks.Count()) break;
      const int32_t dragged = Marks.Selected >= 0 ? Marks.Selected : fRulerHitMarker;
      int32_t delta = SnapTick(View.CellDragOffset(tick, shift & ssAlt) - RulerDragPoint, shift);
      // The marker cannot be dragged before tick 0.
      delta = std::max(delta, -Marks.At(dragged).Pos);
      if (delta != 0) {
        // Only the move itself holds the mixer lock; the markers are measured and the window
        // laid out again after it.
        const int32_t to = Marks.Move(dragged, delta);
        RulerDragPoint += delta;
        MarkersMoved();
        // The move may change the marker's place in the list, so the index is taken anew before
        // the next move uses it.
        fRulerHitMarker = Marks.Selected >= 0 ? Marks.Selected : to;
      }
      const int32_t index = Marks.Selected >= 0 ? Marks.Selected : fRulerHitMarker;
      if (index >= 0 && index < Marks.Count())
        ShowHint("^^" + Marks.Text(index, true) + "^" +
                 FormatSongPosition(Marks.At(index).Pos - View.SongStart, View.BarTicks, false));
      return;
    }
    case rdPosition: RulerPositionDrag(shift, tick); return;
    default: break;
  }
  if (Sel.Exists() && (RulerDrag == rdSelect || RulerDrag == rdAdjust || RulerDrag == rdMoveSelection))
    ShowHint(RulerRangeHint(Sel.Start, Sel.End, View.SongStart, View.BarTicks));
}

void TEventEditForm::RulerPositionDrag(TShiftState shift, double tick) {
  int32_t value = RoundTicks(tick);
  // After a press on a marker the song goes to the marker itself, wherever in the tab the pointer
  // is.
  if (fRulerHitMarker >= 0 && fRulerHitMarker < Marks.Count()) value = Marks.At(fRulerHitMarker).Pos;
  if (Kind != kPlaylistEditor && SongMode == 1) {
    const int32_t p = FindNearestPatternPlacement(SongPlaylist, CurrentPattern, GetSongPos());
    if (p == 0x7FFFFFFF) return;
    // The editor's ticks count from the pattern's start, so in song mode the placement's position
    // is added. With a placement at 1536 and a length of 384, tick 100 becomes 1636, and tick 500
    // is held at 383 and becomes 1919.
    value = p + std::clamp(value, 0, std::max(ContentLength - 1, 0));
  }
  // Moves within the same tick or snapped to the same marker do not set the song position again.
  if (!(shift & ssLeft) || value == LastPositionSent) return;
  if (SongMode == 1 || Kind != kPlaylistEditor) {
    SetSongPosition(StepEditing ? 3 : 8, value);
    LastPositionSent = value;
  }
}

void TEventEditForm::RulerHover(int32_t x, int32_t y, double tick) {
  bool onHandle = false;
  Marks.Selected = MarkerAtPixel(x, y, onHandle);
  if (Marks.Selected >= 0) {
    const TTimeMarker& mk = Marks.At(Marks.Selected);
    // The move cursor appears under the same conditions in which RulerPress would start a marker
    // drag.
    TimePanel->SetCursor(onHandle && Tool != etSelect && Tool != etZoom ? kMoveCursor : crDefault);
    ShowHint("^^" + Marks.Text(Marks.Selected, true) + "^" +
             FormatSongPosition(mk.Pos - View.SongStart, View.BarTicks, false));
    return;
  }
  TimePanel->SetCursor(crDefault);
  ShowHint(RulerTickHint(RoundTicks(tick), View.SongStart, View.BarTicks));
}

void TEventEditForm::TimePanelMouseUp(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t) {
  StopAutoScroll();
  if (GetCaptureControl() == TimePanel) ReleaseCapture();
  if (RulerDrag != rdNone) {
    if (RulerDrag == rdMarker) {
      SortTimeMarkers();
      SetProjectModified(true);
    } else if (TempTool == etZoom) {
      // The range is copied before the zoom, and without a selection both ends are the same. The
      // pixel distance from the press goes along so that a click can be told from a drag.
      const int32_t a = Sel.Start, b = Sel.Exists() ? Sel.End : Sel.Start;
      SetTimeSelColor(TimeSelColors[0]);
      ZoomToDragRange(a, b, std::abs(x - fPressX));
    } else {
      if (IsPlayingEditor() && Sel.Exists() && RulerDrag <= rdAdjust && PlayState != 0) {
        const int32_t pos = GetSongPos();
        // The range is half open, so a song position exactly at its end also counts as outside and
        // jumps back to the start.
        if (pos < PlayRangeStart.load() || pos >= PlayRangeEnd.load()) SetSongPosition(8, PlayRangeStart.load());
      }
      if (TempTool == etSelect) ApplySelectionToNotes();
    }
    RulerDrag = rdNone;
  }
  // Cleared only now, because the branches above still need it to tell zooming from selecting. It
  // is also reset when the press started no drag.
  TempTool = 0;
  UpdateCursors();
  (void)button;
  (void)shift;
}

void TEventEditForm::TimePanelMouseWheel(TObject*, TShiftState shift, int32_t delta, TPoint pos, bool& handled) {
  // With a modifier held, handled stays as it was and the wheel is left to others. A plain wheel
  // turn over the ruler is passed on as if Ctrl were held.
  if ((shift & (ssShift | ssCtrl | ssAlt)) != 0) return;
  FormMouseWheel(shift | ssCtrl, pos, delta);
  handled = true;
}

}  // namespace kw
