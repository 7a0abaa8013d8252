// The main window's online panel, headless: with news off the button shows the prompt and has
// no menu, and a click turns news on and asks for it; the fetch's result fills the menu and
// the button shows the newest item (or the one about a plugin), in the news colour; without
// news "No news at this time."; a newer program version is announced on Mondays only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/HostGlobals.h"
#include "core/ShellTools.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "online/NewsReader.h"
#include "online/NewsThread.h"
#include "online/OnlineServices.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/MixerFixture.h"
#include "engine/NativePluginApi.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "platform/WinHeadless.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"

namespace kw {
namespace {

// Runs each test against a standalone main window whose news comes from a temporary cache. The
// news switch, cache paths and addresses are process-wide, so SetUp puts them in place before the
// window starts and TearDown clears them once it has ended. A test that sets more globals restores
// them itself.
class OnlinePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    MainSwitches.EnableNews = false;
    SetNewsCacheFiles(dir.File("cache/news.rss"), "versions.xml");
    test::StartHeadlessMainWindow();
    // An ASSERT inside the start helper returns only from that helper, so a failed start has to be
    // caught here before MainForm is dereferenced.
    if (HasFatalFailure()) return;
    MainForm->OnlineToolBar->SetVisible(true);
  }
  void TearDown() override {
    // The news threads are purged while the window still stands; the cache files and addresses are
    // emptied only after it has ended.
    PurgeNewsThreads(false);
    test::EndMainWindow();
    SetNewsCacheFiles("", "");
    SetNewsAddresses("", "");
    MainSwitches.EnableNews = false;
  }
  // Pumps the window's messages until the fetch's result has arrived.
  void AwaitNews(TOnlineButton* b) {
    // Waits at most 1000 rounds of 10 ms, about ten seconds. Running out of time is not reported
    // here but shows in the caller's next check of the text. The loop ends at once if the button
    // isn't showing the connecting text, so the fetch must be started before this is called.
    for (int i = 0; i < 1000 && b->OnlineText == "Connecting to news server..."; ++i) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Counts exact matches with the top byte masked off, so blended glyph edges do not count and
  // callers ask only for more than ten pixels. The pixels come from the composed screen, so the
  // control has to be visible there.
  size_t CountColour(TControl* c, uint32_t colour) {
    const TPoint at = c->ClientToScreen({0, 0});
    c->Invalidate();
    Application->ProcessMessages();
    const std::vector<uint32_t> pixels = headless::ComposeScreen({at.X, at.Y, at.X + c->Width(), at.Y + c->Height()});
    return size_t(std::count_if(pixels.begin(), pixels.end(),
                                [&](uint32_t p) { return (p & 0xFFFFFF) == (colour & 0xFFFFFF); }));
  }
  // Takes ready-made item elements and wraps them in one channel. The folder is made first because
  // a file stream doesn't create it. The stream is a temporary, closed at the end of its
  // statement, so the file is complete when this returns, and a second call replaces it.
  void WriteCache(const std::string& items) {
    std::filesystem::create_directories(dir.File("cache"));
    std::ofstream(dir.File("cache/news.rss"))
        << "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Quillmark news</title>" << items
        << "</channel></rss>";
  }
  // Both members are constructed before SetUp and destroyed after TearDown, so they cover the
  // window's start as well as its shutdown.
  test::TTempDir dir;
  test::TScopedSettingsFile Settings;
};

// No cache is written here, so the fetch started by the click ends in the empty-news text. The
// menu is attached to the button only once news is on.
TEST_F(OnlinePanel, APromptWithNewsOffAndAClickAsksForNews) {
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Parent(), MainForm->OnlineToolBar);
  EXPECT_EQ(b->ShownTag, kNewsTagDisabled);
  EXPECT_EQ(b->OnlineText, "\uE5A0Click for \uE5FFonline news");
  EXPECT_EQ(b->PopupMenu(), nullptr);
  EXPECT_GT(CountColour(b, kNewsPromptColour), size_t(10));
  const TPoint at = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(MainSwitches.EnableNews);
  AwaitNews(b);
  EXPECT_EQ(b->OnlineText, "No news at this time.");
  EXPECT_EQ(b->PopupMenu(), b->OnlineMenu);
}

