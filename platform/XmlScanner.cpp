#include "platform/XmlScanner.h"

#include <expat.h>

namespace kw {

namespace {

// Expat keeps to XML 1.0, which allows no control character but tab and the line ends, not
// even as a reference. References to the others (as XML 1.1 has them) reach expat as an
// escape character of the private-use area and a letter, and are turned back in what it
// delivers; where the text holds the escape character itself, it is doubled.
constexpr char kEscape[] = "\xEF\x9F\xBF";  // U+F7FF
constexpr size_t kEscapeSize = 3;

// The control character a reference at text[at] ("&#...;") stands for; 0 when it is none.
unsigned ControlReference(const std::string& text, size_t at, size_t& end) {
  size_t i = at + 2;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  unsigned value = 0;
  size_t digits = 0;
  for (; i < text.size() && digits < 8; ++i, ++digits) {
    const char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : -1;
    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') return 0;
  end = i + 1;
  return value >= 1 && value < 32 && value != 9 && value != 10 && value != 13 ? value : 0;
}

std::string ProtectControlReferences(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Inside comments, sections and instructions references are no references.
  static const std::pair<const char*, const char*> kLiteral[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  size_t literalEnd = 0;
  for (size_t i = 0; i < text.size();) {
    if (i >= literalEnd && text[i] == '<') {
      for (const auto& [open, close] : kLiteral) {
        if (text.compare(i, std::char_traits<char>::length(open), open) != 0) continue;
        const size_t e = text.find(close, i + std::char_traits<char>::length(open));
        literalEnd = e == std::string::npos ? text.size() : e + std::char_traits<char>::length(close);
        break;
      }
    }
    if (text.compare(i, kEscapeSize, kEscape) == 0) {
      out.append(kEscape).append(kEscape);
      i += kEscapeSize;
      continue;
    }
    size_t end = 0;
    if (i >= literalEnd && text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      if (const unsigned c = ControlReference(text, i, end)) {
        out.append(kEscape).push_back(static_cast<char>('@' + c));
        i = end;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// What expat delivered, with the escapes of ProtectControlReferences turned back.
std::string Restored(std::string s) {
  size_t at = s.find(kEscape);
  if (at == std::string::npos) return s;
  std::string out(s, 0, at);
  while (at < s.size()) {
    if (s.compare(at, kEscapeSize, kEscape) == 0 && at + kEscapeSize < s.size()) {
      const char next = s[at + kEscapeSize];
      if (next >= '@' && next < '@' + 32) {
        out.push_back(static_cast<char>(next - '@'));
        at += kEscapeSize + 1;
        continue;
      }
      if (s.compare(at + kEscapeSize, kEscapeSize, kEscape) == 0) {
        out.append(kEscape);
        at += 2 * kEscapeSize;
        continue;
      }
    }
    out.push_back(s[at++]);
  }
  return out;
}

struct TScan {
  std::vector<TXmlPart>* Parts;
  std::string Pending;  // character data since the last tag
  bool HadCData = false;
};

// Character data and sections between two tags are one part; plain data only when it is not
// all blanks.
void FlushContent(TScan& s) {
  if (s.HadCData || s.Pending.find_first_not_of(" \t\r\n") != std::string::npos) {
    TXmlPart part;
    part.Kind = s.HadCData ? TXmlPartKind::CData : TXmlPartKind::Content;
    part.Content = Restored(s.Pending);
    s.Parts->push_back(std::move(part));
  }
  s.Pending.clear();
  s.HadCData = false;
}

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
  auto& s = *static_cast<TScan*>(user);
  FlushContent(s);
  TXmlPart part;
  part.Kind = TXmlPartKind::StartTag;
  part.Name = Restored(name);
  for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) part.Attributes.emplace_back(Restored(a[0]), Restored(a[1]));
  s.Parts->push_back(std::move(part));
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
  auto& s = *static_cast<TScan*>(user);
  FlushContent(s);
  TXmlPart part;
  part.Kind = TXmlPartKind::EndTag;
  part.Name = Restored(name);
  s.Parts->push_back(std::move(part));
}

void XMLCALL OnText(void* user, const XML_Char* text, int length) {
  static_cast<TScan*>(user)->Pending.append(text, static_cast<size_t>(length));
}

void XMLCALL OnCDataStart(void* user) { static_cast<TScan*>(user)->HadCData = true; }

void XMLCALL OnCDataEnd(void*) {}

}  // namespace

bool ScanXml(const std::string& source, std::vector<TXmlPart>& parts, std::string& error) {
  const std::string text = ProtectControlReferences(source);
  parts.clear();
  error.clear();
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) {
    error = "out of memory";
    return false;
  }
  TScan scan{&parts, {}, false};
  XML_SetUserData(parser, &scan);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetCdataSectionHandler(parser, OnCDataStart, OnCDataEnd);
  // External entities and documents are never fetched.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool ok = true;
  size_t at = 0;
  do {
    const size_t chunk = text.size() - at < (1u << 30) ? text.size() - at : (1u << 30);
    const bool last = at + chunk == text.size();
    if (XML_Parse(parser, text.data() + at, static_cast<int>(chunk), last) == XML_STATUS_ERROR) {
      error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser));
      ok = false;
      break;
    }
    at += chunk;
  } while (at < text.size());
  if (ok) FlushContent(scan);
  XML_ParserFree(parser);
  return ok;
}

}  // namespace kw
