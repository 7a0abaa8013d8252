// The save dialog with favourite folders on a real display at 144 dpi: xdotool types a name,
// picks the second file type in the type list (the name follows it) and presses Return; the
// favourites bar shows the dialog's own colour in a root screenshot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/WPControl.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11FavSaveDialog : public test::TX11Fixture {
 protected:
  void TearDown() override {
    Runner.Stop();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  test::TIdleSteps Runner;
};

TEST_F(X11FavSaveDialog, TypedNameTheSecondTypeAndReturnSaveAsThatTypeInTheFolderShown) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::TTempDir dir;
  TFavSaveDialog dialog(nullptr);
  dialog.Filter = "Song (*.kwp)|*.kwp|Zipped song (*.zip)|*.zip";
  dialog.InitialDir = dir.Path();
  uint32_t panelPixel = 0;
  std::string edit;
  Runner.Start([&]() -> TCustomForm* { return dialog.Dialog(); }, {
      [&] {
        ClickOn(dialog.Dialog()->FileNameEdit);
        Tool({"xdotool", "type", "--delay", "40", "beat"});
        return true;
      },
      [&] {
        if (dialog.GetFileNameText() != "beat") return false;
        ClickOn(dialog.Dialog()->TypeCombo);
        return true;
      },
      [&] {
        Tool({"xdotool", "key", "--clearmodifiers", "Down"});
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
      [&] {
        edit = dialog.GetFileNameText();
        if (edit != "beat.zip") return false;
        // Between the label and the list the bar's panel shows the dialog's colour.
        const TRect label = dialog.FavLabel->BoundsRect(), list = dialog.FavList->BoundsRect();
        const TPoint p = dialog.FavPanel->ClientToScreen({(label.Right + list.Left) / 2, dialog.FavPanel->Height() / 2});
        panelPixel = RootPixel("fav-save-bar", p.X, p.Y);
        ClickOn(dialog.Dialog()->FileNameEdit);
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
  });
  const bool accepted = dialog.Execute();
  Runner.Stop();
  EXPECT_EQ(Runner.Done(), Runner.Count()) << "every step ran";
  EXPECT_TRUE(accepted);
  EXPECT_EQ(edit, "beat.zip");
  EXPECT_EQ(dialog.FileName, dir.Path() + "/beat.zip");
  EXPECT_EQ(dialog.FilterIndex, 2);
  EXPECT_EQ(panelPixel, 0x31373Bu) << std::hex << panelPixel;
}

}  // namespace
}  // namespace kw
