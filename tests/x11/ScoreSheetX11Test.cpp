// "Export as score sheet..." on a real display (the test command's Xvfb at 144 dpi), with the
// windows the program's start installs: F7 opens the channel's piano roll, its menu button
// and a click on "File" and "Export as score sheet..." open the save dialog, the typed name and
// Return open "Export as score sheet", a typed title and "Start" make a PDF that pdfinfo reads
// and pdftotext finds the title and the channel's name in, quotes and "#(system ...)" printed
// as text and never run; the desktop's opener is handed the PDF. Without notes, and without a
// temporary folder to write the notes into, the program's error boxes say so.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/HostGlobals.h"
#include "platform/TempFolder.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "song/ScoreExport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/ExportScoreWindow.h"
#include "ui/main/ProgramWindows.h"
#include "x11/PianoRollX11Fixture.h"
#include "x11/X11IdleScript.h"

namespace kw {
namespace {

using TStep = test::TX11IdleScript::TStep;
using test::TX11IdleScript;

class X11ScoreSheet : public test::TPianoRollX11Fixture {
 protected:
  void SetUp() override {
    TPianoRollX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("midi2ly") || !HasTool("lilypond") || !HasTool("pdfinfo") || !HasTool("pdftotext"))
      GTEST_SKIP() << "LilyPond or poppler-utils is not installed";
    // The windows the program's start installs: the options window among them.
    InstallProgramWindows(true);
    // The desktop's opener is a script that notes what it was given.
    const std::string opener = Bin.File("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\necho \"$@\" >> '" << Dir.File("opened.txt") << "'\n";
    ::chmod(opener.c_str(), 0755);
    Path = std::make_unique<test::TScopedEnv>("PATH", Bin.Path() + ":/usr/bin:/bin");
  }
  void TearDown() override {
    Script.Stop();
    // The program ends as its release ends it: the windows go, then what they installed.
    ShutDownMainWindow();
    RemoveProgramWindows();
    std::error_code ec;
    if (std::filesystem::exists(RunFolder(true), ec)) std::filesystem::rename(RunFolder(true), RunFolder(), ec);
    // The run's temporary folder lies in this case's temporary tree, which goes with it: the
    // next case makes its own.
    RemoveRunTempFolder();
    TPianoRollX11Fixture::TearDown();
  }

  void Run(std::vector<TStep> steps) { Script.Run(std::move(steps)); }
  static TMsgFormWindow* VisibleMessageBox() { return TX11IdleScript::VisibleFormOf<TMsgFormWindow>(); }

  // The piano roll's menu, "File", "Export as score sheet..." and the sheet's name typed into
  // the save dialog.
  std::vector<TStep> ToTheSheetWindow(const std::string& pdf) {
    return {TX11IdleScript::ClickItem("&File"), TX11IdleScript::ClickItem("&Export as score sheet..."),
            {[] {
               return ExportScoreWindows().Current == nullptr && TX11IdleScript::VisibleForm("Export as score sheet");
             },
             [pdf] {
               auto* dialog = dynamic_cast<TFileDialogForm*>(TX11IdleScript::VisibleForm("Export as score sheet"));
               if (dialog && dialog->FileNameEdit) TX11IdleScript::ClickControl(dialog->FileNameEdit);
               Tool({"xdotool", "type", "--delay", "20", pdf});
               Tool({"xdotool", "key", "--clearmodifiers", "Return"});
             }}};
  }
  // The channel's piano roll through F7, its menu opened by the menu button.
  void OpenPianoRollMenu() {
    TTarlomixMainForm& f = *MainForm;
    if (!LastPianoRollForm || !LastPianoRollForm->Visible()) {
      Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
      Key("F7");
    }
    ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
    PumpFor(300);
    TSysBtn* menu = LastPianoRollForm->MenuBtn;
    ASSERT_NE(menu, nullptr);
    Click(menu->ClientToScreen({menu->Width() / 2, menu->Height() / 2}));
  }

  // The run's temporary folder (without its last "/"), or the name it is put aside under.
  static std::string RunFolder(bool aside = false) {
    std::string f = RunTempFolder();
    f.pop_back();
    return aside ? f + "-aside" : f;
  }

