// The feed reader that holds what the news thread fetched: the news channel and the maker's
// product list with their latest versions, and the questions the news button asks of them.
// The news thread fills it; the GUI thread reads it only after the thread's result message.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "online/RSSReader.h"

namespace kw {

struct TQmProductItem {
  std::string Name, Title;
  TRSSDateTime Date = 0;
  int32_t Id = 0;
  uint8_t OS = 0;  // 1: macosx
  std::string PublicId, Version, DownloadURL, ChangelogURL;
};

class TNewsItem : public TRSSItem {
 public:
  uintptr_t Window = 0;  // the owner window of the download manager's pages
};

class TNewsChannel : public TRSSChannel {};

inline constexpr const char* kProductVersionsChannel = "Qm Product Versions";
inline constexpr const char* kVersionProductName = "Veldane";

class TNewsReader : public TRSSReader {
 public:
  // The local offset from UTC of the current clock (LocalTimeOffset).
  TNewsReader();
  ~TNewsReader() override;

  // The XML product list; false for a missing, malformed or foreign file.
  bool LoadVersions(const std::string& fileName, bool clearFirst);
  TQmProductItem* FindProduct(const std::string& name) const;
  int32_t ProductCount() const { return Products.Count(); }
  // The program's latest version as a1 * 1,000,000 + a2 * 1,000 + a4; 0 without the product.
  int32_t GetProductVersionNumber() const;
  // The news channel, trimmed to maxCount items and to items of the last maxAgeMonths months
  // (0: no limit); null when there is none.
  TRSSChannel* GetNewsChannel(int32_t maxAgeMonths, int32_t maxCount);

  TRSSChannel* CreateChannel() override;
  TRSSItem* CreateItem() override;
  void AfterLoad() override;
  void Clear() override;
  virtual void DoCustomItem(TRSSItem& item, const std::string& value, const std::string& guid);

  std::atomic<int32_t> Pending{0};
  // The code the last fetch for this reader ended with (-1 before the first), set before its
  // pending flag is cleared.
  std::atomic<int32_t> LastResult{-1};
  uintptr_t Window = 0;
  std::function<void(TRSSItem&, const std::string&, const std::string&)> OnCustomItem;
  bool PurgeOnDestroy = true;

 private:
  void AddProduct(TQmProductItem* product);
  TAbcStringlist Products;
};

// The local offset from UTC in minutes now; -24 when it cannot be read.
int32_t LocalTimeOffset();
// The current local date-time; tests replace the clock (null restores the real one).
using TNewsClock = TRSSDateTime (*)();
TRSSDateTime NewsNow();
TNewsClock SetNewsClock(TNewsClock clock);

// An item of the news channel dated now; kind 1 is a download item, 2 a custom one. Null
// without a reader, a title or a news channel.
TRSSItem* AddNewsItem(TNewsReader* reader, int32_t kind, const std::string& title, bool isPermaLink,
                      const std::string& guid, const std::string& category, const std::string& description);
// The index of the newest item with that category value or domain entry; -1 when none.
int32_t FindNewestItemByCategory(const TRSSChannel& channel, const std::string& key);
// Opens an item: a custom item goes to its reader, any other opens its address in the browser
// when it is an absolute http or https address. False when nothing was opened.
bool OpenNewsItem(TRSSItem& item);
// Whether a text is an absolute http or https address with a host.
bool IsOpenableWebAddress(const std::string& address);

}  // namespace kw
