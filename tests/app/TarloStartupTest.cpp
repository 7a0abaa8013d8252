// The start of the engine in this process, each case in a child process of its own: an
// engine starts only once per process.
#include "app/TarloStartup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>
#include <new>

#include "app/TarloInstance.h"
#include "core/DebugLog.h"
#include "core/QuickRegIniFile.h"
#include "core/SysTools.h"
#include "core/TitleWindow.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/CommandLine.h"
#include "platform/HandOff.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/WinHeadless.h"
#include "song/SongContainers.h"
#include "song/SongClock.h"
#include "song/TemplateItems.h"
#include "song/NoteRecChannel.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class TRecordHost final : public THostRecord {
 public:
  int32_t Notify(int32_t, int32_t, int32_t) override { return 0; }
  void MIDIOut(uint32_t, int32_t) override {}
};

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

// Counts what the start asks of the title window.
class TCountingTitle final : public TTitleWindowPresenter {
 public:
  bool LoadSkinBitmap(const std::string&, int32_t& w, int32_t& h) override {
    w = 300, h = 100;
    return true;
  }
  void ScreenSize(int32_t& w, int32_t& h) override { w = 1920, h = 1080; }
  double DisplayScale() override { return 1; }
  void Show(const TAboutForm&) override { ++Shows; }
  void EndDrag() override { ++Ends; }
  int32_t Shows = 0, Ends = 0;
};

struct TSplashCase {
  const char* Name;
  uint32_t Flags;
  std::vector<std::string> CommandLine;
  bool SplashSetting;
  bool Title, Sound;
};

TEST(TarloStartup, TitleWindowAndStartSoundFollowFlagsSettingAndSwitch) {
  const TSplashCase cases[] = {
      {"plain hosted start", kHostFlagHosted, {"host"}, true, true, true},
      {"flags 4 + 8", kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound, {"host"}, true, false, false},
      {"no-splash switch in any case", kHostFlagHosted, {"host", "/nosplash"}, true, false, true},
      {"setting off", kHostFlagHosted | kHostFlagNoStartSound, {"host"}, false, false, false},
  };
  for (const auto& c : cases) {
    test::TScopedSettingsFile settings;
    auto r = test::RunInChild([&] {
      SetCommandLineForTest(c.CommandLine);
      if (!c.SplashSetting) {
        CreateSettingsStore();
        SettingsStore->WriteBool("General\\MIDIForm", "SplashBox", false);
        FreeSettingsStore();
      }
      TCountingTitle title;
      SetTitleWindowPresenter(&title);
      TRecordHost host;
      host.Flags = c.Flags;
      TTarloComInstance* instance = nullptr;
      CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
      CHECK(instance == EngineInstance);
      // Shown during the start and gone at its end.
      CHECK(title.Shows == (c.Title ? 1 : 0));
      CHECK(title.Ends == title.Shows);
      CHECK(!TitleWindowShown());
      CHECK(StartSoundRequested == c.Sound);
      instance->Release();
      return std::string();
    });
    EXPECT_EQ(r.Failure, "") << c.Name << "\n" << r.StdErr;
  }
}

struct TRefusalCase {
  const char* Name;
  int32_t Version;
  uint32_t Flags;
  uint32_t ClearFeatures;  // processor features taken away
  std::vector<std::string> CommandLine;
  int32_t Result;
  const char* Message;  // expected on standard error, empty for none
};

