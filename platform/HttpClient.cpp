#include "platform/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace kw {

namespace {

struct TTransfer {
  std::string* Body;
  const std::atomic<bool>* Cancel;
  size_t Limit;  // the most bytes the body may grow by
  size_t Taken = 0;
  bool TooLarge = false;
};

// Takes what arrives, decompressed already; past the limit it answers that it took nothing,
// which ends the transfer before a compressed bomb or an endless body fills the memory.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (n > t->Limit - t->Taken) {
    t->TooLarge = true;
    return 0;
  }
  t->Body->append(data, n);
  t->Taken += n;
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(user);
  return t->Cancel && t->Cancel->load() ? 1 : 0;
}

std::mutex CaLock;
std::string CaFile;

std::string Lower(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The host of an address, lower-cased (an IPv6 literal with its brackets).
std::string HostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return {};
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') return Lower(authority.substr(0, authority.find(']') + 1));
  return Lower(authority.substr(0, authority.find(':')));
}

// One request of the address, without following a redirect; the body is appended.
CURLcode Perform(CURL* curl, const std::atomic<bool>* cancel) {
  // Driven through a multi handle that wakes at least every 100 ms, so a cancel ends even a
  // transfer that waits on a silent server at once rather than at libcurl's next progress call.
  CURLcode result = CURLE_FAILED_INIT;
  if (CURLM* multi = curl_multi_init()) {
    curl_multi_add_handle(multi, curl);
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (cancel && cancel->load()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        running = -1;
        break;
      }
      if (running > 0 && curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) result = msg->data.result;
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
  }
  return result;
}

constexpr int kMaxRedirects = 10;

}  // namespace

bool IsSecureWebAddress(const std::string& url) {
  if (url.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return false;
  const std::string scheme = Lower(url.substr(0, 8));
  if (scheme.rfind("https://", 0) == 0) return !HostOf(url).empty();
  if (scheme.rfind("http://", 0) != 0) return false;
  const std::string host = HostOf(url);
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return (ntohl(address.s_addr) >> 24) == 127;
  return host == "localhost" || host == "[::1]";
}

void SetHttpCaFile(const std::string& pemFile) {
  std::lock_guard<std::mutex> lock(CaLock);
  CaFile = pemFile;
}

bool HttpGet(const std::string& url, std::string& body, const std::atomic<bool>* cancel, size_t maxBody) {
  if (!IsSecureWebAddress(url)) return false;
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const size_t start = body.size();
  TTransfer transfer{&body, cancel, maxBody};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one by one, so that every address is held to the rule.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kHttpAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer slower than 16 bytes a second for a minute has stalled.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 16L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  std::string caFile;
  {
    std::lock_guard<std::mutex> lock(CaLock);
    caFile = CaFile;
  }
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  CURLcode result = CURLE_FAILED_INIT;
  std::string address = url;
  for (int hop = 0;; ++hop) {
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    result = Perform(curl, cancel);
    long status = 0;
    char* location = nullptr;
    if (result != CURLE_OK || transfer.TooLarge) break;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (status < 300 || status > 399 || !location) break;
    // A redirect leads on only to an address the first one could have been; its own body
    // is no part of the answer.
    if (hop >= kMaxRedirects || !IsSecureWebAddress(location)) {
      result = hop >= kMaxRedirects ? CURLE_TOO_MANY_REDIRECTS : CURLE_UNSUPPORTED_PROTOCOL;
      break;
    }
    address = location;
    body.resize(start);
    transfer.Taken = 0;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (transfer.TooLarge) {
    body.resize(start);
    body.shrink_to_fit();
    return false;
  }
  return result == CURLE_OK;
}

}  // namespace kw
