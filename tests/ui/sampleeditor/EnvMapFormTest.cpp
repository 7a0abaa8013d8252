// The "Mapping" dialog on a velocity curve, shown modally on the headless backend and driven
// by injected clicks: "Accept" keeps an edit, the close button puts the curve back byte for
// byte (also after "Reset"), the view is square, and the dialog
// reopens where it was left.
#include "ui/sampleeditor/EnvMapForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "audio/MMap.h"
#include "core/QuickRegIniFile.h"
#include "core/Stream.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

class MappingDialogTest : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    CreateSettingsStore();
    Curve.Reset();
    Curve.Recalculate();
  }
  void TearDown() override {
    headless::ClearScript();
    FreeSettingsStore();
    TWinFixture::TearDown();
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // Steps run whenever the dialog's loop waits; whatever is still open is then cancelled, so
  // a failing case does not hang.
  static void Steps(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (MappingDialog) MappingDialog->ModalResult = mrCancel;
    });
  }
  static std::vector<uint8_t> Bytes(const TCustomMEnvelope& e) {
    TMemoryStream m;
    e.Write(m);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
  // The edit a user makes: the end of the line moved down to 0.5.
  static std::function<void()> MoveEndPoint() {
    return [] {
      TMEnvEditor* ed = MappingDialog->MEnvEditor;
      ed->Envelope()->SetPoint(1, false, ed->Envelope()->Points[1].TimeOffset, 0.5f);
      ed->EnvelopeChanged();
    };
  }
  TVelMap Curve;
};

TEST_F(MappingDialogTest, AcceptKeepsTheEditAndTheCloseButtonRestoresTheCurveByteForByte) {
  const std::vector<uint8_t> original = Bytes(Curve);
  const auto table = Curve.VelTable;
  std::string caption;
  Steps({[&] { caption = MappingDialog->Caption(); }, MoveEndPoint(), [] { ClickOn(MappingDialog->OkBtn); }});
  EXPECT_TRUE(ShowMappingDialog("", Curve));
  EXPECT_EQ(caption, "Mapping");
  EXPECT_EQ(MappingDialog, nullptr);
  EXPECT_FLOAT_EQ(Curve.Points[1].Value, 0.5f);
  EXPECT_NEAR(Curve.VelTable[128], 0.5, 1e-6);
  EXPECT_FALSE(Curve.IsDefault());

  // From the edited curve: an edit, then "Reset" (one undo step "reset", the identity line),
  // then the close button: the curve is the accepted one again, table and all.
  const std::vector<uint8_t> accepted = Bytes(Curve);
  const auto acceptedTable = Curve.VelTable;
  std::vector<std::string> undo;
  bool identity = false;
  Steps({[&] { caption = MappingDialog->Caption(); }, MoveEndPoint(), [] { ClickOn(MappingDialog->ResetBtn); },
         [&] {
           TMEnvEditor* ed = MappingDialog->MEnvEditor;
           for (int32_t i = ed->UndoCount() - 1; i >= 0; --i)
             if (!(ed->UndoItemAt(i)->Kind & kUndoResetMarker)) undo.push_back(ed->UndoItemAt(i)->Description);
           identity = static_cast<TVelMap*>(MappingDialog->MEnvEditor->Envelope())->IsDefault();
         },
         [] { ClickOn(MappingDialog->CloseBtn); }});
  EXPECT_FALSE(ShowMappingDialog("Note on velocity", Curve));
  EXPECT_EQ(caption, "Note on velocity");
  EXPECT_EQ(undo, std::vector<std::string>{"reset"});
  EXPECT_TRUE(identity);
  EXPECT_EQ(Bytes(Curve), accepted);
  EXPECT_EQ(Curve.VelTable, acceptedTable);
  EXPECT_NE(accepted, original);
  EXPECT_NE(table, acceptedTable);
}

TEST_F(MappingDialogTest, TheViewIsSquareAndTheDialogReopensWhereItWasLeft) {
  for (int pass = 0; pass < 2; ++pass) {
    int32_t viewW = 0, viewH = 0, editorH = 0, expectedH = 0, colour = 0;
    bool gradient = false, snap = false, slide = true;
    Steps({[&] {
             TMEnvEditor* ed = MappingDialog->MEnvEditor;
             viewW = ed->EnvVisual->Width();
             viewH = ed->EnvVisual->Height();
             editorH = ed->Height();
             expectedH = PopupDispMetrics->LineWidth + viewH + ed->GlobalPanel->Height();
             colour = ed->EditorColor;
             gradient = ed->ViewSetting("ViewGradient");
             snap = ed->SnapBtn->Down();
             slide = ed->SlideBtn->Down();
             MappingDialog->SetBounds(300, 200, MappingDialog->Width(), MappingDialog->Height());
           },
           [] { ClickOn(MappingDialog->OkBtn); }});
    ASSERT_TRUE(ShowMappingDialog("", Curve));
    EXPECT_GT(viewW, 100);
    EXPECT_EQ(viewH, viewW);
    EXPECT_EQ(editorH, expectedH);
    EXPECT_EQ(colour, 3090977);
    EXPECT_TRUE(gradient);
    EXPECT_TRUE(snap);
    EXPECT_FALSE(slide);

    TPoint at{};
    Steps({[&] { at = {MappingDialog->Left(), MappingDialog->Top()}; }, [] { ClickOn(MappingDialog->CloseBtn); }});
    EXPECT_FALSE(ShowMappingDialog("", Curve));
    EXPECT_EQ(at.X, 300);
    EXPECT_EQ(at.Y, 200);
  }
  // Accepting stored the editor's view settings under its own section.
  EXPECT_TRUE(SettingsStore->ReadBool("General\\MEnvEditor\\Environment", "ViewGradient", false));
}

}  // namespace
}  // namespace kw
