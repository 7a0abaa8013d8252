/*
 * Reads RSS 2.0 text into channels and items. LoadFromFile normalizes the lines and calls Parse,
 * which finds the rss element and passes the text of its channels to ReadChannel; that sends items
 * to ReadItem and other elements to ReadChannelElement. Each level copies an element's text and
 * scans the copy with ReadTag and ReadElementText, so nested markup is handled one level at a
 * time. A reader owns its channels, and a channel its items and image. The optional Stop flag is
 * polled between elements and makes Parse fail.
 */
#include "online/RSSReader.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "core/AllTools.h"
#include "core/CivilDays.h"
#include "core/WebText.h"

namespace kw {

namespace {

// Lower case, because ParseRSSDate lowers the month before comparing; the index plus one is the
// month number.
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
// The index is the position in SkipDays, so Monday is 0 and Sunday 6.
const char* const kDays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

struct TZoneRow {
  const char* Name;
  int32_t Minutes;
};
// Minutes east of UTC; the first row of a name wins, so the later "CST" and "EST" rows
// never count.
const TZoneRow kZones[] = {
    {"ACDT", 630},  {"ACST", 570},  {"ADT", -180},  {"AEDT", 660},  {"AEST", 600},  {"AKDT", -480},
    {"AKST", -540}, {"AST", -240},  {"AWST", 480},  {"BST", 60},    {"CDT", -300},  {"CEDT", 120},
    {"CEST", 120},  {"CET", 60},    {"CST", 630},   {"CST", 570},   {"CST", -360},  {"CXT", 420},
    {"EDT", -240},  {"EEDT", 180},  {"EEST", 180},  {"EET", 120},   {"EST", 660},   {"EST", 600},
    {"EST", 300},   {"HAA", -180},  {"HAC", -300},  {"HADT", -540}, {"HAE", -240},  {"HAP", -420},
    {"HAR", -360},  {"HAST", -600}, {"HAT", -150},  {"HAY", -480},  {"HNA", -240},  {"HNC", -360},
    {"HNE", -300},  {"HNP", -480},  {"HNR", -420},  {"HNT", -210},  {"HNY", -540},  {"IST", 60},
    {"MDT", -360},  {"MESZ", 120},  {"MEZ", 60},    {"MST", -420},  {"NDT", -150},  {"NFT", 690},
    {"NST", -210},  {"PDT", -420},  {"PST", -480},  {"WEDT", 60},   {"WEST", 60},   {"WST", 480},
};
static_assert(std::size(kZones) == 54);

// 1970-01-01 as a date-time day number.
constexpr int64_t kEpochShift = kDateTimeEpochDays;

// Without the cast, bytes above 127 would be negative where char is signed, and UTF-8 letters
// would count as blanks.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& s) { return TrimBlanksAndControls(s); }

void RemoveLineBreaks(std::string& s) { std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; }); }

// The document read forward once: every scan moves the position on and copies only what it
// hands out, so a feed of megabytes reads in one pass.
struct TScan {
  // Only a view: the scanned string must outlive the scan. Pos never passes the end of the text,
  // which the compare in SkipBlanksAndComments relies on, since it throws for a position beyond
  // the size.
  std::string_view Text;
  size_t Pos = 0;
  bool Done() const { return Pos >= Text.size(); }
};

void SkipBlanks(TScan& s) {
  while (s.Pos < s.Text.size() && Blank(s.Text[s.Pos])) ++s.Pos;
}

void SkipBlanksAndComments(TScan& s) {
  SkipBlanks(s);
  while (s.Text.compare(s.Pos, 4, "<!--") == 0) {
    const size_t end = s.Text.find("-->", s.Pos);
    // A comment that never closes swallows the rest of the document.
    s.Pos = end == std::string_view::npos ? s.Text.size() : end + 3;
    SkipBlanks(s);
  }
}