// The prompt's leftmost column of exactly its colour, and the summed brightness of the columns
// before a given one, on the composed screen.
struct TPromptColumns {
  // Stays -1 when no pixel has exactly the prompt's colour; the caller checks for that before
  // comparing columns.
  int32_t FirstExact = -1;
  uint64_t Brightness = 0;
};
// The brightness covers the columns from 0 up to but not including the given one, while the search
// for the prompt's colour covers the whole width.
TPromptColumns ReadPromptColumns(TControl* c, int32_t before) {
  const TPoint at = c->ClientToScreen({0, 0});
  c->Invalidate();
  Application->ProcessMessages();
  const int32_t w = c->Width(), h = c->Height();
  const std::vector<uint32_t> pixels = headless::ComposeScreen({at.X, at.Y, at.X + w, at.Y + h});
  TPromptColumns r;
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      if ((p & 0xFFFFFF) == (kNewsPromptColour & 0xFFFFFF) && (r.FirstExact < 0 || x < r.FirstExact)) r.FirstExact = x;
      // Adds the three colour bytes and ignores the top one: 0x102030 adds 16 + 32 + 48 = 96.
      if (x < before) r.Brightness += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
    }
  return r;
}

TEST_F(OnlinePanel, AGlobeBeforeTheTextBrightensUnderThePointerUnlessAnimationsAreOff) {
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  const int32_t level = FancyAnimationsLevel;
  // The room the globe takes: 20 pixels at 96 dpi, 30 at 144, and never less than 20. Brightness
  // is summed over 4 pixels more than that, the columns 0 to 23 at 96 dpi.
  const int32_t shift = 20 * std::max(96, Screen->PixelsPerInch()) / 96;
  // Parks the pointer in the screen's corner, so that the first two readings are taken without a
  // hover.
  headless::MouseMove(0, 0);
  FancyAnimationsLevel = 0;
  const TPromptColumns plain = ReadPromptColumns(b, 4 + shift);
  // Without the fade the globe shows at once in its hover strength.
  FancyAnimationsLevel = 1;
  const TPromptColumns resting = ReadPromptColumns(b, 4 + shift);
  // Ten pixels from the right end, far from the globe: hovering the button anywhere is meant to
  // brighten it, not only pointing at the globe.
  const TPoint over = b->ClientToScreen({b->Width() - 10, b->Height() / 2});
  headless::MouseMove(over.X, over.Y);
  Application->ProcessMessages();
  const TPromptColumns hovered = ReadPromptColumns(b, 4 + shift);
  headless::MouseMove(0, 0);
  Application->ProcessMessages();
  // Put back before the assertions below, since a failing ASSERT leaves the test and would carry
  // the changed level into later ones.
  FancyAnimationsLevel = level;
  ASSERT_GE(plain.FirstExact, 0);
  EXPECT_GE(resting.FirstExact, plain.FirstExact + shift - 1) << "the text steps aside for the globe";
  EXPECT_GT(hovered.Brightness, resting.Brightness) << "the globe is brighter under the pointer";
}

