// The audio editor in the main window on a real display, with the windows the program's start
// installs, on files sox makes with known tempo and pitch: "Detect beats" and "Detect pitch
// regions" of the options menu's "&Regions" mark a drum loop's beats and bars and a melody's
// notes (one undo step each), the sample properties' "Autodetect" finds the middle note and
// "Detection for songs with variable tempo" the tempo; on silence each finds nothing and
// keeps no undo step and no modified mark. The frame's hints reach the main window's hint bar.
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "support/ForeignTools.h"
#include "gui/controls/QuickCombo.h"
#include "gui/vcl/Menus.h"
#include "support/NullOutputDevice.h"
#include "support/TempDir.h"
#include "ui/main/PluginWindowsInPlace.h"
#include "ui/main/ProgramWindows.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEWAVPropForm.h"
#include "x11/AudioEditorX11Steps.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/X11IdleScript.h"

namespace kw {
namespace {

using test::ToolOutput;
using test::TX11IdleScript;
using TStep = TX11IdleScript::TStep;

class X11AudioEditorDetection : public test::TAudioEditorSteps<test::TX11MainWindowFixture> {
 protected:
  void SetUp() override {
    TAudioEditorSteps::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "xdotool or sox missing";
  }
  void TearDown() override {
    Script.Stop();
    if (AudioEditor) AudioEditor->Editor->AudioModified = false;
    // The program ends as its release ends it: the windows go, then what they installed.
    ShutDownMainWindow();
    RemoveProgramWindows();
    TAudioEditorSteps::TearDown();
  }
  bool Sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox", "-q", "-n"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Tool(argv).ExitCode == 0;
  }
  // The program started as a user starts it, the audio editor opened by its button.
  TAudioEditorForm* OpenAudioEditor() {
    // The null output: no start-up box about a missing sound device.
    EXPECT_TRUE(test::ChooseNullOutputDevice());
    InstallProgramWindows(true);
    StartMainWindow();
    if (!MainForm) return nullptr;
    TTarlomixMainForm& f = *MainForm;
    auto* edit = dynamic_cast<TQuickBtn*>(f.FindComponent("EditAudioBtn"));
    if (!edit) return nullptr;
    PumpFor(1000);
    if (!edit->Visible())
      for (int32_t i = 0; i < f.ShortcutListMenu->Items()->Count(); ++i) {
        TMenuItem* it = f.ShortcutListMenu->Items()->Items(i);
        if (it->Tag >= 0 && size_t(it->Tag) < f.ShortcutButtons.size() && f.ShortcutButtons[size_t(it->Tag)] == edit) {
          f.ShortcutListMenu->PopupComponent = f.ShortcutToolBar2;
          it->Click();
        }
      }
    if (!f.ShortcutToolBar2->Visible()) f.ShortcutToolBar2->SetVisible(true);
    PumpFor(300);
    const TPoint at = edit->ClientToScreen({edit->Width() / 2, edit->Height() / 2});
    ClickAt(at.X, at.Y);
    if (!PumpUntil([] { return AudioEditor && AudioEditor->Visible(); }, 5000)) return nullptr;
    PumpFor(300);
    return AudioEditor;
  }
  // A click into the editor's view, near its top right corner: the keys are the editor's.
  void ClickInto(TAudioEditorForm* form) {
    TControl* view = form->Editor->EnvVisual;
    const TPoint p = view->ClientToScreen({view->Width() - 10, 10});
    ClickAt(p.X, p.Y);
  }
  // Loads the file by Ctrl+O over the editor's view and the open dialog's name; the sample
  // counts as unchanged afterwards.
  void Load(TAudioEditorForm* form, const std::string& file, const std::string& title) {
    // The name is typed into the dialog's name field, then taken with Return once it is there.
    Script.Run({{[] { return TX11IdleScript::VisibleFormOf<TFileDialogForm>() != nullptr; },
                 [file] {
                   TX11IdleScript::ClickControl(TX11IdleScript::VisibleFormOf<TFileDialogForm>()->FileNameEdit);
                   TX11IdleScript::Keys("ctrl+a");
                   ToolOutput({"xdotool", "type", "--delay", "15", file});
                 }},
                {[file] {
                   auto* dialog = TX11IdleScript::VisibleFormOf<TFileDialogForm>();
                   return dialog && dialog->FileNameEdit->Text() == file;
                 },
                 [] { TX11IdleScript::Keys("Return"); }}});
    ClickInto(form);
    TX11IdleScript::Keys("ctrl+o");
    ASSERT_TRUE(PumpUntil([&] { return form->Caption() == "Audio editor - " + title; }, 20000))
        << form->Caption() << ", step " << Script.Next << ", typed "
        << (TX11IdleScript::VisibleFormOf<TFileDialogForm>()
                ? TX11IdleScript::VisibleFormOf<TFileDialogForm>()->FileNameEdit->Text()
                : std::string("(no dialog)"));
    PumpFor(300);
    form->Editor->AudioModified = false;
  }
  // The options menu, then "&Regions" and the item.
  void RegionsCommand(TAudioEditorForm* form, const std::string& item) {
    Script.Run({TX11IdleScript::ClickItem("&Regions"), TX11IdleScript::ClickItem(item)});
    // A right click on the view, away from any region's handle, opens the options menu.
    TControl* view = form->Editor->EnvVisual;
    const TPoint p = view->ClientToScreen({view->Width() / 3, view->Height() / 2});
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "sleep", "0.1", "click", "3"});
    ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !IsQuickPopupOpen(); }, 15000)) << item;
    PumpFor(500);
  }
  static std::vector<std::string> RegionNames(const TWAVSample& s) {
    std::vector<std::string> names;
    for (const TWAVRegion& r : s.Regions) names.push_back(r.RegionName);
    return names;
  }

  test::TTempDir Dir;
  TX11IdleScript Script;
};