// Whether the text at `at` is `lower` (lower-case ASCII), compared without case.
bool MatchesLower(std::string_view text, size_t at, std::string_view lower) {
  if (at + lower.size() > text.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Gives an empty name when no tag follows. Before plain text the position stays at that text, and
// after a '<' without '>' it goes to the end. For <?xml version="1.0"?> both question marks are
// taken off, leaving the name "xml", the attributes version="1.0" and SelfClosing set, so callers
// look for no closing tag.
TRSSTag ReadTag(TScan& s) {
  TRSSTag tag;
  SkipBlanksAndComments(s);
  if (s.Done() || s.Text[s.Pos] != '<') return tag;
  const size_t gt = s.Text.find('>', s.Pos);
  if (gt == std::string_view::npos) {
    s.Pos = s.Text.size();
    return tag;
  }
  std::string inside(s.Text.substr(s.Pos + 1, gt - s.Pos - 1));
  s.Pos = gt + 1;
  RemoveLineBreaks(inside);
  if (!inside.empty() && inside.back() == '/') {
    inside.pop_back();
    tag.SelfClosing = true;
  }
  if (!inside.empty() && inside.front() == '?') inside.erase(0, 1);
  if (!inside.empty() && inside.back() == '?') {
    inside.pop_back();
    tag.SelfClosing = true;
  }
  const size_t blank = inside.find(' ');
  tag.Name = inside.substr(0, blank);
  if (blank != std::string::npos) tag.Attributes = Trim(inside.substr(blank + 1));
  return tag;
}

// The element's text up to its closing tag (the rest of the document without one), CDATA
// sections unwrapped; the position moves past the closing tag. One pass from '<' to '<'.
std::string ReadElementText(TScan& s, const std::string& name) {
  // For the title text <![CDATA[a<b]]></title> the section opens at 0, its content starts at 9 and
  // "]]>" is at 12. "a<b" is copied, both positions go to 15, and the closing tag found there ends
  // the loop with the scan at 23.
  SkipBlanks(s);
  const std::string closing = "</" + LowerCaseAscii(name) + ">";
  const std::string_view text = s.Text;
  std::string out;
  size_t copy = s.Pos, from = s.Pos;
  // The first '<' and '>' at or after the copy position, found again only when it moves.
  size_t bracketsFrom = std::string_view::npos, firstLt = 0, firstGt = 0;
  for (;;) {
    const size_t at = text.find('<', from);
    if (at == std::string_view::npos) {
      out.append(text, copy, std::string_view::npos);
      s.Pos = text.size();
      break;
    }
    // The first closing tag of that name ends the element; nesting of equal names is not counted.
    // One inside a complete CDATA section is not seen, because the search resumes behind the
    // section.
    if (MatchesLower(text, at, closing)) {
      out.append(text, copy, at - copy);
      s.Pos = at + closing.size();
      break;
    }
    const size_t sectionEnd = MatchesLower(text, at, "<![cdata[") ? text.find("]]>", at + 9) : std::string_view::npos;
    // An ordinary tag, or a section that never closes, is kept as text: only the search moves on,
    // and the copy position stays so that a later append takes it along.
    if (sectionEnd == std::string_view::npos) {
      from = at + 1;
      continue;
    }
    if (bracketsFrom != copy) {
      bracketsFrom = copy;
      firstLt = text.find('<', copy);
      firstGt = text.find('>', copy);
    }
    // A section after markup of its own (both brackets before it) stays as it stands.
    if (firstLt >= at || firstGt >= at) {
      out.append(text, copy, at - copy);
      out.append(text, at + 9, sectionEnd - at - 9);
      copy = sectionEnd + 3;
    }
    from = sectionEnd + 3;
  }
  RemoveLineBreaks(out);
  return out;
}

bool LeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The next blank-separated token; the rest after it is trimmed.
std::string NextToken(std::string& rest) {
  const size_t blank = rest.find(' ');
  std::string token = rest.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank + 1));
  return token;
}

