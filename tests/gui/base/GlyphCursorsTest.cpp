// The toolkit's glyph cursors: their size follows the cursor density setting or the screen's
// cursor size, their sides are multiples of 16, the default cursor turns into the touch glyph
// for touch and pen input, and the entries without a glyph keep the platform's cursors.
#include "gui/base/GlyphCursors.h"

#include <gtest/gtest.h>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Control.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// The cursors and both settings are shared by the whole process, so the fixture saves the
// settings, starts each test with the glyph cursors discarded and puts everything back afterwards.
class GlyphCursors : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    SavedSetting = CursorsPPISetting;
    SavedType = InputDeviceType;
    DoneGlyphCursors();
  }
  void TearDown() override {
    DoneGlyphCursors();
    // The settings go back before the cursors are made again, since CreateToolkitCursors reads
    // them and would otherwise leave the test's size or touch glyph to later tests.
    CursorsPPISetting = SavedSetting;
    InputDeviceType = SavedType;
    CreateToolkitCursors();
    TWinFixture::TearDown();
  }
  static TCursorImage Image(int32_t number) {
    TCursorImage image;
    GetCursorImage(GetScreenCursor(number), image);
    return image;
  }
  int32_t SavedSetting = 0, SavedType = 0;
};

TEST_F(GlyphCursors, TheSizeFollowsTheDensitySettingOrTheScreensCursorSize) {
  struct TCase {
    // At 144 the side is 32 * 144 / 96 = 48 and the glyph is half as high, 24. A setting of 0
    // falls back to the screen's cursor size, 32 here.
    int32_t Setting;
    int32_t Side, GlyphHeight;
  } cases[] = {{144, 48, 24}, {0, 32, 16}, {96, 32, 16}, {288, 96, 48}};
  for (const TCase& c : cases) {
    DoneGlyphCursors();
    CursorsPPISetting = c.Setting;
    ASSERT_TRUE(CreateToolkitCursors()) << "the cursor font is there";
    EXPECT_EQ(GlyphCursorSize(), (TPoint{c.Side, c.Side})) << c.Setting;
    ASSERT_NE(GlyphCursorFont(), nullptr);
    EXPECT_EQ(GlyphCursorFont()->Height(), float(c.GlyphHeight)) << c.Setting;
    for (int32_t number : {200, 213, -2, -22}) {
      const TCursorImage image = Image(number);
      EXPECT_EQ(image.StandardId, 0u) << number << " is the program's own";
      EXPECT_GT(image.Width, 0);
      EXPECT_EQ(image.Width % 16, 0) << number;
      EXPECT_EQ(image.Width, image.Height);
      // One fully opaque pixel of each colour is enough; blended edge pixels match neither value
      // and are ignored.
      bool white = false, black = false;
      for (uint32_t p : image.Pixels) {
        white |= p == 0xFFFFFFFFu;
        black |= p == 0xFF000000u;
      }
      EXPECT_TRUE(white && black) << number << ": a white figure with a black outline";
    }
  }
  // The last case built the cursors at 288, side 96, so a setting changed without a new creation
  // must still report 96.
  CursorsPPISetting = 144;
  EXPECT_EQ(GlyphCursorSize(), (TPoint{96, 96})) << "a changed setting waits for the next start";
}

TEST_F(GlyphCursors, TouchInputMakesTheDefaultCursorTheTouchGlyphAndSomeEntriesStayThePlatforms) {
  // SetUp discarded the glyph cursors, so these handles are the platform's, kept to compare after
  // the toolkit has made its own.
  const HCURSOR ibeam = GetScreenCursor(crIBeam), busy = GetScreenCursor(-11), spare = GetScreenCursor(204);
  struct TCase {
    int32_t Type;
    int32_t SameAs;
  } cases[] = {{0, -2}, {1, 212}, {2, 212}};
  for (const TCase& c : cases) {
    DoneGlyphCursors();
    InputDeviceType = c.Type;
    ASSERT_TRUE(CreateToolkitCursors());
    EXPECT_EQ(Image(0).Pixels, Image(c.SameAs).Pixels) << "input type " << c.Type;
    // Without this the equality above would also pass if the arrow and the touch glyph had the
    // same picture.
    EXPECT_NE(Image(0).Pixels, Image(c.SameAs == 212 ? -2 : 212).Pixels);
  }
  EXPECT_EQ(GetScreenCursor(crIBeam), ibeam);
  EXPECT_EQ(GetScreenCursor(-11), busy);
  EXPECT_EQ(GetScreenCursor(204), spare);
  DoneGlyphCursors();
  EXPECT_NE(Image(-2).StandardId, 0u) << "the platform's arrow is back";
}

}  // namespace
}  // namespace kw
