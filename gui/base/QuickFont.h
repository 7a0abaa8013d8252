// The toolkit's font object: a TrueType file named directly or through one of fourteen
// styles, its rendering parameters, and a handle of the glyph cache acquired on first use and
// again after every change. Texts are UTF-8; character positions count code points.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TextMeasure.h"
#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

namespace kw {

// What the toolkit reads of a platform font.
struct TPlatformFont {
  std::string Name;       // face name, e.g. "Tahoma"
  int32_t Height = 0;     // pixels; negative: character height
  bool Bold = false;
  bool Italic = false;
  uint32_t Color = 0;     // platform colour (red in the low byte)
};

class TQuickFont {
 public:
  TQuickFont();
  ~TQuickFont();
  TQuickFont(const TQuickFont&) = delete;
  TQuickFont& operator=(const TQuickFont&) = delete;
  // A copy of another font, colour included.
  static std::unique_ptr<TQuickFont> CreateFrom(const TQuickFont& font);
  // Defaults with an empty name: the font takes its control's platform font when loaded.
  static std::unique_ptr<TQuickFont> CreateForControl();

  void SetDefaults();
  // Name, path, parameters and spacings; not the colour.
  void AssignStyle(const TQuickFont& font);
  // The colour, then AssignStyle.
  void AssignFont(const TQuickFont& font);

  const std::string& Name() const { return fName; }
  // A style name (any case) copies the style; otherwise the name is a font file, found as
  // given, else in the font folders from the last to the first.
  void SetName(const std::string& value);
  const std::string& FontPath() const { return fPath; }
  bool IsCustomFont() const;  // the name is not a style
  // Renames the font without looking anything up: how a style gets its own name.
  void SetStyleName(const std::string& name) { fName = name; }
  // Which properties a form stores: all for a custom font, else only Name and Color (the
  // latter when not -1) and OnChange.
  bool IsPropertyStored(const std::string& property) const;

  float Height() const { return fParams.Height; }
  void SetHeight(float value);  // |value| held to 1..1000
  float Size() const { return fParams.Height * 0.75f; }
  void SetSize(float value);    // Height = |value x 4/3|
  float Aspect() const { return fParams.Aspect; }
  void SetAspect(float value);
  float Weight() const { return fParams.Weight; }
  void SetWeight(float value);
  float WeightAspect() const { return fParams.WeightAspect; }
  void SetWeightAspect(float value);  // negative: 0
  float Italic() const { return fParams.Italic; }
  void SetItalic(float value);
  float Sharpness() const { return fParams.Sharpness; }
  void SetSharpness(float value);
  uint16_t Filter() const { return fParams.Filter; }
  void SetFilter(uint16_t value);
  uint16_t Hinting() const { return fParams.Hinting; }
  void SetHinting(uint16_t value);
  uint32_t FlagWord() const { return fParams.Flags; }
  void SetFlagWord(uint32_t value);
  const TQFFontParams& Params() const { return fParams; }

  // Read at the next text request; changing them notifies nobody.
  double XSpacing = 0, YSpacing = 1.0, MaxXSpacing = 8.0, YOffset = 0;

  uint32_t Color() const { return fColor; }
  void SetColor(uint32_t value);  // -1 (0xFFFFFFFF): not set
  uint32_t GetARGBColor() const;  // opaque pixel colour

  std::function<void(TQuickFont&)> OnChange;
  void InvalidateFont();  // re-acquire at the next use, then OnChange
  void DoChange();

  // Metric queries of the glyph cache (zero without it).
  float GetTextHeightF();
  float GetMetric5();
  float GetLineAdvanceF();
  int32_t GetLineAdvance();
  int32_t GetBaselineOffset();
  double GetItalicSlant();
  int32_t GetRowHeight(float spacing);

  // The laid-out size of a text; with bit 0 of raw the width is the right edge alone.
  void MeasureTextF(const std::string& text, double& width, double& height, uint32_t flags, int32_t raw = 0);
  // Width the right edge rounded up, height the bottom rounded.
  void MeasureText(const std::string& text, int32_t& width, int32_t& height, uint32_t flags);
  // Lays the text out in the box (left, top, right, bottom; returned as laid out) and fills
  // one position per code point (Utf8CharCount of platform/Utf8.h) plus one, never more than
  // count entries.
  void LayoutText(const std::string& text, TQFCharPos* positions, size_t count, uint32_t flags, double (&box)[4]);
  // Draws or measures a request, re-acquiring the handle first when needed; nothing
  // without the glyph cache.
  void DrawOrMeasure(TQFTextRequest& request);

  // Adds the font to the style list (which owns it), replacing a style of the same name at
  // its index.
  static void RegisterStyle(std::unique_ptr<TQuickFont> font);
  void InheritPlatformFont(const TPlatformFont* font);
  void AssignPlatformFont(const TPlatformFont& font);

 private:
  IQFFont* Handle();
  void SetParam(float& field, float value);
  void SetCommon(TQFTextRequest& request, const std::string& text, uint32_t flags);
  void Measure(const std::string& text, uint32_t flags, TQFTextRequest& request);

  IQFFont* fHandle = nullptr;
  bool fReacquire = true;
  std::string fName;
  std::string fPath;
  TQFFontParams fParams{};
  uint32_t fColor = 0xFFFFFFFF;
};

// The style registered under a name (any case): its index, -1 when none.
int32_t FindQuickFontStyle(const std::string& name);
TQuickFont* QuickFontStyle(int32_t index);
// Font folders with a trailing "/": 0 the program folder's Fonts/, 1 the shared folder's
// Artwork/Fonts/.
const std::vector<std::string>& QuickFontFolders();
void SetQuickFontFolders(std::vector<std::string> folders);
// Folders and the fourteen styles (start-up), and their end; the end also unloads the glyph
// cache library.
void InitQuickFontStyles();
void FreeQuickFontStyles();
// Destroys every style (the glyph cache stays loaded).
void ClearQuickFontStyles();
// Fonts in use, released fonts, bytes held; zeros without the glyph cache.
void GetFontCacheStats(uint32_t (&stats)[4]);

// Measures text in a named style (the default font when no style has the name) for core's
// text-measuring hook.
const TTextMeasure* QuickFontTextMeasure();

// Removes the glyph characters U+E400..U+E4FF from a UTF-8 text.
void StripGlyphChars(std::string& text);
// 1 for U+E400..U+E4FF, 2 for U+E500..U+E5FF, else 0.
int32_t GlyphCharKind(char32_t character);

}  // namespace kw
