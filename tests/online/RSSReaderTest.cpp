/*
 * Parses feeds built in memory and checks what TRSSReader keeps of them. Channel wraps a title and
 * raw markup, Feed wraps channels in a declared rss element, and the tests read the result back
 * through the channel and its items. Others cover the mail dates, the item cap, stopping a read,
 * and loading from a file. Dates are numbers of days with the time as the fraction, so they are
 * compared with a tolerance.
 */
#include "online/RSSReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>

#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Builds an expected date; an impossible one fails the test here instead of passing as 0, the
// value the parser gives for unreadable text.
TRSSDateTime At(int32_t y, int32_t m, int32_t d, int32_t h, int32_t n, int32_t s = 0) {
  TRSSDateTime t = 0;
  EXPECT_TRUE(EncodeRSSDateTime(y, m, d, h, n, s, t));
  return t;
}

// The version is passed with its own quotes, so that a row can leave them out or put a blank
// inside them.
std::string Feed(const std::string& channels, const std::string& version = "\"2.0\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- feed -->\r\n<rss version=" + version + ">" + channels +
         "</rss>";
}

std::string Channel(const std::string& title, const std::string& inner = "") {
  return "<channel><title>" + title + "</title>" + inner + "</channel>";
}

TEST(RSSReader, AcceptsOnlyDeclaredVersionTwoFeeds) {
  // The version is compared as text, so "2" and "2.0 " are refused although they mean the same
  // number. The quotes may be missing, but the XML declaration may not.
  struct TCase {
    const char* Name;
    std::string Text;
    bool Accepted;
  } cases[] = {
      {"declared 2.0", Feed(Channel("News")), true},
      {"no channel still accepted", Feed(""), true},
      {"no XML declaration", "<rss version=\"2.0\">" + Channel("News") + "</rss>", false},
      {"version 2", Feed(Channel("News"), "\"2\""), false},
      {"version 2.0 and a blank", Feed(Channel("News"), "\"2.0 \""), false},
      {"no rss element", "<?xml version=\"1.0\"?><feed></feed>", false},
      {"unquoted version", Feed(Channel("News"), "2.0"), true},
  };
  for (const TCase& c : cases) {
    TRSSReader reader(0);
    EXPECT_EQ(reader.Parse(c.Text), c.Accepted) << c.Name;
  }
}

TEST(RSSReader, NumbersChannelsOfTheSameTitle) {
  TRSSReader reader(0);
  // The channel without a title is dropped, so this parse leaves News, News 2 and Other; the next
  // parse adds its News as News 3, which makes four.
  ASSERT_TRUE(reader.Parse(Feed(Channel("News") + Channel("News") + Channel("") + Channel("Other"))));
  ASSERT_TRUE(reader.Parse(Feed(Channel("News"))));  // a second parse adds to the channels
  ASSERT_EQ(reader.ChannelCount(), 4);
  for (const char* title : {"News", "News 2", "News 3", "Other"}) EXPECT_GE(reader.IndexOfChannel(title), 0) << title;
  reader.DeleteChannel("News 2");
  // The remaining channels keep their names: News 3 does not move up to News 2.
  EXPECT_EQ(reader.IndexOfChannel("News 2"), -1);
  EXPECT_EQ(reader.ChannelCount(), 3);
}