// Minutes east of UTC. "+0130" gives 1 * 60 + 30 = 90 and "-0500" gives -300. A single letter from
// A to M, without J, counts from -60 to -720, and N to Y from 60 to 720. Anything not recognized,
// an empty zone and "GMT" included, gives 0 and so counts as UTC.
int32_t ZoneMinutes(const std::string& zone) {
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    bool digits = true;
    for (size_t i = 1; i < 5; ++i) digits = digits && zone[i] >= '0' && zone[i] <= '9';
    if (digits) {
      const int32_t minutes = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 60 + (zone[3] - '0') * 10 + (zone[4] - '0');
      return zone[0] == '-' ? -minutes : minutes;
    }
  }
  const std::string upper = UpperCaseAscii(zone);
  if (upper.size() == 1) {
    const char c = upper[0];
    if (c >= 'A' && c <= 'I') return -(c - 'A' + 1) * 60;
    if (c >= 'K' && c <= 'M') return -(c - 'K' + 10) * 60;
    if (c >= 'N' && c <= 'Y') return (c - 'N' + 1) * 60;
    return 0;
  }
  for (const TZoneRow& row : kZones)
    if (upper == row.Name) return row.Minutes;
  return 0;
}

// Calls each(tag, element text) for every tag of text in turn (a self-closing tag has no
// text); a stop asked for ends the walk.
template <class F>
void ForEachTag(std::string_view text, const std::atomic<bool>* stop, F each) {
  TScan s{text};
  while (!(stop && stop->load(std::memory_order_relaxed))) {
    const TRSSTag tag = ReadTag(s);
    // Plain text between elements also gives an empty name and ends the walk. Otherwise reading
    // the element text moves the scan behind the closing tag, so only direct children are
    // reported, not the tags inside them.
    if (tag.Name.empty()) break;
    each(tag, tag.SelfClosing ? std::string() : ReadElementText(s, tag.Name));
  }
}

}  // namespace

std::string TrimBlanks(const std::string& s) { return Trim(s); }

bool EncodeRSSDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                       TRSSDateTime& result) {
  static const int32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Every range is checked before result is written, so a false return leaves the caller's value
  // as it was. The month check must come before the month table is indexed.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int32_t last = kMonthDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  if (day > last || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  // Whole days plus the fraction of the day: 12:00:00 adds 43200 / 86400 = 0.5.
  result = static_cast<double>(DaysFromCivil(year, month, day) + kEpochShift) +
           (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return true;
}

void DecodeRSSDateTime(TRSSDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                       int32_t& minute, int32_t& second) {
  // A value that is not finite or is far out of range is decoded as day 0, because converting such
  // a double to an integer would be undefined.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) value = 0;
  // Rounding down keeps the time of day positive for negative values: -0.25 is day -1 at 18:00.
  int64_t days = static_cast<int64_t>(std::floor(value));
  // Rounded to milliseconds first, so a time stored a hair below 56 seconds does not come out as
  // 55. The rounding can reach a full day, which the next test turns into midnight of the
  // following day.
  int64_t ms = std::llround((value - static_cast<double>(days)) * 86400000.0);
  if (ms >= 86400000) {
    ++days;
    ms = 0;
  }
  CivilFromDays(days - kEpochShift, year, month, day);
  const int64_t seconds = ms / 1000;
  hour = static_cast<int32_t>(seconds / 3600);
  minute = static_cast<int32_t>(seconds / 60 % 60);
  second = static_cast<int32_t>(seconds % 60);
}

// The fields have fixed widths and leading zeros, so for four-digit years the text order of the
// keys follows the calendar day.
std::string RSSItemKey(TRSSDateTime date) {
  int32_t y, m, d, h, n, s;
  DecodeRSSDateTime(date, y, m, d, h, n, s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d", y, m, d, h, s);
  return buf;
}

// Gives the time in the zone localOffset minutes east of UTC, or 0 for text it cannot read. "Tue,
// 05 Mar 2024 14:07:09 +0100" with localOffset 120 loses its weekday at the comma, is encoded as
// 14:07:09 and moves by (120 - 60) / 1440 of a day to 15:07:09.
TRSSDateTime ParseRSSDate(const std::string& text, int32_t localOffset) {
  std::string rest = Trim(text);
  if (rest.empty()) return 0;
  const size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    std::string after = Trim(rest.substr(comma + 1));
    // When nothing follows the comma, the part before it is taken as the date.
    rest = after.empty() ? Trim(rest.substr(0, comma)) : after;
  }
  const std::string dayText = NextToken(rest);
  const std::string monthText = LowerCaseAscii(NextToken(rest));
  const std::string yearText = NextToken(rest);
  const std::string timeText = NextToken(rest);
  const std::string zoneText = NextToken(rest);
  const int32_t day = StrToIntDef(dayText, 0);
  int32_t month = 0;
  // Only the three-letter names match; a full month name leaves month at 0, and the date is
  // refused below.
  for (int32_t i = 0; i < 12; ++i)
    if (monthText == kMonths[i]) month = i + 1;
  int32_t year = StrToIntDef(yearText, -1);
  if (year < 0 || month <= 0 || day <= 0) return 0;
  // Two-digit years split at 39: 24 becomes 2024, 39 becomes 2039, 40 becomes 1940 and 99 becomes
  // 1999. Larger numbers are kept as written.
  if (year <= 39) year += 2000;
  else if (year <= 99) year += 1900;
  const size_t c1 = timeText.find(':');
  if (c1 == std::string::npos) return 0;
  const size_t c2 = timeText.find(':', c1 + 1);
  const int32_t hour = StrToIntDef(timeText.substr(0, c1), -1);
  // The minute ends at the second colon or, without one, at the end of the text; "14:07" is
  // therefore valid and has second 0.
  const int32_t minute = StrToIntDef(timeText.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), -1);
  const int32_t second = c2 == std::string::npos ? 0 : StrToIntDef(timeText.substr(c2 + 1), -1);
  if (hour < 0 || minute < 0 || second < 0) return 0;
  TRSSDateTime result = 0;
  if (!EncodeRSSDateTime(year, month, day, hour, minute, second, result)) return 0;
  return result + (localOffset - ZoneMinutes(zoneText)) / 1440.0;
}

