// The memo's editing: caret and blink, selection by keys and mouse, word and paragraph steps,
// the clipboard, the one-step undo, zoom, touch, access modes and the context menu.
#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Messages.h"
#include "platform/Clipboard.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/WinCaret.h"
#include "platform/WinClock.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

// Folding comes first, so accented letters count as word characters: é (0xE9) becomes E and passes
// the A to Z test. Spaces, punctuation and the paragraph end '\r' fail both ranges and so bound a
// word in MoveByWord.
bool IsMemoWordChar(char32_t c) {
  const char32_t f = FoldLatinLetter(c);
  return (f >= U'0' && f <= U'9') || (f >= U'A' && f <= U'Z');
}

// The one shared shape of the system caret: an empty 1 x 1 bitmap, so that only the drawn
// caret shows.
constexpr uintptr_t kInvisibleCaretShape = 1;

// Menu item indices of the context menu.
enum : int32_t {
  // The order must match the items table in BuildMenu entry for entry, separators and the View
  // heading included, because bind and UpdateMenuItems reach the items by these indices. An entry
  // added in one place only would shift every later handler to the wrong item.
  kMemoMiUndo, kMemoMiLine1, kMemoMiCut, kMemoMiCopy, kMemoMiPaste, kMemoMiClear, kMemoMiLine2, kMemoMiSelectAll, kMemoMiLine3, kMemoMiCharMap, kMemoMiLine4,
  kMemoMiEdit, kMemoMiView, kMemoMiZoomIn, kMemoMiZoomOut
};

}  // namespace

// Listed in order of preference: ShowCharacterMap starts the first one that is available and
// ignores the rest.
const char* const TQuickCustomMemo::CharacterMapPrograms[2] = {"gucharmap", "gnome-characters"};

// Maps accented Latin letters to their plain capital, and a to z to A to Z by subtracting 32, so
// 0xE9 and 'e' both give 'E'. Characters outside these ranges come back unchanged, digits among
// them.
char32_t FoldLatinLetter(char32_t c) {
  if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xE0 && c <= 0xE5)) return U'A';
  if (c == 0xC7 || c == 0xE7) return U'C';
  if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return U'E';
  if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return U'I';
  if (c == 0xD0) return U'D';
  if (c == 0xD1 || c == 0xF1) return U'N';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return U'O';
  if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return U'U';
  if (c == 0xDD || c == 0xFD || c == 0xFF || c == 376) return U'Y';
  if (c == 352 || c == 353) return U'S';
  if (c >= U'a' && c <= U'z') return c - 32;
  return c;
}

// ---- undo and the editing steps ----------------------------------------------------------------

void TQuickCustomMemo::SaveUndo() { fUndo = fState; }

// The caret gets the largest int32_t, far past the end of a text, so that a cleared snapshot
// differs from one saved of an empty memo, whose caret is 0.
void TQuickCustomMemo::ClearUndo() {
  fUndo = TQuickMemoStrings{};
  fUndo.Caret = 2147483647;
}

// Swapping instead of copying keeps the state being left in fUndo, so a second Undo brings it
// back. Text, caret and selection travel together in one record.
void TQuickCustomMemo::Undo() {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull || !HasUndo()) return;
  BeginUpdate();
  std::swap(fUndo, fState);
  EndUpdate();
  ScrollCaretIntoView();
}

// The bare removal step: it neither saves the undo state nor opens an update, so callers do both
// before calling it. It leaves the caret where the removed text began.
void TQuickCustomMemo::DeleteSelection() {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull || !HasSelection()) return;
  // A selection made backwards has SelStart above SelEnd, hence min and max. With SelStart 7 and
  // SelEnd 3, characters 3 to 6 go and the caret lands on 3. The clamps keep erase inside the text
  // if an end lies beyond it.
  const int32_t a = std::clamp(std::min(fState.SelStart, fState.SelEnd), 0, Length());
  const int32_t b = std::clamp(std::max(fState.SelStart, fState.SelEnd), 0, Length());
  fState.Text.erase(size_t(a), size_t(b - a));
  fState.Caret = a;
  fState.SelStart = fState.SelEnd = -1;
}

void TQuickCustomMemo::InsertChar(char32_t character) {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull || Length() >= fMaxLength) return;
  // The snapshot must precede DeleteSelection, so that one Undo takes back both the typed
  // character and the selection it replaced.
  SaveUndo();
  BeginUpdate();
  DeleteSelection();
  fState.Caret = std::clamp(fState.Caret, 0, Length());
  fState.Text.insert(size_t(fState.Caret), 1, character);
  ++fState.Caret;
  fActivityTime = GetTickCount();
  EndUpdate();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::InsertText(const std::string& text) {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) return;
  // The caret and both selection ends count code points, not bytes, so the text is decoded before
  // it is inserted and measured.
  std::u32string t = CodePointsKeepingBytes(text);
  NormalizeText(t);
  SaveUndo();
  BeginUpdate();
  DeleteSelection();
  fState.Caret = std::clamp(fState.Caret, 0, Length());
  fState.Text.insert(size_t(fState.Caret), t);
  if (Length() > fMaxLength) fState.Text.resize(size_t(std::max(1, fMaxLength)));
  // The length is taken after NormalizeText, which may have changed it. The min covers text cut at
  // the limit: with the caret at 8, five characters inserted and a limit of 10, the caret ends at
  // 10 and not at 13.
  fState.Caret = std::min(fState.Caret + int32_t(t.size()), Length());
  fState.SelStart = fState.SelEnd = -1;
  EndUpdate();
  ScrollCaretIntoView();
}

