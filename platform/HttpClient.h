// Plain HTTP requests through libcurl: http and https only (redirects too, and only to those),
// certificates checked, the environment's proxy, time-outs, never a cached copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

// The agent name every request sends.
inline constexpr const char* kHttpAgent = "Veldane";

// The certificate authorities a request trusts instead of the system's store: a PEM file, for
// a test's own authority; empty (the default) trusts the system's store.
void SetHttpCaFile(const std::string& pemFile);

// GETs the address and appends the body, whatever the status, to body. False when the
// request failed (no connection, another scheme, a time-out, or cancel became true); body
// then holds what arrived. A body that grows beyond maxBody bytes as it arrives (after
// decompression) ends the transfer: false, and what arrived of it is dropped. The call blocks.
bool HttpGet(const std::string& url, std::string& body, const std::atomic<bool>* cancel = nullptr,
             size_t maxBody = SIZE_MAX);

}  // namespace kw
