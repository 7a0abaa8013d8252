// Texts of the web and of XML: form-style URL encoding, XML entity escaping and unescaping,
// and a plain HTTP GET that returns a body as text.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace kw {

// A blank becomes "+"; ".", "/", "\", digits and the letters A-Z and a-z are copied; every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string URLEncode(const std::string& text);
// Double quote, ampersand, apostrophe, less-than and greater-than become their entities.
std::string XMLEscape(const std::string& text);
// A leading CDATA section (marker in any case) is copied as it stands; entities are decoded:
// amp, lt, gt, apos, quot and numeric references of 1..255 ("&amp;#39;" decodes in one step);
// any other entity is dropped.
std::string XMLUnescape(const std::string& text);
// The most bytes of a body HTTPGetText takes, counted after decompression; 16 MiB unless set.
extern std::atomic<size_t> HTTPTextLimit;
// The body of a GET of an http or https address (redirects followed, no cached copy, agent
// "Veldane", the environment's proxy), whatever the status: an error page comes back like any
// body. Empty or partial on any failure; empty for a body beyond HTTPTextLimit. It blocks:
// callers run it on their own thread.
std::string HTTPGetText(const std::string& url);

}  // namespace kw