// Takes the ends in either order, as DeleteSelection does, and encodes the code points one by one
// back into a byte string. The end index is exclusive.
std::string TQuickCustomMemo::GetSelectedText() const {
  if (!HasSelection()) return {};
  const int32_t a = std::clamp(std::min(fState.SelStart, fState.SelEnd), 0, Length());
  const int32_t b = std::clamp(std::max(fState.SelStart, fState.SelEnd), 0, Length());
  std::string out;
  for (int32_t i = a; i < b; ++i) AppendCodePoint(out, fState.Text[size_t(i)]);
  return out;
}

// A password never reaches the clipboard, which every program on the display can read.
void TQuickCustomMemo::Copy() {
  if (fEffectiveMode == TQuickMemoAccessMode::qmViewOnly || (fOptions & qmPassword) || !HasSelection()) return;
  SetClipboardText(GetSelectedText());
}

// In read-only mode this is a plain Copy. In full mode Copy has to run before Clear, which removes
// the selection that Copy reads; Clear also saves the undo state, so nothing is saved here.
void TQuickCustomMemo::Cut() {
  if (fOptions & qmPassword) return;
  if (fEffectiveMode == TQuickMemoAccessMode::qmReadOnly) {
    Copy();
    return;
  }
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull || !HasSelection()) return;
  Copy();
  Clear();
}

// Removes the selected text only, not the whole content.
void TQuickCustomMemo::Clear() {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) return;
  SaveUndo();
  BeginUpdate();
  DeleteSelection();
  // DeleteSelection returns early when nothing is selected, and a plain click leaves SelStart set
  // with SelEnd at -1. Resetting both here drops such a half-open selection too.
  fState.SelStart = fState.SelEnd = -1;
  EndUpdate();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::Paste() {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) return;
  // With no text on the clipboard nothing is touched, so the last undo state survives. Otherwise
  // InsertText does the snapshot, the replacing and the length limit.
  if (std::optional<std::string> text = GetClipboardText()) InsertText(*text);
}

// Works in read-only mode as well, since it changes no text. The caret goes to the end, so the
// view scrolls there.
void TQuickCustomMemo::SelectAll() {
  if (fEffectiveMode == TQuickMemoAccessMode::qmViewOnly) return;
  fState.Caret = Length();
  fState.SelStart = 0;
  fState.SelEnd = Length();
  InvalidateScrollArea();
  ScrollCaretIntoView();
}

