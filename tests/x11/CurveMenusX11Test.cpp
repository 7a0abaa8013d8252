// The curve menus of the editor frame on a real display (the test command's Xvfb, 1600 x 900
// at 144 dpi), in the "Mapping" dialog with a velocity curve rising from 0 through 0.8 at its
// middle: a right press on the middle point opens the point menu, whose "Hold" makes the first
// segment hold its start level, so the row the line crossed halfway up now shows the
// background; the options menu's "&Flip vertically" then holds it at the top, filling below.
// The point menu's "&Copy value" puts the value on the X clipboard, where xclip reads it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "audio/MMap.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinMessages.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11CurveMenus : public test::TX11Fixture {
 protected:
  void TearDown() override {
    Runner.Stop();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  static void XClick(const TPoint& p, int button) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", std::to_string(button)});
  }
  // Clicks the item of the open menu; false while no menu shows it.
  static bool ClickMenuItem(const std::string& caption) {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    if (!m || m->Windows().empty()) return false;
    for (TQuickPopupMenuWindow* w : m->Windows()) {
      TMenuItem* parent = w->ShownItem();
      for (int32_t k = 0; k < parent->Count(); ++k)
        if (parent->Items(k)->Caption() == caption) {
          const TRect r = w->ItemScreenRect(parent->Items(k));
          XClick({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, 1);
          return true;
        }
    }
    return false;
  }
  static bool Again() {
    if (MappingDialog) PostMessage(MappingDialog->Handle(), WM_NULL, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
  }
  static std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", c);
    return b;
  }
  test::TIdleSteps Runner;
};

TEST_F(X11CurveMenus, ThePointMenuAndTheOptionsMenuChangeTheCurveOnScreen) {
  if (!HasTool("xdotool") || !HasTool("convert")) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TVelMap map;
  map.Reset();
  map.InsertPoint(0.5, 0.8f, 0);
  map.Recalculate();

  TPoint crossed{}, beside{};
  uint32_t lineBefore = 0, besideBefore = 0, afterHold = 0, besideAfterHold = 0, afterFlip = 0;
  int32_t typeAfterMenu = -1;
  float flipped = -1;
  const auto ed = [] { return MappingDialog->MEnvEditor; };
  Runner.Start([] { return static_cast<TCustomForm*>(MappingDialog); },
               {[&] {
                  // The rising line crosses level 0.4 at time 0.25; 8 pixels left of it on the
                  // same row lies the background above the line.
                  TMEnvEditor* e = ed();
                  if (e->EnvVisual->Width() <= 0 || e->VisPoints.size() != 3) return Again();
                  crossed = e->EnvVisual->ClientToScreen({int32_t(e->TimeToX(0.25)), int32_t(e->LevelToY(0.4))});
                  beside = {crossed.X - 8, crossed.Y};
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  const test::TScreenShot shot = RootShot("curve-before");
                  lineBefore = shot.Pixel(crossed.X, crossed.Y);
                  besideBefore = shot.Pixel(beside.X, beside.Y);
                  const TMEnvVisPoint& p = e->VisPoints[1];
                  XClick(e->EnvVisual->ClientToScreen({int32_t(p.X), int32_t(p.Y)}), 3);
                  return true;
                },
                [&] { return ClickMenuItem("Hold") || Again(); },
                [&] {
                  if (GetOpenQuickPopup() || map.Points[1].CurveType != kCurveHold) return Again();
                  typeAfterMenu = map.Points[1].CurveType;
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  const test::TScreenShot shot = RootShot("curve-hold");
                  afterHold = shot.Pixel(crossed.X, crossed.Y);
                  besideAfterHold = shot.Pixel(beside.X, beside.Y);
                  TQuickBtn* b = ed()->MenuBtn;
                  XClick(b->ClientToScreen({b->Width() / 2, b->Height() / 2}), 1);
                  return true;
                },
                [&] { return ClickMenuItem("&Flip vertically") || Again(); },
                [&] {
                  if (GetOpenQuickPopup() || map.Points[0].Value != 1.0f) return Again();
                  flipped = map.Points[1].Value;
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  afterFlip = RootPixel("curve-flip", crossed.X, crossed.Y);
                  MappingDialog->ModalResult = mrOk;
                  PostMessage(MappingDialog->Handle(), WM_NULL, 0, 0);
                  return true;
                }});
  ShowMappingDialog("", map);
  ASSERT_EQ(Runner.Done(), Runner.Count());
  EXPECT_NE(Hex(lineBefore), Hex(besideBefore));
  EXPECT_EQ(typeAfterMenu, kCurveHold);
  // Held at 0 up to the middle: the line has left that row, which is background like its
  // neighbour.
  EXPECT_EQ(Hex(afterHold), Hex(besideAfterHold));
  EXPECT_NE(Hex(afterHold), Hex(lineBefore));
  // Flipped, the held first segment stands at 1: that row is now under the line, filled.
  EXPECT_NEAR(flipped, 0.2f, 1e-6);
  EXPECT_NE(Hex(afterFlip), Hex(afterHold));
  EXPECT_EQ(map.Points[1].CurveType, kCurveHold);
}

// "&Copy value" of the point menu puts the point's value on the X clipboard as text, which
// xclip (another program) reads; xclip held other text before.
TEST_F(X11CurveMenus, CopyValuePutsThePointsValueOnTheXClipboard) {
  if (!HasTool("xdotool") || !HasTool("xclip")) GTEST_SKIP() << "xdotool or xclip is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  // xclip serves its text until another program takes the clipboard.
  const std::unique_ptr<test::TQuietTool> xclip = OfferWithXclip("not yet");
  ASSERT_NE(xclip, nullptr) << "xclip holds the clipboard";
  TVelMap map;
  map.Reset();
  map.InsertPoint(0.5, 0.75f, 0);
  map.Recalculate();
  Runner.Start([] { return static_cast<TCustomForm*>(MappingDialog); },
               {[&] {
                  TMEnvEditor* e = MappingDialog->MEnvEditor;
                  if (e->EnvVisual->Width() <= 0 || e->VisPoints.size() != 3) return Again();
                  const TMEnvVisPoint& p = e->VisPoints[1];
                  XClick(e->EnvVisual->ClientToScreen({int32_t(p.X), int32_t(p.Y)}), 3);
                  return true;
                },
                [&] { return ClickMenuItem("&Copy value") || Again(); },
                [&] {
                  if (GetOpenQuickPopup()) return Again();
                  MappingDialog->ModalResult = mrOk;
                  PostMessage(MappingDialog->Handle(), WM_NULL, 0, 0);
                  return true;
                }});
  ShowMappingDialog("", map);
  ASSERT_EQ(Runner.Done(), Runner.Count());
  // The program answers xclip's request from its own loop: pumped while xclip waits.
  test::TToolResult got;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    got = Tool({"xclip", "-o", "-selection", "clipboard"});
    read = true;
  });
  PumpUntil([&] { return read.load(); }, 15000);
  reader.join();
  EXPECT_EQ(got.ExitCode, 0);
  EXPECT_EQ(got.Out, "0.75");
  EXPECT_TRUE(PumpUntil([&xclip] { return xclip->Ended(); }, 5000)) << "xclip ends once the clipboard is taken";
}

}  // namespace
}  // namespace kw
