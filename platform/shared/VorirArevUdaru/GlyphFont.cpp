/*
 * Turns one FreeType face and its parameters into line metrics, advances, kerning and rendered
 * coverage. The constructor settles the load flags, sharpness curve, metrics and kerning source
 * once, and later calls only read them. Characters and glyphs are filled in on demand under fLock,
 * because a load overwrites the face's single glyph slot, which must be read out before another
 * load starts. The small, symbol and fallback fonts are acquired from the shared table when first
 * asked for and given back by the destructor.
 */
#include "platform/shared/VorirArevUdaru/GlyphFont.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qf {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr size_t kMaxGlyphs = 4096;  // cached renderings per font before the cache starts over

// Internal rules out FreeType's auto-hinter, so only the font's own instructions apply; an unknown
// value loads like the default.
int32_t LoadFlagsFor(uint16_t hinting) {
  switch (hinting) {
    case QFH_None: return FT_LOAD_NO_HINTING;
    case QFH_Light: return FT_LOAD_TARGET_LIGHT;
    case QFH_Internal: return FT_LOAD_NO_AUTOHINT;
    case QFH_LCD: return FT_LOAD_TARGET_LCD;
    default: return FT_LOAD_DEFAULT;
  }
}

// x^s / (x^s + (1 - x)^s): s = 1 keeps the coverage, larger s steepens the edges.
void BuildCurve(uint8_t (&curve)[256], double s) {
  // The ends stay at 0 and 255 and the curve is symmetric about the middle: with s = 2, 64 becomes
  // 26 and 191 becomes 229.
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    const double a = std::pow(x, s), b = std::pow(1 - x, s);
    curve[i] = static_cast<uint8_t>(std::lround(255 * (a + b > 0 ? a / (a + b) : x)));
  }
}

}  // namespace

TGlyphFont::TGlyphFont(const std::string& path, const TQFFontParams& params, FT_Face face)
    : fPath(path), fParams(params), fFace(face) {
  // The character size and the metrics scale from this height, and the variants copy these
  // corrected parameters rather than the caller's.
  fParams.Height = std::clamp(std::isfinite(params.Height) ? params.Height : 16.0f, 1.0f, 1000.0f);
  if (!std::isfinite(fParams.Aspect) || fParams.Aspect <= 0) fParams.Aspect = 1;
  // RenderGlyph turns only outlines into coverage, so embedded bitmaps are refused here.
  fLoadFlags = LoadFlagsFor(params.Hinting) | FT_LOAD_NO_BITMAP;
  // The greyscale filter turns off per-subpixel rendering but keeps the LCD hinting flags chosen
  // above.
  fLcd = params.Hinting == QFH_LCD && params.Filter != QFF_Greyscale;
  fWholePixels = params.Hinting == QFH_Default || params.Hinting == QFH_Internal || params.Hinting == QFH_LCD;
  double sharpness = std::isfinite(params.Sharpness) && params.Sharpness > 0 ? params.Sharpness : 1.0;
  if (params.Filter == QFF_Sharper) sharpness *= 1.6;
  BuildCurve(fCurve, std::clamp(sharpness, 0.1, 10.0));
  if (fFace) {
    // At 72 dpi a point is a pixel, so 16 pixels become 1024 in 26.6 units; width 0 means the same
    // as the height.
    FT_Set_Char_Size(fFace, 0, static_cast<FT_F26Dot6>(std::lround(fParams.Height * 64)), 72, 72);
    fKernTable = FT_HAS_KERNING(fFace);
    // GPOS pairs are only a substitute: Kerning uses one source, never the sum of both.
    if (!fKernTable) fPairs.Load(fFace);
  }
  ComputeMetrics();
}

TGlyphFont::~TGlyphFont() {
  for (auto* slot : {&fSmall, &fSymbols}) {
    TGlyphFont* variant = slot->exchange(nullptr);
    if (variant && variant != this) ReleaseFont(variant);
  }
  for (TGlyphFont* fallback : fFallbacks) ReleaseFont(fallback);
  // A variant destroyed through the loops above takes this same non-recursive lock in its own
  // destructor, so it may be held only from here on.
  if (fFace) {
    std::lock_guard<std::mutex> guard(LibraryLock());
    FT_Done_Face(fFace);
  }
}

