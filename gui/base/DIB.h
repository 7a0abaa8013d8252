// The device-independent bitmap every control and window paints into: a pixel store of 1, 4,
// 8, 16, 24 or 32 bits, a clip rectangle and a drawing origin, a draw mode with opacities
// 0..256, fills, copies, blends, transforms, and image files and clipboard data.
//
// Pixels are stored top-down; 24-bit pixels are blue, green, red; 32-bit pixels are blue,
// green, red, alpha (0xAARRGGBB read as a little-endian value). Colours passed to drawing
// are in that order (convert platform colours with SwapRB or SwapRBOpaque). Coordinates are
// drawing coordinates, relative to the origin, unless a name says otherwise. Drawing works
// on 24- and 32-bit bitmaps; the other depths are loaded, converted, copied and read.
// Copy and blend operations are called on the source and take the destination first.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VectorTypes.h"
#include "core/Stream.h"
#include "gui/base/Graphic.h"
#include "platform/Clipboard.h"
#include "platform/WinTypes.h"

namespace kw {

class TVectorRenderer;

struct TRGBQuad {
  uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
  bool operator==(const TRGBQuad&) const = default;
};
using TColorTable = std::array<TRGBQuad, 256>;

// The bit fields of 16-bit pixels (kept for every store): red, green, blue.
struct TBitFieldMasks {
  uint32_t Mask[3] = {0xFF0000, 0xFF00, 0xFF};
  int Bits[3] = {8, 8, 8};
  int Shift[3] = {16, 8, 0};  // lowest bit of each field

  static TBitFieldMasks FromBits(int red, int green, int blue);
  // Each field's width is the run of set bits from the mask's lowest set bit.
  static TBitFieldMasks FromMasks(uint32_t red, uint32_t green, uint32_t blue);
  // A full field gives 255: the field is moved to the top of a byte and ORed with itself
  // shifted right by its width.
  uint8_t Unpack(uint32_t value, int channel) const;
  uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue) const;
  bool operator==(const TBitFieldMasks&) const = default;
};

// The pixel store, shared by the bitmaps that were assigned from each other.
struct TDIBSharedImage {
  int BitCount = 0;
  TColorTable Palette{};
  int ColorCount = 0;  // colour-table entries: 2^bits for 8 bits or fewer, else 0
  TBitFieldMasks Masks;
  int64_t ImageSize = 0;  // pixel bytes; the RLE bytes of a compressed store
  int Stride = 0;
  int Width = 0;
  int Height = 0;
  bool PaletteChanged = false;
  bool Compressed = false;  // RLE bytes kept as read, decoded on first pixel access
  int Compression = 0;      // 1 RLE8, 2 RLE4 while compressed
  bool PlainMemory = true;  // else a drawing section
  std::unique_ptr<uint8_t[]> Bits;
  uint8_t* External = nullptr;  // pixels owned by someone else (a window's buffer); Bits empty

  uint8_t* Pixels() const { return External ? External : Bits.get(); }
};
using TDIBStore = std::shared_ptr<TDIBSharedImage>;

// A rectangle with fractional edges.
struct TRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A rounded-rectangle path: per corner (top-left, top-right, bottom-right, bottom-left) a
// horizontal and a vertical radius (negative bends the corner inwards), a shape factor and
// a kind: 0 a straight cut between the radius points, 1 an elliptical round corner, 2 to 13
// fixed shapes (8 to 13 the skew and pad corners of the frame painter).
struct TRoundRectPath {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float RadiusX[4] = {};
  float RadiusY[4] = {};
  float Factor[4] = {1, 1, 1, 1};
  uint8_t Kind[4] = {};
};
// Every radius 0, every factor 1, every kind 0; the rectangle is kept.
void InitRoundRectCorners(TRoundRectPath& path);

// Successive value ranges of a waveform display turned into the intervals of its columns
// ("top" is the smaller y value).
struct TPeakRange {
  float PrevTop = 0, Top = 0, PrevBottom = 0, Bottom = 0, LastA = 0, LastB = 0;
};

// Corner points of a quadrilateral for the warps.
struct TPointD {
  double X = 0, Y = 0;
};
using TQuad = std::array<TPointD, 4>;

