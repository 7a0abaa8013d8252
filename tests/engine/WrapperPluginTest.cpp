// VST 2 plugins in slots and channels through the wrapper plugin, found by the names projects and
// presets store.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/EngineLocks.h"
#include "core/Stream.h"
#include "engine/LocalRenderer.h"
#include "engine/MixerProcess.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginScanner.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "engine/vst/VstTestSupport.h"
#include "song/EventIDs.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary home with the wrapper installed both as an effect and as a
// generator, plus an empty VST folder that AddVst fills. Names then resolve only against what the
// test itself put there.
class WrapperPlugins : public test::PluginHolderFixture {
 protected:
  void SetUp() override {
    PluginHolderFixture::SetUp();
    if (const char* v = std::getenv("VST_PATH")) SavedVstPath = v;
    // Unset for the length of a test, so that a VST folder configured on the machine cannot supply
    // a plugin the test did not install. TearDown puts the saved value back.
    unsetenv("VST_PATH");
    Home = std::make_unique<test::TScopedHome>();
    Install(KW_WRAPPER_PLUGIN, "Effects", kWrapperPluginName);
    Install(KW_WRAPPER_PLUGIN, "Generators", kWrapperPluginName);
    Vst = Home->Path() + "/.vst/";
    fs::create_directories(Vst);
  }
  void TearDown() override {
    // The base fixture is torn down while the temporary home still exists; only then do the folder
    // and the environment go back.
    PluginHolderFixture::TearDown();
    Home.reset();
    if (!SavedVstPath.empty()) setenv("VST_PATH", SavedVstPath.c_str(), 1);
  }
  // A test VST plugin copied into the user's VST folder (a sub-folder when given).
  std::string AddVst(const std::string& variant, const std::string& file) {
    // For "Sub/Gain2.so" this makes .vst/Sub; for a bare file name the folder already exists and
    // nothing happens.
    fs::create_directories(fs::path(Vst + file).parent_path());
    fs::copy_file(test::VstTestPlugin(variant), Vst + file, fs::copy_options::overwrite_existing);
    return Vst + file;
  }
  // Loads the database's preset of an entry into the slot; gives the wrapper state it holds.
  static std::vector<uint8_t> LoadDatabasePreset(const TPluginScanResult& entry, TPluginRack* slot) {
    // Goes the way a stored preset does: the entry becomes a wrapper state, the state is written
    // as a preset to memory, and the slot loads that stream from its start. The returned bytes are
    // what SaveState should give back if the wrapper keeps the state unchanged.
    TKwPluginInfo info;
    info.Name = info.Name2 = entry.Name;
    info.Kind = entry.Kind;
    BuildWrapperState(info, entry);
    TMemoryStream preset;
    WritePluginPreset(preset, kwpPluginState, info);
    preset.SetPosition(0);
    EXPECT_EQ(KwPLoadFromStream(preset, kwpPluginState, slot), kKwPDone);
    return info.Data;
  }
  static std::vector<uint8_t> SaveState(TDSPPlugin& h) {
    TMemoryStream s;
    h.Plugin->StateOperation(s, psSave);
    return s.Bytes();
  }

  std::unique_ptr<test::TScopedHome> Home;
  // Vst ends in a slash, so file names are appended to it directly. An empty SavedVstPath means
  // there is nothing to restore.
  std::string Vst, SavedVstPath;
};

TEST_F(WrapperPlugins, LocatingGoesByFileTitleInsideTheFolders) {
  // Made canonical because the result is compared as text, and a temporary folder may itself be
  // reached through a link.
  const std::string gain = fs::canonical(AddVst("Effect", "Sub/Gain2.so")).string();
  test::TTempDir outside;
  fs::copy_file(test::VstTestPlugin("Effect"), outside.File("Away.so"));
  // Away.so can be reached in two ways, by a link to the file and through a linked folder. Both
  // lead outside the VST folder, so neither may be found.
  fs::create_symlink(outside.File("Away.so"), Vst + "Away.so");
  fs::create_directory_symlink(outside.Path(), Vst + "Linked");
  struct Case {
    std::string Name;
    int32_t Kind;
    std::string Found;
  } cases[] = {
      {"C:\\VST\\Gain2.dll", -1, gain}, {"Gain2", -1, gain}, {"gain2.DLL", 0, gain}, {"Gain2", 4, gain},
      {"Gain2.vst3", -1, ""},           {"Away", -1, ""},    {"Away.dll", 0, ""},   {"/etc/../Gain2.dll", -1, gain},
  };
  for (const Case& c : cases) EXPECT_EQ(LocatePluginFile(c.Name, true, c.Kind), c.Found) << c.Name;
}

