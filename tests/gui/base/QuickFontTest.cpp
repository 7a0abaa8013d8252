/*
 * Checks the font object in two settings: with a fake glyph cache behind the global acquire
 * function, and with the registered styles, font folders and files of the running system. The
 * fake's fonts answer with fixed metrics and sizes, so rounding, flags and row heights can be
 * checked to the number, and its counter shows when a change makes the font ask for a new handle.
 * The fake's statics and the acquire pointer are shared, so the fixture resets them before each
 * test and puts the pointer back afterwards. The remaining tests read one global style list, so a
 * test that replaces a style has to restore it.
 */
#include "gui/base/QuickFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/FontCacheLibrary.h"

namespace kw {
namespace {

// A glyph cache that counts acquisitions and records what reaches it.
struct TFakeCache {
  static inline int Acquired = 0;
  static inline std::vector<uint32_t> Flags;
  static inline float TextHeight = 10;

  struct TFont final : IQFFont {
    // Acquire makes a new object for each request, so a font has one holder and deletes itself
    // when released.
    void Release() override { delete this; }
    void DrawText(TQFTextRequest& r) override {
      Flags.push_back(r.Flags);
      // Neither size is a whole number, so a test can see how the integer and the floating
      // measurement treat the fraction.
      r.Right = r.Left + 50.25;
      r.Bottom = r.Top + 12.5;
    }
    void GetMetrics(TQFMetrics& m) override {
      m = TQFMetrics{};
      m.Ascent = 9;
      m.LineAdvance = 12;
      m.TextHeight = TextHeight;
      m.SlantHeight = 8;
    }
  };
  static IQFFont* Acquire(const char*, const TQFFontParams*) {
    ++Acquired;
    return new TFont;
  }
};

class QuickFontFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pointer is global to the program; without the restore in TearDown later tests would go
    // on measuring with the fake.
    saved = FontCache_AcquireFont;
    FontCache_AcquireFont = &TFakeCache::Acquire;
    TFakeCache::Acquired = 0;
    TFakeCache::Flags.clear();
    TFakeCache::TextHeight = 10;
  }
  void TearDown() override { FontCache_AcquireFont = saved; }
  TFontCache_AcquireFont saved = nullptr;
};

TEST_F(QuickFontFake, HeightIsHeldToOneThroughAThousand) {
  TQuickFont font;
  font.SetHeight(0.3f);
  EXPECT_EQ(font.Height(), 1.0f);
  font.SetHeight(-20);
  // A negative height, the Windows way to give a character height, is taken by its size: -20
  // becomes 20.
  EXPECT_EQ(font.Height(), 20.0f);
  font.SetSize(1000);
  EXPECT_EQ(font.Height(), 1000.0f);
  font.SetWeightAspect(-2);
  EXPECT_EQ(font.WeightAspect(), 0.0f);
}

// Each check follows a measurement, because a handle that was dropped has to be acquired again
// there at the latest; a count read right after a setter could miss it.
TEST_F(QuickFontFake, OnlyRealChangesAcquireAgain) {
  TQuickFont font;
  int changes = 0;
  font.OnChange = [&](TQuickFont&) { ++changes; };
  double w, h;
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_EQ(TFakeCache::Acquired, 1);

  font.SetColor(0x123456);
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_EQ(TFakeCache::Acquired, 1) << "a colour change keeps the handle";
  EXPECT_EQ(changes, 1);

  font.SetWeight(font.Weight());
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_EQ(TFakeCache::Acquired, 1) << "the same weight changes nothing";
  EXPECT_EQ(changes, 1);

  font.SetWeight(0.5f);
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_EQ(TFakeCache::Acquired, 2);
  EXPECT_EQ(changes, 2);

  font.XSpacing = 3;  // read at the next request, no new handle
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_EQ(TFakeCache::Acquired, 2);
}