TEST(RSSReader, ParsesMailDates) {
  // The zone is taken off to reach GMT and Local, in minutes, is added: 04:00 GMT with 60 gives
  // 05:00, and 04:00 +0200 gives 02:00. The zone names follow a table of the reader's own, where
  // EST is 11 hours ahead of GMT (04:00 becomes 17:00 the day before) and CST ten and a half. Of
  // the two-digit years, 03 is 2003 and 40 is 1940. Text that cannot be read gives 0.
  struct TCase {
    const char* Text;
    int32_t Local;
    TRSSDateTime Expected;
  } cases[] = {
      {"Tue, 10 Jun 2003 04:00:00 GMT", 60, At(2003, 6, 10, 5, 0)},
      {"10 Jun 03 04:00 +0200", 0, At(2003, 6, 10, 2, 0)},
      {"Tue, 10 Jun 2003 04:00:00 EST", 0, At(2003, 6, 9, 17, 0)},
      {"Tue, 10 Jun 2003 04:00:00 CST", 0, At(2003, 6, 9, 17, 30)},
      {"10 jun 1999 04:00:00 -0130", 0, At(1999, 6, 10, 5, 30)},
      {"10 Jun 40 04:00:00 Z", 0, At(1940, 6, 10, 4, 0)},
      {"10 Jun 2003 04:00:00 A", 0, At(2003, 6, 10, 5, 0)},
      {"10 Jun 2003 04:00:00 N", 0, At(2003, 6, 10, 3, 0)},
      {"Tue,", 0, 0},
      {"", 0, 0},
      {"31 Jun 2003 04:00:00 GMT", 0, 0},
      {"10 Jun 2003 25:00:00 GMT", 0, 0},
      {"10 Jux 2003 04:00:00 GMT", 0, 0},
      {"10 Jun 2003 04", 0, 0},
      {"10 Jun 2003 04:00:xx", 0, 0},
      {"10 Jun -3 04:00", 0, 0},
  };
  // The tolerance is in days: 1e-8 of a day is just under a millisecond.
  for (const TCase& c : cases) EXPECT_NEAR(ParseRSSDate(c.Text, c.Local), c.Expected, 1e-8) << c.Text;
}

// The mail dates Python's own library writes, read back to the instants it reads from them.
TEST(RSSReader, ReadsTheDatesOfAnOutsideFormatter) {
  // The fixed seed gives the same thousand dates on every run. Every fourth is written with GMT,
  // the others with offsets of up to 23 hours either way, down to the minute. Each line holds the
  // date, a tab and its Unix seconds.
  const std::string script = R"(
import email.utils, random, datetime
rnd = random.Random(7)
for i in range(1000):
    secs = rnd.randrange(0, 2**31 - 1)
    if i % 4 == 0:
        dt = datetime.datetime.fromtimestamp(secs, datetime.timezone.utc)
        text = email.utils.format_datetime(dt, usegmt=True)
    else:
        off = datetime.timedelta(minutes=rnd.randrange(-23 * 60, 23 * 60 + 1))
        dt = datetime.datetime.fromtimestamp(secs, datetime.timezone(off))
        text = email.utils.format_datetime(dt)
    print(text + "\t" + str(int(email.utils.parsedate_to_datetime(text).timestamp())))
)";
  int rc = 0;
  const std::string out = test::RunPython(script, {}, &rc);
  ASSERT_EQ(rc, 0) << out;
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const double expected = std::stod(line.substr(tab + 1));
    // Day 25569 is 1 January 1970, so taking it off and multiplying by 86400 gives Unix seconds;
    // 25569.5, for example, becomes 43200.
    const double got = (ParseRSSDate(line.substr(0, tab), 0) - 25569.0) * 86400.0;
    ASSERT_NEAR(got, expected, 0.01) << line;
  }
  // Without this count, a script that printed nothing would pass.
  EXPECT_EQ(count, 1000);
}

