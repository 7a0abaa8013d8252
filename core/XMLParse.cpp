// The document model's own parser: it cuts the text into tags and contents by searching, as
// the files it reads (the program's own and plain feeds) allow.
#include <string_view>

#include "core/AllTools.h"
#include "core/WebText.h"
#include "core/XMLFile.h"

namespace kw {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(const std::string& s) { return TrimBlanksAndControls(s); }

struct TTag {
  std::string Name;
  std::string Attributes;
  bool SelfClosing = false;
};

// The remaining text of a parse: the text, its lower-cased copy (same byte positions) and
// where the remainder starts.
class TXMLCutter {
 public:
  explicit TXMLCutter(const std::string& text) : Text(text), Lower(LowerCaseAscii(text)) {}

  bool AtEnd() const { return Pos >= Text.size(); }
  void SkipBlanks() {
    while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
  }
  void SkipComments() {
    SkipBlanks();
    while (Text.compare(Pos, 4, "<!--") == 0) {
      const size_t end = Text.find("-->", Pos + 4);
      Pos = end == std::string::npos ? Text.size() : end + 3;
      SkipBlanks();
    }
  }
  TTag ReadTag() {
    TTag tag;
    SkipComments();
    if (AtEnd() || Text[Pos] != '<') return tag;
    const size_t close = Text.find('>', Pos);
    if (close == std::string::npos) {
      Pos = Text.size();
      return tag;
    }
    std::string inner = Text.substr(Pos + 1, close - Pos - 1);
    Pos = close + 1;
    if (!inner.empty() && inner.back() == '/') {
      tag.SelfClosing = true;
      inner.pop_back();
    } else if (inner.size() >= 2 && inner.front() == '?' && inner.back() == '?') {
      tag.SelfClosing = true;
      inner = inner.substr(1, inner.size() - 2);
    }
    size_t blank = 0;
    while (blank < inner.size() && !IsBlank(inner[blank])) ++blank;
    tag.Name = inner.substr(0, blank);
    tag.Attributes = blank < inner.size() ? Trimmed(inner.substr(blank)) : std::string();
    return tag;
  }
  // The content of element name up to its first closing tag; a closing tag inside a CDATA
  // section does not count. The sections stay in the content for its decoding.
  std::string ReadContent(const std::string& name) {
    const std::string close = "</" + LowerCaseAscii(name) + ">";
    size_t a = Lower.find(close, Pos);
    if (a == std::string::npos) throw EXMLReadError("Malformed XML file: unclosed tag \"" + name + "\"");
    // Sections are looked for only before the close, so each element's search stays within
    // its own content and many siblings take linear time.
    const std::string_view lower(Lower);
    for (size_t copy = Pos, s; (s = lower.substr(0, a).find("<![cdata[", copy)) != std::string::npos;) {
      const size_t e = Lower.find("]]>", s + 9);
      // Only a close inside the section is not the element's.
      if (e == std::string::npos) a = e;
      else if (a < e + 3) a = Lower.find(close, e + 3);
      if (a == std::string::npos) {
        // The close stood only inside a section: the rest is the content.
        std::string content = Text.substr(Pos);
        Pos = Text.size();
        return content;
      }
      copy = e + 3;
    }
    std::string content = Text.substr(Pos, a - Pos);
    Pos = a + close.size();
    return content;
  }

  const std::string& Text;
  std::string Lower;
  size_t Pos = 0;
};

// Cuts the next name="value" pair from the attribute text.
void NextAttribute(std::string& attributes, std::string& name, std::string& value) {
  size_t blank = 0;
  while (blank < attributes.size() && !IsBlank(attributes[blank])) ++blank;
  size_t end = blank;
  const size_t quote = attributes.find('"');
  if (quote < blank) {
    const size_t closing = attributes.find('"', quote + 1);
    end = closing == std::string::npos ? attributes.size() : closing + 1;
  }
  const std::string pair = attributes.substr(0, end);
  attributes = Trimmed(attributes.substr(end));
  const size_t eq = pair.find('=');
  if (eq == std::string::npos) {
    name = pair;
    value.clear();
    return;
  }
  name = pair.substr(0, eq);
  value = pair.substr(eq + 1);
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"' && value.find('"') == value.size() - 1) value.pop_back();
  // The writer escapes values, so entities in them are decoded here.
  value = XMLUnescape(value);
}

std::string FindAttribute(std::string attributes, const std::string& wanted) {
  while (!attributes.empty()) {
    std::string name, value;
    NextAttribute(attributes, name, value);
    if (LowerCaseAscii(name) == LowerCaseAscii(wanted)) return value;
  }
  return {};
}

void AddAttributes(TXMLNode& node, std::string attributes) {
  while (!attributes.empty()) {
    std::string name, value;
    NextAttribute(attributes, name, value);
    node.AddParameter(name, value);
  }
}

// Text without markup: entities decoded outside CDATA sections, the sections' insides kept.
std::string DecodeText(const std::string& text) {
  const std::string lower = LowerCaseAscii(text);
  std::string out;
  size_t i = 0;
  for (size_t s; (s = lower.find("<![cdata[", i)) != std::string::npos;) {
    out += XMLUnescape(text.substr(i, s - i));
    const size_t e = lower.find("]]>", s + 9);
    if (e == std::string::npos) return out + text.substr(s + 9);
    out.append(text, s + 9, e - s - 9);
    i = e + 3;
  }
  return out + XMLUnescape(text.substr(i));
}

bool HasMarkup(const std::string& content) {
  const std::string lower = LowerCaseAscii(content);
  size_t i = 0;
  while ((i = lower.find('<', i)) != std::string::npos) {
    if (lower.compare(i, 9, "<![cdata[") != 0) return true;
    const size_t end = lower.find("]]>", i + 9);
    if (end == std::string::npos) return false;
    i = end + 3;
  }
  return false;
}

void ParseChildren(TXMLNode& node, const std::string& content, int depth) {
  if (depth > kMaxXMLDepth) throw EXMLReadError("Malformed XML file: nested too deeply");
  const std::string text = Trimmed(content);
  if (text.empty()) return;
  if (!HasMarkup(content)) {
    node.Text = DecodeText(text);
    return;
  }
  TXMLCutter cut(text);
  while (!cut.AtEnd()) {
    const size_t before = cut.Pos;
    const TTag tag = cut.ReadTag();
    if (cut.AtEnd() && tag.Name.empty()) return;
    TXMLNode* child = node.AddNode();
    child->Name = tag.Name;
    AddAttributes(*child, tag.Attributes);
    if (!tag.SelfClosing) ParseChildren(*child, cut.ReadContent(tag.Name), depth + 1);
    if (cut.Pos == before) throw EXMLReadError("Malformed XML file: unclosed tag \"\"");
    cut.SkipComments();
  }
}

}  // namespace

void TXMLFile::ParseText(const std::string& text) {
  Clear();
  const std::string trimmed = Trimmed(text);
  TXMLCutter cut(trimmed);
  try {
    const TTag header = cut.ReadTag();
    const bool xml = LowerCaseAscii(header.Name) == "xml";
    const bool accepted = xml ? FindAttribute(header.Attributes, "version") == "1.0" || !StrictHeader : !StrictHeader;
    if (!accepted) return;
    const TTag root = cut.ReadTag();
    if (root.Name.empty()) return;
    AddAttributes(*Root, root.Attributes);
    const std::string content = root.SelfClosing ? std::string() : cut.ReadContent(root.Name);
    Root->Name = root.Name;
    ParseChildren(*Root, content, 1);
  } catch (const EXMLReadError&) {
    Clear();
    throw;
  }
}

}  // namespace kw
