/*
 * Runs a fetch of the news feed and the version list on a thread of its own and keeps a record of
 * that thread until it is purged. StartNewsThread marks the reader as pending and starts
 * RunThread, which downloads, loads the caches into the reader, clears the mark and posts the
 * result. FetchNewsFile is the download step and needs only a cancel flag. ListLock guards the
 * records and SettingsLock the addresses and cache paths; a worker takes only the second, so
 * PurgeNewsThreads can join workers while it holds the first.
 */
#include "online/NewsThread.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/FileSearch.h"
#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "core/WebText.h"
#include "core/XMLFile.h"
#include "online/NewsReader.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/HttpClient.h"
#include "platform/ThreadPriority.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

constexpr uint8_t kFetchNews = 1;
constexpr uint8_t kFetchVersions = 2;

struct TNewsThread {
  std::thread Thread;
  // Terminated carries the purge's request to the worker and Finished the worker's end to the
  // purge, hence the atomics. The plain fields below are filled before the thread starts, except
  // Result, which only the worker touches.
  std::atomic<bool> Terminated{false};
  std::atomic<bool> Finished{false};
  TNewsReader* Reader = nullptr;
  uintptr_t Window = 0;
  uint32_t Message = 0;
  uint8_t Flags = 0;
  int32_t Result = kNewsResultOk;
};

struct TNewsState {
  std::mutex ListLock;
  // Held by pointer because a running worker keeps the address of its record, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<TNewsThread>> Threads;
  std::mutex SettingsLock;
  std::string NewsUrl, VersionsUrl, NewsCache, VersionsCache;
};

TNewsState& State() {
  static TNewsState* state = new TNewsState;  // outlives the unit's clean-up, which empties it
  return *state;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void CachePaths(std::string& newsCache, std::string& versionsCache) {
  TNewsState& s = State();
  std::lock_guard<std::mutex> lock(s.SettingsLock);
  newsCache = s.NewsCache.empty() ? ProgramFolders.NewsFile : s.NewsCache;
  versionsCache = s.VersionsCache.empty() ? ProgramFolders.VersionsFile : s.VersionsCache;
  // A bare file name joins the news cache's folder: "/a/news.xml" and "v.xml" give "/a/v.xml".
  if (!versionsCache.empty() && versionsCache.find('/') == std::string::npos)
    versionsCache = Folder(newsCache) + versionsCache;
}

// Whether a cache file is younger than the given days; one dated in the future is not.
bool CacheYoung(const std::string& file, int32_t maxAgeDays) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return false;
  const auto age = std::filesystem::file_time_type::clock::now() - written;
  // With maxAgeDays 1 a file 23 hours old is young and one of exactly 24 hours is stale.
  return age >= std::chrono::seconds(0) && age < std::chrono::hours(24) * maxAgeDays;
}

// Whether the list's own reader takes the text: a download it refuses, or a feed without a
// channel to show, never becomes the cache.
bool Acceptable(const std::string& text, bool versionList, const std::atomic<bool>* cancel) {
  if (!versionList) {
    // A scratch reader does the trial parse, so a refused download leaves the caller's reader
    // untouched. A cancel during the parse also makes it fail.
    TRSSReader reader(0);
    reader.Stop = cancel;
    return reader.Parse(text) && reader.ChannelCount() > 0;
  }
  TXMLFile xml;
  try {
    xml.ParseText(text);
  } catch (const std::exception&) {
    return false;
  }
  return LowerCaseAscii(xml.Root->Name) == "qmversioninfo";
}

void Execute(TNewsThread& t) {
  SetCurrentThreadBelowNormal();
  if (!t.Reader) {
    t.Result = kNewsResultFailed;
    return;
  }
  std::string newsUrl, versionsUrl, newsCache, versionsCache;
  {
    TNewsState& s = State();
    // The scope must end before CachePaths, which takes the same non-recursive mutex. Working on
    // copies also lets the setters run during a slow download.
    std::lock_guard<std::mutex> lock(s.SettingsLock);
    newsUrl = s.NewsUrl;
    versionsUrl = s.VersionsUrl;
  }
  CachePaths(newsCache, versionsCache);
  int32_t a = kNewsResultOk, b = kNewsResultOk;
  try {
    t.Result = kNewsResultOk;
    t.Reader->Clear();
    if (t.Flags & kFetchNews) {
      a = FetchNewsFile(newsUrl, newsCache, 1, false, &t.Terminated);
      // The result of the download is not asked here: after a failure the older cache is still
      // shown.
      if (!t.Terminated && FileExistsQuiet(newsCache)) {
        // An exit while the cache is read ends the read.
        struct TStopScope {
          TNewsReader& Reader;
          ~TStopScope() { Reader.Stop = nullptr; }
        } stop{*t.Reader};
        // The pointer leads into this thread's record, which a purge frees while the reader lives
        // on. The scope object resets it on every way out, an exception included.
        t.Reader->Stop = &t.Terminated;
        t.Reader->LoadFromFile(newsCache, false);
      }
    }
    if (t.Terminated) return;
    if (t.Flags & kFetchVersions) {
      b = FetchNewsFile(versionsUrl, versionsCache, 7, true, &t.Terminated);
      if (!t.Terminated && FileExistsQuiet(versionsCache)) t.Reader->LoadVersions(versionsCache, false);
    }
    if (t.Terminated) return;
    // The news error wins: 4 for the news and 3 for the versions gives 4.
    t.Result = a != kNewsResultOk ? a : b;
  } catch (...) {
    // Whatever went wrong in reading, the window still hears that the fetch ended.
    t.Result = kNewsResultFailed;
  }
  if (t.Result != kNewsResultOk) AddDebugLogLine("News download failed: error " + std::to_string(t.Result));
}