// A rectangle of fractional pixels, as text is laid out in.
struct TRectD {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TQuickFont;
class TDIB;

// A paint step kept with its inputs and the pixels of the box it reaches, before and after.
// Painted again with the same inputs over the same pixels, the kept result is copied back, so
// the picture is the same to the bit; any change paints the step afresh. 32-bit bitmaps only.
struct TKeptPaint {
  // True when the step's result was copied into box (drawing coordinates): the caller skips
  // the step. False: the caller paints it, then calls Keep. The bitmap's size, origin, clip
  // and draw mode join the key.
  bool CopyBack(TDIB& dib, const TRect& box, std::string key);
  void Keep(TDIB& dib);

  std::string Key;
  TRect Box{};
  std::vector<uint32_t> Before, After;
  bool Valid = false, Pending = false;
};

// A turned text's kept paint, with the text's measured box.
struct TTurnedTextCache : TKeptPaint {
  std::string TextKey;  // the inputs the box was measured with
  TRect Measured{};
};

// Draw modes of SetDrawMode.
constexpr int DrawModeBlend = 0;
constexpr int DrawModeAdd = 1;       // saturating add
constexpr int DrawModeSubtract = 2;  // saturating subtract
constexpr int DrawModeChannel = 3;   // one byte of each pixel, chosen by ChannelIndex

// Composition operations of AlphaComp; +6 gives the variant that premultiplies first.
constexpr int AlphaOver = 0, AlphaIn = 1, AlphaOut = 2, AlphaATop = 3, AlphaXor = 4, AlphaPlus = 5;

// Interpolation values of the resize and warp operations; flags of ResizeSqrPixelTo.
constexpr int InterNearest = 1, InterLinear = 2, InterCubic = 4, InterSuper = 8, InterLanczos = 16;
constexpr int ResizeSubpixelEdge = 0x40000000;
constexpr int ResizeBorderZero = 0x10000;       // source copied with a 3-pixel zero border first
constexpr int ResizeBorderReplicate = 0x20000;  // the same, edges repeated

// Largest pixel store the bitmap accepts (file headers cannot ask for more).
constexpr int64_t MaxDIBImageSize = int64_t(1) << 30;

extern const char* const DIBInvalidMessage;  // "DIB is invalid"

// The system's clipboard format of bitmap data (info header, colour table, pixels).

class TDIB : public TGraphic {
 public:
  TDIB();
  // A width or height of 0 or less becomes 1.
  TDIB(int width, int height, int bitCount, bool plainMemory = true);
  // Same size, depth and storage; with copyPixels the whole picture is copied.
  TDIB(const TDIB& source, bool copyPixels);
  ~TDIB() override;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Size and depth.
  int GetWidth() const override { return fWidth; }
  int GetHeight() const override { return fHeight; }
  bool GetEmpty() const override { return GetImageSize() == 0; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  int BitCount() const { return fBitCount; }
  int BytesPerPixel() const { return fBytesPerPixel; }
  int Stride() const { return fStride; }
  void SetSizeAndDepth(int width, int height, int bitCount);
  void SetBitCount(int bitCount);
  void ResizeKeep(int width, int height);
  void Clear();
  void SetColorTable(const TColorTable& table);
  const TColorTable& ColorTable() const;
  int64_t GetImageSize() const;
  int GetColorCount() const;
  const TBitFieldMasks& Masks() const { return fMasks; }
  TRect GetBoundsRect() const { return {0, 0, fWidth, fHeight}; }
  const TDIBSharedImage* Store() const { return fStore.get(); }
  // Draws straight into 32-bit top-down pixels owned by someone else (a window's buffer),
  // without copying; the memory must outlive the bitmap's use of it. False (nothing changed)
  // unless the rows are packed (stride = width x 4).
  bool WrapPixels(uint8_t* pixels, int width, int height, int stride);

  // Pixel access. GetScanLine and GetPixels count from the first pixel; RowAddress and
  // PixelAddress from the origin. All decode a compressed store first.
  uint8_t* GetScanLine(int y);
  uint8_t* GetPixels();
  uint8_t* RowAddress(int y);
  uint8_t* PixelAddress(int x, int y);
  // The pixel as a platform colour (red in the low byte); 0x1FFFFFFF outside the bitmap.
  uint32_t GetPixelColor(int x, int y);

  // Drawing origin and clip rectangle.
  int OriginX() const { return fOriginX; }
  int OriginY() const { return fOriginY; }
  void OffsetOrigin(int dx, int dy, int flags);
  void ResetClipRect();
  void SetClipRect(const TRect& rect, int flags = 0);
  void RestoreClipRect(const TRect& rect, int flags = 0);
  const TRect& GetClipRect() const { return fClip; }
  bool SetClipIntersect(const TRect& a, const TRect& b, int flags = 0);
  bool IntersectClipRect(const TRect& rect, int flags = 0);
  bool IntersectClipRectXY(int left, int top, int right, int bottom, int flags = 0);
  bool ClipToClipRect(TRect& rect) const;
  bool ClipIsEmpty() const;
  bool ClipOverlaps(const TRect& rect) const;
  bool ClipInside(const TRect& rect) const;
  // The clip rectangle cut to the bitmap: where drawing can land.
  TRect DrawableClip() const;
  // Clips a copy of sourceRect to (x, y) of destination against the destination's clip.
  bool ClipCopyRect(const TDIB& destination, int& x, int& y, TRect& sourceRect) const;

  // Draw mode, per-pixel routines and the pattern origin.
  int DrawMode() const { return fDrawMode; }
  void SetDrawMode(int mode);
  int ChannelIndex = 0;  // the byte of a pixel that draw mode 3 changes
  void SetPatternOrigin(int x, int y);
  void ResetPatternOrigin() { SetPatternOrigin(0, 0); }
  int PatternOriginX() const { return fPatternX; }
  int PatternOriginY() const { return fPatternY; }
  // No clipping: the point must lie inside the bitmap.
  uint32_t GetPixel(int x, int y) { return fGetPixel(PixelAddress(x, y)); }
  void SetPixel(int x, int y, uint32_t colour) { fSetPixel(PixelAddress(x, y), colour, ChannelIndex); }
  void BlendPixel(int x, int y, uint32_t colour, int opacity) {
    fBlendPixel(PixelAddress(x, y), colour, opacity, ChannelIndex);
  }

  int PixelsPerInch() const { return fPPI; }
  bool Premultiplied = true;  // pixels are taken as premultiplied by alpha
  int CropX = 0, CropY = 0;   // columns and rows CropToContent removed, accumulated
  int Noise = 0;              // 1 or more: glows round stochastically

  // The vector renderer attached to this bitmap's pixels (32-bit bitmaps only); never null:
  // without the DSP library it is one that draws nothing.
  TVectorRenderer* InitVectorRenderer();
  TVectorRenderer* GetVectorRenderer();
  void FreeVectorRenderer();

  // Storage conversions.
  void MakeUnique(bool plainMemory);
  void ToSection();
  void Decompress();
  void ToPlainMemory();
  bool IsPlainMemory() const;
  bool IsCompressed() const;

  // Graphic duties.
  void Assign(const TGraphic* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  void LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data) override;
  void SaveToClipboardFormat(uint32_t& format, std::vector<uint8_t>& data) override;
  void DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const override;
  // Puts the bitmap on the clipboard as CF_DIB; reads it back from there.
  void SaveToClipboard();
  bool LoadFromClipboard();

  // Fills and pixel operations. Rectangles are clipped to the clip rectangle.
  void FillRect(const TRect& rect, uint32_t colour, int opacity);
  void FrameRect(const TRect& rect, uint32_t colour, int opacity, int thickness);
  void FillFramedRect(const TRect& rect, uint32_t frameColour, uint32_t fillColour, int opacity, int thickness);
  void Frame3D(const TRect& rect, uint32_t light, uint32_t dark, int opacity);
  void FillOutside(const TRect& rect, uint32_t colour, int opacity);
  void PutPixel(int x, int y, uint32_t colour);
  void LightenRect(const TRect& rect, int amount);  // -255..255, every byte
  void FadeRect(const TRect& rect, float factor);   // every byte times factor
  void OffsetColor(const TRect& rect, uint32_t colour, uint32_t baseColour);
  void MakeOpaque(const TRect& rect);
  void Premultiply(const TRect& rect);
  void Unpremultiply(const TRect& rect);
  void AlphaToGrey(TDIB& source);  // this 8-bit bitmap gets the source's alpha
  void GreyToAlpha(TDIB& source);  // this 32-bit bitmap becomes black with the source as alpha
  void ToRGB24();
  void FillRectDithered(const TRect& rect, const float colour[4], int opacity);
  void VerticalGradient(const TRect& rect, uint32_t topColour, uint32_t bottomColour, int opacity, int flags);
  void FillPattern(const TRect& rect, uint32_t a, uint32_t b, uint32_t c, int patternType);

  // Anti-aliased shapes. Pixels are sampled at their integer coordinates; coverage times the
  // opacity goes through the draw mode's pixel routines, inside the clip rectangle. Float
  // opacities run 0..1, integer ones 0..256; curves index CoverageCurves. A value that is not
  // finite draws nothing.
  void FillRectAA(const TRectF& rect, uint32_t colour, int opacity, int curve);
  // A one-pixel outline with sub-pixel edges: four bands of curve 0, a pixel two of them
  // share blended once with their summed coverage.
  void FrameRectAA(const TRectF& rect, uint32_t colour, int opacity);
  // A disc, or a ring when the inner radius exceeds 1.
  void FillDiscAA(uint32_t colour, float cx, float cy, float innerRadius, float radius, float opacity);
  // The disc in draw mode 3 for bytes 0, 1 and 2 with the centre moved by -1/3, 0 and +1/3;
  // the draw mode is 0 afterwards.
  void FillDiscLCD(uint32_t colour, float cx, float cy, float innerRadius, float radius, float opacity);
  // An ellipse with the rim of FillArcAA's outer edge.
  void FillEllipseAA(uint32_t colour, float cx, float cy, float radiusX, float radiusY, float opacity);
  void FillRoundRectAA(const TRect& rect, int radius, uint32_t colour, int opacity);
  void FrameRoundRectAA(const TRect& rect, int radius, int thickness, uint32_t colour, int opacity);
  void FrameRoundRectGradAA(const TRect& rect, int radius, int thickness, uint32_t topColour, uint32_t bottomColour,
                            int opacity);
  // A soft light spot: full at the centre, 0 at the rim (radius across, radius x aspect down).
  void FillEllipseGlow(uint32_t colour, float cx, float cy, float radius, float aspect, float opacity,
                       float curvature);
  void FillGlowRingAA(uint32_t colour, float cx, float cy, float innerRadius, float outerRadius, float opacity,
                      float curvature);
  // A ring lit towards its rim (steep: the ramp to the 4th power).
  void FillRingAA(uint32_t colour, bool steep, float cx, float cy, float innerRadius, float outerRadius,
                  float opacity);
  // The knobs' lit ring: lobes of light around it, shaped by the flags (0x1 no squaring,
  // 0x2 squared, 0x4 bell, 0x8 darker to the centre, 0x10 radial waves, 0x20 diagonal lobes).
  void FillRingShadedAA(uint32_t colour, int lobes, float cx, float cy, float innerRadius, float outerRadius,
                        float opacity, int flags, float angleOffset, float waveFrequency, float waveAmplitude,
                        float bias);
  // A sector of an elliptical ring; the angles a1 < a2 bound the part left out (0 at the
  // right, pi/2 at the top).
  void FillArcAA(uint32_t colour, float innerX, float innerY, float innerRadius, float innerAspect, float outerX,
                 float outerY, float outerRadius, float outerAspect, float a1, float a2, float angleX, float angleY,
                 float opacity);
  // A wedge of unbounded radius over the whole clip rectangle; a1 < a2 bound the part left out.
  void FillWedgeAA(uint32_t colour, float cx, float cy, float a1, float a2, float opacity);

  // Vector paths and gradient tables, through the vector renderer. Gradient colours have red
  // in the low byte; tables are 0 (line) and 1 (fill).
  void PathRoundRect(const TRoundRectPath& path);
  // LineTo and CurveTo of the renderer, skipped when the end point repeats the previous one.
  void PathLineTo(double x, double y);
  void PathCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // The transform scales or turns the drawing about the pivot and moves it by the offset.
  void ScalePath(float pivotX, float pivotY, float sx, float sy, float offsetX, float offsetY);
  void RotatePath(float pivotX, float pivotY, float angle, float offsetX, float offsetY);
  // A ring (render mode 3) of the given width around a disc (render mode 0).
  void PathRingAndDisc(float cx, float cy, float radius, float ringWidth);
  // Flags: 0x1 bell-shaped ramp, 0x2 exponential curvature.
  void FillPathGradient(uint32_t firstColour, uint32_t lastColour, float curvature, int flags, int table);
  void FillPathGradient3(uint32_t firstColour, uint32_t middleColour, uint32_t lastColour, int split,
                         float curvature1, float curvature2, int flags, int table);
  // The colour brightened by the start offset to the colour brightened by the end offset.
  void FillPathFade(uint32_t colour, int flags, float startOffset, float endOffset, float curvature, int table);
  void FillPathFadeFrom(uint32_t colour, int firstEntry, float startOffset, float endOffset, float curvature,
                        int table);

  // Anti-aliased lines and chart columns (through the draw mode's pixel routines, clipped).
  // End flags: bits 8..15 and 24..31 shorten the first and the second end by k/255 of the
  // half width (at most half the length).
  void DrawThickLineAA(uint32_t colour, uint32_t endFlags, float x1, float y1, float x2, float y2, float halfWidth,
                       float opacity);
  void DrawThickLineLCD(uint32_t colour, uint32_t endFlags, float x1, float y1, float x2, float y2, float halfWidth,
                        float opacity);
  void FillColumnAA(int x, int lastRow, float y1, float y2, uint32_t colour, int curve, int opacity);
  void DrawSlopeAA(uint32_t colour, int curve, float x0, float dx, float y0, float y1, int opacity, int style);

  // Copying, blending and transforming.
  void CopyTo(TDIB& destination, int x, int y, const TRect& sourceRect);
  void CopyRectTo(TDIB& destination, int x, int y, int left, int top, int width, int height);
  void CopyWithBorder(TDIB& destination, int x, int y, const TRect& sourceRect, const TRect& border, bool replicate);
  void DrawAlpha(TDIB& destination, int x, int y, const TRect& sourceRect, int opacity);
  void BlendTo(TDIB& destination, int x, int y, const TRect& sourceRect, int alpha);
  // The platform's alpha blend onto another bitmap: constant alpha min(|opacity|, 255),
  // per-pixel alpha when this bitmap is 32-bit and the opacity is not negative.
  void AlphaBlendTo(TDIB& destination, int x, int y, const TRect& sourceRect, int opacity);
  // The same onto a device context, and a plain copy of the rectangle (opaque) onto one.
  void AlphaBlendDC(HDC dc, int x, int y, const TRect& sourceRect, int opacity);
  void DrawToDC(HDC dc, int x, int y, const TRect& sourceRect);
  void AlphaComp(TDIB& second, int x2, int y2, TDIB& destination, int x3, int y3, const TRect& sourceRect,
                 int operation, int alpha1, int alpha2);
  void AlphaCompTo(TDIB& destination, int x, int y, const TRect& sourceRect, int operation, int alpha);
  void ResizeTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, int interpolation);
  void ResizeSqrPixelTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, double xFactor,
                        double yFactor, double xShift, double yShift, int interpolation);
  void Rescale(int flags, double xFactor, double yFactor);
  void RescaleUniform(int flags, double factor) { Rescale(flags, factor, factor); }
  void SetPixelsPerInch(int ppi, int flags = 0);
  void WarpAffineTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, const TQuad& sourceQuad,
                    const TQuad& destinationQuad, int interpolation);
  void WarpPerspectiveTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect,
                         const TQuad& sourceQuad, const TQuad& destinationQuad, int interpolation);
  void ExpandMargins(const TRect& margins, int mode, uint32_t colour);
  void CropToContent();
  void AddShadow(int radius, int strength, int dx, int dy);
  void BoxBlur(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY);
  void BoxBlurGrey(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY);
  void BoxBlurFrom(TDIB& source, int x, int y, const TRect& destinationRect, int maskWidth, int maskHeight,
                   int borderType);
  void Convolve(TDIB& source, int x, int y, const TRect& destinationRect, int kernelWidth, int kernelHeight,
                int anchorX, int anchorY, const int32_t* kernel, int divisor);
  void EllipticBlur(const TRect& rect, float xRadius, float yRadius);

  // Text with a font (DIBText.cpp). Flags are the glyph text's; the bitmap itself reads the
  // measuring bits 0x100000 / 0x200000 (the rectangle becomes the text's bounds; with
  // 0x200000 alone top and bottom are relative to the clip's top without the font's
  // YOffset), 0x40000 (clip to the rectangle) and the alignment bits of DrawTextAt. Opacity
  // 0..256; colours are pixel colours.
  void DrawTextF(TQuickFont& font, const std::string& text, TRectD& rect, uint32_t flags, uint32_t colour,
                 int opacity);
  void DrawText(TQuickFont& font, const std::string& text, TRect& rect, uint32_t flags, uint32_t colour,
                int opacity);
  // At a point: horizontally the text starts (0), ends (1) or centres (2) at x; vertically
  // it starts (0, 8), ends (16) or centres (24) at y.
  void DrawTextAt(TQuickFont& font, const std::string& text, int x, int y, uint32_t flags, uint32_t colour,
                  int opacity);
  // Turned a quarter turn to the left (reading upwards) inside the rectangle; 32-bit only.
  void DrawTextRotated(TQuickFont& font, const std::string& text, const TRect& rect, uint32_t flags, uint32_t colour,
                       int opacity, TTurnedTextCache* cache = nullptr);
  // Makes this 32-bit bitmap the text with a soft glow around it, sized to fit; the
  // rectangle becomes (0, 0, w, h) of the glow's frame before the bitmap loses one pixel on
  // every side.
  void DrawGlowText(TQuickFont& font, const std::string& text, TRect& rect, uint32_t flags, uint32_t textColour,
                    uint32_t glowColour, int opacity, float glowStrength);

  // Bitmap data and image files. Malformed data raise EInvalidGraphic(DIBInvalidMessage)
  // and leave the picture as it was.
  void ReadData(TStream& stream);
  void WriteData(TStream& stream);
  void LoadPNG(const std::string& fileName);
  void LoadPNGData(const uint8_t* data, size_t size);
  void SavePNG(const std::string& fileName, int flags = 0);
  void LoadTGA(const std::string& fileName);
  void LoadTGAData(const uint8_t* data, size_t size);

 protected:
  // Swaps in a new store and rebinds everything that points into it.
  void SetStore(TDIBStore store);
  void SetPixelsPerInchValue(int ppi) { fPPI = ppi; }
  // The cell layout Rescale keeps; false for a plain bitmap, which is one cell.
  virtual bool GetCellLayout(int& cellCount, int& cellWidth) const { return false; }
  // Tells a strip the cell width Rescale gave it.
  virtual void CellWidthRescaled(int cellWidth) {}

 private:
  friend class TDIBmp;
  uint8_t* Base();  // first pixel, decoding a compressed store
  void AttachRenderer();
  // The bounding box of a radius around a centre, clipped; false when nothing is left.
  bool ShapeBox(double cx, double cy, double rx, double ry, TRect& box) const;
  // The draw mode's routines on a pixel address, for loops that step along a row
  // (PixelAddress of the row's first pixel, then BytesPerPixel on).
  void BlendAt(uint8_t* p, uint32_t colour, int opacity) { fBlendPixel(p, colour, opacity, ChannelIndex); }
  // The shapes' common write: above 255 set, 1..255 blended, else nothing.
  void WriteAt(uint8_t* p, uint32_t colour, int value) {
    if (value > 255) fSetPixel(p, colour, ChannelIndex);
    else if (value > 0) fBlendPixel(p, colour, value, ChannelIndex);
  }
  // Saturating add of an amount to all four bytes (the grey additive shortcut).
  static void AddGreyAt(uint8_t* p, int amount);
  // The sub-pixel form of a shape: drawn in draw mode 3 for bytes 0, 1 and 2, moved by -1/3,
  // 0 and +1/3 pixel; the draw mode is 0 afterwards.
  void SubpixelPasses(const std::function<void(float shift)>& pass);
  bool GreyAddMode(uint32_t colour) const;
  bool Drawable() const { return fBitCount == 24 || fBitCount == 32; }
  // rect clipped to the clip rectangle and the bitmap, in drawing coordinates.
  bool ClipDraw(TRect& rect) const;
  bool ClipToBounds(TRect& rect) const;
  bool ClipCopy(const TDIB& destination, int& x, int& y, TRect& sourceRect) const;
  void BlendTo32(TDIB& destination, int x, int y, const TRect& sourceRect, int constAlpha, bool perPixel);
  void DitherRow(int left, int right, int y, const float colour[4], int opacity);
  void ApplyPixelOp(const TRect& rect, int kind, uint32_t colour);
  void Warp(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, const TQuad& sourceQuad,
            const TQuad& destinationQuad, int interpolation, bool perspective);
  void BoxFilterInPlace(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY, int bytes);

  TDIBStore fStore;
  TVectorRenderer* fRenderer = nullptr;
  int fOriginX = 0, fOriginY = 0;
  int fBitCount = 0, fBytesPerPixel = 0, fStride = 0, fWidth = 0, fHeight = 0;
  TBitFieldMasks fMasks;
  int fPPI = 96;
  int fDrawMode = 0;
  uint8_t fPatternX = 0, fPatternY = 0;
  TRect fClip;
  double fPathX = 0, fPathY = 0;  // end point of the last path step
  uint32_t (*fGetPixel)(const uint8_t*) = nullptr;
  void (*fSetPixel)(uint8_t*, uint32_t, int) = nullptr;
  void (*fBlendPixel)(uint8_t*, uint32_t, int, int) = nullptr;
};