// Removes everything from a '<' to the next '>', and only a tag that is exactly "br", in any case,
// leaves a line break: "a<br>b<i>c</i>" becomes "a\r\nbc". A '<' with no '>' after it is text and
// stays, as in "1 < 2".
std::string StripTags(const std::string& text) {
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t lt = text.find('<', i);
    if (lt == std::string::npos) break;
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string::npos) break;
    out.append(text, i, lt - i);
    if (LowerCaseAscii(text.substr(lt + 1, gt - lt - 1)) == "br") out += "\r\n";
    i = gt + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

// Walks the name=value pairs from the left and returns the first whose name matches in any case. A
// missing attribute and an empty one both give an empty string, so callers cannot tell them apart.
std::string RSSAttribute(const std::string& attributes, const std::string& name) {
  const std::string wanted = LowerCaseAscii(name);
  std::string rest = attributes;
  while (!rest.empty()) {
    const size_t eq = rest.find('=');
    if (eq == std::string::npos) return {};  // a bare name: empty value, and the scan ends
    const std::string key = rest.substr(0, eq);
    std::string after = rest.substr(eq + 1);
    std::string value;
    if (!after.empty() && after[0] == '"') {
      const size_t quote = after.find('"', 1);
      // The value starts at 1, behind the opening quote, so its length is quote - 1. Without a
      // closing quote it runs to the end and no pair follows.
      value = after.substr(1, quote == std::string::npos ? std::string::npos : quote - 1);
      after = quote == std::string::npos ? std::string() : after.substr(quote + 1);
    } else {
      const size_t blank = after.find(' ');
      value = after.substr(0, blank);
      after = blank == std::string::npos ? std::string() : after.substr(blank);
    }
    if (LowerCaseAscii(key) == wanted) return value;
    rest = Trim(after);
  }
  return {};
}

