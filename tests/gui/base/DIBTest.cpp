// The bitmap's store, blend arithmetic, per-pixel routines, origin, clip, storage kinds,
// image strips and the scratch pool.
#include <gtest/gtest.h>

#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DIBTestUtil.h"

namespace kw {
namespace {

using namespace dibtest;

// Tests TDIB, its image-strip descendant TDIBmp and the pool of scratch bitmaps, mostly by writing
// known bytes, making one call and reading the store back. Expected numbers follow from the blend
// rule stated at BlendArithmetic and from rows padded to four bytes. Pixel32 and Byte read
// positions in the buffer, while drawing calls count from the origin. The TempDIB tests share one
// pool, so each empties it first and last and hands back what it acquired; a leftover bitmap would
// change both the reuse and the counts they check.
TEST(DIB, StridesRoundRowsUpToFourBytes) {
  struct Case {
    int Width, Height, Bits, Stride;
  };
  // Width times bits is rounded up to a multiple of 32 bits: 33 pixels of 1 bit need 64 bits, so 8
  // bytes, and 7 pixels of 4 bits are 28 bits, so 4 bytes.
  for (const Case c : {Case{1, 3, 24, 4}, Case{5, 1, 1, 4}, Case{33, 1, 1, 8}, Case{3, 1, 8, 4}, Case{2, 2, 32, 8},
                       Case{7, 1, 4, 4}, Case{3, 1, 16, 8}}) {
    TDIB dib(c.Width, c.Height, c.Bits);
    EXPECT_EQ(dib.Stride(), c.Stride) << c.Width << "x" << c.Height << "x" << c.Bits;
    EXPECT_EQ(dib.GetImageSize(), int64_t(c.Stride) * c.Height);
  }
}

// The constructor with a size raises zero and negative sides to 1, whereas the default constructor
// leaves the bitmap empty with usable defaults.
TEST(DIB, CreateSizeRaisesZeroSidesToOne) {
  TDIB dib(0, -5, 32);
  EXPECT_EQ(dib.GetWidth(), 1);
  EXPECT_EQ(dib.GetHeight(), 1);
  TDIB empty;
  EXPECT_TRUE(empty.GetEmpty());
  EXPECT_EQ(empty.PixelsPerInch(), 96);
  EXPECT_TRUE(empty.Premultiplied);
}

// BlendPixel in draw mode 0: d + floor((c - d) * a / 256), clamped.
TEST(DIB, BlendArithmetic) {
  struct Case {
    int Pixel, Colour, Opacity, Want;
  };
  // The second case shows the floor: (200 - 255) * 128 / 256 is -27.5, which goes down to -28 and
  // gives 227; C++ integer division would stop at -27. For the same reason 255 towards 254 at
  // opacity 255 already reaches 254, while 0 towards 255 at opacity 1 stays 0.
  const Case cases[] = {{0, 200, 128, 100},   {255, 200, 128, 227}, {17, 200, 256, 200},
                        {255, 0, 256, 0},     {93, 200, 0, 93},     {0, 255, 1, 0},
                        {255, 254, 255, 254}, {10, 11, 128, 10}};
  for (int bits : {24, 32}) {
    for (const Case& c : cases) {
      TDIB dib(1, 1, bits);
      FillBytes(dib, uint8_t(c.Pixel));
      // The multiplication copies the value into all four bytes, so one expected number holds for
      // each channel, alpha included.
      dib.BlendPixel(0, 0, uint32_t(c.Colour) * 0x01010101u, c.Opacity);
      for (int i = 0; i < bits / 8; ++i)
        EXPECT_EQ(Byte(dib, 0, 0, i), c.Want) << bits << " bits, " << c.Pixel << " to " << c.Colour << " at "
                                              << c.Opacity;
    }
  }
}

// Alpha is blended like the colours: 255 + floor(-255 * 128 / 256) = 255 - 128 = 127.
TEST(DIB, BlendingAColourWithAlphaZeroLowersAlpha) {
  TDIB dib(1, 1, 32);
  SetPixel32(dib, 0, 0, 0xFF000000u);
  dib.BlendPixel(0, 0, 0x00000000u, 128);
  EXPECT_EQ(Byte(dib, 0, 0, 3), 127);
}

TEST(DIB, PixelRoutinesFollowTheDrawMode) {
  struct Case {
    int Mode;
    bool Blend;
    uint32_t Pixel, Colour;
    int Opacity;
    uint32_t Want;
  };
  // Mode 1 adds each byte and stops at 255: 0xF0 + 0x20 becomes 0xFF. Mode 2 subtracts and stops
  // at 0: 0x10 - 0x30 becomes 0. When blending, the amount is scaled and cut before it is applied,
  // so 0x41 at 128 is 32.5, taken as 32, and 0x80 drops to 0x60. Opacity is ignored where Blend is
  // false.
  const Case cases[] = {
      {0, false, 0x11223344, 0xAABBCCDD, 0, 0xAABBCCDD},
      {1, false, 0x80F01020, 0x80203040, 0, 0xFFFF4060},
      {1, true, 0x00000010, 0x00000080, 128, 0x00000050},
      {2, false, 0x80F01020, 0x90203040, 0, 0x00D00000},
      {2, true, 0x00000080, 0x00000041, 128, 0x00000060},
  };
  for (const Case& c : cases) {
    TDIB dib(1, 1, 32);
    dib.SetDrawMode(c.Mode);
    SetPixel32(dib, 0, 0, c.Pixel);
    if (c.Blend) dib.BlendPixel(0, 0, c.Colour, c.Opacity);
    else dib.SetPixel(0, 0, c.Colour);
    EXPECT_EQ(Pixel32(dib, 0, 0), c.Want) << "mode " << c.Mode;
  }
}

// Byte 3 goes to 0xC8 by writing and from 100 to 50, which is 0x32, by blending at half opacity;
// the other bytes keep 100, which is 0x64.
TEST(DIB, ChannelModeTouchesOneByte) {
  TDIB dib(2, 1, 32);
  FillBytes(dib, 100);
  dib.SetDrawMode(DrawModeChannel);
  dib.ChannelIndex = 3;
  dib.SetPixel(0, 0, 0xC8000000u);
  dib.BlendPixel(1, 0, 0x00000000u, 128);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xC8646464u);
  EXPECT_EQ(Pixel32(dib, 1, 0), 0x32646464u);
  // A 24-bit pixel has no byte 3: nothing is written (not the next pixel's blue).
  TDIB rgb(2, 1, 24);
  FillBytes(rgb, 100);
  rgb.SetDrawMode(DrawModeChannel);
  rgb.ChannelIndex = 3;
  rgb.SetPixel(0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(Byte(rgb, 1, 0, 0), 100);
}

TEST(DIB, PixelRoutinesOfOtherDepthsWriteNothing) {
  TDIB grey(4, 1, 8);
  FillBytes(grey, 7);
  grey.SetPixel(3, 0, 0xFFFFFFFFu);  // a 32-bit write here would run past the row
  grey.BlendPixel(3, 0, 0xFFFFFFFFu, 256);
  EXPECT_EQ(Byte(grey, 3, 0, 0), 7);
  EXPECT_EQ(grey.GetPixel(3, 0), 7u);
}

TEST(DIB, GetPixelColorReturnsPlatformOrder) {
  TDIB dib(2, 1, 32);
  // The stored pixel has red 0x11 above blue 0x33; the colour returned has red in the lowest byte
  // and no alpha. Positions outside the bitmap give 0x1FFFFFFF, which cannot be a real colour
  // because its top byte is not 0.
  SetPixel32(dib, 0, 0, 0x80112233u);
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0x00332211u);
  EXPECT_EQ(dib.GetPixelColor(-1, 0), 0x1FFFFFFFu);
  EXPECT_EQ(dib.GetPixelColor(2, 0), 0x1FFFFFFFu);
  TDIB indexed(8, 1, 1);
  TColorTable table{};
  // Table entries list blue, green and red in that order, so this one reads back as 0x00102030
  // with red 0x30 lowest.
  table[1] = {0x10, 0x20, 0x30, 0};
  indexed.SetColorTable(table);
  // The leftmost pixel is the highest bit of the byte, so 0x40 sets the second one.
  indexed.GetScanLine(0)[0] = 0x40;  // pixel 1 set
  EXPECT_EQ(indexed.GetPixelColor(1, 0), 0x00102030u);
  EXPECT_EQ(indexed.GetPixelColor(0, 0), 0u);
}

TEST(DIB, OriginMovesDrawingAndKeepsTheClip) {
  TDIB dib(20, 20, 32);
  dib.OffsetOrigin(10, 5, 0);
  // The clip still covers the same 20 by 20 pixels, now counted from the new origin, which makes
  // its left and top negative. ResetClipRect must use the same coordinates.
  EXPECT_EQ(dib.GetClipRect(), (TRect{-10, -5, 10, 15}));
  dib.FillRect({0, 0, 1, 1}, 0xFFFFFFFFu, 256);
  EXPECT_EQ(Pixel32(dib, 10, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0u);
  dib.ResetClipRect();
  EXPECT_EQ(dib.GetClipRect(), (TRect{-10, -5, 10, 15}));
}

TEST(DIB, ClipOperations) {
  TDIB dib(10, 10, 32);
  EXPECT_TRUE(dib.IntersectClipRect({2, 2, 20, 5}));
  EXPECT_EQ(dib.GetClipRect(), (TRect{2, 2, 10, 5}));
  // The two rectangles do not meet, so the call returns false and still changes the clip.
  EXPECT_FALSE(dib.SetClipIntersect({0, 0, 2, 2}, {5, 5, 8, 8}));
  EXPECT_EQ(dib.GetClipRect(), (TRect{}));  // an empty intersection is all zeros
  EXPECT_TRUE(dib.ClipIsEmpty());
  dib.SetClipRect({0, 0, 10, 10});
  TRect r{-5, 3, 4, 30};
  EXPECT_TRUE(dib.ClipToClipRect(r));
  // The rectangle passed in is narrowed in place to the part within the clip.
  EXPECT_EQ(r, (TRect{0, 3, 4, 10}));
  EXPECT_TRUE(dib.ClipInside({-1, -1, 11, 11}));
  // Right edges are exclusive: a rectangle starting at 10 only touches a clip ending at 10.
  EXPECT_FALSE(dib.ClipOverlaps({10, 0, 12, 5}));
  // A copy of 6x6 at (-2, 7) keeps the part from (2, 0) to (6, 3).
  TDIB dest(10, 10, 32);
  int x = -2, y = 7;
  TRect src{0, 0, 6, 6};
  EXPECT_TRUE(dib.ClipCopyRect(dest, x, y, src));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 7);
  // Moving x from -2 to 0 drops two source columns, and from y 7 only three rows remain before the
  // bottom at 10.
  EXPECT_EQ(src, (TRect{2, 0, 6, 3}));
}

// A clip may be set larger than the bitmap, so the drawing calls have to limit themselves to its
// size as well.
TEST(DIB, DrawingStaysInsideTheBitmapWhateverTheClip) {
  TDIB dib(4, 4, 32);
  dib.SetClipRect({-100, -100, 100, 100});
  dib.FillRect({-50, -50, 50, 50}, 0xFFFFFFFFu, 256);
  dib.PutPixel(7, 1, 0x12345678u);
  EXPECT_EQ(Pixel32(dib, 3, 3), 0xFFFFFFFFu);
}

TEST(DIB, SetSizeAndDepthKeepsTheStoreWhenNothingChanges) {
  TDIB dib(4, 4, 32);
  FillBytes(dib, 9);
  // The address of the store shows whether it was replaced; an unchanged size and depth must keep
  // both the store and its pixels.
  const TDIBSharedImage* store = dib.Store();
  dib.SetSizeAndDepth(4, 4, 32);
  EXPECT_EQ(dib.Store(), store);
  EXPECT_EQ(Byte(dib, 3, 3, 3), 9);
  dib.SetSizeAndDepth(4, 5, 32);
  EXPECT_NE(dib.Store(), store);
  EXPECT_EQ(dib.GetHeight(), 5);
  // Here a zero side empties the bitmap, unlike in the constructor, which raises it to 1.
  dib.SetSizeAndDepth(0, 5, 32);
  EXPECT_TRUE(dib.GetEmpty());
}

TEST(DIB, WidthOfAnEmptyBitmapMakesEightBits) {
  TDIB dib;
  // With no format to go by, setting one side of an empty bitmap picks 8 bits and a height of 1.
  dib.SetWidth(6);
  EXPECT_EQ(dib.BitCount(), 8);
  EXPECT_EQ(dib.GetWidth(), 6);
  EXPECT_EQ(dib.GetHeight(), 1);
  dib.SetHeight(0);
  EXPECT_TRUE(dib.GetEmpty());
}

TEST(DIB, ResizeKeepCarriesThePixels) {
  TDIB dib(3, 2, 24);
  dib.GetScanLine(1)[3] = 77;  // pixel (1, 1) blue
  // Rows grow from 12 to 16 bytes, so pixels have to be carried over row by row; copying the store
  // as one block would shift the second row.
  dib.ResizeKeep(5, 5);
  EXPECT_EQ(dib.GetWidth(), 5);
  EXPECT_EQ(Byte(dib, 1, 1, 0), 77);
  dib.ResizeKeep(1, 1);
  EXPECT_EQ(dib.GetWidth(), 1);
}

TEST(DIB, BitCountConversions) {
  TDIB dib(2, 1, 24);
  dib.GetScanLine(0)[0] = 0x10;
  dib.GetScanLine(0)[1] = 0x20;
  dib.GetScanLine(0)[2] = 0x30;
  dib.SetBitCount(32);
  // The conversion fills the new alpha byte with 0xFF, so the picture stays opaque.
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xFF302010u);
  dib.SetBitCount(16);
  // Five bits keep 0x30 as 6, which expands to 6 * 8 + 6 / 4 = 49, or 0x31. Green 0x20 becomes
  // 0x21 in the same way, and blue 0x10 comes back unchanged.
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0x00102131u);  // 5-5-5 round trip of red 0x30, green 0x20, blue 0x10
  TDIB mono(2, 1, 24);
  // Only the first pixel is written; the second is black because a new bitmap starts out zeroed.
  std::memset(mono.GetScanLine(0), 0xFF, 3);  // white, then black
  mono.SetBitCount(1);
  EXPECT_EQ(mono.GetPixelColor(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(mono.GetPixelColor(1, 0), 0u);
}

// Assign copies no pixels, so a change through one bitmap could reach the other until
// MakeUnique(true) gives it its own copy. Assigning nullptr empties the bitmap.
TEST(DIB, AssignSharesTheStoreAndMakeUniqueSplitsIt) {
  TDIB a(3, 3, 32);
  FillBytes(a, 1);
  a.SetPixelsPerInch(96);
  TDIB b;
  b.Assign(&a);
  EXPECT_EQ(b.Store(), a.Store());
  b.MakeUnique(true);
  EXPECT_NE(b.Store(), a.Store());
  EXPECT_EQ(Byte(b, 2, 2, 0), 1);
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
}

TEST(DIB, StorageKindConversions) {
  // The fourth argument asks for plain memory instead of a drawing section; converting in either
  // direction must carry the pixels along.
  TDIB dib(2, 2, 32, true);
  EXPECT_TRUE(dib.IsPlainMemory());
  FillBytes(dib, 5);
  dib.ToSection();
  EXPECT_FALSE(dib.IsPlainMemory());
  EXPECT_EQ(Byte(dib, 1, 1, 2), 5);
  dib.ToPlainMemory();
  EXPECT_TRUE(dib.IsPlainMemory());
  EXPECT_EQ(Byte(dib, 1, 1, 2), 5);
}

// The curves run from 0 to 256 inclusive. Curve 3 takes 64, a quarter, to 128, a half. The corner
// factor is 1 - 4 / 3 * (sqrt(2) - 1), the distance of a Bezier control point from the corner when
// the curve imitates a quarter circle.
TEST(DIB, UnitTablesAreBuiltAtLoad) {
  EXPECT_EQ(CoverageCurves[0][128], 128);
  EXPECT_EQ(CoverageCurves[3][64], 128);  // square root
  EXPECT_EQ(CoverageCurves[2][256], 256);
  EXPECT_EQ(CoverageCurves[1][0], 0);
  EXPECT_EQ(GammaTable[256], 256);
  EXPECT_GT(GammaTable[64], 64);
  EXPECT_FLOAT_EQ(Sqrt2Single, 1.41421356f);
  EXPECT_NEAR(BezierCornerFactor, 0.44771525f, 1e-6);
  EXPECT_EQ(FileFormatDescription("DIB"), "Device Independent Bitmap");
}

TEST(DIBmp, CellLayout) {
  TDIBmp strip(100, 20, 32);
  // A negative count is a cell width, so 100 / 25 gives four cells; a positive one is the number
  // of cells, so 5 makes each 20 wide.
  strip.SetILCount(-25);
  EXPECT_EQ(strip.GetCellWidth(), 25);
  EXPECT_EQ(strip.GetCellCount(), 4);
  TRect r;
  // A negative index is a pixel offset into the strip, not a cell: -7 starts at column 7. Cell 2
  // below starts at 2 * 25.
  strip.GetCellExtent(-7, r);
  EXPECT_EQ(r, (TRect{7, 0, 25, 20}));  // Right is a width
  strip.GetCellExtent(2, r);
  EXPECT_EQ(r.Left, 50);
  EXPECT_EQ(strip.GetCellRect(3), (TRect{75, 0, 100, 20}));
  strip.SetILCount(5);
  EXPECT_EQ(strip.GetCellWidth(), 20);
  EXPECT_EQ(strip.GetCellCount(), 5);
}

TEST(DIBmp, AlphaBlendStripsBlendOtherModesCopy) {
  TDIBmp strip(2, 1, 32);
  SetPixel32(strip, 0, 0, 0x80404040u);  // half transparent, premultiplied
  SetPixel32(strip, 1, 0, 0xFF102030u);
  strip.SetILCount(2);
  TDIB dest(1, 1, 32);
  SetPixel32(dest, 0, 0, 0xFFFFFFFFu);
  strip.DrawCell(dest, 0, 0, 0);  // dmNormal copies
  EXPECT_EQ(Pixel32(dest, 0, 0), 0x80404040u);
  SetPixel32(dest, 0, 0, 0xFFFFFFFFu);
  strip.DrawMode = dmAlphaBlend;
  strip.DrawCell(dest, 0, 0, 0);
  // The source is premultiplied, so it is added whole and only the destination is scaled, by 255 -
  // 0x80 = 127. Alpha follows the same sum and reaches 0xFF.
  EXPECT_EQ(Pixel32(dest, 0, 0), 0xFFBFBFBFu);  // 0x40 + floor(256 * 127 / 256)
  TDIB rgb(1, 1, 24);
  FillBytes(rgb, 0xFF);
  strip.DrawCell(rgb, 0, 0, 0);
  EXPECT_EQ(Byte(rgb, 0, 0, 0), 0xBF);
}

// The cell count and the draw mode travel with the pixels, so the copy divides into the same cells
// of 40 / 4 = 10.
TEST(DIBmp, AssignCopiesCellsAndMode) {
  TDIBmp a(40, 10, 32);
  a.SetILCount(4);
  a.DrawMode = dmAlphaBlend;
  TDIBmp b;
  b.Assign(&a);
  EXPECT_EQ(b.ILCount(), 4);
  EXPECT_EQ(b.DrawMode, dmAlphaBlend);
  EXPECT_EQ(b.GetCellWidth(), 10);
}

TEST(TempDIB, ReleasedBitmapsAreReusedAtTheSizeAsked) {
  FreeTempDIBs();
  TDIB* first = AcquireTempDIB(20, 5, true);
  ReleaseTempDIB(first);
  // The waiting bitmap has only 5 rows, so it is resized; the pointer stays the same, and the clip
  // is set to the size asked for.
  TDIB* again = AcquireTempDIB(10, 10, true);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetWidth(), 10);
  EXPECT_EQ(again->GetHeight(), 10);
  EXPECT_EQ(again->BitCount(), 32);
  EXPECT_EQ(again->GetClipRect(), (TRect{0, 0, 10, 10}));
  // In use, so another request gets a new one.
  TDIB* other = AcquireTempDIB(0, -3, true);
  EXPECT_NE(other, again);
  EXPECT_EQ(other->GetWidth(), 1);
  ReleaseTempDIB(other);
  ReleaseTempDIB(again);
  // Both are back and waiting, and FreeTempDIBs then removes them.
  EXPECT_EQ(TempDIBPoolSize(), 2);
  FreeTempDIBs();
  EXPECT_EQ(TempDIBPoolSize(), 0);
}

