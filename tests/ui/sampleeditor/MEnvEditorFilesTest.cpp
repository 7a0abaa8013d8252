// The sample editor's file commands from the audio editor window: "&Save sample as..." (Ctrl+S)
// through the program's save dialog and each format's question, checked with the outside
// tools (soxi, ffprobe, ogginfo, wvunpack); the option dialogs' values and their settings;
// region exports with hostile names; the view saved as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MMap.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/FileNames.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/TrackRecording.h"
#include "gui/base/QuickControl.h"
#include "gui/base/DIB.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Screen.h"
#include "platform/WinDropTarget.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/EditVol.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEDrumStretchToolForm.h"
#include "ui/sampleeditor/tools/MEExportOptionsForm.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kVkCtrl = 0x11;

TFileDialogForm* OpenFileDialog() { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); }

// Answers the compressed format chooser with the first entry holding a text.
class TPickFormat : public TUserQuestions {
 public:
  explicit TPickFormat(std::string want) : Want(std::move(want)) { Previous = SetUserQuestions(this); }
  ~TPickFormat() override { SetUserQuestions(Previous); }
  bool ChooseListItem(const std::string&, const std::vector<std::string>& items, int32_t& index) override {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].find(Want) != std::string::npos) {
        index = int32_t(i);
        return true;
      }
    return false;
  }
  std::string Want;
  TUserQuestions* Previous = nullptr;
};

struct THintLog {
  std::vector<std::string> Hints;
  void Show(TObject*, const std::string& h) { Hints.push_back(h); }
};

