// The document model's second parser: the tree is built from the platform scanner's parts.
#include "core/XMLFile.h"
#include "platform/XmlScanner.h"

namespace kw {

// Current is the open element and Stack holds its ancestors, outermost first. Both only borrow
// nodes that the tree owns, so they are reset whenever a parse ends.
void TXMLFile_LibXmlParser::ParseText(const std::string& text) {
  Clear();
  Stack.clear();
  Current = nullptr;
  // Blank text gives an empty Root, not an error.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::vector<TXmlPart> parts;
  std::string error;
  const bool ok = ScanXml(text, parts, error);
  if (!ok) {
    Clear();
    throw EXMLReadError("Malformed XML file: " + error);
  }
  for (const TXmlPart& part : parts) {
    switch (part.Kind) {
      case TXmlPartKind::StartTag:
        if (Current) {
          // The root is not counted: 256 levels below it pass and the next one throws.
          if (static_cast<int>(Stack.size()) >= kMaxXMLDepth) {
            Clear();
            Current = nullptr;
            Stack.clear();
            throw EXMLReadError("Malformed XML file: nested too deeply");
          }
          Stack.push_back(Current);
          Current = Current->AddNode();
        } else {
          Current = Root.get();
        }
        Current->Name = part.Name;
        // When names repeat, ignoring case, the first attribute stays, as AddParameter refuses the
        // later ones.
        for (const auto& [name, value] : part.Attributes) Current->AddParameter(name, value);
        break;
      case TXmlPartKind::EndTag:
        Current = Stack.empty() ? nullptr : Stack.back();
        if (!Stack.empty()) Stack.pop_back();
        break;
      case TXmlPartKind::Content:
      case TXmlPartKind::CData:
        // Text outside the root element has no node and is dropped.
        if (Current) Current->Text = part.Content;
        break;
    }
  }
  Stack.clear();
  Current = nullptr;
}

}  // namespace kw
