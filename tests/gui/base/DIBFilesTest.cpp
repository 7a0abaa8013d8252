// Bitmap streams, RLE data, PNG and TGA files, the clipboard, and files written by another
// program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/DIBmp.h"
#include "gui/base/Graphic.h"
#include "platform/Clipboard.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
// The address sanitizer's runtime calls these on every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
#endif

namespace kw {
namespace {

using namespace dibtest;

// The largest single allocation made while a loader runs, where the sanitizer's allocator
// can tell (the test build); elsewhere the size checks are left to the refusals alone.
class TLargestAllocation {
 public:
  // Order matters here: installing the hooks may itself allocate, so it comes first, then the old
  // maximum is cleared, and only then does recording start. All figures are static, so two of
  // these objects alive at once would share and reset one maximum.
  TLargestAllocation() {
#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
    // The function-local static registers the hooks once per process, and later objects reuse the
    // result. Nothing unregisters them, so OnMalloc keeps being called after the destructor and
    // relies on Watching to ignore what it sees.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    Available = installed;
#endif
    Largest = 0;
    Watching = true;
  }
  ~TLargestAllocation() { Watching = false; }
  // Stays false in a build without the sanitizer, where Bytes() is 0 after the constructor and
  // proves nothing. Check this before judging Bytes().
  bool Available = false;
  static size_t Bytes() { return Largest; }

 private:
  // Runs inside the allocator, so it must not allocate or it would call itself; it touches nothing
  // but the two atomics.
  static void OnMalloc(const volatile void*, size_t size) {
    if (Watching && size > Largest) Largest = size;
  }
  // Releases are ignored because the figure is the largest single request, not the memory in use
  // at one time.
  static void OnFree(const volatile void*) {}
  static inline std::atomic<bool> Watching{false};
  static inline std::atomic<size_t> Largest{0};
};
// ImageMagick's convert, the real one when it is installed there; empty when absent.
std::string ConvertProgram() {
  if (access("/usr/bin/convert", X_OK) == 0) return "/usr/bin/convert";
  const char* path = std::getenv("PATH");
  // An unset PATH becomes an empty list, so the loop body never runs and the result is the empty
  // string, which the tests take as the signal to skip.
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/convert").c_str(), X_OK) == 0) return dir + "/convert";
  return {};
}

// Runs a program with an argument vector (no shell); true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args) {
  const test::TChildResult r = test::RunProgram(args, {});
  // ExitCode counts only when Exited is true, so a child that ended in another way is a failure
  // whatever its code holds.
  return r.Exited && r.ExitCode == 0;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own fDir and tests
// may reuse file names such as "a.png" freely.
class DIBFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return fDir.File(name); }

  // The length is passed explicitly, so zero bytes inside the string count as data. Exceptions
  // from the loader pass straight through to the caller, which the refusal checks rely on.
  static void Load(TDIB& dib, const std::string& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    dib.LoadFromStream(stream);
  }
  static std::string Save(TDIB& dib) {
    TMemoryStream out;
    dib.SaveToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
  }
  // A file that cannot be opened gives an empty string rather than an error, so callers compare
  // the leading bytes before using the rest.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // A picture every test can recognise: pixel (x, y) of 24-bit BGR is (x*40, y*60, x+y).
  static TDIB* Known(int w, int h, int bits) {
    // The caller owns the returned bitmap; the tests put it in a unique_ptr.
    TDIB* dib = new TDIB(w, h, bits);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Addressing by whole bytes per pixel limits this helper to 24 and 32 bits.
        uint8_t* p = dib->GetScanLine(y) + x * dib->BytesPerPixel();
        // The casts wrap at 256 on larger pictures: x = 7 gives 280, stored as 24. Comparisons
        // must therefore use another Known picture or wrap in the same way.
        p[0] = uint8_t(x * 40);
        p[1] = uint8_t(y * 60);
        p[2] = uint8_t(x + y);
        if (bits == 32) p[3] = 255;
      }
    return dib;
  }
  // Expects the old picture to survive a refused load.
  static void ExpectRefusedKeepsPicture(const std::string& bytes) {
    TDIB dib(2, 2, 32);
    // A marker in the last pixel shows that the pixel data, and not just the size, outlive the
    // refused load.
    SetPixel32(dib, 1, 1, 0x12345678u);
    try {
      Load(dib, bytes);
      // Reached only when Load returns normally. An exception of another type is not caught here
      // and fails the test by leaving it.
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "DIB is invalid");
    }
    EXPECT_EQ(dib.GetWidth(), 2);
    EXPECT_EQ(Pixel32(dib, 1, 1), 0x12345678u);
  }

  test::TTempDir fDir;
};

