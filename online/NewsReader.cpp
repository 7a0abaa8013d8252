/*
 * Keeps the fetched news and a list of products sorted by name, and answers questions about both.
 * Products come either from an XML file (LoadVersions) or from a special feed channel that
 * AfterLoad turns into records and then removes; both ways go through SetProductField and
 * AddProduct. News items carry their kind as a category domain: AddNewsItem writes it and
 * OpenNewsItem reads it to choose between the download manager, the reader's own handler and the
 * browser. Dates are taken from NewsNow, whose clock can be replaced.
 */
#include "online/NewsReader.h"

#include <ctime>
#include <memory>
#include <sstream>

#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/ShellTools.h"
#include "core/XMLFile.h"
#include "online/NewsThread.h"
#include "online/OnlineServices.h"

namespace kw {

namespace {

// Titles are tried in this order, and the first one present is the news channel.
const char* const kNewsChannels[] = {"Quillmark news", "Quillmark RSS News Feed"};

// Null means the real clock.
std::atomic<TNewsClock> Clock{nullptr};

TRSSDateTime RealNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  TRSSDateTime now = 0;
  // The C library may report second 60 for a leap second, so it is held at 59.
  EncodeRSSDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec, now);
  return now;
}

// "yyyy-mm-dd ..." as a date without time; 0 when a part is not a number.
TRSSDateTime ProductDate(const std::string& text) {
  std::string first = TrimBlanks(text);
  first = first.substr(0, first.find(' '));
  // Parts that are absent stay -1 and make the date 0: "2024-03" has no day and fails, while
  // "2024-03-05 10:00" loses its time and gives 2024, 3, 5.
  int32_t parts[3] = {-1, -1, -1};
  size_t start = 0;
  for (int i = 0; i < 3 && start != std::string::npos; ++i) {
    const size_t dash = first.find('-', start);
    parts[i] = StrToIntDef(TrimBlanks(first.substr(start, dash == std::string::npos ? std::string::npos : dash - start)), -1);
    start = dash == std::string::npos ? dash : dash + 1;
  }
  TRSSDateTime date = 0;
  if (parts[0] < 0 || parts[1] < 0 || parts[2] < 0) return 0;
  return EncodeRSSDateTime(parts[0], parts[1], parts[2], 0, 0, 0, date) ? date : 0;
}

// The field of a product named by a key of the version file or of a feed item's lines.
void SetProductField(TQmProductItem& p, const std::string& key, const std::string& value) {
  // Keys must arrive in lower case. Both spellings, with underscore and with blank, are accepted
  // because the two sources share this function; an unknown key is ignored.
  if (key == "guid" || key == "id") p.Id = StrToIntDef(TrimBlanks(value), 0);
  else if (key == "os") p.OS = LowerCaseAscii(value) == "macosx" ? 1 : 0;
  else if (key == "pubdate" || key == "date") p.Date = ProductDate(value);
  else if (key == "publicid") p.PublicId = value;
  else if (key == "title" || key == "product name") p.Title = value;
  else if (key == "name" || key == "version name") p.Name = value;
  else if (key == "version") p.Version = value;
  else if (key == "download_url" || key == "download url") p.DownloadURL = value;
  else if (key == "changelog_url" || key == "changelog url") p.ChangelogURL = value;
}

// The key must already be trimmed and in lower case, as only the entries are converted: "News,
// Beta" holds "beta".
bool DomainListHolds(const std::string& domains, const std::string& key) {
  std::stringstream list(domains);
  for (std::string entry; std::getline(list, entry, ',');)
    if (LowerCaseAscii(TrimBlanks(entry)) == key) return true;
  return false;
}

}  // namespace

int32_t LocalTimeOffset() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return -24;
  // tm_gmtoff is in seconds east of UTC, so two hours ahead is 7200 and gives 120.
  return static_cast<int32_t>(tm.tm_gmtoff / 60);
}

TRSSDateTime NewsNow() {
  // Read once, so a clock replaced by null between the test and the call cannot lead to a null
  // call.
  const TNewsClock clock = Clock.load();
  return clock ? clock() : RealNow();
}

TNewsClock SetNewsClock(TNewsClock clock) { return Clock.exchange(clock); }

TNewsReader::TNewsReader() : TRSSReader(LocalTimeOffset()) {
  Products.SetUpperCaseItems(false);
  Products.IgnoreCase = false;
}

