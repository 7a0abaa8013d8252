// One font handle of the glyph cache: a FreeType face at one size and set of parameters, its
// character advances and its rendered glyphs. Every member that touches the face or the
// caches takes the font's own lock, and never holds it while calling another font, so paint
// threads can share fonts freely.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

namespace qf {

// A rendered glyph: coverage 0..255 (three values per pixel when per-subpixel), placed
// relative to the pen on the baseline (y grows downwards).
struct TCoverage {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Lcd = false;
  std::vector<uint8_t> Values;
};
struct TGlyph {
  TCoverage Front;
  TCoverage Back;          // shadow or glow of the filter; empty when none
  uint8_t BackAlpha = 0;   // its strength, 0..255
  bool BackBlack = false;  // black, else the text colour
};
using TGlyphRef = std::shared_ptr<const TGlyph>;

// Advance of a character and whether the font has it.
struct TCharInfo {
  uint32_t GlyphIndex = 0;
  float Advance = 0;
};

// The pair adjustments of a face's GPOS table ("kern" feature, pair lookups of format 1 and 2):
// the horizontal advance change of the first glyph of a pair, in font units.
class TPairKerning {
 public:
  // Reads the table; false (and no pairs) when the face has none that can be read.
  bool Load(FT_Face face);
  bool Empty() const { return fSubtables.empty(); }
  int32_t Adjust(uint32_t left, uint32_t right) const;

 private:
  std::vector<uint8_t> fData;
  std::vector<uint32_t> fSubtables;  // offsets of the pair subtables in fData
  std::vector<size_t> fLookupEnds;   // where each lookup's subtables end in fSubtables
};

class TGlyphFont final : public IQFFont {
 public:
  // Takes the face (null: a font that draws nothing and measures empty).
  TGlyphFont(const std::string& path, const TQFFontParams& params, FT_Face face);
  ~TGlyphFont();
  TGlyphFont(const TGlyphFont&) = delete;
  TGlyphFont& operator=(const TGlyphFont&) = delete;

  void Release() override;
  void DrawText(TQFTextRequest& request) override;
  void GetMetrics(TQFMetrics& metrics) override;

  const std::string& Path() const { return fPath; }
  const TQFFontParams& Params() const { return fParams; }
  bool HasFace() const { return fFace != nullptr; }
  // Positions snap to whole pixels (hinted modes) or to quarter pixels.
  bool WholePixels() const { return fWholePixels; }
  float UnderlinePosition() const { return fUnderlinePos; }   // below the baseline
  float UnderlineThickness() const { return fUnderlineThick; }

  TCharInfo CharInfo(char32_t code);
  // The glyph at a quarter-pixel phase 0..3 (always 0 in whole-pixel modes).
  TGlyphRef Glyph(uint32_t glyphIndex, int phase);
  // Many at once under one lock: out[i] for glyph indexes[i] at phases[i].
  void Glyphs(const uint32_t* glyphIndexes, const uint8_t* phases, size_t count, TGlyphRef* out);
  // The variants of this font for small text and for symbols; this font when none.
  TGlyphFont* SmallFont();
  TGlyphFont* SymbolFont();
  // The kerning of a pair of this font's glyphs in pixels, from the face's kerning table or,
  // without one, its GPOS pair adjustments (negative: closer).
  float Kerning(uint32_t leftGlyph, uint32_t rightGlyph);
  // A font of the same parameters on the face fontconfig finds for a character this font
  // lacks; null when no face has it. Held until this font is destroyed.
  TGlyphFont* FallbackFor(char32_t code);

  size_t BytesHeld() const { return fBytes.load(); }
  void DropGlyphs();

  int RefCount = 1;  // guarded by the cache's table lock

 private:
  void ComputeMetrics();
  TGlyphRef RenderGlyph(uint32_t glyphIndex, int phase);
  TGlyphRef GlyphLocked(uint32_t glyphIndex, int phase);
  TGlyphFont* Variant(std::atomic<TGlyphFont*>& slot, const std::string& path, const TQFFontParams& params);

  std::string fPath;
  TQFFontParams fParams;
  FT_Face fFace;
  std::mutex fLock;
  TQFMetrics fMetrics{};
  int32_t fLoadFlags = 0;
  bool fWholePixels = false;
  bool fLcd = false;
  float fUnderlinePos = 1, fUnderlineThick = 1;
  uint8_t fCurve[256];  // sharpness curve of the coverage
  std::unordered_map<char32_t, TCharInfo> fChars;
  std::unordered_map<uint64_t, TGlyphRef> fGlyphs;
  std::atomic<size_t> fBytes{0};
  std::atomic<TGlyphFont*> fSmall{nullptr};
  std::atomic<TGlyphFont*> fSymbols{nullptr};
  bool fKernTable = false;
  TPairKerning fPairs;  // GPOS pairs, used without a kerning table
  std::mutex fFallbackLock;
  std::unordered_map<char32_t, TGlyphFont*> fFallbackOf;  // by character; null: no face has it
  std::vector<TGlyphFont*> fFallbacks;                    // each acquired once
};

// The cache's table (FontCache.cpp).
IQFFont* AcquireFont(const std::string& path, const TQFFontParams& params);
TGlyphFont* AcquireGlyphFont(const std::string& path, const TQFFontParams& params);
void ReleaseFont(TGlyphFont* font);
// FreeType calls that touch the library (opening and closing faces) hold this lock.
std::mutex& LibraryLock();
FT_Library Library();
// The file of a face fontconfig has that holds the character; empty when none has it.
std::string FallbackFileFor(char32_t code);
// The program's glyph font beside this library; empty when it is not there.
const std::string& SymbolFontPath();

// Filters of the parameters, applied to a freshly rendered glyph (GlyphFilters.cpp).
void ApplyFilter(TGlyph& glyph, uint16_t filter);

// Blends coverage into the target (GlyphBlend.cpp). colour is premultiplied BGRA; opacity
// 0..256; x, y is where the coverage's top-left pixel lands.
struct TTarget {
  uint8_t* Pixels;
  int Stride, Width, Height, Bytes;
};
void BlendCoverage(const TTarget& target, const TCoverage& coverage, int x, int y, uint32_t colour, int opacity);
void BlendRect(const TTarget& target, int left, int top, int right, int bottom, uint32_t colour, int opacity);

}  // namespace qf