TEST_F(X11AudioEditorDetection, DetectionsMarkBeatsAndNotesAndOnSilenceKeepNothing) {
  const std::string silence = Dir.File("silence.wav"), drums = Dir.File("drums.wav"), melody = Dir.File("melody.wav");
  const std::string kick = Dir.File("k.wav"), hat = Dir.File("h.wav"), bar = Dir.File("bar.wav");
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", silence, "trim", "0", "3"}));
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", kick, "synth", "0.08", "sine", "90:40", "fade", "0", "0.08", "0.07", "pad",
                   "0", "0.42"}));
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", hat, "synth", "0.04", "whitenoise", "vol", "0.3", "fade", "0", "0.04",
                   "0.035", "pad", "0", "0.46"}));
  ASSERT_EQ(Tool({"sox", kick, hat, hat, hat, bar}).ExitCode, 0);
  ASSERT_EQ(Tool({"sox", bar, drums, "repeat", "7"}).ExitCode, 0);
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", melody, "synth", "0.6", "sine", "261.63", "vol", "0.5", ":", "synth",
                   "1.2", "sine", "329.63", "vol", "0.5", ":", "synth", "0.6", "sine", "196.00", "vol", "0.5"}));
  test::TPluginWindowsInPlace windows;
  TAudioEditorForm* form = OpenAudioEditor();
  ASSERT_NE(form, nullptr);
  TMEnvEditor* ed = form->Editor;

  // Silence: nothing found, nothing kept.
  Load(form, silence, "silence");
  const int32_t undoBefore = ed->UndoCount();
  for (const char* item : {"Detect beats", "Detect pitch regions"}) {
    RegionsCommand(form, item);
    EXPECT_EQ(ed->UndoCount(), undoBefore) << item;
    EXPECT_FALSE(ed->AudioModified) << item;
    EXPECT_TRUE(form->Sample().Regions.empty()) << item;
  }

  // The drum loop. A drag across the view: the selection's hint is the main window's.
  Load(form, drums, "drums");
  ASSERT_TRUE(DragAcross(ed));
  EXPECT_TRUE(PumpUntil([] { return MainForm->HintText().find(" to ") != std::string::npos; }))
      << MainForm->HintText();
  // A marker on every beat, the bars' first ones named from "001:01".
  const int32_t undoDrums = ed->UndoCount();
  RegionsCommand(form, "Detect beats");
  const TWAVSample& s = form->Sample();
  EXPECT_NEAR(s.Tempo, 120.0, 0.5);
  EXPECT_NEAR(double(s.Regions.size()), 32.0, 1.0);
  ASSERT_FALSE(s.Regions.empty());
  EXPECT_EQ(s.Regions[0].RegionName, "001:01");
  EXPECT_NEAR(s.Regions[0].RegionStart, 0, 441);
  EXPECT_EQ(ed->UndoCount(), undoDrums + 1);
  EXPECT_TRUE(ed->AudioModified);

  // The melody: its three notes.
  Load(form, melody, "melody");
  RegionsCommand(form, "Detect pitch regions");
  EXPECT_EQ(RegionNames(form->Sample()), (std::vector<std::string>{"C5", "E5", "G4"}));
}

