/*
 * Checks how a news reader turns XML files into products and news items, and which addresses
 * opening an item may launch. The helpers build small XML texts, which the tests write to a
 * temporary folder and load through a TNewsReader. Tests that depend on the current date or open
 * items first create a TFakeWorld, which swaps in a fixed clock and a recorder for shell commands,
 * so no program starts. The recorder appends to the file-wide Opened list, which must be empty
 * before a launch is counted.
 */
#include "online/NewsReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ShellTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Gives noon of the day. Dates count in days, so subtracting 0.5 yields that day's midnight.
TRSSDateTime At(int32_t y, int32_t m, int32_t d) {
  TRSSDateTime t = 0;
  EXPECT_TRUE(EncodeRSSDateTime(y, m, d, 12, 0, 0, t));
  return t;
}

TRSSDateTime March2014() { return At(2014, 3, 15); }

std::vector<std::vector<std::string>> Opened;
// Returning true makes the launch look successful, so OpenNewsItem can report the item as opened.
bool RecordOpen(const std::vector<std::string>& argv) {
  Opened.push_back(argv);
  return true;
}

// Restoring in the destructor also covers a test that a failed ASSERT leaves early.
struct TFakeWorld {
  TFakeWorld() {
    Opened.clear();
    PreviousClock = SetNewsClock(March2014);
    PreviousRunner = SetShellRunner(RecordOpen);
  }
  ~TFakeWorld() {
    SetNewsClock(PreviousClock);
    SetShellRunner(PreviousRunner);
  }
  TNewsClock PreviousClock;
  TShellRunner PreviousRunner;
};

// Binary mode keeps the \r\n line ends as written. The temporary stream closes at the end of the
// statement, so the file is complete before a reader opens it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string VersionFile(const std::string& root, const std::string& items) {
  return "<?xml version=\"1.0\"?>\r\n<" + root + ">" + items + "</" + root + ">\r\n";
}

// The name and version go in unescaped, so they must not contain markup.
std::string Product(const std::string& name, const std::string& version) {
  return "<item><name>" + name + "</name><version>" + version +
         "</version><os>MacOSX</os><guid>7</guid><pubDate>2014-03-02 10:00</pubDate></item>";
}

TEST(NewsReader, LoadsTheProductVersionList) {
  test::TTempDir dir;
  // A refused or nameless product lowers only the count and the load still succeeds; a wrong root
  // or broken XML fails the load and leaves no products.
  struct TCase {
    const char* Name;
    std::string Text;
    bool Loaded;
    int32_t Products;
  } cases[] = {
      {"root in other case", VersionFile("QmVersionInfo", Product("Veldane", "12.5.1.165") + Product("Other", "1")), true, 2},
      {"duplicate product refused", VersionFile("qmversioninfo", Product("Veldane", "1") + Product("Veldane", "2")), true, 1},
      {"nameless product dropped", VersionFile("qmversioninfo", Product("", "1")), true, 0},
      {"foreign root", VersionFile("versions", Product("Veldane", "1")), false, 0},
      {"malformed", "<?xml version=\"1.0\"?><qmversioninfo><item>", false, 0},
  };
  for (const TCase& c : cases) {
    WriteFile(dir.File("v.xml"), c.Text);
    TNewsReader reader;
    EXPECT_EQ(reader.LoadVersions(dir.File("v.xml"), true), c.Loaded) << c.Name;
    EXPECT_EQ(reader.ProductCount(), c.Products) << c.Name;
  }
  TNewsReader reader;
  EXPECT_FALSE(reader.LoadVersions(dir.File("missing.xml"), true));
  WriteFile(dir.File("v.xml"), VersionFile("QmVersionInfo", Product("Veldane", "12.5.1.165")));
  ASSERT_TRUE(reader.LoadVersions(dir.File("v.xml"), true));
  const TQmProductItem* p = reader.FindProduct("Veldane");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->OS, 1);
  EXPECT_EQ(p->Id, 7);
  // The 10:00 of the pubDate is dropped: the product's date is midnight.
  EXPECT_EQ(p->Date, At(2014, 3, 2) - 0.5);
  EXPECT_EQ(reader.GetProductVersionNumber(), 12005165);
}

TEST(NewsReader, NumbersVersions) {
  test::TTempDir dir;
  // The number is first * 1000000 + second * 1000 + fourth; the third part is ignored. A fourth
  // part above 999 carries over: 20.8.4.2553 gives 20000000 + 8000 + 2553 = 20010553. A part that
  // is not a number counts as 0.
  const std::pair<const char*, int32_t> cases[] = {
      {"12.5.1.165", 12005165}, {"20.8.4.2553", 20010553}, {"12.1.0.0", 12001000}, {"x.2", 2000}, {"", 0},
  };
  for (const auto& [version, number] : cases) {
    WriteFile(dir.File("v.xml"), VersionFile("qmversioninfo", Product("Veldane", version)));
    TNewsReader reader;
    ASSERT_TRUE(reader.LoadVersions(dir.File("v.xml"), true));
    EXPECT_EQ(reader.GetProductVersionNumber(), number) << version;
  }
  TNewsReader empty;
  EXPECT_EQ(empty.GetProductVersionNumber(), 0);
}

// The second channel carries a product as text: the escaped br tags become separators between its
// "key: value" fields once the XML is parsed.
std::string NewsFeed(const std::string& items, const std::string& title = "Quillmark news") {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title + "</title>" + items +
         "</channel><channel><title>Qm Product Versions</title><item><title>p</title><description>"
         "Version name: Feed product&lt;br/&gt;Version: 3.2.1.4&lt;br/&gt;OS: windows&lt;br/&gt;Date: 2013-9-1"
         "</description></item></channel></rss>";
}