TEST(TarloStartup, RefusalsAndSetupSwitches) {
  const TRefusalCase cases[] = {
      {"version before processor", 1, kHostFlagHosted, 1u << cfCMOV, {"p"}, kTarloVersionMismatch,
       "[Error] This version of Veldane doesn't match."},
      {"no conditional moves", 0, kHostFlagHosted, 1u << cfCMOV, {"p"}, kTarloNotStarted,
       "[Error] This CPU is not supported (might be too old)."},
      {"standalone without SSE2", 0, 0, 1u << cfSSE2, {"p"}, kTarloNotStarted,
       "requires your CPU to support MMX, SSE1 & SSE2"},
      {"hosted needs no SSE2 check", 0, kHostFlagHosted | kHostFlagNoSplash, 1u << cfSSE2, {"p"}, kTarloStarted, ""},
      {"setup switch", 0, 0, 0, {"p", "/SETUP"}, kTarloNotStarted, ""},
      {"reset switch among files", 0, 0, 0, {"p", "/Reset"}, kTarloNotStarted, ""},
  };
  for (const auto& c : cases) {
    test::TScopedSettingsFile settings;
    test::TScopedHome home;  // the setup switches write desktop files
    test::TTempDir runtime;
    test::TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    auto r = test::RunInChild([&] {
      SetCommandLineForTest(c.CommandLine);
      CPUFeatures &= ~c.ClearFeatures;
      TRecordHost host;
      host.Version = c.Version;
      host.Flags = c.Flags;
      TTarloComInstance* instance = reinterpret_cast<TTarloComInstance*>(1);
      int32_t result = CreateTarloInstance(&host, &instance);
      CHECK(result == c.Result);
      if (result != kTarloStarted) {
        CHECK(instance == nullptr);
        CHECK(EngineInstance == nullptr);
        CHECK(InstanceCount == 0);
      } else {
        instance->Release();
      }
      return std::string();
    });
    EXPECT_EQ(r.Failure, "") << c.Name << "\n" << r.StdErr;
    if (*c.Message) {
      EXPECT_NE(r.StdErr.find(c.Message), std::string::npos) << c.Name << "\n" << r.StdErr;
    }
  }
}

// At the reset's question, whether the normal setup had already written its settings. The
// start holds its settings until it is over, so they are read as the program sees them, not
// from the file.
bool gSetupBeforeReset = false;
int32_t gBoxCount = 0;
int32_t AnswerResetNo(const std::string&, const std::string& body, uint32_t) {
  ++gBoxCount;
  if (body.find("will be reset") != std::string::npos) {
    gSetupBeforeReset = !TQuickRegIniFile(SettingsKeyPath).ReadString("General", "Program location", "").empty();
  }
  return IDNO;
}