class SampleEditorFiles : public test::TAudioEditorFixture {
 protected:
  void TearDown() override {
    for (const char* f : {"MEOggOptionsForm", "MEWVOptionsForm", "MEMP3OptionsForm"})
      if (SettingsStore) SettingsStore->EraseSection(std::string("Articulator\\Tools\\") + f);
    TAudioEditorFixture::TearDown();
  }
  // A sox sine (16-bit stereo, 0.5 s) loaded into the window.
  std::string LoadSine() {
    const std::string sine = SoxFile("sine.wav", {"-b", "16", "-c", "2"}, {"synth", "0.5", "sine", "440", "vol", "0.5"});
    EXPECT_FALSE(sine.empty());
    EXPECT_TRUE(Form->OpenFile(sine));
    return sine;
  }
  // The save dialog's steps: the type picked (0: kept), the name typed over the proposal
  // (kept in proposed), Return.
  void AnswerSaveDialog(const std::string& name, int32_t type, std::string* proposed = nullptr,
                        std::string* folder = nullptr) {
    headless::Script([=] {
      TFileDialogForm* f = OpenFileDialog();
      ASSERT_NE(f, nullptr);
      if (proposed) *proposed = f->FileNameEdit->Text();
      if (folder) *folder = f->FolderCombo->Caption();
      if (type > 0) f->TypeCombo->SetValue(type - 1, true);
      f->FileNameEdit->SetText(name);
    });
    headless::Script([] { headless::KeyPress(VK_RETURN); });
  }
  // The option dialog's step: the slider set (unless value is below -1000), then Enter.
  void AnswerOptions(int32_t value, std::string* caption = nullptr, std::string* text = nullptr) {
    headless::Script([=] {
      ASSERT_NE(ActiveToolForm, nullptr);
      if (caption) *caption = ActiveToolForm->Caption();
      auto* slider = dynamic_cast<TVectorSlider*>(ActiveToolForm->FindComponent("BitrateWheel"));
      ASSERT_NE(slider, nullptr);
      if (value > -1000) slider->SetValue(value, true);
      if (text) {
        if (auto* ogg = dynamic_cast<TMEOggOptionsForm*>(ActiveToolForm)) *text = ogg->BitrateLabel->Caption();
        if (auto* mp3 = dynamic_cast<TMEMP3OptionsForm*>(ActiveToolForm)) *text = mp3->BitrateLabel->Caption();
      }
    });
    headless::Script([] { headless::KeyPress(VK_RETURN); });
  }
  // A quarter to a half of the sample selected, grabbed with Ctrl and the left Shift, pulled
  // below the view and let go at drop (screen); whileDragging runs inside the drag. The
  // selection's frames in first and last.
  void PullSelectionOut(TPoint drop, int32_t& first, int32_t& last, const std::function<void()>& whileDragging) {
    // Each press is a click of its own, never the second of a double click.
    AdvanceFakeClockMs(2000);
    Ed->SetSelection(Ed->ContentLength / 4, Ed->ContentLength / 2);
    Ed->GetSelectionFrames(first, last);
    const TPoint grab = Ed->EnvVisual->ClientToScreen({int32_t(Ed->TimeToX(Ed->ContentLength * 3 / 8)), 20});
    headless::Key(VK_CONTROL, true);
    headless::Key(VK_SHIFT, true);
    headless::MouseMove(grab.X, grab.Y);
    headless::MouseButton(0, true);
    Pump();
    headless::ClearScript();
    headless::Script([=] {
      if (whileDragging) whileDragging();
      headless::MouseMove(drop.X, drop.Y);
    });
    headless::Script([] { headless::MouseButton(0, false); });
    // Below the view the selection leaves the frame: the drag runs until the release.
    const TPoint below = Ed->EnvVisual->ClientToScreen({int32_t(Ed->TimeToX(Ed->ContentLength * 3 / 8)),
                                                         Ed->EnvVisual->Height() + 5});
    headless::MouseMove(below.X, below.Y);
    Pump();
    headless::Key(VK_SHIFT, false);
    headless::Key(VK_CONTROL, false);
    Pump();
  }
  std::string Tool(const std::vector<std::string>& argv) {
    int code = -1;
    std::string out = test::ToolOutput(argv, &code, false);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};

TEST_F(SampleEditorFiles, SaveFormatComesFromTheTypedExtensionFirst) {
  struct {
    const char* Name;
    int32_t Filter, Format;
  } cases[] = {{"a.OGG", 1, 5}, {"a.mp3", 1, 4}, {"a.Wv", 1, 3}, {"a.wav", 3, 2}, {"a.wav", 5, 2},
               {"a.wav", 1, 1}, {"a.flac", 4, 4}, {"a", 5, 5}};
  for (const auto& c : cases) EXPECT_EQ(SaveFormatOf(c.Name, c.Filter), c.Format) << c.Name << " " << c.Filter;
}

TEST_F(SampleEditorFiles, CtrlSSavesAWAVThatSoxReadsAndTheSampleTakesItsName) {
  if (test::FindProgram("soxi").empty()) GTEST_SKIP() << "sox is not installed";
  LoadSine();
  Ed->AudioModified = true;
  const std::string out = Dir.File("saved.wav");
  std::string proposed;
  AnswerSaveDialog(out, 0, &proposed);
  Keys({kVkCtrl}, 'S');
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  // The proposal is the sample's name made unique beside the file it came from.
  EXPECT_NE(proposed.find("sine_2.wav"), std::string::npos) << proposed;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(Tool({"soxi", "-r", out}), "44100");
  EXPECT_EQ(Tool({"soxi", "-c", out}), "2");
  EXPECT_EQ(Tool({"soxi", "-s", out}), "22050");
  EXPECT_EQ(Form->Sample().FileName, out);
  EXPECT_FALSE(Ed->AudioModified);
  EXPECT_EQ(Form->Caption(), "Audio editor - saved");
}

TEST_F(SampleEditorFiles, WithoutAFileNameTheDialogProposesUntitledInTheAudioFolder) {
  Form->Sample().SetLength(1000, true);
  Ed->RefreshMetrics();
  fs::create_directories(Dir.File("audio"));
  Ed->SamplesFolder = Dir.File("audio") + "/";
  std::string proposed, folder;
  headless::Script([&] {
    TFileDialogForm* f = OpenFileDialog();
    ASSERT_NE(f, nullptr);
    proposed = f->FileNameEdit->Text();
    folder = f->FolderCombo->Caption();
    f->ModalResult = mrCancel;
  });
  EXPECT_FALSE(Ed->SaveSampleAs(1));
  EXPECT_EQ(proposed, "untitled.wav");
  EXPECT_EQ(folder, Dir.File("audio"));
}

TEST_F(SampleEditorFiles, CompressedFormatsAskTheirQuestionAndTheFilesReadInTheOutsideTools) {
  for (const char* t : {"ffprobe", "ogginfo", "wvunpack", "soxi"})
    if (test::FindProgram(t).empty()) GTEST_SKIP() << t << " is not installed";
  const std::string sine = LoadSine();
  Ed->AudioModified = true;

  // MP3 at the default rate: the sample keeps its name and its modified state.
  std::string caption, text;
  const std::string mp3 = Dir.File("s.mp3");
  AnswerSaveDialog(mp3, 0);
  AnswerOptions(-10000, &caption, &text);
  Keys({kVkCtrl}, 'S');
  EXPECT_EQ(caption, "MP3 export");
  EXPECT_EQ(text, "160kbps");
  ASSERT_TRUE(fs::exists(mp3));
  EXPECT_EQ(Tool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", mp3}), "160000");
  const double seconds = std::stod(
      "0" + Tool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", mp3}));
  EXPECT_NEAR(seconds, 0.5, 0.1);
  EXPECT_EQ(Form->Sample().FileName, sine);
  EXPECT_TRUE(Ed->AudioModified);

  // Ogg at the default quality.
  const std::string ogg = Dir.File("s.ogg");
  AnswerSaveDialog(ogg, 0);
  AnswerOptions(-10000, &caption, &text);
  Keys({kVkCtrl}, 'S');
  EXPECT_EQ(caption, "Ogg Vorbis export");
  EXPECT_EQ(text, "0.50");
  ASSERT_TRUE(fs::exists(ogg));
  int code = -1;
  test::ToolOutput({"ogginfo", ogg}, &code);
  EXPECT_EQ(code, 0);

  // Lossless WavPack unpacks to the very frames.
  const std::string wv = Dir.File("s.wv"), unpacked = Dir.File("unpacked.wav");
  AnswerSaveDialog(wv, 0);
  AnswerOptions(-10000, &caption, &text);
  Keys({kVkCtrl}, 'S');
  EXPECT_EQ(caption, "WavPack export");
  EXPECT_EQ(text, "lossless");
  ASSERT_TRUE(fs::exists(wv));
  ASSERT_TRUE(test::RunTool("wvunpack", {"-q", "-y", wv, "-o", unpacked}));
  TWAVSample a, b;
  ASSERT_EQ(LoadWAVFile(a, sine), kWAVOk);
  ASSERT_EQ(LoadWAVFile(b, unpacked), kWAVOk);
  ASSERT_EQ(a.Length, b.Length);
  ASSERT_EQ(a.Channels, b.Channels);
  a.LoadMappedData();
  b.LoadMappedData();
  EXPECT_EQ(std::memcmp(a.Data, b.Data, size_t(a.Length) * 4), 0);
  EXPECT_EQ(Form->Sample().FileName, sine);

  // The WavPack type with a ".wav" name writes a compressed WAV, which renames the sample.
  TPickFormat pick("IMA");
  const std::string adpcm = Dir.File("c.wav");
  AnswerSaveDialog(adpcm, 3);
  Keys({kVkCtrl}, 'S');
  ASSERT_TRUE(fs::exists(adpcm));
  EXPECT_NE(Tool({"soxi", "-e", adpcm}).find("ADPCM"), std::string::npos);
  EXPECT_EQ(Form->Sample().FileName, adpcm);
  EXPECT_FALSE(Ed->AudioModified);
}

TEST_F(SampleEditorFiles, OptionDialogsShowTheirValuesAndKeepTheirSettingsApart) {
  {
    TMEOggOptionsForm ogg(nullptr);
    ogg.Init(Ed, 0);
    struct {
      int32_t Value;
      const char* Text;
      float Quality;
    } cases[] = {{0, "0.00", 0.0f}, {10000, "1.00", -1.0f}, {5000, "0.50", -0.5f}};
    for (const auto& c : cases) {
      ogg.BitrateWheel->SetValue(c.Value, true);
      EXPECT_EQ(ogg.BitrateLabel->Caption(), c.Text);
      EXPECT_FLOAT_EQ(ogg.GetQuality(), c.Quality);
    }
    EXPECT_EQ(ogg.Name(), "MEOggOptionsForm");
  }
  {
    TMEOggOptionsForm wv(nullptr);
    wv.Init(Ed, 1);
    EXPECT_EQ(wv.Name(), "MEWVOptionsForm");
    EXPECT_EQ(wv.Caption(), "WavPack export");
    EXPECT_EQ(wv.BitrateWheel->Value(), 25);
    struct {
      int32_t Value;
      const char* Text;
      float Quality;
    } cases[] = {{25, "lossless", 0.0f}, {24, "24bits", -24.0f}, {16, "16bits", -16.0f}, {1, "1bit", -1.0f}};
    for (const auto& c : cases) {
      wv.BitrateWheel->SetValue(c.Value, true);
      EXPECT_EQ(wv.BitrateLabel->Caption(), c.Text);
      EXPECT_FLOAT_EQ(wv.GetQuality(), c.Quality);
    }
  }
  {
    TMEMP3OptionsForm mp3(nullptr);
    mp3.Init(Ed);
    EXPECT_EQ(mp3.BitrateLabel->Caption(), "160kbps");
    EXPECT_EQ(mp3.GetBitrate(), 160);
    EXPECT_EQ(mp3.BitrateWheel->Pauses(),
              (std::vector<int32_t>{40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256}));
  }
  // An accepted word size is kept under the WavPack name only; the Ogg quality keeps its own.
  {
    TMEOggOptionsForm wv(nullptr);
    wv.Mode = 1;
    AnswerOptions(12);
    EXPECT_TRUE(RunToolForm(Ed, wv));
    EXPECT_FLOAT_EQ(wv.GetQuality(), -12.0f);
  }
  {
    TMEOggOptionsForm ogg(nullptr);
    AnswerOptions(7000);
    EXPECT_TRUE(RunToolForm(Ed, ogg));
  }
  TMEOggOptionsForm wv(nullptr), ogg(nullptr);
  wv.Init(Ed, 1);
  ogg.Init(Ed, 0);
  EXPECT_EQ(wv.BitrateWheel->Value(), 12);
  EXPECT_EQ(wv.BitrateLabel->Caption(), "12bits");
  EXPECT_EQ(ogg.BitrateWheel->Value(), 7000);
}

TEST_F(SampleEditorFiles, RegionsExportIntoTheChosenFolderWithUniqueAndHarmlessNames) {
  LoadSine();
  TWAVSample& s = Form->Sample();
  s.AddRegion("kick", 0, 4999);
  s.AddRegion("kick", 5000, 9999);
  s.AddRegion("../x", 10000, 14999);
  s.AddRegion("a/b", 15000, 19999);
  s.Regions[1].TriggerNote = 64;
  s.SetLoop(6000, 9000);
  s.RootNote = 50;
  fs::create_directories(Dir.File("exp"));
  AnswerSaveDialog(Dir.File("exp/loop.wav"), 0);
  EXPECT_EQ(Ed->ExportRegions(0), 4);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir.File("exp"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"loop - ..x.wav", "loop - ab.wav", "loop - kick.wav",
                                             "loop - kick_2.wav"}));
  EXPECT_FALSE(fs::exists(Dir.File("x.wav")));
  // For common use the loop inside a region goes along, moved to the file's start.
  TWAVSample back;
  ASSERT_EQ(LoadWAVFile(back, Dir.File("exp/loop - kick_2.wav")), kWAVOk);
  EXPECT_EQ(back.Length, 5000);
  EXPECT_EQ(back.Loop.RegionStart, 1000);
  EXPECT_EQ(back.Loop.RegionEnd, 4000);
  if (!test::FindProgram("sndfile-info").empty())
    EXPECT_NE(Tool({"sndfile-info", Dir.File("exp/loop - kick_2.wav")}).find("smpl"), std::string::npos);

  // For samplers: no loop, no cue points, the region's note as root.
  fs::create_directories(Dir.File("smp"));
  AnswerSaveDialog(Dir.File("smp/s.wav"), 0);
  EXPECT_EQ(Ed->ExportRegions(1), 4);
  TWAVSample smp;
  ASSERT_EQ(LoadWAVFile(smp, Dir.File("smp/s - kick_2.wav")), kWAVOk);
  EXPECT_LT(smp.Loop.RegionStart, 0);
  EXPECT_TRUE(smp.Regions.empty());
  EXPECT_EQ(smp.RootNote, 64);
  if (!test::FindProgram("sndfile-info").empty())
    EXPECT_EQ(Tool({"sndfile-info", Dir.File("smp/s - kick_2.wav")}).find("cue "), std::string::npos);
  EXPECT_EQ(s.RootNote, 50);
}

TEST_F(SampleEditorFiles, TheViewSavesAsAPictureWithItsInfoLine) {
  LoadSine();
  const int32_t w = Ed->EnvVisual->Width(), h = Ed->EnvVisual->Height();
  const std::string png = Dir.File("view.png");
  AnswerSaveDialog(png, 0);
  ASSERT_TRUE(Ed->SaveDisplayMenuClick());
  if (test::FindProgram("convert").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  EXPECT_EQ(Tool({"identify", "-format", "%m %w %h", png}),
            "PNG " + std::to_string(w) + " " + std::to_string(h + 18));
  // The info line's text in its colour (grey shades of its smoothed edges up to it) in the
  // band below the view.
  const std::string colours = Tool({"convert", png, "-crop", std::to_string(w) + "x18+0+" + std::to_string(h),
                                    "+repage", "-unique-colors", "txt:-"});
  int32_t brightest = -1, shades = 0;
  bool grey = true;
  for (size_t at = colours.find(": ("); at != std::string::npos; at = colours.find(": (", at + 1)) {
    int r = 0, g = 0, b = 0;
    if (std::sscanf(colours.c_str() + at, ": (%d,%d,%d)", &r, &g, &b) != 3) continue;
    grey = grey && r == g && g == b;
    brightest = std::max(brightest, r);
    ++shades;
  }
  EXPECT_TRUE(grey) << colours;
  EXPECT_NEAR(brightest, 0xE0, 4);
  EXPECT_GT(shades, 10);

  const std::string jpg = Dir.File("view.jpg");
  AnswerSaveDialog(jpg, 2);
  ASSERT_TRUE(Ed->SaveDisplayMenuClick());
  EXPECT_EQ(Tool({"identify", "-format", "%m %Q %w %h", jpg}),
            "JPEG 100 " + std::to_string(w) + " " + std::to_string(h + 18));
}

TEST_F(SampleEditorFiles, TheFileMenuOffersRegionExportOnlyWithRegions) {
  LoadSine();
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_FALSE(Ed->SaveRegionsMenu->Enabled());
  EXPECT_EQ(Ed->SaveSampleMenu->Caption(), "&Save sample as...");
  Form->Sample().AddRegion("r", 0, 100);
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_TRUE(Ed->SaveRegionsMenu->Enabled());
  // The menu's path reaches the save dialog.
  const std::string out = Dir.File("menu.wav");
  ClickMenuPath({"&File", "&Save sample as..."}, [&] { AnswerSaveDialog(out, 0); });
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(Form->Sample().FileName, out);
}

TEST_F(SampleEditorFiles, DroppedFilesReplaceOrAppendAndStayWhereTheyWere) {
  const std::string kick = SoxFile("kick.wav", {"-b", "16", "-c", "1"}, {"synth", "0.1", "sine", "60"});
  ASSERT_FALSE(kick.empty());
  const TPoint inView{Ed->EnvVisual->Width() / 2, Ed->EnvVisual->Height() / 2};
  const auto dropAt = [&](const std::string& file, std::initializer_list<uint32_t> held) {
    const TPoint p = Ed->EnvVisual->ClientToScreen(inView);
    for (uint32_t k : held) headless::Key(k, true);
    headless::DropFiles(p.X, p.Y, {file});
    Pump();
    for (uint32_t k : held) headless::Key(k, false);
    Pump();
  };
  // Shift onto the empty sample appends at frame 0 and selects the whole new audio.
  dropAt(kick, {VK_SHIFT});
  ASSERT_EQ(Form->Sample().Length, 4410);
  EXPECT_NEAR(Ed->SelStart, 0, 1e-9);
  EXPECT_NEAR(Ed->SelEnd, Ed->ContentLength, 1e-9);
  ASSERT_EQ(Form->Sample().Regions.size(), 1u);
  EXPECT_EQ(Form->Sample().Regions[0].RegionName, "kick");
  EXPECT_EQ(Form->Sample().Regions[0].RegionStart, 0);

  // A plain drop replaces the sample; the dropped file stays where it was.
  const std::string sine = LoadSine();
  THintLog log;
  std::vector<std::string>& hints = log.Hints;
  const TOnMEShowHint kept = Ed->OnShowHint;
  Ed->OnShowHint = MakeEvent<&THintLog::Show>(&log);
  EXPECT_EQ(Ed->DropEffectFor(kick, 0, inView), TMEnvEditor::kDropCopy);
  EXPECT_EQ(hints.back(), "Replace sine by kick");
  EXPECT_EQ(Ed->DropEffectFor(kick, ssShift, inView), TMEnvEditor::kDropCopy);
  EXPECT_EQ(hints.back(), "Append kick to sine");
  // State and score files never drop onto a sample.
  EXPECT_EQ(Ed->DropEffectFor(Dir.File("a.ziv"), 0, inView), TMEnvEditor::kDropNone);
  EXPECT_EQ(Ed->DropEffectFor(Dir.File("a.tnv"), 0, inView), TMEnvEditor::kDropNone);
  EXPECT_EQ(Ed->DropEffectFor(Dir.File("a.mid"), 0, inView), TMEnvEditor::kDropNone);
  EXPECT_EQ(Ed->DropEffectFor(Dir.File("a.txt"), 0, inView), TMEnvEditor::kDropNone);
  Ed->OnShowHint = kept;

  const int32_t before = Form->Sample().Length;
  dropAt(kick, {VK_SHIFT});
  EXPECT_EQ(Form->Sample().Length, before + 4410);
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "Append kick");
  dropAt(kick, {});
  EXPECT_EQ(Form->Sample().Length, 4410);
  EXPECT_EQ(Form->Sample().FileName, kick);
  EXPECT_TRUE(fs::exists(kick));
  EXPECT_TRUE(fs::exists(sine));
}

// Another program's window as the display's bridge reports it: it takes the files when told to,
// and notes whether they existed when it was asked to take them.
struct TFakeDragOut : TFileDragOut {
  bool Takes = false;
  std::vector<std::string> Files;
  int32_t Overs = 0, Ends = 0;
  bool Dropped = false, ExistedAtDrop = false;
  void DragOutBegin(const std::vector<std::string>& files, int32_t) override { Files = files; }
  bool DragOutOver(TPoint) override {
    ++Overs;
    return Takes;
  }
  bool DragOutDrop(TPoint) override {
    Dropped = true;
    ExistedAtDrop = !Files.empty() && fs::exists(Files[0]);
    return Takes;
  }
  void DragOutEnd() override { ++Ends; }
};

std::vector<std::string> WavsIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".wav") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(SampleEditorFiles, TheSelectionPulledOutOfTheViewDropsAsAWAVFileButNeverOnTheFrameItself) {
  LoadSine();
  // A window of the program that takes files, right of the editor.
  auto* other = new TForm(nullptr);
  other->SetBounds(1000, 100, 300, 300);
  auto* box = new TExtraQuickCustomControl(other);
  box->SetBounds(0, 0, 300, 300);
  box->SetParent(other);
  struct TDrops {
    std::vector<std::string> Files;
    void Dropped(TObject*, const std::vector<std::string>& files, TPoint) { Files = files; }
  } drops;
  box->SetOnDropFiles(MakeEvent<&TDrops::Dropped>(&drops));
  other->Show();
  Pump();
  const std::string folder = RecordingsFolder();
  const TPoint otherAt = box->ClientToScreen({150, 150});
  const TPoint viewAt = Ed->EnvVisual->ClientToScreen({Ed->EnvVisual->Width() / 4, Ed->EnvVisual->Height() / 2});
  const TPoint nowhere{1700, 900};
  TFakeDragOut bridge;
  struct TCase {
    const char* Name;
    TPoint Drop;
    bool Bridge, Takes;
    bool Written, Delivered;
  } cases[] = {{"onto a window of the program", otherAt, false, false, true, true},
               {"back onto the frame's own view", viewAt, false, false, false, false},
               {"onto nothing", nowhere, false, false, false, false},
               {"onto another program that takes files", nowhere, true, true, true, false},
               {"onto another program that refuses them", nowhere, true, false, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& f : WavsIn(folder)) fs::remove(f);
    drops.Files.clear();
    bridge = TFakeDragOut{};
    bridge.Takes = c.Takes;
    TFileDragOut* kept = SetFileDragOut(c.Bridge ? &bridge : nullptr);
    int32_t first = 0, last = 0;
    bool draggingSeen = false, refusedWhileDragging = false;
    PullSelectionOut(c.Drop, first, last, [&] {
      draggingSeen = Ed->DraggingWAV();
      refusedWhileDragging = Ed->DropEffectFor(Dir.File("kick.wav"), 0, {10, 10}) == TMEnvEditor::kDropNone;
    });
    SetFileDragOut(kept);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_TRUE(draggingSeen);
    EXPECT_TRUE(refusedWhileDragging) << "the frame's own selection never drops on it";
    EXPECT_FALSE(Ed->DraggingWAV());
    EXPECT_NEAR(Ed->SelStart, Ed->ContentLength / 4, 1e-9) << "the selection stays where it was grabbed";
    const std::vector<std::string> written = WavsIn(folder);
    ASSERT_EQ(written.size(), c.Written ? 1u : 0u);
    if (c.Bridge) {
      EXPECT_GT(bridge.Ends, 0);
    }
    if (c.Bridge && c.Takes) {
      EXPECT_TRUE(bridge.Dropped);
      EXPECT_TRUE(bridge.ExistedAtDrop) << "written before the other program is told of the drop";
      EXPECT_GT(bridge.Overs, 0);
    }
    if (c.Delivered) {
      ASSERT_EQ(drops.Files.size(), 1u);
      EXPECT_EQ(drops.Files[0], written[0]);
    } else {
      EXPECT_TRUE(drops.Files.empty());
    }
    if (!c.Written) continue;
    EXPECT_EQ(fs::path(written[0]).filename().string(), "sine.wav");
    EXPECT_EQ(Tool({"soxi", "-s", written[0]}), std::to_string(last - first + 1));
    EXPECT_EQ(Tool({"soxi", "-r", written[0]}), "44100");
    EXPECT_EQ(Tool({"soxi", "-c", written[0]}), "2");
    fs::remove(written[0]);
  }
  delete other;
}