TEST_F(QuickFontFake, MeasuringFlagsArePreparedForTheCache) {
  TQuickFont font;
  int32_t w = 0, h = 0;
  font.MeasureText("abc", w, h, 0x842);
  ASSERT_EQ(TFakeCache::Flags.size(), 1u);
  // No bit of the 0x842 passed in reaches the cache; the two bits 0x100000 and 0x80000 arrive in
  // their place.
  EXPECT_EQ(TFakeCache::Flags[0], 0x180000u);
  EXPECT_EQ(w, 51);  // the right edge 50.25 rounded up
  EXPECT_EQ(h, 12);  // 12.5 rounds to even

  double wf = 0, hf = 0;
  font.MeasureTextF("abc", wf, hf, 0x200000 | 0x8000 | 3);
  // The low bits 3 are removed, while 0x200000 and 0x8000 pass through. 0x80000 is added as
  // before, but 0x100000 is not when the caller gives 0x200000.
  EXPECT_EQ(TFakeCache::Flags[1], 0x280000u | 0x8000u);
  EXPECT_DOUBLE_EQ(wf, 50.25);
  EXPECT_DOUBLE_EQ(hf, 12.5);
}

TEST_F(QuickFontFake, RowHeightAddsAnOddPart) {
  TQuickFont font;
  // Both row heights are odd, and so is the 1 that remains when there is no glyph cache.
  EXPECT_EQ(font.GetRowHeight(1.0f), 25);
  EXPECT_EQ(font.GetRowHeight(0.5f), 13);
  // Ascent 9 and text height 10 come from the fake's metrics, which gives 7.
  EXPECT_EQ(font.GetBaselineOffset(), 2 * 9 - 10 - 1);
  EXPECT_EQ(font.GetLineAdvance(), 12);
  font.YSpacing = 1.5;
  EXPECT_EQ(font.GetLineAdvance(), 18);
  EXPECT_EQ(font.GetItalicSlant(), 0.0);
  font.SetItalic(0.5f);
  // The slant is tan(0.5) * 8 / (2 * pi), about 0.696, and negative; the 8 is the fake's slant
  // height. An upright font gives exactly 0.
  EXPECT_NEAR(font.GetItalicSlant(), -std::tan(0.5) * 8 * 0.15915494, 1e-6);
}

