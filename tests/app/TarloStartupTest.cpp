// The start of the engine in this process, each case in a child process of its own: an
// engine starts only once per process.
#include "app/TarloStartup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "app/TarloInstance.h"
#include "core/QuickRegIniFile.h"
#include "core/SysTools.h"
#include "core/TitleWindow.h"
#include "platform/CommandLine.h"
#include "platform/Registry.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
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
      TRecordHost host;
      host.Flags = c.Flags;
      TTarloComInstance* instance = nullptr;
      CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
      CHECK(instance == EngineInstance);
      CHECK(TitleWindowShown() == c.Title);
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
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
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
    unsetenv("XDG_RUNTIME_DIR");
  }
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
    TRecordHost host;
    host.Flags = kHostFlagHosted | kHostFlagNoStartSound;
    TTarloComInstance* instance = nullptr;
    CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
    CHECK(TitleWindowShown());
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
  void Show(TAboutForm&) override {}
  void EndDrag(TAboutForm&) override {}
};

// An error in the middle of the start ends it with result 1 and a message; what was made is
// freed and the run's temporary folder removed, hosted and standalone alike.
TEST(TarloStartup, AnErrorDuringTheStartEndsItCleanly) {
  for (uint32_t flags : {kHostFlagHosted | kHostFlagNoStartSound, 0u}) {
    test::TScopedSettingsFile settings;
    test::TTempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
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
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace kw
