#include "core/XMLFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/WebText.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"

namespace kw {

// ---- TXMLNode

TXMLNode::TXMLNode(TXMLFile* document) : Document(document) { Parameters.SetUpperCaseItems(false); }

TXMLNode::~TXMLNode() { Clear(); }

TXMLNode* TXMLNode::AddNode() {
  Nodes.push_back(Document ? Document->CreateNode() : std::make_unique<TXMLNode>());
  return Nodes.back().get();
}

int TXMLNode::AddParameter(const std::string& name, const std::string& value) {
  auto* parameter = new TXMLParameter{name, value};
  const int index = Parameters.AddSortedObject(name, parameter);
  if (index < 0) delete parameter;
  return index;
}

TXMLNode* TXMLNode::AddTextNode(const std::string& name, const std::string& text, const std::string& def, bool skip,
                                bool cdata) {
  if (skip && text == def) return nullptr;
  TXMLNode* node = AddNode();
  node->Name = name;
  node->Text = text;
  node->CData = cdata ? 1 : 0;
  return node;
}

TXMLNode* TXMLNode::GetNodes(int index) const {
  return index >= 0 && index < GetNodeCount() ? Nodes[static_cast<size_t>(index)].get() : nullptr;
}

TXMLParameter* TXMLNode::GetParameters(int index) const {
  return index >= 0 && index < GetParameterCount() ? static_cast<TXMLParameter*>(Parameters.Objects(index)) : nullptr;
}

std::string TXMLNode::GetParameterValue(const std::string& name) const {
  const TXMLParameter* p = GetParameters(IndexOfParameter(name));
  return p ? p->Value : std::string();
}

void TXMLNode::Clear() {
  // Children first, one level at a time, so a deep tree never recurses far.
  std::vector<std::unique_ptr<TXMLNode>> pending = std::move(Nodes);
  Nodes.clear();
  while (!pending.empty()) {
    std::unique_ptr<TXMLNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Nodes) pending.push_back(std::move(child));
    node->Nodes.clear();
  }
  for (int i = 0; i < Parameters.Count(); ++i) delete static_cast<TXMLParameter*>(Parameters.Objects(i));
  Parameters.Clear();
  Text.clear();
}

// ---- TXMLFile

TXMLFile::TXMLFile() : Root(std::make_unique<TXMLNode>(this)) {}

std::unique_ptr<TXMLNode> TXMLFile::CreateNode() { return std::make_unique<TXMLNode>(this); }

namespace {

// The file's bytes as UTF-8 text.
std::string DecodeFileText(const std::string& bytes) {
  auto starts = [&](const char* mark, size_t n) { return bytes.compare(0, n, mark, n) == 0; };
  if (starts("\xEF\xBB\xBF", 3)) return bytes.substr(3);
  if (starts("\xFF\xFE", 2)) return Utf16LEBytesToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
  if (starts("\xFE\xFF", 2)) {
    std::string swapped = bytes.substr(2);
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return Utf16LEBytesToUtf8(reinterpret_cast<const uint8_t*>(swapped.data()), swapped.size());
  }
  return Utf8OrAnsiToUtf8(bytes);
}

// Lines joined with CR LF, whatever ended them in the file.
std::string JoinLines(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    if (!out.empty() || i > 0) out += "\r\n";
    out.append(text, i, end - i);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return out;
}

// XMLEscape, and more the readers need: an "&" before "#" becomes a reference of its own,
// since the readers take "&amp;#65;" for a reference escaped twice; control characters
// (tab and line ends too, which attribute values would lose) become character references.
std::string EscapeForFile(const std::string& text) {
  std::string out;
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool ampersandHash = c == '&' && i + 1 < text.size() && text[i + 1] == '#';
    if (c >= 32 && !ampersandHash) continue;
    out += XMLEscape(text.substr(run, i - run));
    out += "&#" + std::to_string(c) + ";";
    run = i + 1;
  }
  return out + XMLEscape(text.substr(run));
}

