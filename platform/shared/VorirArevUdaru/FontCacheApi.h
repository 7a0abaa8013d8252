// The exports of VorirArevUdaru.so (glyph cache, shared animation timer, shared thread bank)
// as the program binds them by name, and the records and flags of glyph text. Shared by the
// library and its binding.
#pragma once

#include <cstdint>

#include "platform/shared/VorirArevUdaru/ThreadBankApi.h"

// Parameters of a font handle, 36 bytes.
struct TQFFontParams {
  uint32_t Reserved;  // 0
  float Height;       // pixels per em
  float Aspect;       // horizontal scale
  float Weight;       // emboldening: 2 x weight pixels wider (negative: thinner)
  float WeightAspect; // vertical emboldening as a share of the horizontal one
  float Italic;       // slant: x moves by tan(Italic) / (2 pi) per pixel of height
  float Sharpness;    // edge contrast of the coverage, 1 = as rendered
  uint16_t Filter;    // TQFFilter
  uint16_t Hinting;   // TQFHinting
  uint32_t Flags;     // QFP_GLYPH_STYLE
};
static_assert(sizeof(TQFFontParams) == 36, "font parameters are 36 bytes");

// Filter values: passes over the coverage of each glyph.
enum : uint16_t {
  QFF_None = 0,         // the coverage as rendered
  QFF_Default = 1,      // as rendered
  QFF_Sharper = 2,      // steeper edges
  QFF_Smoother = 3,     // softened horizontally
  QFF_Greyscale = 4,    // never per-subpixel, even with QFH_LCD
  QFF_Blur = 5,         // a 3 x 3 blur
  QFF_LightShadow = 6,  // a faint black shadow one pixel right and down
  QFF_StrongShadow = 7, // a dark, wider black shadow
  QFF_Glow = 8,         // a soft halo in the text colour
  QFF_OutGlow = 9,      // a wider, fainter halo in the text colour
};
// Hinting values: how outlines are fitted to the pixel grid.
enum : uint16_t {
  QFH_None = 0,      // unhinted, positions to a quarter pixel
  QFH_Default = 1,   // the font's own hinting, whole-pixel positions
  QFH_Light = 2,     // vertical fitting only, positions to a quarter pixel
  QFH_Internal = 3,  // the font's own instructions only, whole-pixel positions
  QFH_LCD = 4,       // fitted for and rendered per subpixel (red, green, blue from the left)
};
// Font flag word.
constexpr uint32_t QFP_GLYPH_STYLE = 0x20;  // icon fonts: the em square is the line box

// Text flags of a request.
enum : uint32_t {
  QF_ALIGN_RIGHT = 0x1,      // bits 0-1: 0 left, 1 right, 2 or 3 centred
  QF_ALIGN_CENTER = 0x2,
  QF_VALIGN_MASK = 0x38,     // 0 top; any other value lays out one line:
  QF_VALIGN_TOP = 0x08,      //   its top at the box's top
  QF_VALIGN_BOTTOM = 0x10,   //   its bottom at the box's bottom
  QF_VALIGN_CENTER = 0x18,   //   its line box centred
  QF_VALIGN_UPPER = 0x20,    //   the middle of its capital letters centred
  QF_VALIGN_INK = 0x28,      //   its drawn pixels centred (0x30, 0x38: as 0x18)
  QF_END_ELLIPSIS = 0x40,    // a line too wide ends in an ellipsis
  QF_MID_ELLIPSIS = 0x100,   // a line too wide keeps its start and end, an ellipsis between
  QF_CHAR_BREAK = 0x400,     // lines wrap at any character
  QF_WORD_BREAK = 0x800,     // lines wrap between words (a word too long between characters)
  QF_FILL_WIDTH = 0x2000,    // wrapped lines and single lines are spread to the box's width,
                             // at most MaxXSpacing between characters
  QF_NO_PREFIX = 0x8000,     // "&" is an ordinary character; otherwise "&x" underlines x and
                             // "&&" shows one "&"
  QF_ONE_COLOR = 0x20000,    // colour spans are ignored: everything in the request's colour
  QF_INK_BOUNDS = 0x80000,   // measured bounds take in the glyphs' pixels beside the line boxes
  QF_MEASURE = 0x100000,     // nothing is drawn: the bounds are written into the box
  QF_MEASURE_REL = 0x200000, // the same (the bitmap reads the result relative to its clip)
  QF_KEEP_INSIDE = 0x2000000,// a line wider than the box starts at its left edge
  QF_CHAR_POSITIONS = 0x8000000,  // fill the request's character positions
};