// A waveform column at x: coverage rises over the top interval and falls over the bottom one.
void DrawWaveColumnAA(TDIB& bitmap, int x, uint32_t colour, float top1, float top2, float bottom1, float bottom2,
                      int curve, int opacity);
// Several waveform columns blended at one x in order (DrawWaveColumnAA's arguments but the
// bitmap, x and colour): the pixels those calls one after the other give, each pixel visited once.
struct TWaveColumnPass {
  float Top1, Top2, Bottom1, Bottom2;
  int Curve, Opacity;
};
void DrawWaveColumnPassesAA(TDIB& bitmap, int x, uint32_t colour, const TWaveColumnPass* passes, int count);
// The next column's intervals from its value range (a, b): flags 0x1 first column, 0x2 no
// joining to the previous range; spread index -1..3 widens by -0.25..0.25 pixels.
void UpdatePeakRange(TPeakRange& range, int spreadIndex, int flags, float a, float b);
void UpdatePeakRangeWide(TPeakRange& range, int flags, float a, float b, float spread);

// Per-channel scaling of 32-bit pixels: byte c becomes min(255, byte * factors[c] / 256).
void ScalePixelsARGB(const uint32_t* source, uint32_t* destination, int count, const uint16_t factors[4]);
// Quarter turns of a block of 32-bit pixels; parts outside either bitmap are left out.
void RotateBlockLeft(TDIB& source, const TRect& sourceRect, TDIB& destination, int x, int y);
void RotateBlockRight(TDIB& source, const TRect& sourceRect, TDIB& destination, int x, int y);

// Shared tables made at start-up.
extern int CoverageCurves[4][257];  // entry j of curve k: round(256 * (j / 256) ^ g), g = 1, 5/6, 2/3, 1/2
extern int GammaTable[257];         // round(256 * (j / 256) ^ (1 / 1.4))
extern float Sqrt2Single;           // 1 / sin(pi / 4)
extern float BezierCornerFactor;    // 1 - 4/3 * (sqrt 2 - 1)
extern const float WaveColumnClamp[4];  // {256, 1, 0, 0}

}  // namespace kw