TNewsReader::~TNewsReader() {
  // A thread still filling this reader is stopped before the reader goes.
  if (PurgeOnDestroy) PurgeNewsThreads(false);
  TNewsReader::Clear();
}

void TNewsReader::Clear() {
  // The list is given bare pointers to the records, so they are deleted here before it is emptied.
  for (int32_t i = 0; i < Products.Count(); ++i) delete static_cast<TQmProductItem*>(Products.Objects(i));
  Products.Clear();
  TRSSReader::Clear();
}

TRSSChannel* TNewsReader::CreateChannel() { return new TNewsChannel; }

TRSSItem* TNewsReader::CreateItem() {
  auto* item = new TNewsItem;
  // The window is copied when the item is made; a later change of the reader's Window does not
  // reach existing items.
  item->Window = Window;
  return item;
}

// Takes ownership: a product without a name, or one the list refuses, is deleted at once, so
// callers must not use the pointer afterwards.
void TNewsReader::AddProduct(TQmProductItem* product) {
  if (product->Name.empty() || Products.AddSortedObject(product->Name, product) < 0) delete product;
}

bool TNewsReader::LoadVersions(const std::string& fileName, bool clearFirst) {
  // Clearing comes before the file is looked at, so a failed load with clearFirst leaves the
  // reader empty, its news included.
  if (clearFirst) Clear();
  if (!FileExistsQuiet(fileName)) return false;
  TXMLFile xml;
  try {
    xml.LoadFromFile(fileName, false);
  } catch (const EXMLReadError&) {
    return false;
  }
  if (LowerCaseAscii(xml.Root->Name) != "qmversioninfo") return false;
  for (int i = 0; i < xml.Root->GetNodeCount(); ++i) {
    const TXMLNode* node = xml.Root->GetNodes(i);
    if (LowerCaseAscii(node->Name) != "item") continue;
    auto* product = new TQmProductItem;
    for (int j = 0; j < node->GetNodeCount(); ++j)
      SetProductField(*product, LowerCaseAscii(node->GetNodes(j)->Name), node->GetNodes(j)->Text);
    AddProduct(product);
  }
  return true;
}

void TNewsReader::AfterLoad() {
  const int32_t index = IndexOfChannel(kProductVersionsChannel);
  if (index < 0) return;
  const TRSSChannel& channel = *GetChannels(index);
  for (int32_t i = 0; i < channel.ItemCount(); ++i) {
    auto* product = new TQmProductItem;
    std::string rest = channel.GetItems(i)->Description;
    while (!rest.empty()) {
      const size_t br = rest.find("<br/>");
      const std::string line = rest.substr(0, br);
      rest = br == std::string::npos ? std::string() : rest.substr(br + 5);
      // Only the first colon splits the line, so the colon inside a download address stays in the
      // value.
      const size_t colon = line.find(':');
      const std::string key = LowerCaseAscii(TrimBlanks(line.substr(0, colon)));
      if (key.empty()) break;
      SetProductField(*product, key, colon == std::string::npos ? std::string() : TrimBlanks(line.substr(colon + 1)));
    }
    AddProduct(product);
  }
  // Removed only after the loop, because channel refers into it. With it gone, a single remaining
  // channel can serve as the news channel in GetNewsChannel.
  DeleteChannel(kProductVersionsChannel);
}

// The record stays the reader's own and is valid only until Clear.
TQmProductItem* TNewsReader::FindProduct(const std::string& name) const {
  const int index = Products.FindSorted(name);
  return index < 0 ? nullptr : static_cast<TQmProductItem*>(Products.Objects(index));
}

int32_t TNewsReader::GetProductVersionNumber() const {
  const TQmProductItem* product = FindProduct(kVersionProductName);
  if (!product) return 0;
  int32_t parts[4] = {0, 0, 0, 0};
  std::stringstream text(product->Version);
  std::string part;
  for (int i = 0; i < 4 && std::getline(text, part, '.'); ++i)
    parts[i] = static_cast<int16_t>(static_cast<uint16_t>(StrToIntDef(part, 0)));
  return parts[0] * 1000000 + parts[1] * 1000 + parts[3];
}

