// Deep probes of VST 2 plugins, each in a scanner process of its own; scans of plugin folders,
// the database they store and the plugins located through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/PluginHolderFixture.h"
#include "engine/PluginScanner.h"
#include "engine/vst/VstTestSupport.h"
#include "core/AllTools.h"
#include "engine/EngineServices.h"
#include "engine/NativePlugin.h"
#include "engine/PluginDatabase.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/WinClock.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class PluginProbes : public ::testing::Test, public test::TPluginFolders {
 protected:
  void SetUp() override {
    fs::create_directories(Program.File("System/Tools/PluginScanner"));
    fs::copy_file(KW_SCANNER_PROGRAM, Program.File("System/Tools/PluginScanner/PluginScanner"));
  }
};

TEST_F(PluginProbes, OnlyPluginsThatOpenCleanlyGiveEntries) {
  struct Case {
    std::string Variant;
    std::vector<std::string> Names;
  } cases[] = {
      {"Effect", {"Kw Test Effect"}}, {"Crashing", {}},  {"Synth", {"Kw Test Synth"}},
      {"Hanging", {}},                {"Quitting", {}},  {"Shell", {"Alpha", "Beta", "Gamma"}},
  };
  for (const Case& c : cases) {
    std::vector<TPluginScanResult> entries;
    // Only the plugin that hangs waits for the limit, so only its limit is short: a probe
    // process starting on a busy machine may take seconds.
    const bool ok = ProbeVSTFile(test::VstTestPlugin(c.Variant), entries, c.Variant == "Hanging" ? 3000 : 30000);
    EXPECT_EQ(ok, !c.Names.empty()) << c.Variant;
    ASSERT_EQ(entries.size(), c.Names.size()) << c.Variant;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].Name, c.Names[i]);
      EXPECT_TRUE(entries[i].Scanned);
      EXPECT_EQ(entries[i].Files[2], test::VstTestPlugin(c.Variant));
    }
    if (c.Variant == "Synth") EXPECT_EQ(entries[0].Kind, 4);
    if (c.Variant == "Shell") EXPECT_EQ(entries[1].Magic, 102);
  }
}

TEST_F(PluginProbes, TheInstalledEqualiserIsDescribedAsTheWrapperReadsIt) {
  const std::string eq = "/usr/lib/vst/3BandEQ-vst.so";
  if (!fs::exists(eq)) GTEST_SKIP() << "the installed equaliser is missing";
  std::vector<TPluginScanResult> entries;
  ASSERT_TRUE(ProbeVSTFile(eq, entries));
  ASSERT_EQ(entries.size(), 1u);
  test::TRecordingHost host;
  auto direct = test::LoadVst(eq, &host);
  ASSERT_TRUE(direct->Effect);
  EXPECT_EQ(entries[0].NumInputs, direct->Effect->numInputs);
  EXPECT_EQ(entries[0].NumOutputs, direct->Effect->numOutputs);
  EXPECT_EQ(entries[0].Category, direct->GetCategoryText());
  EXPECT_EQ(entries[0].Magic, 0);  // only a shell's sub-plugins are named by ID
  EXPECT_FALSE(entries[0].Name.empty());
}

// ---- Scans of plugin folders, the database they store, and locating by name and ID ----------

class PluginScans : public PluginProbes {
 protected:
  void SetUp() override {
    PluginProbes::SetUp();
    if (const char* v = std::getenv("VST_PATH")) SavedVstPath = v;
    unsetenv("VST_PATH");
    Home = std::make_unique<test::TScopedHome>();
    Vst = Home->Path() + "/.vst/";
    fs::create_directories(Vst);
    Folders = DatabaseFolders(ProgramRoot());
  }
  void TearDown() override {
    Home.reset();
    if (!SavedVstPath.empty()) setenv("VST_PATH", SavedVstPath.c_str(), 1);
  }
  std::string AddVst(const std::string& variant, const std::string& file, const std::string& folder = "") {
    const std::string target = (folder.empty() ? Vst : folder) + file;
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(test::VstTestPlugin(variant), target, fs::copy_options::overwrite_existing);
    return fs::canonical(target).string();
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The database's files, relative to its folder.
  std::vector<std::string> DatabaseFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(Folders.Installed, ec))
      if (e.is_regular_file()) out.push_back(e.path().string().substr(Folders.Installed.size()));
    std::sort(out.begin(), out.end());
    return out;
  }
  bool Stored(const std::string& relative) const { return fs::exists(Folders.Installed + relative); }
  // The entries of one scan whose files lie in a folder of this test.
  std::vector<TPluginScanResult> OwnResults(const TPluginScanner& s) const {
    std::vector<TPluginScanResult> out;
    for (const TPluginScanResult& r : s.Results)
      for (const std::string& f : r.Files)
        if (!f.empty() && f.rfind("/usr/", 0) != 0) {
          out.push_back(r);
          break;
        }
    return out;
  }

  test::TScopedSettingsFile Settings;
  std::unique_ptr<test::TScopedHome> Home;
  std::string Vst, SavedVstPath;
  TDatabaseFolders Folders;
};

