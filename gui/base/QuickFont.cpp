/*
 * Turns a font name into a style or a TrueType path, keeps the parameters it is rendered with, and
 * passes text requests to a glyph cache handle. A change of path or parameters marks the handle
 * stale and runs OnChange; Handle swaps it when a metric or text call next needs one, so a run of
 * setters costs one acquisition. Styles and folders are process-wide lists. The folders must be
 * set before names are resolved, because a path is not looked up again, and style values are
 * copied, so editing a style leaves fonts already using it alone.
 */
#include "gui/base/QuickFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/ColorTools.h"
#include "core/TextMeasure.h"
#include "gui/base/FontCacheLibrary.h"
#include "platform/CodePage.h"

namespace kw {

namespace {

constexpr double kMeasureBox = 1048576.0;

// Round to nearest, ties to even, as everywhere in the toolkit.
double RoundEven(double x) { return std::nearbyint(x); }

bool SameText(const std::string& a, const std::string& b) {
  // The sizes must match first, as the three-iterator equal reads as many bytes of b as a has. The
  // uint8_t casts keep bytes above 127 from reaching tolower as negative values.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Holds the styles by pointer, so a TQuickFont* from QuickFontStyle stays valid while the list
// grows; replacing or clearing the style ends it.
std::vector<std::unique_ptr<TQuickFont>>& Styles() {
  static std::vector<std::unique_ptr<TQuickFont>> styles;
  return styles;
}

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

TQuickFont::TQuickFont() { SetDefaults(); }

TQuickFont::~TQuickFont() {
  if (fHandle) fHandle->Release();
}

std::unique_ptr<TQuickFont> TQuickFont::CreateFrom(const TQuickFont& font) {
  auto made = std::make_unique<TQuickFont>();
  made->AssignFont(font);
  return made;
}

std::unique_ptr<TQuickFont> TQuickFont::CreateForControl() {
  auto made = std::make_unique<TQuickFont>();
  made->fName.clear();
  return made;
}

void TQuickFont::SetDefaults() {
  fName = "arial";
  const auto& folders = QuickFontFolders();
  fPath = (folders.empty() ? std::string() : folders[0]) + "arial.ttf";
  fParams = TQFFontParams{};
  fParams.Height = 16;
  fParams.Aspect = 1;
  fParams.Sharpness = 1;
  fParams.Filter = QFF_Default;
  fParams.Hinting = QFH_Default;
  XSpacing = 0;
  YSpacing = 1.0;
  MaxXSpacing = 8.0;
  YOffset = 0;
  fColor = 0xFFFFFFFF;
  InvalidateFont();
}

void TQuickFont::AssignStyle(const TQuickFont& font) {
  fName = font.fName;
  fPath = font.fPath;
  fParams = font.fParams;
  XSpacing = font.XSpacing;
  YSpacing = font.YSpacing;
  MaxXSpacing = font.MaxXSpacing;
  YOffset = font.YOffset;
  InvalidateFont();
}

void TQuickFont::AssignFont(const TQuickFont& font) {
  // Writes the field directly rather than through SetColor, so OnChange runs once, from
  // AssignStyle, with colour and style both in place.
  fColor = font.fColor;
  AssignStyle(font);
}

void TQuickFont::SetName(const std::string& value) {
  const int32_t style = FindQuickFontStyle(value);
  if (style >= 0) {
    // A style brings its own height, weight and spacings, so values set before this call are lost
    // and adjustments have to follow it. The name takes the registered spelling.
    AssignStyle(*Styles()[style]);
    return;
  }
  namespace fs = std::filesystem;
  const fs::path given(value);
  std::string candidate = value;
  // "consola" becomes "consola.ttf", and as it names no folder, folder 0 plus "consola.ttf" is
  // tried first.
  if (!given.has_extension()) candidate += ".ttf";
  const auto& folders = QuickFontFolders();
  const std::string folder0 = folders.empty() ? std::string() : folders[0];
  if (given.parent_path().empty()) candidate = folder0 + candidate;
  if (!FileExists(candidate)) {
    const std::string file = fs::path(candidate).filename().string();
    std::string found;
    // The last folder wins when several hold the file. If none does, candidate keeps the path
    // tried above and still becomes fPath.
    for (size_t i = folders.size(); i-- > 0 && found.empty();)
      if (FileExists(folders[i] + file)) found = folders[i] + file;
    if (!found.empty()) candidate = found;
  }
  if (candidate != fPath) {
    fPath = candidate;
    InvalidateFont();
  }
  fName = value;
}

bool TQuickFont::IsCustomFont() const { return FindQuickFontStyle(fName) < 0; }

bool TQuickFont::IsPropertyStored(const std::string& property) const {
  if (property == "Name" || property == "OnChange") return true;
  if (property == "Color") return fColor != 0xFFFFFFFF;
  if (property == "Size") return false;
  if (property == "Filter") return IsCustomFont() && fParams.Filter != QFF_Default;
  if (property == "Hinting") return IsCustomFont() && fParams.Hinting != QFH_Default;
  return IsCustomFont();
}

void TQuickFont::SetParam(float& field, float value) {
  // An equal value returns early, which keeps the current handle and spares OnChange a call.
  if (field == value) return;
  field = value;
  InvalidateFont();
}

void TQuickFont::SetHeight(float value) { SetParam(fParams.Height, std::clamp(std::fabs(value), 1.0f, 1000.0f)); }
void TQuickFont::SetSize(float value) { SetHeight(value * 4.0f / 3.0f); }
void TQuickFont::SetAspect(float value) { SetParam(fParams.Aspect, value); }
void TQuickFont::SetWeight(float value) { SetParam(fParams.Weight, value); }
void TQuickFont::SetWeightAspect(float value) { SetParam(fParams.WeightAspect, std::max(value, 0.0f)); }
void TQuickFont::SetItalic(float value) { SetParam(fParams.Italic, value); }
void TQuickFont::SetSharpness(float value) { SetParam(fParams.Sharpness, value); }

void TQuickFont::SetFilter(uint16_t value) {
  if (fParams.Filter == value) return;
  fParams.Filter = value;
  InvalidateFont();
}

void TQuickFont::SetHinting(uint16_t value) {
  if (fParams.Hinting == value) return;
  fParams.Hinting = value;
  InvalidateFont();
}

void TQuickFont::SetFlagWord(uint32_t value) {
  if (fParams.Flags == value) return;
  fParams.Flags = value;
  InvalidateFont();
}

void TQuickFont::SetColor(uint32_t value) {
  if (fColor == value) return;
  fColor = value;
  // Colour is not part of fParams, so the handle stays good and nothing is re-acquired.
  DoChange();
}

uint32_t TQuickFont::GetARGBColor() const { return SwapRBOpaque(fColor); }

void TQuickFont::InvalidateFont() {
  fReacquire = true;
  DoChange();
}

void TQuickFont::DoChange() {
  if (OnChange) OnChange(*this);
}

IQFFont* TQuickFont::Handle() {
  if (fReacquire) {
    if (fHandle) fHandle->Release();
    fHandle = nullptr;
    // Cleared whatever the acquisition gives, so a null handle is not retried at every request: it
    // stays null until the next InvalidateFont, even if the cache is loaded in between.
    fReacquire = false;
    if (FontCache_AcquireFont) fHandle = FontCache_AcquireFont(fPath.c_str(), &fParams);
  }
  return fHandle;
}

namespace {
TQFMetrics MetricsOf(IQFFont* handle) {
  TQFMetrics m{};
  if (handle) handle->GetMetrics(m);
  return m;
}
}  // namespace

float TQuickFont::GetTextHeightF() { return MetricsOf(Handle()).TextHeight; }
float TQuickFont::GetMetric5() { return MetricsOf(Handle()).SlantHeight; }
float TQuickFont::GetLineAdvanceF() { return MetricsOf(Handle()).LineAdvance; }
int32_t TQuickFont::GetLineAdvance() { return int32_t(RoundEven(double(GetLineAdvanceF()) * YSpacing)); }

int32_t TQuickFont::GetBaselineOffset() {
  const TQFMetrics m = MetricsOf(Handle());
  // Ascent 12 and text height 15 give 24 - 15 - 1 = 8. Without a handle the zeroed metrics give
  // -1.
  return 2 * m.Ascent - int32_t(RoundEven(m.TextHeight)) - 1;
}

double TQuickFont::GetItalicSlant() {
  // Returns before GetMetric5, so an upright font needs no handle here. Italic 0.5 with a slant
  // height of 10 gives -0.5463 x 10 x 0.1592, about -0.87.
  if (fParams.Italic == 0) return 0;
  return -std::tan(double(fParams.Italic)) * GetMetric5() * 0.15915494;
}

int32_t TQuickFont::GetRowHeight(float spacing) {
  const double textHeight = GetTextHeightF();
  // Text height 13 and spacing 1.25: 40.625 rounds to 41, less 13 is 28, made odd 29, so the row
  // is 42. A zero text height gives a row of 1.
  const int32_t h = int32_t(RoundEven(textHeight));
  // The extra part is always odd, so a row centres its text on a whole pixel.
  return h + ((int32_t(RoundEven(textHeight * 2.5 * spacing)) - h) | 1);
}

void TQuickFont::SetCommon(TQFTextRequest& request, const std::string& text, uint32_t flags) {
  // The request points into the string without copying it, so text must outlive the request's use.
  request.Text = text.data();
  request.TextLength = static_cast<int32_t>(text.size());
  request.Flags = flags;
  request.XSpacing = XSpacing;
  request.YSpacing = YSpacing;
  request.MaxXSpacing = MaxXSpacing;
}

void TQuickFont::DrawOrMeasure(TQFTextRequest& request) {
  if (IQFFont* handle = Handle()) {
    handle->DrawText(request);
  } else if (request.Flags & (QF_MEASURE | QF_MEASURE_REL)) {
    // Without the glyph cache a text measures empty.
    request.Right = request.Left;
    request.Bottom = request.Top;
  }
}

// The measuring request: a box of 2^20 pixels, alignment and wrapping bits cleared.
void TQuickFont::Measure(const std::string& text, uint32_t flags, TQFTextRequest& request) {
  // Either measuring flag will do. The ink bounds flag is added after the mask below, so the mask
  // cannot clear it.
  if (!(flags & (QF_MEASURE | QF_MEASURE_REL))) flags |= QF_MEASURE;
  flags = (flags & ~0x2DFBu) | QF_INK_BOUNDS;
  request.Right = request.Bottom = kMeasureBox;
  SetCommon(request, text, flags);
  DrawOrMeasure(request);
}

void TQuickFont::MeasureTextF(const std::string& text, double& width, double& height, uint32_t flags, int32_t raw) {
  TQFTextRequest request;
  Measure(text, flags, request);
  width = (raw & 1) ? request.Right : request.Right - request.Left;
  height = request.Bottom - request.Top;
}

void TQuickFont::MeasureText(const std::string& text, int32_t& width, int32_t& height, uint32_t flags) {
  TQFTextRequest request;
  Measure(text, flags, request);
  // Adding just under a half takes a fractional edge up: 10.2 becomes 10.7 and rounds to 11. The
  // height goes to the nearest, so 15.4 gives 15.
  width = int32_t(RoundEven(request.Right + 0.49999999999999994));
  height = int32_t(RoundEven(request.Bottom));
}

void TQuickFont::LayoutText(const std::string& text, TQFCharPos* positions, size_t count, uint32_t flags,
                            double (&box)[4]) {
  TQFTextRequest request;
  request.Left = box[0], request.Top = box[1], request.Right = box[2], request.Bottom = box[3];
  // The caller's flags go through unmasked, unlike in Measure, so alignment and wrapping work
  // within the box.
  SetCommon(request, text, flags | QF_CHAR_POSITIONS | QF_INK_BOUNDS);
  request.CharPos = positions;
  request.CharPosCount = positions ? int32_t(std::min<size_t>(count, INT32_MAX)) : 0;
  DrawOrMeasure(request);
  box[0] = request.Left, box[1] = request.Top, box[2] = request.Right, box[3] = request.Bottom;
}

void TQuickFont::RegisterStyle(std::unique_ptr<TQuickFont> font) {
  auto& styles = Styles();
  // The font must carry its style name before this call. A replacement keeps the index, but the
  // old object is destroyed, so pointers to it end here.
  const int32_t index = FindQuickFontStyle(font->fName);
  if (index >= 0) styles[index] = std::move(font);
  else styles.push_back(std::move(font));
}

void TQuickFont::InheritPlatformFont(const TPlatformFont* font) {
  if (!font) return;
  // An empty name is what CreateForControl leaves. A named font takes the colour alone, and that
  // only while its own is unset.
  if (fName.empty()) AssignPlatformFont(*font);
  else if (fColor == 0xFFFFFFFF) SetColor(font->Color);
}

void TQuickFont::AssignPlatformFont(const TPlatformFont& font) {
  SetDefaults();
  SetName(font.Name);
  const int32_t height = std::abs(font.Height);
  SetHeight(float(height));
  if (font.Bold) SetWeight(1.0f / 3.0f);
  else SetAspect(0.96f);
  if (font.Italic) SetItalic(0.5f);
  XSpacing = fParams.Weight;
  const std::string& face = font.Name;
  // Face names are compared exactly, case included. Order matters: bold Tahoma at 9 must be tested
  // before the <= 10 case, which would give it P_Small, as it does at 10. A registered style
  // chosen here replaces the height, weight and spacing set above.
  if (face == "Tahoma" && height == 9 && font.Bold) SetName("P_SmallBold");
  else if (face == "Tahoma" && height <= 10) SetName("P_Small");
  else if (face == "Tahoma" && height <= 12) SetName("P_Normal");
  else if (face == "MS Sans Serif") SetName("P_Normal");
  else if (face == "Arial" && height <= 12 && font.Bold) SetName("P_NormalBold");
  else {
    if (face == "Segoe UI") SetName("segoeui");
    if (height == 10) SetHeight(9);
    else if (height == 12) SetHeight(13);
  }
  SetColor(font.Color);
}

int32_t FindQuickFontStyle(const std::string& name) {
  const auto& styles = Styles();
  for (size_t i = 0; i < styles.size(); ++i)
    if (SameText(styles[i]->Name(), name)) return int32_t(i);
  return -1;
}

TQuickFont* QuickFontStyle(int32_t index) {
  const auto& styles = Styles();
  return index >= 0 && size_t(index) < styles.size() ? styles[index].get() : nullptr;
}

const std::vector<std::string>& QuickFontFolders() { return Folders(); }
void SetQuickFontFolders(std::vector<std::string> folders) { Folders() = std::move(folders); }

void ClearQuickFontStyles() { Styles().clear(); }

void GetFontCacheStats(uint32_t (&stats)[4]) {
  std::memset(stats, 0, sizeof stats);
  if (FontCache_GetStats) FontCache_GetStats(stats);
}

namespace {

TQuickFont& StyleOrDefault(const std::string& style) {
  if (TQuickFont* font = QuickFontStyle(FindQuickFontStyle(style))) return *font;
  // Built on the first miss and shared by later ones, so the folders should be set by then. A
  // style registered afterwards is still found first.
  static TQuickFont fallback;
  return fallback;
}

int32_t QuickFontTextWidth(const std::string& style, const std::string& text) {
  int32_t w = 0, h = 0;
  StyleOrDefault(style).MeasureText(text, w, h, QF_NO_PREFIX);
  return w;
}

int32_t QuickFontLineHeight(const std::string& style) { return StyleOrDefault(style).GetLineAdvance(); }

}  // namespace

const TTextMeasure* QuickFontTextMeasure() {
  static const TTextMeasure measure{QuickFontTextWidth, QuickFontLineHeight};
  return &measure;
}

void StripGlyphChars(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = NextUtf8(text, pos);
    // Copies the character's original bytes, so what remains is unchanged: "A", U+E401, "B"
    // becomes "AB", while U+E500 stays.
    if (GlyphCharKind(c) != 1) out.append(text, start, pos - start);
  }
  text.swap(out);
}

// Both ranges lie in Unicode's private use area; their neighbours U+E3FF and U+E600 give 0.
int32_t GlyphCharKind(char32_t character) {
  if (character >= 0xE400 && character <= 0xE4FF) return 1;
  if (character >= 0xE500 && character <= 0xE5FF) return 2;
  return 0;
}

}  // namespace kw