// Standalone starts that end before any window: two setup switches run in their fixed order
// (not the command line's); a file for a program already running is handed to it, also when
// a switch came with it; a switch first hands over no name.
TEST(TarloStartup, SetupSwitchesRunInTheirOrderAndAFileGoesToTheRunningProgram) {
  test::TScopedSettingsFile settings;
  test::TScopedHome home;
  test::TTempDir runtime;
  test::TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
  const std::string launcher = home.Path() + "/veldane";
  { std::ofstream(launcher) << "#!/bin/sh\n"; }
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  auto r = test::RunInChild([&] {
    SetMessageBoxPresenter(AnswerResetNo);
    SetCommandLineForTest({launcher, "/RESET", "/setup"});
    TRecordHost host;
    CHECK(CreateTarloInstance(&host, nullptr) == kTarloNotStarted);
    CHECK(gSetupBeforeReset);
    CHECK(gBoxCount == 1);
    CHECK(MainForm == nullptr && EngineInstance == nullptr);
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
  // Held through the start, the setup's settings reach the file when the start ends.
  ResetRegistryCache();
  EXPECT_EQ(TQuickRegIniFile(SettingsKeyPath).ReadString("General", "Program location", ""), launcher);

  // A switch first is no file: the running program gets no name to open.
  const struct {
    std::vector<std::string> Line;
    std::string Sent;
  } starts[] = {{{launcher, "song.kwp"}, std::filesystem::absolute("song.kwp").string()},
                {{launcher, "song.kwp", "/Setup"}, std::filesystem::absolute("song.kwp").string()},
                {{launcher, "/BMP", "song.kwp"}, ""},
                {{launcher, home.Path() + "/veldane"}, launcher}};
  for (const auto& start : starts) {
    const auto& line = start.Line;
    const auto& sent = start.Sent;
    auto handed = test::RunInChild([&] {
      std::mutex lock;
      std::vector<std::pair<uint32_t, std::string>> got;
      THandOffListener running;
      CHECK(running.Start([&](uint32_t word, const std::string& bytes) {
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(word, bytes);
      }));
      SetCommandLineForTest(line);
      TRecordHost host;
      CHECK(CreateTarloInstance(&host, nullptr) == kTarloAlreadyRunning);
      CHECK(MainForm == nullptr && EngineInstance == nullptr && InstanceCount == 0);
      running.Stop();
      CHECK(got.size() == 1);
      CHECK(got[0].first == 10);
      CHECK(got[0].second == sent + '\0');
      return std::string();
    });
    EXPECT_EQ(handed.Failure, "") << line.size() << "\n" << handed.StdErr;
  }
}

// The template items a start makes: a note two steps long with the default values, a bar-long
// copy and the playlist's template clip without a reference.
TEST(TarloStartup, TheTemplateItemsComeFromTheDefaults) {
  test::TScopedSettingsFile settings;
  auto r = test::RunInChild([&] {
    SetCommandLineForTest({"host"});
    TRecordHost host;
    host.Flags = kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound;
    TTarloComInstance* instance = nullptr;
    CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
    CHECK(SongPPQ == 96);
    const TPLEvent& t = TemplateItems[0];
    CHECK(t.Pos == 0 && t.Id() == 0 && t.Key == 0);
    CHECK(t.Length == 48);
    CHECK(t.FinePitch == 120 && t.Release == 64);
    CHECK(t.Pan == 64 && t.Velocity == 100 && t.ModX == 128 && t.ModY == 128);
    CHECK(t.StartOffsetF() == -1.0f && t.EndOffsetF() == -1.0f);
    CHECK(TemplateItems[1].Length == 384 && TemplateItems[1].Velocity == 100);
    CHECK(TemplateItems[2].Id() == -1 && TemplateItems[2].Length == 48);
    CHECK(TemplateItems[3].Length == 48 && TemplateItems[4].Id() == 0);
    // The debug log names the program and its version.
    bool named = false;
    for (const std::string& line : DebugLogLines()) named = named || line == "Veldane 12 " KW_VERSION_TEXT;
    CHECK(named);
    // Three days of the year show a text of their own; the others leave the hint bar alone.
    MainForm->ShowHintText("plain");
    ShowDedication(6, 4);
    CHECK(MainForm->HintText() == "plain");
    for (auto [month, day] : {std::pair{6, 3}, std::pair{12, 5}, std::pair{2, 16}}) {
      MainForm->ShowHintText("plain");
      ShowDedication(month, day);
      CHECK(MainForm->HintText() != "plain");
    }
    instance->Release();
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

// The folder keys reach the environment in their own letter case, without trailing slash;
// the shared one only when the shared paths name a folder.
TEST(TarloStartup, FolderKeysReachTheEnvironment) {
  test::TScopedSettingsFile settings;
  auto r = test::RunInChild([&] {
    ResolveProgramFolders();
    unsetenv("QmSharedData");
    SetFolderKeyVariables();
    CHECK(getenv("VeldaneData") && std::string(getenv("VeldaneData")) == ProgramFolders.Program + "Data");
    CHECK(getenv("QmSharedData") == nullptr);
    {
      TRegistry reg;
      CHECK(reg.OpenKey("Software\\Quillmark\\Shared\\Paths", true));
      reg.WriteString("Shared Data", " /srv/Qm Shared/Data/ ");
    }
    SetFolderKeyVariables();
    CHECK(getenv("QmSharedData") && std::string(getenv("QmSharedData")) == "/srv/Qm Shared/Data");
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

// A switch of another type in the settings file counts as missing: the start goes on with its
// default (the title window shows).
TEST(TarloStartup, AMistypedSettingGivesItsDefault) {
  test::TScopedSettingsFile settings;
  auto r = test::RunInChild([&] {
    SetCommandLineForTest({"host"});
    {
      TRegistry reg;
      CHECK(reg.OpenKey("Software\\Quillmark\\Veldane 12\\General\\MIDIForm", true));
      const uint8_t one = 1;
      reg.WriteBinaryData("SplashBox", &one, 1);
    }
    TCountingTitle title;
    SetTitleWindowPresenter(&title);
    TRecordHost host;
    host.Flags = kHostFlagHosted | kHostFlagNoStartSound;
    TTarloComInstance* instance = nullptr;
    CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
    CHECK(title.Shows == 1);
    CHECK(SongPlaylist != nullptr);
    instance->Release();
    CHECK(SongPlaylist == nullptr && RecordedNotes == nullptr);  // Release frees the song's containers
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

// A presenter whose picture cannot be had for want of memory.
class TFailingTitle final : public TTitleWindowPresenter {
 public:
  bool LoadSkinBitmap(const std::string&, int32_t&, int32_t&) override { throw std::bad_alloc(); }
  void ScreenSize(int32_t& w, int32_t& h) override { w = 1920, h = 1080; }
  double DisplayScale() override { return 1; }
  void Show(const TAboutForm&) override {}
  void EndDrag() override {}
};

// An error in the middle of the start ends it with result 1 and a message; what was made is
// freed and the run's temporary folder removed, hosted and standalone alike.
TEST(TarloStartup, AnErrorDuringTheStartEndsItCleanly) {
  for (uint32_t flags : {kHostFlagHosted | kHostFlagNoStartSound, 0u}) {
    test::TScopedSettingsFile settings;
    test::TTempDir runtime;
    test::TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    auto r = test::RunInChild([&] {
      SetCommandLineForTest({"p"});
      TFailingTitle title;
      SetTitleWindowPresenter(&title);
      TRecordHost host;
      host.Flags = flags;
      TTarloComInstance* instance = reinterpret_cast<TTarloComInstance*>(1);
      CHECK(CreateTarloInstance(&host, &instance) == kTarloNotStarted);
      CHECK(instance == nullptr);
      CHECK(EngineInstance == nullptr);
      CHECK(MainForm == nullptr);
      CHECK(std::filesystem::is_empty(runtime.Path()));  // the run's folder is gone
      return std::string();
    });
    EXPECT_EQ(r.Failure, "") << flags << "\n" << r.StdErr;
    EXPECT_NE(r.StdErr.find("[Error] Veldane could not be started."), std::string::npos) << r.StdErr;
  }
}

// What a standalone start's loop finds once it is idle: whether the piano roll's menu offers
// "Import wallpaper" and, when it does, how many notes choosing it adds to the roll.
struct TWallpaperImportSeen {
  bool Idle = false, Shown = false;
  int32_t NotesAdded = -1;
};

void LookAtWallpaperImport(void* data, TObject*, bool& done) {
  auto& seen = *static_cast<TWallpaperImportSeen*>(data);
  done = true;
  if (seen.Idle || !MainForm || !EditorMenus) return;
  seen.Idle = true;
  // The piano roll of a channel of its own, by the main menu's "Piano roll".
  TPublicChannel* channel = AddChannel(-1, 0);
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == channel);
  MainForm->ViewPRMenuClick(nullptr);
  TEventEditForm* roll = LastPianoRollForm;
  if (roll) {
    EditorMenus->PrepareFor(roll, true);
    TMenuItem* item = EditorMenus->EEMenu->Items()->Find("Import wallpaper");
    seen.Shown = item && item->Visible();
    if (seen.Shown && roll->GridNotes) {
      // One bright run on the wallpaper's first row: one note.
      TDIBmp& wallpaper = MainForm->WorkPanel->WallPaper();
      wallpaper.SetSizeAndDepth(4, 1, 32);
      wallpaper.FillRect({0, 0, 4, 1}, 0xFF000000u, 256);
      wallpaper.FillRect({1, 0, 3, 1}, 0xFFFF0000u, 256);
      const int32_t before = roll->GridNotes->Count;
      item->Click();
      seen.NotesAdded = roll->GridNotes->Count - before;
    }
  }
  Application->Terminate();
}

// "/BMP" on a standalone start's command line, exactly so written, shows the piano roll's
// "Import wallpaper"; without it, or written in lower case, the item stays hidden.
TEST(TarloStartup, TheBMPSwitchShowsThePianoRollsWallpaperImport) {
  const struct {
    std::vector<std::string> Line;
    bool Shown;
  } cases[] = {{{"p", "/BMP"}, true}, {{"p"}, false}, {{"p", "/bmp"}, false}};
  for (const auto& c : cases) {
    test::TScopedSettingsFile settings;
    test::TScopedHome home;
    test::TTempDir runtime;
    test::TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    auto r = test::RunInChild([&] {
      headless::Install();
      headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
      SetCommandLineForTest(c.Line);
      InitForms();
      TWallpaperImportSeen seen;
      Application->OnIdle = TIdleEvent{LookAtWallpaperImport, &seen};
      TRecordHost host;
      host.Flags = kHostFlagNoSplash | kHostFlagNoStartSound;
      CHECK(CreateTarloInstance(&host, nullptr) == kTarloStarted);
      CHECK(seen.Idle);
      CHECK(seen.Shown == c.Shown);
      CHECK(seen.NotesAdded == (c.Shown ? 1 : -1));
      return std::string();
    });
    EXPECT_EQ(r.Failure, "") << c.Line.back() << "\n" << r.StdErr;
  }
}

}  // namespace
}  // namespace kw