TEST_F(PluginScans, AQuickScanFindsNativeBuildsAndVstFilesAndStoresThem) {
  const std::string synth = Install("Gain.so", "Effects", "Synth");
  Install("Gain.so", "Effects", "Synth", "Synth_x64.so");
  const std::string solo = Install("Gain.so", "Generators", "Solo", "Solo_x64.so");
  const std::string quick = AddVst("Effect", "Quick.so");
  const std::string deeper = AddVst("Effect", "Sub/Deeper.so");
  std::ofstream(Vst + "readme.txt") << "not a plugin";
  TPluginScanner scanner;
  scanner.SetBaseFolder(Program.Path());
  std::vector<std::string> announced;
  scanner.OnScanFile = [&](TPluginScanner&, const std::string& file, int32_t) { announced.push_back(file); };
  scanner.StartScan(kScanStore | kScanNoScanned);
  EXPECT_FALSE(scanner.Running);

  std::map<std::string, TPluginScanResult> byName;
  for (const TPluginScanResult& r : OwnResults(scanner)) byName[r.Name] = r;
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName["Synth"].Kind, pidNativeEffect);
  EXPECT_TRUE(byName["Synth"].Is64Bit);
  EXPECT_EQ(byName["Synth"].Files[0], synth);
  EXPECT_EQ(byName["Solo"].Kind, pidNativeGenerator);
  EXPECT_EQ(byName["Solo"].Files[0], solo);
  EXPECT_EQ(byName["Quick"].Kind, pidVSTEffect);
  EXPECT_EQ(byName["Quick"].Files[1], quick);
  EXPECT_FALSE(byName["Quick"].Scanned);
  EXPECT_EQ(byName["Deeper"].Files[1], deeper);
  EXPECT_NE(std::find(announced.begin(), announced.end(), Vst + "Sub/"), announced.end());

  // Not opened, a VST plugin is offered both as an effect and as a generator, without a bitness.
  for (const char* f : {"Effects/VST/Quick.tst", "Generators/VST/Quick.tst", "Effects/VST/Deeper.tst",
                        "Effects/Tarlo/Synth.tst", "Generators/Tarlo/Solo.tst", "Effects/New/Quick.NFO"})
    EXPECT_TRUE(Stored(f)) << f;
  EXPECT_EQ(ReadNfo(Folders.Installed + "Effects/VST/Quick.NFO").Kind, 0);
  EXPECT_EQ(ReadNfo(Folders.Installed + "Generators/VST/Quick.NFO").Kind, 4);
  EXPECT_EQ(Read(Folders.Installed + "Effects/VST/Quick.NFO").rfind("iconindex=48\r\ncolor=$40B6F6\r\n", 0), 0u);
  // The installed plugins of the system's folder are listed, one in a folder of its own.
  if (fs::exists("/usr/lib/vst/3BandEQ-vst.so")) {
    EXPECT_TRUE(Stored("Effects/VST/3BandEQ-vst.tst"));
    EXPECT_TRUE(Stored("Effects/VST/ProM.tst"));
  }

  // Scanned again, on a thread of its own: the entries are no longer new, nothing is stored
  // twice, and the scan says when it ends.
  std::atomic<bool> finished{false};
  scanner.OnFinished = [&](TPluginScanner& s) { finished = !s.Running; };
  scanner.StartScan(kScanStore | kScanNoScanned | kScanThreaded);
  for (int i = 0; i < 600 && !finished; ++i) usleep(50000);
  ASSERT_TRUE(finished);
  EXPECT_FALSE(Stored("Effects/New/Quick.NFO"));
  EXPECT_FALSE(Stored("Effects/VST/Quick_2.tst"));
}

