/*
 * Watches the mouse over one editor's note grid and acts when its path closes a loop. The hook
 * turns each mouse event into a grid point and passes it to AddLassoPoint, which thins the trail
 * and tests its newest segment against older ones. On a crossing, ApplyMagicLasso takes the trail
 * from there on as a polygon and either selects the enclosed notes or zooms to the selection. The
 * editor, the hook and the trail are shared state, and SetLassoEditor switches them together.
 */
#include "ui/editors/MagicLasso.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "platform/WinClock.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinRegion.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"

namespace kw {

namespace {

// The hook follows this bare pointer on each mouse event, so it must be replaced or cleared before
// the editor is destroyed.
TEventEditForm* gLassoEditor = nullptr;
HHOOK gLassoHook = 0;
TLassoTrail gTrail;

// The next hook runs first and its result is returned on all paths, so the lasso never swallows a
// mouse event.
intptr_t LassoHookProc(int32_t code, uintptr_t wParam, intptr_t lParam) {
  const intptr_t next = CallNextHookEx(gLassoHook, code, wParam, lParam);
  TEventEditForm* e = gLassoEditor;
  if (code != HC_ACTION || !e || !lParam || e->Detached() || !e->PianoPanel) return next;
  const auto* info = reinterpret_cast<const TMouseHookStruct*>(lParam);
  TEventPanel_PR* grid = e->PianoPanel;
  TPoint p = grid->ScreenToClient(info->Pt);
  // A cursor outside the grid is pulled to its nearest edge, so a loop may swing past the border
  // and still close.
  p.X = std::clamp(p.X, 0, std::max(grid->Width() - 1, 0));
  p.Y = std::clamp(p.Y, 0, std::max(grid->Height() - 1, 0));
  AddLassoPoint(e, p, GetTickCount(), GetCapture() != 0);
  return next;
}

double PointSegmentDistance(TPoint p, TPoint a, TPoint b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
  // t is the foot of the perpendicular as a fraction of a to b, clamped to the segment's ends. A
  // segment of no length uses t = 0, which gives the distance to a.
  double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// The sign tells on which side of the line o to a the point b lies, 0 meaning on it. The products
// are 64-bit so that they can't overflow.
int64_t Cross(TPoint o, TPoint a, TPoint b) {
  return int64_t(a.X - o.X) * (b.Y - o.Y) - int64_t(a.Y - o.Y) * (b.X - o.X);
}

// The box a note is tested by: inset so that a loop must take in most of the note.
TRect InnerRect(const TRect& r) {
  const int32_t w = std::max(r.Right - r.Left - 6, 0), h = std::max(r.Bottom - r.Top - 6, 0);
  // A note of 100 by 20 gives w = 94 and h = 14, so the margins are 16 and 7 and the tested box is
  // 68 by 6. Boxes up to 6 pixels wide or high aren't inset in that direction.
  const int32_t mx = std::min(w > 135 ? w / 8 : 16, w / 2), my = std::min(h > 35 ? h / 4 : 8, h / 2);
  TRect in{r.Left + mx, r.Top + my, r.Right - mx, r.Bottom - my};
  // An empty box would leave nothing outside the loop and so count as enclosed anywhere; hence at
  // least one pixel each way.
  in.Right = std::max(in.Right, in.Left + 1);
  in.Bottom = std::max(in.Bottom, in.Top + 1);
  return in;
}

}  // namespace

void SetLassoEditor(TEventEditForm* editor) {
  // Nothing to do only if the hook's state fits too: if installing it failed, a second call with
  // the same editor tries again.
  if (editor == gLassoEditor && (editor == nullptr) == (gLassoHook == 0)) return;
  gLassoEditor = editor;
  gTrail.Points.clear();
  if (editor && !gLassoHook) gLassoHook = SetWindowsHookEx(WH_MOUSE, &LassoHookProc, 0, 0);
  else if (!editor && gLassoHook) {
    UnhookWindowsHookEx(gLassoHook);
    gLassoHook = 0;
  }
}

TEventEditForm* LassoEditor() { return gLassoEditor; }
const TLassoTrail& LassoTrail() { return gTrail; }

bool LassoSegmentsCross(TPoint a, TPoint b, TPoint c, TPoint d) {
  const int32_t k = kLassoCrossDistance;
  if (std::max(a.X, b.X) + k < std::min(c.X, d.X) || std::max(c.X, d.X) + k < std::min(a.X, b.X) ||
      std::max(a.Y, b.Y) + k < std::min(c.Y, d.Y) || std::max(c.Y, d.Y) + k < std::min(a.Y, b.Y))
    return false;
  // A true crossing has each segment's ends strictly on opposite sides of the other. Touching or
  // parallel segments fail this and are judged by distance below.
  const int64_t d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Segments that don't cross are nearest at one of the four ends, so these distances suffice. A
  // near miss under k counts as a crossing.
  const double m = std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                             PointSegmentDistance(d, a, b)});
  return m < k;
}