TEST(TempDIB, PlainBitmapsKeepTheirPixelsAndTheSmallestFittingOneIsTaken) {
  FreeTempDIBs();
  TDIB* large = AcquireTempDIB(64, 32, true);
  TDIB* small = AcquireTempDIB(8, 8, true);
  large->FillRect({0, 0, 64, 32}, 0xFF112233, 256);
  const uint8_t* pixels = large->GetScanLine(0);
  ReleaseTempDIB(small);
  ReleaseTempDIB(large);
  // A paint-sized request reuses the large one as it is: same storage, pixels left alone.
  TDIB* again = AcquireTempDIB(40, 30, true);
  EXPECT_EQ(again, large);
  EXPECT_EQ(again->GetScanLine(0), pixels);
  EXPECT_EQ(again->GetClipRect(), (TRect{0, 0, 40, 30}));
  // The bitmap keeps its 64 by 32 pixels and only the clip tells the size requested, so a caller
  // must not take GetWidth for it.
  EXPECT_EQ(again->GetPixel(63, 31), 0xFF112233u);
  // A small request takes the small one while the large one is in use or free.
  TDIB* little = AcquireTempDIB(4, 4, true);
  EXPECT_EQ(little, small);
  ReleaseTempDIB(little);
  ReleaseTempDIB(again);
  // Both are free and the large one would do as well, so this shows that size decides, not the
  // order of release.
  EXPECT_EQ(AcquireTempDIB(6, 6, true), small);
  ReleaseTempDIB(small);
  EXPECT_EQ(TempDIBPoolSize(), 2);
  FreeTempDIBs();
}