// The scanner program deep-scans a program folder, each plugin in a process of its own; what
// it stored is taken over by the program's next quick scan.
TEST_F(PluginScans, TheScannerProgramDeepScansAndStoresTheDatabase) {
  test::TTempDir extraRoot;
  const std::string extra = extraRoot.Path() + "/VST \"x\" dir/";
  const std::string fx = AddVst("Effect", "Fx.so", extra);
  const std::string synth = AddVst("Synth", "Synth.so", extra);
  const std::string shell = AddVst("Shell", "Shell.so", extra);
  for (const char* bad : {"Crashing", "Hanging", "Quitting"}) AddVst(bad, std::string(bad) + ".so", extra);
  const std::string program = Program.File("System/Tools/PluginScanner/PluginScanner");
  ASSERT_EQ(RunProcess({program, "-kwpath", Program.Path(), "-deepscan", "-vstpath", extra}, true), 0);

  for (const char* f : {"Effects/VST/Kw Test Effect [64bit].tst", "Generators/VST/Kw Test Synth [64bit].tst",
                        "Effects/VST/Alpha [64bit].tst", "Effects/VST/Beta [64bit].tst", "Effects/VST/Gamma [64bit].tst",
                        "Plugin IDs/VST/101 [64bit].NFO", "Plugin IDs/VST/102 [64bit].NFO", "Plugin IDs/VST/103 [64bit].NFO"})
    EXPECT_TRUE(Stored(f)) << f;
  // A deep-scanned instrument is offered only as a generator.
  EXPECT_FALSE(Stored("Effects/VST/Kw Test Synth [64bit].tst"));
  const TPluginScanResult effect = ReadNfo(Folders.Installed + "Effects/VST/Kw Test Effect [64bit].NFO");
  EXPECT_EQ(effect.Files[2], fx);
  EXPECT_TRUE(effect.Scanned && effect.Is64Bit);
  EXPECT_EQ(effect.NumInputs, 2);
  EXPECT_EQ(effect.NumOutputs, 2);
  EXPECT_EQ(ReadNfo(Folders.Installed + "Plugin IDs/VST/102 [64bit].NFO").Files[2], shell);
  // The plugins that crash, hang or end the process give no entry; the scan went on past them.
  for (const std::string& f : DatabaseFiles()) {
    const std::string text = Read(Folders.Installed + f);
    for (const char* bad : {"Crashing.so", "Hanging.so", "Quitting.so"})
      EXPECT_EQ(text.find(bad), std::string::npos) << f;
  }
  if (fs::exists("/usr/lib/vst/3BandEQ-vst.so")) {
    std::vector<std::string> names;
    for (const std::string& f : DatabaseFiles())
      if (f.rfind("Effects/VST/", 0) == 0 && f.size() > 4 && f.compare(f.size() - 4, 4, ".NFO") == 0) {
        const TPluginScanResult e = ReadNfo(Folders.Installed + f);
        if (e.Files[2] != "/usr/lib/vst/3BandEQ-vst.so") continue;
        test::TRecordingHost host;
        auto direct = test::LoadVst(e.Files[2], &host);
        ASSERT_TRUE(direct->Effect);
        EXPECT_EQ(e.NumInputs, direct->Effect->numInputs);
        EXPECT_EQ(e.NumOutputs, direct->Effect->numOutputs);
        EXPECT_EQ(e.Category, direct->GetCategoryText());
        names.push_back(e.Name);
      }
    EXPECT_EQ(names.size(), 1u);
  }

  // The program's quick scan takes the deep-scanned entries over; the copies in "New/" are
  // not read as entries of their own.
  SetExtraVSTFolder(extra);
  TPluginScanner scanner;
  scanner.SetBaseFolder(Program.Path());
  scanner.StartScan(kScanStore);
  SetExtraVSTFolder("");
  int synths = 0;
  for (const TPluginScanResult& r : OwnResults(scanner)) {
    if (r.Files[2] != synth) continue;
    ++synths;
    EXPECT_TRUE(r.FromPreviousScan && r.Scanned);
    EXPECT_EQ(r.Kind, pidVSTGenerator);
  }
  EXPECT_EQ(synths, 1);
  EXPECT_TRUE(Stored("Generators/VST/Kw Test Synth [64bit].tst"));
  EXPECT_FALSE(Stored("Generators/VST/Kw Test Synth [64bit]_2.tst"));
  EXPECT_FALSE(Stored("Generators/VST/Synth.tst"));
}