  test::TTempDir Dir, Bin;
  std::unique_ptr<test::TScopedEnv> Path;
  int ShotW = 0, ShotH = 0;
  std::vector<uint8_t> Shot;
  TX11IdleScript Script;
};

TEST_F(X11ScoreSheet, TheSheetWindowMakesAPdfWithTheNamesPrintedAsText) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  const std::string marker = Dir.File("ran");
  const std::string name = "Lead \"hi\" #(system \"touch " + marker + "\")";
  ChanList().GetChannel(id >> 16)->SetName(name);
  for (int32_t k = 0; k < 8; ++k)
    notes->AddNoteFields(k * 96, id, 96, 60 + k % 5, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16) | (128u << 24));
  const std::string pdf = Dir.File("sheet.pdf");
  std::vector<TStep> steps = ToTheSheetWindow(pdf);
  steps.push_back({[] { return ExportScoreWindows().Current && ExportScoreWindows().Current->Visible(); },
                   [this, name] {
                     TExportScoreWindow& w = *ExportScoreWindows().Current;
                     EXPECT_EQ(w.InstrumentEdit->Text(), name);
                     EXPECT_EQ(w.KeyBox->Caption(), "C Major");
                     RootScreenshot("score-sheet-window", ShotW, ShotH, Shot);
                     const TPoint t = w.TitleEdit->ClientToScreen({w.TitleEdit->Width() / 2, w.TitleEdit->Height() / 2});
                     TX11IdleScript::ClickScreen(t);
                     Tool({"xdotool", "type", "--delay", "20", "Night \"song\" #(system \"touch " + Dir.File("ran2") + "\")"});
                     TX11IdleScript::ClickControl(w.OkBtn);
                   }});
  Run(std::move(steps));
  OpenPianoRollMenu();
  ASSERT_TRUE(PumpUntil([&] { return Script.Finished(); }, 30000)) << "step " << Script.Next;
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(Dir.File("opened.txt")); }, 90000)) << "no sheet was made";
  EXPECT_EQ(Tool({"pdfinfo", pdf}).ExitCode, 0);
  const std::string text = Tool({"pdftotext", pdf, "-"}).Out;
  EXPECT_NE(text.find("Night \"song\" #(system \"touch " + Dir.File("ran2") + "\")"), std::string::npos) << text;
  EXPECT_NE(text.find("#(system \"touch"), std::string::npos) << text;
  EXPECT_NE(text.find("Lead \"hi\""), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the channel's name ran";
  EXPECT_FALSE(std::filesystem::exists(Dir.File("ran2"))) << "the title ran";
  std::string opened;
  std::getline(std::ifstream(Dir.File("opened.txt")), opened);
  EXPECT_EQ(opened, pdf);
}

// The two errors: a channel without notes, and notes with nowhere to write them.
TEST_F(X11ScoreSheet, WithoutNotesOrAFolderForThemTheErrorBoxesSaySo) {
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  struct TCase {
    bool WithNotes;
    const char* Message;
  };
  const TCase cases[] = {{false, "There were no notes to be saved as a sheet file."},
                         {true, "The sheet file could not be created."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    if (c.WithNotes) {
      notes->AddNoteFields(0, id, 96, 60, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16) | (128u << 24));
      // The run's temporary folder has gone: nothing can be written into it.
      std::filesystem::rename(RunFolder(), RunFolder(true));
    }
    std::string shown;
    std::vector<TStep> steps = ToTheSheetWindow(Dir.File("none.pdf"));
    steps.push_back({[] { return ExportScoreWindows().Current && ExportScoreWindows().Current->Visible(); },
                     [] { Tool({"xdotool", "key", "--clearmodifiers", "Return"}); }});
    steps.push_back({[] { return VisibleMessageBox() != nullptr; },
                     [this, &shown] {
                       TMsgFormWindow* box = VisibleMessageBox();
                       shown = box->Box.Caption + "|" + box->Box.MemoText;
                       RootScreenshot("score-sheet-error", ShotW, ShotH, Shot);
                       Tool({"xdotool", "key", "--clearmodifiers", "Return"});
                     }});
    Run(std::move(steps));
    OpenPianoRollMenu();
    ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !VisibleMessageBox(); }, 30000)) << "step " << Script.Next;
    EXPECT_EQ(shown, std::string("Error|") + c.Message);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("none.pdf")));
    if (c.WithNotes) std::filesystem::rename(RunFolder(true), RunFolder());
    PumpFor(300);
  }
}

}  // namespace
}  // namespace kw
