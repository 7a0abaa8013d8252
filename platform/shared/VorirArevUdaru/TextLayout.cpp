// Layout and drawing of one text request: markup and "&" marks, lines broken at CR and LF and
// wrapped at words or characters, ellipses, spreading to the box's width, alignment, character
// positions, bounds, and the glyphs blended into the target.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Utf8.h"
#include "platform/shared/VorirArevUdaru/GlyphFont.h"

namespace qf {

namespace {

// Highlight colours of the colour spans (red, green, blue).
constexpr uint32_t kSpanColours[16] = {0xFFB040, 0xFF8A30, 0x60D0FF, 0x80E060, 0xFF6070, 0xE0E040, 0xC080FF, 0x40E0C0,
                                       0xFFFFFF, 0xA0A0A0, 0xFF40C0, 0x4080FF, 0xFFD0A0, 0xA0FFA0, 0xA0C0FF, 0xFFA0A0};

// There is one entry per decoded code, including markup and breaks that draw nothing, so an index
// here is also the index of the caller's position entry.
struct TChar {
  char32_t Code = 0;   // drawn character; 0 draws nothing
  uint32_t Glyph = 0;  // its glyph in its font
  uint8_t Font = 0;    // 0 the font, 1 its small variant, 2 the symbol font
  TGlyphFont* Face = nullptr;  // the font that draws it: that one, or a fallback that has it
  uint8_t Colour = 0;  // 0 the request's colour, else 1 + a span colour
  bool Underline = false;
  bool Break = false;  // a line ends after it
  bool Space = false;
  double Advance = 0;  // with the request's spacing and the kerning towards the next
                       // character; 0 when nothing is drawn
};

struct TLine {
  int First = 0, End = 0;  // characters [First, End)
  bool Wrapped = false;    // ended by wrapping, not by a break or the text's end
};

// Ch points into fChars or at fEllipsis, so fChars must not be resized once lines are placed. X is
// the unrounded pen, and Right still includes the request's spacing.
struct TPlaced {
  const TChar* Ch;
  double X, Baseline, Right;
};

std::vector<char32_t> DecodeText(const char* text, int length) {
  std::vector<char32_t> out;
  if (!text || length <= 0) return out;
  out.reserve(size_t(length));
  // The loop has no step of its own: DecodeUtf8 moves pos past each code. A code takes at least
  // one byte, so length is enough room.
  for (size_t pos = 0; pos < size_t(length);) out.push_back(kw::DecodeUtf8(text, size_t(length), pos));
  return out;
}

// Serves one request and is run once, since the vectors only grow. ReadChars settles what each
// code draws and its advance, BreakLines cuts the codes into lines, PlaceLines gives pens and
// baselines, and then either WriteBounds reports the box or Draw blends the glyphs. Later steps
// rely on the fields filled by earlier ones.
class TLayout {
 public:
  TLayout(TGlyphFont& font, TQFTextRequest& r) : fFont(font), fReq(r) {}
  void Run();

 private:
  TGlyphFont* FontOf(uint8_t index) {
    return index == 0 ? &fFont : index == 1 ? fFont.SmallFont() : fFont.SymbolFont();
  }
  void ReadChars(const std::vector<char32_t>& codes);
  void BreakLines();
  double LineWidth(const TLine& line) const;
  void PlaceLines();
  void PlaceLine(const TLine& line, double top);
  double AlignedX(double width) const;
  double PlaceEllipsis(double pen, double baseline);
  void CentreOnInk();
  void Draw();
  void WriteBounds();
  // The caller's position entry i; null past the entries it gave or without positions.
  TQFCharPos* PosAt(size_t i) const {
    return (fFlags & QF_CHAR_POSITIONS) && fReq.CharPos && i < size_t(std::max(0, fReq.CharPosCount))
               ? fReq.CharPos + i
               : nullptr;
  }

