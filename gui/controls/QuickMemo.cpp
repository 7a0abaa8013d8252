/*
 * Stores the editor's text, lays it out and draws it. SetText and SetMaxLength make their changes
 * between BeginUpdate and EndUpdate, and the outermost EndUpdate lays out again, repaints and
 * fires OnChange. Relayout fills fPositions from the undecorated display text, sets the scroll
 * ranges and builds the block table; hit testing and the selection read those positions, while
 * Paint uses the blocks to draw just a slice of a long text. Positions and blocks depend on the
 * layout flags, line height and margins, so a change to one of these must be followed by Relayout.
 * Layout waits until the window handle exists.
 */
#include "gui/controls/QuickMemo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "platform/CodePage.h"
#include "platform/Utf8.h"

namespace kw {

namespace {

// Serves as "no limit" for the right or bottom of a layout box. It is about a quarter of the
// int32_t range, which leaves room to add or subtract scroll offsets without overflow.
constexpr int32_t kMemoFar = 0x1FFFFFFF;

// The text keeps a malformed byte as a code point of its own, so it goes back unchanged.
std::u32string MemoDecodeUtf8(const std::string& text) { return CodePointsKeepingBytes(text); }

std::string MemoEncodeUtf8(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendCodePoint(out, c);
  return out;
}

// Whether the text reads as a number with "." as its decimal separator.
bool MemoReadsAsNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so "12.5 " passes once the trailing blanks
  // are skipped, while "12a" fails because end rests on the "a".
  std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == 0 && end != text.c_str();
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------

TQuickCustomMemo::TQuickCustomMemo(TComponent* owner) : TVectorPanel(owner) {
  SetQuickFlags(QuickFlags() | qcNoFlicker | qcTouchTarget);
  SetScrollOptions(sbPan);
  // This caret value is what HasUndo tests for, so a new memo reports nothing to undo.
  fUndo.Caret = 2147483647;
  SetCursor(crIBeam);
  SetSelColor(0xFF0080FF);
  UpdateTextFlags();
}

// The object leaves the animation timer here so that no later tick can reach a destroyed memo.
TQuickCustomMemo::~TQuickCustomMemo() {
  Destroying();
  AnimTimerRemoveObject(this);
}

// SetOptions replaces the whole option set, so this also removes the qmSingleLine that fOptions
// starts with. TQuickEdit keeps that default.
TQuickMemo::TQuickMemo(TComponent* owner) : TQuickCustomMemo(owner) { SetOptions(qmWordBreak); }

TQuickEdit::TQuickEdit(TComponent* owner) : TQuickCustomMemo(owner) { SetScrollerSize(3, 0); }

// ---- text model --------------------------------------------------------------------------------

std::string TQuickCustomMemo::Text() const { return MemoEncodeUtf8(fState.Text); }

void TQuickCustomMemo::SetText(const std::string& text) {
  BeginUpdate();
  std::u32string t = MemoDecodeUtf8(text);
  fState.Text = std::move(t);
  NormalizeText(fState.Text);
  // The old indices belonged to the replaced text, so the selection is dropped rather than
  // clamped.
  fState.SelStart = fState.SelEnd = -1;
  if (fOptions & qmSingleLine) fState.Caret = Length();
  EndUpdate();
  ClearUndo();
}

void TQuickCustomMemo::NormalizeText(std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Skipping the LF leaves c as the CR, so "a", CR, LF, "b" becomes "a", CR, "b", or "a b" when
    // single-line. An LF without a CR before it is kept.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    if ((fOptions & qmSingleLine) && c == U'\r') c = U' ';
    out.push_back(c);
  }
  text = std::move(out);
  // The limit applies to the stored text even when another string was passed in; the next test
  // covers that string. A limit below 1 still leaves one character.
  if (int32_t(fState.Text.size()) > fMaxLength) fState.Text.resize(size_t(std::max(1, fMaxLength)));
  if (&text != &fState.Text && int32_t(text.size()) > fMaxLength) text.resize(size_t(std::max(1, fMaxLength)));
}

void TQuickCustomMemo::SetMaxLength(int32_t length) {
  fMaxLength = length;
  if (Length() > length) {
    BeginUpdate();
    fState.Text.resize(size_t(std::max(1, length)));
    fState.Caret = std::min(fState.Caret, Length());
    EndUpdate();
  }
}

void TQuickCustomMemo::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) bytes.clear();
  std::string text = Utf8OrAnsiToUtf8(bytes);
  // Lines joined with CR, whatever ended them.
  std::string joined;
  joined.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped and its LF then turns into the CR, so a pair gives one
    // break and not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  // One final line break is removed, so a file ending in a newline shows no empty last line;
  // further blank lines at the end stay.
  if (!joined.empty() && joined.back() == '\r') joined.pop_back();
  SetText(joined);
}