TEST_F(X11AudioEditorDetection, ThePropertiesFindTheMiddleNoteAndTheTempo) {
  const std::string tone = Dir.File("tone.wav"), drums = Dir.File("drums.wav");
  const std::string kick = Dir.File("k.wav"), hat = Dir.File("h.wav"), bar = Dir.File("bar.wav");
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", tone, "synth", "1.5", "sine", "440", "vol", "0.5"}));
  // 100 beats a minute: 0.6 s a beat.
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", kick, "synth", "0.08", "sine", "90:40", "fade", "0", "0.08", "0.07", "pad",
                   "0", "0.52"}));
  ASSERT_TRUE(Sox({"-r", "44100", "-c", "1", hat, "synth", "0.04", "whitenoise", "vol", "0.3", "fade", "0", "0.04",
                   "0.035", "pad", "0", "0.56"}));
  ASSERT_EQ(Tool({"sox", kick, hat, hat, hat, bar}).ExitCode, 0);
  ASSERT_EQ(Tool({"sox", bar, drums, "repeat", "7"}).ExitCode, 0);
  test::TPluginWindowsInPlace windows;
  TAudioEditorForm* form = OpenAudioEditor();
  ASSERT_NE(form, nullptr);

  // F2 opens the properties; "Autodetect" beside the middle note.
  Load(form, tone, "tone");
  int32_t note = -1;
  Script.Run({{[] { return TX11IdleScript::VisibleFormOf<TMEWAVPropForm>() != nullptr; },
               [] { TX11IdleScript::ClickControl(TX11IdleScript::VisibleFormOf<TMEWAVPropForm>()->PitchDetectBtn); }},
              {[] {
                 auto* p = TX11IdleScript::VisibleFormOf<TMEWAVPropForm>();
                 return p && p->MiddleNoteSel->Value() != 60;
               },
               [&note] {
                 auto* p = TX11IdleScript::VisibleFormOf<TMEWAVPropForm>();
                 note = p->MiddleNoteSel->Value();
                 TX11IdleScript::Keys("Escape");
               }}});
  ClickInto(form);
  TX11IdleScript::Keys("F2");
  ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !TX11IdleScript::VisibleFormOf<TMEWAVPropForm>(); }, 20000))
      << "step " << Script.Next;
  EXPECT_EQ(note, 69);

  // "Autodetect" beside the tempo, "Detection for songs with variable tempo".
  Load(form, drums, "drums");
  std::string tempo, before;
  Script.Run({{[] { return TX11IdleScript::VisibleFormOf<TMEWAVPropForm>() != nullptr; },
               [&before] {
                 auto* p = TX11IdleScript::VisibleFormOf<TMEWAVPropForm>();
                 before = p->TempoEdit->Text();
                 TX11IdleScript::ClickControl(p->BPMDetectBtn);
               }},
              TX11IdleScript::ClickItem("Detection for songs with variable tempo"),
              {[&before] {
                 auto* p = TX11IdleScript::VisibleFormOf<TMEWAVPropForm>();
                 return p && !IsQuickPopupOpen() && p->TempoEdit->Text() != before;
               },
               [&tempo] {
                 tempo = TX11IdleScript::VisibleFormOf<TMEWAVPropForm>()->TempoEdit->Text();
                 TX11IdleScript::Keys("Escape");
               }}});
  ClickInto(form);
  TX11IdleScript::Keys("F2");
  ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !TX11IdleScript::VisibleFormOf<TMEWAVPropForm>(); }, 30000))
      << "step " << Script.Next;
  EXPECT_NEAR(std::stod(tempo.empty() ? "0" : tempo), 100.0, 0.5) << tempo;
}

}  // namespace
}  // namespace kw