TEST_F(PluginScans, TwinBuildsMergeWhenAllTwinsAreAskedFor) {
  AddVst("Effect", "Verb.so");
  const std::string first = AddVst("Effect", "Verb x64.so");  // first in name order
  struct Case {
    uint8_t Options;
    size_t Entries;
  } cases[] = {{kScanInProcess | kScanDeep, 2}, {kScanInProcess | kScanDeep | kScanMergeAll, 1}};
  for (const Case& c : cases) {
    TPluginScanner scanner;
    scanner.SetBaseFolder(Program.Path());
    scanner.StartScan(c.Options);
    const std::vector<TPluginScanResult> own = OwnResults(scanner);
    ASSERT_EQ(own.size(), c.Entries) << int(c.Options);
    EXPECT_EQ(own[0].Files[2], first);
    EXPECT_EQ(own[0].Merged, c.Entries == 1);
  }
}

TEST(PluginScanMerge, EditionsAndBuildsOfOnePluginMerge) {
  uint8_t abId[16];
  VST2ClassID("Ab", 0x41424344, abId);
  EXPECT_EQ(ClassIDText(abId), "{56535441-4243-4461-6200-000000000000}");

  TPluginScanner scanner;
  TPluginScanResult v2, v3, native;
  InitResult(v2, "/vst/Abc.so", true, pidVSTEffect);
  v2.Scanned = true;
  v2.Magic = 0x41424344;
  InitResult(v3, "/vst3/Abc.vst3", true, pidVST3Generator);
  v3.Scanned = true;
  VST2ClassID("Abc", 0x41424344, v3.ClassID);
  InitResult(native, "/kw/Abc/Abc.so", false, pidNativeEffect);
  scanner.Results = {v2, native, v3};
  scanner.MergeResults(kScanMergeAll);
  ASSERT_EQ(scanner.Results.size(), 2u);
  const TPluginScanResult& merged = scanner.Results[0];
  EXPECT_TRUE(merged.Merged);
  EXPECT_EQ(merged.Kind, pidVST3Generator);
  EXPECT_EQ(merged.Files[2], "/vst/Abc.so");
  EXPECT_EQ(merged.Files[4], "/vst3/Abc.vst3");
  EXPECT_EQ(std::memcmp(merged.ClassID, v3.ClassID, 16), 0);

  struct Case {
    const char *A, *B;
    bool Same;
  } cases[] = {{"Verb.so", "Verb x64.so", true},     {"Verb.so", "verb_X64.so", true}, {"Verb.so", "Verb (64).so", true},
               {"Verb.so", "Verb [x64].so", true},   {"Verb.so", "Verb2.so", false},   {"Verb.so", "Verb 32.so", false},
               {"Verb64.so", "Verb.so", true},       {"Verb.so", "Reverb x64.so", false}};
  for (const Case& c : cases) {
    TPluginScanResult a, b;
    InitResult(a, std::string("/a/") + c.A, true, pidVSTEffect);
    InitResult(b, std::string("/b/") + c.B, true, pidVSTEffect);
    EXPECT_EQ(SameFileBesides64(a, b), c.Same) << c.A << " " << c.B;
  }
}

