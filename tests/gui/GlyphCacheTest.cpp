// The glyph cache of VorirArevUdaru.so with real font files: metrics against fontTools'
// reading of the same file, fallbacks for broken files, layout and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/FontCacheLibrary.h"
#include "gui/base/QuickFont.h"
#include "platform/Utf8.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string RunPython(const std::string& script) {
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

std::unique_ptr<TQuickFont> Font(const std::string& path, float height, uint16_t hinting = QFH_None) {
  auto font = std::make_unique<TQuickFont>();
  font->SetName(path);
  font->SetHeight(height);
  font->SetHinting(hinting);
  return font;
}

double Width(TQuickFont& font, const std::string& text, uint32_t flags = 0) {
  double w = 0, h = 0;
  font.MeasureTextF(text, w, h, flags);
  return w;
}

// Lays text out in a box and returns the box as laid out and the positions.
std::vector<TQFCharPos> Layout(TQuickFont& font, const std::string& text, uint32_t flags, double (&box)[4],
                               size_t count) {
  std::vector<TQFCharPos> pos(count + 1);
  font.LayoutText(text, pos.data(), pos.size(), flags, box);
  return pos;
}

TEST(GlyphCache, DigitsAreAsWideAsTheFontsAdvances) {
  const std::string sum = RunPython(
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + std::string(kDejaVu) + "')\n"
      "m = f['hmtx']; c = f.getBestCmap()\n"
      "print(sum(m[c[ord(x)]][0] for x in '0123456789') * 16.0 / f['head'].unitsPerEm)");
  if (sum.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  auto font = Font(kDejaVu, 16);
  EXPECT_NEAR(Width(*font, "0123456789"), std::stod(sum), 0.5);
}

TEST(GlyphCache, BrokenFontFilesFallBackToDejaVuSans) {
  test::TTempDir dir;
  std::ifstream in(kDejaVu, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(random());
  struct {
    const char* Name;
    std::string Data;
  } files[] = {{"truncated.ttf", bytes.substr(0, 1500)},
               {"header-only.ttf", bytes.substr(0, 12)},
               {"random.ttf", noise},
               {"empty.ttf", ""},
               {"cut-tables.ttf", bytes.substr(0, bytes.size() / 3)}};
  auto reference = Font(kDejaVu, 20);
  const double expected = Width(*reference, "Quartz 42");
  for (const auto& f : files) {
    std::ofstream(dir.File(f.Name), std::ios::binary) << f.Data;
    auto font = Font(dir.File(f.Name), 20);
    const double w = Width(*font, "Quartz 42");
    EXPECT_GT(w, 0) << f.Name;
    if (std::string(f.Name) != "cut-tables.ttf") {
      EXPECT_NEAR(w, expected, 0.01) << f.Name;
    }
    uint32_t pixels[32 * 32] = {};
    TQFTextRequest r;
    r.Pixels = reinterpret_cast<uint8_t*>(pixels);
    r.Stride = 128, r.Width = 32, r.Height = 32;
    r.Right = r.Bottom = 32;
    r.Text = "Ag", r.TextLength = 2, r.Color = 0xFFFFFFFF, r.Opacity = 256;
    font->DrawOrMeasure(r);  // no crash under the sanitizers
  }
}

TEST(GlyphCache, FaceNamesWithoutAFileResolveThroughFontconfig) {
  auto mono = Font("DejaVu Sans Mono", 20);
  EXPECT_NEAR(Width(*mono, "iiii"), Width(*mono, "MMMM"), 0.01);
  auto sans = Font("DejaVu Sans", 20);
  EXPECT_GT(Width(*sans, "MMMM"), Width(*sans, "iiii") + 10);
}

TEST(GlyphCache, HandlesAreSharedAndCounted) {
  uint32_t before[4];
  GetFontCacheStats(before);
  {
    auto a = Font(kDejaVu, 31.5f), b = Font(kDejaVu, 31.5f);
    Width(*a, "x"), Width(*b, "x");
    uint32_t during[4];
    GetFontCacheStats(during);
    EXPECT_EQ(during[0], before[0] + 1) << "one handle for equal parameters";
    EXPECT_GT(during[2], 0u);
  }
  uint32_t after[4];
  GetFontCacheStats(after);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_GE(after[1], 1u) << "released fonts are kept for reuse";
}

TEST(GlyphCache, LinesBreakWrapAndEndInEllipses) {
  auto font = Font(kDejaVu, 16);
  double w = 0, h1 = 0, h2 = 0;
  font->MeasureTextF("one", w, h1, 0);
  font->MeasureTextF("one\rtwo\r\nthree", w, h2, 0);
  EXPECT_NEAR(h2, 3 * h1, 0.01);
  EXPECT_NEAR(w, Width(*font, "three"), 0.01);
  double single[4] = {0, 0, 1000, 1000};
  Layout(*font, "one\rtwo", 0x18 | QF_MEASURE, single, 7);  // one line: the break is not drawn
  EXPECT_NEAR(single[3] - single[1], h1, 0.01);

  const std::string text = "the quick brown fox jumps over the lazy dog";
  double box[4] = {0, 0, 100, 1000};
  Layout(*font, text, 0x800 | QF_MEASURE, box, text.size());
  EXPECT_LE(box[2], 100.01);
  EXPECT_GT(box[3] - box[1], 2 * h1);
  double chars[4] = {0, 0, 30, 1000};
  Layout(*font, "abcdefghij", 0x400 | QF_MEASURE, chars, 10);
  EXPECT_LE(chars[2], 30.01);

  for (uint32_t ellipsis : {0x40u, 0x100u}) {
    double cut[4] = {0, 0, 80, 20};
    auto pos = Layout(*font, text, ellipsis | 0x18, cut, text.size());
    EXPECT_LE(cut[2] - cut[0], 80.01) << ellipsis;
    EXPECT_GT(cut[2] - cut[0], 60) << ellipsis;
  }
}

TEST(GlyphCache, MarksMarkupAndPositions) {
  auto font = Font(kDejaVu, 16);
  EXPECT_NEAR(Width(*font, "&Save"), Width(*font, "Save"), 0.01);
  EXPECT_GT(Width(*font, "&Save", 0x8000), Width(*font, "Save") + 5);
  EXPECT_NEAR(Width(*font, "A&&B"), Width(*font, "A&B", 0x8000), 0.01);
  // Colour spans and the glyph font's missing symbols take no room.
  EXPECT_NEAR(Width(*font, "a\xEE\x90\x91" "b\xEE\x93\xBF" "c"), Width(*font, "abc"), 0.01);
  EXPECT_NEAR(Width(*font, "a\xEE\x90\x89" "c"), Width(*font, "ac"), 0.01);  // U+E409
  // Small text is narrower.
  EXPECT_LT(Width(*font, "\xEE\x96\xA0" "kHz"), Width(*font, "kHz") - 2);

  const std::string text = "ab\rcd";
  double box[4] = {10, 20, 1000, 1000};
  auto pos = Layout(*font, text, QF_MEASURE, box, 5);
  EXPECT_FLOAT_EQ(pos[0].Left, 10);
  EXPECT_FLOAT_EQ(pos[0].Top, 20);
  EXPECT_GT(pos[1].Left, pos[0].Left);
  EXPECT_FLOAT_EQ(pos[1].Left, pos[0].Right);
  EXPECT_FLOAT_EQ(pos[3].Left, 10);  // "c" starts the second line
  EXPECT_GT(pos[3].Top, pos[0].Top);
  EXPECT_FLOAT_EQ(pos[5].Left, pos[4].Right);  // the end

  double right[4] = {0, 0, 200, 50};
  Layout(*font, "abc", 1 | QF_MEASURE, right, 3);
  EXPECT_NEAR(right[2], 200, 0.01);
  double centred[4] = {0, 0, 200, 50};
  Layout(*font, "abc", 2 | 0x18 | QF_MEASURE, centred, 3);
  EXPECT_NEAR(centred[0] + centred[2], 200, 0.01);
  EXPECT_NEAR(centred[1] + centred[3], 50, 0.01);
  double inside[4] = {0, 0, 10, 50};
  Layout(*font, "a long line", 1 | QF_KEEP_INSIDE | QF_MEASURE, inside, 11);
  EXPECT_NEAR(inside[0], 0, 0.01);
}

// Malformed UTF-8 (overlong forms, code points past U+10FFFF, lone continuation bytes) is
// laid out as one replacement character per bad byte, exactly as the program counts it, and
// the positions never run past the entries the caller gave.
TEST(GlyphCache, MalformedTextFillsNoMorePositionsThanGiven) {
  auto font = Font(kDejaVu, 16);
  const std::string bad = "a\xC0\xAF" "b\xE0\x80\xAF\xF4\x90\x80\x80\xF8\x88\x80\x80\x80\x80\xBF"
                          "c\xED\xA0\x80\xF0\x82\x82\xAC\xFE\xFF\xE4\xB8" "d\xC3\xA9\xE4\xB8";
  const size_t n = Utf8CharCount(bad);
  EXPECT_EQ(n, bad.size() - 1);  // every byte one character but the well-formed "\xC3\xA9"
  EXPECT_NEAR(Width(*font, "\x80"), Width(*font, "\xEF\xBF\xBD"), 0.01);

  // Exactly as many entries as the text needs (the sanitizers see any write past them).
  std::vector<TQFCharPos> exact(n + 1);
  double box[4] = {0, 0, 10000, 100};
  font->LayoutText(bad, exact.data(), exact.size(), QF_MEASURE, box);
  EXPECT_NEAR(exact[n].Left, box[2], 1.0);  // the end entry is at the line's right edge
  for (size_t i = 0; i < n; ++i) EXPECT_LE(exact[i].Left, exact[i + 1].Left) << i;

  // Fewer entries than the text needs: those past them stay as they were, with each flag
  // that writes positions (ink centring moves them after layout).
  for (uint32_t flags : {uint32_t(QF_MEASURE), uint32_t(QF_MEASURE | QF_VALIGN_INK), uint32_t(QF_END_ELLIPSIS | 0x18)}) {
    const TQFCharPos guard{-7, -7, -7};
    std::vector<TQFCharPos> few(n + 1, guard);
    double cut[4] = {0, 0, 60, 40};
    font->LayoutText(bad, few.data(), 5, flags, cut);
    for (size_t i = 5; i < few.size(); ++i) EXPECT_EQ(few[i].Left, guard.Left) << flags << " entry " << i;
    EXPECT_NE(few[0].Left, guard.Left) << flags;
  }
}

// Pixels of a text drawn in white on black, 160 x 40, from (4, 4).
struct TInk {
  static constexpr int W = 160, H = 40;
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(W * H, 0);
  int RightmostColumn() const {
    for (int x = W - 1; x >= 0; --x)
      for (int y = 0; y < H; ++y)
        if (Pixels[y * W + x] & 0xFF) return x;
    return -1;
  }
  int InkIn(int left, int right) const {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = std::max(0, left); x < std::min(W, right); ++x) n += (Pixels[y * W + x] & 0xFF) > 64;
    return n;
  }
};
TInk Draw(TQuickFont& font, const std::string& text, double left = 4) {
  TInk ink;
  TQFTextRequest r;
  r.Pixels = reinterpret_cast<uint8_t*>(ink.Pixels.data());
  r.Stride = 4 * TInk::W, r.Width = TInk::W, r.Height = TInk::H;
  r.Left = left, r.Top = 4, r.Right = TInk::W, r.Bottom = TInk::H;
  r.Text = text.data(), r.TextLength = int32_t(text.size());
  r.Color = 0xFFFFFFFF, r.Opacity = 256, r.Flags = QF_NO_PREFIX;
  font.DrawOrMeasure(r);
  return ink;
}

// The face's kerning (its kerning table, or the GPOS pairs of a face without one) brings
// "AV" and "To" closer, in measuring and drawing alike.
TEST(GlyphCache, PairsAreKernedInMeasuringAndDrawing) {
  test::TTempDir dir;
  const std::string gposOnly = dir.File("gpos-only.ttf");
  const bool made = !RunPython("from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + std::string(kDejaVu) + "')\n"
                               "del f['kern']\n"
                               "f.save('" + gposOnly + "')\n"
                               "print('ok')")
                         .empty();
  for (uint16_t hinting : {QFH_None, QFH_Default}) {
    auto font = Font(kDejaVu, 32, hinting);
    for (const char* pair : {"AV", "To"}) {
      SCOPED_TRACE(testing::Message() << pair << " hinting " << hinting);
      const std::string a(pair, 1), b(pair + 1, 1);
      const double kerned = Width(*font, pair, QF_MEASURE_REL), apart = Width(*font, a, QF_MEASURE_REL) + Width(*font, b, QF_MEASURE_REL);
      EXPECT_LT(kerned, apart - 1);
      // Drawn: the second letter stands as far left of where it would stand unkerned.
      const int together = Draw(*font, pair).RightmostColumn();
      const int alone = Draw(*font, b, 4 + Width(*font, a, QF_MEASURE_REL)).RightmostColumn();
      EXPECT_NEAR(alone - together, apart - kerned, 1.5) << "within the pixel the ink's edge falls in";
      if (made) {
        auto gpos = Font(gposOnly, 32, hinting);
        EXPECT_NEAR(Width(*gpos, pair, QF_MEASURE_REL), kerned, 0.01) << "the GPOS pairs as the kerning table";
      }
    }
  }
  if (!made) GTEST_SKIP() << "python3-fonttools is not installed (the GPOS-only face)";

  // Noise over the pair table: fewer or odd pairs, never a read outside the table.
  std::ifstream in(gposOnly, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t gposAt = 0, gposLength = 0;
  for (size_t i = 0; i < u16(4); ++i)
    if (bytes.compare(12 + 16 * i, 4, "GPOS") == 0) gposAt = u32(12 + 16 * i + 8), gposLength = u32(12 + 16 * i + 12);
  ASSERT_GT(gposLength, 64u);
  std::mt19937 random(35);
  for (int round = 0; round < 12; ++round) {
    std::string broken = bytes;
    for (int k = 0; k < 40; ++k) broken[gposAt + random() % (round < 6 ? 64 : gposLength)] = char(random());
    const std::string file = dir.File("broken-gpos-" + std::to_string(round) + ".ttf");
    std::ofstream(file, std::ios::binary) << broken;
    auto font = Font(file, 20);
    EXPECT_GT(Width(*font, "AVATo Wa yT.", QF_MEASURE_REL), 0) << round;
  }
}

// A character the face lacks comes from the face fontconfig has for it, drawn exactly as that
// face draws it, and the positions keep their order.
TEST(GlyphCache, CharactersTheFaceLacksComeFromAFallbackFace) {
  std::string faces;
  if (!test::RunToolOutput("fc-list", {":charset=4e2d", "file"}, faces) || faces.empty())
    GTEST_SKIP() << "no face with CJK characters is installed (fonts-wqy-microhei)";
  auto latin = Font(kDejaVu, 24);
  const std::string text = "a\xE4\xB8\xAD" "b";  // a, U+4E2D, b
  const double before = Width(*latin, "a", QF_MEASURE_REL), withCjk = Width(*latin, "a\xE4\xB8\xAD", QF_MEASURE_REL);
  EXPECT_GT(withCjk - before, 16) << "a full-width character";
  const TInk mixed = Draw(*latin, text);
  const int from = int(std::ceil(4 + before)), to = int(std::floor(4 + withCjk));
  EXPECT_GT(mixed.InkIn(from, to), 30);

  // The same character drawn by the face fontconfig names for it, through the same cache.
  std::string file;
  ASSERT_TRUE(test::RunToolOutput("fc-match", {"-f", "%{file}", ":charset=4e2d:scalable=true"}, file));
  auto cjk = Font(file, 24);
  const TInk alone = Draw(*cjk, "\xE4\xB8\xAD", 4 + before);
  for (int y = 0; y < TInk::H; ++y)
    for (int x = from; x < to; ++x)
      ASSERT_EQ(mixed.Pixels[y * TInk::W + x] & 0xFF, alone.Pixels[y * TInk::W + x] & 0xFF) << x << "," << y;

  const std::string caret = "AVa\xE4\xB8\xAD\xE6\x96\x87To \xEF\xBF\xBD" "b";
  const size_t n = Utf8CharCount(caret);
  std::vector<TQFCharPos> pos(n + 1);
  double box[4] = {0, 0, 1000, 100};
  latin->LayoutText(caret, pos.data(), pos.size(), QF_MEASURE, box);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_LE(pos[i].Left, pos[i].Right) << i;
    EXPECT_LE(pos[i].Left, pos[i + 1].Left) << i;
  }
  EXPECT_GT(pos[n].Left, pos[0].Left);
}

TEST(GlyphCache, DrawsOnlyInsideTheTargetFromManyThreads) {
  // Each thread has its own font object; all of them share one handle of the cache.
  auto draw = [&](std::vector<uint32_t>& pixels, int w, int h) {
    auto font = Font(kDejaVu, 14, QFH_Default);
    TQFTextRequest r;
    r.Pixels = reinterpret_cast<uint8_t*>(pixels.data() + w);  // one guard row above
    r.Stride = 4 * w, r.Width = w, r.Height = h;
    r.Left = -3, r.Top = -4, r.Right = 200, r.Bottom = 200;
    const std::string text = "Clipped glyph text";
    r.Text = text.data(), r.TextLength = int32_t(text.size());
    r.Color = 0xFF203040, r.Opacity = 256;
    font->DrawOrMeasure(r);
  };
  std::vector<std::thread> threads;
  std::vector<std::vector<uint32_t>> targets(4, std::vector<uint32_t>(40 * 12, 0));
  for (auto& t : targets) threads.emplace_back([&, p = &t] { draw(*p, 40, 10); });
  for (auto& t : threads) t.join();
  for (const auto& t : targets) {
    for (int x = 0; x < 40; ++x) {
      EXPECT_EQ(t[x], 0u);            // guard row above
      EXPECT_EQ(t[11 * 40 + x], 0u);  // guard row below
    }
    int inked = 0;
    for (int i = 40; i < 11 * 40; ++i) inked += t[i] != 0;
    EXPECT_GT(inked, 20);
    EXPECT_EQ(t, targets[0]) << "the same pixels from every thread";
  }
}

}  // namespace
}  // namespace kw
