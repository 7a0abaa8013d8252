// Deep probes of VST 2 plugins, each in a scanner process of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/PluginHolderFixture.h"
#include "engine/PluginScanner.h"
#include "engine/vst/VstTestSupport.h"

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
    const bool ok = ProbeVSTFile(test::VstTestPlugin(c.Variant), entries, 3000);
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

}  // namespace
}  // namespace kw