void AddLassoPoint(TEventEditForm* editor, TPoint point, uint32_t nowMs, bool captured) {
  if (!editor || !editor->MagicLasso) return;
  std::vector<TPoint>& t = gTrail.Points;
  // A pause or a mouse capture starts the trail over; while the capture lasts, it holds just the
  // latest point.
  if (nowMs - gTrail.LastMs > kLassoPauseMs || captured) t.clear();
  // Set before the short-step returns, so slow movement also keeps the trail alive.
  gTrail.LastMs = nowMs;
  if (!t.empty()) {
    const TPoint last = t.back();
    if (last.X == point.X && last.Y == point.Y) return;
    if (std::lround(std::hypot(point.X - last.X, point.Y - last.Y)) < kLassoMinStep) return;
  }
  // A point this near the last one is added only for the crossing test and removed afterwards, so
  // small steps add up from the last kept point.
  const bool close = !t.empty() && std::hypot(point.X - t.back().X, point.Y - t.back().Y) < kLassoKeepStep;
  t.push_back(point);
  const int32_t n = int32_t(t.size());
  if (n > kLassoMinPoints) {
    const TPoint a = t[size_t(n - 2)], b = t[size_t(n - 1)];
    // The search runs from the oldest segment, so the largest loop is found first. The latest
    // segments are skipped because they lie next to the new one and would count as near misses.
    for (int32_t i = 0; i + 1 <= n - 1 - kLassoSkipSegments; ++i) {
      if (!LassoSegmentsCross(a, b, t[size_t(i)], t[size_t(i + 1)])) continue;
      // A loop that had an effect uses up the trail. Otherwise the trail stays, and a later point
      // may close a better loop.
      if (ApplyMagicLasso(editor, i) != 0) {
        t.clear();
        return;
      }
      break;
    }
  }
  if (close && !t.empty()) t.pop_back();
  if (int32_t(t.size()) > kLassoMaxPoints) t.erase(t.begin(), t.end() - kLassoKeptPoints);
}

// Returns 0 when the loop did nothing, 1 when it zoomed and 2 when it selected notes. The polygon
// runs from point first to the trail's end and is closed by a straight edge.
int32_t ApplyMagicLasso(TEventEditForm* editor, int32_t first) {
  TNoteGrid* g = editor ? editor->SyncNoteGrid() : nullptr;
  const std::vector<TPoint>& t = gTrail.Points;
  if (!g || !g->Notes || first < 0 || first >= int32_t(t.size())) return 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int32_t selected = g->Notes->CountSelected();
  const bool adding = shift || selected == 0;
  const TRegion loop = PolygonRegion(t.data() + first, int32_t(t.size()) - first, WINDING);
  g->BuildVisibleNotes();
  int32_t enclosed = 0, matched = 0;
  bool spoiled = false;
  TNoteEvent* remembered = nullptr;
  for (const TVisibleNote& v : g->Visible) {
    TRegion rest(InnerRect({v.Left, v.Top - g->View.VScroll, v.Right, v.Bottom - g->View.VScroll}));
    rest.Subtract(rest, loop);
    if (!rest.IsEmpty()) continue;
    ++enclosed;
    if (adding) {
      const auto mark = [](TNoteEvent* n) { n->FlagsByte = uint8_t((n->FlagsByte | kNoteMark) & ~kNoteSelected); };
      // Without Shift one note isn't enough, so the first is only remembered. With three notes
      // enclosed, the second saves the undo state and marks both, and the third is just marked.
      // The undo state is thus saved once, before any flag changes.
      if (!shift && enclosed == 1) {
        remembered = v.Item;
        continue;
      }
      if (enclosed == (shift ? 1 : 2)) {
        SaveUndo(editor->UndoPrefix + editor->ItemWord + " magic lasso", editor->NoteUndoKind);
        if (remembered) mark(remembered);
      }
      mark(v.Item);
    } else if (IsEventSelected(v.Item)) {
      ++matched;
    } else {
      spoiled = true;
    }
  }
  if (enclosed < (adding && shift ? 1 : 2)) return 0;
  if (adding) {
    {
      TSongLockScope lock;
      for (int i = 0; i < g->Notes->Count; ++i) {
        TNoteEvent* n = g->Notes->Note(i);
        // Marks become selection here. Notes selected earlier but outside the loop keep their
        // flag, so Shift extends the selection.
        if (IsBetween(n->Id(), g->IdLow, g->IdHigh) && (n->FlagsByte & kNoteMark))
          n->FlagsByte = uint8_t((n->FlagsByte | kNoteSelected) & ~kNoteMark);
      }
    }
    g->BuildVisibleNotes();
    editor->RepaintPanels(true);
    return 2;
  }
  // Circling exactly the selection zooms to it.
  if (spoiled || matched != selected) return 0;
  int32_t from = INT32_MAX, to = INT32_MIN;
  for (int i = 0; i < g->Notes->Count; ++i) {
    const TNoteEvent* n = g->Notes->Note(i);
    if (!g->IsSelectedInRange(n)) continue;
    from = std::min(from, n->Pos);
    to = std::max(to, GetNoteEnd(n));
  }
  // If no note was in range, from and to still hold their start values and this returns too.
  if (from >= to) return 0;
  editor->ZoomToRect(from, to, false);
  editor->FitNoteRows();
  return 1;
}

}  // namespace kw