void TRSSCategoryList::Add(const std::string& value, const std::string& domain) {
  // Values and Domains grow together, so one index addresses both; a category without a domain
  // adds an empty string.
  Values.push_back(value);
  Domains.push_back(domain);
}

std::string TRSSCategoryList::GetValues(int32_t index) const {
  return index >= 0 && index < Count() ? Values[static_cast<size_t>(index)] : std::string();
}

std::string TRSSCategoryList::GetDomains(int32_t index) const {
  return index >= 0 && index < Count() ? Domains[static_cast<size_t>(index)] : std::string();
}

TRSSChannel::TRSSChannel() {
  Items.SetUpperCaseItems(false);
  Items.IgnoreCase = false;
  // Two items can have the same key, for example when neither has a readable date, and both must
  // stay.
  Items.Duplicates = TDuplicates::Accept;
}

TRSSChannel::~TRSSChannel() {
  for (int32_t i = 0; i < Items.Count(); ++i) delete static_cast<TRSSItem*>(Items.Objects(i));
  delete Image;
}

TRSSItem* TRSSChannel::GetItems(int32_t index) const {
  return index >= 0 && index < Items.Count() ? static_cast<TRSSItem*>(Items.Objects(index)) : nullptr;
}

void TRSSChannel::DeleteItem(int32_t index) {
  if (index < 0 || index >= Items.Count()) return;
  // The item is freed while its row still gives the pointer. Deleting the row moves the later
  // items down by one, so a loop that deletes should run from the end.
  delete static_cast<TRSSItem*>(Items.Objects(index));
  Items.Delete(index);
}

bool TRSSChannel::InsertItem(TRSSItem* item) {
  // Takes ownership in either case: a refused item is deleted, and the caller must not use it
  // after false. The key is taken from PubDate now, so a date set later does not move the item.
  if (Items.AddSortedObject(RSSItemKey(item->PubDate), item) >= 0) return true;
  delete item;
  return false;
}

TRSSItem* TRSSChannel::AddItem(TRSSDateTime pubDate) {
  // With a reader the item comes from its CreateItem, so a derived reader gets its own item type
  // here too.
  TRSSItem* item = Reader ? Reader->CreateItem() : new TRSSItem;
  item->Reader = Reader;
  item->TimeZone = TimeZone;
  item->PubDate = pubDate;
  return InsertItem(item) ? item : nullptr;
}

TRSSReader::TRSSReader(int32_t timeZone) : TimeZone(timeZone) {
  Channels.SetUpperCaseItems(false);
  Channels.IgnoreCase = false;
}

TRSSReader::~TRSSReader() {
  // The derived part is gone here: the base's own clean-up frees what is left.
  for (int32_t i = 0; i < Channels.Count(); ++i) delete GetChannels(i);
  Channels.Clear();
}

void TRSSReader::Clear() {
  for (int32_t i = 0; i < Channels.Count(); ++i) delete GetChannels(i);
  Channels.Clear();
}

void TRSSReader::DeleteChannel(const std::string& title) {
  const int32_t index = IndexOfChannel(title);
  if (index < 0) return;
  delete GetChannels(index);
  Channels.Delete(index);
}

TRSSChannel* TRSSReader::CreateChannel() { return new TRSSChannel; }

TRSSItem* TRSSReader::CreateItem() { return new TRSSItem; }