// Packs colours written as 0xRRGGBB into bitmap rows: low byte first gives blue, green, red, and
// each row is filled up with zeros to a multiple of four. Three pixels take 9 bytes and become 12.
// Testing the whole string's length works because earlier rows already end on such a multiple.
// Rows are stored in the order given, so the caller decides between bottom-up and top-down.
std::string Rows24(const std::vector<std::vector<uint32_t>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (uint32_t c : row) {
      out.push_back(char(c & 0xFF));
      out.push_back(char((c >> 8) & 0xFF));
      out.push_back(char((c >> 16) & 0xFF));
    }
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

TEST_F(DIBFiles, BottomUpAndTopDownLoadAlike) {
  const std::vector<std::vector<uint32_t>> top = {{0x010203, 0x040506, 0x070809}, {0x0A0B0C, 0x0D0E0F, 0x101112}};
  TBmpSpec up;
  up.Width = 3;
  up.Height = 2;
  up.Pixels = Rows24({top[1], top[0]});  // bottom row first
  TBmpSpec down = up;
  // A negative height marks rows stored from the top, so the same picture needs its rows in the
  // opposite order from the copy above.
  down.Height = -2;
  down.Pixels = Rows24(top);
  TDIB a, b;
  Load(a, MakeBmp(up));
  Load(b, MakeBmp(down));
  ASSERT_EQ(a.GetWidth(), 3);
  ASSERT_EQ(a.GetHeight(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(a.GetPixelColor(x, y), b.GetPixelColor(x, y));
      // GetPixelColor returns red in the low byte, while the table above has it in the high one:
      // 0x010203 is expected back as 0x030201.
      EXPECT_EQ(a.GetPixelColor(x, y), SwapRB(top[y][x]));
    }
}

TEST_F(DIBFiles, MalformedBitmapsAreRefusedAndKeepThePicture) {
  TBmpSpec v4;  // the 108-byte header form is not read
  v4.HeaderSize = 108;
  v4.Pixels = Rows24({{0xFFFFFF}});
  ExpectRefusedKeepsPicture(MakeBmp(v4));
  TBmpSpec rle24;  // RLE with a depth it cannot hold
  rle24.Compression = 1;
  // The data are a valid run of one pixel and an end of bitmap, so the depth is what has to cause
  // the refusal. The length is given because the string holds a zero byte.
  rle24.Pixels = std::string("\x01\x05\x00\x01", 4);
  ExpectRefusedKeepsPicture(MakeBmp(rle24));
  TBmpSpec badCompression;
  badCompression.Compression = 5;
  badCompression.Pixels = Rows24({{0}});
  ExpectRefusedKeepsPicture(MakeBmp(badCompression));
  TBmpSpec truncated;
  truncated.Width = 100;
  truncated.Height = 100;
  // 100 rows of 300 bytes need 30000 bytes, but this supplies one row of 12.
  truncated.Pixels = Rows24({{1, 2, 3}});
  ExpectRefusedKeepsPicture(MakeBmp(truncated));
  TBmpSpec huge;  // a header asking for far more than the data hold
  // At 24 bits this is 180000 bytes a row and 10.8 billion in all, beyond 32-bit arithmetic, so a
  // size computed in 32 bits would wrap to something smaller.
  huge.Width = 60000;
  huge.Height = 60000;
  huge.Pixels = Rows24({{1}});
  ExpectRefusedKeepsPicture(MakeBmp(huge));
  TBmpSpec rleTooLong;
  rleTooLong.BitCount = 8;
  rleTooLong.Compression = 1;
  // The stated size of the compressed data is 1000 bytes while four follow, so the loader has to
  // compare it with what the stream holds.
  rleTooLong.ImageSize = 1000;
  rleTooLong.Pixels = std::string("\x02\x01\x00\x01", 4);
  ExpectRefusedKeepsPicture(MakeBmp(rleTooLong));
  std::string wrongSignature = MakeBmp(TBmpSpec{});
  wrongSignature[0] = 'X';
  ExpectRefusedKeepsPicture(wrongSignature);
  ExpectRefusedKeepsPicture("BM\x10");  // shorter than a file header
  // 30 bytes are the 14-byte file header and only 16 of the 40 bytes of the bitmap header.
  ExpectRefusedKeepsPicture(MakeBmp(TBmpSpec{}).substr(0, 30));  // header cut off
}

// The two entry points treat no data differently: LoadFromStream leaves the present picture alone,
// while ReadData, which expects a bitmap header at once, clears it.
TEST_F(DIBFiles, EmptyStreamsLoadNothing) {
  TDIB dib(2, 2, 32);
  Load(dib, "");
  EXPECT_EQ(dib.GetWidth(), 2);  // no bytes at all: nothing happens
  TReadOnlyMemoryStream empty("", 0);
  dib.ReadData(empty);
  EXPECT_TRUE(dib.GetEmpty());  // bitmap data of no bytes: an empty bitmap
}

TEST_F(DIBFiles, OneBitWithoutColoursUsedGetsTwoEntries) {
  TBmpSpec mono;
  mono.Width = 5;
  mono.Height = 1;
  mono.BitCount = 1;
  mono.Palette = {0x00102030, 0x00405060};
  mono.Pixels = std::string("\xA8\0\0\0", 4);  // 10101
  TDIB dib;
  Load(dib, MakeBmp(mono));
  EXPECT_EQ(dib.BitCount(), 1);
  EXPECT_EQ(dib.GetColorCount(), 2);
  // 0xA8 is 10101000 in binary and the highest bit is the leftmost pixel, so pixels 0, 2 and 4
  // take entry 1. Its 0x405060 is read back with red and blue exchanged, as 0x605040.
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0x00605040u);
  EXPECT_EQ(dib.GetPixelColor(1, 0), 0x00302010u);
  EXPECT_EQ(dib.GetPixelColor(4, 0), 0x00605040u);
}

TEST_F(DIBFiles, CoreHeaderAndBitFields) {
  // 12-byte header: 16-bit sides, three-byte colour entries.
  std::string core;
  // The fields in order are header size, width 2, height 1, one plane and 8 bits per pixel.
  PutU32(core, 12);
  PutU16(core, 2);
  PutU16(core, 1);
  PutU16(core, 1);
  PutU16(core, 8);
  for (int i = 0; i < 256; ++i) core += std::string{char(i), char(i), char(255 - i)};
  core += std::string("\x05\x06\0\0", 4);
  TDIB dib;
  // The twelve zeros complete the 14-byte file header, so its pixel offset is 0 and the loader has
  // to find the pixels by reading on past the colour table.
  Load(dib, "BM" + std::string(12, '\0') + core);
  // Pixel 1 has index 6, whose entry is blue 6, green 6, red 249. With red in the low byte that
  // makes 0x000606F9, which is what the sum works out to.
  EXPECT_EQ(dib.GetPixelColor(1, 0), 0x00060606u - 0x06 + (255 - 6));
  // 16 bits with 5-6-5 masks.
  TBmpSpec fields;
  fields.BitCount = 16;
  fields.Compression = 3;
  std::string masks;
  PutU32(masks, 0xF800);
  PutU32(masks, 0x07E0);
  PutU32(masks, 0x001F);
  fields.Pixels = std::string("\xFF\xFF\0\0", 4);
  std::string bytes = MakeBmp(fields);
  // The three masks belong directly after the 14-byte file header and the 40-byte bitmap header,
  // ahead of the pixels.
  bytes.insert(14 + 40, masks);
  TDIB wide;
  Load(wide, bytes);
  // Fields of 5 and 6 bits that are all ones have to widen to the full 255, not to 248 or 252.
  EXPECT_EQ(wide.GetPixelColor(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(wide.Masks().Bits[1], 6);
}

TEST_F(DIBFiles, RunLengthDataDecode) {
  // RLE8, 4x3, bottom row first: a run, end of line; a literal of three (padded), end of
  // line; a delta to column 2, a run of one, end of bitmap.
  TBmpSpec rle8;
  rle8.Width = 4;
  rle8.Height = 3;
  rle8.BitCount = 8;
  rle8.Compression = 1;
  rle8.Palette.resize(256);
  for (int i = 0; i < 256; ++i) rle8.Palette[size_t(i)] = uint32_t(i);
  // The explicit length of 20 is needed because a string built from the literal alone would end at
  // its first zero byte.
  rle8.Pixels = std::string("\x04\x07\x00\x00"
                            "\x00\x03\x01\x02\x03\x00\x00\x00"
                            "\x00\x02\x02\x00\x01\x09\x00\x01",
                            20);
  TDIB dib;
  Load(dib, MakeBmp(rle8));
  // Must be checked before any pixel is read: loading keeps the run-length data as they are, and
  // reading pixels below unpacks them, after which IsCompressed is false.
  EXPECT_TRUE(dib.IsCompressed());
  // Rows are listed from the top, the reverse of their order in the data. Pixels that the delta
  // jumps over, and those after the end of a line, read as index 0. Each palette entry holds its
  // own index as blue, which GetPixelColor reports in bits 16 to 23, hence the shift.
  const int want8[3][4] = {{0, 0, 9, 0}, {1, 2, 3, 0}, {7, 7, 7, 7}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dib.GetPixelColor(x, y), uint32_t(want8[y][x]) << 16) << x << "," << y;
  EXPECT_FALSE(dib.IsCompressed());
  // RLE4, 5x1: a run of 2 alternating nibbles, a literal of 3.
  TBmpSpec rle4;
  rle4.Width = 5;
  rle4.Height = 1;
  rle4.BitCount = 4;
  rle4.Compression = 2;
  rle4.Palette.resize(16);
  for (int i = 0; i < 16; ++i) rle4.Palette[size_t(i)] = uint32_t(i);
  // The run 02 12 gives 1, 2. The literal 00 03 AB C0 gives 10, 11, 12; its last nibble is filler,
  // and its two data bytes are already an even count, so no padding byte follows. 00 01 ends the
  // bitmap.
  rle4.Pixels = std::string("\x02\x12\x00\x03\xAB\xC0\x00\x01", 8);
  TDIB four;
  Load(four, MakeBmp(rle4));
  const int want4[5] = {1, 2, 10, 11, 12};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(four.GetPixelColor(x, 0), uint32_t(want4[x]) << 16) << x;
}

TEST_F(DIBFiles, RunLengthDataPastTheRowsStayInside) {
  TBmpSpec rle;
  rle.Width = 2;
  rle.Height = 2;
  rle.BitCount = 8;
  rle.Compression = 1;
  rle.Palette = {0, 0xFFFFFF};
  rle.ColorsUsed = 2;
  // A run longer than the row, a literal longer than the data, a delta far away.
  rle.Pixels = std::string("\xFF\x01\x00\x02\x50\x50\x00\xF0\x01", 9);
  TDIB dib;
  Load(dib, MakeBmp(rle));
  // The run asks for 255 pixels in a row of two. It fills the bottom row, y = 1, and must stop
  // there: were it carried on into the next row, the pixel at (0, 0) would be white as well.
  EXPECT_EQ(dib.GetPixelColor(0, 1), 0x00FFFFFFu);
  EXPECT_EQ(dib.GetPixelColor(1, 1), 0x00FFFFFFu);
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0u);
}

TEST_F(DIBFiles, StreamsRoundTripAtEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // A width of 7 leaves part of the last byte unused at 1 and 4 bits and needs padding bytes at
    // 8, 16 and 24, so row lengths that are worked out wrongly show up as shifted pixels.
    TDIB dib(7, 3, bits);
    for (int y = 0; y < 3; ++y)
      for (int i = 0; i < dib.Stride(); ++i) dib.GetScanLine(y)[i] = uint8_t(i * 7 + y * 3);
    // Up to 8 bits the pixels are indices, so the colour table has to make the trip too; each
    // entry differs from the others, which exposes entries that are lost or out of place.
    if (bits <= 8) {
      TColorTable table{};
      for (int i = 0; i < 256; ++i) table[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
      dib.SetColorTable(table);
    }
    const std::string bytes = Save(dib);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    TDIB back;
    Load(back, bytes);
    ASSERT_EQ(back.BitCount(), bits);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(back.GetPixelColor(x, y), dib.GetPixelColor(x, y)) << bits << " bits";
  }
  // An empty bitmap writes no bytes at all, not even a header, which matches LoadFromStream doing
  // nothing on an empty stream.
  TDIB empty;
  EXPECT_EQ(Save(empty), "");
}

TEST_F(DIBFiles, CompressedDataAreWrittenBackCompressed) {
  TBmpSpec rle8;
  rle8.Width = 4;
  rle8.Height = 1;
  rle8.BitCount = 8;
  rle8.Compression = 1;
  rle8.Palette = {0, 0x0000FF};
  rle8.ColorsUsed = 2;
  rle8.Pixels = std::string("\x04\x01\x00\x01", 4);
  TDIB dib;
  Load(dib, MakeBmp(rle8));
  TMemoryStream out;
  // WriteData leaves out the 14-byte file header, so the output starts with the 40-byte one. No
  // pixel may be read before this call, since reading unpacks the data.
  dib.WriteData(out);
  const std::string data(out.Bytes().begin(), out.Bytes().end());
  // The table is written in full, 256 entries of 4 bytes, although the source used two: 40 + 1024
  // + 4 = 1068 bytes.
  EXPECT_EQ(data.size(), 40u + 256 * 4 + 4);
  EXPECT_EQ(data.substr(40 + 1024), rle8.Pixels);
  TDIB back;
  TReadOnlyMemoryStream in(data.data(), int64_t(data.size()));
  back.ReadData(in);
  EXPECT_EQ(back.GetPixelColor(3, 0), 0x00FF0000u);
}

TEST_F(DIBFiles, ClipboardCarriesBitmapData) {
  std::unique_ptr<TDIB> dib(Known(3, 2, 32));
  dib->SaveToClipboard();
  EXPECT_TRUE(ClipboardHasFormat(CF_DIB));
  TDIB back;
  ASSERT_TRUE(back.LoadFromClipboard());
  EXPECT_EQ(back.GetPixelColor(2, 1), dib->GetPixelColor(2, 1));
  // With no such data on the clipboard this falls back to an empty block, so the checks below fail
  // instead of an exception ending the test here.
  std::vector<uint8_t> data = GetClipboardData(CF_DIB).value_or(std::vector<uint8_t>{});
  std::unique_ptr<TGraphic> picture = PictureFromClipboardFormat(CF_DIB, data);
  ASSERT_NE(dynamic_cast<TDIBmp*>(picture.get()), nullptr);
  EXPECT_EQ(picture->GetWidth(), 3);
  // 20 bytes are half of the 40-byte bitmap header. The throw must leave the picture loaded above
  // in place, hence the width check after it.
  data.resize(20);  // a damaged block is refused
  EXPECT_THROW(back.LoadFromClipboardFormat(CF_DIB, data), EInvalidGraphic);
  EXPECT_EQ(back.GetWidth(), 3);
  EmptyClipboard();
  // An empty clipboard is reported by the return value, not by an exception as damaged data are.
  EXPECT_FALSE(back.LoadFromClipboard());
}

TEST_F(DIBFiles, PngSavesItsDensityAndLoadsBack) {
  std::unique_ptr<TDIB> dib(Known(4, 3, 24));
  dib->SaveToFile(Path("a.png"));
  const std::string bytes = ReadAll(Path("a.png"));
  ASSERT_EQ(bytes.substr(1, 3), "PNG");
  const size_t phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  // Reads a big-endian number. The casts through uint8_t matter where char is signed, since a byte
  // from 0x80 up would otherwise spread ones over the higher bits.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  };
  // After the four letters of the chunk name come the horizontal density, the vertical density and
  // a unit byte. 96 per inch is 96 / 0.0254 = 3779.5 per metre, stored as 3780.
  EXPECT_EQ(be32(phys + 4), 3780u);
  EXPECT_EQ(be32(phys + 8), 3780u);
  EXPECT_EQ(bytes[phys + 12], 1);  // unit: metre
  TDIB back;
  back.LoadFromFile(Path("a.png"));
  EXPECT_EQ(back.BitCount(), 24);
  EXPECT_EQ(back.PixelsPerInch(), 96);
  EXPECT_TRUE(back.IsPlainMemory());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(back.GetPixelColor(x, y), dib->GetPixelColor(x, y));
  // A higher density travels through the file.
  dib->SetPixelsPerInch(192);
  dib->SavePNG(Path("b.png"), 1);
  TDIB hi;
  hi.LoadPNG(Path("b.png"));
  // 192 per inch is 7559.06 per metre and the file holds whole numbers. The nearest, 7559,
  // converts back to 191.9986, so the result has to be rounded, not cut, to give 192.
  EXPECT_EQ(hi.PixelsPerInch(), 192);
}

TEST_F(DIBFiles, ExtensionChoosesTheFormat) {
  std::unique_ptr<TDIB> dib(Known(2, 2, 24));
  for (const char* name : {"x.png", "x.PNG", "x.PnG"}) {
    dib->SaveToFile(Path(name));
    EXPECT_EQ(ReadAll(Path(name)).substr(0, 4), "\x89PNG") << name;
  }
  for (const char* name : {"x.bmp", "x.dat", "x"}) {
    dib->SaveToFile(Path(name));
    EXPECT_EQ(ReadAll(Path(name)).substr(0, 2), "BM") << name;
  }
  // ".dib" is read as bitmap data.
  dib->SaveToFile(Path("y.dib"));
  TDIB back;
  back.LoadFromFile(Path("y.dib"));
  EXPECT_EQ(back.GetPixelColor(1, 1), dib->GetPixelColor(1, 1));
  // Other pictures go through the picture loader: a JPEG becomes 24 bits.
  std::vector<uint8_t> jpeg;
  // A flat grey has no edges for the lossy coding to disturb, so a tolerance of 2 around 128 is
  // enough below.
  std::vector<uint8_t> grey(8 * 8 * 3, 128);
  ASSERT_TRUE(JpegEncode(grey.data(), 8, 8, 95, jpeg));
  WriteAll(Path("z.jpg"), std::string(jpeg.begin(), jpeg.end()));
  back.LoadFromFile(Path("z.jpg"));
  EXPECT_EQ(back.BitCount(), 24);
  EXPECT_EQ(back.GetWidth(), 8);
  EXPECT_NEAR(int(back.GetPixelColor(3, 3) & 0xFF), 128, 2);
  // No step writes this file, so the load meets an unknown extension and an absent file together;
  // the caller still sees EInvalidGraphic.
  EXPECT_THROW(back.LoadFromFile(Path("w.unknown")), EInvalidGraphic);
}

TEST_F(DIBFiles, RgbaPngIsPremultipliedWhenLoaded) {
  std::string png;
  {
    // Written by a 32-bit bitmap through the codec directly: one half-transparent pixel.
    TDIB dib(1, 1, 32);
    SetPixel32(dib, 0, 0, 0x80FF0000u);
    dib.SavePNG(Path("rgb.png"));  // the saver writes the colour bytes only
    TDIB opaque;
    opaque.LoadPNG(Path("rgb.png"));
    EXPECT_EQ(opaque.BitCount(), 24);
  }
  const std::string convert = ConvertProgram();
  if (convert.empty()) GTEST_SKIP() << "convert is not installed";
  // The header is text and the pixels are red, green, blue, alpha: half-transparent red, then an
  // opaque colour. The pixels need an explicit length because they contain zero bytes.
  WriteAll(Path("in.pam"), "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                               std::string("\xFF\x00\x00\x80\x10\x20\x30\xFF", 8));
  // The PNG32: prefix makes convert write red, green, blue and alpha; in the next call the output
  // has no prefix and convert chooses the kind itself.
  ASSERT_TRUE(RunProgram({convert, Path("in.pam"), "PNG32:" + Path("rgba.png")}));
  ASSERT_TRUE(RunProgram({convert, Path("in.pam"), Path("palette.png")}));
  TDIB dib;
  dib.LoadPNG(Path("rgba.png"));
  ASSERT_EQ(dib.BitCount(), 32);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x80800000u);  // red 255 at alpha 128, premultiplied
  EXPECT_EQ(Pixel32(dib, 1, 0), 0xFF102030u);
  TDIB raw;
  // Has to be set before loading, since the multiplication takes place during the load. With it
  // off, the red stays 0xFF beside alpha 0x80.
  raw.Premultiplied = false;
  raw.LoadPNG(Path("rgba.png"));
  EXPECT_EQ(Pixel32(raw, 0, 0), 0x80FF0000u);
  // Any other kind, here a palette with transparency, loads opaque at 24 bits.
  TDIB palette;
  palette.LoadPNG(Path("palette.png"));
  EXPECT_EQ(palette.BitCount(), 24);
  // The half-transparent red comes back as full red: the transparency is dropped, and the colour
  // is neither scaled nor blended.
  EXPECT_EQ(palette.GetPixelColor(0, 0), 0x000000FFu);
}

TEST_F(DIBFiles, TgaLoadsUncompressedTrueColourOnly) {
  // Fills just the fields the loader needs: type at byte 2, width and height low byte first from
  // byte 12, depth at byte 16. The zeros elsewhere mean no image ID, no colour map and rows stored
  // from the bottom.
  auto header = [](int type, int w, int h, int depth) {
    std::string t(18, '\0');
    t[2] = char(type);
    t[12] = char(w & 0xFF);
    t[13] = char(w >> 8);
    t[14] = char(h & 0xFF);
    t[15] = char(h >> 8);
    t[16] = char(depth);
    return t;
  };
  // 2x2 at 24 bits: the first stored row is the bottom one.
  WriteAll(Path("a.TGA"), header(2, 2, 2, 24) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12));
  TDIB dib;
  dib.LoadFromFile(Path("a.TGA"));
  ASSERT_EQ(dib.BitCount(), 24);
  // Pixels are stored blue, green, red, so 01 02 03 is blue 1, green 2, red 3, and GetPixelColor
  // returns it as 0x00010203.
  EXPECT_EQ(dib.GetPixelColor(0, 1), 0x00010203u);
  EXPECT_EQ(dib.GetPixelColor(1, 0), 0x000A0B0Cu);
  // 32 bits keep their alpha; 16 bits read as 5-5-5.
  WriteAll(Path("b.tga"), header(2, 1, 1, 32) + std::string("\x10\x20\x30\x40", 4));
  dib.LoadTGA(Path("b.tga"));
  EXPECT_EQ(Pixel32(dib, 0, 0), 0x40302010u);
  // Low byte first this is 0x7FFF, all fifteen colour bits set and the top bit clear, hence white.
  WriteAll(Path("c.tga"), header(2, 1, 1, 16) + std::string("\xFF\x7F", 2));
  dib.LoadTGA(Path("c.tga"));
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0x00FFFFFFu);
  // An image ID is skipped; the descriptor's origin bit puts the first stored row on top.
  std::string withId = header(2, 1, 2, 24);
  withId[0] = 3;
  withId[17] = 0x20;
  WriteAll(Path("d.tga"), withId + "xyz" + std::string("\x01\x02\x03\x04\x05\x06", 6));
  dib.LoadTGA(Path("d.tga"));
  EXPECT_EQ(dib.GetPixelColor(0, 0), 0x00010203u);
  EXPECT_EQ(dib.GetPixelColor(0, 1), 0x00040506u);
  // Refused, keeping the picture: RLE type, colour-mapped type, odd depth, short data,
  // zero size, a file shorter than its header.
  const std::string refused[] = {header(10, 1, 1, 24) + "abc", header(1, 1, 1, 8) + "a",
                                 header(2, 4, 1, 7) + "abcd",  header(2, 100, 100, 24) + "abc",
                                 header(2, 0, 5, 24),          header(2, 1, 1, 24).substr(0, 10),
                                 header(2, 65535, 65535, 32) + "abcd"};
  // The last entry asks for 65535 x 65535 x 4 bytes, about 17 billion, which does not fit in 32
  // bits, so a wrapped size must not pass the check against the four bytes supplied.
  for (const std::string& bytes : refused) {
    TDIB keep(3, 1, 32);
    SetPixel32(keep, 2, 0, 0xABCDEF01u);
    EXPECT_THROW(keep.LoadTGAData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), EInvalidGraphic);
    EXPECT_EQ(keep.GetWidth(), 3);
    EXPECT_EQ(Pixel32(keep, 2, 0), 0xABCDEF01u);
  }
}