TEST(RSSReader, ReadsChannelAndItemFields) {
  const std::string text = Feed(Channel(
      "News &amp; more",
      "<link>https://example.invalid/</link><language>en&amp;</language><ttl>abc</ttl>"
      "<category domain=\"d&amp;x\">Cat</category>"
      "<image><url>u</url><width>x</width><height>40</height></image>"
      "<skipHours><hour> 3 </hour><hour>24</hour></skipHours><skipDays><day>Sunday</day></skipDays>"
      "<item><title><![CDATA[a </title> b]]></title><pubDate>Tue, 10 Jun 2003 04:10:05 GMT</pubDate>"
      "<guid isPermaLink=\"FALSE\">g</guid><source url=\"s&amp;\">src</source></item>"
      "<item><title>Second</title><pubDate>Tue, 10 Jun 2003 04:50:05 GMT</pubDate></item>"
      "<item><description>untitled</description></item>"
      "<item><title>First</title><pubDate>Mon, 09 Jun 2003 04:50:05 GMT</pubDate></item>"));
  TRSSReader reader(0);
  ASSERT_TRUE(reader.Parse(text));
  ASSERT_EQ(reader.ChannelCount(), 1);
  const TRSSChannel& ch = *reader.GetChannels(0);
  EXPECT_EQ(ch.Title, "News & more");
  // Entities are decoded in the title and in a category's domain, while the language and an item's
  // source address keep them as written.
  EXPECT_EQ(ch.Language, "en&amp;");
  // A ttl that is present but not a number becomes the largest 32-bit value, while a missing one
  // stays at -1, as the plain feed at the end shows.
  EXPECT_EQ(ch.TTL, 2147483647);
  EXPECT_EQ(ch.Categories.GetValues(0), "Cat");
  EXPECT_EQ(ch.Categories.GetDomains(0), "d&x");
  // An index past the end answers an empty string instead of failing.
  EXPECT_EQ(ch.Categories.GetValues(1), "");
  ASSERT_NE(ch.Image, nullptr);
  EXPECT_EQ(ch.Image->URL, "u");
  // The width "x" is not a number and falls back to 88; the valid height beside it is kept.
  EXPECT_EQ(ch.Image->Width, 88);
  EXPECT_EQ(ch.Image->Height, 40);
  EXPECT_TRUE(ch.SkipHours[3]);
  // Hour 24 is not taken for the last hour of the day, and the blanks around the 3 do not matter.
  EXPECT_FALSE(ch.SkipHours[23]);
  EXPECT_TRUE(ch.SkipDays[6]);
  // The untitled item is dropped; the two of the same hour and second are both kept.
  ASSERT_EQ(ch.ItemCount(), 3);
  EXPECT_EQ(ch.GetItems(0)->Title, "First");
  // The key holds the date, the hour and the seconds but no minutes, so 04:10:05 and 04:50:05 both
  // give 20030610_0405. Equal keys must not make one item replace the other.
  EXPECT_EQ(ch.Items.Strings(1), ch.Items.Strings(2));
  // With equal keys the order of the two items is left open, so the one with the CDATA title is
  // found by its neighbour's title.
  const TRSSItem* cdata = ch.GetItems(1)->Title == "Second" ? ch.GetItems(2) : ch.GetItems(1);
  EXPECT_EQ(cdata->Title, "a </title> b");
  EXPECT_FALSE(cdata->IsPermaLink);
  EXPECT_EQ(cdata->SourceURL, "s&amp;");
  EXPECT_EQ(ch.GetItems(3), nullptr);
  EXPECT_EQ(RSSItemKey(cdata->PubDate), "20030610_0405");

  TRSSReader plain(0);
  ASSERT_TRUE(plain.Parse(Feed(Channel("T"))));
  EXPECT_EQ(plain.GetChannels(0)->TTL, -1);
  EXPECT_EQ(plain.GetChannels(0)->Image, nullptr);
}