void TQuickCustomMemo::GetDisplayText(bool decorate, std::string& text) {
  if (fOptions & qmPassword) {
    text.clear();
    // Each code point gives exactly one shown character, so indices into the stars match indices
    // into the text. Blanks and control characters, CR among them, are shown as they are.
    for (char32_t c : fState.Text) AppendUtf8(text, c > U' ' ? char32_t(0x2605) : c);
  } else {
    text = Text();
    if (decorate && (fOptions & qmNumerical) && (fOptions & qmSingleLine) && MemoReadsAsNumber(text)) {
      const size_t dot = text.find('.');
      if (dot != std::string::npos) {
        std::string mark;
        AppendUtf8(mark, 0xE5A0);
        // The mark goes before the point, so "12.5" gains a character after "12". Layout asks for
        // the text undecorated, so fPositions has no entry for the mark.
        text.insert(dot, mark);
      }
    }
  }
  if (decorate && OnGetDisplayText) OnGetDisplayText(this, text);
  text.push_back('\r');
}

void TQuickCustomMemo::BeginUpdate() { ++fChangeNesting; }

void TQuickCustomMemo::EndUpdate() {
  if (--fChangeNesting > 0) return;
  // Resetting the count keeps an EndUpdate without its BeginUpdate from driving it negative, which
  // would upset later nesting.
  fChangeNesting = 0;
  Relayout();
  Invalidate();
  if (OnChange) OnChange(this);
}

// ---- options -----------------------------------------------------------------------------------

void TQuickCustomMemo::SetOptions(TQuickMemoOptions options) {
  if (options == fOptions) return;
  fOptions = options;
  // Line breaks turned into blanks here are not restored when the option is taken away again.
  // OnChange does not fire for this change.
  if (fOptions & qmSingleLine) NormalizeText(fState.Text);
  UpdateTextFlags();
}

void TQuickCustomMemo::SetAlignment(TAlignment alignment) {
  fAlignment = alignment;
  UpdateTextFlags();
}

void TQuickCustomMemo::SetTextMargins(int32_t x, int32_t y) {
  if (x == fMarginX && y == fMarginY) return;
  fMarginX = x;
  fMarginY = y;
  Relayout();
  Invalidate();
}

void TQuickCustomMemo::SetSelColor(uint32_t colour) {
  fSelColor = colour;
  const uint32_t platform = SwapRB(colour) & 0xFFFFFF;
  // The glow is a mix of the selection colour and the control's background. The alpha byte is
  // masked off here and matters only in PaintSelection.
  SetGlowColor(TColor(ColorBlend(platform, ColorToRGB(Color()), 160) & 0xFFFFFF));
  InvalidateScrollArea();
}

// Rebuilds the flags from alignment, options and effective access mode, then lays out again.
// Single-line rules out both break modes, and word break wins over character break. A
// left-aligned, word-breaking memo with full access gets 0x8000 + 0x800 + 0x4000000 = 0x4008800.
void TQuickCustomMemo::UpdateTextFlags() {
  uint32_t f = 0x8000;
  if (fAlignment == TAlignment::taRightJustify) f = 0x8001;
  else if (fAlignment == TAlignment::taCenter) f = 0x8002;
  if (fOptions & qmSingleLine) f += 0x18;
  else if (fOptions & (qmWordBreak | qmCharBreak)) {
    f += (fOptions & qmWordBreak) ? 0x800 : 0x400;
    if ((fOptions & qmFillWidth) && fEffectiveMode != TQuickMemoAccessMode::qmFull) f += 0x6000;
  }
  if (fEffectiveMode == TQuickMemoAccessMode::qmFull) f += 0x4000000;
  fLayoutFlags = f;
  UpdateLineHeight();
  Relayout();
  InvalidateScrollArea();
  ScrollCaretIntoView();
}