// A 24-bit BMP, PNG and JPEG of w x h stating another size in their headers.
std::string BmpStating(int32_t width, int32_t height) {
  TBmpSpec spec;
  spec.Width = width;
  spec.Height = height;
  // The data stay one row of 12 bytes whatever size the header states.
  spec.Pixels = Rows24({{1, 2, 3}});
  return MakeBmp(spec);
}

uint32_t Crc(const std::string& bytes);

// Encodes a valid 2x2 PNG and then patches the size in its header, so that nothing but the stated
// size is wrong with the start of the file.
std::string PngStating(uint32_t width, uint32_t height) {
  TPngPicture small;
  small.Width = small.Height = 2;
  small.Pixels.assign(12, 7);
  std::vector<uint8_t> out;
  // EXPECT is used because the ASSERT macros return without a value and so cannot appear in a
  // function that returns one.
  EXPECT_TRUE(PngEncode(small, 7, out));
  std::string png(out.begin(), out.end());
  // IHDR's width and height (big-endian) at bytes 16 and 20, its check value after them.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = char(width >> (24 - 8 * i));
    png[20 + i] = char(height >> (24 - 8 * i));
  }
  // The check value covers the four letters of the chunk name and the 13 data bytes, 17 bytes from
  // offset 12, and is stored right after them at 29. Without recomputing it a decoder could refuse
  // the file for its check value and the size would go untested.
  const uint32_t crc = Crc(png.substr(12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = char(crc >> (24 - 8 * i));
  return png;
}

uint32_t Crc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied exactly when a one is shifted out. This is the bitwise form of the CRC-32 that PNG
    // uses.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

std::string JpegStating(int width, int height) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 90), out;
  EXPECT_TRUE(JpegEncode(rgb.data(), 16, 16, 80, out));
  std::string jpeg(out.begin(), out.end());
  // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, which
  // puts the height at offset 5 and the width at offset 7, each high byte first.
  const size_t sof = jpeg.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  jpeg[sof + 5] = char(height >> 8);
  jpeg[sof + 6] = char(height & 0xFF);
  jpeg[sof + 7] = char(width >> 8);
  jpeg[sof + 8] = char(width & 0xFF);
  return jpeg;
}

