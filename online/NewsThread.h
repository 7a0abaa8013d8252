// The background fetch of the news feed and the product-version list: each list is downloaded
// into its cache file unless the cache is young enough, then the caches are read into a news
// reader and one message with the result code is posted to the window that asked. The GUI
// never waits for the network; a failed download leaves the older cache, which is still read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kw {

class TNewsReader;

// Result codes of a fetch (the posted message's first parameter).
inline constexpr int32_t kNewsResultOk = 0;
inline constexpr int32_t kNewsResultNoTempFile = 3;
inline constexpr int32_t kNewsResultFailed = 4;

// The addresses of the two lists (settings, empty by default: no address ships). Without an
// address a list is not fetched and counts as fetched; its cache, when present, is read.
// Only https addresses are fetched, and http on the loopback interface.
void SetNewsAddresses(const std::string& newsUrl, const std::string& versionsUrl);
// The cache files; a versions cache without a folder goes in the news cache's folder.
void SetNewsCacheFiles(const std::string& newsCache, const std::string& versionsCache);

// Starts a fetch for the reader (news, and the versions when asked); false when one is
// already pending for it.
bool StartNewsThread(TNewsReader* reader, uintptr_t window, uint32_t message, bool wantVersions);
// Clears the reader's pending flag (when asked) and posts the message with the code to the window.
void PostNewsResult(TNewsReader* reader, uintptr_t window, uint32_t message, bool clearPending, int32_t code);
// Frees the finished threads; without keepRunning the running ones are stopped (their
// downloads cancelled), waited for and freed too.
void PurgeNewsThreads(bool keepRunning);
// Downloads url into cacheFile unless the cache is younger than maxAgeDays (a cache dated in
// the future counts as stale). The body must be accepted by the list's reader and fit
// HTTPTextLimit before it replaces the cache (by a rename). A result code.
int32_t FetchNewsFile(const std::string& url, const std::string& cacheFile, int32_t maxAgeDays, bool versionList,
                      const std::atomic<bool>* cancel);
// Whether an address may be fetched: https, or http to the loopback interface.
bool IsFetchableAddress(const std::string& url);

}  // namespace kw