// The caret stays where it is. A start above the end is accepted, because the readers of the
// selection sort the two ends themselves.
void TQuickCustomMemo::SetSelection(int32_t start, int32_t end) {
  fState.SelStart = std::clamp(start, 0, Length());
  fState.SelEnd = std::clamp(end, 0, Length());
  InvalidateScrollArea();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::SetCaret(int32_t caret) {
  fState.Caret = std::clamp(caret, 0, Length());
  fActivityTime = GetTickCount();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::ShowCharacterMap() {
  for (const char* program : CharacterMapPrograms)
    if (ProgramAvailable(program)) {
      RunProcess({program}, false);
      return;
    }
}

// ---- word and paragraph steps ------------------------------------------------------------------

void TQuickCustomMemo::MoveByWord(int32_t& index, int32_t direction, bool paragraph) const {
  const int32_t n = Length();
  // Positions in this method are 1-based: q names the character at Text[q - 1], and 0 or n + 1
  // means that the walk left the text. The test with in() must therefore stand before each at().
  auto at = [&](int32_t q) { return fState.Text[size_t(q - 1)]; };
  auto in = [&](int32_t q) { return q >= 1 && q <= n; };
  // An index at the end of the text is pulled back to the last character. An empty text gives q =
  // 0, so no loop runs and the final clamp returns 0.
  int32_t q = std::min(n, index + 1);
  if (!paragraph) {
    while (in(q) && !IsMemoWordChar(at(q))) --q;
    while (in(q) && IsMemoWordChar(at(q))) q += direction;
    // Backwards, the walk ends one before the word, so q steps forward onto its first letter.
    // Forwards, the separators after the word are skipped as well, but not a '\r'. In "ab cd" from
    // index 1, going back gives 0 and going forward gives 3, the start of "cd".
    if (direction < 0) ++q;
    else
      while (in(q) && at(q) != U'\r' && !IsMemoWordChar(at(q))) ++q;
  } else {
    while (in(q) && at(q) == U'\r') --q;
    while (in(q) && at(q) != U'\r') q += direction;
    // The same scheme with '\r' as the only separator. In "ab\rcd" from index 1, back gives 0 and
    // forward gives 3, past the paragraph end; a run of several '\r' is skipped as one.
    if (direction < 0) ++q;
    else
      while (in(q) && at(q) == U'\r') ++q;
  }
  index = std::clamp(q - 1, 0, n);
}

// ---- caret -------------------------------------------------------------------------------------

TRect TQuickCustomMemo::CaretRect() const {
  // The caret position is kept in content coordinates as floats; subtracting the scroll position
  // gives client pixels. Half a pixel is added on each side and rounded outwards to cover soft
  // edges: x = 10 with width 2 and no scrolling spans 9 to 13.
  return {int32_t(std::floor(fCaretX - 0.5f)) - HPos(), int32_t(std::floor(fCaretY)) - VPos(),
          int32_t(std::ceil(fCaretX + fCaretWidth + 0.5f)) - HPos(), int32_t(std::ceil(fCaretY + fLineHeight)) - VPos()};
}

void TQuickCustomMemo::InvalidateCaret() {
  if (fCaretX != kNoCaretX && HandleAllocated()) InvalidateRect(CaretRect());
}

void TQuickCustomMemo::UpdateCaretPos() {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) return;
  const TQFCharPos p = GetCharPos(fState.Caret);
  SetCaretPixelPos(p.Top, p.Left);
}

void TQuickCustomMemo::SetCaretPixelPos(float y, float x, bool keepWantedX) {
  // An unchanged position returns before fWantedX is written. MoveCaretByKey relies on this to
  // keep the wanted column through the later call from ScrollCaretIntoView.
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull || (x == fCaretX && y == fCaretY)) return;
  // Called once before the fields change and once after, because CaretRect reads them: the first
  // call repaints the old place, the last one the new.
  InvalidateCaret();
  fCaretX = x;
  fCaretY = y;
  if (Focused()) {
    if (x == kNoCaretX) {
      // fSystemCaretShown pairs HideCaret with ShowCaret. On Windows these calls accumulate, so a
      // second hide would need a second show.
      if (fSystemCaretShown) HideCaret(Handle());
      fSystemCaretShown = false;
    } else if (HandleAllocated()) {
      SetCaretPos(int32_t(x) - HPos(), int32_t(y) - VPos());
      if (!fSystemCaretShown) fSystemCaretShown = ShowCaret(Handle());
    }
  }
  // fWantedX is the column that Up, Down and the page keys aim for. Horizontal moves and edits
  // update it; vertical moves pass keepWantedX, so that crossing a short line does not lose the
  // column.
  if (!keepWantedX) fWantedX = x;
  InvalidateCaret();
}

// Also the step that brings the drawn caret up to date: in full mode UpdateCaretPos turns
// fState.Caret into pixels here, which is why the editing methods end with this call. In the other
// modes no caret position is stored, so it is worked out locally.
void TQuickCustomMemo::ScrollCaretIntoView() {
  float x, y;
  if (fEffectiveMode == TQuickMemoAccessMode::qmFull) {
    UpdateCaretPos();
    x = fCaretX;
    y = fCaretY;
  } else {
    const TQFCharPos p = GetCharPos(fState.Caret);
    x = std::nearbyint(p.Left);
    y = std::nearbyint(p.Top);
  }
  if (x == kNoCaretX) return;
  const int32_t ix = int32_t(x), iy = int32_t(y);
  // The margins are included so that the caret does not stick to the edge. With line height 20,
  // both margins 4 and the caret at (100, 40), the area is 96 to 114 across and 36 to 64 down.
  ScrollRectIntoView(this, {ix - fMarginX, iy - fMarginY, ix + fLineHeight / 2 + fMarginX, iy + fLineHeight + fMarginY});
}

void TQuickCustomMemo::CaretBlinkStep() {
  // The wave has a period of 800 ms and peaks 100 ms after the last activity, so the caret is
  // solid while the user types. It is fully faded at 500 ms and back at 900 ms.
  const double t = double(GetTickCount() - fActivityTime) - 100.0;
  const double b = std::cos(t * M_PI / 400.0);
  const double c = 1 - std::fabs(b);
  const double sign = b > 0 ? 1 : (b < 0 ? -1 : 0);
  // The cube flattens the curve near both ends, so the caret rests at on and off and changes
  // quickly between them. At t = 100, b is about 0.71, c about 0.29 and v about 0.99, still shown
  // as full.
  const double v = (1 - c * c * c) * sign / 2 + 0.5;
  // Rounded to 17 levels from 0 to 256 in steps of 16; the caret is repainted only when the level
  // changes, not on every timer step.
  const int32_t opacity = int32_t(std::nearbyint(v * 16)) * 16;
  if (opacity != fCaretOpacity) {
    fCaretOpacity = opacity;
    InvalidateCaret();
  }
}

void TQuickCustomMemo::FocusGained() {
  fActivityTime = GetTickCount();
  InvalidateScrollArea();
  if (fEffectiveMode != TQuickMemoAccessMode::qmViewOnly && HandleAllocated()) {
    // Any earlier caret is dropped before the new one is made. The new one starts hidden, so the
    // flag is reset to match before ShowCaret.
    DestroyCaret();
    CreateCaret(Handle(), kInvisibleCaretShape, 1, 1);
    fSystemCaretShown = false;
    if (fCaretX != kNoCaretX) {
      SetCaretPos(int32_t(fCaretX) - HPos(), int32_t(fCaretY) - VPos());
      fSystemCaretShown = ShowCaret(Handle());
    }
  }
  AnimTimerAdd(true, MakeProc<&TQuickCustomMemo::CaretBlinkStep>(this));
}

