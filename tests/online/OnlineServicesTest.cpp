/*
 * Checks which address or file the online services hand to the shell. The fixture replaces the
 * shell runner with one that records its last argument, so no browser starts, and tests compare
 * the recorded list with the expected pages. Addresses, runner and plugin name source are
 * process-wide, so TearDown puts them back.
 */
#include "online/OnlineServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/ShellTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

std::vector<std::string> Opened;
// Keeps the last argument, the address or path, and answers true so that the caller takes the
// opening as done.
bool RecordOpen(const std::vector<std::string>& argv) {
  Opened.push_back(argv.back());
  return true;
}
// Stands in for the name of the plugin in front; a test sets it before the call that asks for it.
std::string FrontPlugin;
std::string FrontPluginName() { return FrontPlugin; }

struct TServices : ::testing::Test {
  void SetUp() override {
    Opened.clear();
    Previous = SetShellRunner(RecordOpen);
    SetFocusedPluginNameSource(FrontPluginName);
  }
  void TearDown() override {
    SetShellRunner(Previous);
    SetFocusedPluginNameSource(nullptr);
    SetContentAddress("");
    SetNewReleasesAddress("");
  }
  TShellRunner Previous = nullptr;
};

TEST_F(TServices, EncodesQueryValues) {
  // Hyphen and underscore are escaped too, but the dot is not. Below, each byte of a UTF-8 letter
  // is escaped by itself, and both slashes stay.
  EXPECT_EQ(PercentEncode("a b-c_d.txt"), "a%20b%2Dc%5Fd.txt");
  EXPECT_EQ(PercentEncode("\xC3\xA9/\\Z9"), "%C3%A9/\\Z9");
  EXPECT_EQ(NewReleasesQuery("12.0.0"), "");
  SetNewReleasesAddress("https://releases.invalid/new");
  EXPECT_EQ(NewReleasesQuery("12.0.0"), "https://releases.invalid/new?username=&productcodes=&productversions=12.0.0");
  EXPECT_TRUE(OpenNewReleasesPage());
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], "https://releases.invalid/new?username=&productcodes=&productversions=" KW_VERSION_TEXT);
}

TEST_F(TServices, OpensContentPages) {
  // A named plugin gives its own page, an empty name falls back to the plugin in front, and with
  // neither the library opens. A blank becomes "+" here, not the %20 of PercentEncode.
  struct TCase {
    const char* Name;
    std::string Address, Plugin, Front, Opened;
  } cases[] = {
      {"no content address", "", "Kars", "", ""},
      {"content library", "https://c.invalid", "", "", "https://c.invalid/redirect/contentlib"},
      {"named plugin", "https://c.invalid", "Kars", "", "https://c.invalid/content/by/Kars"},
      {"plugin in front", "https://c.invalid", "", "Kars 2", "https://c.invalid/content/by/Kars+2"},
  };
  for (const TCase& c : cases) {
    Opened.clear();
    SetContentAddress(c.Address);
    FrontPlugin = c.Front;
    EXPECT_EQ(FetchContent(c.Plugin), !c.Opened.empty()) << c.Name;
    EXPECT_EQ(Opened, c.Opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Opened}) << c.Name;
  }
}

TEST_F(TServices, DownloadManagerIsAbsent) {
  EXPECT_FALSE(Downloader().LoadDll());
  EXPECT_FALSE(Downloader().ShowSelectionWindow(false, true, false));
  FetchMissingContent({"a", "b"});
  EXPECT_TRUE(Opened.empty());
}

TEST_F(TServices, OpensHelpTopicsInTheBrowser) {
  test::TTempDir dir;
  // The help folder is a global that the fixture does not restore, so the test does it at its end.
  const std::string previous = ProgramFolders.Help;
  ProgramFolders.Help = dir.Path() + "/";
  std::filesystem::create_directories(dir.File("web/documents"));
  std::ofstream(dir.File("web/documents/ProductInfo.html")) << "<html></html>";
  for (int flags : {0, 1}) {
    Opened.clear();
    EXPECT_TRUE(ShowHelpTopic("ProductInfo.html", flags));
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], dir.File("web/documents/ProductInfo.html"));
  }
  Opened.clear();
  EXPECT_FALSE(ShowHelpTopic("Missing.html", 0));
  EXPECT_FALSE(ShowHelpTopic("../../etc/passwd", 0));
  EXPECT_TRUE(Opened.empty());
  ProgramFolders.Help = previous;
}

}  // namespace
}  // namespace kw