TEST_F(SampleEditorFiles, DraggedOutAudioTakesTheAmpEnvelopesOnlyWhenTheDropLands) {
  LoadSine();
  auto* other = new TForm(nullptr);
  other->SetBounds(1000, 100, 300, 300);
  auto* box = new TExtraQuickCustomControl(other);
  box->SetBounds(0, 0, 300, 300);
  box->SetParent(other);
  struct TDrops {
    std::vector<std::string> Files;
    void Dropped(TObject*, const std::vector<std::string>& files, TPoint) { Files = files; }
  } drops;
  box->SetOnDropFiles(MakeEvent<&TDrops::Dropped>(&drops));
  other->Show();
  Pump();
  const std::string folder = RecordingsFolder();
  struct TCase {
    const char* Name;
    TPoint Drop;
    bool Lands;
  } cases[] = {{"onto nothing", {1700, 900}, false},
               {"onto a window of the program", box->ClientToScreen({150, 150}), true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& f : WavsIn(folder)) fs::remove(f);
    // The volume envelope at a quarter all along: half the level once mixed in.
    Ed->SelectAmpEnvelope(1);
    TVolMap& volume = *Ed->VolMaps.Map(1);
    Ed->BeginUpdate(MEUpdate_Points);
    for (TMEnvPoint& p : volume.Points) p.Value = 0.25f;
    volume.Recalculate();
    Ed->EndUpdate(true);
    // Back to audio editing, where the selection is grabbed; the envelope stays as it is.
    Ed->SelectAmpEnvelope(-1);
    ASSERT_EQ(Ed->VolMaps.AllDefault(kAmpMixdownMaps), 0);
    const TWAVSample& s = Form->Sample();
    std::vector<float> before(size_t(s.Length));
    for (int32_t i = 0; i < s.Length; ++i) before[size_t(i)] = s.GetValue(i, 0);
    // The history's newest entries, by text.
    const auto mixdowns = [&] {
      int32_t n = 0;
      for (int32_t i = 0; i < Ed->UndoCount(); ++i)
        if (Ed->UndoItemAt(i) && Ed->UndoItemAt(i)->Description == "mixdown amp envelopes") ++n;
      return n;
    };
    const int32_t mixdownsBefore = mixdowns();
    int32_t first = 0, last = 0;
    PullSelectionOut(c.Drop, first, last, nullptr);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    const std::vector<std::string> written = WavsIn(folder);
    ASSERT_EQ(written.size(), c.Lands ? 1u : 0u);
    if (!c.Lands) {
      // Nothing dropped: the audio, the envelope and the history are as they were.
      EXPECT_EQ(mixdowns(), mixdownsBefore);
      EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpMixdownMaps), 0);
      for (int32_t i : {0, first, (first + last) / 2, last}) EXPECT_EQ(s.GetValue(i, 0), before[size_t(i)]) << i;
      continue;
    }
    // Landed: mixed in with its own undo step, and the file carries the halved audio.
    EXPECT_EQ(mixdowns(), mixdownsBefore + 1);
    EXPECT_EQ(Ed->UndoItemAt(0)->Description, "mixdown amp envelopes");
    EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpMixdownMaps), 2);
    ASSERT_EQ(drops.Files.size(), 1u);
    TWAVSample file;
    ASSERT_EQ(LoadSampleFile(file, written[0]), 0);
    ASSERT_EQ(file.Length, last - first + 1);
    for (int32_t k : {0, (last - first) / 3, last - first}) {
      EXPECT_NEAR(s.GetValue(first + k, 0), before[size_t(first + k)] * 0.5f, 1e-6) << k;
      EXPECT_NEAR(file.GetValue(k, 0), before[size_t(first + k)] * 0.5f, 1.0 / 32768) << k;
    }
    fs::remove(written[0]);
  }
  delete other;
}