TEST_F(PluginScans, APluginIsLocatedByFileTitleOrThroughItsIDFile) {
  const std::string shell = AddVst("Shell", "Shell.so");
  const std::string foo = AddVst("Effect", "Foo.so");
  test::TTempDir outside;
  fs::copy_file(test::VstTestPlugin("Effect"), outside.File("Away.so"));
  std::vector<TPluginScanResult> entries(2);
  InitResult(entries[0], shell, true, pidVSTEffect);
  entries[0].Name = "Beta";
  entries[0].Magic = 102;
  entries[0].Scanned = true;
  InitResult(entries[1], outside.File("Away.so"), true, pidVSTEffect);
  entries[1].Name = "Away";
  entries[1].Magic = 555;
  entries[1].Scanned = true;
  StoreDatabase(Folders, entries, {});

  struct Case {
    std::string Ref;
    int32_t Kind;
    std::string Found;
  } cases[] = {
      {"Foo.vst3", -1, ""},
      {"Foo", -1, foo},
      {"C:\\VST\\Foo.dll", 0, foo},
      {"C:\\VST\\Renamed.dll|vstid=102", -1, shell + "|class=0|magic=102"},
      {"Renamed.dll | magic = 102 ", -1, shell + "|class=0|magic=102"},
      {"Renamed.dll|vstid=555", -1, ""},  // the ID file names a file outside every folder
      {"Renamed.dll|vstid=999", -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocatePluginFile(c.Ref, true, c.Kind), c.Found) << c.Ref;
  std::string file;
  int32_t id = 0;
  uint8_t classID[16];
  ParsePluginRef(LocatePluginFile("Renamed|vstid=102", true, -1), file, id, classID);
  EXPECT_EQ(file, shell);
  EXPECT_EQ(id, 102);
}

TEST_F(PluginScans, TheSearchPathSettingIsReadAtMostEveryThirtySeconds) {
  UseFakeClock(true);
  test::TTempDir first, second;
  auto addSearchPath = [](const std::string& name, const std::string& folder) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quillmark\\Shared\\Plugin search paths", true));
    registry.WriteString(name, folder);
  };
  auto listed = [](const TPluginScanner& s, const std::string& folder) {
    for (const TScanFolder& f : s.VSTFolders)
      if (f.Path == folder + "/") return (f.Flags & kScanFolderSearchPath) != 0;
    return false;
  };
  TPluginScanner scanner;
  scanner.SetBaseFolder(Program.Path());
  addSearchPath("a", first.Path());
  AdvanceFakeClockMs(30001);
  scanner.ReloadExtraSearchPaths();
  EXPECT_TRUE(listed(scanner, first.Path()));
  addSearchPath("b", second.Path());
  AdvanceFakeClockMs(29000);
  scanner.ReloadExtraSearchPaths();
  EXPECT_FALSE(listed(scanner, second.Path()));
  AdvanceFakeClockMs(1001);
  scanner.ReloadExtraSearchPaths();
  EXPECT_TRUE(listed(scanner, second.Path()));
  UseFakeClock(false);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The folder the settings register for VST plugins, else the first VST folder the scanner
// knows (the user's own folder first).
TEST_F(PluginScans, TheRegisteredVstFolderComesFromTheSettingsElseTheFirstFolder) {
  test::TTempDir machine, registered, own;
  const std::string saved = std::getenv("KW_MACHINE_SETTINGS_FILE") ? std::getenv("KW_MACHINE_SETTINGS_FILE") : "";
  setenv("KW_MACHINE_SETTINGS_FILE", machine.File("settings.reg").c_str(), 1);
  SetExtraVSTFolder(own.Path());
  EXPECT_EQ(RegisteredVSTPluginFolder(), own.Path() + "/");
  SetExtraVSTFolder("");
  EXPECT_EQ(RegisteredVSTPluginFolder(), Vst);
  {
    // The machine's settings are read-only here: written as the user's, then put in place.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\VST", true));
    registry.WriteString("VSTPluginsPath", registered.Path());
    fs::copy_file(Settings.Path(), machine.File("settings.reg"), fs::copy_options::overwrite_existing);
    registry.CloseKey();
    registry.DeleteKey("\\Software\\VST");
  }
  EXPECT_EQ(RegisteredVSTPluginFolder(), registered.Path() + "/");
  if (saved.empty()) unsetenv("KW_MACHINE_SETTINGS_FILE");
  else setenv("KW_MACHINE_SETTINGS_FILE", saved.c_str(), 1);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Whether a process runs whose command line holds every one of the texts.
bool ProcessRunning(const std::vector<std::string>& texts) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool all = !cmd.empty();
    for (const std::string& t : texts) all = all && cmd.find(t) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// The program's deep scan starts the scanner program and does not wait for it; the user's own
// VST folder, whatever its name holds, reaches it as one argument.
TEST_F(PluginScans, ADeepScanStartsTheScannerProgramWithTheProgramAndVstFolders) {
  test::TTempDir extraRoot;
  const std::string extra = extraRoot.Path() + "/VST \"x\" dir";
  const std::string fx = AddVst("Effect", "Fx.so", extra + "/");
  InitPluginScanner(Program.Path(), false);
  SetExtraVSTFolder(extra);
  StartGlobalScan(true, kScanStore | kScanNoScanned);
  const std::vector<std::string> ours = {Program.Path(), "-deepscan", "-vstpath", extra};
  // Done when its database is written and the program has ended.
  const std::string nfo = Folders.Installed + "Effects/VST/Kw Test Effect [64bit].NFO";
  for (int i = 0; i < 1200 && (!fs::exists(nfo) || ProcessRunning(ours)); ++i) usleep(100000);
  EXPECT_FALSE(ProcessRunning(ours));
  SetExtraVSTFolder("");
  EXPECT_EQ(ReadNfo(nfo).Files[2], fx);
}

}  // namespace
}  // namespace kw
