// The online panel on a real display (the test command's Xvfb at 144 dpi), the standalone start
// in this process with news on in its settings: a cached feed's newest item shows in the news
// colour; news turned off in the menu shows the prompt in its own colour; with the news address
// on a loopback server that never answers, an xdotool click shows "Connecting to news server...".
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Menus.h"
#include "online/NewsThread.h"
#include "online/OnlineServices.h"
#include "platform/WinPaint.h"
#include "ui/main/MainSettings.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11OnlinePanel : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    SetNewsCacheFiles(FixtureDir + "/cache/news.rss", "versions.xml");
  }
  void TearDown() override {
    PurgeNewsThreads(false);
    TX11MainWindowFixture::TearDown();
    SetNewsCacheFiles("", "");
    SetNewsAddresses("", "");
    MainSwitches.EnableNews = false;
    if (Listener >= 0) close(Listener);
  }
  // Starts the program with news as the settings say: the online panel, in view from the
  // start, asks for them itself.
  TOnlineButton* Start(bool news) {
    CreateSettingsStore();
    SettingsStore->WriteBool("General\\TarlomixMainForm", "EnableNews", news);
    StartMainWindow();
    if (!MainForm) return nullptr;
    EXPECT_EQ(MainSwitches.EnableNews, news);
    EXPECT_TRUE(MainForm->OnlineToolBar->Visible());
    PumpFor(300);
    return FindOnlineButton();
  }
  size_t CountColour(const std::string& name, TControl* c, uint32_t rgb) {
    c->Invalidate();
    PumpFor(150);
    FlushWinBackend();
    const TPoint at = c->ClientToScreen({0, 0});
    const std::vector<uint32_t> pixels = RootShot(name).Crop({at.X, at.Y, at.X + c->Width(), at.Y + c->Height()});
    return size_t(std::count(pixels.begin(), pixels.end(), rgb & 0xFFFFFF));
  }
  // A loopback port that takes connections into its backlog and never says a word.
  int32_t SilentPort() {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(Listener, 4) != 0 ||
        getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return -1;
    return ntohs(a.sin_port);
  }
  int Listener = -1;
};

TEST_F(X11OnlinePanel, ThePromptTheCachedNewsAndAClickThatConnects) {
  std::filesystem::create_directories(FixtureDir + "/cache");
  std::ofstream(FixtureDir + "/cache/news.rss")
      << "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Quillmark news</title>"
         "<item><title>A new sound pack</title><pubDate>02 Jan 2030 10:00 GMT</pubDate></item>"
         "</channel></rss>";
  TOnlineButton* b = Start(true);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return b->OnlineText != "Connecting to news server..."; }, 10000));
  EXPECT_NE(b->OnlineText.find("A new sound pack"), std::string::npos) << b->OnlineText;
  EXPECT_GT(CountColour("news", b, 0xDBEEEE), 10u);
  EXPECT_EQ(CountColour("news", b, 0xCBDCDE), 0u);
  // Beside it the content library button shows its glyph in the same colour.
  TControl* library = dynamic_cast<TControl*>(MainForm->FindComponent("DownloaderBtn"));
  ASSERT_NE(library, nullptr);
  EXPECT_GT(CountColour("library", library, 0xDBEEEE), 10u);

  // News off from the menu: the prompt in its own colour.
  b->EnableNewsMenu->Click();
  EXPECT_FALSE(MainSwitches.EnableNews);
  EXPECT_GT(CountColour("prompt", b, 0xCBDCDE), 10u);
  EXPECT_EQ(CountColour("prompt", b, 0xDBEEEE), 0u);

  // A click on the prompt turns news on and asks the server (no cache now), which keeps quiet.
  std::filesystem::remove(FixtureDir + "/cache/news.rss");
  const int32_t port = SilentPort();
  ASSERT_GT(port, 0);
  SetNewsAddresses("https://127.0.0.1:" + std::to_string(port) + "/news.rss", "");
  const TPoint at = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
  ClickAt(at.X, at.Y);
  EXPECT_TRUE(MainSwitches.EnableNews);
  EXPECT_EQ(b->OnlineText, "Connecting to news server...");
  EXPECT_GT(CountColour("connecting", b, 0xDBEEEE), 10u);
}

}  // namespace
}  // namespace kw