// A channel takes the first kRSSMaxItems items of a feed and passes over the rest; a stop asked
// for ends a read, which answers false.
TEST(RSSReader, ItemsStopAtTheCapAndAStopEndsTheRead) {
  std::string items;
  // Makes 200 items more than a channel takes. They share one date and so one key, which is why
  // the loop below looks for the titles at any position.
  for (int32_t i = 0; i < kRSSMaxItems + 200; ++i)
    items += "<item><title>Item " + std::to_string(i) +
             "</title><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>";
  const std::string text = Feed(Channel("Many", items));
  TRSSReader reader(0);
  ASSERT_TRUE(reader.Parse(text));
  ASSERT_EQ(reader.ChannelCount(), 1);
  const TRSSChannel& ch = *reader.GetChannels(0);
  ASSERT_EQ(ch.ItemCount(), kRSSMaxItems);
  bool last = false, past = false;
  for (int32_t i = 0; i < ch.ItemCount(); ++i) {
    last = last || ch.GetItems(i)->Title == "Item " + std::to_string(kRSSMaxItems - 1);
    past = past || ch.GetItems(i)->Title == "Item " + std::to_string(kRSSMaxItems);
  }
  EXPECT_TRUE(last);
  EXPECT_FALSE(past);

  std::atomic<bool> stop{true};
  TRSSReader stopped(0);
  stopped.Stop = &stop;
  EXPECT_FALSE(stopped.Parse(text));
  stop = false;
  // The same reader works again once the flag is cleared. Its one channel is the new one, so the
  // stopped parse left nothing behind.
  EXPECT_TRUE(stopped.Parse(Feed(Channel("Few"))));
  EXPECT_EQ(stopped.ChannelCount(), 1);

  // A stop asked for while the items are read (here by the tenth item made) ends the read
  // there: no item after it is made.
  struct TStoppingReader : TRSSReader {
    TStoppingReader() : TRSSReader(0) { Stop = &Flag; }
    std::atomic<bool> Flag{false};
    int32_t Made = 0;
    TRSSItem* CreateItem() override {
      // The tenth item is still made and returned after the flag is set; a count that stays at 10
      // shows that the flag is looked at before the next item.
      if (++Made == 10) Flag = true;
      return TRSSReader::CreateItem();
    }
  } midway;
  EXPECT_FALSE(midway.Parse(text));
  EXPECT_EQ(midway.Made, 10);
}

TEST(RSSReader, ChannelItemsAddAndDelete) {
  TRSSReader reader(90);
  ASSERT_TRUE(reader.Parse(Feed(Channel("T"))));
  TRSSChannel& ch = *reader.GetChannels(0);
  TRSSItem* late = ch.AddItem(At(2020, 1, 2, 0, 0));
  // Items are kept in date order, so the earlier date added second goes to the front.
  TRSSItem* early = ch.AddItem(At(2020, 1, 1, 0, 0));
  ASSERT_TRUE(late && early);
  EXPECT_EQ(late->TimeZone, 90);
  EXPECT_EQ(ch.GetItems(0), early);
  // An index out of range is ignored; the next call then removes the earlier item.
  ch.DeleteItem(5);
  ch.DeleteItem(0);
  EXPECT_EQ(ch.ItemCount(), 1);
  EXPECT_EQ(ch.GetItems(0), late);
}

TEST(RSSReader, StripsTagsFromTitles) {
  // A <br> in either case becomes a line break, but <br/> is removed like other tags. A lone < or
  // > that forms no tag stays.
  const std::pair<std::string, std::string> cases[] = {
      {"a<br/>b", "ab"}, {"a<br>b", "a\r\nb"}, {"a<BR>b", "a\r\nb"}, {"<b>bold</b> text", "bold text"},
      {"a < b", "a < b"}, {"x>y", "x>y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripTags(in), out) << in;
}

TEST(RSSReader, LoadsFromFile) {
  test::TTempDir dir;
  const std::string path = dir.File("feed.xml");
  {
    std::ofstream f(path, std::ios::binary);
    // Blanks before the XML declaration and after the feed are accepted, and a line break inside a
    // title is removed without leaving a blank.
    f << "\n  " << Feed(Channel("Caf\u00e9 \u266a", "<item>\n<title>One\nline</title></item>")) << "\n\n";
  }
  TRSSReader reader(0);
  ASSERT_TRUE(reader.LoadFromFile(path, true));
  ASSERT_EQ(reader.ChannelCount(), 1);
  EXPECT_EQ(reader.GetChannels(0)->Title, "Caf\u00e9 \u266a");
  EXPECT_EQ(reader.GetChannels(0)->GetItems(0)->Title, "Oneline");
  EXPECT_FALSE(reader.LoadFromFile(dir.File("missing.xml"), true));
  // A failed load also empties the reader: the channel read before is gone.
  EXPECT_EQ(reader.ChannelCount(), 0);
  std::ofstream(dir.File("empty.xml")).close();
  EXPECT_FALSE(reader.LoadFromFile(dir.File("empty.xml"), false));
}

}  // namespace
}  // namespace kw