TEST_F(WrapperPlugins, AProjectsVstReferencePlaysInASlotAndReopensWithItsState) {
  AddVst("Effect", "Gain2.so");
  TPluginRack* slot = MixerSlot(5, 0);
  const TPluginID id = ID("Gain2", pidVSTEffect, "C:\\VST\\Gain2.dll");
  ASSERT_EQ(slot->LoadPlugin(id), 0);
  ASSERT_TRUE(slot->IsLoaded());
  EXPECT_EQ(slot->PluginName, kWrapperPluginName);
  ASSERT_EQ(slot->NumParams, 3);
  EXPECT_EQ(slot->Plugin->GetName(KW_PN_PARAM, 0, 0), "Gain");
  EXPECT_EQ(slot->Plugin->GetName(KW_PN_PROGRAM, 2, 0), "Prog 2");

  // The program is chosen before the parameter is set, since choosing a program brings in that
  // program's own values. Parameters run to 65536 for 1.0, so 32768 is the 0.5 given to the direct
  // copy below.
  slot->Plugin->Dispatch(KW_PM_PROGRAM, 2, 0);
  EXPECT_EQ(slot->Plugin->ProcessParam(0, 32768, REC_Apply), 32768);
  float in[2 * 64], out[2 * 64];
  for (int i = 0; i < 2 * 64; ++i) in[i] = static_cast<float>(i % 7) * 0.1f - 0.3f;
  slot->Plugin->Process(in, out, 64);

  // The same plugin, opened directly, gives the same samples.
  test::TRecordingHost host;
  auto direct = test::LoadVst(test::VstTestPlugin("Effect"), &host);
  ASSERT_TRUE(direct->Effect);
  direct->SetProgram(2);
  direct->SetParameter(0, false, false, 0.5f);
  std::vector<float> l(64), r(64), ol(64), or_(64);
  for (int i = 0; i < 64; ++i) {
    // The slot takes interleaved stereo while the plugin takes one buffer per channel: frame 3 is
    // in[6] and in[7], which become l[3] and r[3].
    l[i] = in[2 * i];
    r[i] = in[2 * i + 1];
  }
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), or_.data()};
  direct->Process(ins, outs, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(out[2 * i], ol[i]) << i;
    EXPECT_EQ(out[2 * i + 1], or_[i]) << i;
  }

  // Reopened from what a project keeps: the program and its parameters return.
  const std::vector<uint8_t> state = SaveState(*slot);
  slot->UnloadPlugin();
  ASSERT_EQ(slot->LoadPlugin(id), 0);
  // A fresh load starts at program 0, where parameter 1 reads 7209 (0.11 of 65536). After the
  // state is loaded it reads 20316 (0.31), which shows that the program came back and not just the
  // one edited parameter.
  EXPECT_EQ(slot->Plugin->ProcessParam(1, 0, REC_ReadBack), std::lround(0.11f * 65536));  // program 0's
  TMemoryStream back(state);
  slot->Plugin->StateOperation(back, psLoad);
  EXPECT_EQ(slot->Plugin->ProcessParam(0, 0, REC_ReadBack), 32768);
  EXPECT_EQ(slot->Plugin->ProcessParam(1, 0, REC_ReadBack), std::lround(0.31f * 65536));  // program 2's
  EXPECT_EQ(SaveState(*slot), state);
}

TEST_F(WrapperPlugins, WhatTheWrapperCannotOpenUnloadsTheHolder) {
  AddVst("Effect", "Gain2.so");
  test::TScriptedMsgBox box;
  struct Case {
    // The first has no file to find. The second has an installed file of the same title but is of
    // the DirectX kind, so the title alone must not open it.
    TPluginID ID;
  } cases[] = {{ID("Missing", pidVSTEffect, "C:\\VST\\Missing.dll")}, {ID("Gain2", pidDXEffect, "Gain2.dll")}};
  for (const Case& c : cases) {
    TPluginRack* slot = MixerSlot(5, 1);
    EXPECT_EQ(slot->LoadPlugin(c.ID), 30) << c.ID.Name;
    EXPECT_FALSE(slot->IsLoaded());
  }
  // A preset of a plugin the wrapper cannot open loads the wrapper, which keeps the state and
  // writes it back unchanged.
  for (int32_t kind : {int32_t(pidDXEffect), int32_t(pidVSTEffect)}) {
    TPluginScanResult entry;
    entry.Name = kind == pidDXEffect ? "Gain2" : "Not installed";
    entry.Kind = kind;
    // A value that only has to survive the round trip: no plugin opens here to supply the state,
    // so the saved bytes must be the ones loaded.
    entry.Magic = 77;
    TPluginRack* slot = MixerSlot(5, 2);
    const std::vector<uint8_t> state = LoadDatabasePreset(entry, slot);
    ASSERT_TRUE(slot->IsLoaded());
    EXPECT_EQ(SaveState(*slot), state) << entry.Name;
    slot->UnloadPlugin();
  }
}