TEST_F(SampleEditorFiles, AFileDroppedWithCtrlOntoTheSelectionGoesToTheDrumStretcher) {
  const std::string kick = SoxFile("kick.wav", {"-b", "16", "-c", "1"}, {"synth", "0.1", "sine", "60"});
  ASSERT_FALSE(kick.empty());
  LoadSine();
  Ed->SetSelection(Ed->ContentLength / 4, Ed->ContentLength / 2);
  const int32_t length = Form->Sample().Length;
  int32_t variant = -1;
  std::string caption;
  bool hasReplacement = false;
  headless::ClearScript();
  headless::Script([&] {
    auto* t = dynamic_cast<TMEDrumStretchToolForm*>(ActiveToolForm);
    ASSERT_NE(t, nullptr) << "the drum stretcher opened";
    variant = t->Variant;
    caption = t->Caption();
    hasReplacement = t->Replacement != nullptr;
    t->ModalResult = mrCancel;
  });
  const TPoint p = Ed->EnvVisual->ClientToScreen({int32_t(Ed->TimeToX(Ed->ContentLength * 3 / 8)), 30});
  headless::Key(VK_CONTROL, true);
  headless::DropFiles(p.X, p.Y, {kick});
  Pump();
  headless::Key(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(variant, 2) << "the drop variant";
  EXPECT_TRUE(hasReplacement) << "holding the dropped file's audio";
  EXPECT_FALSE(caption.empty());
  EXPECT_EQ(Form->Sample().Length, length) << "cancelled: the sample is unchanged";
  EXPECT_EQ(Form->Sample().FileName.substr(Form->Sample().FileName.find_last_of('/') + 1), "sine.wav");
  EXPECT_TRUE(fs::exists(kick));
}

TEST_F(SampleEditorFiles, ClosingOverChangesOffersTheSaveDialog) {
  Form->Sample().SetLength(4410, true);
  Ed->RefreshMetrics();
  Ed->AudioModified = true;
  test::TScriptedMsgBox box;
  box.Answers = {IDYES, IDYES};
  // A sample without a WAV file of its own: the save dialog asks where; cancelled, it stays.
  headless::Script([] {
    if (TFileDialogForm* f = OpenFileDialog()) f->ModalResult = mrCancel;
  });
  EXPECT_FALSE(Form->CloseQuery());
  ASSERT_EQ(box.Shown.size(), 1u);
  // The program's other save questions' caption, the question once below it.
  EXPECT_EQ(box.Shown[0].rfind("Confirm|Save changes to ", 0), 0u) << box.Shown[0];
  const std::string out = Dir.File("kept.wav");
  AnswerSaveDialog(out, 0);
  EXPECT_TRUE(Form->CloseQuery());
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(Ed->AudioModified);
}

// Amp envelopes not mixed in are changes of their own: closing asks, and Yes writes the file
// with them mixed in, as Save as does.
TEST_F(SampleEditorFiles, ClosingWithYesSavesTheAmpEnvelopesMixedIn) {
  const std::string sine = LoadSine();
  ASSERT_FALSE(Ed->AudioModified);
  const TWAVSample& s = Form->Sample();
  const int32_t at = s.Length / 3;
  const float before = s.GetValue(at, 0);
  ASSERT_NE(before, 0.f);
  Ed->SelectAmpEnvelope(1);
  TVolMap& volume = *Ed->VolMaps.Map(1);
  Ed->BeginUpdate(MEUpdate_Points);
  for (TMEnvPoint& p : volume.Points) p.Value = 0.25f;
  volume.Recalculate();
  Ed->EndUpdate(true);
  Ed->SelectAmpEnvelope(-1);
  test::TScriptedMsgBox box;
  box.Answers = {IDCANCEL, IDYES};
  EXPECT_FALSE(Form->CloseQuery());
  ASSERT_EQ(box.Shown.size(), 1u) << "an envelope alone is a change";
  EXPECT_TRUE(Form->CloseQuery());
  ASSERT_EQ(box.Shown.size(), 2u);
  TWAVSample file;
  ASSERT_EQ(LoadSampleFile(file, sine), 0);
  EXPECT_NEAR(file.GetValue(at, 0), before * 0.5f, 1.0 / 32768);
  EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpMixdownMaps), 2);
  // Saved: closing asks nothing more.
  EXPECT_TRUE(Form->CloseQuery());
  EXPECT_EQ(box.Shown.size(), 2u);
}