void TQuickCustomMemo::UpdateLineHeight() {
  fLineHeight = std::max(1, QuickFont().GetLineAdvance());
  // The caret width comes from the font's own line advance, so it must be computed before a
  // single-line field stretches fLineHeight to its inner height. An advance of 40 gives 2 pixels,
  // unless the display's line width is larger.
  fCaretWidth = std::max(fLineHeight / 20.0f, float(ControlDispMetrics(this).LineWidth));
  if ((fOptions & qmSingleLine) && HandleAllocated()) fLineHeight = ClientHeight() - 2 * fMarginY;
}

void TQuickCustomMemo::UpdateFontOffset() {
  TQuickFont& font = QuickFont();
  double offset = 0;
  bool applied = false;
  if (font.YSpacing != 1) {
    offset = (font.GetLineAdvance() - font.GetLineAdvanceF()) / 2.0;
    applied = true;
  }
  if ((fOptions & qmAutoYOffset) && !(fOptions & qmSingleLine)) {
    offset -= (font.GetBaselineOffset() - font.GetLineAdvanceF()) / 2.0;
    applied = true;
  }
  // Without either adjustment the font's YOffset is left as it was. Subtracting 0.5 before
  // rounding biases the result upwards on screen: an offset of 0.7 gives 0, not 1.
  if (applied) font.YOffset = std::nearbyint(offset - 0.5);
}

// ---- layout ------------------------------------------------------------------------------------

void TQuickCustomMemo::LayoutPositions(const std::string& display, double right) {
  // One entry more than there are characters: "abc" is shown as "abc" plus CR, so it has five
  // entries, with index 3 for the CR and index 4 for the place after it.
  fPositions.assign(Utf8CharCount(display) + 1, TQFCharPos{});
  double box[4] = {double(fLayoutRect.Left), double(fLayoutRect.Top), right, double(fLayoutRect.Bottom)};
  QuickFont().LayoutText(display, fPositions.data(), fPositions.size(), fLayoutFlags + 0x100000, box);
  fLayoutRect.Right = int32_t(right);
  fLaidOut[0] = box[2];
  fLaidOut[1] = box[3];
}

void TQuickCustomMemo::Relayout() {
  // Setting the scroll ranges below can lead back here through UpdateScrollers or Resize, which
  // both call Relayout; the flag makes such an inner call return at once.
  if (!HandleAllocated() || fRelayingOut) return;
  fRelayingOut = true;
  std::string display;
  GetDisplayText(false, display);
  const TRect c = ClientRect();
  const bool single = fOptions & qmSingleLine;
  const bool breaking = !single && (fOptions & (qmWordBreak | qmCharBreak));
  // Keeps at least 32 pixels of text width even after the scroller's width is taken off in the
  // second pass. With a margin of 4 and a scroller of 16, right is at least 52, and 36 in that
  // pass.
  int32_t right = std::max(c.Right - fMarginX, c.Left + fMarginX + VScrollerSize() + 32);
  int32_t bottom = kMemoFar;
  if (!breaking) {
    right = kMemoFar;
    bottom = c.Bottom - fMarginY;
  }
  fLayoutRect = {c.Left + fMarginX, c.Top + fMarginY, right, bottom};
  auto textHeight = [&]() {
    // The last entry lies after the closing CR, so its Top serves as the lower edge of the text.
    int32_t h = fPositions.empty() ? 0 : int32_t(std::nearbyint(fPositions.back().Top));
    if (fEffectiveMode != TQuickMemoAccessMode::qmFull) h = std::min(h, int32_t(std::nearbyint(fLaidOut[1])));
    return h;
  };
  LayoutPositions(display, right);
  int32_t h = textHeight();
  // The first pass assumes no vertical scroller. If the text is then too tall, it is broken again
  // in the narrower width, which changes line breaks and so the height.
  if (breaking && h + fMarginY > ClientHeight()) {
    LayoutPositions(display, right - VScrollerSize());
    h = textHeight();
  }
  SetHMax(breaking ? -1 : int32_t(std::ceil(fLaidOut[0])) + fMarginX);
  SetVMax(single ? -1 : h + fMarginY);
  // Single-line flags (0x18) fall under this mask. An empty table makes GetVisibleText return the
  // whole text.
  if (fLayoutFlags & 0x38) fBlocks.clear();
  else BuildBlockCache(MemoDecodeUtf8(display));
  fRelayingOut = false;
  UpdateCaretPos();
}