TEST_F(WrapperPlugins, APluginNamedWithoutAFileIsTheInstalledOneOfThatTitle) {
  AddVst("Effect", "Deep/Gain3.so");
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Gain3", pidVSTEffect)), 0);
  EXPECT_TRUE(slot->IsLoaded());
  EXPECT_EQ(slot->NumParams, 3);
}

TEST_F(WrapperPlugins, AShellsSubPluginOpensByItsID) {
  const std::string file = AddVst("Shell", "Shell.so");
  TPluginRack* slot = MixerSlot(5, 0);
  // The text after the bar picks one plugin out of the shell file. The plugin's own log then shows
  // which ID was current when it was opened, which the slot's name alone would not prove.
  ASSERT_EQ(slot->LoadPlugin(ID("Beta", pidVSTEffect, "C:\\VST\\Shell.dll|magic=102")), 0);
  ASSERT_TRUE(slot->IsLoaded());
  test::TPluginExports exports(file);
  EXPECT_NE(exports.Log().find("current id 102"), std::string::npos) << exports.Log();
}

// A reference whose file is gone is found again by the ID it carries, through the database's
// plugin ID files.
TEST_F(WrapperPlugins, AReferenceByIDOpensTheRenamedFileTheDatabaseNames) {
  const std::string file = fs::canonical(AddVst("Shell", "Shell.so")).string();
  std::vector<TPluginScanResult> entries(1);
  InitResult(entries[0], file, true, pidVSTEffect);
  entries[0].Name = "Beta";
  entries[0].Magic = 102;
  entries[0].Scanned = true;
  // Must be stored before the load. No file titled "Old name" exists, so the ID 102 in the
  // database is the only way from the reference to Shell.so.
  StoreDatabase(DatabaseFolders(ProgramRoot()), entries, {});
  TPluginRack* slot = MixerSlot(5, 0);
  ASSERT_EQ(slot->LoadPlugin(ID("Beta", pidVSTEffect, "C:\\VST\\Old name.dll|vstid=102")), 0);
  ASSERT_TRUE(slot->IsLoaded());
  test::TPluginExports exports(file);
  EXPECT_NE(exports.Log().find("current id 102"), std::string::npos) << exports.Log();
}

TEST_F(WrapperPlugins, AChannelsVoicePlaysTheDetunedNote) {
  const std::string file = AddVst("Synth", "Synth.so");
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_EQ(c->LoadPlugin(ID("Synth", pidVSTGenerator, "Synth.dll")), 0);
  ASSERT_TRUE(c->IsLoaded());
  EXPECT_TRUE(c->Plugin->InfoFlags() & KW_PLUG_GENERATOR);
  test::TPluginExports exports(file);
  // Drops what was logged while loading, so the note found below comes from this voice.
  exports.ClearLog();
  // The pitch is in cents: 6025 / 100 gives key 60, and the remaining 25 becomes the detune.
  const float params[5] = {0, 1, 6025, 0, 0};  // key 60, 25 cents up
  const intptr_t voice = c->Plugin->TriggerVoiceFor(params, 1, 0);
  ASSERT_NE(voice, -1);
  float out[2 * 32] = {};
  int32_t frames = 32;
  c->Plugin->RenderGenerator(out, frames);
  EXPECT_NE(exports.Log().find("midi 144 60 "), std::string::npos) << exports.Log();
  const std::string log = exports.Log();
  const size_t at = log.find("midi 144 60 ");
  // Stops the test before the substr: npos + 12 would wrap round to 11 and read from an unrelated
  // place.
  ASSERT_NE(at, std::string::npos);
  // "midi 144 60 " is 12 characters long, so reading starts at the velocity, with the detune next.
  // 144 is a note-on on the first MIDI channel.
  std::istringstream fields(log.substr(at + 12));
  int velocity = 0, detune = 0;
  fields >> velocity >> detune;
  EXPECT_EQ(detune, 25);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  c->Plugin->ReleaseVoice(voice);
}