void TQuickCustomMemo::FocusLost() {
  // Must name the same method and object as the AnimTimerAdd in FocusGained, or the blink would go
  // on without focus.
  AnimTimerRemove(MakeProc<&TQuickCustomMemo::CaretBlinkStep>(this));
  fCaretOpacity = 0;
  InvalidateScrollArea();
  if (fSystemCaretShown) HideCaret(Handle());
  fSystemCaretShown = false;
  // The caret is destroyed only if it still belongs to this window; the control that took the
  // focus may already have created its own.
  if (GetCaretState().Window == Handle()) DestroyCaret();
  fDragMode = 0;
}

void TQuickCustomMemo::ScrollChanged(TObject* sender) {
  TVectorPanel::ScrollChanged(sender);
  // The caret is stored in content coordinates, so scrolling leaves fCaretX and fCaretY alone but
  // moves its place in the window. The system caret has to be moved after it.
  if (Focused() && fCaretX != kNoCaretX) SetCaretPos(int32_t(fCaretX) - HPos(), int32_t(fCaretY) - VPos());
}

// ---- access modes ------------------------------------------------------------------------------

void TQuickCustomMemo::SetAccessMode(TQuickMemoAccessMode mode) {
  // fAccessMode is the mode that was assigned and bounds what ToggleEditMode may enter;
  // fEffectiveMode is the one in force, which the editing methods test.
  fAccessMode = mode;
  SetEffectiveAccessMode(mode);
}

void TQuickCustomMemo::SetEffectiveAccessMode(TQuickMemoAccessMode mode) {
  if (mode == fEffectiveMode) return;
  // Focus is dropped while the old mode still holds, because FocusGained decides on the system
  // caret by the mode found when focus arrives.
  if (Focused()) DropFocus();
  fEffectiveMode = mode;
  if (mode == TQuickMemoAccessMode::qmViewOnly) SetTabStop(false);
  if (mode != TQuickMemoAccessMode::qmFull) {
    // Has to come before the reset: once fCaretX is kNoCaretX, InvalidateCaret does nothing and
    // the old caret would stay on screen.
    InvalidateCaret();
    fCaretX = kNoCaretX;
  }
  SetCursor(mode == TQuickMemoAccessMode::qmViewOnly ? crDefault : crIBeam);
  UpdateTextFlags();
  Touch.InteractiveGestures = igZoom | igPan;
  Touch.TabletOptions |= toPressAndHold;
}

void TQuickCustomMemo::ToggleEditMode() {
  const bool toFull = fEffectiveMode != TQuickMemoAccessMode::qmFull;
  // Full mode can be entered only if it was the assigned mode. The way out of it leads to
  // read-only, without changing fAccessMode.
  if (toFull && fAccessMode != TQuickMemoAccessMode::qmFull) return;
  SetEffectiveAccessMode(toFull ? TQuickMemoAccessMode::qmFull : TQuickMemoAccessMode::qmReadOnly);
  // SetEffectiveAccessMode has dropped the focus, so it is taken again for typing to start at
  // once.
  if (toFull && CanFocus()) SetFocus();
}

// ---- zoom --------------------------------------------------------------------------------------

void TQuickCustomMemo::ZoomClick(TObject* sender) {
  const auto* item = dynamic_cast<TComponent*>(sender);
  // The tag is set in BuildMenu: 1 zooms in, another value out. A sender that is no component
  // counts as zooming in. The caret's place in the window serves as the fixed point.
  const int32_t tag = item ? item->Tag : 1;
  const TQFCharPos p = GetCharPos(fState.Caret);
  Zoom(tag == 1 ? 1 : -1, {int32_t(p.Left) - HPos(), int32_t(p.Top) - VPos()});
}

void TQuickCustomMemo::Zoom(int32_t step, TPoint point) {
  if (fOptions & (qmSingleLine | qmNoZoom)) return;
  // The character under the point is noted before the font changes; after the new layout its line
  // is looked up again and scrolled back to the same height.
  const int32_t noted = CharAtPoint(point.Y, point.X);
  TQuickFont& font = QuickFont();
  // A step from 10000 up carries an absolute size, a smaller one is relative: 10024 sets height
  // 24, while 1 takes height 16 to 17. DoGesture uses the absolute form.
  int32_t size = step >= 10000 ? step - 10000 : int32_t(std::nearbyint(font.Height())) + step;
  // The inner max keeps the upper bound from falling below 8, since std::clamp is undefined when
  // its bounds are reversed.
  size = std::clamp(size, 8, std::max(8, ControlDispMetrics(this).ScaleInt(32)));
  size = std::clamp(size, 1, 1000);
  if (float(size) != font.Height()) font.SetHeight(float(size));
  UpdateFontOffset();
  UpdateLineHeight();
  Relayout();
  StopScrollers();
  const int32_t top = int32_t(GetCharPos(noted).Top);
  // If the noted line now starts at 500 and the point was at y = 120, the view scrolls to 380,
  // which puts the line under the point again. The clamp holds it within the scroll range.
  SetScrollPos(1, std::clamp(top - point.Y, 0, std::max(0, VMax())), 0);
  StopScrollers();
  Invalidate();
}

