#include "platform/XmlScanner.h"

#include <expat.h>

namespace kw {

namespace {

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
    part.Content = s.Pending;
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
  part.Name = name;
  for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) part.Attributes.emplace_back(a[0], a[1]);
  s.Parts->push_back(std::move(part));
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
  auto& s = *static_cast<TScan*>(user);
  FlushContent(s);
  TXmlPart part;
  part.Kind = TXmlPartKind::EndTag;
  part.Name = name;
  s.Parts->push_back(std::move(part));
}

void XMLCALL OnText(void* user, const XML_Char* text, int length) {
  static_cast<TScan*>(user)->Pending.append(text, static_cast<size_t>(length));
}

void XMLCALL OnCDataStart(void* user) { static_cast<TScan*>(user)->HadCData = true; }

void XMLCALL OnCDataEnd(void*) {}

}  // namespace

bool ScanXml(const std::string& text, std::vector<TXmlPart>& parts, std::string& error) {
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