// Damaged copies of a sox WAV opened in the editor: cut short, or with a header claiming far
// more data than the file holds, they open with what they hold and say they are damaged; one
// whose format names no channel and no rate is refused as damaged; the whole file says nothing.
TEST_F(SampleEditorFiles, DamagedWAVFilesSayTheyAreDamaged) {
  const std::string whole = SoxFile("whole.wav", {"-b", "16", "-c", "2"}, {"synth", "0.5", "sine", "440"});
  ASSERT_FALSE(whole.empty());
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t data = bytes.find("data");
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(fmt, std::string::npos);
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string b = bytes;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  std::string noFormat = bytes;
  std::memset(&noFormat[fmt + 10], 0, 6);  // channels and rate
  struct TCase {
    const char* Name;
    std::string Bytes;
    int32_t Frames;  // -1: refused
    const char* Word;
  } const cases[] = {
      {"whole", bytes, int32_t((bytes.size() - data - 8) / 4), nullptr},
      {"cut to 3000 bytes", bytes.substr(0, 3000), int32_t((3000 - data - 8) / 4), "Warning|"},
      {"a header claiming 2 GB", withU32(data + 4, 2000000000u), int32_t((bytes.size() - data - 8) / 4), "Warning|"},
      {"no channels at 0 Hz", noFormat, -1, "Error|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Dir.File(std::string(c.Name) + ".wav");
    std::ofstream(file, std::ios::binary) << c.Bytes;
    test::TScriptedMsgBox box;
    const bool opened = Form->OpenFile(file);
    EXPECT_EQ(opened, c.Frames >= 0);
    EXPECT_EQ(Form->Sample().Length, std::max(c.Frames, 0));
    // A refused file leaves no name in the caption, as if it had opened.
    EXPECT_EQ(Form->Caption(), c.Frames < 0 ? std::string("Audio editor") : "Audio editor - " + std::string(c.Name));
    if (!c.Word) {
      EXPECT_TRUE(box.Shown.empty());
      continue;
    }
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].rfind(c.Word, 0), 0u) << box.Shown[0];
    EXPECT_NE(box.Shown[0].find("damaged"), std::string::npos) << box.Shown[0];
  }
}