// ---- keys --------------------------------------------------------------------------------------

void TQuickCustomMemo::DeleteByKey(bool backspace, TShiftState shift) {
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) return;
  SaveUndo();
  BeginUpdate();
  if (HasSelection()) DeleteSelection();
  else if (backspace && fState.Caret > 0) {
    // from is the first character to erase. In "ab cd" with the caret at 5, plain Backspace erases
    // from 4, and with Ctrl from 3, leaving "ab ". The clamp below ensures that at least one
    // character goes.
    int32_t from = fState.Caret - 1;
    if (shift & ssCtrl) MoveByWord(from, -1, false);
    from = std::clamp(from, 0, fState.Caret - 1);
    fState.Text.erase(size_t(from), size_t(fState.Caret - from));
    fState.Caret = from;
  } else if (!backspace && fState.Caret < Length()) {
    int32_t to = fState.Caret;
    if (shift & ssCtrl) {
      MoveByWord(to, 1, false);
      // Here to is the last character to erase, inclusive, while MoveByWord returns the start of
      // the next word, hence the -1. In "ab cd" from 0 it returns 3, so characters 0 to 2 go and
      // "cd" remains. The max keeps at least one.
      to = std::max(fState.Caret, to - 1);
    }
    fState.Text.erase(size_t(fState.Caret), size_t(to - fState.Caret + 1));
  }
  EndUpdate();
}

void TQuickCustomMemo::MoveCaretByKey(uint16_t key, TShiftState shift) {
  int32_t& caret = fState.Caret;
  bool keepX = false;
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      TRect area;
      GetScrollArea(area);
      const int32_t lines = (key == VK_PRIOR || key == VK_NEXT) ? std::max(1, (area.Bottom - area.Top) / fLineHeight) : 1;
      const int32_t dir = (key == VK_UP || key == VK_PRIOR) ? -1 : 1;
      const float wanted = fWantedX;
      // Aims at the middle of the target line, so rounding cannot hit its neighbour: from y = 40
      // with line height 20, Down looks at 70, inside the line from 60 to 80. The column comes
      // from fWantedX, not from the caret's present x.
      caret = CharAtPoint(int32_t(fCaretY + fLineHeight / 2.0f + dir * lines * fLineHeight) - VPos(),
                          int32_t(wanted) - HPos());
      keepX = true;
      break;
    }
    // Home and End go to the bounds of the paragraph, marked by '\r', not to those of a wrapped
    // line.
    case VK_HOME:
      while (caret > 0 && fState.Text[size_t(caret - 1)] != U'\r') --caret;
      break;
    case VK_END:
      while (caret < Length() && fState.Text[size_t(caret)] != U'\r') ++caret;
      break;
    case VK_LEFT:
      // Stepping first makes MoveByWord start from the character before the caret, so repeated
      // Ctrl+Left moves on from a word's start. The step may give -1, which MoveByWord and the
      // clamp below both accept.
      --caret;
      if (shift & ssCtrl) MoveByWord(caret, -1, false);
      break;
    case VK_RIGHT:
      ++caret;
      if (shift & ssCtrl) MoveByWord(caret, 1, false);
      break;
    default: break;
  }
  caret = std::clamp(caret, 0, Length());
  if (keepX) {
    const float wanted = fWantedX;
    const TQFCharPos p = GetCharPos(caret);
    // Placed here with the wanted column kept. KeyDown later calls ScrollCaretIntoView, which
    // finds the caret already at this position and so leaves fWantedX alone.
    SetCaretPixelPos(p.Top, p.Left, true);
    fWantedX = wanted;
  }
}