void TGlyphFont::Release() { ReleaseFont(this); }

void TGlyphFont::ComputeMetrics() {
  const float h = fParams.Height;
  TQFMetrics& m = fMetrics;
  m.EmSize = static_cast<int32_t>(std::lround(h));
  if (!fFace || (fParams.Flags & QFP_GLYPH_STYLE)) {
    // Icon fonts (and a font without a face) use the em square as the line box.
    m.Ascent = static_cast<int32_t>(std::ceil(h));
    m.LineAdvance = m.TextHeight = m.SlantHeight = m.CapHeight = h;
    m.Descent = 0;
    // Without a face the line box is empty as well, so text measures no height.
    if (!fFace) m.Ascent = 0, m.LineAdvance = m.TextHeight = m.SlantHeight = m.CapHeight = 0;
    fUnderlinePos = h / 10;
    fUnderlineThick = std::max(1.0f, h / 16);
    return;
  }
  // Pixels per font unit: 2048 units per em at 16 pixels give 1/128, so an ascender of 1900 is
  // 14.84 pixels and Ascent becomes 15.
  const double scale = h / fFace->units_per_EM;
  // FreeType's descender is negative below the baseline; the sign is turned so that both values
  // are distances.
  const double ascent = fFace->ascender * scale, descent = -fFace->descender * scale;
  // The small allowance stops a rounding error such as 12.00001 from adding a whole pixel.
  m.Ascent = static_cast<int32_t>(std::ceil(ascent - 1e-4));
  m.TextHeight = static_cast<float>(ascent + descent);
  m.LineAdvance = static_cast<float>(std::max<double>(fFace->height * scale, ascent + descent));
  m.SlantHeight = static_cast<float>(ascent);
  m.Descent = static_cast<float>(descent);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(fFace, FT_SFNT_OS2));
  // The OS/2 table has a capital height only from version 2 on; otherwise 0.7 of the size stands
  // in, 14 pixels at 20.
  m.CapHeight = static_cast<float>(os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight * scale : 0.7 * h);
  fUnderlinePos = static_cast<float>(std::max(1.0, -fFace->underline_position * scale));
  fUnderlineThick = static_cast<float>(std::max(1.0, fFace->underline_thickness * scale));
}

void TGlyphFont::GetMetrics(TQFMetrics& metrics) { metrics = fMetrics; }

TCharInfo TGlyphFont::CharInfo(char32_t code) {
  if (!fFace) return {};
  std::lock_guard<std::mutex> guard(fLock);
  auto it = fChars.find(code);
  if (it != fChars.end()) return it->second;
  TCharInfo info;
  // Index 0 means the face lacks the character. The advance is then that of the missing-glyph
  // shape, so callers must test the index.
  info.GlyphIndex = FT_Get_Char_Index(fFace, code);
  if (FT_Load_Glyph(fFace, info.GlyphIndex, fLoadFlags) == 0) {
    // Whole-pixel modes take the hinted advance (26.6 units), the others the unhinted linear one
    // (16.16 units).
    const double advance = fWholePixels ? fFace->glyph->advance.x / 64.0 : fFace->glyph->linearHoriAdvance / 65536.0;
    info.Advance = static_cast<float>(advance * fParams.Aspect);
  }
  // When full, this cache keeps its entries and further characters are looked up anew, unlike
  // fGlyphs, which starts over.
  if (fChars.size() < kMaxGlyphs) fChars.emplace(code, info);
  return info;
}

TGlyphRef TGlyphFont::Glyph(uint32_t glyphIndex, int phase) {
  if (!fFace) return nullptr;
  std::lock_guard<std::mutex> guard(fLock);
  return GlyphLocked(glyphIndex, phase);
}

void TGlyphFont::Glyphs(const uint32_t* glyphIndexes, const uint8_t* phases, size_t count, TGlyphRef* out) {
  // Without a face out is left untouched, so the caller's entries should start as null.
  if (!fFace) return;
  std::lock_guard<std::mutex> guard(fLock);
  for (size_t i = 0; i < count; ++i) out[i] = GlyphLocked(glyphIndexes[i], phases[i]);
}