// Splits the text into blocks about four lines high. Block k starts at the first character whose
// top divided by the block height rounds to k or more. With 20-pixel lines and a top margin of 1,
// the tops are 1, 21, 41 and so on; 41 / 80 rounds to 1, so block 1 starts at the third line.
void TQuickCustomMemo::BuildBlockCache(const std::u32string& display) {
  const int32_t b = fLineHeight * 4 < 1 ? 4 : fLineHeight * 4;
  fBlockHeight = b;
  const float lastTop = fPositions.empty() ? 0 : fPositions.back().Top;
  const int32_t count = std::max(1, int32_t(std::nearbyint(lastTop / b)));
  fBlocks.assign(size_t(count), TBlockCache{});
  int32_t filled = 0;
  char32_t escape[2] = {0, 0};
  for (size_t i = 0; i < display.size() && i < fPositions.size() && filled < count; ++i) {
    const float top = fPositions[i].Top;
    const int32_t upTo = std::min(count - 1, int32_t(std::nearbyint(top / b)));
    while (filled <= upTo) {
      TBlockCache& block = fBlocks[size_t(filled++)];
      block.Y = int32_t(std::nearbyint(top)) - fLayoutRect.Top;
      block.First = int32_t(i) + 1;
      block.Context.clear();
      for (char32_t e : escape)
        if (e) block.Context.push_back(e);
    }
    // The escape is noted after the blocks for this position are opened: a block starting on an
    // escape already has it in its own text, so its Context must hold just the earlier ones.
    if (const int32_t kind = GlyphCharKind(display[i])) escape[kind - 1] = display[i];
  }
  fBlocks.resize(size_t(filled));
}

// Returns the slice of text needed for the rows from top to bottom, and in lower how far below the
// layout top it starts. Blocks were indexed on the undecorated text, so decoration must not shift
// characters in multi-line text.
void TQuickCustomMemo::GetVisibleText(int32_t top, int32_t bottom, std::string& text, int32_t& lower) {
  GetDisplayText(true, text);
  lower = 0;
  if (fBlocks.empty()) return;
  const std::u32string all = MemoDecodeUtf8(text);
  const int32_t b = fBlockHeight, last = int32_t(fBlocks.size()) - 1;
  // One line of slack makes the block start at or above top, despite the rounding. With 20-pixel
  // lines and top 200, 180 / 80 rounds to 2, and block 2 starts near 121.
  const int32_t e = std::min(last, int32_t(std::nearbyint(double(top - fLineHeight) / b)));
  size_t first = 0;
  std::u32string out;
  if (e >= 0) {
    first = size_t(fBlocks[size_t(e)].First - 1);
    out = fBlocks[size_t(e)].Context;
    lower = fBlocks[size_t(e)].Y;
  }
  const int32_t endBlock = int32_t(std::nearbyint(double(bottom + fLineHeight) / b)) + 1;
  const size_t end = endBlock <= last ? size_t(fBlocks[size_t(endBlock)].First - 1) : all.size();
  if (first < end && first < all.size()) out.append(all, first, std::min(end, all.size()) - first);
  text = MemoEncodeUtf8(out);
}