std::string OpenTag(const TXMLNode& node) {
  std::string attributes;
  for (int i = 0; i < node.GetParameterCount(); ++i) {
    const TXMLParameter* p = node.GetParameters(i);
    // Values are escaped, so quotes and ">" survive a read; an empty value is written as
    // name="" (a bare name is not XML).
    attributes += " " + p->Name + "=\"" + EscapeForFile(p->Value) + "\"";
  }
  std::string end;
  if (node.Text.empty() && node.Nodes.empty()) end = attributes.empty() ? "/" : " /";
  return "<" + node.Name + attributes + end + ">";
}

std::string TextOf(const TXMLNode& node) {
  if (!node.CData) return EscapeForFile(node.Text);
  // A "]]>" inside the text is split over two sections so the section does not end early.
  std::string text = node.Text;
  for (size_t at = 0; (at = text.find("]]>", at)) != std::string::npos; at += 15) text.replace(at, 3, "]]]]><![CDATA[>");
  return "<![CDATA[" + text + "]]>";
}

std::string Indent(int units) { return std::string(static_cast<size_t>(units > 0 ? units : 0) * 2, ' '); }

// Writes a node's children at depth d (the node's own opening tag is pending); returns the
// one line of a node that holds only text.
std::string WriteChildren(const TXMLNode& node, int depth, const std::string& pending, std::vector<std::string>& lines) {
  if (!node.Nodes.empty()) {
    if (!pending.empty()) lines.push_back(Indent(depth - 1) + pending);
    for (const auto& child : node.Nodes) {
      const std::string open = OpenTag(*child);
      const std::string line = WriteChildren(*child, depth + 1, open, lines);
      const std::string close = "</" + child->Name + ">";
      if (!child->Nodes.empty()) lines.push_back(Indent(depth) + close);
      else if (!child->Text.empty()) lines.push_back(Indent(depth) + line + close);
    }
    return {};
  }
  if (!node.Text.empty()) return pending + TextOf(node);
  if (!pending.empty()) lines.push_back(Indent(depth - 1) + pending);
  return {};
}

}  // namespace

void TXMLFile::LoadFromFile(const std::string& fileName, bool strict) {
  std::string text;
  std::ifstream file(fileName, std::ios::binary);
  if (file) {
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text = JoinLines(DecodeFileText(bytes));
  }
  StrictHeader = strict;
  try {
    ParseText(text);
  } catch (...) {
    StrictHeader = true;
    throw;
  }
  StrictHeader = true;
}

void TXMLFile::SaveToStrings(std::vector<std::string>& lines) {
  lines.clear();
  lines.push_back("<?xml version=\"1.0\"?>");
  const TXMLNode& root = *Root;
  if (root.Nodes.empty() && !root.Text.empty()) {
    // A root that holds only text keeps it on its one line.
    lines.push_back(OpenTag(root) + TextOf(root) + "</" + root.Name + ">");
    return;
  }
  lines.push_back(OpenTag(root));
  WriteChildren(root, 1, std::string(), lines);
  if (!root.Nodes.empty()) lines.push_back("</" + root.Name + ">");
}

bool TXMLFile::SaveToFile(const std::string& fileName) {
  std::vector<std::string> lines;
  SaveToStrings(lines);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteFileReplacing(fileName, text.data(), text.size());
}

std::unique_ptr<TXMLFile> LoadXMLFile(const std::string& fileName, const std::string& rootName, int32_t maxMajor,
                                      int32_t parserKind, int32_t& version) {
  version = 0;
  std::error_code ec;
  if (rootName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return nullptr;
  std::unique_ptr<TXMLFile> document;
  if (parserKind == 0) document = std::make_unique<TXMLFile>();
  else if (parserKind == 1) document = std::make_unique<TXMLFile_LibXmlParser>();
  else return nullptr;
  try {
    document->LoadFromFile(fileName, false);
  } catch (const EXMLReadError&) {
    return nullptr;
  }
  if (LowerCaseAscii(document->Root->Name) != LowerCaseAscii(rootName)) return nullptr;
  uint16_t parts[4];
  ParseVersion(document->Root->GetParameterValue("version"), parts);
  version = parts[0];
  if (version > maxMajor) return nullptr;
  return document;
}

}  // namespace kw