// The menu lists the older item first, so tag 0 is "Older news" and tag 1 "Newest". The shown item
// is also the menu's default item. The lookup by plugin ignores case ("kars" finds "Kars") and
// falls back to the newest item when nothing matches.
TEST_F(OnlinePanel, TheNewestItemOrTheOneAboutThePlugin) {
  WriteCache("<item><title>Older <b>news</b></title><pubDate>01 Jan 2030 10:00 GMT</pubDate>"
             "<category>Kars</category></item>"
             "<item><title>Newest</title><pubDate>02 Jan 2030 10:00 GMT</pubDate></item>");
  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  // Setting the switch alone fetches nothing; the rebuild starts the fetch and shows the
  // connecting text straight away, which AwaitNews relies on.
  RebuildNewsMenu();
  EXPECT_EQ(b->OnlineText, "Connecting to news server...");
  AwaitNews(b);
  EXPECT_EQ(b->ShownTag, 1);
  EXPECT_NE(b->OnlineText.find("\uE5FFNewest"), std::string::npos) << b->OnlineText;
  EXPECT_GT(CountColour(b, kNewsTextColour), size_t(10));
  TMenuItem* items = b->OnlineMenu->Items();
  // The news items are those between the two separators, so the distance from this index to the
  // second separator is their count: 2 here, 0 after news is switched off.
  const int32_t first = items->IndexOf(b->NewsSepMenu) + 1;
  ASSERT_EQ(items->IndexOf(b->EnableNewsSepMenu) - first, 2);
  EXPECT_TRUE(items->Items(first + 1)->Default());
  ShowOnlineNews("kars");
  EXPECT_EQ(b->ShownTag, 0);
  EXPECT_NE(b->OnlineText.find("\uE5FFOlder news"), std::string::npos) << b->OnlineText;
  EXPECT_TRUE(items->Items(first)->Default());
  ShowOnlineNews("nothing");
  EXPECT_EQ(b->ShownTag, 1);
  // News off: the prompt, no menu, the news items gone.
  b->EnableNewsMenu->Click();
  EXPECT_FALSE(MainSwitches.EnableNews);
  EXPECT_EQ(b->ShownTag, kNewsTagDisabled);
  EXPECT_EQ(b->PopupMenu(), nullptr);
  EXPECT_EQ(items->IndexOf(b->EnableNewsSepMenu) - first, 0);
}

// The address points at a local port where no server is expected, and no cache exists to fall back
// on. The button's text is the same as for empty news, so the reader's result and the hint have to
// tell the failure apart.
TEST_F(OnlinePanel, AFailedFetchWithoutCacheShowsNoNews) {
  SetNewsAddresses("https://127.0.0.1:1/news.rss", "");
  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  RebuildNewsMenu();
  AwaitNews(b);
  EXPECT_EQ(b->OnlineText, "No news at this time.");
  EXPECT_EQ(b->Reader->LastResult.load(), kNewsResultFailed);
  EXPECT_EQ(MainForm->HintText(), "Failed downloading news. Error 4.");
}

// A plain function, so that it can serve as the news clock and be compared by address when the
// case is named in the trace.
TRSSDateTime Monday7Jan2030() {
  TRSSDateTime t = 0;
  EncodeRSSDateTime(2030, 1, 7, 12, 0, 0, t);
  return t;
}
// Date values count in days, so adding 1 gives the same time on the next day.
TRSSDateTime Tuesday8Jan2030() { return Monday7Jan2030() + 1; }

// The fetch's result: a newer major or minor version in the cached version list adds its news
// item (with the menu's other items) on Mondays only.
TEST_F(OnlinePanel, ANewerVersionIsAnnouncedOnMondays) {
  WriteCache("<item><title>Pack</title><pubDate>05 Jan 2030 10:00 GMT</pubDate></item>");
  struct TCase {
    TNewsClock Clock;
    const char* Version;
    bool Announced;
  } cases[] = {
      {Monday7Jan2030, "12.1.0.0", true},
      {Tuesday8Jan2030, "12.1.0.0", false},
      {Monday7Jan2030, "12.0.5.0", false},
  };
  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + (c.Clock == Monday7Jan2030 ? " Monday" : " Tuesday"));
    // Replaces the previous round's version list; the temporary stream is closed before the
    // rebuild can read the file.
    std::ofstream(dir.File("cache/versions.xml"))
        << "<?xml version=\"1.0\"?><QmVersionInfo><item><name>Veldane</name><version>" << c.Version
        << "</version></item></QmVersionInfo>";
    // The replaced clock stays until the result has arrived, because the weekday decides what is
    // added, and is put back before an assertion can leave the test.
    const TNewsClock previous = SetNewsClock(c.Clock);
    RebuildNewsMenu();
    AwaitNews(b);
    SetNewsClock(previous);
    TMenuItem* items = b->OnlineMenu->Items();
    std::vector<std::string> captions;
    for (int32_t i = items->IndexOf(b->NewsSepMenu) + 1; i < items->IndexOf(b->EnableNewsSepMenu); ++i)
      captions.push_back(items->Items(i)->Caption());
    // Two items on an announcing round and one otherwise, which also shows that a rebuild replaces
    // the previous round's items instead of adding to them.
    ASSERT_EQ(captions.size(), c.Announced ? 2u : 1u);
    EXPECT_NE(captions[0].find("Pack"), std::string::npos) << captions[0];
    if (c.Announced) {
      EXPECT_EQ(captions[1], "\uE5A0Today  \uE5FFVeldane version 12.1.0.0 is available!");
      EXPECT_EQ(b->OnlineText, captions[1]) << "the newest item";
    }
  }
}

