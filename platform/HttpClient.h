// Plain HTTP requests through libcurl: https, or plain http to this machine only, at every
// hop of a redirect too; certificates checked, the environment's proxy, time-outs, never a
// cached copy.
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

// Whether a request may go to the address: https to any host, plain http only to the
// loopback (127.0.0.0/8, "localhost", [::1]).
bool IsSecureWebAddress(const std::string& url);

// GETs the address and appends the body, whatever the status, to body; redirects (at most ten)
// are followed while each leads to an address IsSecureWebAddress allows. False when the
// request failed (no connection, an address or a redirect refused, a time-out, or cancel
// became true); body then holds what arrived. A body that grows beyond maxBody bytes as it arrives (after
// decompression) ends the transfer: false, and what arrived of it is dropped. The call blocks.
bool HttpGet(const std::string& url, std::string& body, const std::atomic<bool>* cancel = nullptr,
             size_t maxBody = SIZE_MAX);

}  // namespace kw