TEST_F(DIBFiles, HugeStatedSizesAreRefusedBeforeAllocating) {
  // The largest sizes overflow 32-bit products. 16384 x 16384 x 3 is 805306368 bytes, which does
  // fit, so only a comparison with the data or a limit on the size can refuse it.
  const struct {
    const char* What;
    std::string Bytes;
    const char* Kind;
  } cases[] = {
      {"BMP 2^31 x 2^31", BmpStating(INT32_MAX, -INT32_MAX), "bmp"},
      {"BMP 2^31 x 2^31 bottom-up", BmpStating(INT32_MAX, INT32_MAX), "bmp"},
      {"BMP 16384 x 16384", BmpStating(16384, 16384), "bmp"},
      {"PNG 2^31 x 2^31", PngStating(0x7FFFFFFFu, 0x7FFFFFFFu), "png"},
      {"PNG 16384 x 16384", PngStating(16384, 16384), "png"},
      {"JPEG 65535 x 65535", JpegStating(65535, 65535), "jpg"},
      {"JPEG 16384 x 16384", JpegStating(16384, 16384), "jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDIB keep(2, 2, 32);
    SetPixel32(keep, 1, 1, 0x12345678u);
    // Created after the case's bytes and the bitmap exist, so their allocations are not counted
    // and the maximum belongs to the load and the checks around it.
    TLargestAllocation largest;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(c.Bytes.data());
    if (std::string(c.Kind) == "bmp") {
      // This helper loads into a bitmap of its own; of the three kinds, the PNG case alone loads
      // into keep.
      ExpectRefusedKeepsPicture(c.Bytes);
    } else if (std::string(c.Kind) == "png") {
      EXPECT_THROW(keep.LoadPNGData(data, c.Bytes.size()), EInvalidGraphic);
    } else {
      TJpegImage jpeg;
      TReadOnlyMemoryStream stream(data, int64_t(c.Bytes.size()));
      EXPECT_THROW(jpeg.LoadFromStream(stream), EInvalidGraphic);
    }
    EXPECT_EQ(Pixel32(keep, 1, 1), 0x12345678u);
    if (largest.Available) {
      // The limit is 16 MiB, far below the 768 MiB of the smallest size stated in the table.
      EXPECT_LT(largest.Bytes(), size_t(16) << 20);
    }
  }
}

TEST_F(DIBFiles, CutPngAndJpegAreRefusedNotPadded) {
  std::unique_ptr<TDIB> dib(Known(40, 40, 24));
  dib->SaveToFile(Path("whole.png"));
  const std::string png = ReadAll(Path("whole.png"));
  std::vector<uint8_t> rgb(40 * 40 * 3), jpegBytes;
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
  ASSERT_TRUE(JpegEncode(rgb.data(), 40, 40, 90, jpegBytes));
  const std::string jpeg(jpegBytes.begin(), jpegBytes.end());
  // With 90 percent of the file present the header and much of the picture can be decoded, so a
  // decoder that fills the rest with blank rows would seem to succeed. The load has to fail
  // instead.
  for (double part : {0.5, 0.9}) {
    const std::string cutPng = png.substr(0, size_t(double(png.size()) * part));
    TDIB keep(2, 2, 32);
    EXPECT_THROW(keep.LoadPNGData(reinterpret_cast<const uint8_t*>(cutPng.data()), cutPng.size()), EInvalidGraphic);
    const std::string cutJpeg = jpeg.substr(0, size_t(double(jpeg.size()) * part));
    TJpegImage image;
    TReadOnlyMemoryStream stream(cutJpeg.data(), int64_t(cutJpeg.size()));
    EXPECT_THROW(image.LoadFromStream(stream), EInvalidGraphic) << part;
  }
  // The whole files load.
  TDIB whole;
  whole.LoadPNGData(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  EXPECT_EQ(whole.GetWidth(), 40);
  TJpegImage image;
  TReadOnlyMemoryStream stream(jpeg.data(), int64_t(jpeg.size()));
  image.LoadFromStream(stream);
  EXPECT_EQ(image.GetWidth(), 40);
}

TEST_F(DIBFiles, ABitmapFileHeaderAloneIsRefused) {
  // Unlike an empty stream, 14 bytes with a valid signature count as the start of a bitmap, so the
  // load must throw instead of doing nothing.
  const std::string header = MakeBmp(TBmpSpec{}).substr(0, 14);
  ExpectRefusedKeepsPicture(header);
}

TEST_F(DIBFiles, PngDensitiesBeyondTenThousandPerInchAreIgnored) {
  // The density per inch is the stored value times 0.0254. 393701 gives 10000.005, which rounds to
  // the limit and is accepted; 500000 gives 12700 and is ignored, leaving 96.
  for (const auto& [ppm, ppi] : {std::pair{354331u, 9000}, std::pair{393701u, 10000}, std::pair{500000u, 96},
                                 std::pair{0xFFFFFFFFu, 96}}) {
    TPngPicture picture;
    picture.Width = picture.Height = 1;
    picture.Pixels.assign(3, 1);
    picture.HasPhysicalSize = true;
    picture.PixelsPerMetreX = picture.PixelsPerMetreY = ppm;
    std::vector<uint8_t> out;
    ASSERT_TRUE(PngEncode(picture, 7, out));
    TDIB dib;
    dib.LoadPNGData(out.data(), out.size());
    EXPECT_EQ(dib.PixelsPerInch(), ppi) << ppm;
  }
}

TEST_F(DIBFiles, MalformedPngIsRefused) {
  std::unique_ptr<TDIB> dib(Known(5, 5, 24));
  dib->SaveToFile(Path("ok.png"));
  std::string bytes = ReadAll(Path("ok.png"));
  bytes.resize(bytes.size() / 2);
  TDIB keep(2, 2, 32);
  EXPECT_THROW(keep.LoadPNGData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), EInvalidGraphic);
  EXPECT_EQ(keep.GetWidth(), 2);
  // Unlike an empty bitmap stream, which is passed over quietly, an empty PNG block is an error,
  // and the null pointer must not be read.
  EXPECT_THROW(keep.LoadPNGData(nullptr, 0), EInvalidGraphic);
}

// Files written by another program load with the same pixels.
TEST_F(DIBFiles, FilesWrittenByConvertLoadAlike) {
  const std::string convert = ConvertProgram();
  if (convert.empty()) GTEST_SKIP() << "convert is not installed";
  // A row of 5 pixels takes 15 bytes, so the bitmap files need padding. The picture is also small
  // enough that no value of Known wraps: the largest are 160 and 120.
  const int w = 5, h = 3;
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ppm += std::string{char(x + y), char(y * 60), char(x * 40)};  // R, G, B
  WriteAll(Path("in.ppm"), ppm);
  ASSERT_TRUE(RunProgram({convert, Path("in.ppm"), Path("out.png")}));
  // BMP3: asks for the 40-byte header; the 108-byte form is refused by the loader, as the
  // malformed bitmap test shows.
  ASSERT_TRUE(RunProgram({convert, Path("in.ppm"), "BMP3:" + Path("out.bmp")}));
  // The picture has 15 distinct colours, so a palette can hold them all and the pixels must still
  // match exactly.
  ASSERT_TRUE(RunProgram({convert, Path("in.ppm"), "-type", "Palette", "BMP3:" + Path("out8.bmp")}));
  std::unique_ptr<TDIB> want(Known(w, h, 24));
  for (const char* name : {"out.png", "out.bmp", "out8.bmp"}) {
    TDIB dib;
    dib.LoadFromFile(Path(name));
    ASSERT_EQ(dib.GetWidth(), w) << name;
    ASSERT_EQ(dib.GetHeight(), h) << name;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(dib.GetPixelColor(x, y), want->GetPixelColor(x, y)) << name << " " << x << "," << y;
  }
}

}  // namespace
}  // namespace kw