// The panel shown again from the View menu's tool bars asks for the news; a wider panel widens
// the news button and keeps the content library button at its end.
TEST_F(OnlinePanel, ShowingThePanelAsksForNewsAndTheButtonFillsIt) {
  WriteCache("<item><title>Shown</title><pubDate>02 Jan 2030 10:00 GMT</pubDate></item>");
  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  TMenuItem* toggle = nullptr;
  TMenuItem* bars = MainForm->ViewTBMenu->Items();
  for (int32_t i = 0; i < bars->Count(); ++i)
    if (bars->Items(i)->Tag == 7 && bars->Items(i)->Caption() == "Online panel") toggle = bars->Items(i);
  ASSERT_NE(toggle, nullptr);
  // SetUp made the panel visible, so the first click hides it and the second shows it again; only
  // the second starts a fetch.
  toggle->Click();
  EXPECT_FALSE(MainForm->OnlineToolBar->Visible());
  EXPECT_EQ(b->OnlineText, "\uE5A0Click for \uE5FFonline news") << "nothing asked while hidden";
  toggle->Click();
  EXPECT_TRUE(MainForm->OnlineToolBar->Visible());
  EXPECT_EQ(b->OnlineText, "Connecting to news server...");
  AwaitNews(b);
  EXPECT_NE(b->OnlineText.find("Shown"), std::string::npos) << b->OnlineText;

  auto* library = dynamic_cast<TControl*>(MainForm->FindComponent("DownloaderBtn"));
  ASSERT_NE(library, nullptr);
  // The bar wide and at its least width.
  for (int32_t width : {900, MainForm->OnlineToolBar->Constraints().MinWidth()}) {
    MainForm->OnlineToolBar->SetWidth(width);
    ASSERT_EQ(MainForm->OnlineToolBar->Width(), width);
    // The library button ends 4 pixels before the bar's end and the news button 2 pixels before
    // the library button. At a width of 900 the library button's right edge is at 896.
    EXPECT_EQ(library->Left() + library->Width() + 4, width);
    EXPECT_EQ(b->Left() + b->Width() + 2, library->Left());
  }
}

// The window of a plugin in front shows that plugin's newest news item on the button; when the
// window is no longer in front, the newest item comes back.
TEST_F(OnlinePanel, APluginWindowInFrontShowsItsNews) {
  WriteCache("<item><title>About Kars</title><pubDate>01 Jan 2030 10:00 GMT</pubDate>"
             "<category>Kars</category></item>"
             "<item><title>Newest</title><pubDate>02 Jan 2030 10:00 GMT</pubDate></item>");
  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  ASSERT_NE(b, nullptr);
  RebuildNewsMenu();
  AwaitNews(b);
  ASSERT_EQ(b->ShownTag, 1);
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  TPublicChannel* c = AddChannel(-1, 0);
  // The channel is turned into a plugin channel by hand, before its editor is shown. Its name
  // equals the first item's category, which links the window to that news.
  c->Plugin = std::make_unique<test::TFakeEffect>(KW_PLUG_GENERATOR);
  c->PluginKind = pkNative;
  c->Kind = ckPlugin;
  c->PluginName = "Kars";
  c->SetEditorVisible(1);
  Application->ProcessMessages();
  TPluginForm* f = PluginFormOf(c);
  ASSERT_NE(f, nullptr);
  f->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(b->ShownTag, 0);
  EXPECT_NE(b->OnlineText.find("\uE5FFAbout Kars"), std::string::npos) << b->OnlineText;
  EXPECT_TRUE(b->OnlineMenu->Items()->Items(b->OnlineMenu->Items()->IndexOf(b->NewsSepMenu) + 1)->Default());
  f->Close();
  Application->ProcessMessages();
  EXPECT_EQ(b->ShownTag, 1);
  EXPECT_NE(b->OnlineText.find("\uE5FFNewest"), std::string::npos) << b->OnlineText;
  // Deleted while the window hooks are still installed; the earlier hooks return only afterwards.
  DeleteChannel(c->Index);
  Application->ProcessMessages();
  SetPluginHostHooks(previous);
}

