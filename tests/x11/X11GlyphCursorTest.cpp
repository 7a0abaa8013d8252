// A glyph cursor reaches the display: with the cursor density setting at 144, the cursor X
// reports over a control whose cursor is 200 has the side and hot spot the program drew.
#include "gui/base/DispMetrics.h"
#include "gui/base/GlyphCursors.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/GraphicControl.h"
#include "platform/WinCursor.h"
#include "x11/X11TestFixture.h"

// Xlib's macros last: they clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace kw {
namespace {

using X11GlyphCursor = test::TX11Fixture;



TEST_F(X11GlyphCursor, TheDisplayShowsTheDrawnCursorWithItsHotSpot) {
  const int32_t saved = CursorsPPISetting;
  DoneGlyphCursors();
  CursorsPPISetting = 144;
  ASSERT_TRUE(CreateToolkitCursors());
  TCursorImage drawn;
  ASSERT_TRUE(GetCursorImage(GetScreenCursor(200), drawn));
  EXPECT_EQ(drawn.Width % 16, 0);
  EXPECT_EQ(drawn.Width, drawn.Height);

  TForm* form = ShowForm({100, 100, 400, 400}, clBlue);
  auto* control = new TGraphicControl(form);
  control->SetBounds(50, 50, 100, 100);
  control->SetParent(form);
  control->SetCursor(200);
  PumpFor(50);
  // From outside, so the move into the control is one X reports.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "20", "20"}).ExitCode, 0);
  PumpFor(50);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "200"}).ExitCode, 0);
  ::Display* display = XOpenDisplay(Display.c_str());
  ASSERT_NE(display, nullptr);
  int width = 0, height = 0, hotX = -1, hotY = -1;
  const bool shown = PumpUntil([&] {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return false;
    width = image->width, height = image->height, hotX = image->xhot, hotY = image->yhot;
    XFree(image);
    return width == drawn.Width;
  });
  XCloseDisplay(display);
  EXPECT_EQ(GetCursor(), GetScreenCursor(200)) << "the program shows cursor 200";
  EXPECT_TRUE(shown) << "X shows a cursor of side " << width;
  EXPECT_EQ(height, drawn.Height);
  EXPECT_EQ(hotX, drawn.HotX);
  EXPECT_EQ(hotY, drawn.HotY);
  EXPECT_GT(drawn.HotY, 0) << "one below the glyph's top";

  DoneGlyphCursors();
  CursorsPPISetting = saved;
  CreateToolkitCursors();
}

}  // namespace
}  // namespace kw