TGlyphRef TGlyphFont::GlyphLocked(uint32_t glyphIndex, int phase) {
  // The low two bits hold the phase: glyph 5 at phase 2 has key 22.
  const uint64_t key = (uint64_t(glyphIndex) << 2) | uint64_t(phase & 3);
  auto it = fGlyphs.find(key);
  if (it != fGlyphs.end()) return it->second;
  if (fGlyphs.size() >= kMaxGlyphs) {
    // Glyphs already handed out live on through their shared pointers; fBytes counts only what the
    // cache holds.
    fGlyphs.clear();
    fBytes = 0;
  }
  TGlyphRef glyph = RenderGlyph(glyphIndex, phase);
  fGlyphs.emplace(key, glyph);
  fBytes += sizeof(TGlyph) + glyph->Front.Values.size() + glyph->Back.Values.size();
  return glyph;
}

// Under fLock. Weight grows the outline by 2 x weight pixels across (WeightAspect of that
// upwards) around its middle; aspect scales and italic shears it; the phase moves it right by
// quarter pixels.
TGlyphRef TGlyphFont::RenderGlyph(uint32_t glyphIndex, int phase) {
  // Failures return this empty glyph, never null, because GlyphLocked reads its sizes and caches
  // it.
  auto glyph = std::make_shared<TGlyph>();
  if (FT_Load_Glyph(fFace, glyphIndex, fLoadFlags) != 0 || fFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return glyph;
  FT_Outline* outline = &fFace->glyph->outline;
  const double weight = std::isfinite(fParams.Weight) ? std::clamp(fParams.Weight, -8.0f, 8.0f) : 0.0;
  const double weightAspect = std::isfinite(fParams.WeightAspect) ? std::clamp(fParams.WeightAspect, 0.0f, 8.0f) : 0.0;
  const auto xs = static_cast<FT_Pos>(std::lround(2 * weight * 64));
  const auto ys = static_cast<FT_Pos>(std::lround(2 * weight * weightAspect * 64));
  if (xs != 0 || ys != 0) {
    // Emboldening grows the outline to the right and upwards, so moving it back by half keeps it
    // centred: weight 0.5 gives 64 units, one pixel, and a shift of -32.
    FT_Outline_EmboldenXY(outline, xs, ys);
    FT_Outline_Translate(outline, -xs / 2, -ys / 2);
  }
  const double italic = std::isfinite(fParams.Italic) ? std::clamp(fParams.Italic, -1.5f, 1.5f) : 0.0;
  FT_Matrix matrix;
  // In 16.16 units an aspect of 1.25 is 81920. Coming after the emboldening, it stretches the
  // added weight too.
  matrix.xx = static_cast<FT_Fixed>(std::lround(fParams.Aspect * 65536.0));
  matrix.xy = static_cast<FT_Fixed>(std::lround(std::tan(italic) / kTwoPi * 65536.0));
  matrix.yx = 0;
  matrix.yy = 0x10000;
  if (matrix.xx != 0x10000 || matrix.xy != 0) FT_Outline_Transform(outline, &matrix);
  // Phase 3 is 48/64 of a pixel. The shift follows the transform so that aspect does not scale it.
  if (phase) FT_Outline_Translate(outline, phase * 16, 0);
  if (FT_Render_Glyph(fFace->glyph, fLcd ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = fFace->glyph->bitmap;
  TCoverage& front = glyph->Front;
  front.Lcd = fLcd && bitmap.pixel_mode == FT_PIXEL_MODE_LCD;
  front.Width = static_cast<int>(front.Lcd ? bitmap.width / 3 : bitmap.width);
  front.Height = static_cast<int>(bitmap.rows);
  front.Left = fFace->glyph->bitmap_left;
  // FreeType measures the bitmap's top upwards from the baseline, while Top grows downwards.
  front.Top = -fFace->glyph->bitmap_top;
  const int rowBytes = front.Width * (front.Lcd ? 3 : 1);
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && !front.Lcd) {
    front = TCoverage();
    return glyph;
  }
  front.Values.resize(size_t(rowBytes) * front.Height);
  for (int y = 0; y < front.Height; ++y) {
    // Rows may be padded, so the source steps by pitch while the copy is packed tightly.
    const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
    uint8_t* out = front.Values.data() + size_t(y) * rowBytes;
    for (int x = 0; x < rowBytes; ++x) out[x] = fCurve[row[x]];
  }
  // The filters expect one value per pixel and would mix up the three of an LCD glyph. They see
  // coverage already sharpened by the curve.
  if (!front.Lcd) ApplyFilter(*glyph, fParams.Filter);
  return glyph;
}

TGlyphFont* TGlyphFont::Variant(std::atomic<TGlyphFont*>& slot, const std::string& path, const TQFFontParams& params) {
  if (TGlyphFont* font = slot.load()) return font;
  TGlyphFont* made = AcquireGlyphFont(path, params);
  TGlyphFont* expected = nullptr;
  // Two threads may both acquire the variant. The loser gives its reference back and returns the
  // winner's, which the failed exchange left in expected.
  if (!slot.compare_exchange_strong(expected, made)) {
    ReleaseFont(made);
    return expected;
  }
  return made;
}

TGlyphFont* TGlyphFont::SmallFont() {
  TQFFontParams params = fParams;
  params.Height = std::max(1.0f, fParams.Height * 0.75f);
  return Variant(fSmall, fPath, params);
}

TGlyphFont* TGlyphFont::SymbolFont() {
  const std::string& path = SymbolFontPath();
  // Null is a normal answer here: the layout then leaves the symbol out.
  if (path.empty()) return nullptr;
  // This font is returned without being stored, so it holds no reference to itself.
  if (path == fPath) return this;
  TQFFontParams params = fParams;
  params.Flags |= QFP_GLYPH_STYLE;
  return Variant(fSymbols, path, params);
}

float TGlyphFont::Kerning(uint32_t leftGlyph, uint32_t rightGlyph) {
  if (!fFace || (!fKernTable && fPairs.Empty())) return 0;
  double pixels = 0;
  if (fKernTable) {
    std::lock_guard<std::mutex> guard(fLock);
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(fFace, leftGlyph, rightGlyph, fWholePixels ? FT_KERNING_DEFAULT : FT_KERNING_UNFITTED, &delta) != 0)
      return 0;
    pixels = delta.x / 64.0;
  } else {
    // Adjust reads its own copy of the table, so no lock is needed. At 20 pixels and 1000 units
    // per em, -50 units give -1 pixel.
    pixels = fPairs.Adjust(leftGlyph, rightGlyph) * double(fParams.Height) / fFace->units_per_EM;
    if (fWholePixels) pixels = std::round(pixels);
  }
  return static_cast<float>(pixels * fParams.Aspect);
}

TGlyphFont* TGlyphFont::FallbackFor(char32_t code) {
  if (!fFace) return nullptr;
  // This lock is separate from fLock, since it stays held while other fonts are asked for the
  // character.
  std::lock_guard<std::mutex> guard(fFallbackLock);
  auto it = fFallbackOf.find(code);
  if (it != fFallbackOf.end()) return it->second;
  TGlyphFont* found = nullptr;
  // A face found for an earlier character often has this one too (one script's face), which
  // spares asking fontconfig for every character of a text.
  for (TGlyphFont* font : fFallbacks)
    if (!found && font->CharInfo(code).GlyphIndex != 0) found = font;
  const std::string file = found ? std::string() : FallbackFileFor(code);
  // A font already held was asked in the loop above and lacks the character, so its file is not
  // acquired twice.
  const bool held = std::any_of(fFallbacks.begin(), fFallbacks.end(), [&](TGlyphFont* f) { return f->Path() == file; });
  if (!file.empty() && file != fPath && !held) {
    TGlyphFont* made = AcquireGlyphFont(file, fParams);
    // The file may have opened as another face (a broken one): only one that has it serves.
    if (made->HasFace() && made->CharInfo(code).GlyphIndex != 0) {
      fFallbacks.push_back(made);
      found = made;
    } else {
      ReleaseFont(made);
    }
  }
  // A null result is remembered too, so a character no face has is searched for once while there
  // is room.
  if (fFallbackOf.size() < kMaxGlyphs) fFallbackOf.emplace(code, found);
  return found;
}

void TGlyphFont::DropGlyphs() {
  std::lock_guard<std::mutex> guard(fLock);
  // Metrics, variants and fallback fonts stay; only what can be loaded again goes.
  fGlyphs.clear();
  fChars.clear();
  fBytes = 0;
}

}  // namespace qf