// The content library button opens the library's page, or the page of the plugin in front; the
// news menu opens 1.6 times as wide as its texts; Help's "Product information" opens its page.
TEST_F(OnlinePanel, TheContentLibraryButtonTheWideNewsMenuAndProductInformation) {
  // Static because the runner below captures nothing; cleared so that a repeated run starts empty.
  static std::vector<std::string> opened;
  opened.clear();
  const TShellRunner previous = SetShellRunner([](const std::vector<std::string>& argv) {
    // Records only the last argument, the page to open, and reports success without launching
    // anything.
    opened.push_back(argv.back());
    return true;
  });
  auto* library = dynamic_cast<TQuickBtn*>(MainForm->FindComponent("DownloaderBtn"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->Parent(), MainForm->OnlineToolBar);
  EXPECT_EQ(library->Tag, 4);
  const TPoint at = library->ClientToScreen({library->Width() / 2, library->Height() / 2});
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(opened.empty()) << "no content address: nothing opens";
  SetContentAddress("https://content.invalid");
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://content.invalid/redirect/contentlib");
  SetContentAddress("");

  const std::filesystem::path help = dir.File("help");
  std::filesystem::create_directories(help / "web/documents");
  std::ofstream(help / "web/documents/ProductInfo.html") << "<html></html>";
  const std::string savedHelp = ProgramFolders.Help;
  // The folder is given with a trailing slash, and the real one is restored right after the click,
  // ahead of the assertions.
  ProgramFolders.Help = help.string() + "/";
  MainForm->ProdInfoMenu->Click();
  ProgramFolders.Help = savedHelp;
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], (help / "web/documents/ProductInfo.html").string());
  SetShellRunner(previous);

  MainSwitches.EnableNews = true;
  TOnlineButton* b = FindOnlineButton();
  RebuildNewsMenu();
  AwaitNews(b);
  float scale = 0;
  // Both steps are queued before the menu opens: the first reads the width scale while it is open,
  // the second closes it. If no menu opened, the scale would stay 0 and the check would fail.
  headless::Script([&] {
    if (TQuickPopupMenu* open = GetOpenQuickPopup(); open && !open->Windows().empty())
      scale = open->Windows().front()->Props().WidthScale;
  });
  headless::Script([] { CloseOpenQuickPopup(); });
  b->OnlineMenu->Popup(10, 10);
  // Drops any step left over, since the first one refers to a local variable of this test.
  headless::ClearScript();
  EXPECT_FLOAT_EQ(scale, 1.6f);
}

TEST(OnlineAddresses, ComeFromTheSettings) {
  test::TScopedSettingsFile settings;
  CreateSettingsStore();
  LoadOnlineAddresses();
  EXPECT_EQ(NewReleasesQuery("1"), "");
  SettingsStore->WriteString("General\\Online", "NewReleasesAddress", "https://r.invalid/new");
  LoadOnlineAddresses();
  EXPECT_EQ(NewReleasesQuery("1"), "https://r.invalid/new?username=&productcodes=&productversions=1");
  // Writing the empty address and loading again also clears the loaded value for later tests.
  SettingsStore->WriteString("General\\Online", "NewReleasesAddress", "");
  LoadOnlineAddresses();
  EXPECT_EQ(NewReleasesQuery("1"), "");
}

TEST(NewVersionNews, AnnouncedOnMondaysForANewerMajorOrMinor) {
  struct TCase {
    const char *Latest, *Running;
    bool Monday;
    const char* Title;
  } cases[] = {
      {"12.1.0.0", "12.0.0", true, "Veldane version 12.1.0.0 is available!"},
      {"12.1.0.0", "12.0.0", false, ""},
      {"12.0.5.0", "12.0.0", true, ""},
      {"20.8.4.2553", "20.10.0", true, ""},
      {"13.0", "12.9.9", true, "Veldane version 13.0 is available!"},
  };
  for (const TCase& c : cases) EXPECT_EQ(NewVersionNewsTitle(c.Latest, c.Running, c.Monday), c.Title) << c.Latest;
}

}  // namespace
}  // namespace kw