TEST(TempDIB, SectionsKeepTheirPixelsAndPlainRequestsTakeThem) {
  FreeTempDIBs();
  TDIB* section = AcquireTempDIB(20, 5, false);
  ReleaseTempDIB(section);
  // Reading the section after its release works only because the pool still holds it.
  EXPECT_EQ(section->GetWidth(), 20);  // a drawing section keeps its pixels
  TDIB* reused = AcquireTempDIB(8, 4, true);  // plain requests accept any storage
  EXPECT_EQ(reused, section);
  EXPECT_EQ(reused->GetWidth(), 20);  // larger than asked is fine
  ReleaseTempDIB(reused);
  TDIB* grown = AcquireTempDIB(10, 10, false);
  EXPECT_EQ(grown, section);
  // Width 20 would do, but height 5 is below 10; one side that is too small is enough to replace
  // the storage.
  EXPECT_EQ(grown->GetWidth(), 10);  // too low: reallocated at exactly the size asked
  EXPECT_EQ(grown->GetHeight(), 10);
  EXPECT_FALSE(grown->IsPlainMemory());
  ReleaseTempDIB(grown);
  FreeTempDIBs();
}

// The pool keeps control-sized scratches but lets a window-sized one go once handed back,
// and never one still in use.
TEST(TempDIB, ThePoolLetsGoOfLargeScratchesBeyondItsCap) {
  FreeTempDIBs();
  TDIB* small = AcquireTempDIB(400, 300, true);
  TDIB* window = AcquireTempDIB(2560, 1440, true);
  TDIB* nested = AcquireTempDIB(1200, 900, true);
  // A bitmap let go on release is gone, so its pointer must not be used again. The two counted
  // next are still in use.
  ReleaseTempDIB(window);  // 14.7 MB waiting: over the cap, so it goes
  EXPECT_EQ(TempDIBPoolSize(), 2);
  ReleaseTempDIB(small);
  ReleaseTempDIB(nested);  // 0.5 MB and 4.3 MB: under the cap, both kept
  EXPECT_EQ(TempDIBPoolSize(), 2);
  TDIB* again = AcquireTempDIB(300, 200, true);
  EXPECT_EQ(again, small);
  // The small one is taken, so the free 1200 by 900 bitmap is enlarged to 1800 * 1200 * 4 bytes.
  TDIB* big = AcquireTempDIB(1800, 1200, true);  // the nested one regrown to 8.6 MB
  EXPECT_EQ(big, nested);
  ReleaseTempDIB(again);
  EXPECT_EQ(TempDIBPoolSize(), 2) << "the large one in use does not count";
  // Waiting storage would now be 8.64 + 0.48 MB. Dropping the largest first brings it under the
  // cap and keeps the small one for the next request.
  ReleaseTempDIB(big);  // with the small one, over the cap: the largest goes
  ASSERT_EQ(TempDIBPoolSize(), 1);
  EXPECT_EQ(AcquireTempDIB(10, 10, true), small);
  ReleaseTempDIB(small);
  FreeTempDIBs();
}

}  // namespace
}  // namespace kw