  TGlyphFont& fFont;
  TQFTextRequest& fReq;
  TQFMetrics fM{};
  uint32_t fFlags = 0;
  // Set by any vertical alignment flag: breaks are then ignored and nothing wraps.
  bool fSingle = false;
  // A box width of 0 means no limit, so there is no wrapping, ellipsis or filling.
  double fBoxWidth = 0, fLineHeight = 0, fXs = 0;
  std::vector<TChar> fChars;
  std::vector<TLine> fLines;
  std::vector<TPlaced> fPlaced;
  TChar fEllipsis;      // one ellipsis character, or one of three full stops
  int fEllipsisCount = 1;
  double fEllipsisWidth = 0;
  double fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;  // layout bounds
  // The empty line after a final break has no TLine, so PlaceLines uses this to place the closing
  // position there.
  bool fEndsWithBreak = false;
};

// Works in two passes: the first applies markup and carries the current colour and font along, the
// second finds fonts, glyphs and advances. Codes used up as markup keep Code 0 and advance 0.
void TLayout::ReadChars(const std::vector<char32_t>& codes) {
  const bool prefix = !(fFlags & QF_NO_PREFIX), oneColour = fFlags & QF_ONE_COLOR;
  uint8_t colour = 0, font = 0;
  bool underlineNext = false;
  fChars.resize(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    const char32_t c = codes[i];
    TChar& ch = fChars[i];
    // A mark reaches only the very next code; one that draws nothing uses it up.
    const bool underline = underlineNext;
    underlineNext = false;
    if (c == '&' && prefix) {
      // In "a&&b" entry 1 stays blank and entry 2 draws the mark, which keeps the indexes in step
      // with the text.
      if (i + 1 < codes.size() && codes[i + 1] == '&') {
        // "&&": the second one is drawn as a plain character.
        TChar& amp = fChars[++i];
        amp.Code = '&', amp.Font = font, amp.Colour = colour, amp.Underline = underline;
      } else {
        underlineNext = i + 1 < codes.size();  // "&x" underlines x
      }
      continue;
    }
    if (c >= 0xE400 && c <= 0xE5FF) {
      // Colours repeat every 16 codes and are stored plus one: 0xE412 gives 3, the third span
      // colour, and 0xE421 gives 2. With one colour the codes are still swallowed. Codes that
      // match no case here become symbols, such as 0xE405 drawn as 0xF005.
      if (c >= 0xE410 && c <= 0xE4FE) colour = oneColour ? 0 : uint8_t(1 + (c - 0xE410) % 16);
      else if (c == 0xE4FF) colour = 0;
      else if (c >= 0xE5A0 && c <= 0xE5AF) font = 1;
      else if (c == 0xE5FF) font = 0;
      else ch.Code = 0xF000 + (c - 0xE400), ch.Font = 2, ch.Colour = colour;
      continue;
    }
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break, carried by the CR; the LF after it stays blank.
      if (!fSingle && !(c == '\n' && i > 0 && codes[i - 1] == '\r')) ch.Break = true;
      continue;
    }
    if (c < 32 && c != '\t') continue;
    ch.Code = c == '\t' ? ' ' : c;
    // Tested on the drawn code, so a tab also counts as a space and lines may wrap after it.
    ch.Space = ch.Code == ' ';
    ch.Font = font;
    ch.Colour = colour;
    ch.Underline = underline;
  }
  TChar* previous = nullptr;  // the last drawn character of the line, for kerning
  for (TChar& ch : fChars) {
    // Kerning does not reach across a break, but it does across markup, which leaves previous
    // alone.
    if (ch.Break) previous = nullptr;
    if (!ch.Code) continue;
    TGlyphFont* f = FontOf(ch.Font);
    TCharInfo info = f ? f->CharInfo(ch.Code) : TCharInfo();
    // A symbol the glyph font lacks is left out rather than drawn as a missing glyph.
    if (!f || (ch.Font == 2 && info.GlyphIndex == 0)) {
      ch.Code = 0;
      continue;
    }
    // A character the font lacks comes from a face that has it, where there is one.
    if (info.GlyphIndex == 0 && ch.Font != 2 && ch.Code != ' ')
      if (TGlyphFont* fallback = f->FallbackFor(ch.Code)) {
        // The advance and the kerning below must come from the face that draws the character, so
        // both font and info are replaced.
        f = fallback;
        info = f->CharInfo(ch.Code);
      }
    ch.Face = f;
    ch.Glyph = info.GlyphIndex;
    ch.Advance = info.Advance + fXs;
    // The pair's kerning moves this character, so it goes into the previous one's advance
    // (never below zero, so positions keep their order).
    if (previous && previous->Face == f && previous->Glyph && ch.Glyph)
      previous->Advance = std::max(0.0, previous->Advance + f->Kerning(previous->Glyph, ch.Glyph));
    previous = &ch;
  }
  fEndsWithBreak = !fChars.empty() && fChars.back().Break;
}

// Spaces at a wrapped line's end do not count, while those before a break do. The last character's
// spacing is taken off: three advances of 12 that include a spacing of 2 measure 34.
double TLayout::LineWidth(const TLine& line) const {
  int end = line.End;
  if (line.Wrapped)
    while (end > line.First && (fChars[end - 1].Space || !fChars[end - 1].Code)) --end;
  double w = 0;
  bool any = false;
  for (int i = line.First; i < end; ++i)
    if (fChars[i].Code) w += fChars[i].Advance, any = true;
  // A line that draws nothing measures 0 rather than minus the spacing.
  return any ? w - fXs : 0;
}

void TLayout::BreakLines() {
  const bool wrap = !fSingle && (fFlags & (QF_WORD_BREAK | QF_CHAR_BREAK)) && fBoxWidth > 0;
  const int n = static_cast<int>(fChars.size());
  int first = 0;
  double width = 0;
  int lastSpace = -1;  // the last space of the current line
  for (int i = 0; i < n; ++i) {
    const TChar& ch = fChars[i];
    // Spaces never start a wrap, so they may hang over the edge. The spacing after the last
    // character need not fit: width 95, advance 12 and spacing 2 make 105, too much for a box of
    // 100.
    if (wrap && ch.Code && !ch.Space && width + ch.Advance - fXs > fBoxWidth) {
      int breakAt = i;
      // A word with no space before it on the line is split at this character, even in word mode.
      if ((fFlags & QF_WORD_BREAK) && lastSpace >= first) breakAt = lastSpace + 1;
      // A line is ended only if it would show something, so a first character wider than the box
      // stays where it is.
      bool hasInk = false;
      for (int k = first; k < breakAt; ++k) hasInk = hasInk || (fChars[k].Code && !fChars[k].Space);
      if (hasInk) {
        fLines.push_back({first, breakAt, true});
        first = breakAt;
        width = 0;
        lastSpace = -1;
        // Characters after the break point have moved to the new line and must be counted again.
        // In "ab cd" overflowing at d, the new width starts with c alone.
        for (int k = first; k < i; ++k) width += fChars[k].Advance;
      }
    }
    width += ch.Advance;
    if (ch.Space) lastSpace = i;
    if (ch.Break) {
      // The break character belongs to the line it ends, so each code falls in exactly one line.
      fLines.push_back({first, i + 1, false});
      first = i + 1;
      width = 0;
      lastSpace = -1;
    }
  }
  if (first < n) fLines.push_back({first, n, false});
}

double TLayout::AlignedX(double width) const {
  const double left = fReq.Left, right = fReq.Right;
  double x = left;
  if (fFlags & QF_ALIGN_CENTER) x = (left + right - width) / 2;
  else if (fFlags & QF_ALIGN_RIGHT) x = right - width;
  // Text of width 120 centred in a box from 0 to 100 would start at -10; this flag starts it at 0
  // and lets it run over on the right.
  if ((fFlags & QF_KEEP_INSIDE) && x < left) x = left;
  return x;
}

void TLayout::PlaceLine(const TLine& line, double top) {
  // The text height is centred in the line height: with 20, 16 and a descent of 4 the baseline
  // lies 2 + 12 = 14 below top.
  const double baseline = top + (fLineHeight - fM.TextHeight) / 2 + (fM.TextHeight - fM.Descent);
  double width = LineWidth(line);
  // Ellipsis: characters [cut, resume) give way to it.
  int cut = line.End, resume = line.End;
  // The tolerance keeps text that just fills the box from being cut through rounding.
  const bool ellipsis = (fFlags & (QF_END_ELLIPSIS | QF_MID_ELLIPSIS)) && fBoxWidth > 0 && width > fBoxWidth + 1e-3;
  if (ellipsis) {
    const double room = fBoxWidth - fEllipsisWidth;
    // With both flags set, the ellipsis goes at the end.
    const bool middle = (fFlags & QF_MID_ELLIPSIS) && !(fFlags & QF_END_ELLIPSIS);
    double used = 0;
    cut = line.First;
    while (cut < line.End && used + fChars[cut].Advance <= (middle ? room / 2 : room)) used += fChars[cut++].Advance;
    resume = line.End;
    if (middle)
      while (resume > cut && used + fChars[resume - 1].Advance <= room) used += fChars[--resume].Advance;
    width = used + fEllipsisWidth - fXs;
  }
  double gap = 0;
  int count = 0;
  for (int i = line.First; i < line.End; ++i) count += (i < cut || i >= resume) && fChars[i].Code;
  // The last line of a paragraph keeps its natural width. Five characters measuring 90 in a box of
  // 100 get 2.5 more each, but with a spacing of 1 and a maximum of 3 the extra stops at 2.
  if ((fFlags & QF_FILL_WIDTH) && fBoxWidth > 0 && (line.Wrapped || fSingle) && count > 1 && width < fBoxWidth)
    gap = std::clamp((fBoxWidth - width) / (count - 1), 0.0, std::max(0.0, fReq.MaxXSpacing - fXs));
  width += gap * std::max(0, count - 1);
  const double x0 = AlignedX(width);
  double pen = x0;
  fLeft = std::min(fLeft, x0), fRight = std::max(fRight, x0 + width);
  for (int i = line.First; i < line.End; ++i) {
    if (i == cut && ellipsis) pen = PlaceEllipsis(pen, baseline) + gap;
    const TChar& ch = fChars[i];
    const double left = pen;
    if ((i < cut || i >= resume) && ch.Code) {
      fPlaced.push_back({&ch, pen, baseline, pen + ch.Advance});
      pen += ch.Advance + gap;
    }
    // Hidden characters get an entry too, of zero width at the pen. At cut the left edge is taken
    // after the ellipsis.
    if (TQFCharPos* pos = PosAt(size_t(i))) *pos = {float(left), float(top), float(pen)};
  }
  // A cut at the line's end is never met by the loop, so the ellipsis is added here.
  if (ellipsis && cut == line.End) pen = PlaceEllipsis(pen, baseline);
  // The entry past the last character is rewritten by each line, so the last line's end remains.
  if (TQFCharPos* pos = PosAt(fChars.size())) *pos = {float(pen), float(top), float(pen)};
}

double TLayout::PlaceEllipsis(double pen, double baseline) {
  for (int k = 0; k < fEllipsisCount; ++k, pen += fEllipsis.Advance)
    fPlaced.push_back({&fEllipsis, pen, baseline, pen + fEllipsis.Advance});
  return pen;
}

void TLayout::PlaceLines() {
  const double blockHeight = fLines.size() * fLineHeight;
  const uint32_t v = fFlags & QF_VALIGN_MASK;
  double top = fReq.Top;
  if (v == QF_VALIGN_BOTTOM) top = fReq.Bottom - blockHeight;
  else if (v == QF_VALIGN_UPPER) {
    // The middle of the capital letters on the box's middle.
    const double baselineOffset = (fLineHeight - fM.TextHeight) / 2 + (fM.TextHeight - fM.Descent);
    // Box 0 to 40, capitals 12 high and a baseline offset of 14 give top 12 and baseline 26, so
    // capitals span 14 to 26 around 20.
    top = (fReq.Top + fReq.Bottom) / 2 + fM.CapHeight / 2 - baselineOffset;
  } else if (v >= QF_VALIGN_CENTER) {
    top = (fReq.Top + fReq.Bottom - blockHeight) / 2;
  }
  // Inverted limits let the first placed line set both; without lines they are replaced below.
  fLeft = 1e300, fRight = -1e300;
  for (size_t k = 0; k < fLines.size(); ++k) PlaceLine(fLines[k], top + k * fLineHeight);
  const double endTop = top + blockHeight;
  // Neither case has a line of its own for the closing position, so it is set here and overrides
  // the one PlaceLine wrote.
  if (fLines.empty() || fEndsWithBreak) {
    const double x = AlignedX(0);
    if (fLines.empty()) fLeft = fRight = x;
    if (TQFCharPos* pos = PosAt(fChars.size())) *pos = {float(x), float(fLines.empty() ? top : endTop), float(x)};
  }
  fTop = top;
  fBottom = endTop;
  // Needs the placed baselines, so it can only correct the result afterwards.
  if (v == QF_VALIGN_INK) CentreOnInk();
}

void TLayout::CentreOnInk() {
  double inkTop = 1e300, inkBottom = -1e300;
  for (const TPlaced& p : fPlaced) {
    TGlyphRef g = p.Ch->Face ? p.Ch->Face->Glyph(p.Ch->Glyph, 0) : nullptr;
    // Glyphs without coverage, such as spaces, say nothing about the ink. Shadows and glows are
    // not counted either.
    if (!g || g->Front.Height <= 0) continue;
    inkTop = std::min(inkTop, p.Baseline + g->Front.Top);
    inkBottom = std::max(inkBottom, p.Baseline + g->Front.Top + g->Front.Height);
  }
  if (inkTop > inkBottom) return;
  // With the box's middle at 20 and ink from 10 to 22, everything moves down by 4.
  const double delta = (fReq.Top + fReq.Bottom) / 2 - (inkTop + inkBottom) / 2;
  for (TPlaced& p : fPlaced) p.Baseline += delta;
  fTop += delta, fBottom += delta;
  // The bound includes the closing entry, so reported positions move with the glyphs.
  for (size_t i = 0; i <= fChars.size(); ++i)
    if (TQFCharPos* pos = PosAt(i)) pos->Top += float(delta);
}

void TLayout::Draw() {
  const TTarget target{fReq.Pixels, fReq.Stride, fReq.Width, fReq.Height, fReq.PixelBytes == 3 ? 3 : 4};
  const uint32_t colour = fReq.Color, alpha = colour >> 24;
  // Blending takes premultiplied colours, so span colours are scaled by the request's alpha: at
  // alpha 128 a green of 176 becomes 88.
  auto colourOf = [&](const TChar& ch) -> uint32_t {
    if (!ch.Colour) return colour;
    const uint32_t rgb = kSpanColours[ch.Colour - 1];
    const uint32_t r = ((rgb >> 16) & 0xFF) * alpha / 255, g = ((rgb >> 8) & 0xFF) * alpha / 255,
                   b = (rgb & 0xFF) * alpha / 255;
    return (alpha << 24) | (r << 16) | (g << 8) | b;
  };
  struct TDrawn {
    TGlyphRef G;
    int X, Y;
    uint32_t Colour;
  };
  std::vector<TDrawn> drawn(fPlaced.size());
  // The glyphs of each font in one call, so each font's lock is taken once.
  std::vector<uint32_t> indexes(fPlaced.size());
  std::vector<uint8_t> phases(fPlaced.size());
  std::vector<TGlyphRef> glyphs(fPlaced.size());
  std::vector<TGlyphFont*> faces;
  for (const TPlaced& p : fPlaced)
    if (p.Ch->Face && std::find(faces.begin(), faces.end(), p.Ch->Face) == faces.end()) faces.push_back(p.Ch->Face);
  for (TGlyphFont* f : faces) {
    size_t count = 0;
    // Maps the packed inputs of this font back to their places in fPlaced, so drawing keeps the
    // text's order.
    std::vector<size_t> at;
    for (size_t i = 0; i < fPlaced.size(); ++i) {
      const TPlaced& p = fPlaced[i];
      if (p.Ch->Face != f) continue;
      int px, phase = 0;
      if (f->WholePixels()) {
        px = static_cast<int>(std::lround(p.X));
      } else {
        // Rounds to quarter pixels: 10.3 gives 41, pixel 10 at phase 1. Shift and mask also hold
        // left of zero, where -0.25 gives pixel -1 at phase 3.
        const long q = std::lround(std::floor(p.X * 4 + 0.5));
        px = static_cast<int>(q >> 2), phase = static_cast<int>(q & 3);
      }
      // Baselines snap to whole pixels in all modes; only x has a phase.
      drawn[i] = {nullptr, px, static_cast<int>(std::lround(p.Baseline)), colourOf(*p.Ch)};
      indexes[count] = p.Ch->Glyph;
      phases[count] = static_cast<uint8_t>(phase);
      at.push_back(i);
      ++count;
    }
    if (!count) continue;
    f->Glyphs(indexes.data(), phases.data(), count, glyphs.data());
    // Moving the references out leaves the shared buffer null for the next font.
    for (size_t k = 0; k < count; ++k) drawn[at[k]].G = std::move(glyphs[k]);
  }
  for (const TDrawn& d : drawn)
    if (d.G && d.G->BackAlpha) {
      // Premultiplied black is alpha alone. BackAlpha then scales the opacity: 256 with a strength
      // of 96 gives 96.
      const uint32_t back = d.G->BackBlack ? (alpha << 24) : d.Colour;
      BlendCoverage(target, d.G->Back, d.X + d.G->Back.Left, d.Y + d.G->Back.Top, back,
                    fReq.Opacity * d.G->BackAlpha / 255);
    }
  for (const TDrawn& d : drawn)
    if (d.G) BlendCoverage(target, d.G->Front, d.X + d.G->Front.Left, d.Y + d.G->Front.Top, d.Colour, fReq.Opacity);
  for (const TPlaced& p : fPlaced) {
    if (!p.Ch->Underline) continue;
    // Position and thickness come from the request's font, not from the character's own, so the
    // line stays even across small or fallback characters.
    const int y = static_cast<int>(std::lround(p.Baseline + fFont.UnderlinePosition()));
    const int h = std::max(1, static_cast<int>(std::lround(fFont.UnderlineThickness())));
    // Right minus the spacing ends the line with the character instead of in the gap after it.
    BlendRect(target, static_cast<int>(std::lround(p.X)), y, static_cast<int>(std::lround(p.Right - fXs)), y + h,
              colourOf(*p.Ch), fReq.Opacity);
  }
}

void TLayout::WriteBounds() {
  double left = fLeft, top = fTop, right = fRight, bottom = fBottom;
  // Ink only widens the layout bounds, for example where a glow or a slanted glyph reaches
  // outside; it never shrinks them.
  if (fFlags & QF_INK_BOUNDS) {
    for (const TPlaced& p : fPlaced) {
      TGlyphRef g = p.Ch->Face ? p.Ch->Face->Glyph(p.Ch->Glyph, 0) : nullptr;
      if (!g) continue;
      for (const TCoverage* c : {&g->Front, &g->Back}) {
        if (c->Width <= 0 || c->Height <= 0) continue;
        left = std::min(left, p.X + c->Left), right = std::max(right, p.X + c->Left + c->Width);
        top = std::min(top, p.Baseline + c->Top), bottom = std::max(bottom, p.Baseline + c->Top + c->Height);
      }
    }
  }
  fReq.Left = left, fReq.Top = top, fReq.Right = right, fReq.Bottom = bottom;
}

void TLayout::Run() {
  fFlags = fReq.Flags;
  fFont.GetMetrics(fM);
  fSingle = (fFlags & QF_VALIGN_MASK) != 0;
  // A spacing that is not finite falls back to neutral values, 0 across and a factor of 1 down.
  fXs = std::isfinite(fReq.XSpacing) ? fReq.XSpacing : 0;
  const double ySpacing = std::isfinite(fReq.YSpacing) ? fReq.YSpacing : 1;
  fLineHeight = fM.LineAdvance * ySpacing;
  const double w = fReq.Right - fReq.Left;
  fBoxWidth = std::isfinite(w) && w > 0 ? w : 0;
  // One edge that is not finite resets all four, so the text is placed from the origin.
  if (!(std::isfinite(fReq.Left) && std::isfinite(fReq.Top) && std::isfinite(fReq.Right) && std::isfinite(fReq.Bottom)))
    fReq.Left = fReq.Top = fReq.Right = fReq.Bottom = 0;
  const std::vector<char32_t> codes = DecodeText(fReq.Text, fReq.TextLength);
  // The ellipsis character, or three full stops where the font has none.
  const TCharInfo ell = fFont.CharInfo(0x2026);
  fEllipsis.Code = 0x2026;
  fEllipsis.Face = &fFont;
  fEllipsis.Glyph = ell.GlyphIndex;
  // Built like the advances in ReadChars, with the spacing included, so that PlaceLine can add
  // both together.
  fEllipsis.Advance = ell.Advance + fXs;
  if (ell.GlyphIndex == 0) {
    const TCharInfo dot = fFont.CharInfo('.');
    fEllipsis.Code = '.';
    fEllipsis.Glyph = dot.GlyphIndex;
    fEllipsis.Advance = dot.Advance + fXs;
    fEllipsisCount = 3;
  }
  fEllipsisWidth = fEllipsis.Advance * fEllipsisCount;
  // The order is fixed: wrapping needs the advances, and placing needs the lines and the ellipsis
  // width. Position entries are written while placing, so measuring fills them too.
  ReadChars(codes);
  BreakLines();
  PlaceLines();
  // Measuring writes the box back into the request and touches no pixels; drawing leaves the box
  // as it was read.
  if (fFlags & (QF_MEASURE | QF_MEASURE_REL)) {
    WriteBounds();
    return;
  }
  const double opacity = fReq.Opacity;
  if (opacity >= 1 && fReq.Pixels && fReq.Width > 0 && fReq.Height > 0) Draw();
}

}  // namespace

void TGlyphFont::DrawText(TQFTextRequest& request) {
  // The layout's state lives on this call's stack, so threads drawing with one font share only its
  // locked caches.
  TLayout layout(*this, request);
  layout.Run();
}

}  // namespace qf