void TQuickCustomMemo::KeyDown(uint16_t& key, TShiftState shift) {
  TVectorPanel::KeyDown(key, shift);
  // The inherited handler, or an event handler behind it, consumes a key by setting it to 0.
  if (key == 0) return;
  const bool full = fEffectiveMode == TQuickMemoAccessMode::qmFull;
  // Kept to compare the selection afterwards: the text area is repainted only if the selection
  // changed, not for a mere caret move.
  const TQuickMemoStrings before = fState;
  switch (key) {
    case VK_TAB:
      // Tab with Shift or Alt is left unconsumed, so that it can still serve other purposes such
      // as moving the focus back.
      if ((shift & (ssShift | ssAlt)) == 0) {
        if (full) InsertChar(U'\t');
        key = 0;
      }
      return;
    case VK_RETURN:
      if (full && !(fOptions & qmSingleLine)) InsertChar(U'\r');
      key = 0;
      return;
    case VK_SPACE:
      // Ctrl is tested first, so it wins when Shift is held too. KeyPress skips the space that
      // follows from the same key, or two would be inserted.
      if (full) InsertChar((shift & ssCtrl) ? char32_t(0x2000) : (shift & ssShift) ? char32_t(0x2006) : U' ');
      key = 0;
      return;
    case VK_BACK:
    case VK_DELETE:
      DeleteByKey(key == VK_BACK, shift);
      fState.SelStart = fState.SelEnd = -1;
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT:
      if (fEffectiveMode == TQuickMemoAccessMode::qmViewOnly) return;
      // The first Shift move fixes SelStart at the caret before it moves; after that only SelEnd
      // follows the caret. Moving left therefore leaves SelEnd below SelStart.
      if ((shift & ssShift) && !HasSelection()) fState.SelStart = fState.Caret;
      MoveCaretByKey(key, shift);
      if (shift & ssShift) fState.SelEnd = fState.Caret;
      else fState.SelStart = fState.SelEnd = -1;
      break;
    default: return;
  }
  fState.Caret = std::clamp(fState.Caret, 0, Length());
  if (fState.SelStart != before.SelStart || fState.SelEnd != before.SelEnd) InvalidateScrollArea();
  key = 0;
  fActivityTime = GetTickCount();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::KeyPress(char32_t& key) {
  TVectorPanel::KeyPress(key);
  const char32_t c = key;
  // The Space key puts its space in at its key down; a space without the key (an input
  // method's text, a character-only key stream) is typed here like any other character.
  if (c < 32 || c == 127 || (c == U' ' && GetKeyState(VK_SPACE) < 0)) return;
  // In a numerical memo only digits, signs, comma and point pass; other characters are swallowed
  // by clearing the key.
  if ((fOptions & qmNumerical) && !(c == U'+' || c == U',' || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9'))) {
    key = 0;
    return;
  }
  InsertChar(c);
  key = 0;
}

// Ctrl with a key runs the context menu's item of that short-cut, the menu created first.
bool TQuickCustomMemo::ShortCutTaken(uint32_t key) {
  const TShiftState shift = KeyboardShiftState();
  if (!(shift & ssCtrl) || fEffectiveMode == TQuickMemoAccessMode::qmViewOnly) return false;
  TPopupMenu* menu = GetContextMenu();
  // Only the memo's own menu is searched; when another menu has been assigned, its short-cuts are
  // not handled here.
  if (!menu || menu != fMenu.get()) return false;
  // The menu may not have been opened since the last change, so its enabled states are refreshed
  // before the short-cut is looked up.
  UpdateMenuItems();
  return menu->IsShortCut(uint16_t(key), shift);
}

bool TQuickCustomMemo::DialogKeyTaken(uint32_t key) {
  if (!Focused()) return false;
  if (key == VK_ESCAPE && !(fOptions & qmNoUnfocus)) {
    DropFocus();
    return true;
  }
  if (key == VK_RETURN && (fOptions & qmSingleLine) && !(fOptions & qmNoUnfocus)) {
    if (fOptions & qmNoUnfocusOnAccept) {
      DoExit();
    } else {
      // Enter accepts a single-line memo by acting as Tab, which lets the form move the focus on.
      // If the focus is still here afterwards, it is dropped.
      Perform(CN_KEYDOWN, VK_TAB, 0);
      if (Focused()) DropFocus();
    }
    return true;
  }
  return false;
}

// ---- mouse -------------------------------------------------------------------------------------

void TQuickCustomMemo::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TVectorPanel::MouseDown(button, shift, x, y);
  StopPanelInertia(this);
  const bool full = fEffectiveMode == TQuickMemoAccessMode::qmFull;
  if ((button == TMouseButton::mbLeft || button == TMouseButton::mbRight) && full && !Focused()) {
    if (CanFocus()) SetFocus();
    // A click that only brings the focus keeps an existing selection instead of replacing it, so
    // it returns before any dragging starts.
    if (HasSelection()) return;
  }
  if (fEffectiveMode == TQuickMemoAccessMode::qmViewOnly || button != TMouseButton::mbLeft) return;
  // 1 drags by characters, 2 by words after a double click, 3 by paragraphs with Ctrl; 0 means no
  // drag, and MouseMove then does nothing to the selection.
  fDragMode = 1;
  int32_t d = CharAtPoint(y, x);
  if (shift & ssShift) {
    if (!HasSelection()) fState.SelStart = fState.Caret;
    fState.SelEnd = d;
  } else {
    if (shift & ssCtrl) fDragMode = 3;
    else if (shift & ssDouble) fDragMode = 2;
    fState.SelStart = d;
    fState.SelEnd = -1;
    if (fDragMode >= 2) {
      fState.SelEnd = fState.SelStart;
      const bool paragraph = fDragMode == 3;
      // Both ends start from the clicked character, so start is copied before d moves on. A double
      // click on the b of "ab cd" selects 0 to 3, the space after the word included.
      int32_t start = fState.SelStart;
      MoveByWord(d, 1, paragraph);
      fState.SelEnd = d;
      MoveByWord(start, -1, paragraph);
      fState.SelStart = start;
    }
  }
  // The bounds of the first word or paragraph are remembered, so that MouseMove can keep it
  // selected whichever way the drag goes.
  fDragAnchor[0] = fState.SelStart;
  fDragAnchor[1] = fState.SelEnd;
  InvalidateScrollArea();
  fState.Caret = d;
  fActivityTime = GetTickCount();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TVectorPanel::MouseMove(shift, x, y);
  if (fDragMode == 0) return;
  int32_t d = CharAtPoint(y, x);
  if (d == fState.Caret) return;
  if (fDragMode >= 2) MoveByWord(d, d < fState.SelStart ? -1 : 1, fDragMode == 3);
  fState.Caret = fState.SelEnd = d;
  // The fixed side changes with the direction. With anchors 3 and 6, dragging to 9 selects 3 to 9,
  // while dragging to 0 makes 6 the fixed end and selects 0 to 6, so the first word stays in.
  if (fDragMode >= 2) fState.SelStart = d < fDragAnchor[0] ? fDragAnchor[1] : fDragAnchor[0];
  InvalidateScrollArea();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  fDragMode = 0;
  TVectorPanel::MouseUp(button, shift, x, y);
}

bool TQuickCustomMemo::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if (!(shift & ssCtrl)) return TVectorPanel::DoMouseWheel(shift, delta, mousePos);
  const TPoint p = ScreenToClient(mousePos);
  const int32_t step = ControlDispMetrics(this).LineWidth;
  // The mouse position is the fixed point of the zoom; the step depends on the display's line
  // width.
  Zoom(delta > 0 ? step : -step, {p.X, p.Y + fLineHeight / 2});
  Update();
  return true;
}