// A save in a compressed format that writes no file says so, as the WAV save does.
TEST_F(SampleEditorFiles, ACompressedSaveThatFailsSaysSo) {
  LoadSine();
  for (const char* ext : {".wv", ".mp3", ".ogg"}) {
    SCOPED_TRACE(ext);
    // Nobody, root neither, creates a file in the kernel's folder.
    const std::string target = std::string("/sys/kwtest-unwritable") + ext;
    test::TScriptedMsgBox box;
    AnswerSaveDialog(target, 0);
    AnswerOptions(-10000);
    Keys({kVkCtrl}, 'S');
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_NE(box.Shown[0].find("Failed saving."), std::string::npos) << box.Shown[0];
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(SampleEditorFiles, TheSnapButtonOpensAtSnapAndNaturalScaleShowsTheSpectrum) {
  Form->Sample().SetLength(44100, true);
  Ed->RefreshMetrics();
  // The right button of the snap and regions buttons opens the menu at their options.
  for (TQuickBtn* b : {Ed->SnapBtn, Ed->ViewPointsBtn}) {
    TMenuItem* root = nullptr;
    headless::Script([&] {
      if (TQuickPopupMenu* m = GetOpenQuickPopup(); m && m->TopWindow()) root = m->TopWindow()->ShownItem();
      CloseOpenQuickPopup();
    });
    const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
    headless::Click(p.X, p.Y, 1);
    Pump();
    EXPECT_EQ(root, b == Ed->SnapBtn ? Ed->SnapMenu : Ed->ViewMenu);
  }
  // The button's hint names the snapping chosen.
  EXPECT_EQ(Ed->SnapBtn->Hint(), "|^dSnap to grid");
  ClickMenuPath({"&Snap", "Snap to zero-crossing"});
  EXPECT_EQ(Ed->SnapMode, 3);
  EXPECT_EQ(Ed->SnapBtn->Hint(), "|^dSnap to zero-crossing");

  // "Natural scale" from the waveform view switches to the spectrum on that scale; N again
  // switches the scale back.
  ASSERT_EQ(Ed->ViewMode, 0);
  const bool natural = Ed->SpecNaturalScale;
  ClickMenuPath({"&View", "Natural scale"});
  EXPECT_EQ(Ed->ViewMode, 1);
  EXPECT_NE(Ed->SpecNaturalScale, natural);
  Keys({}, 'N');
  EXPECT_EQ(Ed->SpecNaturalScale, natural);
  Keys({}, 'N');
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_EQ(Ed->ViewNaturalMenu->Checked(), Ed->SpecNaturalScale);
  Ed->SpecNaturalScale = natural;
}

}  // namespace
}  // namespace kw