// A second thread renders the slot's track under the mixer lock, as an output driver does,
// while the slot loads the wrapped plugin (by its name, and by a preset whose state makes the
// wrapper open it) and unloads it: no block may meet a plugin the wrapper is still opening or
// already closing (the sanitizer sees such a block).
TEST_F(WrapperPlugins, ASlotLoadsAndUnloadsWhileTheEngineRendersIt) {
  TPluginScanResult entry;
  entry.Name = "Gain2";
  entry.Kind = pidVSTEffect;
  entry.Files[1] = AddVst("Effect", "Gain2.so");
  constexpr int32_t kTrack = 5, kFrames = 64;
  TPluginRack* slot = MixerSlot(kTrack, 0);
  const TPluginID id = ID("Gain2", pidVSTEffect, "C:\\VST\\Gain2.dll");
  BlockFrames = kFrames;
  // The buffers are sized before the audio thread starts and freed only after it has joined, so it
  // never sees them change.
  GrowMixBuffers(kFrames, true);
  std::atomic<bool> stop{false};
  // Counts the blocks rendered while the slot was active. It rises inside the mixer lock, which
  // the wait in the loop below relies on.
  std::atomic<int64_t> withSlot{0};
  std::thread audio([&] {
    while (!stop.load()) {
      {
        TMixerLockScope lock;
        TFXTrack& t = FXTracks[kTrack];
        std::fill(t.Buffer, t.Buffer + 2 * kFrames, 0.25f);
        t.Activity = 2;
        // Read under the same lock as the render, so the slot cannot come or go between this test
        // and the block it describes.
        const bool rendersSlot = !t.ActiveSlots.empty();
        ProcessMixerTrack(MainRenderer(), kTrack);
        if (rendersSlot) ++withSlot;
      }
      // Outside the lock, to give the loading thread a chance to take it.
      std::this_thread::yield();
    }
  });
  int32_t failures = 0;
  for (int i = 0; i < 300 && failures == 0; ++i) {
    // Even rounds load by name, odd ones by preset. Failures are counted and end the loop; a fatal
    // assertion would return with the thread still running, and destroying a joinable thread ends
    // the program.
    if (i % 2 == 0) EXPECT_EQ(slot->LoadPlugin(id), 0);
    else LoadDatabasePreset(entry, slot);
    if (!slot->IsLoaded() || slot->NumParams != 3) {
      ++failures;
      break;
    }
    {
      // Held only for this look. Keeping it during the wait below would stop the audio thread from
      // ever rendering the block being waited for.
      TMixerLockScope lock;
      if (FXTracks[kTrack].ActiveSlots.empty()) {
        ++failures;
        break;
      }
    }
    // Each loaded plugin is rendered at least once before it goes.
    const int64_t seen = withSlot.load();
    while (withSlot.load() == seen) std::this_thread::yield();
    slot->UnloadPlugin();
  }
  stop = true;
  audio.join();
  FreeMixBuffers();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(FXTracks[kTrack].ActiveSlots.empty());
}

// The database's preset of an installed plugin plays in a slot as the plugin does by itself.
TEST_F(WrapperPlugins, TheInstalledEqualisersPresetPlaysInASlot) {
  const std::string eq = "/usr/lib/vst/3BandEQ-vst.so";
  if (!fs::exists(eq)) GTEST_SKIP() << "the installed equaliser is missing";
  TPluginScanResult entry;
  entry.Name = "3BandEQ-vst";
  entry.Kind = pidVSTEffect;
  entry.Files[1] = eq;
  TPluginRack* slot = MixerSlot(5, 0);
  LoadDatabasePreset(entry, slot);
  ASSERT_TRUE(slot->IsLoaded());
  EXPECT_EQ(slot->PluginName, kWrapperPluginName);
  ASSERT_GT(slot->NumParams, 0);

  constexpr int kFrames = 256;
  std::vector<float> in(2 * kFrames), out(2 * kFrames);
  // A fixed seed makes the same noise on each run. The top 24 bits, which a float holds exactly,
  // are scaled to -0.5 up to but not including 0.5; the first sample is 342300 / 16777216 - 0.5,
  // about -0.48.
  uint32_t seed = 12345;
  for (float& v : in) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  slot->Plugin->Process(in.data(), out.data(), kFrames);

  test::TRecordingHost host;
  auto direct = test::LoadVst(eq, &host);
  ASSERT_TRUE(direct->Effect);
  // The direct copy is set up explicitly, because an equaliser's output depends on the sample rate
  // and must match that of the slot.
  direct->SetSampleRate(44100);
  direct->SetBlockSize(EngineBlockFrames);
  std::vector<float> l(kFrames), r(kFrames), ol(kFrames), or_(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    l[i] = in[2 * i];
    r[i] = in[2 * i + 1];
  }
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), or_.data()};
  direct->Process(ins, outs, kFrames);
  double energy = 0;
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], ol[i]) << i;
    EXPECT_FLOAT_EQ(out[2 * i + 1], or_[i]) << i;
    energy += std::fabs(out[2 * i]);
  }
  // Two silent outputs would also agree, so the left channel must carry some signal: on average
  // more than 1/256 per frame.
  EXPECT_GT(energy, 1.0);
}

}  // namespace
}  // namespace kw
