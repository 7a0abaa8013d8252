/*
 * Converts text to and from its URL and XML forms and fetches web pages as UTF-8. The converters
 * keep no state and build a new string in one pass. XMLUnescape cuts out each entity name and
 * passes it to DecodeEntity, whose empty result makes an unknown entity vanish. The download limit
 * is atomic, so it can be changed while another thread starts a fetch.
 */
#include "core/WebText.h"

#include <cctype>

#include "core/AllTools.h"
#include "platform/CodePage.h"
#include "platform/HttpClient.h"

namespace kw {

std::string URLEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0..15 for bytes above 127: byte 0xE9 gives "%E9".
  for (unsigned char c : text) {
    if (c == ' ') out += '+';
    else if (c == '.' || c == '/' || c == '\\' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      out += static_cast<char>(c);
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

std::string XMLEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// The text of one entity name ("amp", "#65", "#x42", ...); empty when it means nothing.
std::string DecodeEntity(const std::string& name) {
  // Lower-casing also lets "#X4A" pass as hexadecimal: 4 * 16 + 10 = 74, the letter J.
  const std::string n = LowerCaseAscii(name);
  if (n == "amp") return "&";
  if (n == "lt") return "<";
  if (n == "gt") return ">";
  if (n == "apos") return "'";
  if (n == "quot") return "\"";
  if (n.size() < 2 || n[0] != '#') return {};
  const bool hex = n[1] == 'x';
  const std::string digits = n.substr(hex ? 2 : 1);
  // Eight digits at most keep value within 32 bits, since even "ffffffff" just fits.
  if (digits.empty() || digits.size() > 8) return {};
  uint32_t value = 0;
  for (char c : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (d < 0) return {};
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (value < 1 || value > 255) return {};
  std::string out;
  AppendUtf8(out, static_cast<char32_t>(value));
  return out;
}

}  // namespace

std::string XMLUnescape(const std::string& text) {
  std::string out;
  size_t i = 0;
  // Without a closing "]]>" only the nine marker characters are skipped, and the rest is decoded
  // as ordinary text.
  if (LowerCaseAscii(text.substr(0, 9)) == "<![cdata[") {
    i = 9;
    const size_t end = text.find("]]>", i);
    if (end != std::string::npos) {
      out.append(text, i, end - i);
      i = end + 3;
    }
  }
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    size_t semi = text.find(';', i + 1);
    // An entity without a semicolon takes the rest of the text as its name; i then passes the end
    // and the loop stops.
    if (semi == std::string::npos) semi = text.size();
    std::string name = text.substr(i + 1, semi - i - 1);
    i = semi + 1;
    // "&amp;#39;": a numeric reference escaped once more decodes in one step.
    if (LowerCaseAscii(name) == "amp" && i < text.size() && text[i] == '#') {
      size_t next = text.find(';', i);
      if (next == std::string::npos) next = text.size();
      name = text.substr(i, next - i);
      i = next + 1;
    }
    out += DecodeEntity(name);
  }
  return out;
}

std::atomic<size_t> HTTPTextLimit{size_t(16) << 20};

std::string HTTPGetText(const std::string& url) {
  std::string body;
  HttpGet(url, body, nullptr, HTTPTextLimit.load());
  // Bytes that are not UTF-8 are taken as single characters, so the text is always valid.
  std::string text;
  // NextUtf8 moves pos forward itself, so the loop has no step of its own.
  for (size_t pos = 0; pos < body.size();) AppendUtf8(text, NextUtf8(body, pos));
  return text;
}

}  // namespace kw