TQFCharPos TQuickCustomMemo::GetCharPos(int32_t index) const {
  index = std::max(index, 0);
  TQFCharPos p;
  const int32_t n = int32_t(fPositions.size());
  if (n <= 1) p = TQFCharPos{float(fMarginX), float(fMarginY), float(fMarginX)};
  else if (index < n - 1) p = fPositions[size_t(index)];
  else {
    // An index past the closing CR yields a zero-width position at that CR's right edge.
    p = fPositions[size_t(n - 2)];
    p.Left = p.Right;
  }
  if (fOptions & qmSingleLine) p.Top = float(fMarginY);
  return p;
}

// Takes y before x, both relative to the control. Finds the last character whose Top is not below
// the point, then walks left along that line to the first glyph whose middle is left of the point.
// For a glyph from 10 to 18, x 13 lands before it and x 15 after it.
int32_t TQuickCustomMemo::CharAtPoint(int32_t y, int32_t x) const {
  if (fPositions.empty()) return 0;
  if (fOptions & qmSingleLine) y = fLineHeight / 2 + fMarginY;
  const float py = float(y + VPos()), px = float(x + HPos());
  const int32_t chars = int32_t(fPositions.size()) - 1;  // the last entry lies after the text
  int32_t i = 0;
  for (int32_t k = 0; k < chars; ++k)
    if (fPositions[size_t(k)].Top <= py) i = k;
  const float lineTop = fPositions[size_t(i)].Top;
  int32_t result = -1;
  int32_t first = i;
  for (int32_t k = i; k >= 0 && fPositions[size_t(k)].Top == lineTop; --k) {
    first = k;
    if ((fPositions[size_t(k)].Left + fPositions[size_t(k)].Right) / 2 < px) {
      result = k + 1;
      break;
    }
  }
  if (result < 0) result = first;
  // The cap at i keeps a click beyond the line's end on that line, before its last character,
  // instead of at the start of the next line.
  return std::clamp(std::min(result, i), 0, Length());
}

void TQuickCustomMemo::MeasureText(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight) {
  std::string display;
  GetDisplayText(false, display);
  const int32_t left = fMarginX;
  const int32_t right = std::max(maxWidth - fMarginX, left + VScrollerSize() + 32);
  // Measuring uses its own positions, so the current layout and hit testing stay untouched.
  std::vector<TQFCharPos> pos(Utf8CharCount(display) + 1);
  double box[4] = {double(left), double(fMarginY), double(right), double(kMemoFar)};
  QuickFont().LayoutText(display, pos.data(), pos.size(), fLayoutFlags + 0x100000, box);
  width = int32_t(std::ceil(box[2])) + fMarginX;
  height = int32_t(std::nearbyint(pos.back().Top));
  if (fAccessMode != TQuickMemoAccessMode::qmFull)
    height = std::min(height, int32_t(std::nearbyint(2 * QuickFont().YOffset + box[3])));
  height += fMarginY;
  if (height > maxHeight) {
    width = std::min(width + VScrollerSize(), maxWidth);
    height = maxHeight;
  }
}

void TQuickCustomMemo::SetSizeToText(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  int32_t w = 0, h = 0;
  MeasureText(w, h, maxWidth, maxHeight);
  // The minimum sizes are applied last, so they win where they exceed the maximum.
  SetBounds(Left(), Top(), std::max(minWidth, w), std::max(minHeight, h));
}

void TQuickCustomMemo::UpdateScrollers() {
  TVectorPanel::UpdateScrollers();
  if (TQuickScrollBoxScroller* v = Scroller(1)) {
    v->SetLineSizeInt(fLineHeight);
    v->SetPageSizeInt(8 * fLineHeight);
  }
  UpdateLineHeight();
  Relayout();
}

void TQuickCustomMemo::CreateWnd() {
  TVectorPanel::CreateWnd();
  // The text set before the window existed is laid out in its rectangle only now.
  UpdateLineHeight();
  Relayout();
}

void TQuickCustomMemo::Resize() {
  TVectorPanel::Resize();
  UpdateLineHeight();
  Relayout();
}

void TQuickCustomMemo::Loaded() {
  TVectorPanel::Loaded();
  UpdateFontOffset();
}