void RunThread(TNewsThread* t) {
  Execute(*t);
  if (t->Reader) {
    // Stored before the pending mark is cleared, since from then on another fetch may own the
    // reader.
    t->Reader->LastResult = t->Result;
    // A stopped fetch passes no window and no message, so it only clears the mark.
    if (t->Terminated) PostNewsResult(t->Reader, 0, 0, true, 0);
    else PostNewsResult(t->Reader, t->Window, t->Message, true, t->Result);
  }
  t->Finished = true;
}

}  // namespace

void SetNewsAddresses(const std::string& newsUrl, const std::string& versionsUrl) {
  TNewsState& s = State();
  std::lock_guard<std::mutex> lock(s.SettingsLock);
  s.NewsUrl = newsUrl;
  s.VersionsUrl = versionsUrl;
}

void SetNewsCacheFiles(const std::string& newsCache, const std::string& versionsCache) {
  TNewsState& s = State();
  std::lock_guard<std::mutex> lock(s.SettingsLock);
  s.NewsCache = newsCache;
  s.VersionsCache = versionsCache;
}

bool IsFetchableAddress(const std::string& url) { return IsOpenableWebAddress(url) && IsSecureWebAddress(url); }

int32_t FetchNewsFile(const std::string& url, const std::string& cacheFile, int32_t maxAgeDays, bool versionList,
                      const std::atomic<bool>* cancel) {
  // A young cache is checked first, so it counts as success even when the address is empty or not
  // fetchable.
  if (FileExistsQuiet(cacheFile) && maxAgeDays > 0 && CacheYoung(cacheFile, maxAgeDays)) return kNewsResultOk;
  // No address configured: nothing to fetch, and nothing failed.
  if (url.empty()) return kNewsResultOk;
  if (!IsFetchableAddress(url)) return kNewsResultFailed;
  std::string body;
  if (!HttpGet(url, body, cancel, HTTPTextLimit.load()) || body.empty()) return kNewsResultFailed;
  // Decoded once, whole: a feed in a single-byte code page becomes UTF-8 like the cache.
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
  body = Utf8OrAnsiToUtf8(body);
  std::string text;
  text.reserve(body.size() + body.size() / 16);
  // Every line end becomes CR LF: old CRs are dropped and one is put before each LF, so "a\r\nb\n"
  // becomes "a\r\nb\r\n".
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') continue;
    if (body[i] == '\n') text += '\r';
    text += body[i];
  }
  // Checked before anything is written, so a refused body leaves the older cache in place.
  if (!Acceptable(text, versionList, cancel)) return kNewsResultFailed;
  if (!ForceDirs(Folder(cacheFile)) || !WriteFileReplacing(cacheFile, text.data(), text.size()))
    return kNewsResultNoTempFile;
  return kNewsResultOk;
}

bool StartNewsThread(TNewsReader* reader, uintptr_t window, uint32_t message, bool wantVersions) {
  // The exchange tests and sets the mark in one step, so of two simultaneous calls for one reader
  // only one starts a thread.
  if (reader && reader->Pending.exchange(1) == 1) return false;
  auto thread = std::make_unique<TNewsThread>();
  thread->Reader = reader;
  thread->Window = window;
  thread->Message = message;
  thread->Flags = kFetchNews | (wantVersions ? kFetchVersions : 0);
  TNewsState& s = State();
  std::lock_guard<std::mutex> lock(s.ListLock);
  TNewsThread* t = thread.get();
  s.Threads.push_back(std::move(thread));
  t->Thread = std::thread(RunThread, t);
  return true;
}

void PostNewsResult(TNewsReader* reader, uintptr_t window, uint32_t message, bool clearPending, int32_t code) {
  if (reader && clearPending) reader->Pending.exchange(0);
  if (window != 0 && message != 0) PostMessage(window, message, static_cast<uintptr_t>(code), 0);
}

void PurgeNewsThreads(bool keepRunning) {
  TNewsState& s = State();
  std::lock_guard<std::mutex> lock(s.ListLock);
  // Runs from the end so that an erase does not shift the records still to be visited.
  for (size_t i = s.Threads.size(); i-- > 0;) {
    TNewsThread& t = *s.Threads[i];
    if (keepRunning && !t.Finished) continue;
    t.Terminated = true;
    // A std::thread must be joined before it is destroyed, even when its function has returned;
    // otherwise the program terminates.
    if (t.Thread.joinable()) t.Thread.join();
    s.Threads.erase(s.Threads.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace kw