// Trimming deletes items from the reader itself, so a later call with wider limits does not bring
// them back.
TRSSChannel* TNewsReader::GetNewsChannel(int32_t maxAgeMonths, int32_t maxCount) {
  TRSSChannel* channel = nullptr;
  for (const char* title : kNewsChannels) {
    const int32_t index = IndexOfChannel(title);
    if (index >= 0) {
      channel = GetChannels(index);
      break;
    }
  }
  if (!channel && ChannelCount() == 1) channel = GetChannels(0);
  if (!channel) return nullptr;
  if (maxCount > 0)
    while (channel->ItemCount() > maxCount) channel->DeleteItem(0);
  if (maxAgeMonths > 0) {
    int32_t y, m, d, h, n, s;
    DecodeRSSDateTime(NewsNow(), y, m, d, h, n, s);
    // Ages are counted in calendar months and days are ignored: in January 2025 (24301) an item of
    // November 2024 (24299) is 2 months old, kept with a limit of 2 and deleted with 1.
    const int32_t current = y * 12 + m;
    // Going backwards keeps the indexes of the items still to be checked unchanged by a deletion.
    for (int32_t i = channel->ItemCount() - 1; i >= 0; --i) {
      DecodeRSSDateTime(channel->GetItems(i)->PubDate, y, m, d, h, n, s);
      if (current - (y * 12 + m) > maxAgeMonths) channel->DeleteItem(i);
    }
  }
  return channel;
}

void TNewsReader::DoCustomItem(TRSSItem& item, const std::string& value, const std::string& guid) {
  if (OnCustomItem) OnCustomItem(item, value, guid);
}

TRSSItem* AddNewsItem(TNewsReader* reader, int32_t kind, const std::string& title, bool isPermaLink,
                      const std::string& guid, const std::string& category, const std::string& description) {
  if (!reader || title.empty()) return nullptr;
  // Zero limits look the channel up without trimming it.
  TRSSChannel* channel = reader->GetNewsChannel(0, 0);
  if (!channel) return nullptr;
  TRSSItem* item = channel->AddItem(NewsNow());
  if (!item) return nullptr;
  item->Title = title;
  item->IsPermaLink = isPermaLink;
  item->Guid = guid;
  item->Description = description;
  // The domain marks the kind for OpenNewsItem; a kind other than 1 or 2 gets an empty domain and
  // opens as an address.
  item->Categories.Add(category, kind == 1 ? "<download>" : kind == 2 ? "<custom>" : "");
  return item;
}

int32_t FindNewestItemByCategory(const TRSSChannel& channel, const std::string& key) {
  const std::string k = LowerCaseAscii(key);
  for (int32_t i = channel.ItemCount() - 1; i >= 0; --i) {
    const TRSSCategoryList& categories = channel.GetItems(i)->Categories;
    for (int32_t c = 0; c < categories.Count(); ++c)
      if (LowerCaseAscii(categories.GetValues(c)) == k || DomainListHolds(categories.GetDomains(c), k)) return i;
  }
  return -1;
}

bool IsOpenableWebAddress(const std::string& address) {
  const size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = LowerCaseAscii(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  if (address.compare(colon + 1, 2, "//") != 0) return false;
  const size_t hostStart = colon + 3;
  const size_t hostEnd = address.find_first_of("/?#", hostStart);
  std::string authority = address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  if (authority.empty() || authority[0] == ':') return false;
  // The unsigned type lets bytes above 127 pass; as negative chars they would count as control
  // characters.
  for (unsigned char c : address)
    if (c <= 32 || c == 127) return false;
  return true;
}

bool OpenNewsItem(TRSSItem& item) {
  // The first category with a special domain decides, and the item's address is then not looked
  // at.
  for (int32_t c = 0; c < item.Categories.Count(); ++c) {
    const std::string domain = LowerCaseAscii(item.Categories.GetDomains(c));
    // The manager's selection window; without the manager nothing opens.
    if (domain == "<download>") {
      Downloader().ShowSelectionWindow(false, true, false);
      return Downloader().Connect();
    }
    if (domain == "<custom>") {
      auto* reader = dynamic_cast<TNewsReader*>(item.Reader);
      if (!reader) return false;
      reader->DoCustomItem(item, item.Categories.GetValues(c), item.Guid);
      return true;
    }
  }
  // The guid serves as an address only when it is marked as a permalink; otherwise the link is
  // used.
  const std::string address = !item.Guid.empty() && item.IsPermaLink ? item.Guid : item.Link;
  if (!IsOpenableWebAddress(address)) return false;
  return ShellOpen(address);
}

}  // namespace kw