void TQuickCustomMemo::DoGesture(const TGestureEventInfo& info, bool& handled) {
  if (info.GestureID == GID_ZOOM) {
    // Holds the finger distance per pixel of font height. A pinch starting at distance 200 with
    // height 20 gives 10; at distance 300 the height becomes 30, sent as 10030. Both max calls
    // guard against zero.
    if (info.Flags & GF_BEGIN) fZoomBase = std::max(info.Distance, 1) / std::max(1.0f, QuickFont().Height());
    else Zoom(int32_t(std::fabs(info.Distance / fZoomBase)) + 10000, info.Location);
    handled = true;
  } else if (info.GestureID == GID_PAN) {
    // The content position under the finger is fixed at the start and kept there: touching y = 300
    // at scroll 100 gives 400, and moving up to 250 scrolls to 150.
    if (info.Flags & GF_BEGIN) fPanAnchor = info.Location.Y + VPos();
    else if (info.Flags & GF_END) {
      if (Scroller(1)) Scroller(1)->Changed();
    } else
      SetScrollPos(1, fPanAnchor - info.Location.Y, sfSmooth | sfDrag);
    handled = true;
  } else {
    TVectorPanel::DoGesture(info, handled);
  }
}

// ---- context menu ------------------------------------------------------------------------------

void TQuickCustomMemo::BuildMenu() {
  fMenu = std::make_unique<TQuickPopupMenu>(nullptr);
  struct TItem {
    const char* Caption;
    TShortCut Key;
  } items[] = {
      {"Undo", TShortCut(scCtrl | 'Z')},         {"-", 0},
      {"Cut", TShortCut(scCtrl | 'X')},          {"Copy", TShortCut(scCtrl | 'C')},
      {"Paste", TShortCut(scCtrl | 'V')},        {"Clear", TShortCut(scCtrl | VK_DELETE)},
      {"-", 0},                                  {"Select all", TShortCut(scCtrl | 'A')},
      {"-", 0},                                  {"Character map", TShortCut(scCtrl | 'M')},
      {"-", 0},                                  {"Edit", TShortCut(scCtrl | 'E')},
      {"-View", 0},                              {"Zoom in", TShortCut(scCtrl | VK_UP)},
      {"Zoom out", TShortCut(scCtrl | VK_DOWN)},
  };
  for (const TItem& it : items) {
    TQuickMenuItem* item = AddQuickMenuItem(fMenu->Items(), -1, it.Caption, TNotifyEvent{});
    item->SetShortCut(it.Key);
  }
  // Each handler is a captureless function that gets the memo as its data pointer, so the menu
  // must not be used after the memo is gone.
  auto bind = [&](int32_t index, auto method) { fMenu->Items()->Items(index)->OnClick = TNotifyEvent{method, this}; };
  bind(kMemoMiUndo, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->Undo(); });
  bind(kMemoMiCut, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->Cut(); });
  bind(kMemoMiCopy, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->Copy(); });
  bind(kMemoMiPaste, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->Paste(); });
  bind(kMemoMiClear, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->Clear(); });
  bind(kMemoMiSelectAll, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->SelectAll(); });
  bind(kMemoMiCharMap, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->ShowCharacterMap(); });
  bind(kMemoMiEdit, [](void* d, TObject*) { static_cast<TQuickCustomMemo*>(d)->ToggleEditMode(); });
  fMenu->Items()->Items(kMemoMiZoomIn)->Tag = 1;
  fMenu->Items()->Items(kMemoMiZoomOut)->Tag = 0;
  bind(kMemoMiZoomIn, [](void* d, TObject* s) { static_cast<TQuickCustomMemo*>(d)->ZoomClick(s); });
  bind(kMemoMiZoomOut, [](void* d, TObject* s) { static_cast<TQuickCustomMemo*>(d)->ZoomClick(s); });
  // The check mark shows the mode in force and is set by UpdateMenuItems; a click must not flip it
  // by itself.
  fMenu->Items()->Items(kMemoMiEdit)->AutoCheck = false;
  fMenu->OnPopup = MakeNotify<&TQuickCustomMemo::UpdateMenuItems>(this);
}