bool TRSSReader::LoadFromFile(const std::string& fileName, bool clearFirst) {
  // Clearing comes first, so with clearFirst the old channels are gone even when the file cannot
  // be read. Without it the new channels join those already there.
  if (clearFirst) Clear();
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;
  std::ostringstream raw;
  raw << file.rdbuf();
  // Line by line, each ending in CR LF, as the text is handed on.
  std::string text;
  std::istringstream lines(raw.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  text = Trim(text);
  // AfterLoad runs only after a complete, accepted parse; blank text, a stop and a refused
  // document all return false before it.
  if (text.empty() || Stopped() || !Parse(text)) return false;
  AfterLoad();
  return true;
}

// Without a flag the reader cannot be stopped. Relaxed order is enough because the flag only says
// to quit and no other data is read on the strength of it.
bool TRSSReader::Stopped() const { return Stop && Stop->load(std::memory_order_relaxed); }

bool TRSSReader::Parse(const std::string& text) {
  TScan s{text};
  // The document must begin with its XML declaration; only blanks and comments may stand before
  // it.
  if (LowerCaseAscii(ReadTag(s).Name) != "xml") return false;
  TRSSTag rss;
  for (;;) {
    if (s.Done() || Stopped()) return false;
    TRSSTag tag = ReadTag(s);
    if (LowerCaseAscii(tag.Name) == "rss") {
      rss = tag;
      break;
    }
    // Another element before rss is stepped over with its content. A processing instruction counts
    // as self-closing, so no closing tag is searched for.
    if (!tag.SelfClosing) ReadElementText(s, tag.Name);
  }
  // The match is exact: a missing version or "0.91" is refused.
  if (RSSAttribute(rss.Attributes, "version") != "2.0") return false;
  const std::string body = ReadElementText(s, "rss");
  TScan channels{body};
  // Each round gets further even when ReadTag finds no tag and stays put, because ReadElementText
  // moves behind the next closing channel tag or to the end. After a stop the channels already
  // added remain in the reader, so the false result is what tells the caller.
  while (!channels.Done() && !Stopped()) {
    const TRSSTag tag = ReadTag(channels);
    const std::string inside = ReadElementText(channels, "channel");
    if (LowerCaseAscii(tag.Name) == "channel") ReadChannel(inside);
  }
  // A stopped read is no read: what it found may be any part of the feed.
  return !Stopped();
}

void TRSSReader::ReadChannel(const std::string& text) {
  TRSSChannel* channel = CreateChannel();
  channel->Reader = this;
  // Set before the elements are read, because the channel's dates are converted with it.
  channel->TimeZone = TimeZone;
  int32_t items = 0;
  ForEachTag(text, Stop, [&](const TRSSTag& tag, const std::string& body) {
    // Past the cap the items are passed over: a feed of any size reads in bounded time.
    if (LowerCaseAscii(tag.Name) == "item") {
      if (items++ < kRSSMaxItems) ReadItem(*channel, body);
    } else {
      ReadChannelElement(*channel, tag.Name, body, tag.Attributes);
    }
  });
  // A channel without a title is dropped, and its destructor frees the items already read into it.
  if (channel->Title.empty()) {
    delete channel;
    return;
  }
  const std::string title = channel->Title;
  // Keeps titles unique, also against channels from earlier loads: with "News" and "News 2"
  // present, a third "News" becomes "News 3".
  for (int32_t counter = 2; IndexOfChannel(channel->Title) >= 0; ++counter)
    channel->Title = title + " " + std::to_string(counter);
  if (Channels.AddSortedObject(channel->Title, channel) < 0) delete channel;
}

void TRSSReader::ReadItem(TRSSChannel& channel, const std::string& text) {
  TRSSItem* item = CreateItem();
  item->Reader = this;
  item->TimeZone = TimeZone;
  ForEachTag(text, Stop, [&](const TRSSTag& tag, const std::string& body) {
    ReadItemElement(*item, tag.Name, body, tag.Attributes);
  });
  if (item->Title.empty()) {
    delete item;
    return;
  }
  // Inserted only after all elements are read, because the sort key needs the final PubDate and
  // the title decides whether the item is kept.
  channel.InsertItem(item);
}

void TRSSReader::ReadChannelElement(TRSSChannel& channel, const std::string& name, const std::string& text,
                                    const std::string& attributes) {
  const std::string n = LowerCaseAscii(name);
  // The plain text fields share one path: the name picks the target and the text is unescaped into
  // it. A repeated element overwrites the earlier value, while categories are added to a list.
  // Names that match nothing are ignored.
  std::string* field = n == "title"            ? &channel.Title
                       : n == "link"           ? &channel.Link
                       : n == "description"    ? &channel.Description
                       : n == "copyright"      ? &channel.Copyright
                       : n == "managingeditor" ? &channel.ManagingEditor
                       : n == "webmaster"      ? &channel.WebMaster
                       : n == "generator"      ? &channel.Generator
                       : n == "docs"           ? &channel.Docs
                       : n == "rating"         ? &channel.Rating
                                               : nullptr;
  if (field) *field = XMLUnescape(text);
  else if (n == "language") channel.Language = text;
  else if (n == "pubdate") channel.PubDate = ParseRSSDate(text, channel.TimeZone);
  else if (n == "lastbuilddate") channel.LastBuildDate = ParseRSSDate(text, channel.TimeZone);
  else if (n == "category") channel.Categories.Add(XMLUnescape(text), XMLUnescape(RSSAttribute(attributes, "domain")));
  else if (n == "ttl") channel.TTL = StrToIntDef(Trim(text), 2147483647);
  else if (n == "image") {
    // A second image element fills the same object, so values it does not give stay from the
    // first. A width or height that is not a number also leaves the old value.
    if (!channel.Image) channel.Image = new TRSSImage;
    TRSSImage& image = *channel.Image;
    ForEachTag(text, Stop, [&](const TRSSTag& tag, const std::string& body) {
      const std::string child = LowerCaseAscii(tag.Name);
      if (child == "url") image.URL = XMLUnescape(body);
      else if (child == "title") image.Title = XMLUnescape(body);
      else if (child == "link") image.Link = XMLUnescape(body);
      else if (child == "description") image.Description = XMLUnescape(body);
      else if (child == "width") image.Width = StrToIntDef(Trim(body), image.Width);
      else if (child == "height") image.Height = StrToIntDef(Trim(body), image.Height);
    });
  } else if (n == "skiphours" || n == "skipdays") {
    const bool hours = n == "skiphours";
    // Lowering the whole text once lets the tag names and the day names below be compared
    // directly.
    const std::string lower = Trim(LowerCaseAscii(text));
    ForEachTag(lower, Stop, [&](const TRSSTag& tag, const std::string& element) {
      const std::string body = Trim(element);
      if (hours && tag.Name == "hour") {
        const int32_t hour = StrToIntDef(body, -1);
        // Hours outside 0 to 23 would index past the table and are passed over, so "24" sets
        // nothing.
        if (hour >= 0 && hour <= 23) channel.SkipHours[static_cast<size_t>(hour)] = true;
      } else if (!hours && tag.Name == "day") {
        for (size_t d = 0; d < 7; ++d)
          if (body == kDays[d]) channel.SkipDays[d] = true;
      }
    });
  }
}

void TRSSReader::ReadItemElement(TRSSItem& item, const std::string& name, const std::string& text,
                                 const std::string& attributes) {
  const std::string n = LowerCaseAscii(name);
  // The prefix in "content:encoded" is compared as plain text; namespace declarations are not
  // resolved, so the same element under another prefix is ignored.
  std::string* field = n == "title"             ? &item.Title
                       : n == "link"            ? &item.Link
                       : n == "description"     ? &item.Description
                       : n == "author"          ? &item.Author
                       : n == "comments"        ? &item.Comments
                       : n == "content:encoded" ? &item.ContentEncoded
                                                : nullptr;
  if (field) *field = XMLUnescape(text);
  else if (n == "category") item.Categories.Add(XMLUnescape(text), XMLUnescape(RSSAttribute(attributes, "domain")));
  else if (n == "guid") {
    item.Guid = XMLUnescape(text);
    // True unless the attribute says "false" in any case; a guid without the attribute gives an
    // empty string here and so counts as a permanent link.
    item.IsPermaLink = LowerCaseAscii(RSSAttribute(attributes, "ispermalink")) != "false";
  } else if (n == "pubdate") item.PubDate = ParseRSSDate(text, item.TimeZone);
  else if (n == "source") {
    item.Source = XMLUnescape(text);
    item.SourceURL = RSSAttribute(attributes, "url");
  }
}

}  // namespace kw