std::string Item(const std::string& title, const std::string& date, const std::string& extra = "") {
  return "<item><title>" + title + "</title><pubDate>" + date + "</pubDate>" + extra + "</item>";
}

TEST(NewsReader, KeepsRecentNewsAndTakesProductsFromTheFeed) {
  TFakeWorld world;
  test::TTempDir dir;
  WriteFile(dir.File("news.rss"),
            NewsFeed(Item("Aug", "31 Aug 2013 12:00 GMT") + Item("Sep", "01 Sep 2013 12:00 GMT") +
                     Item("Mar", "01 Mar 2014 12:00 GMT", "<category domain=\"a, Plugin X\">v</category>")));
  TNewsReader reader;
  ASSERT_TRUE(reader.LoadFromFile(dir.File("news.rss"), true));
  EXPECT_EQ(reader.ChannelCount(), 1);  // the product channel became products
  const TQmProductItem* p = reader.FindProduct("Feed product");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Version, "3.2.1.4");
  EXPECT_EQ(p->Date, At(2013, 9, 1) - 0.5);
  TRSSChannel* news = reader.GetNewsChannel(6, 0);
  ASSERT_NE(news, nullptr);
  // With the clock at 15 March 2014, the limit of 6 keeps 1 September and drops 31 August.
  ASSERT_EQ(news->ItemCount(), 2);
  EXPECT_EQ(news->GetItems(0)->Title, "Sep");
  // The domain is a comma-separated list; one entry matches regardless of case, and so does the
  // category's own text.
  EXPECT_EQ(FindNewestItemByCategory(*news, "plugin x"), 1);
  EXPECT_EQ(FindNewestItemByCategory(*news, "V"), 1);
  EXPECT_EQ(FindNewestItemByCategory(*news, "none"), -1);
  // This trims the stored channel itself, so the pointer taken earlier now sees one item.
  reader.GetNewsChannel(0, 1);
  EXPECT_EQ(news->ItemCount(), 1);
  EXPECT_EQ(news->GetItems(0)->Title, "Mar");

  TRSSItem* added = AddNewsItem(&reader, 2, "Custom", true, "g", "cat", "");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->PubDate, March2014());
  EXPECT_EQ(added->Categories.GetDomains(0), "<custom>");
  // An empty title or a null reader adds nothing.
  EXPECT_EQ(AddNewsItem(&reader, 0, "", true, "", "", ""), nullptr);
  EXPECT_EQ(AddNewsItem(nullptr, 0, "t", true, "", "", ""), nullptr);
}

TEST(NewsReader, OpensOnlyWebAddresses) {
  TFakeWorld world;
  TNewsReader reader;
  std::string customValue;
  reader.OnCustomItem = [&](TRSSItem&, const std::string& value, const std::string&) { customValue = value; };
  // A non-empty guid is used if it is a permalink, otherwise the link. The address needs a full
  // http or https scheme, in any case, and a host. A download domain keeps even a valid address
  // from opening.
  struct TCase {
    const char* Name;
    std::string Guid, Link;
    bool PermaLink;
    std::string Domain;
    bool Opens;
    std::string Address;
  } cases[] = {
      {"permalink guid", "https://a.invalid/g", "https://a.invalid/l", true, "", true, "https://a.invalid/g"},
      {"IsPermaLink false opens the link", "https://a.invalid/g", "http://a.invalid/l", false, "", true,
       "http://a.invalid/l"},
      {"empty guid opens the link", "", "HTTPS://a.invalid", true, "", true, "HTTPS://a.invalid"},
      {"file address", "file:///etc/passwd", "", true, "", false, ""},
      {"javascript", "javascript:alert(1)", "", true, "", false, ""},
      {"relative", "/news/1", "", true, "", false, ""},
      {"local path", "", "/etc/passwd", true, "", false, ""},
      {"scheme without host", "https:///x", "", true, "", false, ""},
      {"http prefix only", "httpsx://a.invalid", "", true, "", false, ""},
      {"no address", "", "", true, "", false, ""},
      {"download item without the manager", "https://a.invalid", "", true, "<download>", false, ""},
  };
  for (const TCase& c : cases) {
    Opened.clear();
    TRSSItem item;
    item.Guid = c.Guid;
    item.Link = c.Link;
    item.IsPermaLink = c.PermaLink;
    if (!c.Domain.empty()) item.Categories.Add("x", c.Domain);
    EXPECT_EQ(OpenNewsItem(item), c.Opens) << c.Name;
    if (c.Opens) {
      ASSERT_EQ(Opened.size(), 1u) << c.Name;
      // The address is the last argument of the recorded command.
      EXPECT_EQ(Opened[0].back(), c.Address) << c.Name;
    } else {
      EXPECT_TRUE(Opened.empty()) << c.Name;
    }
  }
  // The custom category comes second, so the search must go past the first one.
  TRSSItem custom;
  custom.Categories.Add("other", "<misc>");
  custom.Categories.Add("value", "<custom>");
  // The handler is reached through the item's Reader, so without one the item does not open.
  EXPECT_FALSE(OpenNewsItem(custom));  // not an item of a news reader
  custom.Reader = &reader;
  EXPECT_TRUE(OpenNewsItem(custom));
  EXPECT_EQ(customValue, "value");
}

TEST(NewsReader, TimeZoneIsTheLocalOffset) {
  TNewsReader reader;
  EXPECT_EQ(reader.TimeZone, LocalTimeOffset());
}

}  // namespace
}  // namespace kw