// Characters U+E400..U+E5FF are markup, never drawn as characters:
//   U+E400..U+E40F, U+E500..U+E59F, U+E5B0..U+E5FE: a symbol of the program's glyph font
//     (Artwork/Fonts/QmGlyphsEx.ttf beside the library), character U+F000 + (code - U+E400);
//     nothing when the glyph font lacks it;
//   U+E410..U+E4FE: the following text in one of 16 highlight colours, (code - U+E410) mod 16;
//   U+E4FF: back to the request's colour;
//   U+E5A0..U+E5AF: the following text in small letters (three quarters of the height);
//   U+E5FF: back to the normal size.

// A character's place after layout.
struct TQFCharPos {
  float Left, Top, Right;  // Top: the top of its line
};

// One draw or measure call. Coordinates are pixels relative to the first target pixel.
struct TQFTextRequest {
  uint32_t PixelBytes = 0;     // 4 (or 0) for 32-bit BGRA pixels, 3 for 24-bit BGR
  uint8_t* Pixels = nullptr;   // the first target pixel (premultiplied BGRA)
  int32_t Stride = 0;          // bytes from one row to the next
  int32_t Width = 0, Height = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // the text box; measuring writes bounds
  const char* Text = nullptr;  // UTF-8
  int32_t TextLength = 0;      // bytes
  uint32_t Color = 0;          // premultiplied BGRA (blue in the low byte)
  int32_t Opacity = 0;         // 0..256 (more counts as 256)
  uint32_t Flags = 0;
  double XSpacing = 0, YSpacing = 1, MaxXSpacing = 8;
  // With QF_CHAR_POSITIONS: one entry per character (code point, as platform/Utf8.h reads
  // the text) and one for its end; no more than CharPosCount entries are written.
  TQFCharPos* CharPos = nullptr;
  int32_t CharPosCount = 0;
};

// Seven values; the floats are sizes in pixels.
struct TQFMetrics {
  int32_t EmSize;      // 0: the height, rounded
  int32_t Ascent;      // 1: top of the line to the baseline, whole pixels up
  float LineAdvance;   // 2: top of one line to the top of the next
  float TextHeight;    // 3: ascent plus descent
  float SlantHeight;   // 4: the height the italic slant is measured over
  float Descent;       // 5
  float CapHeight;     // 6
};
static_assert(sizeof(TQFMetrics) == 28, "seven 32-bit values");

// A font handle of the glyph cache. It stays usable until released; any thread may use it.
class IQFFont {
 public:
  virtual void Release() = 0;
  // Draws the request's text, or measures it (QF_MEASURE, QF_MEASURE_REL).
  virtual void DrawText(TQFTextRequest& request) = 0;
  virtual void GetMetrics(TQFMetrics& metrics) = 0;

 protected:
  ~IQFFont() = default;
};

extern "C" {
// A font handle for a font file (UTF-8 path) and parameters. Never null: a file that is
// missing or cannot be read gives the face fontconfig finds for its name, else DejaVu Sans.
typedef IQFFont* (*TFontCache_AcquireFont)(const char* fontFile, const TQFFontParams* params);
// Drops every cached glyph and every released font.
typedef void (*TFontCache_CleanUp)(void);
// Four words: fonts in use, released fonts kept for reuse, bytes held, reserved (0).
typedef void (*TFontCache_GetStats)(uint32_t* stats);
// The process-wide animation timer; never released.
typedef void* (*TAcquireSharedAnimTimer)(void);
}
