// A reader of RSS 2.0 feeds into channels, items, images and category lists. It scans the
// document with its own small tag reader, front to back in one pass, and never raises for
// malformed input: unknown elements are ignored, unreadable numbers and dates fall back to
// fixed values. A channel takes at most kRSSMaxItems items, and a stop flag ends a read early.
// Texts are UTF-8. No lock: one thread uses a reader at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"

namespace kw {

// Days since 30 December 1899, the time of day as the fraction.
using TRSSDateTime = double;

class TRSSReader;

class TRSSCategoryList {
 public:
  void Add(const std::string& value, const std::string& domain);
  int32_t Count() const { return static_cast<int32_t>(Values.size()); }
  // Empty outside 0..Count - 1.
  std::string GetValues(int32_t index) const;
  std::string GetDomains(int32_t index) const;

 private:
  std::vector<std::string> Values;
  std::vector<std::string> Domains;
};

struct TRSSImage {
  std::string URL, Title, Link, Description;
  int32_t Width = 88;
  int32_t Height = 31;
};

class TRSSItem {
 public:
  virtual ~TRSSItem() = default;
  int32_t TimeZone = 0;
  TRSSReader* Reader = nullptr;
  std::string Title, Link, Description, ContentEncoded, Author;
  TRSSCategoryList Categories;
  std::string Comments, Guid;
  bool IsPermaLink = true;
  TRSSDateTime PubDate = 0;
  std::string Source, SourceURL;
};

class TRSSChannel {
 public:
  TRSSChannel();
  virtual ~TRSSChannel();
  TRSSChannel(const TRSSChannel&) = delete;
  TRSSChannel& operator=(const TRSSChannel&) = delete;

  int32_t ItemCount() const { return Items.Count(); }
  // Null outside 0..ItemCount - 1; items sort by day, hour and second of their date.
  TRSSItem* GetItems(int32_t index) const;
  // Frees the item; nothing outside the range.
  void DeleteItem(int32_t index);
  // A new item with that date inserted under its key; null when the insert is refused.
  TRSSItem* AddItem(TRSSDateTime pubDate);
  // Inserts an item made elsewhere (the channel owns it from then on); false when refused,
  // and the item is freed.
  bool InsertItem(TRSSItem* item);

  TAbcStringlist Items;
  int32_t TimeZone = 0;
  TRSSReader* Reader = nullptr;
  std::string Title, Link, Description, Language, Copyright, ManagingEditor, WebMaster;
  TRSSDateTime PubDate = 0;
  TRSSDateTime LastBuildDate = 0;
  TRSSCategoryList Categories;
  std::string Generator, Docs;
  int32_t TTL = -1;
  TRSSImage* Image = nullptr;
  std::string Rating;
  std::array<bool, 24> SkipHours{};
  std::array<bool, 7> SkipDays{};  // 0 = Monday
};

class TRSSReader {
 public:
  // timeZone: the local offset from UTC in minutes, given to every channel and item.
  explicit TRSSReader(int32_t timeZone);
  virtual ~TRSSReader();
  TRSSReader(const TRSSReader&) = delete;
  TRSSReader& operator=(const TRSSReader&) = delete;

  // False when the file is missing, empty or not a feed; AfterLoad follows a good read.
  bool LoadFromFile(const std::string& fileName, bool clearFirst);
  // True for an accepted document (an XML declaration and an rss element of version "2.0"),
  // with or without channels; false too when a stop was asked for while it read.
  bool Parse(const std::string& text);
  // Looked at while reading: once it is set, the read ends (and answers false). Null: never.
  const std::atomic<bool>* Stop = nullptr;

  int32_t ChannelCount() const { return Channels.Count(); }
  // No range check.
  TRSSChannel* GetChannels(int32_t index) const { return static_cast<TRSSChannel*>(Channels.Objects(index)); }
  int32_t IndexOfChannel(const std::string& title) const { return Channels.FindSorted(title); }
  void DeleteChannel(const std::string& title);

  virtual void ReadChannelElement(TRSSChannel& channel, const std::string& name, const std::string& text,
                                  const std::string& attributes);
  virtual void ReadItemElement(TRSSItem& item, const std::string& name, const std::string& text,
                               const std::string& attributes);
  virtual TRSSChannel* CreateChannel();
  virtual TRSSItem* CreateItem();
  virtual void AfterLoad() {}
  virtual void Clear();

  int32_t TimeZone = 0;

 protected:
  TAbcStringlist Channels;

 private:
  bool Stopped() const;
  void ReadChannel(const std::string& text);
  void ReadItem(TRSSChannel& channel, const std::string& text);
};

// The items a channel takes from a feed; those after them are passed over.
constexpr int32_t kRSSMaxItems = 1000;

// The sort key of an item date: "yyyymmdd_hhss" (no minutes).
std::string RSSItemKey(TRSSDateTime date);
// An RFC 822 date to local time at localOffset minutes east of UTC; 0 when unreadable.
TRSSDateTime ParseRSSDate(const std::string& text, int32_t localOffset);
// The plain text of a title: tags dropped, "<br>" (exactly) becomes CR LF.
std::string StripTags(const std::string& text);

// The text without the characters of code 32 and below at its ends.
std::string TrimBlanks(const std::string& text);

// A tag as the reader's scanner reads it.
struct TRSSTag {
  std::string Name;
  std::string Attributes;
  bool SelfClosing = false;
};
// The value of an attribute (name compared lower-cased); empty when missing.
std::string RSSAttribute(const std::string& attributes, const std::string& name);
// Days since 30 December 1899 of a date and time; false when it cannot be encoded.
bool EncodeRSSDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                       TRSSDateTime& result);
void DecodeRSSDateTime(TRSSDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                       int32_t& minute, int32_t& second);

}  // namespace kw