TPopupMenu* TQuickCustomMemo::GetContextMenu() {
  // The inherited method is named explicitly, because this class's own GetPopupMenu calls back
  // here and would recurse without end. An assigned menu takes precedence; the built-in one is
  // made on first need and then reused.
  if (TPopupMenu* assigned = TVectorPanel::GetPopupMenu()) return assigned;
  if (fEffectiveMode == TQuickMemoAccessMode::qmViewOnly) return nullptr;
  if (!fMenu) BuildMenu();
  return fMenu.get();
}

TPopupMenu* TQuickCustomMemo::GetPopupMenu() { return GetContextMenu(); }

void TQuickCustomMemo::UpdateMenuItems(TObject*) {
  if (!fMenu) return;
  const bool full = fEffectiveMode == TQuickMemoAccessMode::qmFull;
  // Shared by Cut and Clear, so both are off for a password. Copy has its own test, as it is also
  // offered in read-only mode.
  const bool cut = HasSelection() && full && !(fOptions & qmPassword);
  const bool zoom = !(fOptions & (qmSingleLine | qmNoZoom));
  auto item = [&](int32_t i) { return fMenu->Items()->Items(i); };
  item(kMemoMiUndo)->SetEnabled(HasUndo() && full);
  item(kMemoMiCut)->SetEnabled(cut);
  item(kMemoMiCopy)->SetEnabled(HasSelection() && !(fOptions & qmPassword));
  item(kMemoMiPaste)->SetEnabled(full && ClipboardHasFormat(CF_TEXT));
  item(kMemoMiClear)->SetEnabled(cut);
  bool charMap = false;
  for (const char* program : CharacterMapPrograms) charMap = charMap || ProgramAvailable(program);
  item(kMemoMiCharMap)->SetVisible(full);
  item(kMemoMiCharMap)->SetEnabled(charMap);
  item(kMemoMiEdit)->SetVisible(fAccessMode == TQuickMemoAccessMode::qmFull && !(fOptions & qmSingleLine));
  item(kMemoMiEdit)->SetChecked(full);
  item(kMemoMiZoomIn)->SetVisible(zoom);
  item(kMemoMiZoomOut)->SetVisible(zoom);
}

// ---- messages ----------------------------------------------------------------------------------

void TQuickCustomMemo::ClipboardCommand(uint32_t message) {
  switch (message) {
    case WM_CUT: Cut(); break;
    case WM_COPY: Copy(); break;
    case WM_PASTE: Paste(); break;
    case WM_CLEAR: Clear(); break;
    case WM_UNDO: Undo(); break;
    default: break;
  }
}

void TQuickCustomMemo::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
      ClipboardCommand(m.Msg);
      m.Result = 1;
      return;
    case EM_CANUNDO:
      m.Result = HasUndo() && fEffectiveMode == TQuickMemoAccessMode::qmFull;
      return;
    case WM_APPCOMMAND:
      // The command sits in the upper word of LParam; the mask drops that word's top four bits,
      // which carry the input device.
      switch ((uintptr_t(m.LParam) >> 16) & 0xFFF) {
        case 34:
        // Two commands share Undo, since its swap makes a second call restore what the first took
        // back.
        case 35: Undo(); m.Result = 1; return;
        case 36: Copy(); m.Result = 1; return;
        case 37: Cut(); m.Result = 1; return;
        case 38: Paste(); m.Result = 1; return;
        default: break;
      }
      break;
    case WM_GETDLGCODE:
      // Arrows and characters are claimed from the dialog handling, but Tab only with qmUseTab;
      // otherwise it goes on moving the focus between controls.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | ((fOptions & qmUseTab) ? DLGC_WANTTAB : 0);
      return;
    case CN_KEYDOWN:
      // Short-cuts are tried before Escape and Enter. A key taken here reports 1 and skips the
      // inherited handling.
      if (ShortCutTaken(uint32_t(m.WParam)) || DialogKeyTaken(uint32_t(m.WParam))) {
        m.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS:
      TVectorPanel::Dispatch(m);
      FocusGained();
      return;
    case WM_KILLFOCUS:
      TVectorPanel::Dispatch(m);
      FocusLost();
      return;
    case CM_FONTCHANGED:
      TVectorPanel::Dispatch(m);
      // The same order as in Zoom: the font's offset and line height are refreshed before the text
      // is laid out with them.
      UpdateFontOffset();
      UpdateLineHeight();
      Relayout();
      return;
    case CM_COLORCHANGED:
      TVectorPanel::Dispatch(m);
      SetSelColor(fSelColor);
      return;
    default: break;
  }
  TVectorPanel::Dispatch(m);
}

}  // namespace kw
