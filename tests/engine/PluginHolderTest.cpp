/*
 * Loads small test libraries into plugin holders, mostly mixer slots, and checks the result codes,
 * the messages each plugin received and the state left behind. A test usually copies a library
 * below a temporary program folder with Install, hands LoadPlugin an ID and then asks the library
 * itself, through Records, what it was told. Records needs a loaded library, and ClearRecords
 * comes before a step whose messages are to be seen alone. GUIUpdatesSuspended is a global that
 * marks a project load, so a test that sets it also sets it back. Box.Shown collects messages
 * across loads and is cleared between cases.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "platform/WinMessages.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/PluginObject.h"
#include "engine/PluginHolderFixture.h"
#include "platform/Registry.h"
#include "song/EventIDs.h"

namespace kw {
namespace {

using test::PluginHolderFixture;
using Holders = PluginHolderFixture;

constexpr const char* kNotFound =
    "Error|Sorry but this plugin couldn't be found or opened.\r\rIf this plugin has to be registered, please check "
    "that you registered it correctly.";

// Whether the library at path is mapped into the process now.
bool LibraryLoaded(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(path) != std::string::npos) return true;
  return false;
}

TEST_F(Holders, AnEffectHearsTheHostMessagesInOrder) {
  Install("Gain.so", "Effects", "Gain");
  SetGUIThread();
  CreateMainThreadQueue();
  auto drain = [] { DrainMainThreadQueue([](const TLFFIFOMsg& m) { RunDeferredUpdate(m.Param1); }); };
  // Runs what earlier work left queued, so that the MixerRouting update found pending below comes
  // from the load. That check has to stand before the second drain.
  drain();
  ASSERT_EQ(FXTracks[5].HasEffects, 0);
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  ASSERT_TRUE(slot->IsLoaded());
  const std::string spt = FloatBitsText(SamplesPerTick);
  const std::string latency = OutputKind() == okOwnDevice ? std::to_string(EngineBlockFrames) : "0";
  // Floats travel as their 32-bit patterns: 140 is sent as 1124859904. At 44100 Hz, 140 BPM and
  // PPQ 96 a tick is 196.875 samples, so the tempo event carries 197 as its second value. Messages
  // adds no value for D31. The whole list is compared, so the order and the repeated D20 count
  // too.
  const std::vector<std::string> expected = {
      "D4:0,44100", "D3:0," + std::to_string(EngineBlockFrames), "D14:0,16/4/96", "D20:0," + spt,
      "E0:" + FloatBitsText(140) + "," + std::to_string(std::lround(SamplesPerTick)), "D20:0," + spt, "D17:0,0",
      "D12:0,0", "D1:0," + std::to_string(PluginInterpolationPoints * 256), "D11:0,1", "D2:0,0",
      "D21:0," + std::to_string(GUIAnimationInterval), "D30:0," + latency, "D31:0"};
  EXPECT_EQ(Messages(*slot), expected);
  EXPECT_EQ(FXTracks[5].HasEffects, 1);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::MixerRouting));
  drain();
  FreeMainThreadQueue();
  EXPECT_EQ(slot->PluginName, "Gain");
  EXPECT_EQ(slot->Latency, 64);  // the plugin reported it while it was made
  EXPECT_EQ(slot->NumParams, 3);
  EXPECT_EQ(slot->GetName(0), "Test Gain");
  EXPECT_NE(std::find(LoadedHolders.begin(), LoadedHolders.end(), slot), LoadedHolders.end());

  // The block size goes between a switch off and on.
  ClearRecords(*slot);
  // The plugin is told the engine's block size, not the 20000 passed in. That length shows in the
  // host's scratch buffers, which must then hold at least as many frames.
  PluginsBufferLengthChanged(20000);
  EXPECT_EQ(Messages(*slot), (std::vector<std::string>{"D11:0,0", "D3:0," + std::to_string(EngineBlockFrames),
                                                      "D11:0,1"}));
  EXPECT_GE(PluginHost->Api()->ScratchFrames, 20000);

  const std::string file = slot->PluginFile;
  slot->UnloadPlugin();
  EXPECT_FALSE(slot->IsLoaded());
  EXPECT_EQ(slot->LibHandle, nullptr);
  EXPECT_EQ(FXTracks[5].HasEffects, 0);
  EXPECT_EQ(std::find(LoadedHolders.begin(), LoadedHolders.end(), slot), LoadedHolders.end());
}

TEST_F(Holders, LoadResults) {
  TPluginRack* slot = MixerSlot(5, 1);
  Install("Gain.so", "Effects", "Gain");
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  EXPECT_EQ(slot->LoadPlugin(ID("Gain", pidNone)), 0);  // kind 255 unloads
  EXPECT_FALSE(slot->IsLoaded());
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  EXPECT_EQ(slot->LoadPlugin(ID("Gain", pidNotLoadable)), 40);
  EXPECT_FALSE(slot->IsLoaded());
  EXPECT_TRUE(Box.Shown.empty());

  // Each failure leaves the holder empty with the library unloaded, and says so once.
  const std::string nil = Install("NilFactory.so", "Effects", "Nil");
  const std::string thrower = Install("ThrowingFactory.so", "Effects", "Thrower");
  std::string ladspa = "/usr/lib/ladspa/amp.so";
  if (std::filesystem::exists(ladspa)) ladspa = Install(ladspa, "Effects", "amp");
  struct TCase {
    std::string Name, Library;
  } cases[] = {{"Missing", ""}, {"Nil", nil}, {"Thrower", thrower}, {"amp", ladspa}};
  for (const TCase& c : cases) {
    if (c.Name == "amp" && !std::filesystem::exists(c.Library)) continue;  // ladspa-sdk absent
    Box.Shown.clear();
    EXPECT_EQ(slot->LoadPlugin(ID(c.Name)), 30) << c.Name;
    EXPECT_EQ(LastPluginError, 30) << c.Name;
    EXPECT_FALSE(slot->IsLoaded()) << c.Name;
    EXPECT_EQ(slot->Plugin, nullptr) << c.Name;
    EXPECT_EQ(slot->LibHandle, nullptr) << c.Name;
    if (!c.Library.empty()) EXPECT_FALSE(LibraryLoaded(c.Library)) << c.Name;
    EXPECT_EQ(Box.Shown, std::vector<std::string>{kNotFound}) << c.Name;
  }

  // Never while a project loads.
  Box.Shown.clear();
  // A failed load returns the same code while a project loads; the message box is what is held
  // back.
  GUIUpdatesSuspended = true;
  EXPECT_EQ(slot->LoadPlugin(ID("Missing")), 30);
  GUIUpdatesSuspended = false;
  EXPECT_TRUE(Box.Shown.empty());

  // A missing file beside the folder's own loader loads the loader.
  Install("Gain.so", "Effects", "Proxy", kPluginLoaderFile);
  EXPECT_EQ(slot->LoadPlugin(ID("Proxy")), 0);
  EXPECT_TRUE(slot->IsLoaded());
  EXPECT_EQ(slot->PluginName, "Proxy");
}

TEST_F(Holders, OnlyFilesInsideThePluginFoldersLoad) {
  TPluginRack* slot = MixerSlot(5, 0);
  Install("Gain.so", "Effects", "Gain");
  test::TTempDir outside;
  std::filesystem::copy_file(std::string(KW_TEST_PLUGIN_DIR) + "Gain.so", outside.File("Evil.so"));
  // A library outside the folders, a name that climbs out, a link out of a folder.
  EXPECT_EQ(slot->LoadPlugin(ID("Evil", pidNativeEffect, outside.File("Evil.so"))), 30);
  EXPECT_EQ(slot->LoadPlugin(ID("../x")), 30);
  EXPECT_EQ(slot->LoadPlugin(ID("..")), 30);
  const std::string linkFolder = Program.Path() + "/Plugins/Tarlo/Effects/Linked/";
  std::filesystem::create_directories(linkFolder);
  // The link sits where the loader looks for the plugin, at Linked/Linked.so, so it is the target
  // outside the folders that makes the load fail.
  std::filesystem::create_symlink(outside.File("Evil.so"), linkFolder + "Linked.so");
  EXPECT_EQ(slot->LoadPlugin(ID("Linked")), 30);
  std::filesystem::create_directory_symlink(outside.Path(), Program.Path() + "/Plugins/Tarlo/Effects/Evil");
  EXPECT_EQ(slot->LoadPlugin(ID("Evil")), 30);
  EXPECT_FALSE(slot->IsLoaded());

  // Only the file title of a stored path counts, without regard to case.
  EXPECT_EQ(slot->LoadPlugin(ID("Gain", pidNativeEffect, "C:\\Program Files\\X\\Plugins\\Tarlo\\Effects\\Gain\\Gain.dll")), 0);
  EXPECT_TRUE(slot->PluginFile.ends_with("\\Gain.dll"));
  EXPECT_EQ(slot->PluginName, "Gain");
  EXPECT_EQ(slot->LoadPlugin(ID("gain", pidNativeEffect, "/elsewhere/GAIN.so")), 0);
  EXPECT_TRUE(slot->IsLoaded());

  EXPECT_TRUE(IsSinglePathComponent("Gain"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x"}) EXPECT_FALSE(IsSinglePathComponent(bad)) << bad;
}

TEST_F(Holders, AnInsertOnlyEffectStaysOnlyInInsertTracks) {
  Install("InsertOnly.so", "Effects", "InsertOnly");
  // A refused load still returns 0, so the empty slot and the warning are what show the refusal.
  for (int32_t track : {0, kCurrentTrack}) {
    Box.Shown.clear();
    EXPECT_EQ(MixerSlot(track, 0)->LoadPlugin(ID("InsertOnly")), 0) << track;
    EXPECT_FALSE(MixerSlot(track, 0)->IsLoaded()) << track;
    EXPECT_EQ(Box.Shown, std::vector<std::string>{"Warning|This plugin can be dropped only into insert tracks."});
  }
  Box.Shown.clear();
  EXPECT_EQ(MixerSlot(5, 0)->LoadPlugin(ID("InsertOnly")), 0);
  EXPECT_TRUE(MixerSlot(5, 0)->IsLoaded());
  EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(Holders, NamesProgramsEditorAndIdleCalls) {
  TPluginRack* slot = MixerSlot(5, 0);
  slot->SetName("x");
  EXPECT_EQ(slot->UserName, "");  // an empty holder takes no name

  // A run of equal names at the end shrinks to one, so A B X X X becomes A B X. A lone Default
  // leaves nothing, and a list without repeats stays as it is.
  struct TCase {
    std::vector<std::string> In, Out;
  } cases[] = {{{"A", "B", "X", "X", "X"}, {"A", "B", "X"}}, {{"X", "X"}, {"X"}}, {{"Default"}, {}},
               {{"A", "B", "C"}, {"A", "B", "C"}}, {{}, {}}};
  for (const TCase& c : cases) {
    slot->ProgramNames = c.In;
    slot->TrimProgramNames();
    EXPECT_EQ(slot->ProgramNames, c.Out);
  }

  // The ninth holder in a row starts where the first did.
  std::vector<std::unique_ptr<TExPlugin>> made;
  for (int i = 0; i < 9; ++i) made.push_back(std::make_unique<TExPlugin>());
  EXPECT_EQ(made[8]->EditorLeft, made[0]->EditorLeft);
  EXPECT_EQ(made[8]->EditorTop, made[0]->EditorTop);
  EXPECT_NE(made[1]->EditorLeft, made[0]->EditorLeft);

  Install("Gain.so", "Effects", "Gain");
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  slot->ReadProgramNames(4);
  EXPECT_EQ(slot->ProgramNames, (std::vector<std::string>{"P0", "P1", "Init"}));
  EXPECT_EQ(slot->GetParamName(1), "Param 1");
  // Gain has three parameters, so index 3 is one past the last and gives an empty name.
  EXPECT_EQ(slot->GetParamName(3), "");

  // Idle mode 1: idle calls only while the editor has a parent window.
  ASSERT_EQ(slot->IdleMode, 1);
  // Clearing first makes each count cover a single IdleAllPlugins call. Without it the last check
  // would still see the idle call made while the editor had a parent.
  auto idles = [&] {
    ClearRecords(*slot);
    IdleAllPlugins();
    int n = 0;
    for (const KwTestRecord& r : Records(*slot)) n += r.What == ktrIdle;
    return n;
  };
  EXPECT_EQ(idles(), 0);
  slot->SetEditorParent(0x1234);
  EXPECT_EQ(idles(), 1);
  slot->SetEditorParent(0);
  EXPECT_EQ(idles(), 0);
}

TEST_F(Holders, TheSamePluginWhileAProjectLoadsIsSkipped) {
  Install("Gain.so", "Effects", "Gain");
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  // The first load's records are dropped while the library stays loaded, so a message sent by the
  // second load would show up as a record.
  ClearRecords(*slot);
  GUIUpdatesSuspended = true;
  EXPECT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  GUIUpdatesSuspended = false;
  EXPECT_EQ(slot->SkippedSameLoad, 1);
  EXPECT_TRUE(Records(*slot).empty());  // the plugin was not touched
  EXPECT_EQ(slot->LoadPlugin(ID("Gain")), 0);
  EXPECT_EQ(slot->SkippedSameLoad, 0);
}

TEST_F(Holders, HolderIDsNameChannelsAndSlots) {
  TPublicChannel* c = AddChannel(-1, 0);
  // A mixer ID is 0x20000000 plus the track from bit 22 and the slot from bit 16: track 5, slot 3
  // is 0x21430000. The low 16 bits, here 0x8007, don't change the holder found. Without the base
  // value the bits from 16 up are a channel index.
  EXPECT_EQ(PluginHolderFromID(0x20000000 + (5 << 22) + (3 << 16) + 0x8000 + 7), MixerSlot(5, 3));
  EXPECT_EQ(PluginHolderFromID((c->Index << 16) + 0x8000), c);
  EXPECT_EQ(PluginHolderFromID(7 << 16), nullptr);
  EXPECT_EQ(MixerSlot(5, 3)->HolderID(), 0x20000000 + (5 << 22) + (3 << 16));
  int32_t track, slot;
  DecodeMixerSlotID(MixerSlotIDOffset(104, 9), track, slot);
  EXPECT_EQ(track, 104);
  EXPECT_EQ(slot, 9);
}

TEST_F(Holders, AWrappedPluginLoadsTheWrapper) {
  Install("Wrapper.so", "Generators", kWrapperPluginName);
  TPublicChannel* c = AddChannel(-1, 0);
  TPluginID id = ID("Some VST", pidVSTGenerator, "/vst/Some VST.so");
  id.ClassIDs.push_back({});
  id.ClassIDs.back()[0] = 0xAB;
  EXPECT_EQ(c->LoadPlugin(id), 0);
  ASSERT_TRUE(c->IsLoaded());
  EXPECT_EQ(c->PluginName, kWrapperPluginName);
  // The checks sit inside a loop that skips other messages, so without this flag the test would
  // pass even if message 8 never came.
  bool handed = false;
  for (const KwTestRecord& r : Records(*c)) {
    if (r.What != ktrDispatch || r.ID != 8) continue;
    handed = true;
    EXPECT_EQ(r.Extra[0], pidVSTGenerator);
    EXPECT_EQ(r.Extra[1], 1);
    EXPECT_EQ(r.Extra[2], 0xAB);
    EXPECT_STREQ(r.Text[0], "Some VST");
    EXPECT_STREQ(r.Text[1], "/vst/Some VST.so");
  }
  EXPECT_TRUE(handed);
}

TEST_F(Holders, TheCPluginProcesses) {
  Install("CGain.so", "Effects", "CGain");
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("CGain")), 0);
  EXPECT_EQ(slot->GetName(0), "C Gain");
  // Four frames of two interleaved channels make the eight floats. Process is called directly,
  // without the mixer, and halves each value, so 4 becomes 2.
  float in[8] = {1, -1, 0.5f, 0.25f, 0, 0, 2, 4}, out[8] = {};
  slot->Plugin->Process(in, out, 4);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], in[i] * 0.5f);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(Holders, TheSearchPathSettingAddsAbsoluteFolders) {
  test::TScopedHome home;
  test::TTempDir extra;
  {
    // The registry object has a block of its own, so it is gone before PluginRoots reads the
    // values.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quillmark\\Shared\\Plugin search paths", true));
    registry.WriteString("a", extra.Path());
    registry.WriteString("b", "relative/plugins");
  }
  const std::vector<std::string> roots = PluginRoots();
  // Two roots, not three, because the relative path is dropped. The program's own folder comes
  // first, and the extra one gets a slash at its end.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0], Program.Path() + "/Plugins/Tarlo/");
  EXPECT_EQ(roots[1], extra.Path() + "/");
  std::filesystem::create_directories(extra.File("Far"));
  // In an extra folder the plugin lies directly at Far/Far.so, with no Effects level above it.
  std::filesystem::copy_file(std::string(KW_TEST_PLUGIN_DIR) + "Gain.so", extra.File("Far/Far.so"));
  EXPECT_EQ(MixerSlot(5, 0)->LoadPlugin(ID("Far")), 0);
  EXPECT_TRUE(MixerSlot(5, 0)->IsLoaded());
  // The extra folder goes out of scope before TearDown empties the slots, so the library is let go
  // here, while its file still exists.
  MixerSlot(5, 0)->UnloadPlugin();
}

}  // namespace
}  // namespace kw
