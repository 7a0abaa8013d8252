// Loading VST 2 plugins: the entry spellings, the magic, the opening requests, names, shells,
// what the plugin declares, and the load flags that change nothing here.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "engine/vst/VstTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// A read from address 0 that the sanitizers leave to the system.
__attribute__((no_sanitize("address", "undefined"))) int ReadAddressZero() {
  // Without volatile the compiler could drop or replace the read, and no fault would occur.
  volatile int* null = nullptr;
  return *null;
}

// Whether the loader still has the module mapped (asking does not load it).
bool IsMapped(const std::string& file) {
  // RTLD_NOLOAD yields a handle only for a module already mapped, but that handle counts as a
  // reference. It has to be closed again, or asking would itself keep the module in memory.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// The four plugins end the load at different points: two succeed through different entry names,
// one returns an effect with the wrong magic, and one throws from its entry. The exception must be
// caught and logged, and "reached finally" must appear on all four paths.
TEST(VSTPluginLoad, EntrySpellingsAndMagicDecideWhetherAnEffectExists) {
  struct TCase {
    const char* Plugin;
    bool Loads;
    const char* LogLine;     // a line the wrapper logs
    const char* PluginLine;  // a line the plugin logs ("" none)
  } cases[] = {
      {"Effect", true, "Finished (Create)", "main 2400"},  // exports "main" only
      {"EntryPair", true, "Finished (Create)", "VSTPluginMain called"},
      {"BadMagic", false, "Finished (no effect)", ""},
      {"Throwing", false, "main() crashed - EXCEPTION: entry refused", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Plugin);
    TPluginExports exports(VstTestPlugin(c.Plugin));
    TRecordingHost host;
    auto vst = LoadVst(VstTestPlugin(c.Plugin), &host);
    EXPECT_EQ(vst->Effect != nullptr, c.Loads);
    EXPECT_EQ(vst->Opened, c.Loads);
    EXPECT_TRUE(host.Logged(c.LogLine));
    EXPECT_TRUE(host.Logged("reached finally"));
    // An empty PluginLine starts with its terminator, so the plugin's log is not searched for
    // cases without one.
    if (*c.PluginLine) {
      EXPECT_NE(exports.Log().find(c.PluginLine), std::string::npos) << exports.Log();
    }
    // This plugin has both spellings. VSTPluginMain is to be preferred, and calling the other as
    // well would leave "MAIN called" in the log.
    if (std::string(c.Plugin) == "EntryPair") {
      EXPECT_EQ(exports.Log().find("MAIN called"), std::string::npos);
    }
    if (!c.Loads) {
      EXPECT_EQ(vst->Module, nullptr);
      // A wrapper without effect still answers, with nothing.
      EXPECT_EQ(vst->GetParamName(0), "");
      EXPECT_EQ(vst->GetProgramName(0), "");
      vst->SetProgram(2);
      vst->NoteOn(0, 60, 100, 0);
      // Both channel arrays are null although 64 samples are asked for, so the call has to return
      // before it touches them.
      vst->Process(nullptr, nullptr, 64);
    }
  }
}

// No TPluginExports is made here: it holds a library handle of its own, which would keep the
// module mapped and spoil the check at the end.
TEST(VSTPluginLoad, AWrongMagicLeavesTheModuleUnloaded) {
  TRecordingHost host;
  auto vst = LoadVst(VstTestPlugin("BadMagic"), &host);
  ASSERT_EQ(vst->Effect, nullptr);
  // Only our own reference would keep it: the loader no longer has the module mapped.
  EXPECT_FALSE(IsMapped(VstTestPlugin("BadMagic")));
}

TEST(VSTPluginLoad, FilesThatAreNoLoadableModuleGiveNoEffect) {
  TTempDir dir;
  // The stream that writes this file is a temporary, closed at the end of its statement, so the
  // text is on disk before the loader opens it.
  const std::string text = dir.Path() + "/plain.so";
  { std::ofstream(text) << "not a module"; }
  TRecordingHost host;
  auto vst = LoadVst(text, &host);
  EXPECT_EQ(vst->Effect, nullptr);
  // The null handle is logged as 0, which shows that the load stopped at the loader and not at a
  // missing entry or a wrong magic.
  EXPECT_TRUE(host.Logged("Failed to load plugin dll (handle=0)"));
}

TEST(VSTPluginLoad, OpeningSendsRateAndSizeAroundOpenThenSwitchesOn) {
  TPluginExports exports(VstTestPlugin("Effect"));
  TRecordingHost host;
  auto vst = LoadVst(VstTestPlugin("Effect"), &host);
  ASSERT_NE(vst->Effect, nullptr);
  auto requests = exports.Requests();
  // Guards the iterator begin() + 6 below, which would run past the end of a shorter list.
  // Requests after the sixth are left unchecked.
  ASSERT_GE(requests.size(), 6u);
  const std::vector<std::string> first(requests.begin(), requests.begin() + 6);
  // Each line is opcode, index, value and float. Opcode 10 carries the sample rate in the float,
  // 11 the block size in the value, 0 opens the effect and 12 with value 1 switches it on. Rate
  // and size are sent on both sides of the open.
  EXPECT_EQ(first, (std::vector<std::string>{"10 0 0 44100", "11 0 256 0", "0 0 0 0", "10 0 0 44100", "11 0 256 0",
                                             "12 0 1 0"}));
  EXPECT_TRUE(vst->Active);
}

TEST(VSTPluginLoad, AModuleNamedTarloWithoutAnEffectNameGetsItsWordsCapitalised) {
  TTempDir dir;
  const std::string file = dir.Path() + "/Tarlo my synth.so";
  // The name under test is taken from the file name, so the module is copied under a name with
  // lower-case words. The extension is dropped and "my synth" becomes "My Synth".
  std::filesystem::copy_file(VstTestPlugin("Unnamed"), file);
  auto vst = LoadVst(file, nullptr);
  ASSERT_NE(vst->Effect, nullptr);
  EXPECT_EQ(vst->Name, "Tarlo My Synth");
  // The temporary directory may be reached through a symbolic link, so the expected folder is made
  // canonical first. The stored folder ends with a slash.
  EXPECT_EQ(vst->PluginFolder, std::filesystem::canonical(dir.Path()).string() + "/");
  // An effect name the plugin gives replaces the file's.
  EXPECT_EQ(LoadVst(VstTestPlugin("Effect"), nullptr)->Name, "Kw Test Effect");
}

TEST(VSTPluginLoad, AShellListsItsSubPluginsUnlessTheRecordCarriesThem) {
  {
    TPluginExports exports(VstTestPlugin("Shell"));
    auto vst = LoadVst(VstTestPlugin("Shell"), nullptr);
    ASSERT_TRUE(vst->IsShell);
    ASSERT_EQ(vst->ShellPlugins.Count(), 3);
    // Looked up by name, so the test does not depend on the position of "beta" in the list.
    EXPECT_EQ(vst->ShellPlugins.GetItems(vst->ShellPlugins.IndexOf("beta"))->ShellID, 102);
    EXPECT_EQ(vst->GetCategoryText(), "shell");
  }
  {
    TPluginExports exports(VstTestPlugin("Shell"));
    TShellPluginInfoList ready;
    // One entry the plugin itself does not list, so its presence afterwards proves that the given
    // list was used.
    ready.AddOrUpdate("Given", 0, 7, nullptr, 2, 2);
    auto vst = LoadVst(VstTestPlugin("Shell"), nullptr, kLoadShellList, 0, &ready);
    // Opcode 70 asks a shell for its next sub-plugin. The trailing space keeps longer opcodes that
    // begin with 70 from matching.
    EXPECT_EQ(exports.Log().find("op 70 "), std::string::npos) << exports.Log();
    ASSERT_EQ(vst->ShellPlugins.Count(), 1);
    EXPECT_EQ(vst->ShellPlugins.GetItems(0)->Name, "Given");
    // Pointer and flag are both cleared once the list has been taken over, so Info no longer
    // refers to the caller's local list.
    EXPECT_EQ(vst->Info.ShellList, nullptr);
    EXPECT_EQ(vst->Info.LoadFlags & kLoadShellList, 0);
  }
  {
    // Load flag 2 hands the sub-plugin's ID to the entry, which opens that one.
    TPluginExports exports(VstTestPlugin("Shell"));
    auto vst = LoadVst(VstTestPlugin("Shell"), nullptr, kLoadShellID, 103);
    EXPECT_NE(exports.Log().find("current id 103"), std::string::npos);
    // The ID reported after opening shows that the chosen sub-plugin, and not the shell, is what
    // was loaded.
    EXPECT_EQ(vst->GetUniqueID(), 103);
  }
}

TEST(VSTPluginLoad, InfoReportsCapabilitiesPinsVersionAndCategory) {
  auto effect = LoadVst(VstTestPlugin("Effect"), nullptr);
  ASSERT_NE(effect->Effect, nullptr);
  // Compared for equality, so a capability reported in excess fails as well as a missing one.
  EXPECT_EQ(effect->Capabilities, kCapsAlways | kCapsReplacing);
  // A stereo pair counts as one pin with two channels, labelled for both sides.
  ASSERT_EQ(effect->InputPins.size(), 1u);
  EXPECT_STREQ(effect->InputPins[0].Label, "L / R");
  EXPECT_EQ(effect->InputPins[0].Channels, 2);
  EXPECT_EQ(effect->GetVersionText(), "2.4");
  EXPECT_EQ(effect->GetCategoryText(), "effect");
  EXPECT_TRUE(effect->IsEffect);
  EXPECT_FALSE(effect->AcceptsMIDI);
  EXPECT_EQ(effect->VendorName, "KwTest");
  EXPECT_EQ(effect->NumParams, 3);
  EXPECT_EQ(effect->NumPrograms, 4);
  EXPECT_EQ(effect->FirstProgramName, "Prog 0");

  auto synth = LoadVst(VstTestPlugin("Synth"), nullptr);
  ASSERT_NE(synth->Effect, nullptr);
  EXPECT_TRUE(synth->IsSynth);
  EXPECT_TRUE(synth->AcceptsMIDI);
  EXPECT_TRUE(synth->HasEditor);
  EXPECT_TRUE(synth->UsesChunks);
  EXPECT_EQ(synth->EditorCount(), 1);
  EXPECT_EQ(synth->GetCategoryText(), "synth");  // category 99
  EXPECT_TRUE(synth->InputPins.empty());

  // Category 0 is VST's "unknown" and reads as "effect" when the second argument is false; 99 is
  // no VST category and reads as "synth" when it is true.
  const std::pair<int, const char*> names[] = {{1, "effect"}, {2, "synth"}, {10, "shell"}, {11, "generator"}, {0, "effect"}};
  for (const auto& [category, text] : names) EXPECT_EQ(VstCategoryName(category, false), text);
  EXPECT_EQ(VstCategoryName(99, true), "synth");
}

TEST(VSTPluginLoad, AFirstVersionPluginHasItsNamesCachedAndProgramsSnapshotted) {
  TPluginExports exports(VstTestPlugin("Old"));
  auto vst = LoadVst(VstTestPlugin("Old"), nullptr);
  ASSERT_NE(vst->Effect, nullptr);
  EXPECT_TRUE(vst->IsVST1);
  EXPECT_EQ(vst->ProgramNameCache, (std::vector<std::string>{"Old 0", "Old 1", "Old 2"}));
  EXPECT_EQ(vst->ParamNameCache, (std::vector<std::string>{"Level", "Tone"}));
  // The length is asserted because element 2 is read next; there is one snapshot for each of the
  // three programs.
  ASSERT_EQ(vst->ProgramSnapshots.size(), 3u);
  EXPECT_EQ(vst->ProgramSnapshots[2].Program, 2);
  EXPECT_EQ(vst->GetProgramName(1), "Old 1");
  EXPECT_EQ(vst->Capabilities & kCapsReplacing, 0u);
  // Without replacing the plugin's accumulating process runs.
  float in[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}}, out[2][4] = {};
  float* ins[] = {in[0], in[1]};
  float* outs[] = {out[0], out[1]};
  vst->Process(ins, outs, 4);
  // An accumulating process adds to what the buffer holds. The output began at zero, so the sum is
  // the plugin's own share, 0.25 for an input of 1. The last sample of the second channel is
  // checked to cover both channels and the whole block.
  EXPECT_FLOAT_EQ(out[1][3], 0.25f);
}

// The fault has to end a process, so the load and the read happen in a child and the parent judges
// how it ended.
TEST(VSTPluginLoad, FenceFlagInstallsNoHandlerAndANullReadStillEndsByItsSignal) {
  const std::string file = VstTestPlugin("Effect");
  TChildResult r = RunInChild([&]() -> std::string {
    // Start from the system's own disposition, so that whatever answers the fault afterwards
    // was installed by the load.
    std::signal(SIGSEGV, SIG_DFL);
    auto vst = LoadVst(file, nullptr, kLoadFence);
    if (!vst->Effect) return "not loaded";
    // The keyword struct is required, because a function of the same name hides the type.
    struct sigaction now {};
    sigaction(SIGSEGV, nullptr, &now);
    if (now.sa_handler != SIG_DFL) return "a handler was installed";
    // Should the read survive, the child returns normally with this text, and the expectation that
    // it did not exit fails.
    return std::to_string(ReadAddressZero());
  });
  EXPECT_FALSE(r.Exited) << r.Failure << r.StdErr;
  // A child ended by a signal is reported with the negated signal number as its exit code.
  EXPECT_EQ(r.ExitCode, -SIGSEGV);
}

}  // namespace
}  // namespace kw::test