TEST_F(QuickFontFake, WithoutTheGlyphCacheTextMeasuresEmpty) {
  FontCache_AcquireFont = nullptr;
  TQuickFont font;
  // The values start at 5 so that the zeros must have been written by the call and not left over.
  double w = 5, h = 5;
  font.MeasureTextF("some text", w, h, 0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  EXPECT_EQ(font.GetRowHeight(1.0f), 1);
}

TEST(QuickFont, StyleNamesInOtherCaseTakeTheStyle) {
  TQuickFont font;
  font.SetName("p_small");
  // The lookup ignores case, and the font takes the registered spelling of the name, not the one
  // it was given.
  EXPECT_EQ(font.Name(), "P_Small");
  EXPECT_EQ(font.FontPath(), QuickFontStyle(FindQuickFontStyle("P_Small"))->FontPath());
  EXPECT_FALSE(font.IsCustomFont());
  EXPECT_TRUE(font.IsPropertyStored("Name"));
  // The height comes with the style, so storing the name is enough to get it back. The colour is
  // not part of that and is stored once it is set.
  EXPECT_FALSE(font.IsPropertyStored("Height"));
  EXPECT_FALSE(font.IsPropertyStored("XSpacing"));
  EXPECT_FALSE(font.IsPropertyStored("Color"));
  font.SetColor(0x00FF00);
  EXPECT_TRUE(font.IsPropertyStored("Color"));
}

TEST(QuickFont, AFaceWithoutAFileKeepsTheFolderZeroPath) {
  TQuickFont font;
  font.SetName("No Such Face");
  EXPECT_EQ(font.Name(), "No Such Face");
  // The path is put together from the name although no such file exists.
  EXPECT_EQ(font.FontPath(), QuickFontFolders()[0] + "No Such Face.ttf");
  EXPECT_TRUE(font.IsCustomFont());
  // A custom face has no style to take its height from, so the height itself is stored. Size is
  // left out, because it describes the same value.
  EXPECT_TRUE(font.IsPropertyStored("Height"));
  EXPECT_FALSE(font.IsPropertyStored("Size"));
  // Its text still measures: the glyph cache finds a face for the name.
  double w = 0, h = 0;
  font.MeasureTextF("abc", w, h, 0);
  EXPECT_GT(w, 0.0);
}

TEST(QuickFont, StylesOfThisSystem) {
  const auto style = [](const char* name) { return QuickFontStyle(FindQuickFontStyle(name)); };
  // Asserted first, since folder 1 is indexed further down.
  ASSERT_EQ(QuickFontFolders().size(), 2u);
  const std::string fonts0 = QuickFontFolders()[0];
  ASSERT_NE(style("P_Small"), nullptr);
  EXPECT_EQ(style("P_Small")->FontPath(), fonts0 + "arial.ttf");
  EXPECT_EQ(style("P_Small")->Weight(), 0.1f);
  EXPECT_EQ(style("P_Small")->XSpacing, 0.4);
  EXPECT_EQ(style("P_Small")->Height(), 9.0f);
  EXPECT_EQ(style("P_Tiny")->FontPath(), fonts0 + "tahoma.ttf");
  EXPECT_EQ(style("P_Tiny")->Aspect(), 0.8f);
  EXPECT_EQ(style("P_Tiny2")->Aspect(), 0.9f);
  EXPECT_EQ(style("P_NormalLight")->Weight(), -0.2f);
  EXPECT_EQ(style("P_NormalLight")->XSpacing, -0.2);
  EXPECT_EQ(style("P_Large")->Height(), 13.0f);
  EXPECT_EQ(style("P_DigitWheel")->FontPath(), fonts0 + "OpenSans-CondLight.ttf");
  EXPECT_EQ(style("P_Monospaced")->FontPath(), fonts0 + "lucon.ttf");
  const TQuickFont* glyphs = style("P_QmGlyphs");
  EXPECT_EQ(glyphs->FontPath(), QuickFontFolders()[1] + "QmGlyphsEx.ttf");
  EXPECT_TRUE(std::filesystem::is_regular_file(glyphs->FontPath()));
  EXPECT_EQ(glyphs->FlagWord(), QFP_GLYPH_STYLE);
  EXPECT_EQ(glyphs->Filter(), QFF_Sharper);
  EXPECT_EQ(glyphs->Hinting(), QFH_Internal);
  // Font folder 0's files reach Debian's fonts.
  for (const char* file : {"arial.ttf", "tahoma.ttf", "lucon.ttf", "OpenSans-CondLight.ttf"})
    EXPECT_TRUE(std::filesystem::is_regular_file(fonts0 + file)) << file;
}

TEST(QuickFont, ASecondStyleOfTheSameNameReplacesTheFirstInPlace) {
  const int32_t index = FindQuickFontStyle("P_Small");
  ASSERT_GE(index, 0);
  auto replacement = std::make_unique<TQuickFont>();
  replacement->SetStyleName("P_Small");
  replacement->SetHeight(42);
  // The list takes ownership of the new style and puts it at the old index, so an index found
  // earlier stays usable but now leads to the new style.
  TQuickFont::RegisterStyle(std::move(replacement));
  EXPECT_EQ(FindQuickFontStyle("P_SMALL"), index);
  EXPECT_EQ(QuickFontStyle(index)->Height(), 42.0f);
  InitQuickFontStyles();  // the real styles back for the other tests
  EXPECT_EQ(QuickFontStyle(index)->Height(), 9.0f);
}

TEST(QuickFont, PlatformFontsMapToStyles) {
  // The platform font gives name, height, bold, italic and colour. The first two Tahoma rows show
  // that heights 9 and -10 both become a small style of height 9, while 12 becomes the normal one
  // of height 11. MS Sans Serif at 30 still gives 11, because the style sets the height.
  struct TCase {
    TPlatformFont Font;
    const char* Name;
    float Height;
  } cases[] = {
      {{"Tahoma", 9, true, false, 1}, "P_SmallBold", 9},
      {{"Tahoma", -10, false, false, 1}, "P_Small", 9},
      {{"Tahoma", 12, false, false, 1}, "P_Normal", 11},
      {{"MS Sans Serif", 30, false, false, 1}, "P_Normal", 11},
      {{"Arial", 12, true, false, 1}, "P_NormalBold", 11},
      {{"Segoe UI", 12, false, false, 1}, "segoeui", 13},
      {{"Verdana", 10, false, true, 1}, "Verdana", 9},
  };
  for (const TCase& c : cases) {
    TQuickFont font;
    font.AssignPlatformFont(c.Font);
    EXPECT_EQ(font.Name(), c.Name) << c.Font.Name << " " << c.Font.Height;
    EXPECT_EQ(font.Height(), c.Height) << c.Font.Name << " " << c.Font.Height;
    EXPECT_EQ(font.Color(), 1u);
  }
  TQuickFont verdana;
  // Verdana has no style and keeps its own name, with a narrowed aspect; the italic flag becomes a
  // slant of 0.5.
  verdana.AssignPlatformFont({"Verdana", 20, false, true, 7});
  EXPECT_EQ(verdana.Aspect(), 0.96f);
  EXPECT_EQ(verdana.Italic(), 0.5f);

  auto control = TQuickFont::CreateForControl();
  EXPECT_EQ(control->Name(), "");
  const TPlatformFont tahoma{"Tahoma", 10, false, false, 5};
  control->InheritPlatformFont(&tahoma);
  EXPECT_EQ(control->Name(), "P_Small");
  // Changed to something other than 5, so the next check can see that the second call set the
  // colour again.
  control->SetColor(0xFFFFFFFF);
  control->InheritPlatformFont(&tahoma);  // named already: only the colour
  EXPECT_EQ(control->Color(), 5u);
}

TEST(QuickFont, GlyphCharacters) {
  // The literals are split because a hex escape takes in every hex digit that follows, and b, c
  // and d are hex digits. The first two characters are removed, while U+E5A0 is of the second kind
  // and stays.
  std::string text = "a\xEE\x90\x91" "b\xEE\x93\xBF" "c\xEE\x96\xA0" "d";  // U+E411, U+E4FF, U+E5A0
  StripGlyphChars(text);
  EXPECT_EQ(text, "abc\xEE\x96\xA0" "d");
  EXPECT_EQ(GlyphCharKind(0xE3FF), 0);
  EXPECT_EQ(GlyphCharKind(0xE400), 1);
  EXPECT_EQ(GlyphCharKind(0xE4FF), 1);
  EXPECT_EQ(GlyphCharKind(0xE500), 2);
  EXPECT_EQ(GlyphCharKind(0xE5FF), 2);
  EXPECT_EQ(GlyphCharKind(0xE600), 0);
}

TEST(QuickFont, CopiesTakeStyleAndColour) {
  TQuickFont font;
  font.SetName("P_Large");
  font.SetColor(0x0000FF);
  font.YOffset = 2;
  auto copy = TQuickFont::CreateFrom(font);
  EXPECT_EQ(copy->Name(), "P_Large");
  EXPECT_EQ(copy->Color(), 0x0000FFu);
  EXPECT_EQ(copy->YOffset, 2.0);
  // The colour keeps red in its low byte, as Windows colours do, so 0x0000FF turns into opaque red
  // with red in the third byte.
  EXPECT_EQ(copy->GetARGBColor(), 0xFFFF0000u);
  TQuickFont other;
  other.SetColor(0x00FF00);
  other.AssignStyle(font);
  // Unlike CreateFrom, AssignStyle leaves the colour of the receiving font alone and takes over
  // the style's height.
  EXPECT_EQ(other.Color(), 0x00FF00u);
  EXPECT_EQ(other.Height(), 13.0f);
}

}  // namespace
}  // namespace kw