void TQuickCustomMemo::ChangeScale(int32_t m, int32_t d) {
  // The margins are scaled before the base class runs, so a resize it causes already lays out with
  // the new ones. Division truncates: at 144 / 96 a margin of 4 becomes 6, but 1 stays 1.
  fMarginX = fMarginX * m / d;
  fMarginY = fMarginY * m / d;
  TVectorPanel::ChangeScale(m, d);
  UpdateLineHeight();
  Relayout();
}

// ---- painting ----------------------------------------------------------------------------------

void TQuickCustomMemo::PaintSelection(TDIB& dib) {
  if (!HasSelection()) return;
  const int32_t a = std::clamp(std::min(fState.SelStart, fState.SelEnd), 0, Length());
  const int32_t b = std::clamp(std::max(fState.SelStart, fState.SelEnd), 0, Length());
  if (a >= b) return;
  // Alpha 0xFF gives 256, full strength. Without full access this drops to 170, without focus to
  // 85, and with both to 56.
  int32_t opacity = int32_t(fSelColor >> 24) + 1;
  if (fEffectiveMode != TQuickMemoAccessMode::qmFull) opacity = opacity * 2 / 3;
  if (!Focused()) opacity /= 3;
  const uint32_t colour = fSelColor | 0xFF000000u;
  const float dx = float(-HPos()), dy = float(-VPos());
  int32_t i = a;
  // Each round covers the selected characters that share one Top, so a selection over several
  // lines becomes one rectangle per line.
  while (i < b) {
    const TQFCharPos start = GetCharPos(i);
    int32_t j = i;
    while (j + 1 < b && GetCharPos(j + 1).Top == start.Top) ++j;
    const TQFCharPos end = GetCharPos(j);
    const TRectF r{start.Left + dx, start.Top + dy, end.Right + dx, start.Top + float(fLineHeight) + dy};
    if (r.Right > r.Left) dib.FillRectAA(r, colour, opacity, 2);
    i = j + 1;
  }
}

void TQuickCustomMemo::Paint() {
  TVectorPanel::Paint();
  TRect area, saved;
  TDIB* dib = ClipToScrollArea(area, saved);
  if (!dib) return;
  // The selection is drawn first so the text lies over it; the caret follows last.
  PaintSelection(*dib);
  std::string text;
  int32_t lower = 0;
  GetVisibleText(VPos() + area.Top, VPos() + area.Bottom, text, lower);
  // The slice starts at its block, not at the first line, so lower moves the rectangle down to
  // match. An unlimited bottom is passed on unscrolled.
  TRectD r{double(fLayoutRect.Left - HPos()), double(fLayoutRect.Top - VPos() + lower),
           double(fLayoutRect.Right - HPos()), double(fLayoutRect.Bottom == kMemoFar ? kMemoFar : fLayoutRect.Bottom - VPos())};
  dib->DrawTextF(QuickFont(), text, r, fLayoutFlags, QuickFont().GetARGBColor(), 272);
  if (fCaretOpacity > 0 && fCaretX != kNoCaretX) {
    const TRectF c{fCaretX - HPos(), fCaretY - VPos(), fCaretX + fCaretWidth - HPos(),
                   fCaretY + float(fLineHeight) - VPos()};
    dib->FillRectAA(c, QuickFont().GetARGBColor(), fCaretOpacity, 2);
  }
  dib->RestoreClipRect(saved);
  if ((fOptions & qmVFadeOut) && fMarginY > 0) {
    uint32_t back = 0, gradient = 0;
    GetColors(back, gradient);
    for (int32_t i = 0; i < fMarginY; ++i) {
      // The background is strongest at the edge and weakens inwards: a margin of 3 gives opacities
      // 192, 128 and 64.
      const int32_t o = 256 - int32_t(std::nearbyint((i + 1) * 256.0 / (fMarginY + 1)));
      dib->FillRect({area.Left, area.Top + i, area.Right, area.Top + i + 1}, SwapRB(back), o);
      dib->FillRect({area.Left, area.Bottom - 1 - i, area.Right, area.Bottom - i}, SwapRB(back), o);
    }
  }
}

}  // namespace kw
